#include "store/win32/win_registry.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {
namespace {

// Room for a value name; the registry allows 16383 characters.
constexpr DWORD kNameChars = 16384;

// Windows refuses key names over 255 characters; Wine accepts them. Refusing
// them here keeps both alike.
constexpr std::size_t kMaxKeyName = 255;

constexpr REGSAM kKeyAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;

bool KeyNamesFit(const std::wstring& path) {
    std::size_t run = 0;
    for (wchar_t c : path) {
        run = c == L'\\' ? 0 : run + 1;
        if (run > kMaxKeyName) return false;
    }
    return true;
}

RegStatus StatusOf(LSTATUS status) {
    switch (status) {
        case ERROR_SUCCESS: return RegStatus::Ok;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_KEY_DELETED: return RegStatus::Missing;
        case ERROR_ACCESS_DENIED: return RegStatus::Refused;
        case ERROR_MORE_DATA: return RegStatus::TooBig;
        default: return RegStatus::Failed;
    }
}

HKEY RootKey(Root root) {
    // The predefined keys are 32-bit values sign-extended to a pointer.
    return reinterpret_cast<HKEY>(
        static_cast<LONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(root))));
}

LSTATUS Open(HKEY parent, const std::wstring& path, REGSAM access, UniqueHkey& key) {
    if (!KeyNamesFit(path)) return ERROR_INVALID_PARAMETER;
    const LSTATUS status = ::RegOpenKeyExW(parent, path.c_str(), 0, access, key.put());
    if (status != ERROR_SUCCESS) key.release();
    return status;
}

LSTATUS Create(HKEY parent, const std::wstring& path, REGSAM access, UniqueHkey& key, DWORD* disposition = nullptr) {
    if (!KeyNamesFit(path)) return ERROR_INVALID_PARAMETER;
    const LSTATUS status =
        ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, access, nullptr, key.put(), disposition);
    if (status != ERROR_SUCCESS) key.release();
    return status;
}

// RegQueryValueExW and RegEnumValueW read a null data pointer as a question
// for the size alone: they answer ERROR_SUCCESS and store the size of data
// they never wrote. The buffer handed to them is never null, so that data
// larger than `capacity` (0 included) always says ERROR_MORE_DATA.
void MakeRoom(std::vector<std::uint8_t>& buffer, std::size_t capacity, DWORD& size) {
    const std::size_t room = std::min<std::size_t>(capacity, MAXDWORD - 1);
    buffer.resize(room + 1);
    size = static_cast<DWORD>(room);
}

RegRead Query(HKEY key, const std::wstring& name, std::size_t capacity, LSTATUS* raw = nullptr) {
    RegData data;
    DWORD size = 0;
    MakeRoom(data.bytes, capacity, size);
    DWORD type = 0;
    const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.bytes.data(), &size);
    if (raw) *raw = status;
    if (status != ERROR_SUCCESS) return StatusOf(status);
    if (size > capacity) return RegStatus::TooBig;
    data.type = type;
    data.bytes.resize(size);
    return data;
}

// One value met in a pass, its data read when it fits `capacity`. A value
// too big still comes with its name; one gone meanwhile (removed by another
// program between the two calls) ends nothing either: the index then names
// the value after it, asked anew.
std::optional<RegEnumerated> EnumAt(HKEY key, DWORD index, std::size_t capacity, std::vector<wchar_t>& name,
                                    std::vector<std::uint8_t>& data) {
    name.resize(kNameChars);
    for (int attempt = 0;; ++attempt) {
        DWORD nameLength = kNameChars;
        DWORD type = 0;
        DWORD size = 0;
        MakeRoom(data, capacity, size);
        LSTATUS status =
            ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (status == ERROR_SUCCESS && size <= capacity) {
            RegData read{type, std::vector<std::uint8_t>(data.begin(), data.begin() + size)};
            return RegEnumerated{Narrow(std::wstring_view(name.data(), nameLength)), std::move(read)};
        }
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return std::nullopt;
        // Too big: the name, and the size now, without the data.
        nameLength = kNameChars;
        size = 0;
        status = ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, &size);
        if (status != ERROR_SUCCESS) return std::nullopt;
        // Changed between the two calls to something that fits: read again.
        if (size <= capacity && attempt < 2) continue;
        return RegEnumerated{Narrow(std::wstring_view(name.data(), nameLength)), RegStatus::TooBig};
    }
}

