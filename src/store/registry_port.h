#pragma once
// The registry as the store sees it: raw typed bytes under a root, a key path
// and a value name. Names are UTF-8; string data is UTF-16LE with its NUL,
// exactly as the system keeps it. No operation throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zemla {

enum class Root : std::uint32_t {
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
};

namespace RegType {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t MultiSz = 7;
}  // namespace RegType

struct RegData {
    std::uint32_t type = RegType::None;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const RegData&, const RegData&) = default;
};

struct RegNamedData {
    std::string name;
    RegData data;
};

// A key held open for many reads and writes below it. Paths are relative to
// the key; an empty path is the key itself. A key deleted meanwhile is made
// again at the next write.
class IRegistryKey {
public:
    virtual ~IRegistryKey() = default;
    virtual std::optional<RegData> QueryValue(std::string_view subPath, std::string_view name,
                                              std::size_t capacity) = 0;
    // Creates the subkey and every missing key above it, then stores the value.
    virtual bool SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                          bool flush) = 0;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    // The value, or nothing when the key or value is missing, unreadable or
    // holds more than `capacity` bytes.
    virtual std::optional<RegData> QueryValue(Root root, std::string_view path,
                                              std::string_view name, std::size_t capacity) = 0;
    // Creates the key and every missing key above it, then stores the value.
    virtual bool SetValue(Root root, std::string_view path, std::string_view name,
                          const RegData& data, bool flush) = 0;
    // The subkey name at `index` in the registry's own order.
    virtual std::optional<std::string> EnumKey(Root root, std::string_view path,
                                               std::uint32_t index) = 0;
    virtual std::optional<RegNamedData> EnumValue(Root root, std::string_view path,
                                                  std::uint32_t index, std::size_t capacity) = 0;
    // Deletes a key that has no subkeys, with its values.
    virtual bool DeleteKey(Root root, std::string_view path) = 0;
    virtual bool DeleteValue(Root root, std::string_view path, std::string_view name) = 0;
    // Whether values and subkeys could be written at `path`, judged at the
    // nearest key on the path that exists. Creates nothing.
    virtual bool CanWrite(Root root, std::string_view path) = 0;
    // Opens `path`, creating it when missing; nothing when that fails.
    virtual std::unique_ptr<IRegistryKey> OpenKey(Root root, std::string_view path) = 0;
};

}  // namespace zemla
