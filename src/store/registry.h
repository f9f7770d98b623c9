#pragma once
// The seven registry operations the rest of the program uses. Stateless:
// every call opens and closes its own key, and no call reports an error.
// Readers answer kNotFound for anything missing or unreadable.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/clock.h"
#include "store/registry_port.h"

namespace zemla {

inline constexpr std::string_view kNotFound = "Not Found";
inline constexpr std::size_t kRegistryBufferBytes = 2048;

using RegVariant = std::variant<std::int64_t, double, CivilDate, std::string>;

struct EnumeratedValue {
    std::uint32_t type = 0;
    std::string name;
    std::string data;  // kNotFound past the last value or on failure
};

class RegistryAccess {
public:
    RegistryAccess(IRegistry& registry, IClock& clock) : registry_(registry), clock_(clock) {}

    std::string GetRegistryValue(Root root, std::string_view path, std::string_view name) const;
    // `type` RegType::Dword stores a 32-bit integer; any other type stores
    // the value's text as REG_SZ. Flushes the key. The writers and deleters
    // say what came of them; callers that tell the user look.
    RegStatus SetRegistryValue(Root root, std::string_view path, std::string_view name,
                               std::uint32_t type, const RegVariant& value) const;
    std::string EnumRegistryKeys(Root root, std::string_view path, std::uint32_t index) const;
    EnumeratedValue EnumRegistryValues(Root root, std::string_view path, std::uint32_t index) const;
    RegStatus DeleteRegistryKey(Root root, std::string_view path) const;
    RegStatus DeleteRegistryValue(Root root, std::string_view path, std::string_view name) const;
    RegStatus WriteRegistryString(Root root, std::string_view path, std::string_view name,
                                  std::string_view text) const;

    // The text form a variant is stored in as REG_SZ.
    std::string VariantText(const RegVariant& value) const;

    IRegistry& Port() const { return registry_; }
    CivilDate Today() const { return clock_.Today(); }

private:
    IRegistry& registry_;
    IClock& clock_;
};

// An open key over a registry that offers none, or when the key could not
// be opened: every call goes by path from the root.
class PathKey final : public IRegistryKey {
public:
    PathKey(IRegistry& registry, Root root, std::string path)
        : registry_(registry), root_(root), path_(std::move(path)) {}
    RegRead QueryValue(std::string_view subPath, std::string_view name, std::size_t capacity) override;
    RegStatus SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                       bool flush) override;
    // By path, the subkey looked for and then written: not one step, as no
    // registry reached by path alone offers one.
    RegStatus SetValueInNewKey(std::string_view subkey, std::string_view name, const RegData& data, bool flush,
                               bool& made) override;
    RegStatus DeleteValue(std::string_view subPath, std::string_view name) override;
    RegKeySizes Sizes() override;
    std::optional<std::string> EnumKey(std::uint32_t index) override;
    std::optional<RegEnumerated> EnumValue(std::uint32_t index, std::size_t capacity) override;

private:
    std::string Join(std::string_view subPath) const;
    IRegistry& registry_;
    Root root_;
    std::string path_;
};

// The key at `path`, held open when the registry can, else by path.
std::unique_ptr<IRegistryKey> OpenOrPathKey(IRegistry& registry, Root root, std::string_view path);

// Why a write did not happen, in the words the program tells the user.
std::string_view WhyNot(RegStatus status);

// Raw data as the readers show it. `hexBinary` renders REG_BINARY as hex
// (the value reader does, the enumeration does not).
std::string RegDataText(const RegData& data, bool hexBinary);
RegData StringData(std::string_view text);
RegData DwordData(std::uint32_t value);

}  // namespace zemla
