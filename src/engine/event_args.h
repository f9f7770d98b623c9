#pragma once
// A browser's event arguments as COM hands them over (DISPPARAMS and its
// VARIANTs), in plain C++: what each argument's type tag says and how far
// its pointers lead, never the values. The Windows sinks describe each call
// in these terms and read only what the reading below admits; a call it
// refuses is left alone, as if the sink were not there. The caller may be a
// browser tab that was taken over: nothing it hands over is read before
// this.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zemla {

// VARIANT type tags, numbered as COM numbers them.
namespace vt {
inline constexpr std::uint16_t Empty = 0, Null = 1, I2 = 2, I4 = 3, R4 = 4, R8 = 5, Bstr = 8, Dispatch = 9,
                               Bool = 11, Variant = 12, Unknown = 13, UI1 = 17, UI4 = 19, Int = 22, UInt = 23;
inline constexpr std::uint16_t Array = 0x2000, ByRef = 0x4000;
}  // namespace vt

// The events of DWebBrowserEvents2 the sinks read, numbered as the browser
// numbers them (exdispid.h).
namespace browser_event {
inline constexpr int DownloadComplete = 104, DownloadBegin = 106, CommandStateChange = 105, PropertyChange = 112,
                     BeforeNavigate2 = 250, NewWindow2 = 251, NavigateComplete2 = 252, DocumentComplete = 259,
                     NewWindow3 = 273;
}  // namespace browser_event

// One VARIANT, read no further than its tag allows.
struct VariantShape {
    std::uint16_t vt = vt::Empty;
    bool null = false;              // its pointer (text, object, array or reference) is null
    std::uint64_t length = 0;       // text: UTF-16 units; a one-dimensional array: its elements
    std::uint16_t dims = 0;         // an array's dimensions
    std::uint32_t elementSize = 0;  // an array's bytes per element
};

// References from one VARIANT to another (VT_BYREF | VT_VARIANT) followed at
// most: the browser hands PostData two away from its argument.
inline constexpr std::size_t kMaxReferences = 2;

// One argument: the VARIANT in the argument list, then each VARIANT it leads
// to through a reference, while there is one and at most kMaxReferences.
struct ArgShape {
    std::vector<VariantShape> chain;
};

// One call as DISPPARAMS has it.
struct CallShape {
    std::uint32_t count = 0;     // cArgs
    std::uint32_t named = 0;     // cNamedArgs
    bool argsNull = false;       // rgvarg is null
    std::vector<ArgShape> args;  // rgvarg as handed over: the last argument first
};

// Longest text and byte array read; a longer one reads as absent (no
// address the program keeps is near it; an upload's body can be far past it).
inline constexpr std::uint64_t kMaxTextUnits = 32768;
inline constexpr std::uint64_t kMaxBytes = 64 * 1024;

// How an argument is read.
enum class Take : std::uint8_t {
    Nothing,    // absent, past its cap, or not read at all
    Object,     // an object's identity
    Text,       // a BSTR
    Number,     // a 32-bit integer (I2, I4, INT, UI4, UINT)
    Bool,
    Bytes,      // a one-dimensional array of bytes
    CancelRef,  // Cancel, by reference: read and written back
};

struct ArgRead {
    std::size_t slot = 0;        // its place in rgvarg
    std::size_t references = 0;  // references followed from there
    Take take = Take::Nothing;
    std::uint16_t vt = vt::Empty;  // the tag found there, which names the member to read
};

// Whether DISPPARAMS itself holds together: no named arguments beyond the
// arguments, an argument list wherever there are arguments, and as many
// described as counted.
bool IsSoundCall(const CallShape& call);

// One read per argument the event declares, in the declared order (first
// argument first); nothing when the call is malformed (a count, a type or a
// by-reference shape other than the event's) or is not an event the sinks
// read.
std::optional<std::vector<ArgRead>> ReadBrowserEvent(int dispid, const CallShape& call);

}  // namespace zemla
