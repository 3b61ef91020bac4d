// The faction page and the account page of the attributes window.
#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Attributes/AttribLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Engine/Controls/CtlSlider.h"
#include "Vy/Ui/Controls/UiTip.h"

#include <vector>
#include "Vy/Ui/UiDraw.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"

namespace
{

// Builds the faction page and the account page of the attributes window, and the helpers that tell
// list rows whether they stand first or last. The faction page makes its four rows once, then
// Arrange decides which show, puts them in order and sends each shown row its position. A row
// answers a changed position by rebuilding its layout, and a changed stat by reading its numbers
// again through AttribWorldGet. The account page works from the account record, taken at creation
// and afterwards from the messages that carry it. Children are found by child code rather than
// kept in fields, so they must be created before the refresh methods run.
constexpr unsigned FACTIONS = 4;
struct IFaction
{
    // The first two are stat numbers for AttribWorld::stat: currentStat fills the bar, totalStat
    // goes into the tip. tipText is the tip's text id.
    uint32_t currentStat, totalStat, tipText;
};
// Indexed by faction number. The same number picks the icon, the name, the maximum and the
// CHAR_MSG_FACTION_1 message, so the order here must stay in step with theirs. Faction 2, for
// example, reads stats 11 and 12.
constexpr IFaction s_factions[FACTIONS] = {{1, 2, 695}, {3, 4, 696}, {11, 12, 27708}, {5, 6, 95124}};
// This row stays when the others are hidden, and it also stands in for a faction number out of
// range.
constexpr unsigned FACTION_ALWAYS = 2;
constexpr uint32_t TEXT_FACTION_BAR = 31262;
constexpr uint32_t FACTION_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t FACTION_CHILD_SEPARATOR = 0, FACTION_CHILD_ICON = 1, FACTION_CHILD_BAR = 2, FACTION_CHILD_NAME = 3;
constexpr float ROW_GAP = 6, ICON_GAP = 4;

// The faction's icon: its art drawn whole over the frame.
uintptr_t IFactionIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT && (((const FrameMsgContent*)wparam)->layers & 0x1))
    {
        const Vec2 side = {ATTRIB_FACTION_ICON_SIDE, ATTRIB_FACTION_ICON_SIDE};
        // The art id travels in the frame's user data, which the row sets right after it creates
        // the icon.
        UiAddArt(hdr.frameId, ((const FrameMsgContent*)wparam)->outer, (uint32_t)FrameGetUserData(hdr.frameId), side, {0, 0},
                 side, UI_ART_OP, UI_ART_FLAGS, 0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The page's child 0 is the scrolling view, and the list is the page frame inside that view. Gives
// 0 when there is no view.
unsigned IPageList(unsigned page)
{
    const unsigned view = FrameGetChild(page, 0);
    return view ? CtlViewGetPageFrame(view) : 0;
}

unsigned IMakePageList(unsigned page)
{
    const unsigned view = FrameCreate(page, 0, 0, UiCtlViewFrameProc, 0, nullptr);
    if (view)
        CtlViewCreatePage(view, {0x20080, CtlFrameListProc, 0});
    return IPageList(page);
}

// ---- A faction's row ---------------------------------------------------------------------------

class CFactionRow : public CtlInstance<CFactionRow>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // CFactions passes the faction number itself as the create parameter, not a pointer to a
        // record.
        m_faction = (uint32_t)createParam;
        // The number indexes s_factions and ATTRIB_FACTION_ICONS below, so it is forced into 0 to
        // 3 before its first use as an index.
        if (m_faction >= FACTIONS)
        {
            LogMsg(LOG_ERROR, "Faction row: faction %u out of range", m_faction);
            m_faction = FACTION_ALWAYS;
        }
        const unsigned name = FrameCreate(m_frameId, 0x80300, FACTION_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(name, TextEncodeString(ConstCharGetFactionName(m_faction)));
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, FACTION_NAME_COLOR, 0);
        const unsigned bar = FrameCreate(m_frameId, 6, FACTION_CHILD_BAR, CtlProgress, 0, nullptr);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
        const unsigned icon = FrameCreate(m_frameId, 0, FACTION_CHILD_ICON, IFactionIconProc, 0, nullptr);
        FrameSetUserData(icon, ATTRIB_FACTION_ICONS[m_faction]);
        FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        // m_position starts at 0, neither first nor last, and such a row has a separator. It must
        // exist from the start because AttribTakePosition touches it only when the last bit
        // changes.
        AttribSetSeparator(m_frameId, FACTION_CHILD_SEPARATOR, true);
        // Refresh finds the bar by its child code, so it has to come after the bar's creation.
        Refresh();
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
        // A row registers its own faction's message and no other's: row 2 listens to
        // CHAR_MSG_FACTION_1 + 2.
        FrameRegisterMsg(m_frameId, CHAR_MSG_FACTION_1 + m_faction);
    }

    // Space above unless first; the icon at the left, the name over the bar to its right; space
    // and the separator below unless last.
    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        if (!(m_position & ATTRIB_POSITION_FIRST))
            layout->AddSpacer(ROW_GAP, 1, 0);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(FACTION_CHILD_ICON, 0, 1, 1)->SetDims({ATTRIB_FACTION_ICON_SIDE, ATTRIB_FACTION_ICON_SIDE},
                                                              Ui::CLayout::DIMS_TYPE_EXACT);
        layout->AddSpacer(ICON_GAP, 0, 1);
        // The name and the bar together take at least the icon's height, 32, so the text column is
        // never shorter than the icon beside it.
        layout->BeginColumn(3, 1, 1)->SetDims({0, ATTRIB_FACTION_ICON_SIDE}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->AddFrame(FACTION_CHILD_NAME, 3, 0, 1);
        layout->AddFrame(FACTION_CHILD_BAR, 3, 0, 1);
        layout->EndGroup();
        layout->EndGroup();
        if (!(m_position & ATTRIB_POSITION_LAST))
        {
            // This test matches the one in AttribTakePosition: the separator child exists exactly
            // while the last bit is clear, so the layout names it under the same condition.
            layout->AddSpacer(ROW_GAP, 1, 0);
            layout->AddFrame(FACTION_CHILD_SEPARATOR, 3, 0, 1);
        }
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId == ATTRIB_MSG_POSITION)
        {
            // True only when the position really changed. By then the separator has been made or
            // destroyed and new layouts requested, so what remains is to rebuild the layout's
            // description.
            if (AttribTakePosition(m_frameId, &m_position, (uint32_t)wparam, FACTION_CHILD_SEPARATOR))
            {
                // SetupLayout reads m_position only while it adds its groups, so the old groups
                // are dropped and the whole description is built again.
                m_layout.Reset();
                SetupLayout(&m_layout);
            }
            *result = 0;
            return true;
        }
        const IFaction& f = s_factions[m_faction];
        // wparam is the number of the changed stat. Both stats count, since the bar shows one and
        // the tip the other: row 0 refreshes for stats 1 and 2, row 3 for 5 and 6.
        if ((hdr.msgId == CHAR_MSG_STAT_CHANGED && (wparam == f.currentStat || wparam == f.totalStat)) ||
            hdr.msgId == CHAR_MSG_FACTION_1 + m_faction)
            Refresh();
        return false;
    }

