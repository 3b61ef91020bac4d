// The party search's hero and henchman pages: the player's heroes grouped by primary profession
// and the outpost's henchmen, each row marked while its hero or henchman is in the own party.
#include "Vy/Ui/Party/PtSearch.h"
#include "Vy/Ui/Party/PtLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Party/PtSearchRules.h"
#include "Vy/Ui/Party/PtUtil.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

// Text 1222 {the coded professions with the level, the hero's own name or its standard one}.
const uint16_t* PtHeroLine(TArray<uint16_t>* out, const CharHeroData& data)
{
    TArray<uint16_t> a, b, label;
    // A profession number outside the table falls back to text 0, so both abbreviations are valid
    // coded strings by the time the label embeds them.
    TextEncodeIntoNoArgs(&a, data.primaryProfession < CHAR_PROFESSIONS ? ConstCharGetProfessionAbbrev(data.primaryProfession) : 0);
    TextEncodeIntoNoArgs(&b, data.secondaryProfession < CHAR_PROFESSIONS ? ConstCharGetProfessionAbbrev(data.secondaryProfession) : 0);
    // Level 0 counts as unknown and picks the label text without a number. The arrays a, b and
    // label are only building blocks and must stay alive until the call that embeds them returns.
    if (data.level)
        TextEncodeInto(&label, PT_TEXT_PROFESSION_LEVEL, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                       b.Ptr(), TEXT_PARAM_NUMBER_FIRST, (unsigned)data.level, 0u);
    else
        TextEncodeInto(&label, PT_TEXT_PROFESSION, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1, b.Ptr(), 0u);
    // The hero's own name goes in as literal text, and only when it is non-empty and passes the
    // plain-literal test. Any other name falls through to the standard one below.
    if (data.name[0] && TextIsPlainLiteral(data.name))
        return TextEncodeInto(out, PT_TEXT_NAME_LINE, TEXT_PARAM_CODED_FIRST, label.Ptr(), TEXT_PARAM_LITERAL_FIRST + 1,
                              data.name, 0u);
    TArray<uint16_t> standard;
    const uint32_t text = PtSearchWorldGet().heroNameText(data.hero);
    // A hero without a standard name yields PT_TEXT_NONE, which is mapped to text 0 before
    // encoding.
    TextEncodeIntoNoArgs(&standard, text == PT_TEXT_NONE ? 0 : text);
    return TextEncodeInto(out, PT_TEXT_NAME_LINE, TEXT_PARAM_CODED_FIRST, label.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                          standard.Ptr(), 0u);
}

// Builds the same name line as PtHeroLine, but from strings that the world interface already holds
// in coded form, so they are appended rather than encoded from a text id.
const uint16_t* PtHenchmanLine(TArray<uint16_t>* out, uint32_t agent)
{
    const PtWorld& w = PtWorldGet();
    TArray<uint16_t> label, name;
    // Null and empty are treated alike here and for the name below: text 0 takes the place, so the
    // final encode never embeds an empty array.
    if (const uint16_t* professions = w.agentProfessions(agent); professions && professions[0])
        TextAppendCodedInto(&label, professions);
    else
        TextEncodeIntoNoArgs(&label, 0);
    if (const uint16_t* agentName = w.agentName(agent); agentName && agentName[0])
        TextAppendCodedInto(&name, agentName);
    else
        TextEncodeIntoNoArgs(&name, 0);
    return TextEncodeInto(out, PT_TEXT_NAME_LINE, TEXT_PARAM_CODED_FIRST, label.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                          name.Ptr(), 0u);
}

