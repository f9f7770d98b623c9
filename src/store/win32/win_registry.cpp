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

bool KeyNamesFit(const std::wstring& path) {
    std::size_t run = 0;
    for (wchar_t c : path) {
        run = c == L'\\' ? 0 : run + 1;
        if (run > kMaxKeyName) return false;
    }
    return true;
}

HKEY RootKey(Root root) {
    // The predefined keys are 32-bit values sign-extended to a pointer.
    return reinterpret_cast<HKEY>(
        static_cast<LONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(root))));
}

UniqueHkey Open(Root root, std::string_view path, REGSAM access) {
    UniqueHkey key;
    const std::wstring widePath = Widen(path);
    if (!KeyNamesFit(widePath)) return key;
    if (::RegOpenKeyExW(RootKey(root), widePath.c_str(), 0, access, key.put()) != ERROR_SUCCESS) {
        key.release();
    }
    return key;
}

std::optional<RegData> Query(HKEY key, const std::wstring& name, std::size_t capacity) {
    RegData data;
    data.bytes.resize(capacity);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity);
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.bytes.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    data.type = type;
    data.bytes.resize(size);
    return data;
}

// A key kept open: the reads and writes of a pop-up decision go through it
// instead of opening their path from the root each time.
class WinRegistryKey final : public IRegistryKey {
public:
    WinRegistryKey(Root root, std::wstring path, UniqueHkey key)
        : root_(root), path_(std::move(path)), key_(std::move(key)) {}

    std::optional<RegData> QueryValue(std::string_view subPath, std::string_view name,
                                      std::size_t capacity) override {
        const std::wstring sub = Widen(subPath);
        if (!KeyNamesFit(sub)) return std::nullopt;
        for (int attempt = 0; attempt < 2; ++attempt) {
            UniqueHkey child;
            const LSTATUS status =
                ::RegOpenKeyExW(key_.get(), sub.c_str(), 0, KEY_QUERY_VALUE, child.put());
            if (status == ERROR_SUCCESS) return Query(child.get(), Widen(name), capacity);
            child.release();
            if (status != ERROR_KEY_DELETED || !Reopen(false)) return std::nullopt;
        }
        return std::nullopt;
    }

    bool SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                  bool flush) override {
        const std::wstring sub = Widen(subPath);
        if (!KeyNamesFit(sub)) return false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            UniqueHkey child;
            const LSTATUS status = ::RegCreateKeyExW(key_.get(), sub.c_str(), 0, nullptr, 0,
                                                     KEY_SET_VALUE, nullptr, child.put(), nullptr);
            if (status == ERROR_SUCCESS) {
                const LSTATUS set =
                    ::RegSetValueExW(child.get(), Widen(name).c_str(), 0, data.type, data.bytes.data(),
                                     static_cast<DWORD>(data.bytes.size()));
                if (flush) ::RegFlushKey(child.get());
                return set == ERROR_SUCCESS;
            }
            child.release();
            if (status != ERROR_KEY_DELETED || !Reopen(true)) return false;
        }
        return false;
    }

private:
    // The key was deleted under us (a wipe, another program): open it anew.
    bool Reopen(bool create) {
        UniqueHkey fresh;
        const LSTATUS status =
            create ? ::RegCreateKeyExW(RootKey(root_), path_.c_str(), 0, nullptr, 0,
                                       KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                           KEY_ENUMERATE_SUB_KEYS,
                                       nullptr, fresh.put(), nullptr)
                   : ::RegOpenKeyExW(RootKey(root_), path_.c_str(), 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                         KEY_ENUMERATE_SUB_KEYS,
                                     fresh.put());
        if (status != ERROR_SUCCESS) {
            fresh.release();
            return false;
        }
        key_ = std::move(fresh);
        return true;
    }

    Root root_;
    std::wstring path_;
    UniqueHkey key_;
};

}  // namespace

std::unique_ptr<IRegistryKey> WinRegistry::OpenKey(Root root, std::string_view path) {
    std::wstring widePath = Widen(path);
    while (!widePath.empty() && widePath.back() == L'\\') widePath.pop_back();
    if (!KeyNamesFit(widePath)) return nullptr;
    UniqueHkey key;
    if (::RegCreateKeyExW(RootKey(root), widePath.c_str(), 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        key.release();
        return nullptr;
    }
    return std::make_unique<WinRegistryKey>(root, std::move(widePath), std::move(key));
}

std::optional<RegData> WinRegistry::QueryValue(Root root, std::string_view path,
                                               std::string_view name, std::size_t capacity) {
    const UniqueHkey key = Open(root, path, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    return Query(key.get(), Widen(name), capacity);
}

bool WinRegistry::SetValue(Root root, std::string_view path, std::string_view name,
                           const RegData& data, bool flush) {
    const std::wstring widePath = Widen(path);
    if (!KeyNamesFit(widePath)) return false;
    UniqueHkey key;
    if (::RegCreateKeyExW(RootKey(root), widePath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          key.put(), nullptr) != ERROR_SUCCESS) {
        key.release();
        return false;
    }
    const LSTATUS status =
        ::RegSetValueExW(key.get(), Widen(name).c_str(), 0, data.type, data.bytes.data(),
                         static_cast<DWORD>(data.bytes.size()));
    if (flush) ::RegFlushKey(key.get());
    return status == ERROR_SUCCESS;
}

std::optional<std::string> WinRegistry::EnumKey(Root root, std::string_view path,
                                                std::uint32_t index) {
    const UniqueHkey key = Open(root, path, KEY_ENUMERATE_SUB_KEYS);
    if (!key) return std::nullopt;
    wchar_t name[MAX_PATH];
    DWORD length = MAX_PATH;
    if (::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return Narrow(std::wstring_view(name, length));
}

std::optional<RegNamedData> WinRegistry::EnumValue(Root root, std::string_view path,
                                                   std::uint32_t index, std::size_t capacity) {
    const UniqueHkey key = Open(root, path, KEY_QUERY_VALUE);
    if (!key) return std::nullopt;
    std::vector<wchar_t> name(kNameChars);
    DWORD nameLength = kNameChars;
    RegNamedData out;
    out.data.bytes.resize(capacity);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity);
    if (::RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type,
                        out.data.bytes.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    out.name = Narrow(std::wstring_view(name.data(), nameLength));
    out.data.type = type;
    out.data.bytes.resize(size);
    return out;
}

bool WinRegistry::DeleteKey(Root root, std::string_view path) {
    return ::RegDeleteKeyW(RootKey(root), Widen(path).c_str()) == ERROR_SUCCESS;
}

bool WinRegistry::DeleteValue(Root root, std::string_view path, std::string_view name) {
    const UniqueHkey key = Open(root, path, KEY_SET_VALUE);
    return key && ::RegDeleteValueW(key.get(), Widen(name).c_str()) == ERROR_SUCCESS;
}

bool WinRegistry::CanWrite(Root root, std::string_view path) {
    std::string probe(path);
    while (!probe.empty() && probe.back() == '\\') probe.pop_back();
    for (;;) {
        UniqueHkey key;
        const LSTATUS status = ::RegOpenKeyExW(RootKey(root), Widen(probe).c_str(), 0,
                                               KEY_SET_VALUE | KEY_CREATE_SUB_KEY, key.put());
        if (status == ERROR_SUCCESS) return true;
        key.release();
        if (status != ERROR_FILE_NOT_FOUND || probe.empty()) return false;
        const auto cut = probe.rfind('\\');
        probe = cut == std::string::npos ? std::string() : probe.substr(0, cut);
    }
}

}  // namespace zemla::win