private:
    // Reads everything afresh and keeps no copy of the amounts, so it can run at any time once the
    // children exist.
    void Refresh()
    {
        const AttribWorld& w = AttribWorldGet();
        const IFaction& f = s_factions[m_faction];
        const uint32_t amount = w.stat(f.currentStat), max = w.factionMax(m_faction);
        const unsigned bar = FrameGetChild(m_frameId, FACTION_CHILD_BAR);
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_MAX, max, 0);
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_VALUE, amount, 0);
        // Arguments go in pairs of parameter id and value, closed by a 0. The first number is the
        // current amount, the second the maximum.
        FrameSendMsg(bar, ATTRIB_PROGRESS_MSG_TEXT,
                     (uintptr_t)TextEncodeStringArgs(TEXT_FACTION_BAR, TEXT_PARAM_NUMBER_FIRST, amount,
                                                     TEXT_PARAM_NUMBER_FIRST + 1, max, 0u), 0);
        // The tip hangs on the whole row and carries the total, a different stat from the amount
        // on the bar.
        UiTipSetText(m_frameId, 0, TextEncodeStringArgs(f.tipText, TEXT_PARAM_NUMBER_FIRST, w.stat(f.totalStat), 0u));
    }

    uint32_t m_faction = 0;
    uint32_t m_position = 0;
};

