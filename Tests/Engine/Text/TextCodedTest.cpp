#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Words = std::vector<uint16_t>;

Words IWords(const uint16_t* coded)
{
    Words words;
    do
        words.push_back(*coded);
    while (*coded++ != TERM_FINAL);
    return words;
}

class TextTest : public ::testing::Test
{
protected:
    void TearDown() override { TextRecycleBuffers(); }
};

TEST_F(TextTest, EncodesSegmentsAsTheWireFormat)
{
    EXPECT_EQ(IWords(TextEncodeString(5)), (Words{0x0105, 0x0000}));
    // 40000 = 1 * 32512 + 7488.
    EXPECT_EQ(IWords(TextEncodeString(40000)), (Words{0x8101, 0x1E40, 0x0000}));
    EXPECT_EQ(IWords(TextEncodeString(32512)), (Words{0x8101, 0x0100, 0x0000}));
    EXPECT_EQ(IWords(TextEncodeString(1000000)), (Words{0x811E, 0x6140, 0x0000}));
    EXPECT_EQ(IWords(TextEncodeStringArgs(5, 1, 7, 0)), (Words{0x0105, 0x0101, 0x0107, 0x0000}));
    EXPECT_EQ(IWords(TextEncodeStringArgs(5, 7, u"a[b", 0)),
              (Words{0x0105, 0x0107, 'a', '\\', '[', 'b', 0x0001, 0x0000}));
    EXPECT_EQ(IWords(TextEncodeStringArgs(5, 8, u"]\\", 14, 32512u, 0)),
              (Words{0x0105, 0x0108, '\\', ']', '\\', '\\', 0x0001, 0x010E, 0x8101, 0x0100,
                     0x0000}));
    // A nested string loses its TERM_FINAL and is closed by TERM_INTERMEDIATE.
    const Words nested = IWords(TextEncodeStringArgs(9, 1, 3, 0));
    EXPECT_EQ(IWords(TextEncodeStringArgs(5, 10, nested.data(), 0)),
              (Words{0x0105, 0x010A, 0x0109, 0x0101, 0x0103, 0x0001, 0x0000}));
}

TEST_F(TextTest, JoinsSegmentsWithConcatCoded)
{
    EXPECT_EQ(IWords(TextConcatEncoded(TextEncodeString(5), 6)),
              (Words{0x0105, 0x0002, 0x0106, 0x0000}));
    const uint16_t onlyFinal[] = {TERM_FINAL};
    EXPECT_EQ(IWords(TextConcatCoded(onlyFinal, TextEncodeString(6))), (Words{0x0002, 0x0106, 0}));
    EXPECT_EQ(IWords(TextConcatEncoded(onlyFinal, 6)), (Words{0x0002, 0x0106, 0x0000}));
    EXPECT_EQ(IWords(TextConcatEncoded(nullptr, 6)), (Words{0x0106, 0x0000}));
    EXPECT_EQ(IWords(TextConcatEncodedArgs(TextEncodeString(5), 6, 2, 1, 0)),
              (Words{0x0105, 0x0002, 0x0106, 0x0102, 0x0101, 0x0000}));

    TArray<uint16_t> buffer;
    TextAppendEncodedNoArgs(&buffer, 5);
    EXPECT_EQ(IWords(buffer.Ptr()), (Words{0x0105, 0x0000}));
    TextAppendEncoded(&buffer, 6, 1, 2, 0);
    EXPECT_EQ(IWords(buffer.Ptr()), (Words{0x0105, 0x0002, 0x0106, 0x0101, 0x0102, 0x0000}));
    TextAppendCodedInto(&buffer, TextEncodeString(7));
    EXPECT_EQ(IWords(buffer.Ptr()),
              (Words{0x0105, 0x0002, 0x0106, 0x0101, 0x0102, 0x0002, 0x0107, 0x0000}));
    TextEncodeIntoNoArgs(&buffer, 8);
    EXPECT_EQ(IWords(buffer.Ptr()), (Words{0x0108, 0x0000}));
    TextEncodeInto(&buffer, 8, 13, 1, 0);
    EXPECT_EQ(IWords(buffer.Ptr()), (Words{0x0108, 0x010D, 0x0101, 0x0000}));
}

TEST_F(TextTest, ReencodingKeepsTheIdAndKey)
{
    // Id 5 with key 32512 (its first word carries the more bit), then a number parameter.
    const uint16_t keyed[] = {0x0105, 0x8101, 0x0100, 0x0101, 0x0109, 0x0000};
    EXPECT_EQ(IWords(TextEncodeFromLiteral(keyed, 2, 4, 0)),
              (Words{0x0105, 0x8101, 0x0100, 0x0102, 0x0104, 0x0000}));
    const uint16_t plain[] = {0x8101, 0x1E40, 0x0000};
    EXPECT_EQ(IWords(TextEncodeFromLiteral(plain, 0)), (Words{0x8101, 0x1E40, 0x0000}));
}

