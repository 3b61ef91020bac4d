// The auto-complete edit: the popup of candidates that start with the typed text in natural
// order, inline completion that typing overwrites, Backspace, walking with Up and Down, a click
// on a candidate, candidate updates that keep rows, the always-open style, and a completion the
// edit cuts to its maximum.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextBtn.h"

#include "Base/Os/Os.h"

namespace
{

using namespace ctltest;

class CtlEditAutoCompleteTest : public CtlInputFixture
{
protected:
    unsigned Edit(const std::vector<std::u16string>& candidates, uint32_t styles = 0,
                  uint32_t maxCount = 0)
    {
        m_edit = Make(CtlEditAutoComplete, styles, {100, 400, 300, 432});
        if (maxCount)
            CtlSendMsg88(m_edit, maxCount);
        SetCandidates(candidates);
        FrameSetFocus(m_edit);
        Step();
        Take();
        return m_edit;
    }

    void SetCandidates(const std::vector<std::u16string>& candidates)
    {
        TArray<char16_t> list{64};
        for (const std::u16string& c : candidates)
            list.Append(c.c_str(), (unsigned)c.size() + 1);
        list.Add(0);
        CtlSendMsg96(m_edit, (uintptr_t)&list);
    }

    void TypeText(const std::u16string& text)
    {
        for (char16_t ch : text)
        {
            KeyDown(OS_KEY_F1);
            Char(ch);
            KeyUp(OS_KEY_F1);
            Step();
        }
    }

    std::string Text()
    {
        char16_t buffer[64];
        CtlEditGetText(m_edit, buffer, 64);
        return INarrow(buffer, 64);
    }

    // The selected part of the edit's text (through the clipboard).
    std::string Selected()
    {
        OsClipboardSetText(u"");
        Key('C', {OS_KEY_CTRL});
        TArray<char16_t> clip;
        return INarrow(OsClipboardGetText(64, &clip), 64);
    }

    unsigned Popup() { return FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATE_LIST); }

    // The shown candidates in order, the selected one marked "*".
    Log Shown()
    {
        Log out;
        const unsigned popup = Popup();
        if (!popup)
            return {"closed"};
        uint32_t selected = 0;
        const bool has = CtlFrameListGetSelection(popup, &selected);
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedShownItem(popup, CTL_FRAMELIST_FIRST, 0, &code);
             item; item = CtlFrameListGetRelatedShownItem(popup, CTL_FRAMELIST_AFTER, code, &code))
        {
            TArray<char16_t> text;
            CtlTextSelectableGetText(item, &text);
            out.push_back(INarrow(text.Ptr(), text.Count()) + (has && code == selected ? "*" : ""));
        }
        return out;
    }

    unsigned m_edit = 0;
};

TEST_F(CtlEditAutoCompleteTest, TypingFiltersTheCandidatesAndCompletesInline)
{
    Edit({u"banana", u"avocado 10", u"apple", u"apricot", u"avocado 2"});
    EXPECT_EQ(Shown(), Log{"closed"});
    TypeText(u"a");
    EXPECT_EQ(Shown(), (Log{"apple", "apricot", "avocado 2", "avocado 10"}));
    EXPECT_EQ(Text(), "apple");
    EXPECT_EQ(Selected(), "pple");
    TypeText(u"pr"); // each character overwrites the completion
    EXPECT_EQ(Shown(), (Log{"apricot"}));
    EXPECT_EQ(Text(), "apricot");
    EXPECT_EQ(Selected(), "icot");
    // Backspace never completes and clears the popup's selection.
    Key(OS_KEY_BACKSPACE);
    EXPECT_EQ(Text(), "apr");
    Key(OS_KEY_BACKSPACE);
    EXPECT_EQ(Text(), "ap");
    EXPECT_EQ(Shown(), (Log{"apple", "apricot"}));
    // Up and Down walk the shown ones; past the last the typed text comes back.
    Key(OS_KEY_DOWN);
    EXPECT_EQ(Text(), "apple");
    Key(OS_KEY_DOWN);
    EXPECT_EQ(Text(), "apricot");
    EXPECT_EQ(Shown(), (Log{"apple", "apricot*"}));
    Key(OS_KEY_DOWN);
    EXPECT_EQ(Text(), "ap");
    EXPECT_EQ(Shown(), (Log{"apple", "apricot"}));
    Key(OS_KEY_UP);
    EXPECT_EQ(Text(), "apricot");
    // Emptying the edit closes the popup.
    Key('A', {OS_KEY_CTRL});
    Key(OS_KEY_BACKSPACE);
    EXPECT_EQ(Shown(), Log{"closed"});
}

TEST_F(CtlEditAutoCompleteTest, AClickOnACandidateTakesItAndClosesThePopup)
{
    Edit({u"north", u"northwest", u"south"});
    TypeText(u"n");
    Step();
    const unsigned popup = Popup();
    ASSERT_TRUE(popup);
    uint32_t code = 0;
    CtlFrameListGetRelatedShownItem(popup, CTL_FRAMELIST_LAST, 0, &code);
    const Rect r = CtlFrameListGetItemRect(popup, code);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(Text(), "northwest");
    EXPECT_EQ(Shown(), Log{"closed"});
}

TEST_F(CtlEditAutoCompleteTest, UpdatesKeepRowsOfTheSameTextInAnyCase)
{
    Edit({u"alpha", u"beta"});
    TypeText(u"a");
    const unsigned item = CtlFrameListGetItemFrameId(Popup(), 0);
    SetCandidates({u"ALPHA", u"gamma"});
    EXPECT_EQ(CtlFrameListGetItemFrameId(Popup(), 0), item); // the same row
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Popup(), 1));    // beta went
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Popup(), 2));     // gamma came, hidden
    EXPECT_EQ(Shown(), Log{"alpha"});
}

TEST_F(CtlEditAutoCompleteTest, TheAlwaysStyleOpensOnFocusWhenEmpty)
{
    Edit({u"one", u"two"}, CTL_EDIT_AUTOCOMPLETE_STYLE_ALWAYS);
    EXPECT_EQ(Shown(), (Log{"one", "two"}));
    FrameSetFocus(0);
    Step();
    EXPECT_EQ(Shown(), Log{"closed"});
}

TEST_F(CtlEditAutoCompleteTest, ACompletionTheEditCutsIsSelectedWithinIt)
{
    // A count of 6 keeps 5 characters: "stra" of "strawberry" is all that completes.
    Edit({u"strawberry"}, 0, 6);
    TypeText(u"st");
    EXPECT_EQ(Text(), "straw");
    EXPECT_EQ(Selected(), "raw");
}

} // namespace