class CFactions : public CtlInstance<CFactions>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned list = IMakePageList(m_frameId);
        // The faction number serves as the item code and as the row's create parameter, which lets
        // Arrange address a row by its faction number.
        for (uint32_t faction = 0; faction < FACTIONS; ++faction)
            CtlFrameListCreateItem(list, 0, faction, CFactionRow::FrameProc, faction);
        Arrange();
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(0, 3, 3, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == CHAR_MSG_STAT_CHANGED && (wparam == 2 || wparam == 4))
            Arrange();
        return false;
    }

private:
    // Runs at creation and again on stat changes. The rows are never destroyed here, only shown,
    // hidden and moved, so they keep their state while hidden.
    void Arrange()
    {
        const unsigned list = IPageList(m_frameId);
        const AttribWorld& w = AttribWorldGet();
        // Either all four rows show or just row 2; there is no state in between.
        const bool all = AttribFactionsShowAll(w.regionWord(), w.stat(2), w.stat(4), w.stat(6));
        for (uint32_t faction = 0; faction < FACTIONS; ++faction)
            CtlFrameListShowItem(list, faction, all || faction == FACTION_ALWAYS);
        CtlFrameListMoveItem(list, FACTION_ALWAYS, CTL_FRAMELIST_FIRST, 0);
        // Positions follow the shown rows in their present order, so they are sent after the
        // showing and the moving. When row 2 is alone it gets both bits, and so has neither gaps
        // nor a separator.
        AttribSendPositions(list, AttribShownItems(list));
        FrameRequestLayout(list);
    }
};

// ---- The account page ----------------------------------------------------------------------------

constexpr uint32_t ACCOUNT_CHILD_NAME = 1, ACCOUNT_CHILD_INTRO = 2, ACCOUNT_CHILD_STATS = 4;
constexpr uint32_t TEXT_ACCOUNT_INTRO = 59946, TEXT_ACCOUNT_NAME = 59947;
constexpr uint32_t TEXT_STATS_HEADING = 68600, TEXT_STAT_LABEL = 68598, TEXT_STAT_TIP = 68599;
constexpr uint32_t STATS_CHILD_HEADING = 0, STATS_CHILD_LIST = 1, STATS_ROW = 2;
constexpr uint32_t HEADING_STYLES = 0x4300, HEADING_TEXT_STYLE = 8;
constexpr Vec2 STAT_TIP_ANCHOR = {12, 3};
constexpr unsigned ACCOUNT_STAT_WORD = 5;
constexpr float ACCOUNT_MIN_WIDTH = 120;
// Texts may have changed: the language, the downloaded strings, the string file 549.
constexpr uint32_t MSG_LANGUAGE = 0x10000039, MSG_STRINGS = 0x100000C7, MSG_STRING_FILE = 0x100000C2;
// Compared with the wparam of MSG_STRING_FILE, so that other string files do not set the
// introduction again.
constexpr uint32_t INTRO_STRING_FILE = 549;

