#include <gtest/gtest.h>

#include "platform/text.h"

namespace zemla::test {
namespace {

TEST(TextTest, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"ascii", "ab\n", u"ab\n"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
        {"a lead byte does not eat the newline", "\xC7\x0A", u"\uFFFD\n"},
        {"no lone surrogate from a bad second byte", "\xED\x7A\x0A", u"\uFFFDz\n"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "a\xE2\x82", u"a\uFFFD"},
        {"cut short before a letter", "\xF0\x9F\x98" "A", u"\uFFFDA"},
        {"a lone continuation byte", "\x80", u"\uFFFD"},
        {"bytes that never lead", "\xF5\xFF", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.name;
}

TEST(TextTest, LoneSurrogatesBecomeReplacementsAndPairsRoundTrip) {
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    const std::string text = "Z\xC3\xBCrich \xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

TEST(TextTest, NumbersAreWrittenInPlainDigits) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},           {-0.0, "0"},    {1, "1"},     {100000, "100000"}, {1e15, "1000000000000000"},
        {123456789, "123456789"}, {-3, "-3"}, {2.5, "2.5"}, {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "0.0000001"}, {-1234.5678, "-1234.5678"},
        {1e20, "100000000000000000000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatNumber(value), text) << value;
}

}  // namespace
}  // namespace zemla::test