namespace
{

enum : uint32_t
{
    // A row's own notification passed on by the list; wparam points to a CtlFrameListNotify
    // holding the row's notifyId.
    SH_FL_NOTIFY_ITEM = 7,
    SH_FL_NOTIFY_DESELECTED = 8,
    SH_FL_NOTIFY_SELECTED = 9,
    SH_FL_MSG_DESTROY_ITEM = 86,
    SH_FL_MSG_GET_SELECTION = 101,
    SH_TEXT_IN_PARTY = 57760,
    SH_VIEW_STYLES = 0x20000,
    SH_VIEW_PAGE_STYLES = 0x14000, // widest item, the first selects itself; a removed selection clears
    // These two bits are the row's whole state and are handed out unchanged by
    // PT_SEARCH_MEMBER_MSG_FLAGS, so their values must keep matching the bits documented there.
    SH_ROW_IN_PARTY = 0x1,
    SH_ROW_SELECTED = 0x2,
};
constexpr float SH_ROW_HEIGHT = 24, SH_PAD = 2, SH_INSET = 4;

// Creation data for one row. It lives on the stack of Add, so the row has to take what it needs
// during its create message and must not keep the pointer.
struct IRowCreate
{
    // Hero id or henchman agent id, depending on the flag that follows.
    uint32_t id;
    bool hero;
};

// ---- Row --------------------------------------------------------------------------------------

class CPtSearchMember : public UiCtlInstance
{
public:
    // Builds the row from three children: 0 the name, 1 the in-party marker, 2 the selection
    // highlight. The other methods fetch them by these numbers, so the codes must stay in step
    // with layout, hover and Recolor.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const IRowCreate& create = *(const IRowCreate*)createParam;
        m_id = create.id;
        const unsigned highlight = FrameCreate(m_frameId, 0, 2, GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(highlight, -1);
        FrameSetMouseFlags(highlight, 0, 0xFFFFFFFF);
        const unsigned name = FrameCreate(m_frameId, 0x80000, 0, CtlTextProc, 0, nullptr);
        const unsigned marker = FrameCreate(m_frameId, 0x80000, 1, CtlTextProc, 0, nullptr);
        FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(marker, 0, 0xFFFFFFFF);
        CtlTextSetCodedText(marker, TextEncodeString(SH_TEXT_IN_PARTY));
        // A new row starts unmarked, matching m_flags == 0; the page sends
        // PT_SEARCH_MEMBER_MSG_IN_PARTY afterwards for members of the party.
        FrameShow(marker, false);
        TArray<uint16_t> line;
        if (create.hero)
        {
            const CharHeroData* data = PtSearchWorldGet().heroDataFind(m_id);
            // The hero's data must already be obtainable when its row is created, which also binds
            // rows added later by PT_MSG_HERO_POOL_ADDED.
            ASSERT_TEXT(data, "charHeroData");
            PtHeroLine(&line, *data);
        }
        else
            PtHenchmanLine(&line, m_id);
        CtlTextSetCodedText(name, line.Ptr());
        // Has to come last, since it sends messages to all three children.
        Recolor();
    }