// The account's statistics: a heading over a list of one stat row, the record's sixth statistic
// (blank while 0).
class CAccountStats : public CtlInstance<CAccountStats>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned heading = FrameCreate(m_frameId, HEADING_STYLES, STATS_CHILD_HEADING, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
        CtlTextSetCodedText(heading, TextEncodeString(TEXT_STATS_HEADING));
        const unsigned list = FrameCreate(m_frameId, 0, STATS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        // The item code STATS_ROW is how SetValue finds this row again; the frame id is not kept.
        const unsigned row = CtlFrameListCreateItem(list, 0, STATS_ROW, UiCtlStatFrameProc, 0);
        FrameSendMsg(row, ATTRIB_STAT_MSG_LABEL, (uintptr_t)TextEncodeString(TEXT_STAT_LABEL), 0);
        UiTipSetText(row, 0, TextEncodeString(TEXT_STAT_TIP));
        FrameSetTipPosition(row, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, &STAT_TIP_ANCHOR);
        // The account record may not be there yet. The row then has its label but no value until
        // one of the two messages below brings a record.
        if (const CharAcctNameData* acct = AttribWorldGet().account())
            SetValue(acct);
        FrameRegisterMsg(m_frameId, CHAR_MSG_ACCT_CREATED);
        FrameRegisterMsg(m_frameId, CHAR_MSG_ACCT_VALUES);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(STATS_CHILD_HEADING, 3, 0, 1);
        layout->AddFrame(STATS_CHILD_LIST, 3, 0, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == CHAR_MSG_ACCT_CREATED || hdr.msgId == CHAR_MSG_ACCT_VALUES)
            SetValue((const CharAcctNameData*)wparam);
        return false;
    }

private:
    // Takes a null record as a value of 0, which matters because OnMessage passes wparam on
    // unchecked.
    void SetValue(const CharAcctNameData* acct)
    {
        const unsigned row = CtlFrameListGetItemFrameId(FrameGetChild(m_frameId, STATS_CHILD_LIST), STATS_ROW);
        const uint32_t value = acct ? acct->values[ACCOUNT_STAT_WORD] : 0;
        // A value other than 0 is sent as a number. For 0 the row gets a coded text through a
        // different message, which is what leaves it blank.
        if (value)
            FrameSendMsg(row, ATTRIB_STAT_MSG_VALUE, value, 0);
        else
            FrameSendMsg(row, ATTRIB_STAT_MSG_VALUE_CODED, (uintptr_t)TextEncodeString(1), 0);
    }
};

// The name line starts hidden and appears once Name accepts a name. The introduction is set again
// whenever its strings may have changed, and the statistics child follows the account messages on
// its own.
class CAccount : public CtlInstance<CAccount>
{
public:
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, 0, ACCOUNT_CHILD_INTRO, CtlTextMlProc, 0, nullptr);
        Intro();
        const unsigned name = FrameCreate(m_frameId, 0, ACCOUNT_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        FrameShow(name, false);
        FrameCreate(m_frameId, 0, ACCOUNT_CHILD_STATS, CAccountStats::FrameProc, 0, nullptr);
        Name(AttribWorldGet().account());
        for (uint32_t msg : {(uint32_t)CHAR_MSG_ACCT_CREATED, (uint32_t)CHAR_MSG_ACCT_NAME, MSG_LANGUAGE, MSG_STRINGS, MSG_STRING_FILE})
            FrameRegisterMsg(m_frameId, msg);
    }

    // The name and the introduction, each followed by a line of space, then the statistics.
    void SetupLayout(Ui::CLayout* layout) override
    {
        // The space between the parts is one line of this frame's own text, measured when the
        // layout is set up.
        const float line = FrameGetTextHeight(m_frameId);
        layout->BeginColumn(3, 0, 1);
        layout->AddFrame(ACCOUNT_CHILD_NAME, 3, 0, 1);
        layout->AddSpacer(line, 1, 0);
        layout->AddFrame(ACCOUNT_CHILD_INTRO, 3, 0, 1);
        layout->AddSpacer(line, 1, 0);
        layout->AddFrame(ACCOUNT_CHILD_STATS, 0, 0, 1)->SetDims({ACCOUNT_MIN_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_MIN);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case CHAR_MSG_ACCT_CREATED:
            case CHAR_MSG_ACCT_NAME:
                Name((const CharAcctNameData*)wparam);
                break;
            case MSG_STRING_FILE:
                // wparam is the number of the string file; files other than 549 leave the
                // introduction alone.
                if (wparam == INTRO_STRING_FILE)
                    Intro();
                break;
            case MSG_LANGUAGE:
            case MSG_STRINGS:
                Intro();
                break;
        }
        return false;
    }

