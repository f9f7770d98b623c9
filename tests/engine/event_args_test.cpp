#include "engine/event_args.h"

#include <gtest/gtest.h>

#include <string>

namespace zemla::test {
namespace {

namespace be = browser_event;

VariantShape V(std::uint16_t type, bool null = false, std::uint64_t length = 0) { return {type, null, length}; }
VariantShape Text(std::uint64_t length = 5) { return {vt::Bstr, false, length}; }
VariantShape Bytes(std::uint64_t length, std::uint16_t dims = 1, std::uint32_t elementSize = 1) {
    return {vt::Array | vt::UI1, false, length, dims, elementSize};
}
const VariantShape kVariantRef = V(vt::ByRef | vt::Variant);
ArgShape Direct(VariantShape v) { return {{v}}; }
ArgShape ByRef(VariantShape v) { return {{kVariantRef, v}}; }
const ArgShape kSlot = Direct(V(vt::ByRef | vt::Dispatch));
const ArgShape kCancel = Direct(V(vt::ByRef | vt::Bool));

// A call as the browser makes it: its arguments first first, laid out last
// first as DISPPARAMS has them.
CallShape Call(std::vector<ArgShape> firstFirst) {
    CallShape call;
    call.count = static_cast<std::uint32_t>(firstFirst.size());
    call.args.assign(firstFirst.rbegin(), firstFirst.rend());
    return call;
}

std::string Takes(const std::optional<std::vector<ArgRead>>& reads) {
    if (!reads) return "refused";
    std::string out;
    for (const ArgRead& r : *reads) {
        static constexpr const char* kNames[] = {"-", "object", "text", "number", "bool", "bytes", "cancel"};
        if (!out.empty()) out += ' ';
        out += kNames[static_cast<int>(r.take)];
    }
    return out;
}

TEST(EventArgsTest, WellFormedCallsAreReadArgumentByArgument) {
    const ArgShape page = ByRef(Text());
    struct Case {
        const char* name;
        int dispid;
        CallShape call;
        const char* takes;
    };
    const Case cases[] = {
        {"NewWindow2", be::NewWindow2, Call({kSlot, kCancel}), "- cancel"},
        {"NewWindow3, signed flags", be::NewWindow3,
         Call({kSlot, kCancel, Direct(V(vt::I4)), Direct(Text()), Direct(Text())}), "- cancel number text text"},
        {"NewWindow3, unsigned flags", be::NewWindow3,
         Call({kSlot, kCancel, Direct(V(vt::UI4)), Direct(Text()), Direct(Text())}), "- cancel number text text"},
        {"NewWindow3 with a null page (an empty BSTR)", be::NewWindow3,
         Call({kSlot, kCancel, Direct(V(vt::I4)), Direct(V(vt::Bstr, true)), Direct(Text())}),
         "- cancel number text text"},
        {"BeforeNavigate2, values by reference", be::BeforeNavigate2,
         Call({Direct(V(vt::Dispatch)), page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(V(vt::Empty)), ByRef(Text()),
               kCancel}),
         "object text number text - text cancel"},
        {"BeforeNavigate2, the body two references away", be::BeforeNavigate2,
         Call({Direct(V(vt::Dispatch)), page, ByRef(V(vt::I4)), ByRef(Text()), {{kVariantRef, kVariantRef, Bytes(9)}},
               ByRef(Text()), kCancel}),
         "object text number text bytes text cancel"},
        {"BeforeNavigate2, values in place", be::BeforeNavigate2,
         Call({Direct(V(vt::Dispatch)), Direct(Text()), Direct(V(vt::I2)), Direct(Text()), Direct(Bytes(0)),
               Direct(V(vt::Null)), kCancel}),
         "object text number text bytes - cancel"},
        {"NavigateComplete2 of a null object", be::NavigateComplete2, Call({Direct(V(vt::Dispatch, true)), page}),
         "object text"},
        {"DocumentComplete", be::DocumentComplete, Call({Direct(V(vt::Unknown)), page}), "object text"},
        {"CommandStateChange", be::CommandStateChange, Call({Direct(V(vt::I4)), Direct(V(vt::Bool))}),
         "number bool"},
        {"PropertyChange", be::PropertyChange, Call({Direct(Text())}), "text"},
        {"DownloadBegin", be::DownloadBegin, Call({}), ""},
        {"DownloadComplete", be::DownloadComplete, Call({}), ""},
        {"a text at its cap", be::NavigateComplete2, Call({Direct(V(vt::Dispatch)), ByRef(Text(kMaxTextUnits))}),
         "object text"},
        {"a text past its cap reads as absent", be::NavigateComplete2,
         Call({Direct(V(vt::Dispatch)), ByRef(Text(kMaxTextUnits + 1))}), "object -"},
        {"a body past its cap reads as absent", be::BeforeNavigate2,
         Call({Direct(V(vt::Dispatch)), page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(Bytes(kMaxBytes + 1)),
               ByRef(Text()), kCancel}),
         "object text number text - text cancel"},
        {"a null body", be::BeforeNavigate2,
         Call({Direct(V(vt::Dispatch)), page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(V(vt::Array | vt::UI1, true)),
               ByRef(Text()), kCancel}),
         "object text number text - text cancel"},
    };
    for (const Case& c : cases) EXPECT_EQ(Takes(ReadBrowserEvent(c.dispid, c.call)), c.takes) << c.name;
}

TEST(EventArgsTest, ReadsEachArgumentFromItsOwnSlot) {
    // NewWindow3's five arguments, last first: bstrUrl sits in slot 0.
    const auto reads = ReadBrowserEvent(
        be::NewWindow3, Call({kSlot, kCancel, Direct(V(vt::UI4)), Direct(Text(3)), ByRef(Text(4))}));
    ASSERT_TRUE(reads);
    const std::size_t slots[] = {4, 3, 2, 1, 0};
    const std::size_t references[] = {0, 0, 0, 0, 1};
    const std::uint16_t types[] = {vt::ByRef | vt::Dispatch, vt::ByRef | vt::Bool, vt::UI4, vt::Bstr, vt::Bstr};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ((*reads)[i].slot, slots[i]) << i;
        EXPECT_EQ((*reads)[i].references, references[i]) << i;
        EXPECT_EQ((*reads)[i].vt, types[i]) << i;
    }
}

TEST(EventArgsTest, MalformedCallsAreRefused) {
    const ArgShape page = ByRef(Text());
    const ArgShape object = Direct(V(vt::Dispatch));
    CallShape noList = Call({kSlot, kCancel});
    noList.argsNull = true;
    CallShape named = Call({kSlot, kCancel});
    named.named = 1;
    CallShape tooManyNamed = Call({});
    tooManyNamed.named = 1;
    CallShape countedMore = Call({kSlot, kCancel});
    countedMore.count = 3;
    CallShape describedLess = Call({kSlot, kCancel});
    describedLess.args.pop_back();
    struct Case {
        const char* name;
        int dispid;
        CallShape call;
    };
    const Case cases[] = {
        {"no arguments", be::NewWindow2, Call({})},
        {"one argument too few", be::NewWindow2, Call({kCancel})},
        {"one argument too many", be::NewWindow2, Call({kSlot, kCancel, kCancel})},
        {"arguments counted and no list", be::NewWindow2, noList},
        {"named arguments", be::NewWindow2, named},
        {"more named than there are", be::DownloadBegin, tooManyNamed},
        {"counted more than described", be::NewWindow2, countedMore},
        {"described fewer than counted", be::NewWindow2, describedLess},
        {"arguments to an event without any", be::DownloadComplete, Call({kCancel})},
        {"Cancel by value", be::NewWindow2, Call({kSlot, Direct(V(vt::Bool))})},
        {"Cancel by a null reference", be::NewWindow2, Call({kSlot, Direct(V(vt::ByRef | vt::Bool, true))})},
        {"Cancel by reference to a number", be::NewWindow2, Call({kSlot, Direct(V(vt::ByRef | vt::I4))})},
        {"Cancel through a variant", be::NewWindow2, Call({kSlot, ByRef(V(vt::Bool))})},
        {"the two swapped", be::NewWindow2, Call({kCancel, kSlot})},
        {"the new window's slot by value", be::NewWindow2, Call({Direct(V(vt::Dispatch)), kCancel})},
        {"flags as text", be::NewWindow3, Call({kSlot, kCancel, Direct(Text()), Direct(Text()), Direct(Text())})},
        {"flags as a double", be::NewWindow3,
         Call({kSlot, kCancel, Direct(V(vt::R8)), Direct(Text()), Direct(Text())})},
        {"the address as a number", be::NewWindow3,
         Call({kSlot, kCancel, Direct(V(vt::I4)), Direct(Text()), Direct(V(vt::I4))})},
        {"the address by reference to a BSTR", be::NewWindow3,
         Call({kSlot, kCancel, Direct(V(vt::I4)), Direct(Text()), Direct(V(vt::ByRef | vt::Bstr))})},
        {"an array of text for a text", be::NavigateComplete2, Call({object, Direct(V(vt::Array | vt::Bstr))})},
        {"a null reference for the address", be::NavigateComplete2, Call({object, Direct(V(kVariantRef.vt, true))})},
        {"a reference that leads nowhere described", be::NavigateComplete2, Call({object, Direct(kVariantRef)})},
        {"references three deep", be::NavigateComplete2,
         Call({object, {{kVariantRef, kVariantRef, kVariantRef, Text()}}})},
        {"references ending at the limit", be::NavigateComplete2,
         Call({object, {{kVariantRef, kVariantRef, kVariantRef}}})},
        {"more described past a value", be::NavigateComplete2, Call({object, {{Text(), Text()}}})},
        {"an argument described by nothing", be::NavigateComplete2, Call({object, ArgShape{}})},
        {"the object as text", be::DocumentComplete, Call({Direct(Text()), page})},
        {"the object by reference", be::DocumentComplete, Call({Direct(V(vt::ByRef | vt::Dispatch)), page})},
        {"a body of two dimensions", be::BeforeNavigate2,
         Call({object, page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(Bytes(4, 2)), ByRef(Text()), kCancel})},
        {"a body of no dimension", be::BeforeNavigate2,
         Call({object, page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(Bytes(4, 0)), ByRef(Text()), kCancel})},
        {"a body of wider elements", be::BeforeNavigate2,
         Call({object, page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(Bytes(4, 1, 4)), ByRef(Text()), kCancel})},
        {"a body of other elements", be::BeforeNavigate2,
         Call({object, page, ByRef(V(vt::I4)), ByRef(Text()), ByRef(V(vt::Array | vt::I4)), ByRef(Text()),
               kCancel})},
        {"the command as a Boolean", be::CommandStateChange, Call({Direct(V(vt::Bool)), Direct(V(vt::Bool))})},
        {"the state as a number", be::CommandStateChange, Call({Direct(V(vt::I4)), Direct(V(vt::I4))})},
        {"an event the sinks do not read", 271, Call({})},
    };
    for (const Case& c : cases) EXPECT_EQ(Takes(ReadBrowserEvent(c.dispid, c.call)), "refused") << c.name;
}

TEST(EventArgsTest, ASoundCallHoldsTogether) {
    CallShape none = Call({});
    EXPECT_TRUE(IsSoundCall(none));
    none.argsNull = true;
    EXPECT_TRUE(IsSoundCall(none)) << "no arguments need no list";
    CallShape one = Call({kCancel});
    one.named = 1;
    EXPECT_TRUE(IsSoundCall(one));
    one.named = 2;
    EXPECT_FALSE(IsSoundCall(one));
    one.named = 0;
    one.argsNull = true;
    EXPECT_FALSE(IsSoundCall(one));
    CallShape counted = Call({kCancel});
    counted.count = 0xFFFFFFFF;
    EXPECT_FALSE(IsSoundCall(counted));
}

}  // namespace
}  // namespace zemla::test