    // State changes leave the switch by break and share the repaint at the end; the flags query
    // returns early because it changes nothing.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case PT_SEARCH_MEMBER_MSG_DESELECT: m_flags &= ~SH_ROW_SELECTED; break;
            case PT_SEARCH_MEMBER_MSG_SELECT: m_flags |= SH_ROW_SELECTED; break;
            case PT_SEARCH_MEMBER_MSG_IN_PARTY:
                m_flags = wparam ? m_flags | SH_ROW_IN_PARTY : m_flags & ~SH_ROW_IN_PARTY;
                FrameShow(FrameGetChild(m_frameId, 1), wparam != 0);
                // The marker takes width away from the name only while it is shown, so toggling it
                // makes the current layout stale.
                FrameRequestLayout(m_frameId);
                break;
            case PT_SEARCH_MEMBER_MSG_FLAGS:
                ASSERT_TEXT(lparam, "flags");
                *(uint32_t*)lparam = m_flags;
                *result = 0;
                return true;
            default: return false;
        }
        Recolor();
        *result = 0;
        return true;
    }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        // A double click is reported as 9 instead of 8. The page turns 9 into its activate
        // notification and does nothing itself for 8.
        if (m.button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? 9 : 8, 0, 0);
    }

    void OnFrameMouseHover(bool entered) override
    {
        FrameSendMsg(FrameGetChild(m_frameId, 2), GM_SELECTION_MSG_HIGHLIGHT, entered, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {msg->availableWidth, SH_ROW_HEIGHT}; }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // Worked example for a 200 by 24 row: h is 20 and inner is 16. A marker measuring 50 lands
        // at x 146, and the name gets width 142 from x 4. The max calls keep sizes from going
        // negative in a tiny row.
        const float h = std::max(l.clientHeight - 2 * SH_PAD, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, 2), {0, SH_PAD}, {l.clientWidth, h});
        const unsigned marker = FrameGetChild(m_frameId, 1);
        float right = l.clientWidth - SH_INSET;
        const float inner = std::max(h - 2 * SH_PAD, 0.0f);
        if (FrameIsShown(marker))
        {
            // The marker is cut to the space between the two insets, so in a narrow row it can
            // squeeze the name down to width 0 but never starts left of the inset.
            const float w = std::min(FrameMeasure(marker, {0, 0}).x, std::max(right - SH_INSET, 0.0f));
            FrameSetRect(marker, {right - w, 2 * SH_PAD}, {w, inner});
            right -= w;
        }
        FrameSetRect(FrameGetChild(m_frameId, 0), {SH_INSET, 2 * SH_PAD}, {std::max(right - SH_INSET, 0.0f), inner});
    }

private:
    // Derives every colour from m_flags alone, so it can be called after any change, in any order.
    void Recolor()
    {
        const bool selected = m_flags & SH_ROW_SELECTED, in = m_flags & SH_ROW_IN_PARTY;
        // By flag value: 0 gives F0F0F0, 1 (in the party) the dimmer A0A0A0, 2 (selected) FFEAB8,
        // and 3 (both) B4B4B4.
        const uint32_t name = selected ? (in ? 0xFFB4B4B4 : 0xFFFFEAB8) : (in ? 0xFFA0A0A0 : 0xFFF0F0F0);
        FrameSendMsg(FrameGetChild(m_frameId, 0), CTLTEXT_MSG_SET_COLOR, name, 0);
        FrameSendMsg(FrameGetChild(m_frameId, 1), CTLTEXT_MSG_SET_COLOR, selected ? 0xFFB4B4B4 : 0xFFA0A0A0, 0);
        FrameSendMsg(FrameGetChild(m_frameId, 2), GM_SELECTION_MSG_SELECT, selected, 0);
    }

    uint32_t m_id = 0;
    // SH_ROW_* bits. Changed only in OnControlMsg, which then calls Recolor to bring the children
    // into line.
    uint32_t m_flags = 0;
};

uintptr_t IMemberProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchMember>(hdr, wparam, lparam);
}

// ---- Page -------------------------------------------------------------------------------------

