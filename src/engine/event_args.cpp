#include "engine/event_args.h"

#include <span>

namespace zemla {

namespace {

// What an event declares for one argument.
enum class Declared : std::uint8_t {
    NewWindowSlot,  // ppDisp: by reference to an object, left alone
    Cancel,         // by reference to a Boolean
    Object,
    Text,
    Number,
    Bool,
    Bytes,
};

std::span<const Declared> Form(int dispid) {
    using D = Declared;
    static constexpr D kNewWindow2[] = {D::NewWindowSlot, D::Cancel};
    // ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl.
    static constexpr D kNewWindow3[] = {D::NewWindowSlot, D::Cancel, D::Number, D::Text, D::Text};
    // pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel.
    static constexpr D kBeforeNavigate2[] = {D::Object, D::Text, D::Number, D::Text, D::Bytes, D::Text, D::Cancel};
    static constexpr D kObjectAndUrl[] = {D::Object, D::Text};
    static constexpr D kCommandState[] = {D::Number, D::Bool};
    static constexpr D kPropertyName[] = {D::Text};
    switch (dispid) {
        case browser_event::NewWindow2: return kNewWindow2;
        case browser_event::NewWindow3: return kNewWindow3;
        case browser_event::BeforeNavigate2: return kBeforeNavigate2;
        case browser_event::NavigateComplete2:
        case browser_event::DocumentComplete: return kObjectAndUrl;
        case browser_event::CommandStateChange: return kCommandState;
        case browser_event::PropertyChange: return kPropertyName;
        case browser_event::DownloadBegin:
        case browser_event::DownloadComplete: return {};
        default: return {};
    }
}

bool IsBrowserEvent(int dispid) {
    switch (dispid) {
        case browser_event::NewWindow2:
        case browser_event::NewWindow3:
        case browser_event::BeforeNavigate2:
        case browser_event::NavigateComplete2:
        case browser_event::DocumentComplete:
        case browser_event::CommandStateChange:
        case browser_event::PropertyChange:
        case browser_event::DownloadBegin:
        case browser_event::DownloadComplete: return true;
        default: return false;
    }
}

bool IsNumber(std::uint16_t type) {
    // The flags of NewWindow3 are declared unsigned, and often sent signed.
    return type == vt::I2 || type == vt::I4 || type == vt::Int || type == vt::UI4 || type == vt::UInt;
}

constexpr std::uint16_t kVariantRef = vt::ByRef | vt::Variant;

// One argument against what its event declares; nothing when it does not fit.
std::optional<ArgRead> Read(Declared declared, const ArgShape& arg, std::size_t slot) {
    if (arg.chain.empty()) return std::nullopt;
    const VariantShape& own = arg.chain[0];
    switch (declared) {
        case Declared::NewWindowSlot:
            // Never read or written: its pointer may be null.
            if (own.vt != (vt::ByRef | vt::Dispatch)) return std::nullopt;
            return ArgRead{slot, 0, Take::Nothing, own.vt};
        case Declared::Cancel:
            if (own.vt != (vt::ByRef | vt::Bool) || own.null) return std::nullopt;
            return ArgRead{slot, 0, Take::CancelRef, own.vt};
        default: break;
    }
    // A value: in the argument itself, or through references to it.
    std::size_t at = 0;
    while (arg.chain[at].vt == kVariantRef) {
        if (arg.chain[at].null || at == kMaxReferences || at + 1 >= arg.chain.size()) return std::nullopt;
        ++at;
    }
    if (at + 1 != arg.chain.size()) return std::nullopt;  // described past where the references end
    const VariantShape& value = arg.chain[at];
    ArgRead read{slot, at, Take::Nothing, value.vt};
    if (value.vt == vt::Empty || value.vt == vt::Null) return read;
    switch (declared) {
        case Declared::Object:
            if (value.vt != vt::Dispatch && value.vt != vt::Unknown) return std::nullopt;
            read.take = Take::Object;
            return read;
        case Declared::Text:
            if (value.vt != vt::Bstr) return std::nullopt;
            if (value.length <= kMaxTextUnits) read.take = Take::Text;
            return read;
        case Declared::Number:
            if (!IsNumber(value.vt)) return std::nullopt;
            read.take = Take::Number;
            return read;
        case Declared::Bool:
            if (value.vt != vt::Bool) return std::nullopt;
            read.take = Take::Bool;
            return read;
        case Declared::Bytes:
            if (value.vt != (vt::Array | vt::UI1)) return std::nullopt;
            if (value.null) return read;
            if (value.dims != 1 || value.elementSize != 1) return std::nullopt;
            if (value.length <= kMaxBytes) read.take = Take::Bytes;
            return read;
        default: return std::nullopt;
    }
}

}  // namespace

bool IsSoundCall(const CallShape& call) {
    if (call.named > call.count) return false;
    if (call.count > 0 && call.argsNull) return false;
    return call.args.size() == call.count;
}

std::optional<std::vector<ArgRead>> ReadBrowserEvent(int dispid, const CallShape& call) {
    if (!IsBrowserEvent(dispid) || !IsSoundCall(call)) return std::nullopt;
    // Named arguments would put the list in another order; the browser
    // never names them.
    if (call.named != 0) return std::nullopt;
    const std::span<const Declared> form = Form(dispid);
    if (call.count != form.size()) return std::nullopt;
    std::vector<ArgRead> reads;
    reads.reserve(form.size());
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Arguments arrive last first: argument i of n is rgvarg[n - 1 - i].
        const std::size_t slot = form.size() - 1 - i;
        const auto read = Read(form[i], call.args[slot], slot);
        if (!read) return std::nullopt;
        reads.push_back(*read);
    }
    return reads;
}

}  // namespace zemla
