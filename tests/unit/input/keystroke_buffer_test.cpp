/*
 * Exercises a bounded buffer of typed text through its edits: appending, removing the last
 * character, and cutting back to a trigger or a line start. Length and removal go by whole visible
 * characters, not bytes or code points. The two table-driven suites share one row type and give
 * each row a fresh buffer.
 */
#include "input/keystroke_buffer.h"

#include "foundation/text.h"

#include <gtest/gtest.h>

namespace tavlo {
namespace {

// 127 characters plus 5 make 132, so the four oldest letters go: 122 letters, the emoji and 5 new
// letters fill the capacity of 128. The emoji with its skin tone, eight bytes, counts as one.
TEST(KeystrokeBuffer, KeepsLastCharactersWhenFull) {
    KeystrokeBuffer buffer;
    buffer.append(std::string(126, 'a') + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // 127 characters
    buffer.append("bcdef");
    EXPECT_EQ(graphemeCount(buffer.text()), KeystrokeBuffer::kCapacity);
    EXPECT_EQ(buffer.text(), std::string(122, 'a') + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" + "bcdef");
}

// Removing only the last code point would leave the emoji without its skin tone. On an empty
// buffer the call changes nothing.
TEST(KeystrokeBuffer, RemovesWholeLastCharacter) {
    KeystrokeBuffer buffer;
    buffer.append(":ok\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    buffer.removeLastCharacter();
    EXPECT_EQ(buffer.text(), ":ok");
    buffer.clear();
    buffer.removeLastCharacter();
    EXPECT_EQ(buffer.text(), "");
}

struct EditCase {
    std::string_view name;
    std::string text;
    std::string expected;
};

class KeystrokeBufferTruncateTest : public testing::TestWithParam<EditCase> {};

TEST_P(KeystrokeBufferTruncateTest, TruncatesAfterLastTrigger) {
    KeystrokeBuffer buffer;
    buffer.setText(GetParam().text);
    buffer.truncateAfterLast(":");
    EXPECT_EQ(buffer.text(), GetParam().expected);
}

// The trigger itself stays, so a:b:c is cut after its second colon; with no trigger, nothing is
// kept.
INSTANTIATE_TEST_SUITE_P(Rows, KeystrokeBufferTruncateTest,
                         testing::Values(EditCase{"queryGoes", "hi :smile", "hi :"},
                                         EditCase{"lastOfSeveral", "a:b:c", "a:b:"},
                                         EditCase{"noTrigger", "hello", ""},
                                         EditCase{"triggerLast", "ab:", "ab:"}),
                         [](const auto &row) { return std::string(row.param.name); });

// Both spellings of the accented letter match though their bytes differ, and the buffer keeps its
// own.
TEST(KeystrokeBuffer, TruncatesAfterCanonicallyEquivalentTrigger) {
    KeystrokeBuffer buffer;
    buffer.setText("x\xC3\xA9yz"); // precomposed é
    buffer.truncateAfterLast("e\xCC\x81");
    EXPECT_EQ(buffer.text(), "x\xC3\xA9");
    buffer.truncateAfterLast("");
    EXPECT_EQ(buffer.text(), "");
}

class KeystrokeBufferLineTest : public testing::TestWithParam<EditCase> {};

TEST_P(KeystrokeBufferLineTest, DeletesCurrentLine) {
    KeystrokeBuffer buffer;
    buffer.setText(GetParam().text);
    buffer.deleteCurrentLine();
    EXPECT_EQ(buffer.text(), GetParam().expected);
}

// The break that ends the previous line stays, CRLF as a whole. The last row splits its literal
// because b is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(Rows, KeystrokeBufferLineTest,
                         testing::Values(EditCase{"secondLine", "first\nsecond :x", "first\n"},
                                         EditCase{"singleLine", "only :x", ""},
                                         EditCase{"crlf", "a\r\nb", "a\r\n"},
                                         EditCase{"paragraphSeparator", "a\xE2\x80\xA9" "b", "a\xE2\x80\xA9"}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tavlo