template <bool Heroes> class CPtSearchMembers : public UiCtlInstance
{
public:
    // The order matters: the view must exist before Add can reach its list, and the rows must
    // exist before Mark, because SetIn finds them by id.
    void OnFrameCreate(uintptr_t) override
    {
        const CtlViewCreate page = {SH_VIEW_PAGE_STYLES, CtlFrameListSelectProc, 0};
        FrameCreate(m_frameId, SH_VIEW_STYLES, 0, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        const PtSearchWorld& s = PtSearchWorldGet();
        if (Heroes)
        {
            // One full pass over the heroes for each profession number does the grouping without a
            // sort. Heroes with professions 3, 1, 3 are added as the second, then the first, then
            // the third. A profession outside 1 to 10 gets no row here.
            for (uint32_t profession = 1; profession <= 10; ++profession)
            {
                // The cursor restarts at 0 for each profession; heroData advances it and returns
                // null at the end.
                unsigned cursor = 0;
                while (const CharHeroData* data = s.heroData(&cursor))
                    if (data->primaryProfession == profession)
                        Add(data->hero);
            }
        }
        else
        {
            unsigned cursor = 0;
            // Agent id 0 ends the enumeration, so it can never stand for a henchman.
            while (const uint32_t agent = s.henchman(&cursor))
                Add(agent);
        }
        Mark();
        // Each page registers only for the messages its own branch of OnControlMsg handles, plus
        // the party reset. The casts in the henchman list give the braced list a single element
        // type, as its constants come from different enums.
        if (Heroes)
            for (const uint32_t msg : {PT_MSG_HERO_JOINED, PT_MSG_HERO_POOL_ADDED, PT_MSG_HERO_LEFT, PT_MSG_PARTY_RESET})
                FrameRegisterMsg(m_frameId, msg);
        else
            for (const uint32_t msg : {(uint32_t)PT_MSG_HENCHMAN_AVAILABLE, (uint32_t)PT_MSG_HENCHMAN_GONE, (uint32_t)PT_MSG_HENCHMAN_ADDED,
                                       (uint32_t)PT_MSG_HENCHMAN_REMOVED, (uint32_t)PT_MSG_HENCHMEN_CLEARED, (uint32_t)PT_MSG_PARTY_RESET})
                FrameRegisterMsg(m_frameId, msg);
    }

    // Queries from the owner are answered and return true. Party client messages return false even
    // after they have been acted on.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const uintptr_t* payload = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case PT_SEARCH_LIST_MSG_SELECTION:
            {
                ASSERT_TEXT(lparam, "selection");
                // The list fills in a pair: whether something is selected, then the item id. The
                // id is used only when the first value is set, so no selection reports 0.
                uint32_t s[2] = {};
                FrameSendMsg(List(), SH_FL_MSG_GET_SELECTION, 0, (uintptr_t)s);
                *(uint32_t*)lparam = s[0] ? s[1] : 0;
                *result = 0;
                return true;
            }
            case PT_SEARCH_LIST_MSG_OWN_SIZE: *result = 0; return true;
            // Handled ahead of the payload check because Mark reads the party afresh and needs no
            // payload.
            case PT_MSG_PARTY_RESET: Mark(); return false;
            default: break;
        }
        if (!payload)
            return false;
        if (Heroes)
            switch (hdr.msgId)
            {
                case PT_MSG_HERO_JOINED: SetIn((uint32_t)payload[0], true); break;
                case PT_MSG_HERO_LEFT: SetIn((uint32_t)payload[0], false); break;
                case PT_MSG_HERO_POOL_ADDED:
                    // Rows are keyed by id, so an already listed hero is skipped rather than added
                    // twice. The henchman case below does the same.
                    if (!CtlFrameListGetItemFrameId(List(), (uint32_t)payload[0]))
                        Add((uint32_t)payload[0]);
                    break;
                default: break;
            }
        else
            switch (hdr.msgId)
            {
                case PT_MSG_HENCHMAN_AVAILABLE:
                    if (!CtlFrameListGetItemFrameId(List(), (uint32_t)payload[0]))
                        Add((uint32_t)payload[0]);
                    break;
                case PT_MSG_HENCHMAN_GONE:
                    if (CtlFrameListGetItemFrameId(List(), (uint32_t)payload[0]))
                        FrameSendMsg(List(), SH_FL_MSG_DESTROY_ITEM, payload[0], 0);
                    else
                        LogMsg(LOG_ERROR, "Party search: henchman %u to remove is not listed", (unsigned)payload[0]);
                    break;
                case PT_MSG_HENCHMAN_ADDED:
                    // Henchman messages carry the party id first, and only party 0, the own one,
                    // affects this page. Here the second value points to the member record, while
                    // the removal message carries the agent id itself.
                    if (payload[0] == 0 && payload[1])
                        SetIn(((const PartyHenchman*)payload[1])->agentId, true);
                    break;
                case PT_MSG_HENCHMAN_REMOVED:
                    if (payload[0] == 0)
                        SetIn((uint32_t)payload[1], false);
                    break;
                case PT_MSG_HENCHMEN_CLEARED:
                    // Clearing the henchmen empties the party but not the outpost's offer: the
                    // rows stay and only lose their mark.
                    if (payload[0] == 0)
                        ForRows([](unsigned row) { FrameSendMsg(row, PT_SEARCH_MEMBER_MSG_IN_PARTY, 0, 0); });
                    break;
                default: break;
            }
        return false;
    }

    // Translates the list's notifications into the page's: selecting item 5 becomes notification 8
    // {5}, deselecting becomes 8 {0}, and a row's 9 becomes 7.
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != 0)
            return;
        switch (n.notifyId)
        {
            case SH_FL_NOTIFY_SELECTED: FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTION, n.wparam, 0); break;
            case SH_FL_NOTIFY_DESELECTED: FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTION, 0, 0); break;
            case SH_FL_NOTIFY_ITEM:
            {
                const CtlFrameListNotify* item = (const CtlFrameListNotify*)n.wparam;
                if (item && item->notifyId == 9)
                    FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATE, 0, 0);
                break;
            }
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
    }

