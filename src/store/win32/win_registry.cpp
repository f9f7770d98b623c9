#include "store/win32/win_registry.h"

#include <windows.h>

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

LSTATUS Create(HKEY parent, const std::wstring& path, REGSAM access, UniqueHkey& key) {
    if (!KeyNamesFit(path)) return ERROR_INVALID_PARAMETER;
    const LSTATUS status =
        ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, access, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) key.release();
    return status;
}

RegRead Query(HKEY key, const std::wstring& name, std::size_t capacity) {
    RegData data;
    data.bytes.resize(capacity);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity);
    const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.bytes.data(), &size);
    if (status != ERROR_SUCCESS) return StatusOf(status);
    data.type = type;
    data.bytes.resize(size);
    return data;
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

RegStatus SetAt(HKEY parent, const std::wstring& path, std::string_view name, const RegData& data,
                bool flush, LSTATUS* opened = nullptr) {
    UniqueHkey key;
    const LSTATUS status = Create(parent, path, KEY_SET_VALUE, key);
    if (opened) *opened = status;
    if (status != ERROR_SUCCESS) return StatusOf(status);
    const LSTATUS set = ::RegSetValueExW(key.get(), Widen(name).c_str(), 0, data.type, data.bytes.data(),
                                         static_cast<DWORD>(data.bytes.size()));
    if (flush) ::RegFlushKey(key.get());
    return StatusOf(set);
}

// A key kept open: the reads and writes of a pop-up decision go through it
// instead of opening their path from the root each time.
class WinRegistryKey final : public IRegistryKey {
public:
    WinRegistryKey(Root root, std::wstring path, UniqueHkey key)
        : root_(root), path_(std::move(path)), key_(std::move(key)) {}

    RegRead QueryValue(std::string_view subPath, std::string_view name, std::size_t capacity) override {
        const std::wstring sub = Widen(subPath);
        LSTATUS opened = ERROR_SUCCESS;
        RegRead read = QueryAt(key_.get(), sub, name, capacity, &opened);
        // Deleted under us (a wipe, another program): look at the key anew.
        if (opened == ERROR_KEY_DELETED && Reopen(false)) read = QueryAt(key_.get(), sub, name, capacity);
        return read;
    }

    RegStatus SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                       bool flush) override {
        const std::wstring sub = Widen(subPath);
        LSTATUS opened = ERROR_SUCCESS;
        RegStatus status = SetAt(key_.get(), sub, name, data, flush, &opened);
        if (opened == ERROR_KEY_DELETED && Reopen(true)) status = SetAt(key_.get(), sub, name, data, flush);
        return status;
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
        // One call gives name and data together; the buffers stay for the
        // next value of the pass.
        name_.resize(kNameChars);
        data_.resize(capacity);
        DWORD nameLength = kNameChars;
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(capacity);
        if (capacity == 0) {
            // No buffer: the call only says how big the data is.
            if (::RegEnumValueW(key_.get(), index, name_.data(), &nameLength, nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS) {
                return std::nullopt;
            }
            std::string name = Narrow(std::wstring_view(name_.data(), nameLength));
            if (size > 0) return RegEnumerated{std::move(name), RegStatus::TooBig};
            RegData empty;
            empty.type = type;
            return RegEnumerated{std::move(name), std::move(empty)};
        }
        LSTATUS status = ::RegEnumValueW(key_.get(), index, name_.data(), &nameLength, nullptr, &type,
                                         data_.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // Too big: the name alone, asked again without the data.
            nameLength = kNameChars;
            status = ::RegEnumValueW(key_.get(), index, name_.data(), &nameLength, nullptr, nullptr, nullptr,
                                     nullptr);
            if (status != ERROR_SUCCESS) return std::nullopt;
            return RegEnumerated{Narrow(std::wstring_view(name_.data(), nameLength)), RegStatus::TooBig};
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        RegData data;
        data.type = type;
        data.bytes.assign(data_.begin(), data_.begin() + size);
        return RegEnumerated{Narrow(std::wstring_view(name_.data(), nameLength)), std::move(data)};
    }

private:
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
    return std::make_unique<WinRegistryKey>(root, std::move(widePath), std::move(key));
}

std::unique_ptr<IRegistryKey> WinRegistry::OpenToRead(Root root, std::string_view path) {
    std::wstring widePath = WithoutTrailingSeparators(path);
    UniqueHkey key;
    if (Open(RootKey(root), widePath, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<WinRegistryKey>(root, std::move(widePath), std::move(key));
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
    std::vector<wchar_t> name(kNameChars);
    DWORD nameLength = kNameChars;
    RegNamedData out;
    out.data.bytes.resize(capacity);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity);
    if (::RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type, out.data.bytes.data(),
                        &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    out.name = Narrow(std::wstring_view(name.data(), nameLength));
    out.data.type = type;
    out.data.bytes.resize(size);
    return out;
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
