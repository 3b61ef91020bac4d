// Input methods in the edit, driven by the scripted input method of the OS layer: composition
// clauses and their drawing, a commit filtered by the edit's styles, positions and attributes
// out of range, the end of input-method use on focus loss; the candidate window (numbering,
// counter, buttons and bar by form, a click choosing a candidate, pages above ten) and the
// reading window (at most twenty strings, never shorter than four lines).
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/ImeScripted.h"

namespace
{

using namespace ctltest;

// A clause of an OS composition record.
struct IClause
{
    uint32_t start;
    uint32_t end;
    uint32_t attribute;
};

class CtlImeTest : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        ImeBackendSetActive(&m_ime, &m_ime);
        OsImeInit();
        OsImeAttachWindow(0x42);
        OsImeOnSetFocus(0x42);
    }
    void TearDown() override
    {
        CtlInputFixture::TearDown();
        OsImeResetForTests();
        ImeBackendSetActive(nullptr, nullptr);
    }

    // An edit taking part in composition, focused, with a text typed.
    unsigned Edit(const std::u16string& typed, uint32_t styles = 0)
    {
        const unsigned edit =
            Make(CtlEditProc, CTL_EDIT_STYLE_ENABLE_IME | styles, {100, 100, 300, 132});
        Skin(edit);
        FrameSetFocus(edit);
        Step();
        KeyDown(OS_KEY_F1);
        for (char16_t ch : typed)
            Char(ch);
        KeyUp(OS_KEY_F1);
        Step();
        Take();
        return edit;
    }

    static std::string Text(unsigned edit)
    {
        char16_t buffer[128];
        CtlEditGetText(edit, buffer, 128);
        return INarrow(buffer, 128);
    }

    // The elements the edit asks for at a repaint, but the background.
    Log Elements(unsigned edit)
    {
        Take();
        FrameClearContent(edit);
        Step();
        Log out;
        for (const std::string& line : Take({"e"}))
            if (line.find(":e0@") == std::string::npos)
                out.push_back(line.substr(line.find(':') + 1));
        return out;
    }

    // A composition record as the OS layer posts it, with any positions and clauses.
    static void PostComposition(const std::u16string& text, uint32_t selStart, uint32_t selEnd,
                                uint32_t caret, uint32_t composing,
                                const std::vector<IClause>& clauses)
    {
        const uint32_t textBytes = (uint32_t)(text.size() + 1) * 2;
        const uint32_t clauseBytes = (uint32_t)clauses.size() * 12;
        uint8_t* block = (uint8_t*)MemAlloc(32 + textBytes + clauseBytes, 0, __FILE__, __LINE__);
        const uint32_t header[8] = {selStart,  selEnd,     caret,
                                    composing, 0,          (uint32_t)clauses.size(),
                                    textBytes, clauseBytes};
        MemCopy(block, header, 32);
        MemCopy(block + 32, text.c_str(), textBytes);
        for (size_t i = 0; i < clauses.size(); ++i)
            MemCopy(block + 32 + textBytes + 12 * i, &clauses[i], 12);
        OsInputPostMsg({0, OS_WM_IME_COMPOSITION, 0, 0, block});
    }

    std::vector<std::string> Commands()
    {
        std::vector<std::string> out;
        for (const ImeScripted::Command& c : m_ime.commands)
            out.push_back(std::to_string(c.action) + ":" + std::to_string(c.index) + ":" +
                          std::to_string(c.value));
        m_ime.commands.SetCount(0);
        return out;
    }

    ImeScripted m_ime{false};
};

TEST_F(CtlImeTest, ClausesDrawByAttributeAroundTheTargetClause)
{
    const unsigned edit = Edit(u"ab");
    EXPECT_TRUE(m_ime.enabled);
    m_ime.Send(IME_WM_INPUTLANGCHANGE, 0, 0xE0010411); // Japanese: clauses with attributes
    // "xyz" composed at the end: x still input (0), yz the target clause (1).
    const uint8_t attributes[] = {IME_ATTR_INPUT, IME_ATTR_TARGET_CONVERTED,
                                  IME_ATTR_TARGET_CONVERTED};
    const uint32_t bounds[] = {0, 1, 3};
    m_ime.SetComposition(u"xyz", 3, attributes, bounds, 3);
    m_ime.Send(IME_WM_IME_STARTCOMPOSITION, 0, 0);
    m_ime.Send(IME_WM_IME_COMPOSITION, 0,
               IME_GCS_COMPSTR | IME_GCS_COMPATTR | IME_GCS_COMPCLAUSE | IME_GCS_CURSORPOS);
    Step();
    EXPECT_EQ(Text(edit), "abxyz");
    EXPECT_EQ(Take({"n"}), Log{"n7:1:0"});
    // The reserved square of the indicator (1.2 lines = 28.8) moves the text right; the target
    // clause is drawn selected, the caret hidden.
    EXPECT_EQ(Elements(edit), (Log{"e13@8:46.8,0,58.8,24", "e12@9:0,0,24,24", "e5@4:40.8,0,46.8,24",
                                   "e6@4:46.8,0,58.8,24"}));
    // The commit arrives as the result.
    m_ime.SetResult(u"XYZ");
    m_ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
    m_ime.Send(IME_WM_IME_ENDCOMPOSITION, 0, 0);
    Step();
    EXPECT_EQ(Text(edit), "abXYZ");
}

