#pragma once
// The registry as the store sees it: raw typed bytes under a root, a key path
// and a value name. Names are UTF-8; string data is UTF-16LE with its NUL,
// exactly as the system keeps it. No operation throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// What a registry call came to: done, or why not.
enum class RegStatus {
    Ok,
    Missing,  // the key or value is not there
    Refused,  // no right to read or write it
    TooBig,   // more data than the caller made room for
    Failed,   // anything else (a name the registry does not take, say)
};

// A value read, or why there is none.
class RegRead {
public:
    RegRead(RegStatus status) : status_(status) {}  // NOLINT: a failed read
    RegRead(RegData data) : status_(RegStatus::Ok), data_(std::move(data)) {}  // NOLINT
    RegStatus Status() const { return status_; }
    explicit operator bool() const { return status_ == RegStatus::Ok; }
    const RegData& operator*() const { return data_; }
    const RegData* operator->() const { return &data_; }
    friend bool operator==(const RegRead& read, const RegData& data) { return read && read.data_ == data; }

private:
    RegStatus status_;
    RegData data_;
};

// A value met in a pass over a key: its name, and its data or why there is
// none (RegStatus::TooBig when it holds more than the caller made room for).
struct RegEnumerated {
    std::string name;
    RegRead read;
};

// How many subkeys and values a key holds.
struct RegKeySizes {
    std::uint32_t subkeys = 0;
    std::uint32_t values = 0;
};

// A key held open for many reads and writes below it. Paths are relative to
// the key; an empty path is the key itself. A key deleted meanwhile is made
// again at the next write. One thread at a time uses a key.
class IRegistryKey {
public:
    virtual ~IRegistryKey() = default;
    virtual RegRead QueryValue(std::string_view subPath, std::string_view name,
                               std::size_t capacity) = 0;
    // Creates the subkey and every missing key above it, then stores the value.
    virtual RegStatus SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                               bool flush) = 0;
    // Makes the subkey `subkey` (one name, directly below this key) and
    // stores the value in it, in one step that says whether the subkey is
    // new: when it was already there nothing is written and `made` is false.
    // A name with a separator in it is Failed. A failed write leaves no new
    // key behind.
    virtual RegStatus SetValueInNewKey(std::string_view subkey, std::string_view name, const RegData& data,
                                       bool flush, bool& made) = 0;
    // Missing when the value (or its key) is not there.
    virtual RegStatus DeleteValue(std::string_view subPath, std::string_view name) = 0;

    // A pass over the key's own subkeys or values by index, in the registry's
    // order; nothing past the last. A value too big for `capacity` still
    // comes, with its name, so that the pass goes on past it.
    virtual RegKeySizes Sizes() = 0;
    virtual std::optional<std::string> EnumKey(std::uint32_t index) = 0;
    virtual std::optional<RegEnumerated> EnumValue(std::uint32_t index, std::size_t capacity) = 0;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    // The value, or why there is none: the key or value is missing, may not
    // be read, or holds more than `capacity` bytes.
    virtual RegRead QueryValue(Root root, std::string_view path, std::string_view name,
                               std::size_t capacity) = 0;
    // Creates the key and every missing key above it, then stores the value.
    virtual RegStatus SetValue(Root root, std::string_view path, std::string_view name,
                               const RegData& data, bool flush) = 0;
    // The subkey name at `index` in the registry's own order.
    virtual std::optional<std::string> EnumKey(Root root, std::string_view path,
                                               std::uint32_t index) = 0;
    virtual std::optional<RegNamedData> EnumValue(Root root, std::string_view path,
                                                  std::uint32_t index, std::size_t capacity) = 0;
    // Deletes a key that has no subkeys, with its values.
    virtual RegStatus DeleteKey(Root root, std::string_view path) = 0;
    // Deletes a key with everything below it.
    virtual RegStatus DeleteTree(Root root, std::string_view path) = 0;
    virtual RegStatus DeleteValue(Root root, std::string_view path, std::string_view name) = 0;
    // Whether values and subkeys could be written at `path`, judged at the
    // nearest key on the path that exists. Creates nothing.
    virtual bool CanWrite(Root root, std::string_view path) = 0;
    // Opens `path`, creating it when missing; nothing when that fails.
    virtual std::unique_ptr<IRegistryKey> OpenKey(Root root, std::string_view path) = 0;
    // Opens `path` for reading, creating nothing; nothing when it is missing
    // or may not be read.
    virtual std::unique_ptr<IRegistryKey> OpenToRead(Root root, std::string_view path) = 0;
};

}  // namespace zemla
