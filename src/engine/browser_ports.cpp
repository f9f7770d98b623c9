#include "engine/browser_ports.h"

#include <cmath>

#include "platform/text.h"

namespace zemla {
namespace {

double AsNumber(const EventValue& v) {
    struct Visitor {
        double operator()(std::monostate) const { return 0; }
        double operator()(bool b) const { return b ? -1 : 0; }  // automation's True
        double operator()(std::int32_t i) const { return i; }
        double operator()(double d) const { return std::isfinite(d) ? d : 0; }
        double operator()(const std::string& s) const { return LeadingNumber(s); }
        double operator()(ObjectRef) const { return 0; }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace

bool AsBool(const EventValue& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (*s == "True" || *s == "true") return true;
    }
    return AsNumber(v) != 0;
}

std::int32_t AsInt32(const EventValue& v) {
    const double d = std::nearbyint(AsNumber(v));
    return d >= INT32_MIN && d <= INT32_MAX ? static_cast<std::int32_t>(d) : 0;
}

std::int16_t AsInt16(const EventValue& v) {
    const double d = std::nearbyint(AsNumber(v));
    return d >= INT16_MIN && d <= INT16_MAX ? static_cast<std::int16_t>(d) : 0;
}

float AsFloat(const EventValue& v) { return static_cast<float>(AsNumber(v)); }

ObjectRef AsObject(const EventValue& v) {
    const auto* o = std::get_if<ObjectRef>(&v);
    return o ? *o : ObjectRef{};
}

}  // namespace zemla