// `opened` tells whether the key at `path` could be opened at all: a key
// deleted under an open handle says ERROR_KEY_DELETED there.
RegRead QueryAt(HKEY parent, const std::wstring& path, std::string_view name, std::size_t capacity,
                LSTATUS* opened = nullptr) {
    UniqueHkey key;
    const LSTATUS status = Open(parent, path, KEY_QUERY_VALUE, key);
    if (opened) *opened = status;
    if (status != ERROR_SUCCESS) return StatusOf(status);
    return Query(key.get(), Widen(name), capacity);
}

LSTATUS Store(HKEY key, std::string_view name, const RegData& data, bool flush) {
    const LSTATUS set = ::RegSetValueExW(key, Widen(name).c_str(), 0, data.type, data.bytes.data(),
                                         static_cast<DWORD>(data.bytes.size()));
    if (flush && set == ERROR_SUCCESS) ::RegFlushKey(key);
    return set;
}

RegStatus SetAt(HKEY parent, const std::wstring& path, std::string_view name, const RegData& data,
                bool flush, LSTATUS* opened = nullptr) {
    UniqueHkey key;
    const LSTATUS status = Create(parent, path, KEY_SET_VALUE, key);
    if (opened) *opened = status;
    if (status != ERROR_SUCCESS) return StatusOf(status);
    return StatusOf(Store(key.get(), name, data, flush));
}

// A key kept open: the reads and writes of a pop-up decision go through it
// instead of opening their path from the root each time. Values at the
// key's own level are read and written through its handle alone; the
// subkeys read lately (the pages a decision asks about) keep their handles
// too, in a key held for the program's life, so that asking again is one
// call; a key opened for one pass over a list reads each subkey once and
// keeps none. A handle whose key was deleted meanwhile (a rule forgotten, a
// wipe, another program) says so at the next call and is opened anew. Like
// the buffers of a pass, the handles kept belong to one thread at a time.
class WinRegistryKey final : public IRegistryKey {
public:
    enum class Subkeys { Kept, Closed };
    WinRegistryKey(Root root, std::wstring path, UniqueHkey key, Subkeys subkeys)
        : root_(root), path_(std::move(path)), key_(std::move(key)), keepSubkeys_(subkeys == Subkeys::Kept) {}

    RegRead QueryValue(std::string_view subPath, std::string_view name, std::size_t capacity) override {
        const std::wstring sub = Widen(subPath);
        const std::wstring wideName = Widen(name);
        if (sub.empty()) {
            LSTATUS raw = ERROR_SUCCESS;
            RegRead read = Query(key_.get(), wideName, capacity, &raw);
            if (raw == ERROR_KEY_DELETED && Reopen(false)) read = Query(key_.get(), wideName, capacity);
            return read;
        }
        if (const auto held = FindHeld(sub); held != held_.end()) {
            LSTATUS raw = ERROR_SUCCESS;
            RegRead read = Query(held->second.get(), wideName, capacity, &raw);
            if (raw != ERROR_KEY_DELETED) return read;
            held_.erase(held);
        }
        UniqueHkey subkey;
        LSTATUS opened = Open(key_.get(), sub, KEY_QUERY_VALUE, subkey);
        // Deleted under us (a wipe, another program): look at the key anew.
        if (opened == ERROR_KEY_DELETED && Reopen(false)) opened = Open(key_.get(), sub, KEY_QUERY_VALUE, subkey);
        if (opened != ERROR_SUCCESS) return StatusOf(opened);
        RegRead read = Query(subkey.get(), wideName, capacity);
        if (keepSubkeys_) Hold(sub, std::move(subkey));
        return read;
    }

