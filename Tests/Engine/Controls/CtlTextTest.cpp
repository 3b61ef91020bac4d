// The text control: coded and plain strings, what it gives back, its measure, its colours, and
// decodes that arrive late or are asked for again.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlText.h"

namespace
{

using namespace ctltest;

class CtlTextTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
    }
    unsigned Text(uint32_t styles, const uint16_t* coded, Rect rect = {10, 10, 310, 110})
    {
        const unsigned id =
            FrameCreate(m_parent, styles, 1, CtlTextProc, (uintptr_t)coded, nullptr);
        Place(id, rect);
        return id;
    }
    std::string Shown(unsigned id)
    {
        TArray<char16_t> text;
        CtlTextGetDecodedText(id, &text);
        return INarrow(text.Ptr(), text.Count());
    }
    std::string First(unsigned id)
    {
        TArray<char16_t> text;
        FrameSendMsg(id, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return INarrow(text.Ptr(), text.Count());
    }

    unsigned m_parent = 0;
};

TEST_F(CtlTextTest, TheFixedFontAdvancesEveryCharacterAlike)
{
    const unsigned id = Text(0, nullptr);
    for (const char16_t* text : {u"a", u"abc", u"a b", u"\u00e9\u4e00x", u"MMMM MMMM"})
    {
        const unsigned n = StrLen(text);
        const Vec2 size = FrameMeasureText(id, text, n, {0, 0, 1000, 1000}, 0, -1, 0, nullptr);
        EXPECT_FLOAT_EQ(size.x, n * CHAR_W) << INarrow(text, n);
        EXPECT_FLOAT_EQ(size.y, LINE_H);
    }
    EXPECT_FLOAT_EQ(FrameGetTextHeight(id), LINE_H);
    EXPECT_FLOAT_EQ(FrameTextStyleGetHeight(BIG_STYLE), BIG_LINE_H);
}

} // namespace

namespace
{

TEST_F(CtlTextTest, CodedAndPlainStringsAndWhatComesBack)
{
    // A coded string shows once decoded (here at once); the first string stays the coded one.
    const uint16_t* coded = Coded(u"hello world");
    const unsigned id = Text(0, coded);
    EXPECT_EQ(Take(), (Trace{"1:n7:0"}));
    EXPECT_EQ(Shown(id), "hello world");
    TArray<char16_t> first;
    FrameSendMsg(id, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&first);
    ASSERT_EQ(first.Count(), CtlCodedLength(coded));
    EXPECT_EQ(memcmp(first.Ptr(), coded, first.Count() * 2), 0);
    EXPECT_EQ(ISize(FrameMeasure(id, {300, 100})), ISize({11 * CHAR_W, LINE_H}));

    // A plain string is its own first string and is never decoded again.
    CtlTextSetText(id, u"plain");
    EXPECT_EQ(First(id), "plain");
    EXPECT_EQ(Shown(id), "plain");
    Redecode(true);
    EXPECT_EQ(Shown(id), "plain");
    EXPECT_EQ(Take(), Trace{});

    // Nothing to show: {0, 0}, or one line high with the single-line style.
    const unsigned none = Text(0, nullptr);
    const unsigned line = Text(CTLTEXT_STYLE_SINGLE_LINE, nullptr);
    EXPECT_EQ(Shown(none), "");
    EXPECT_EQ(First(none), "");
    EXPECT_EQ(ISize(FrameMeasure(none, {300, 100})), "0x0");
    EXPECT_EQ(ISize(FrameMeasure(line, {300, 100})), ISize({0, LINE_H}));

    // Wrapped within the width: two lines 2 units apart.
    CtlTextSetText(id, u"alpha beta");
    EXPECT_EQ(ISize(FrameMeasure(id, {7 * CHAR_W, 100})), ISize({5 * CHAR_W, 2 * LINE_H + 2}));
}

TEST_F(CtlTextTest, StylesBecomeTextFormatBits)
{
    struct Case
    {
        uint32_t styles;
        uint32_t format;
    } cases[] = {{0, 0},
                 {CTLTEXT_STYLE_CENTER, FRAME_TEXT_CENTER},
                 {CTLTEXT_STYLE_RIGHT, FRAME_TEXT_RIGHT},
                 {CTLTEXT_STYLE_VCENTER, FRAME_TEXT_VCENTER},
                 {CTLTEXT_STYLE_BOTTOM, FRAME_TEXT_BOTTOM},
                 {CTLTEXT_STYLE_SINGLE_LINE, FRAME_TEXT_SINGLE_LINE},
                 {0x80000 | 0x8000 | 0x10000, 0x10 | 0x2 | 0x8},
                 {CTLTEXT_STYLE_MODEL | CTL_STYLE_TAB_STOP, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CtlTextFormatFromStyles(c.styles), c.format) << std::hex << c.styles;
}

// Message 92 keeps the text to a number of lines, message 93 scales it: both change what the
// control lays out (here its measure within 7 characters' width) and draws.
TEST_F(CtlTextTest, LineLimitAndScaleChangeTheLayout)
{
    constexpr float W = CHAR_W, L = LINE_H;
    struct Case
    {
        const char* what;
        uint32_t styles;
        const char16_t* text;
        uint32_t lines;
        float scale;
        Vec2 size;
    } cases[] = {
        {"three lines", 0, u"alpha beta gamma", 0, 1, {5 * W, 3 * L + 4}},
        {"two of them", 0, u"alpha beta gamma", 2, 1, {5 * W, 2 * L + 2}},
        {"one of them", 0, u"alpha beta gamma", 1, 1, {5 * W, L}},
        {"a limit above the lines", 0, u"alpha beta gamma", 5, 1, {5 * W, 3 * L + 4}},
        {"two of them, centred", CTLTEXT_STYLE_VCENTER, u"alpha beta gamma", 2, 1, {5 * W, 2 * L + 2}},
        {"two of them, at the bottom", CTLTEXT_STYLE_BOTTOM, u"alpha beta gamma", 2, 1, {5 * W, 2 * L + 2}},
        {"half size", 0, u"abc", 0, 0.5f, {1.5f * W, 0.5f * L}},
        {"half size: more on a line", 0, u"alpha beta gamma", 0, 0.5f, {10 * 0.5f * W, 2 * 0.5f * L + 2}},
        {"double size", 0, u"ab", 0, 2, {4 * W, 2 * L}},
        {"double size and one line", 0, u"ab c", 1, 2, {4 * W, 2 * L}},
        {"an empty single line at half size", CTLTEXT_STYLE_SINGLE_LINE, nullptr, 0, 0.5f, {0, 0.5f * L}},
    };
    for (const Case& c : cases)
    {
        const unsigned id = Text(c.styles, nullptr);
        if (c.text)
            CtlTextSetText(id, c.text);
        FrameSendMsg(id, CTLTEXT_MSG_SET_LINES, c.lines, 0);
        FrameSendMsg(id, CTLTEXT_MSG_SET_SCALE, (uintptr_t)&c.scale, 0);
        EXPECT_EQ(ISize(FrameMeasure(id, {7 * W, 1000})), ISize(c.size)) << c.what;
        FrameDestroy(id);
    }

    // What is drawn follows: the two lines of the limit, centred in the control as its style asks,
    // are redrawn when the limit changes.
    const unsigned id = Text(CTLTEXT_STYLE_VCENTER, nullptr, {10, 10, 10 + 7 * W, 210});
    CtlTextSetText(id, u"alpha beta gamma");
    Skin(id);
    Step();
    Take();
    FrameSendMsg(id, CTLTEXT_MSG_SET_LINES, 2, 0);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:64"});
    FrameSendMsg(id, CTLTEXT_MSG_SET_LINES, 2, 0);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{}) << "the same limit again";
    const float scale = 0.5f;
    FrameSendMsg(id, CTLTEXT_MSG_SET_SCALE, (uintptr_t)&scale, 0);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:64"});
    FrameSendMsg(id, CTLTEXT_MSG_SET_SCALE, 0, 0); // back to 1
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:64"});
}

TEST_F(CtlTextTest, ColoursRedrawOnlyOnChangeAndModelsTakeTheirColourWithoutALayout)
{
    const unsigned id = Text(0, Coded(u"abc"));
    Skin(id);
    Step();
    Take();
    EXPECT_EQ(CtlGetMsg85(id), 0u);
    CtlSendMsg88(id, 0xFF00FF00);
    EXPECT_EQ(CtlGetMsg85(id), 0xFF00FF00u);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:64"});
    CtlSendMsg88(id, 0xFF00FF00);
    CtlSendMsg89(id, 0);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{});
    CtlSendMsg89(id, 0x100);
    EXPECT_EQ(Only(Step(), "1:paint"), Trace{"1:paint:64"});

