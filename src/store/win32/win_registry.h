#pragma once
#include "store/registry_port.h"

namespace zemla::win {

// The registry over advapi32's wide-character functions.
class WinRegistry final : public IRegistry {
public:
    RegRead QueryValue(Root root, std::string_view path, std::string_view name,
                       std::size_t capacity) override;
    RegStatus SetValue(Root root, std::string_view path, std::string_view name, const RegData& data,
                       bool flush) override;
    std::optional<std::string> EnumKey(Root root, std::string_view path,
                                       std::uint32_t index) override;
    std::optional<RegNamedData> EnumValue(Root root, std::string_view path, std::uint32_t index,
                                          std::size_t capacity) override;
    RegStatus DeleteKey(Root root, std::string_view path) override;
    RegStatus DeleteTree(Root root, std::string_view path) override;
    RegStatus DeleteValue(Root root, std::string_view path, std::string_view name) override;
    bool CanWrite(Root root, std::string_view path) override;
    std::unique_ptr<IRegistryKey> OpenKey(Root root, std::string_view path) override;
    std::unique_ptr<IRegistryKey> OpenToRead(Root root, std::string_view path) override;
};

}  // namespace zemla::win