    RegStatus SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                       bool flush) override {
        const std::wstring sub = Widen(subPath);
        if (sub.empty()) {
            LSTATUS set = Store(key_.get(), name, data, flush);
            if (set == ERROR_KEY_DELETED && Reopen(true)) set = Store(key_.get(), name, data, flush);
            return StatusOf(set);
        }
        LSTATUS opened = ERROR_SUCCESS;
        RegStatus status = SetAt(key_.get(), sub, name, data, flush, &opened);
        if (opened == ERROR_KEY_DELETED && Reopen(true)) status = SetAt(key_.get(), sub, name, data, flush);
        return status;
    }

    RegStatus SetValueInNewKey(std::string_view subkey, std::string_view name, const RegData& data, bool flush,
                               bool& made) override {
        made = false;
        const std::wstring sub = Widen(subkey);
        if (sub.empty() || sub.find(L'\\') != std::wstring::npos) return RegStatus::Failed;
        UniqueHkey key;
        DWORD disposition = 0;
        LSTATUS status = Create(key_.get(), sub, KEY_SET_VALUE, key, &disposition);
        if (status == ERROR_KEY_DELETED && Reopen(true)) status = Create(key_.get(), sub, KEY_SET_VALUE, key, &disposition);
        if (status != ERROR_SUCCESS) return StatusOf(status);
        if (disposition != REG_CREATED_NEW_KEY) return RegStatus::Ok;
        const LSTATUS set = Store(key.get(), name, data, flush);
        if (set != ERROR_SUCCESS) {
            key.reset();
            ::RegDeleteKeyW(key_.get(), sub.c_str());
            return StatusOf(set);
        }
        made = true;
        return RegStatus::Ok;
    }

    RegStatus DeleteValue(std::string_view subPath, std::string_view name) override {
        const std::wstring sub = Widen(subPath);
        const std::wstring wideName = Widen(name);
        const auto remove = [&] {
            if (sub.empty()) return ::RegDeleteValueW(key_.get(), wideName.c_str());
            UniqueHkey subkey;
            const LSTATUS opened = Open(key_.get(), sub, KEY_SET_VALUE, subkey);
            return opened == ERROR_SUCCESS ? ::RegDeleteValueW(subkey.get(), wideName.c_str()) : opened;
        };
        LSTATUS status = remove();
        if (status == ERROR_KEY_DELETED && Reopen(false)) status = remove();
        return StatusOf(status);
    }

    RegKeySizes Sizes() override {
        DWORD subkeys = 0, values = 0;
        if (::RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return {};
        }
        return {subkeys, values};
    }

    std::optional<std::string> EnumKey(std::uint32_t index) override {
        wchar_t name[kMaxKeyName + 1];
        DWORD length = kMaxKeyName + 1;
        if (::RegEnumKeyExW(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return Narrow(std::wstring_view(name, length));
    }

    std::optional<RegEnumerated> EnumValue(std::uint32_t index, std::size_t capacity) override {
        // The buffers stay for the next value of the pass.
        return EnumAt(key_.get(), index, capacity, name_, data_);
    }

private:
    // Enough for the pages of every browser open at once; the oldest goes
    // first.
    static constexpr std::size_t kHeldSubkeys = 64;
    using Held = std::vector<std::pair<std::wstring, UniqueHkey>>;

    Held::iterator FindHeld(const std::wstring& sub) {
        return std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == sub; });
    }

    void Hold(const std::wstring& sub, UniqueHkey subkey) {
        if (held_.size() >= kHeldSubkeys) held_.erase(held_.begin());
        held_.emplace_back(sub, std::move(subkey));
    }

    bool Reopen(bool create) {
        UniqueHkey fresh;
        const LSTATUS status = create ? Create(RootKey(root_), path_, kKeyAccess, fresh)
                                      : Open(RootKey(root_), path_, kKeyAccess, fresh);
        if (status != ERROR_SUCCESS) return false;
        key_ = std::move(fresh);
        return true;
    }

    Root root_;
    std::wstring path_;
    UniqueHkey key_;
    bool keepSubkeys_;
    Held held_;
    std::vector<wchar_t> name_;
    std::vector<std::uint8_t> data_;
};

std::wstring WithoutTrailingSeparators(std::string_view path) {
    std::wstring wide = Widen(path);
    while (!wide.empty() && wide.back() == L'\\') wide.pop_back();
    return wide;
}

}  // namespace