private:
    // The list is the page frame inside the view, not a direct child of this frame. It is looked
    // up on each use instead of being stored.
    unsigned List() const { return CtlViewGetPageFrame(FrameGetChild(m_frameId, 0)); }

    // Visits the list's rows, skipping those already being destroyed. The next sibling is read
    // from the current row after f returns, so f must not remove or reorder rows.
    template <class F> void ForRows(F f)
    {
        const unsigned list = List();
        for (unsigned row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); row;
             row = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, row))
            if (!FrameIsDestroying(row))
                f(row);
    }

    // The id serves both as the list's item key and as the row's content; that is what lets SetIn
    // and the duplicate checks find a row by hero or agent id.
    void Add(uint32_t id)
    {
        const IRowCreate create = {id, Heroes};
        CtlFrameListCreateItem(List(), 0, id, IMemberProc, (uintptr_t)&create);
    }

    // An id without a row is ignored. Only a hero entering the party is logged in that case, since
    // each such hero is expected to be listed.
    void SetIn(uint32_t id, bool in)
    {
        if (const unsigned row = CtlFrameListGetItemFrameId(List(), id))
            FrameSendMsg(row, PT_SEARCH_MEMBER_MSG_IN_PARTY, in, 0);
        else if (Heroes && in)
            LogMsg(LOG_ERROR, "Party search: hero %u in the party is not in the pool", id);
    }

    // Every row out of the party, then the party's members in.
    void Mark()
    {
        // Clearing first removes marks of members who are gone, so the result depends only on the
        // present party and Mark can be repeated freely.
        ForRows([](unsigned row) { FrameSendMsg(row, PT_SEARCH_MEMBER_MSG_IN_PARTY, 0, 0); });
        if (Heroes)
        {
            unsigned cursor = 0;
            while (const CharHero* hero = PtSearchWorldGet().activeHero(&cursor))
                SetIn(hero->hero, true);
        }
        else
        {
            const PtWorld& w = PtWorldGet();
            // Party 0 is the own party; the index runs until the lookup returns null.
            for (unsigned i = 0; const PartyHenchman* h = w.henchman(0, i); ++i)
                SetIn(h->agentId, true);
        }
    }
};

} // namespace

// Both page procedures instantiate the same class. The template flag fixes at compile time which
// source, messages and row text a page uses.
uintptr_t PtSearchHeroListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchMembers<true>>(hdr, wparam, lparam);
}

uintptr_t PtSearchHenchmanListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchMembers<false>>(hdr, wparam, lparam);
}
