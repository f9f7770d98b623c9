#include "store/registry.h"

#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace zemla {
namespace {

std::string Utf16BytesToText(const std::vector<std::uint8_t>& bytes, std::size_t units) {
    std::u16string wide;
    wide.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        wide.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    return Utf16ToUtf8(wide);
}

std::uint32_t ToDword(const RegVariant& value) {
    struct Visitor {
        std::uint32_t operator()(std::int64_t v) const { return static_cast<std::uint32_t>(v); }
        std::uint32_t operator()(double v) const {
            return std::isfinite(v) ? static_cast<std::uint32_t>(std::llround(v)) : 0;
        }
        std::uint32_t operator()(const CivilDate&) const { return 0; }
        std::uint32_t operator()(const std::string& v) const {
            return static_cast<std::uint32_t>(std::llround(LeadingNumber(v)));
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace

std::string_view WhyNot(RegStatus status) {
    switch (status) {
        case RegStatus::Ok: return "";
        case RegStatus::Refused: return "Windows refused the change.";
        case RegStatus::Missing: return "it was not found.";
        case RegStatus::TooBig: return "it is too large.";
        case RegStatus::Failed: break;
    }
    return "Windows could not store it.";
}

std::string RegDataText(const RegData& data, bool hexBinary) {
    const auto& bytes = data.bytes;
    if (data.type == RegType::Binary && hexBinary) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (auto b : bytes) {
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
        return out;
    }
    // Every rendering is cut to (data size - 1) characters: a string stored
    // with its NUL comes back whole, a DWORD keeps three digits.
    if (data.type == RegType::Dword && bytes.size() >= 4) {
        const std::uint32_t v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03u", static_cast<unsigned>(v));
        return std::string(buf).substr(0, bytes.size() - 1);
    }
    if (data.type == RegType::Binary) {
        if (bytes.empty()) return {};
        return std::string(bytes.begin(), bytes.end() - 1);
    }
    // Strings are UTF-16 here, so the cut counts UTF-16 units.
    const std::size_t units = bytes.size() / 2;
    return units == 0 ? std::string() : Utf16BytesToText(bytes, units - 1);
}

RegData StringData(std::string_view text) {
    RegData data{RegType::Sz, {}};
    const std::u16string wide = Utf8ToUtf16(text);
    data.bytes.reserve(2 * (wide.size() + 1));
    for (char16_t c : wide) {
        data.bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.bytes.push_back(0);
    data.bytes.push_back(0);
    return data;
}

RegData DwordData(std::uint32_t value) {
    return RegData{RegType::Dword,
                   {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

std::string RegistryAccess::VariantText(const RegVariant& value) const {
    struct Visitor {
        IClock& clock;
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return FormatNumber(v); }
        std::string operator()(const CivilDate& d) const { return clock.ShortDate(d); }
        std::string operator()(const std::string& v) const { return v; }
    };
    return std::visit(Visitor{clock_}, value);
}

std::string RegistryAccess::GetRegistryValue(Root root, std::string_view path,
                                             std::string_view name) const {
    const auto data = registry_.QueryValue(root, path, name, kRegistryBufferBytes);
    return data ? RegDataText(*data, true) : std::string(kNotFound);
}

RegStatus RegistryAccess::SetRegistryValue(Root root, std::string_view path, std::string_view name,
                                           std::uint32_t type, const RegVariant& value) const {
    const RegData data =
        type == RegType::Dword ? DwordData(ToDword(value)) : StringData(VariantText(value));
    return registry_.SetValue(root, path, name, data, true);
}

std::string RegistryAccess::EnumRegistryKeys(Root root, std::string_view path,
                                             std::uint32_t index) const {
    auto name = registry_.EnumKey(root, path, index);
    return name ? std::move(*name) : std::string(kNotFound);
}

EnumeratedValue RegistryAccess::EnumRegistryValues(Root root, std::string_view path,
                                                   std::uint32_t index) const {
    const auto value = registry_.EnumValue(root, path, index, kRegistryBufferBytes);
    if (!value) return EnumeratedValue{0, {}, std::string(kNotFound)};
    return EnumeratedValue{value->data.type, value->name, RegDataText(value->data, false)};
}

RegStatus RegistryAccess::DeleteRegistryKey(Root root, std::string_view path) const {
    return registry_.DeleteKey(root, path);
}

RegStatus RegistryAccess::DeleteRegistryValue(Root root, std::string_view path,
                                              std::string_view name) const {
    return registry_.DeleteValue(root, path, name);
}

std::string PathKey::Join(std::string_view subPath) const {
    std::string path = path_;
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += subPath;
    return path;
}

RegRead PathKey::QueryValue(std::string_view subPath, std::string_view name, std::size_t capacity) {
    return registry_.QueryValue(root_, Join(subPath), name, capacity);
}

RegStatus PathKey::SetValue(std::string_view subPath, std::string_view name, const RegData& data,
                            bool flush) {
    return registry_.SetValue(root_, Join(subPath), name, data, flush);
}

RegStatus PathKey::SetValueInNewKey(std::string_view subkey, std::string_view name, const RegData& data, bool flush,
                                    bool& made) {
    made = false;
    if (subkey.empty() || subkey.find('\\') != std::string_view::npos) return RegStatus::Failed;
    const std::string path = Join(subkey);
    if (registry_.OpenToRead(root_, path)) return RegStatus::Ok;
    const RegStatus status = registry_.SetValue(root_, path, name, data, flush);
    made = status == RegStatus::Ok;
    return status;
}

RegStatus PathKey::DeleteValue(std::string_view subPath, std::string_view name) {
    return registry_.DeleteValue(root_, Join(subPath), name);
}

RegKeySizes PathKey::Sizes() {
    RegKeySizes sizes;
    while (EnumKey(sizes.subkeys)) ++sizes.subkeys;
    while (EnumValue(sizes.values, 0)) ++sizes.values;
    return sizes;
}

std::optional<std::string> PathKey::EnumKey(std::uint32_t index) { return registry_.EnumKey(root_, path_, index); }

std::optional<RegEnumerated> PathKey::EnumValue(std::uint32_t index, std::size_t capacity) {
    if (auto value = registry_.EnumValue(root_, path_, index, capacity)) {
        return RegEnumerated{std::move(value->name), std::move(value->data)};
    }
    // Past the last, or too big for `capacity`: room for any value the
    // program could have written tells which.
    constexpr std::size_t kLargest = 1 << 20;
    if (capacity >= kLargest) return std::nullopt;
    auto value = registry_.EnumValue(root_, path_, index, kLargest);
    if (!value) return std::nullopt;
    return RegEnumerated{std::move(value->name), RegStatus::TooBig};
}

std::unique_ptr<IRegistryKey> OpenOrPathKey(IRegistry& registry, Root root, std::string_view path) {
    if (auto key = registry.OpenKey(root, path)) return key;
    return std::make_unique<PathKey>(registry, root, std::string(path));
}

RegStatus RegistryAccess::WriteRegistryString(Root root, std::string_view path, std::string_view name,
                                              std::string_view text) const {
    return registry_.SetValue(root, path, name, StringData(text), false);
}

}  // namespace zemla
