#pragma once
// The registry seen from where nothing may be written (a browser's tab at
// low integrity or in an app container): reads pass through, every write is
// refused before it reaches the system.
#include <memory>

#include "store/registry_port.h"

namespace zemla {

class ReadOnlyRegistry final : public IRegistry {
public:
    explicit ReadOnlyRegistry(IRegistry& inner) : inner_(inner) {}

    RegRead QueryValue(Root root, std::string_view path, std::string_view name, std::size_t capacity) override {
        return inner_.QueryValue(root, path, name, capacity);
    }
    RegStatus SetValue(Root, std::string_view, std::string_view, const RegData&, bool) override {
        return RegStatus::Refused;
    }
    std::optional<std::string> EnumKey(Root root, std::string_view path, std::uint32_t index) override {
        return inner_.EnumKey(root, path, index);
    }
    std::optional<RegNamedData> EnumValue(Root root, std::string_view path, std::uint32_t index,
                                          std::size_t capacity) override {
        return inner_.EnumValue(root, path, index, capacity);
    }
    RegStatus DeleteKey(Root, std::string_view) override { return RegStatus::Refused; }
    RegStatus DeleteTree(Root, std::string_view) override { return RegStatus::Refused; }
    RegStatus DeleteValue(Root, std::string_view, std::string_view) override { return RegStatus::Refused; }
    bool CanWrite(Root, std::string_view) override { return false; }
    // A key to be written to is only read: nothing is made.
    std::unique_ptr<IRegistryKey> OpenKey(Root root, std::string_view path) override {
        return OpenToRead(root, path);
    }
    std::unique_ptr<IRegistryKey> OpenToRead(Root root, std::string_view path) override {
        auto key = inner_.OpenToRead(root, path);
        if (!key) return nullptr;
        return std::make_unique<Key>(std::move(key));
    }

private:
    class Key final : public IRegistryKey {
    public:
        explicit Key(std::unique_ptr<IRegistryKey> inner) : inner_(std::move(inner)) {}
        RegRead QueryValue(std::string_view subPath, std::string_view name, std::size_t capacity) override {
            return inner_->QueryValue(subPath, name, capacity);
        }
        RegStatus SetValue(std::string_view, std::string_view, const RegData&, bool) override {
            return RegStatus::Refused;
        }
        RegStatus SetValueInNewKey(std::string_view, std::string_view, const RegData&, bool, bool& made) override {
            made = false;
            return RegStatus::Refused;
        }
        RegStatus DeleteValue(std::string_view, std::string_view) override { return RegStatus::Refused; }
        RegKeySizes Sizes() override { return inner_->Sizes(); }
        std::optional<std::string> EnumKey(std::uint32_t index) override { return inner_->EnumKey(index); }
        std::optional<RegEnumerated> EnumValue(std::uint32_t index, std::size_t capacity) override {
            return inner_->EnumValue(index, capacity);
        }

    private:
        std::unique_ptr<IRegistryKey> inner_;
    };
    IRegistry& inner_;
};

}  // namespace zemla
