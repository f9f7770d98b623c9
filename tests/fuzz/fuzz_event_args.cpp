// A browser's event calls of any shape, as a tab that was taken over could
// make them: whatever the reading admits can be read without going past
// what the call holds. Each read stays in the argument list, follows only
// references that lead somewhere, finds the type it reads, and keeps to
// the caps; Cancel is a reference to a Boolean; and the arguments are read
// last first, each once.
#include <cstddef>
#include <cstdint>
#include <set>

#include "engine/event_args.h"
#include "fuzz_check.h"

using namespace zemla;

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Next32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Next();
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Mostly the tags an event's arguments have, now and then any at all.
std::uint16_t Tag(Bytes& in) {
    static constexpr std::uint16_t kTags[] = {
        vt::Empty, vt::Null, vt::I2, vt::I4, vt::R8, vt::Bstr, vt::Dispatch, vt::Bool, vt::Unknown, vt::UI4,
        vt::Int, vt::UInt, vt::ByRef | vt::Variant, vt::ByRef | vt::Bool, vt::ByRef | vt::Dispatch,
        vt::ByRef | vt::Bstr, vt::Array | vt::UI1, vt::Array | vt::I4, vt::Array | vt::Bstr};
    const std::uint8_t pick = in.Next();
    if (pick == 0xFF) return static_cast<std::uint16_t>(in.Next32());
    return kTags[pick % std::size(kTags)];
}

std::uint64_t Size(Bytes& in) {
    switch (in.Next() % 4) {
        case 0: return in.Next();
        case 1: return kMaxTextUnits - 1 + in.Next() % 3;
        case 2: return kMaxBytes - 1 + in.Next() % 3;
        default: return in.Next32();
    }
}

VariantShape Shape(Bytes& in) {
    VariantShape v;
    v.vt = Tag(in);
    const std::uint8_t flags = in.Next();
    v.null = flags & 1;
    v.length = Size(in);
    v.dims = (flags >> 1) & 3;
    v.elementSize = (flags & 0x10) ? in.Next() : 1;
    return v;
}

bool IsNumber(std::uint16_t t) {
    return t == vt::I2 || t == vt::I4 || t == vt::Int || t == vt::UI4 || t == vt::UInt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    static constexpr int kEvents[] = {browser_event::NewWindow2,        browser_event::NewWindow3,
                                      browser_event::BeforeNavigate2,   browser_event::NavigateComplete2,
                                      browser_event::DocumentComplete,  browser_event::CommandStateChange,
                                      browser_event::DownloadBegin,     browser_event::DownloadComplete,
                                      browser_event::PropertyChange,    271};
    const int dispid = kEvents[in.Next() % std::size(kEvents)];
    CallShape call;
    const std::uint8_t head = in.Next();
    call.argsNull = (head & 0x80) && (head & 0x40);
    call.named = (head & 0x20) ? in.Next() % 3 : 0;
    const std::size_t described = in.Next() % 9;
    call.count = static_cast<std::uint32_t>((head & 0x10) ? in.Next() % 9 : described);
    for (std::size_t i = 0; i < described && !in.Empty(); ++i) {
        ArgShape arg;
        const std::size_t depth = 1 + in.Next() % 4;
        for (std::size_t k = 0; k < depth; ++k) arg.chain.push_back(Shape(in));
        call.args.push_back(arg);
    }

    const auto reads = ReadBrowserEvent(dispid, call);
    if (!reads) return 0;
    FUZZ_CHECK(IsSoundCall(call));
    FUZZ_CHECK(call.named == 0);
    FUZZ_CHECK(reads->size() == call.args.size());
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < reads->size(); ++i) {
        const ArgRead& r = (*reads)[i];
        FUZZ_CHECK(r.slot == reads->size() - 1 - i);
        FUZZ_CHECK(slots.insert(r.slot).second);
        const auto& chain = call.args[r.slot].chain;
        FUZZ_CHECK(r.references <= kMaxReferences);
        FUZZ_CHECK(r.references < chain.size());
        for (std::size_t k = 0; k < r.references; ++k) {
            FUZZ_CHECK(chain[k].vt == (vt::ByRef | vt::Variant));
            FUZZ_CHECK(!chain[k].null);
        }
        const VariantShape& v = chain[r.references];
        FUZZ_CHECK(r.vt == v.vt);
        switch (r.take) {
            case Take::CancelRef:
                FUZZ_CHECK(v.vt == (vt::ByRef | vt::Bool) && !v.null && r.references == 0);
                break;
            case Take::Text: FUZZ_CHECK(v.vt == vt::Bstr && v.length <= kMaxTextUnits); break;
            case Take::Bytes:
                FUZZ_CHECK(v.vt == (vt::Array | vt::UI1) && !v.null && v.dims == 1 && v.elementSize == 1 &&
                           v.length <= kMaxBytes);
                break;
            case Take::Object: FUZZ_CHECK(v.vt == vt::Dispatch || v.vt == vt::Unknown); break;
            case Take::Number: FUZZ_CHECK(IsNumber(v.vt)); break;
            case Take::Bool: FUZZ_CHECK(v.vt == vt::Bool); break;
            case Take::Nothing: break;
        }
    }
    // The decisions need their Cancel.
    if (dispid == browser_event::NewWindow2 || dispid == browser_event::NewWindow3) {
        FUZZ_CHECK((*reads)[1].take == Take::CancelRef);
    }
    if (dispid == browser_event::BeforeNavigate2) FUZZ_CHECK((*reads)[6].take == Take::CancelRef);
    return 0;
}