std::unique_ptr<IRegistryKey> WinRegistry::OpenKey(Root root, std::string_view path) {
    std::wstring widePath = WithoutTrailingSeparators(path);
    UniqueHkey key;
    if (Create(RootKey(root), widePath, kKeyAccess, key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<WinRegistryKey>(root, std::move(widePath), std::move(key), WinRegistryKey::Subkeys::Kept);
}

std::unique_ptr<IRegistryKey> WinRegistry::OpenToRead(Root root, std::string_view path) {
    std::wstring widePath = WithoutTrailingSeparators(path);
    UniqueHkey key;
    if (Open(RootKey(root), widePath, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<WinRegistryKey>(root, std::move(widePath), std::move(key),
                                            WinRegistryKey::Subkeys::Closed);
}

RegRead WinRegistry::QueryValue(Root root, std::string_view path, std::string_view name, std::size_t capacity) {
    return QueryAt(RootKey(root), Widen(path), name, capacity);
}

RegStatus WinRegistry::SetValue(Root root, std::string_view path, std::string_view name, const RegData& data,
                                bool flush) {
    return SetAt(RootKey(root), Widen(path), name, data, flush);
}

std::optional<std::string> WinRegistry::EnumKey(Root root, std::string_view path, std::uint32_t index) {
    UniqueHkey key;
    if (Open(RootKey(root), Widen(path), KEY_ENUMERATE_SUB_KEYS, key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t name[MAX_PATH];
    DWORD length = MAX_PATH;
    if (::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Narrow(std::wstring_view(name, length));
}

std::optional<RegNamedData> WinRegistry::EnumValue(Root root, std::string_view path, std::uint32_t index,
                                                   std::size_t capacity) {
    UniqueHkey key;
    if (Open(RootKey(root), Widen(path), KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return std::nullopt;
    std::vector<wchar_t> name;
    std::vector<std::uint8_t> data;
    auto value = EnumAt(key.get(), index, capacity, name, data);
    // Past the last, or too big for `capacity`: nothing either way.
    if (!value || !value->read) return std::nullopt;
    return RegNamedData{std::move(value->name), *value->read};
}

RegStatus WinRegistry::DeleteKey(Root root, std::string_view path) {
    const std::wstring widePath = WithoutTrailingSeparators(path);
    if (!KeyNamesFit(widePath)) return RegStatus::Failed;
    return StatusOf(::RegDeleteKeyW(RootKey(root), widePath.c_str()));
}

RegStatus WinRegistry::DeleteTree(Root root, std::string_view path) {
    const std::wstring widePath = WithoutTrailingSeparators(path);
    if (widePath.empty() || !KeyNamesFit(widePath)) return RegStatus::Failed;
    // RegDeleteTree leaves the key itself; the key goes after its contents.
    UniqueHkey key;
    const LSTATUS opened = Open(RootKey(root), widePath, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE |
                                                             KEY_SET_VALUE, key);
    if (opened != ERROR_SUCCESS) return StatusOf(opened);
    const LSTATUS emptied = ::RegDeleteTreeW(key.get(), nullptr);
    key.reset();
    if (emptied != ERROR_SUCCESS) return StatusOf(emptied);
    return StatusOf(::RegDeleteKeyW(RootKey(root), widePath.c_str()));
}

RegStatus WinRegistry::DeleteValue(Root root, std::string_view path, std::string_view name) {
    UniqueHkey key;
    const LSTATUS opened = Open(RootKey(root), Widen(path), KEY_SET_VALUE, key);
    if (opened != ERROR_SUCCESS) return StatusOf(opened);
    return StatusOf(::RegDeleteValueW(key.get(), Widen(name).c_str()));
}

bool WinRegistry::CanWrite(Root root, std::string_view path) {
    std::wstring probe = WithoutTrailingSeparators(path);
    for (;;) {
        UniqueHkey key;
        const LSTATUS status = Open(RootKey(root), probe, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, key);
        if (status == ERROR_SUCCESS) return true;
        if (status != ERROR_FILE_NOT_FOUND || probe.empty()) return false;
        const auto cut = probe.rfind(L'\\');
        probe = cut == std::wstring::npos ? std::wstring() : probe.substr(0, cut);
    }
}

}  // namespace zemla::win
