// Another program's version resource is that program's word: its lengths
// and its list of languages are not trusted. The resources here are built
// by hand, as a file could carry them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/win32/win_process_images.h"

namespace zemla::test {
namespace {

// One node of a version resource: wLength, wValueLength, wType, the key,
// the value and the children, each on a 32-bit boundary.
struct Node {
    std::wstring key;
    std::vector<std::uint8_t> value;
    WORD valueLength = 0;  // as the resource states it
    WORD type = 1;         // 1: text, 0: binary
    std::vector<Node> children;
};

void Pad(std::vector<std::uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

std::vector<std::uint8_t> Build(const Node& node) {
    std::vector<std::uint8_t> out(6, 0);
    for (const wchar_t c : node.key) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    Pad(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        Pad(out);
        const std::vector<std::uint8_t> built = Build(child);
        out.insert(out.end(), built.begin(), built.end());
    }
    const WORD length = static_cast<WORD>(out.size());
    std::memcpy(out.data(), &length, 2);
    std::memcpy(out.data() + 2, &node.valueLength, 2);
    std::memcpy(out.data() + 4, &node.type, 2);
    return out;
}

std::vector<std::uint8_t> Text(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    for (const wchar_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// A resource with one string table holding the description as given, and
// a list of languages.
std::vector<std::uint8_t> Resource(const std::wstring& table, const std::vector<std::uint8_t>& description,
                                   WORD descriptionLength, std::vector<WORD> languages) {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x00010000;
    std::vector<std::uint8_t> fixedBytes(sizeof fixed);
    std::memcpy(fixedBytes.data(), &fixed, sizeof fixed);
    std::vector<std::uint8_t> list;
    for (const WORD w : languages) {
        list.push_back(static_cast<std::uint8_t>(w & 0xFF));
        list.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    Node root{L"VS_VERSION_INFO", fixedBytes, static_cast<WORD>(sizeof fixed), 0, {}};
    root.children.push_back(
        {L"VarFileInfo", {}, 0, 1, {{L"Translation", list, static_cast<WORD>(list.size()), 0, {}}}});
    root.children.push_back(
        {L"StringFileInfo", {}, 0, 1, {{table, {}, 0, 1, {{L"FileDescription", description, descriptionLength, 1, {}}}}}});
    return Build(root);
}

TEST(VersionBlockTest, TheDescriptionIsReadNoFurtherThanTheBlockAndInTheCommonTables) {
    const std::vector<std::uint8_t> viewer = Text(L"Viewer");
    std::vector<std::uint8_t> terminated = Text(std::wstring(L"Viewer") + L'\0');
    struct Case {
        const char* name;
        std::wstring table;
        std::vector<std::uint8_t> text;
        WORD length;
        std::vector<WORD> languages;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"as a resource compiler writes it", L"040904b0", terminated, 7, {0x0409, 1200}, "Viewer"},
        {"a length past the block and no terminator", L"040904b0", viewer, 0xFFFF, {0x0409, 1200}, "Viewer"},
        {"the list names a language without a table", L"040904b0", terminated, 7, {0x0407, 1252}, "Viewer"},
        {"no list at all, the other common table", L"040904e4", terminated, 7, {}, "Viewer"},
        {"a table nobody looks for", L"041d04b0", terminated, 7, {0x0407, 1252}, std::nullopt},
        {"an empty description", L"040904b0", Text(std::wstring(1, L'\0')), 1, {0x0409, 1200}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> block = Resource(c.table, c.text, c.length, c.languages);
        // What lies beyond the block in memory is no part of it.
        std::vector<std::uint8_t> memory = block;
        memory.insert(memory.end(), 64, 'X');
        EXPECT_EQ(win::DescriptionFromVersionBlock(std::span(memory.data(), block.size())), c.expected);
    }
}

}  // namespace
}  // namespace zemla::test