private:
    // Sets the same text id again, so the control gets a freshly encoded string, and requests a
    // layout because the new text may need another height.
    void Intro()
    {
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, ACCOUNT_CHILD_INTRO), TextEncodeString(TEXT_ACCOUNT_INTRO));
        FrameRequestLayout(m_frameId);
    }

    void Name(const CharAcctNameData* acct)
    {
        const unsigned name = FrameGetChild(m_frameId, ACCOUNT_CHILD_NAME);
        // Four things must hold, tested in this order so that nothing null is read: a record, a
        // name pointer, a first character other than 0, and a name that is a plain literal.
        const bool named = acct && acct->name && acct->name[0] && TextIsPlainLiteral(acct->name);
        if (named)
            CtlTextMlSetCodedText(name, TextEncodeStringArgs(TEXT_ACCOUNT_NAME, TEXT_PARAM_LITERAL_FIRST, acct->name, 0u));
        // Without a usable name the line is hidden and its text left as it was. A usable name is
        // set first and shown afterwards.
        FrameShow(name, named);
        FrameRequestLayout(m_frameId);
    }
};

} // namespace

uintptr_t AttribFactionsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFactions::FrameProc(hdr, wparam, lparam);
}

uintptr_t AttribAccountProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CAccount::FrameProc(hdr, wparam, lparam);
}

void AttribSendPositions(unsigned list, const std::vector<uint32_t>& items)
{
    // With items 2, 0, 1, 3 the row of 2 gets the first bit, 0 and 1 get no bits and 3 gets the
    // last bit. A single item gets both, and an empty list sends nothing. An item without a frame
    // is skipped, but still counts for the places of the others.
    for (size_t i = 0; i < items.size(); ++i)
        if (const unsigned line = CtlFrameListGetItemFrameId(list, items[i]))
            FrameSendMsg(line, ATTRIB_MSG_POSITION,
                         (i == 0 ? ATTRIB_POSITION_FIRST : 0u) | (i + 1 == items.size() ? ATTRIB_POSITION_LAST : 0u), 0);
}

std::vector<uint32_t> AttribShownItems(unsigned list)
{
    std::vector<uint32_t> items;
    uint32_t code = 0;
    // code is both result and cursor: each call writes the code of the item it found, and the next
    // call asks for the one after it. A return of 0 ends the walk, at once for a list with nothing
    // shown.
    for (unsigned item = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_AFTER, code, &code))
        items.push_back(code);
    return items;
}

// Stores the new position, keeps the separator in step and returns whether anything changed. The
// caller must rebuild its layout on true, since this function cannot reach it.
bool AttribTakePosition(unsigned line, uint32_t* position, uint32_t flags, uint32_t separatorCode)
{
    const uint32_t old = *position;
    *position = flags & (ATTRIB_POSITION_FIRST | ATTRIB_POSITION_LAST);
    // The exclusive or leaves the bits that differ. From 0 to last the separator is destroyed,
    // from last to 0 it is made, and a change of the first bit alone leaves it untouched.
    if ((old ^ *position) & ATTRIB_POSITION_LAST)
        AttribSetSeparator(line, separatorCode, !(*position & ATTRIB_POSITION_LAST));
    if (old == *position)
        return false;
    // Spacers and separator change the row's height, so the list around the row must be laid out
    // again as well as the row itself.
    FrameRequestParentLayout(line);
    FrameRequestLayout(line);
    return true;
}

// May be called again with the same wish: it creates only a missing separator and destroys only an
// existing one, so there is never a second child with this code.
void AttribSetSeparator(unsigned line, uint32_t childCode, bool shown)
{
    const unsigned separator = FrameGetChild(line, childCode);
    if (shown && !separator)
        FrameSetOpacity(FrameCreate(line, 0, childCode, UiCtlDividerFrameProc, 0, nullptr), 0.5f);
    else if (!shown && separator)
        FrameDestroy(separator);
}