TEST_F(CtlImeTest, ACommitIsFilteredLikeAPaste)
{
    const unsigned edit = Edit(u"1", CTL_EDIT_STYLE_NUMERIC);
    m_ime.SetComposition(u"a2b3", 4);
    m_ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR | IME_GCS_CURSORPOS);
    Step();
    EXPECT_EQ(Text(edit), "1a2b3"); // a composition still running is not filtered
    m_ime.SetResult(u"a2b3");
    m_ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_RESULTSTR);
    Step();
    EXPECT_EQ(Text(edit), "123");
}

TEST_F(CtlImeTest, PositionsAndClausesBeyondTheTextAreHeldToIt)
{
    const unsigned edit = Edit(u"");
    // Caret and selection past the end; a clause past the end; attributes 7 and 8, which would
    // draw as the indicator and the selection.
    PostComposition(u"abcd", 50, 60, 99, 1, {{0, 100, IME_ATTR_CONVERTED}, {0, 2, 7}, {2, 4, 8}});
    Step();
    EXPECT_EQ(Text(edit), "abcd");
    const Log elements = Elements(edit);
    // Only the first clause is drawn (to the text's end); no selection from the attributes.
    EXPECT_EQ(elements, (Log{"e1@7:51.8,0,53.8,24", "e12@9:0,0,24,24", "e7@4:28.8,0,52.8,24"}));
    // A commit with its positions inside the text keeps them.
    PostComposition(u"abcd", 1, 3, 1, 0, {});
    Step();
    EXPECT_EQ(Elements(edit), (Log{"e13@8:34.8,0,46.8,24", "e12@9:0,0,24,24"}));
}

TEST_F(CtlImeTest, LosingTheFocusEndsTheInputMethod)
{
    const unsigned edit = Edit(u"ab");
    m_ime.SetComposition(u"k", 1);
    m_ime.Send(IME_WM_IME_COMPOSITION, 0, IME_GCS_COMPSTR | IME_GCS_CURSORPOS);
    Step();
    Commands();
    Take();
    FrameSetFocus(0);
    Step();
    // The composition is completed, the candidates closed, the input method switched off.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"21:1:0", "17:0:0"}));
    EXPECT_FALSE(m_ime.enabled);
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:0", "n9:1:0"}));
    (void)edit;
}

class CtlImeWindowTest : public CtlImeTest
{
protected:
    // The candidate window the edit shows for the list the input method opened.
    unsigned Candidates(const std::vector<std::u16string>& strings, uint32_t selection,
                        uint32_t pageStart, uint32_t pageSize)
    {
        m_edit = Edit(u"");
        m_strings = strings;
        std::vector<const char16_t*> pointers;
        for (const std::u16string& s : m_strings)
            pointers.push_back(s.c_str());
        m_ime.SetCandidates(pointers.data(), (uint32_t)pointers.size(), selection, pageStart,
                            pageSize);
        m_ime.Send(IME_WM_IME_NOTIFY, IME_IMN_OPENCANDIDATE, 1);
        Steps(3);
        return FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES);
    }

    // "<number>:<text>" of the shown items, "-" for disabled ones.
    static Log Items(unsigned cand)
    {
        Log out;
        for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
        {
            const unsigned item = FrameGetChild(cand, code);
            if (!FrameIsShown(item))
                continue;
            CtlMsgPair number = {};
            FrameSendMsg(item, 86, 0, (uintptr_t)&number);
            TArray<char16_t> text;
            CtlTextSelectableGetText(item, &text);
            out.push_back(std::to_string((int32_t)number.first) + ":" +
                          INarrow(text.Ptr(), text.Count()) + (FrameIsEnabled(item) ? "" : "-") +
                          (CtlTextSelectableIsSelected(item) ? "*" : ""));
        }
        return out;
    }

    static std::string Counter(unsigned cand)
    {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(cand, CTL_IME_CHILD_COUNTER), &text);
        return INarrow(text.Ptr(), text.Count());
    }

    unsigned m_edit = 0;
    std::vector<std::u16string> m_strings;
};