TEST_F(TextTest, EncryptedIdsEncodeAsZero)
{
    const uint8_t bits[] = {0x20}; // string 5
    TextSetEncryptedStrings(8, bits);
    LogQueue* log = LogQueueCreate(0);
    EXPECT_EQ(IWords(TextEncodeString(5)), (Words{0x0100, 0x0000}));
    EXPECT_EQ(IWords(TextEncodeString(4)), (Words{0x0104, 0x0000}));
    int severity = 0;
    const char16_t* text = LogQueueRead(log, &severity);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text),
              u"Text: Encoding encrypted string (5). Check this string's security field.");
    LogQueueDestroy(log);
    EXPECT_ASSERT(TextSetEncryptedStrings(9, bits),
                  "!context->strCount || (context->strCount == count)");
    const uint8_t none[] = {0};
    TextSetEncryptedStrings(8, none);
    EXPECT_EQ(IWords(TextEncodeString(5)), (Words{0x0105, 0x0000}));
}

struct ValidateCase
{
    const char* name;
    Words words;
    bool showable;
};

TEST_F(TextTest, ValidatesTheGrammar)
{
    const ValidateCase cases[] = {
        {"segment", {0x0105, 0x0000}, true},
        {"literal run only", {0x0003, 'a', 0x0001, 0x0000}, false},
        {"leading concat", {0x0002, 0x0105, 0x0000}, false},
        {"no terminator", {0x0105}, false},
        {"word 7 after a segment", {0x0105, 0x0007, 0x0000}, false},
        {"word 4 at the start", {0x0004, 0x0000}, false},
        {"word 5 inside a run", {0x0105, 0x0003, 'a', 0x0005, 0x0001, 0x0000}, false},
        {"first word more bit without value", {0x8005, 0x0000}, false},
        {"value cut by the end", {0x8101, 0x0000}, false},
        {"key and parameters", {0x0105, 0x8101, 0x0100, 0x0101, 0x0107, 0x0000}, true},
        {"nested", {0x0105, 0x010A, 0x0106, 0x0001, 0x0000}, true},
        {"nested ends the string", {0x0105, 0x010A, 0x0106, 0x0000}, false},
        {"literal parameter unterminated", {0x0105, 0x0107, 'a', 0x0000}, false},
        {"intermediate at top level", {0x0105, 0x0001, 0x0000}, false},
        {"terminator inside a literal parameter", {0x0105, 0x0107, 'a', 0x0000, 0x0001, 0x0000},
         false},
        {"value word not a parameter", {0x0105, 0x0110, 0x0000}, false},
        {"segment then literal", {0x0105, 0x0003, 'x', 0x0001, 0x0000}, true},
    };
    for (const ValidateCase& c : cases)
        EXPECT_EQ(TextValidateCodedBounded(c.words.data(), (unsigned)c.words.size()), c.showable)
            << c.name;
    // A run with no TERM_FINAL inside the field is refused without reading past it.
    const uint16_t unterminated[] = {0x0105, 0x0101};
    EXPECT_FALSE(TextValidateCodedBounded(unterminated, 2));
    EXPECT_FALSE(TextValidateCoded(nullptr));
    EXPECT_TRUE(TextValidateCoded(TextEncodeStringArgs(5, 7, u"x", 0)));
}

TEST_F(TextTest, DeepNestingFromOutsideIsRefused)
{
    Words words = {0x0105};
    for (int i = 0; i < 5000; ++i)
    {
        words.push_back(0x010A);
        words.push_back(0x0105);
    }
    for (int i = 0; i < 5000; ++i)
        words.push_back(TERM_INTERMEDIATE);
    words.push_back(TERM_FINAL);
    EXPECT_FALSE(TextValidateCodedBounded(words.data(), (unsigned)words.size()));
}

TEST_F(TextTest, BuildingAnInvalidStringIsAnAssertion)
{
    EXPECT_ASSERT(TextEncodeStringArgs(5, 7, u"a\tb", 0),
                  "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    // What callers check text from outside with before making it a literal.
    EXPECT_FALSE(TextIsPlainLiteral(u"a\tb"));
    EXPECT_FALSE(TextIsPlainLiteral(u"\x01"));
    EXPECT_TRUE(TextIsPlainLiteral(u"a\nb [c]"));
    EXPECT_TRUE(TextIsPlainLiteral(u""));
    const uint16_t bad[] = {0x0105, 0x0007, 0x0000};
    EXPECT_ASSERT(TextConcatCoded(TextEncodeString(1), bad), "IsParam(data)");
    const uint16_t empty[] = {TERM_FINAL};
    EXPECT_ASSERT(TextConcatCoded(nullptr, empty), "codedString[0]");
}

TEST_F(TextTest, RecycleKeepsSixteenIdleBuffers)
{
    TextRecycleBuffers();
    for (int i = 0; i < 20; ++i)
        TextEncodeString(i + 1);
    unsigned idle = 0;
    EXPECT_EQ(TextGetBufferCounts(&idle), 20u);
    TextRecycleBuffers();
    EXPECT_EQ(TextGetBufferCounts(&idle), 0u);
    EXPECT_EQ(idle, 16u);
    // Recycled buffers are reused before new ones are made.
    TextEncodeString(1);
    EXPECT_EQ(TextGetBufferCounts(&idle), 1u);
    EXPECT_EQ(idle, 15u);
}

} // namespace
