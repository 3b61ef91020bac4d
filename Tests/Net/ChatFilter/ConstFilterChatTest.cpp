// The chat filter over its authored word list: levels, word boundaries, normalised forms.
#include "Net/ChatFilter/ConstFilterChat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Case
{
    unsigned level;
    std::u16string text;
    std::u16string filtered;
};

TEST(ConstFilterChatText, MasksListedWordsByLevel)
{
    const Case cases[] = {
        // Off and out of range.
        {0, u"darn it", u"darn it"},
        {4, u"darn it", u"darn it"},
        // Anywhere, in any case and full width.
        {1, u"Darn it", u"---- it"},
        {2, u"undarned", u"un----ed"},
        // More characters than cursors, every one starting a match that may run on.
        {2, u"darndarndarndarndarndarnx", u"------------------------x"},
        {3, u"ＤＡＲＮ!", u"----!"},
        // Whole words only: inside a longer word nothing; standing alone, or before punctuation.
        {2, u"checking", u"checking"},
        {2, u"oh heck", u"oh ----"},
        {3, u"oh heck!", u"oh ----!"},
        {1, u"oh heck", u"oh heck"}, // not listed at level 1
        {1, u"parsec", u"parsec"},
        {1, u"an arse.", u"an ----."},
        {1, u"drat", u"----"},
        {1, u"dratted", u"dratted"},
        {2, u"dratted", u"----ted"},
        // Word starts.
        {1, u"bumble", u"---ble"},
        {1, u"rebum", u"rebum"},
        // The longest of a remembered and an accepted match.
        {1, u"crap", u"----"},
        {1, u"crapola", u"-------"},
        {1, u"crapol", u"----ol"},
        // An entry with a space ends only through a remembered match; the space stays.
        {1, u"blast it now", u"----- -- now"},
        {1, u"blast  it", u"blast  it"},
        // Japanese: katakana matches the hiragana entry.
        {1, u"ばかだ", u"--だ"},
        {1, u"バカ", u"--"},
        {1, u"あほ", u"あほ"},
        {2, u"あほ", u"--"},
        // Korean and Chinese.
        {1, u"바보야", u"--야"},
        {1, u"멍청이", u"---"},
        {1, u"멍청이다", u"멍청이다"},
        {3, u"你笨蛋", u"你--"},
        {2, u"混蛋", u"--"},
        {2, u"大混蛋", u"大混蛋"},
        {1, u"混蛋", u"混蛋"},
        // Overlapping words in one text.
        {3, u"darn heck bum", u"---- ---- ---"},
        {1, u"", u""},
    };
    for (const Case& c : cases)
    {
        std::u16string text = c.text;
        ConstFilterChatText(text.data(), c.level);
        EXPECT_TRUE(text == c.filtered) << "level " << c.level << ", case of "
                                        << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ConstFilterChatNormalize, FoldsFormsAndPunctuation)
{
    EXPECT_EQ(ConstFilterChatNormalize(u'Ａ'), u'a');
    EXPECT_EQ(ConstFilterChatNormalize(u'Q'), u'q');
    EXPECT_EQ(ConstFilterChatNormalize(u'!'), u' ');
    EXPECT_EQ(ConstFilterChatNormalize(0xBF), u' ');
    EXPECT_EQ(ConstFilterChatNormalize(0xC0), 0xC0);
    EXPECT_EQ(ConstFilterChatNormalize(u'、'), u' ');
    EXPECT_EQ(ConstFilterChatNormalize(u'ア'), u'あ');
    EXPECT_EQ(ConstFilterChatNormalize(u'ｱ'), u'あ');
    EXPECT_EQ(ConstFilterChatNormalize(u'ﾝ'), u'ん');
    EXPECT_EQ(ConstFilterChatNormalize(u'ﾂ'), u'っ');
    EXPECT_EQ(ConstFilterChatNormalize(u'ｦ'), u'を');
    EXPECT_EQ(ConstFilterChatNormalize(u'ﾟ'), u'゜');
}

} // namespace