TEST_F(CtlImeWindowTest, APageNumbersItsCandidatesAndLabelsTheTenthZero)
{
    std::vector<std::u16string> strings;
    for (int i = 0; i < 25; ++i)
        strings.push_back(u"c" + Widen(std::to_string(i).c_str()));
    // Japanese layouts list vertically with the selection: a scroll bar, no counter.
    m_ime.Send(IME_WM_INPUTLANGCHANGE, 0, 0xE0010411);
    const unsigned cand = Candidates(strings, 13, 10, 10);
    ASSERT_TRUE(cand);
    EXPECT_EQ(Items(cand), (Log{"1:c10", "2:c11", "3:c12", "4:c13*", "5:c14", "6:c15", "7:c16",
                                "8:c17", "9:c18", "0:c19"}));
    const unsigned bar = FrameGetChild(cand, CTL_IME_CHILD_SCROLL);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, CTL_IME_CHILD_COUNTER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, CTL_IME_CHILD_NEXT)));
    EXPECT_EQ(CtlGetMsg86(bar), 10u);
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 10);
    // A click on an item chooses that candidate and closes the list.
    Commands();
    const Rect item = FrameGetOuterRect(FrameGetChild(cand, CHILD_CANDIDATE_FIRST + 4));
    Click((item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"18:0:14", "17:0:0"}));
}

TEST_F(CtlImeWindowTest, TheHorizontalFormShowsButtonsAndACounter)
{
    const unsigned cand = Candidates({u"a"}, 0, 0, 1);
    const char16_t strings[] = u"p\0q\0r\0s\0t\0u\0v\0w\0x\0y";
    CtlImeCandidates record = {0, 25, 1, 13, 10, 10, 10, sizeof(strings), strings};
    FrameSendMsg(cand, 84, (uintptr_t)&record, 0);
    EXPECT_EQ(Counter(cand), "14/25");
    EXPECT_EQ(Items(cand),
              (Log{"1:p", "2:q", "3:r", "4:s*", "5:t", "6:u", "7:v", "8:w", "9:x", "0:y"}));
    const unsigned next = FrameGetChild(cand, CTL_IME_CHILD_NEXT);
    const unsigned prev = FrameGetChild(cand, CTL_IME_CHILD_PREV);
    EXPECT_TRUE(FrameIsShown(next) && FrameIsShown(prev));
    EXPECT_TRUE(FrameIsEnabled(next) && FrameIsEnabled(prev));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, CTL_IME_CHILD_SCROLL)));
    // The last page: five items, the selection elsewhere, no next page.
    record = {0, 25, 1, 2, 20, 10, 5, sizeof(strings), strings};
    FrameSendMsg(cand, 84, (uintptr_t)&record, 0);
    EXPECT_EQ(Items(cand),
              (Log{"1:p", "2:q", "3:r", "4:s", "5:t", "6:-", "7:-", "8:-", "9:-", "0:-"}));
    EXPECT_FALSE(FrameIsEnabled(next));
    EXPECT_EQ(Counter(cand), "3/25");
}

TEST_F(CtlImeWindowTest, WithoutASelectionTheCounterShowsPages)
{
    const unsigned cand = Candidates({u"a", u"b", u"c"}, 0, 0, 3);
    CtlImeCandidates record = {0, 23, 1, 0xFFFFFFFF, 10, 5, 5, 0, nullptr};
    FrameSendMsg(cand, 84, (uintptr_t)&record, 0);
    EXPECT_EQ(Counter(cand), "3/5");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, CTL_IME_CHILD_NEXT)));
    EXPECT_EQ(Items(cand), (Log{"1:", "2:", "3:", "4:", "5:"}));
    record.pageSize = 0;
    FrameSendMsg(cand, 84, (uintptr_t)&record, 0);
    EXPECT_EQ(Counter(cand), "0/0");
    // A page above ten is cut to ten, with a log line.
    const char16_t strings[] = u"a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l";
    record = {1, 12, 1, 0, 0, 12, 12, sizeof(strings), strings};
    FrameSendMsg(cand, 84, (uintptr_t)&record, 0);
    EXPECT_TRUE(Logged(u"Input-method candidate page of 12 (12 shown) cut to 10"));
    EXPECT_EQ(Items(cand).size(), 10u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, CTL_IME_CHILD_SCROLL)));
}

TEST_F(CtlImeWindowTest, TheReadingWindowShowsTwentyStringsAndAtLeastFourLines)
{
    const unsigned edit = Edit(u"");
    std::u16string reading;
    for (int i = 0; i < 25; ++i)
        reading += (char16_t)(u'a' + i);
    m_ime.SetReading(reading.c_str(), 2, true);
    m_ime.Send(IME_WM_IME_NOTIFY, IME_IMN_PRIVATE, 0);
    Steps(2);
    const unsigned window = FrameGetChild(edit, CTL_EDIT_CHILD_READING);
    ASSERT_TRUE(window);
    Skin(window);
    s_logTextMsgs.insert(85);
    FrameClearContent(window);
    Step();
    const Log drawn = Take({"t85"});
    EXPECT_EQ(drawn.size(), 20u);
    // One string: four lines of 24 with three gaps of 2, and the insets of 2 above and below.
    const CtlImeReadingRecord one = {0, 1, 0, 0, u"x"};
    FrameSendMsg(window, 84, (uintptr_t)&one, 0);
    EXPECT_EQ(FrameMeasureUnbounded(window).y, 4 * 24 + 3 * 2 + 4);
}

} // namespace