    // With the model style the kept text models take the model colour in place.
    const unsigned model = Text(CTLTEXT_STYLE_MODEL, Coded(u"xyz"), {10, 200, 310, 300});
    Skin(model);
    Step();
    m_recorder->TakeDump();
    Take();
    CtlSendMsg87(model, 0x40FFFFFF);
    const std::string dump = m_recorder->TakeDump();
    Step();
    EXPECT_EQ(Only(Take(), "1:paint"), Trace{});
    const std::string drawn = frtest::IDrawing(m_recorder->TakeDump(), true);
    EXPECT_NE(drawn.find("?@64"), std::string::npos) << drawn;
    EXPECT_ASSERT(CtlSendMsg87(id, 0x40FFFFFF),
                  "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
}

TEST_F(CtlTextTest, OnlyTheDecodeAskedForLastIsShown)
{
    // A decode still on its way when a plain string comes is dropped.
    const unsigned id = Text(0, CodedLater(u"one"));
    EXPECT_EQ(Shown(id), "");
    CtlTextSetText(id, u"newer");
    EXPECT_TRUE(Arrive(1));
    EXPECT_EQ(Shown(id), "newer");
    EXPECT_EQ(Take(), Trace{});

    // A re-decode while the first decode is on its way keeps the coded string whole and shows
    // the text once, with the re-decode's key.
    const unsigned other = Text(0, CodedLater(u"two", 2));
    Redecode(true);
    TArray<char16_t> first;
    FrameSendMsg(other, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&first);
    EXPECT_EQ(first.Count(), CtlCodedLength(CodedLater(u"two", 2)));
    EXPECT_TRUE(Arrive(2));
    EXPECT_EQ(Shown(other), "later two");
    EXPECT_EQ(Take(), Trace{"1:n7:1"});

    // Once decoded, a re-decode cuts the decoded part and decodes again.
    Redecode(false);
    EXPECT_TRUE(IPumpDecodes());
    EXPECT_EQ(Shown(other), "later two");
    EXPECT_EQ(Take(), Trace{"1:n7:0"});
    FrameSendMsg(other, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&first);
    EXPECT_EQ(first.Count(), CtlCodedLength(CodedLater(u"two", 2)));
}

} // namespace
