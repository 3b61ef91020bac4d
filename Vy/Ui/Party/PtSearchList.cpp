// The party search's listings page, its categories and the listing rows.
#include "Vy/Ui/Party/PtSearch.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Party/PtSearchRules.h"
#include "Vy/Ui/Party/PtUtil.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

namespace
{

// Shows party search listings as rows grouped under collapsible categories, with a column header
// above them. The page turns search broadcasts into messages for a category, the category passes
// them to its row, and the row reads the listing from the search world by its search id and
// rebuilds its texts. Notifications travel the other way, from row through category to page, which
// keeps the one selection shared by the categories. A category counts its total and its shown
// rows, and the page hides a category with none shown. The page creates its categories first,
// fills them, then sorts them and selects a row.
enum : uint32_t
{
    SL_FL_NOTIFY_ITEM = 7,
    SL_FL_NOTIFY_DESELECTED = 8,
    SL_FL_NOTIFY_SELECTED = 9,
    SL_FL_MSG_DESTROY_ITEM = 86,
    SL_FL_MSG_SORT_ONE = 95,
    SL_FL_MSG_SET_SORT = 98,
    SL_FL_MSG_CLEAR_SELECTION = 100,
    SL_FL_MSG_SELECT = 102,
    // These header values repeat numbers used above for the frame list (86 and 7). They don't
    // clash because a number is read according to the control it is sent to or comes from, so
    // check the target frame before reusing one.
    SL_HEADER_MSG_SET_OPEN = 86,
    SL_HEADER_MSG_SET_NAME = 87,
    SL_HEADER_NOTIFY_TOGGLE = 7,
    SL_TEXTML_MSG_SET_COLOR = 92,
    SL_TEXTML_MSG_SET_ALIGN = 93,
    // Stands for "no category" in the page's m_category and must stay outside the range of real
    // categories: Select() tests m_category < PT_SEARCH_CATEGORIES before it sends a message to
    // the old category.
    SL_NO_CATEGORY = 5,
    SL_TEXT_NAME_LINE = 1222,
    SL_TEXT_PROFESSION = 825,
    SL_TEXT_PROFESSION_LEVEL = 826,
    SL_TEXT_TIP_SIZE = 57778,
    SL_TEXT_TIP_DISTRICT = 57776,
    SL_TEXT_LANGUAGE_SHORT = 57796,
    SL_TEXT_CAPTION = 57884,
    SL_TEXT_CAPTION_FILTERED = 57885,
    SL_ROW_TEXT_STYLES = 0x300,
    SL_ROW_ML_STYLES = 0x2300,
    SL_CATEGORY_LIST_STYLES = 0x4200,
    SL_CATEGORY_HEADER_STYLES = 0x300,
    SL_VIEW_STYLES = 0x20000,
    SL_VIEW_PAGE_STYLES = 0x4000,
    SL_COLUMN_TEXT_STYLE = 3,
    SL_TIP_TEXT_STYLE = 8,
};

constexpr uint32_t SL_COLOR_OWN_SELECTED = 0xFFB4B4B4, SL_COLOR_SELECTED = 0xFFFFEAB8, SL_COLOR_OWN = 0xFFA0A0A0,
                   SL_COLOR_OTHER = 0xFFF0F0F0;
// Sizes of a list row and its columns, plus the widest tooltip. The pad is taken off both the top
// and the bottom, so a 24 high row leaves 24 - 2 * 2 = 20 for its children.
constexpr float SL_ROW_HEIGHT = 24, SL_ROW_PAD = 2, SL_ROW_INDENT = 12, SL_ROW_GAP = 4, SL_NAME_WIDTH = 200, SL_SIZE_WIDTH = 50,
                SL_DISTRICT_STEP = 52, SL_DISTRICT_WIDTH = 60, SL_DESCRIPTION_STEP = 62, SL_TIP_WIDTH = 400;
constexpr float SL_COLUMN_INDENT = 38, SL_COLUMN_GAP = 2;

// Looks the listing up afresh on each call, so rows keep the search id and not a pointer to the
// entry. The result can be null, and callers either test it or go through Listing(), which
// asserts.
const PartySearchEntry* IListing(uint32_t searchId)
{
    return PtSearchWorldGet().listing(searchId);
}

bool IIsOwn(uint32_t searchId)
{
    // Own id 0 means the player has no listing. Without the first test, a search id of 0 would
    // compare equal to it and count as the player's own.
    const uint32_t own = PtSearchWorldGet().ownListing();
    return own && own == searchId;
}

// A network text as a literal parameter: only when it is one.
const char16_t* ILiteral(const char16_t* text)
{
    if (TextIsPlainLiteral(text))
        return text;
    // The text is replaced by an empty string and not by null, so the caller can still build the
    // rest of its line around it.
    LogMsg(LOG_ERROR, "Party search: a listing's text is not plain and is not shown");
    return u"";
}

// The profession label of a leader: text 825 {primary, secondary} or 826 with the level.
const uint16_t* IProfessionLabel(TArray<uint16_t>* out, uint32_t primary, uint32_t secondary, uint32_t level)
{
    // Each abbreviation is encoded into its own array first, because the label takes them as
    // already coded parameters. Both arrays must live until the label itself has been encoded into
    // out.
    TArray<uint16_t> a, b;
    // The range test comes before the lookup, so a profession number of CHAR_PROFESSIONS or more
    // uses text id 0 and never reaches ConstCharGetProfessionAbbrev().
    TextEncodeIntoNoArgs(&a, primary < CHAR_PROFESSIONS ? ConstCharGetProfessionAbbrev(primary) : 0);
    TextEncodeIntoNoArgs(&b, secondary < CHAR_PROFESSIONS ? ConstCharGetProfessionAbbrev(secondary) : 0);
    // Level 0 counts as no level and picks the text without a number. A level of 20 picks text 826
    // with 20 as its number parameter. The closing 0u ends the parameter list in both calls.
    if (level)
        return TextEncodeInto(out, SL_TEXT_PROFESSION_LEVEL, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                              b.Ptr(), TEXT_PARAM_NUMBER_FIRST, (unsigned)level, 0u);
    return TextEncodeInto(out, SL_TEXT_PROFESSION, TEXT_PARAM_CODED_FIRST, a.Ptr(), TEXT_PARAM_CODED_FIRST + 1, b.Ptr(),
                          0u);
}

// ---- Row --------------------------------------------------------------------------------------

class CPtSearchParty : public UiCtlInstance
{
public:
    // One class serves both the list row and its tooltip, and the tip style decides which is
    // built. The row gets a highlight child, the tooltip a box and a status line; name, size,
    // district and description exist in both. The children must exist before Refresh(), which
    // fills them by child code.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        // createParam points at the caller's variable, so the id is copied here and the pointer is
        // not kept.
        m_searchId = *(const uint32_t*)createParam;
        m_tip = FrameTestStyles(m_frameId, PT_SEARCH_ROW_STYLE_TIP) != 0;
        // The starting request bits come from the search rules, so a row or tooltip created late
        // still shows requests made earlier. After that, PT_SEARCH_ROW_MSG_REQUESTS keeps them up
        // to date.
        m_requests = PtSearchRequests(m_searchId);
        if (m_tip)
            FrameAddClass(m_frameId, UiCtlTipFrameProc, 0); // the tooltip's box
        else
        {
            const unsigned highlight =
                FrameCreate(m_frameId, 0, PT_SEARCH_ROW_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
            FrameSetDepth(highlight, -1);
            FrameSetMouseFlags(highlight, 0, 0xFFFFFFFF);
        }
        Text(PT_SEARCH_ROW_CHILD_NAME, CtlTextProc, 0x80300);
        if (m_tip)
        {
            FrameSetTextStyle(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_NAME), SL_TIP_TEXT_STYLE);
            Text(PT_SEARCH_ROW_CHILD_STATUS, CtlTextProc, SL_ROW_TEXT_STYLES);
        }
        Text(PT_SEARCH_ROW_CHILD_SIZE, CtlTextMlProc, SL_ROW_ML_STYLES);
        Text(PT_SEARCH_ROW_CHILD_DISTRICT, CtlTextMlProc, SL_ROW_ML_STYLES);
        const unsigned description =
            Text(PT_SEARCH_ROW_CHILD_DESCRIPTION, CtlTextMlProc, m_tip ? SL_ROW_TEXT_STYLES : SL_ROW_ML_STYLES);
        FrameSendMsg(description, SL_TEXTML_MSG_SET_ALIGN, 1, 0);
        FrameRegisterMsg(m_frameId, PT_MSG_CHAT_FILTER_CHANGED);
        Refresh();
    }

    // Handles the messages a category sends to its rows. A handled message sets *result to 0 and
    // returns true; the chat filter broadcast and unknown messages return false and leave *result
    // alone.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case PT_SEARCH_ROW_MSG_DESELECT:
            case PT_SEARCH_ROW_MSG_SELECT:
                m_selected = hdr.msgId == PT_SEARCH_ROW_MSG_SELECT;
                Recolor();
                break;
            case PT_SEARCH_ROW_MSG_SIZE: SizeText(); break;
            case PT_SEARCH_ROW_MSG_REFRESH: Refresh(); break;
            case PT_SEARCH_ROW_MSG_REQUESTS:
            {
                ASSERT_TEXT(wparam, "change");
                const PtSearchRequestChange& c = *(const PtSearchRequestChange*)wparam;
                // Bits are cleared first and then set, so a bit named in both masks ends up set.
                // With m_requests 0x1, set 0x2 and clear 0 give 0x3, while set 0 and clear
                // 0xFFFFFFFF give 0. The search id in the change is not checked here, because the
                // category has already picked the row.
                const uint32_t requests = (m_requests & ~c.clear) | c.set;
                if (requests != m_requests)
                {
                    m_requests = requests;
                    Icon();
                    if (m_tip)
                        Status();
                    AttachTip();
                }
                break;
            }
            case PT_SEARCH_ROW_MSG_CHANGED:
                // A mask of 0 means that anything may have changed and rebuilds the whole row.
                // Otherwise just the parts named by the mask are redone, sizes and flags
                // independently of each other, and the tooltip is attached again.
                if (wparam == 0)
                    Refresh();
                else
                {
                    if (wparam & PT_LISTING_CHANGED_SIZES)
                        SizeText();
                    if (wparam & PT_LISTING_CHANGED_FLAGS)
                        Description();
                    AttachTip();
                }
                break;
            case PT_SEARCH_ROW_MSG_SORT_KEY:
            {
                ASSERT_TEXT(lparam, "sortKey");
                // A listing that has left the search world gives an order key of 0 instead of an
                // assert, so sorting still works while its row waits to be removed. The request
                // rank comes from the row's own bits and needs no listing.
                const PartySearchEntry* e = IListing(m_searchId);
                uint32_t* out = (uint32_t*)lparam;
                out[0] = PtSearchRequestRank(m_requests);
                out[1] = e ? PtListingOrderKey(*e) : 0;
                break;
            }
            case PT_SEARCH_ROW_MSG_STATE:
                // The whole state is copied first and then two fields are overwritten, because the
                // live request bits and selection are kept in m_requests and m_selected, not in
                // m_state. Copying last would put the stale values back.
                ASSERT_TEXT(lparam, "state");
                *(PtSearchRowState*)lparam = m_state;
                ((PtSearchRowState*)lparam)->requests = m_requests;
                ((PtSearchRowState*)lparam)->selected = m_selected;
                break;
            // The broadcast can change how the description reads, so that line alone is encoded
            // again. Returning false leaves the message open to other handling.
            case PT_MSG_CHAT_FILTER_CHANGED: Description(); return false;
            default: return false;
        }
        *result = 0;
        return true;
    }

    // Tells the parent about left clicks and does not change the selection itself; m_selected
    // changes when a select or deselect message comes back. The tooltip ignores the mouse.
    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m_tip || m.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        FrameNotifyParent(m_frameId, (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? PT_SEARCH_ROW_NOTIFY_DOUBLE
                                                                         : PT_SEARCH_ROW_NOTIFY_CLICK,
                          0, 0);
    }

    void OnFrameMouseHover(bool entered) override
    {
        // The tooltip has no highlight child, so the lookup result is tested before the message is
        // sent.
        if (const unsigned highlight = FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_HIGHLIGHT))
            FrameSendMsg(highlight, GM_SELECTION_MSG_HIGHLIGHT, entered, 0);
    }

    // A row takes the full width offered and a fixed height, whatever its texts hold. A tooltip
    // adds up the heights of its shown children at the chosen width.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        if (!m_tip)
        {
            msg->result = {msg->availableWidth, SL_ROW_HEIGHT};
            return;
        }
        // An available width of 0 or less is taken as no limit and gives 400. An offer of 250
        // gives 250, and an offer of 900 is cut to 400.
        const float width = msg->availableWidth > 0 ? std::min(msg->availableWidth, SL_TIP_WIDTH) : SL_TIP_WIDTH;
        float height = 0;
        ForTipChildren([&](unsigned child, float gap)
                       { height += gap + FrameMeasure(child, {width, 0}).y; });
        msg->result = {width, height};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (m_tip)
        {
            float y = 0;
            ForTipChildren(
                [&](unsigned child, float gap)
                {
                    const float h = FrameMeasure(child, {l.clientWidth, 0}).y;
                    FrameSetRect(child, {0, y + gap}, {l.clientWidth, h});
                    y += gap + h;
                });
            return;
        }
        // The height is held at 0 or above, so a client shorter than the two pads doesn't give the
        // children a negative size.
        const float top = SL_ROW_PAD, h = std::max(l.clientHeight - 2 * SL_ROW_PAD, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_HIGHLIGHT), {0, top}, {l.clientWidth, h});
        float x = SL_ROW_INDENT;
        auto place = [&](uint32_t code, float width)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // Cuts a column at the right edge of the client. With a client width of 150, the name
            // at x = 12 gets min(200, 138) = 138, and the size column, which starts at 216, would
            // get -66 and is given 0.
            width = std::max(std::min(width, l.clientWidth - x), 0.0f);
            FrameSetRect(child, {x, top}, {width, h});
        };
        place(PT_SEARCH_ROW_CHILD_NAME, SL_NAME_WIDTH);
        x += SL_NAME_WIDTH + SL_ROW_GAP;
        place(PT_SEARCH_ROW_CHILD_SIZE, SL_SIZE_WIDTH);
        x += SL_DISTRICT_STEP + SL_SIZE_WIDTH;
        place(PT_SEARCH_ROW_CHILD_DISTRICT, SL_DISTRICT_WIDTH);
        x += SL_DESCRIPTION_STEP + SL_DISTRICT_WIDTH;
        place(PT_SEARCH_ROW_CHILD_DESCRIPTION, l.clientWidth - x);
    }

private:
    unsigned Text(uint32_t code, ::FrameProc proc, uint32_t styles)
    {
        const unsigned child = FrameCreate(m_frameId, styles, code, proc, 0, nullptr);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        return child;
    }

    // Calls f(child, gap) for the tooltip's shown children in reading order. Measuring and layout
    // both go through here, so that a hidden status or description takes no room in either.
    template <class F> void ForTipChildren(F f)
    {
        const float line = 16;
        bool first = true;
        for (const uint32_t code : {PT_SEARCH_ROW_CHILD_NAME, PT_SEARCH_ROW_CHILD_STATUS, PT_SEARCH_ROW_CHILD_SIZE,
                                    PT_SEARCH_ROW_CHILD_DISTRICT, PT_SEARCH_ROW_CHILD_DESCRIPTION})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            // The blank line of 16 goes before the size line, separating it from the name and
            // status. It is dropped if the size line is the first one shown.
            f(child, !first && code == PT_SEARCH_ROW_CHILD_SIZE ? line : 0.0f);
            first = false;
        }
    }

    // Needs a search id other than 0 and a listing still present in the search world. The
    // reference points at the world's entry, so use it within the call and don't store it.
    const PartySearchEntry& Listing() const
    {
        ASSERT_TEXT(m_searchId, "m_searchId");
        const PartySearchEntry* e = IListing(m_searchId);
        ASSERT_TEXT(e, "party");
        return *e;
    }

    // Rebuilds everything from the search world. The status is skipped for a row because the row
    // never creates that child.
    void Refresh()
    {
        Recolor();
        SizeText();
        Description();
        NameLine();
        District();
        if (m_tip)
            Status();
        Icon();
        AttachTip();
    }

    // Gives the row a tooltip built by the same frame proc, with the tip style set and this row's
    // search id as its create parameter. A tooltip skips this, as it would otherwise attach a
    // tooltip to itself.
    void AttachTip()
    {
        if (!m_tip)
            FrameSetTip(m_frameId, PT_SEARCH_ROW_STYLE_TIP, PtSearchPartyProc, (uintptr_t)&m_searchId,
                        sizeof(m_searchId));
    }

    // Works the colour out from two questions, selected and own, which give four cases. It is
    // stored for the state message even in a tooltip, which then returns because its texts are not
    // recoloured and it has no highlight.
    void Recolor()
    {
        const bool own = IIsOwn(m_searchId);
        m_state.color = m_selected ? (own ? SL_COLOR_OWN_SELECTED : SL_COLOR_SELECTED) : (own ? SL_COLOR_OWN : SL_COLOR_OTHER);
        if (m_tip)
            return;
        // The name is a plain text control and the other three are markup text controls, and each
        // kind has its own colour message. Changing a child's frame proc means changing the
        // message used here too.
        FrameSendMsg(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, m_state.color, 0);
        for (const uint32_t code : {PT_SEARCH_ROW_CHILD_SIZE, PT_SEARCH_ROW_CHILD_DISTRICT, PT_SEARCH_ROW_CHILD_DESCRIPTION})
            FrameSendMsg(FrameGetChild(m_frameId, code), SL_TEXTML_MSG_SET_COLOR, m_state.color, 0);
        FrameSendMsg(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_HIGHLIGHT), GM_SELECTION_MSG_SELECT, m_selected, 0);
    }

    void SizeText()
    {
        const PartySearchEntry& e = Listing();
        // The three numbers go in as consecutive number parameters: party size, largest party
        // size, then the second count. A party of 3 out of 8 with a second count of 0 passes 3, 8
        // and 0, and PtSearchSizeText() picks the text that uses them.
        const uint32_t n = PtListingPartySize(e), max = PtMissionPartySize(), second = PtListingSecondCount(e);
        m_state.sizeText = PtSearchSizeText(IIsOwn(m_searchId), PtPartyMemberCountNoHenchmen(0), max, n, second, m_tip);
        TArray<uint16_t> size, tip;
        const uint16_t* coded = TextEncodeInto(&size, m_state.sizeText, TEXT_PARAM_NUMBER_FIRST, (unsigned)n,
                                               TEXT_PARAM_NUMBER_FIRST + 1, (unsigned)max, TEXT_PARAM_NUMBER_FIRST + 2,
                                               (unsigned)second, 0u);
        // The tooltip puts the finished size text inside a longer one. It needs a second array,
        // because the first still holds the coded text being used as the parameter.
        if (m_tip)
            coded = TextEncodeInto(&tip, SL_TEXT_TIP_SIZE, TEXT_PARAM_CODED_FIRST, coded, 0u);
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_SIZE), coded);
    }

    void District()
    {
        const PartySearchEntry& e = Listing();
        const PtSearchWorld& s = PtSearchWorldGet();
        // Both the district number and the language must match the player's, since the same number
        // can occur under different languages.
        const bool same = PtListingDistrict(e) == s.district() && PtListingLanguage(e) == s.districtLanguage();
        m_state.districtText = PtSearchDistrictText(IIsOwn(m_searchId), same, PtTerritoryIsTwo());
        const uint32_t language = PtListingLanguage(e);
        // The tooltip uses the language's full name and a row a short one, found by adding the
        // language to a base text id. Language 2 gives 57796 + 2 = 57798. The cap at 255 stops a
        // larger value from running further into other texts, so 300 gives 58051.
        const uint32_t languageText = m_tip ? LangGetNameTextId(language) : SL_TEXT_LANGUAGE_SHORT + std::min(language, 255u);
        TArray<uint16_t> name, line, tip;
        TextEncodeIntoNoArgs(&name, languageText);
        const uint16_t* coded = TextEncodeInto(&line, m_state.districtText, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                                               TEXT_PARAM_NUMBER_FIRST, (unsigned)PtListingDistrict(e), 0u);
        if (m_tip)
            coded = TextEncodeInto(&tip, SL_TEXT_TIP_DISTRICT, TEXT_PARAM_CODED_FIRST, coded, 0u);
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_DISTRICT), coded);
    }

    // Encodes the profession label first, then places it as a coded parameter beside the name,
    // which goes in as literal text through ILiteral().
    void NameLine()
    {
        const PartySearchEntry& e = Listing();
        TArray<uint16_t> label, line;
        IProfessionLabel(&label, PtListingPrimary(e), PtListingSecondary(e), PtListingLevel(e));
        TextEncodeInto(&line, SL_TEXT_NAME_LINE, TEXT_PARAM_CODED_FIRST, label.Ptr(), TEXT_PARAM_LITERAL_FIRST + 1,
                       ILiteral(e.name), 0u);
        CtlTextSetCodedText(FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_NAME), line.Ptr());
    }

    void Status()
    {
        // This child exists in the tooltip only, so callers test m_tip before they come here.
        const unsigned child = FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_STATUS);
        const uint32_t text = PtSearchRequestStatusText(m_requests);
        // Visibility is set on each call, so the line comes back when a request arrives after an
        // earlier one had gone. With no text to show, the method returns before it needs the
        // listing.
        FrameShow(child, text != PT_TEXT_NONE);
        if (text == PT_TEXT_NONE)
            return;
        TArray<uint16_t> line;
        TextEncodeInto(&line, text, TEXT_PARAM_LITERAL_FIRST, ILiteral(Listing().name), 0u);
        CtlTextSetCodedText(child, line.Ptr());
    }

    void Description()
    {
        const PartySearchEntry& e = Listing();
        const bool hasDescription = e.text[0] != 0;
        const bool flag = PtListingFlags(e) & PT_LISTING_FLAG_OPTION;
        uint32_t lineText = 0, partText = 0;
        const unsigned child = FrameGetChild(m_frameId, PT_SEARCH_ROW_CHILD_DESCRIPTION);
        // The rule decides whether the line is shown and which texts it uses, from whose listing
        // it is, the option flag of the listing, the player's own party option and whether there
        // is a description. The party option is why a change to the player's own flags must reach
        // the rows of other listings too.
        const bool shown = PtSearchDescriptionLine(IIsOwn(m_searchId), flag, PtSearchWorldGet().partyOption(),
                                                   hasDescription, m_tip, &lineText, &partText);
        // Records PT_TEXT_NONE for a hidden line, so a reader of the state sees that it is hidden
        // and not the last text id.
        m_state.descriptionText = shown ? lineText : (uint32_t)PT_TEXT_NONE;
        FrameShow(child, shown);
        if (!shown)
            return;
        TArray<uint16_t> part, line;
        // Builds from the inside out: the description goes as a literal into the part text, and
        // the coded part goes into the line. A part of PT_TEXT_NONE means the line text stands
        // alone and the listing's own words are left out.
        if (partText != PT_TEXT_NONE)
        {
            TextEncodeInto(&part, partText, TEXT_PARAM_LITERAL_FIRST, ILiteral(e.text), 0u);
            TextEncodeInto(&line, lineText, TEXT_PARAM_CODED_FIRST, part.Ptr(), 0u);
        }
        else
            TextEncodeIntoNoArgs(&line, lineText);
        CtlTextMlSetCodedText(child, line.Ptr());
    }

    // Works out the icon and stores it in m_state without touching a frame; others read it through
    // PT_SEARCH_ROW_MSG_STATE.
    void Icon()
    {
        m_state.icon = PtSearchRequestIcon(m_requests);
    }

    uint32_t m_searchId = 0;
    uint32_t m_requests = 0;
    uint32_t m_selected = 0;
    bool m_tip = false;
    PtSearchRowState m_state = {};
};

// ---- Category ---------------------------------------------------------------------------------

// Row a belongs after row b: b has the higher request rank, or the same and a smaller order key.
int IRowAfter(unsigned a, unsigned b)
{
    // The keys start at zero, so a frame that doesn't answer the message is still compared with
    // defined values.
    uint32_t ka[2] = {}, kb[2] = {};
    FrameSendMsg(a, PT_SEARCH_ROW_MSG_SORT_KEY, 0, (uintptr_t)ka);
    FrameSendMsg(b, PT_SEARCH_ROW_MSG_SORT_KEY, 0, (uintptr_t)kb);
    return PtSearchRowBefore(ka[0], ka[1], kb[0], kb[1]);
}

// Takes the request bits from the row frame and the language from the listing, so the row must
// exist before this is asked. A listing that is no longer in the search world fails the filter.
bool IRowPasses(unsigned row, uint32_t searchId)
{
    PtSearchRowState state = {};
    FrameSendMsg(row, PT_SEARCH_ROW_MSG_STATE, 0, (uintptr_t)&state);
    const PartySearchEntry* e = IListing(searchId);
    const PtSearchWorld& s = PtSearchWorldGet();
    return e && PtSearchPassesFilter(PtTerritoryIsTwo(), state.requests, s.prefFlag(PT_SEARCH_PREF_ALL_LANGUAGES),
                                     PtListingLanguage(*e), s.districtLanguage());
}

class CPtSearchCategory : public UiCtlInstance
{
public:
    // Builds the header and the list, then restores the open or closed state from the player's
    // preferences. The caption is set here too, so an empty category already has its name and
    // counts.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        m_category = *(const uint32_t*)createParam;
        const uint32_t name = PtSearchCategoryText(m_category);
        ASSERT_TEXT(name != PT_TEXT_NONE, "category");
        FrameCreate(m_frameId, SL_CATEGORY_HEADER_STYLES, PT_SEARCH_CAT_CHILD_HEADER, UiCtlGroupHeaderFrameProc,
                    (uintptr_t)TextEncodeString(name), nullptr);
        const unsigned list =
            FrameCreate(m_frameId, SL_CATEGORY_LIST_STYLES, PT_SEARCH_CAT_CHILD_LIST, CtlFrameListSelectProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
        // The stored flag means collapsed, the opposite of what the header and the list expect,
        // hence the negation in the next two calls.
        const bool collapsed = PtSearchWorldGet().prefFlag(PtSearchCategoryPref(m_category));
        FrameSendMsg(Header(), SL_HEADER_MSG_SET_OPEN, !collapsed, 0);
        FrameShow(list, !collapsed);
        Caption();
        Relayout();
    }

    // Handles the messages the page sends to one category. Messages that change a count also
    // refresh the caption, except PT_SEARCH_CAT_MSG_FILL, which leaves that to the sort that
    // follows.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned list = List();
        switch (hdr.msgId)
        {
            case PT_SEARCH_CAT_MSG_ADD:
            case PT_SEARCH_CAT_MSG_FILL:
                ASSERT_TEXT(wparam, "searchId");
                Add(*(const uint32_t*)wparam);
                // A fill adds many listings in a row, so the caption is not rebuilt for each one.
                // Whoever sends fills must send PT_SEARCH_CAT_MSG_SORT afterwards, or the header
                // keeps its old counts.
                if (hdr.msgId == PT_SEARCH_CAT_MSG_ADD)
                    Caption();
                break;
            case PT_SEARCH_CAT_MSG_CLEAR_REQUESTS:
            {
                // Clears all request bits and sets none. The second pass refreshes the rows
                // whether or not their bits changed, because colours and texts also depend on
                // which listing is the player's own.
                const PtSearchRequestChange clear = {0, 1, 0, 0xFFFFFFFF};
                ForRows([&](unsigned row, uint32_t) { FrameSendMsg(row, PT_SEARCH_ROW_MSG_REQUESTS, (uintptr_t)&clear, 0); });
                ForRows([](unsigned row, uint32_t) { FrameSendMsg(row, PT_SEARCH_ROW_MSG_REFRESH, 0, 0); });
                break;
            }
            case PT_SEARCH_CAT_MSG_OWN_SIZE:
                ForRows([](unsigned row, uint32_t) { FrameSendMsg(row, PT_SEARCH_ROW_MSG_SIZE, 0, 0); });
                break;
            case PT_SEARCH_CAT_MSG_SORT:
                FrameSendMsg(list, SL_FL_MSG_SET_SORT, (uintptr_t)IRowAfter, 0);
                Caption();
                break;
            case PT_SEARCH_CAT_MSG_SHOWN_COUNT:
                ASSERT_TEXT(lparam, "countUnfiltered");
                *(uint32_t*)lparam = m_shown;
                break;
            case PT_SEARCH_CAT_MSG_COUNTS:
                ASSERT_TEXT(lparam, "counts");
                ((uint32_t*)lparam)[0] = m_total;
                ((uint32_t*)lparam)[1] = m_shown;
                break;
            case PT_SEARCH_CAT_MSG_REMOVE:
            {
                ASSERT_TEXT(lparam, "wasRemoved");
                const uint32_t id = (uint32_t)wparam;
                const unsigned row = CtlFrameListGetItemFrameId(list, id);
                *(uint32_t*)lparam = row != 0;
                if (!row)
                    break;
                // Visibility must be read before the row is destroyed, as it decides whether
                // m_shown drops along with m_total. Removing a filtered-out row from 3 shown of 7
                // leaves 3 of 6; removing a shown one leaves 2 of 6.
                const bool shown = FrameIsShown(row);
                FrameSendMsg(list, SL_FL_MSG_DESTROY_ITEM, id, 0);
                --m_total;
                m_shown -= shown;
                Caption();
                break;
            }
            case PT_SEARCH_CAT_MSG_SELECT_FIRST:
            {
                // Code 0 reports that no row is shown, which works because search id 0 is never
                // listed. The caller may pass no lparam if it doesn't need the id.
                uint32_t code = 0;
                if (!CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_FIRST, 0, &code))
                    code = 0;
                if (code)
                    FrameSendMsg(list, SL_FL_MSG_SELECT, code, 0);
                if (lparam)
                    *(uint32_t*)lparam = code;
                break;
            }
            case PT_SEARCH_CAT_MSG_REQUESTS:
            {
                ASSERT_TEXT(wparam, "change");
                const PtSearchRequestChange& c = *(const PtSearchRequestChange*)wparam;
                const unsigned row = CtlFrameListGetItemFrameId(list, c.searchId);
                // The row must be here already; the page's Requests() checks that before it sends
                // the message.
                ASSERT_TEXT(row, "partyFrame");
                // The order matters: the row must hold its new bits before the list sorts it and
                // before Filter() asks for its state, since both read the bits back from the row.
                FrameSendMsg(row, PT_SEARCH_ROW_MSG_REQUESTS, wparam, 0);
                FrameSendMsg(list, SL_FL_MSG_SORT_ONE, c.searchId, 0);
                Filter(row, c.searchId);
                break;
            }
            case PT_SEARCH_CAT_MSG_SELECT:
                // Search id 0 clears the selection. An id that is not in this list is ignored and
                // leaves the current selection as it is.
                if (wparam)
                {
                    if (CtlFrameListGetItemFrameId(list, (uint32_t)wparam))
                        FrameSendMsg(list, SL_FL_MSG_SELECT, wparam, 0);
                }
                else
                    FrameSendMsg(list, SL_FL_MSG_CLEAR_SELECTION, 0, 0);
                break;
            case PT_SEARCH_CAT_MSG_CHANGED_ALL:
                ForRows([&](unsigned row, uint32_t) { FrameSendMsg(row, PT_SEARCH_ROW_MSG_CHANGED, wparam, 0); });
                break;
            case PT_SEARCH_CAT_MSG_REFILTER:
                // Recounts from 0 instead of adjusting, so the shown count is right whatever the
                // filter did before. Adding pass adds 1 for a row that is shown and 0 for one that
                // is not.
                m_shown = 0;
                ForRows(
                    [&](unsigned row, uint32_t id)
                    {
                        const bool pass = IRowPasses(row, id);
                        CtlFrameListShowItem(list, id, pass);
                        m_shown += pass;
                    });
                Caption();
                break;
            case PT_SEARCH_CAT_MSG_CHANGED:
            {
                ASSERT_TEXT(wparam && lparam, "found");
                // The page packs two values here: the search id, then the change mask. The answer
                // in lparam tells it whether the listing is in this category, and a 0 makes the
                // page list it anew.
                const uint32_t* change = (const uint32_t*)wparam;
                const unsigned row = CtlFrameListGetItemFrameId(list, change[0]);
                if (row)
                    FrameSendMsg(row, PT_SEARCH_ROW_MSG_CHANGED, change[1], 0);
                *(uint32_t*)lparam = row != 0;
                break;
            }
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == PT_SEARCH_CAT_CHILD_HEADER)
        {
            if (n.notifyId == SL_HEADER_NOTIFY_TOGGLE)
            {
                // The header reports 0 when it closes, and that is stored as collapsed = true.
                // This keeps the preference in the same sense as OnFrameCreate() reads it.
                PtSearchWorldGet().setPrefFlag(PtSearchCategoryPref(m_category), n.wparam == 0);
                FrameShow(List(), n.wparam != 0);
                Relayout();
            }
            return;
        }
        if (n.childCode != PT_SEARCH_CAT_CHILD_LIST)
            return;
        switch (n.notifyId)
        {
            // Selection and deselection become one notification to the page, with the search id
            // for a selected row and 0 for none.
            case SL_FL_NOTIFY_SELECTED: FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTION, n.wparam, 0); break;
            case SL_FL_NOTIFY_DESELECTED: FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTION, 0, 0); break;
            case SL_FL_NOTIFY_ITEM:
            {
                const CtlFrameListNotify* item = (const CtlFrameListNotify*)n.wparam;
                // A double click on a row is passed on as an activation without an id, so the
                // receiver has to ask for the current selection.
                if (item && item->notifyId == PT_SEARCH_ROW_NOTIFY_DOUBLE)
                    FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATE, 0, 0);
                break;
            }
            default: break;
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float header = FrameMeasure(Header(), {msg->availableWidth, 0}).y;
        // A collapsed list adds no height, which is what makes the category shrink to its header.
        const float rows = FrameIsShown(List()) ? FrameMeasure(List(), {msg->availableWidth, 0}).y : 0;
        msg->result = {msg->availableWidth, header + rows};
    }

    // The header across the top (y grows upward: the top edge is at the client's height), the
    // rows under it.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // The header is cut to the client height, so the list's height can't go negative. With a
        // client 100 high and a header of 20, the header sits at y = 80 and the list fills 0 to
        // 80.
        const float header = std::min(FrameMeasure(Header(), {l.clientWidth, 0}).y, l.clientHeight);
        FrameSetRect(Header(), {0, l.clientHeight - header}, {l.clientWidth, header});
        FrameSetRect(List(), {0, 0}, {l.clientWidth, l.clientHeight - header});
    }

private:
    unsigned Header() const { return FrameGetChild(m_frameId, PT_SEARCH_CAT_CHILD_HEADER); }
    unsigned List() const { return FrameGetChild(m_frameId, PT_SEARCH_CAT_CHILD_LIST); }

    // Opening or closing changes the category's own height, so the frame that stacks the
    // categories must be laid out again as well.
    void Relayout()
    {
        FrameRequestLayout(m_frameId);
        if (const unsigned parent = FrameGetParent(m_frameId))
            FrameRequestLayout(parent);
    }

    // Calls f(row, searchId) for the rows that are not being destroyed. The child code is the
    // search id because Add() creates the rows with it.
    template <class F> void ForRows(F f)
    {
        const unsigned list = List();
        for (unsigned row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); row;)
        {
            // The next row is fetched before f runs, so the walk doesn't depend on the current row
            // afterwards.
            const unsigned next = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, row);
            if (!FrameIsDestroying(row))
                f(row, FrameGetChildCode(row));
            row = next;
        }
    }

    void Add(uint32_t searchId)
    {
        const unsigned list = List();
        // A second row for the same id is refused before anything is counted, as it would throw
        // off both counts and make lookups by id ambiguous.
        if (CtlFrameListGetItemFrameId(list, searchId))
        {
            LogMsg(LOG_ERROR, "Party search: listing %u is listed already", searchId);
            return;
        }
        // The row copies the id out of this parameter while it is being created, so the address of
        // a local is enough.
        const unsigned row = CtlFrameListCreateItem(list, 0, searchId, PtSearchPartyProc, (uintptr_t)&searchId);
        if (!row)
            return;
        ++m_total;
        // The filter asks the row for its request bits, so this can only run once the row exists.
        // A row that fails is hidden but stays in m_total.
        if (IRowPasses(row, searchId))
            ++m_shown;
        else
            CtlFrameListShowItem(list, searchId, false);
    }

    // The row shown or hidden again by the filter; the counts and caption follow a change.
    void Filter(unsigned row, uint32_t searchId)
    {
        const bool pass = IRowPasses(row, searchId), shown = FrameIsShown(row);
        // Returning when nothing changed keeps m_shown from being counted twice for the same row.
        if (pass == shown)
            return;
        CtlFrameListShowItem(List(), searchId, pass);
        m_shown = pass ? m_shown + 1 : m_shown - 1;
        Caption();
    }

    void Caption()
    {
        TArray<uint16_t> name, caption;
        TextEncodeIntoNoArgs(&name, PtSearchCategoryText(m_category));
        // The filtered caption carries the shown count and then the total, for example 3 and 7,
        // and the other one just the total. Which applies is up to PtSearchCategoryCaption(), and
        // any other answer gets the plain caption.
        if (PtSearchCategoryCaption(m_shown, m_total) == SL_TEXT_CAPTION_FILTERED)
            TextEncodeInto(&caption, SL_TEXT_CAPTION_FILTERED, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_NUMBER_FIRST,
                           (unsigned)m_shown, TEXT_PARAM_NUMBER_FIRST + 1, (unsigned)m_total, 0u);
        else
            TextEncodeInto(&caption, SL_TEXT_CAPTION, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_NUMBER_FIRST,
                           (unsigned)m_total, 0u);
        FrameSendMsg(Header(), SL_HEADER_MSG_SET_NAME, (uintptr_t)caption.Ptr(), 0);
    }

    uint32_t m_category = 0;
    uint32_t m_total = 0;
    uint32_t m_shown = 0;
};

// ---- Column header ----------------------------------------------------------------------------

class CPtSearchColumns : public UiCtlInstance
{
public:
    // Child 0 is the band behind the captions, so caption i has the child code i + 1.
    // OnFrameLayout() relies on the same numbering.
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetTextStyle(m_frameId, SL_COLUMN_TEXT_STYLE);
        FrameCreate(m_frameId, 0, 0, UiCtlHeaderBandFrameProc, 0, nullptr);
        constexpr uint32_t kTexts[4] = {47766, 47767, 47768, 47769};
        for (uint32_t i = 0; i < 4; ++i)
        {
            const unsigned caption =
                FrameCreate(m_frameId, i == 0 || i == 3 ? 0x82000 : 0x84000, i + 1, CtlTextProc, 0, nullptr);
            CtlTextSetCodedText(caption, TextEncodeString(kTexts[i]));
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {msg->availableWidth, FrameTextStyleGetHeight(SL_COLUMN_TEXT_STYLE) + 6};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
        const float widths[3] = {SL_NAME_WIDTH, SL_SIZE_WIDTH, SL_DISTRICT_WIDTH};
        float x = SL_COLUMN_INDENT;
        for (uint32_t i = 0; i < 4; ++i)
        {
            // The first three captions have fixed widths and the last takes what is left, but not
            // less than 0. With a client width of 500 they start at 38, 240, 292 and 354, and the
            // last one is 146 wide.
            const float w = i < 3 ? widths[i] : std::max(l.clientWidth - x, 0.0f);
            FrameSetRect(FrameGetChild(m_frameId, i + 1), {x, 0}, {w, l.clientHeight});
            x += w + SL_COLUMN_GAP;
        }
    }
};

uintptr_t IColumnsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchColumns>(hdr, wparam, lparam);
}

// ---- Page -------------------------------------------------------------------------------------

class CPtSearchPartyList : public UiCtlInstance
{
public:
    // Creates the frames, fills the categories, sorts them, picks a first selection and only then
    // registers for the search broadcasts. The view must exist before Categories() is called,
    // because the list of categories is the view's page frame.
    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0, PT_SEARCH_LIST_CHILD_HEADER, IColumnsProc, 0, nullptr);
        const CtlViewCreate page = {SL_VIEW_PAGE_STYLES, CtlFrameListProc, 0};
        FrameCreate(m_frameId, SL_VIEW_STYLES, PT_SEARCH_LIST_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        const unsigned categories = Categories();
        for (unsigned at = 0; at < PT_SEARCH_CATEGORIES; ++at)
        {
            const uint32_t category = PtSearchCategoryAt(at);
            // The item code is the category number, not its position, so Category() finds the
            // frame whatever order PtSearchCategoryAt() gives. A category starts hidden and is
            // shown by ShowByCount() once it has a row to show.
            CtlFrameListCreateItem(categories, 0, category, PtSearchCategoryProc, (uintptr_t)&category);
            CtlFrameListShowItem(categories, category, false);
        }
        const PtSearchWorld& s = PtSearchWorldGet();
        unsigned cursor = 0;
        while (const PartySearchEntry* e = s.iterate(&cursor))
            AddListing(*e, PT_SEARCH_CAT_MSG_FILL);
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
            FrameSendMsg(Category(c), PT_SEARCH_CAT_MSG_SORT, 0, 0);
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
        {
            const unsigned category = Category(c);
            if (!FrameIsShown(category))
                continue;
            uint32_t id = 0;
            // While this is set, OnFrameNotify() ignores the selection the category reports.
            // Select() below then records it once, without notifying the parent while the page is
            // still being created.
            m_selecting = true;
            FrameSendMsg(category, PT_SEARCH_CAT_MSG_SELECT_FIRST, 0, (uintptr_t)&id);
            m_selecting = false;
            if (id)
            {
                Select(c, id, false);
                break;
            }
        }
        for (const uint32_t msg : {PT_MSG_SEARCH_ADDED, PT_MSG_SEARCH_OWN, PT_MSG_SEARCH_REQUEST_IN,
                                   PT_MSG_SEARCH_REQUEST_GONE, PT_MSG_SEARCH_REQUEST_OUT, PT_MSG_SEARCH_REMOVED,
                                   PT_MSG_SEARCH_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // For the search broadcasts, wparam points at an array of words. An added or changed
        // listing has a pointer to its entry in word 0, while the removal and request messages
        // have the search id itself there.
        const uintptr_t* payload = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case PT_SEARCH_LIST_MSG_SELECTION:
                ASSERT_TEXT(lparam, "selection");
                *(uint32_t*)lparam = m_selected;
                break;
            case PT_SEARCH_LIST_MSG_OWN_SIZE:
                ForCategories([&](unsigned c) { FrameSendMsg(c, PT_SEARCH_CAT_MSG_OWN_SIZE, wparam, 0); });
                break;
            case PT_SEARCH_LIST_MSG_REFILTER: Refilter(); break;
            case PT_MSG_SEARCH_ADDED:
                if (payload && payload[0])
                    AddListing(*(const PartySearchEntry*)payload[0], PT_SEARCH_CAT_MSG_ADD);
                return false;
            case PT_MSG_SEARCH_OWN:
                // The old requests belong to the player's previous listing, so they are dropped on
                // all rows first. The filter takes request bits into account, which is why
                // Refilter() has to come after.
                ForCategories([](unsigned c) { FrameSendMsg(c, PT_SEARCH_CAT_MSG_CLEAR_REQUESTS, 0, 0); });
                Refilter();
                return false;
            case PT_MSG_SEARCH_REMOVED:
                if (payload)
                    RemoveListing((uint32_t)payload[0]);
                return false;
            case PT_MSG_SEARCH_CHANGED:
                if (payload && payload[0])
                    Changed(*(const PartySearchEntry*)payload[0], (uint32_t)payload[1]);
                return false;
            case PT_MSG_SEARCH_REQUEST_IN:
            case PT_MSG_SEARCH_REQUEST_GONE:
            case PT_MSG_SEARCH_REQUEST_OUT:
                if (payload)
                    Requests(hdr.msgId, (uint32_t)payload[0]);
                return false;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Selection changes the page causes itself are skipped through m_selecting. Without that,
        // clearing the old category would come back here as a lost selection.
        if (n.childCode != PT_SEARCH_LIST_CHILD_VIEW || n.notifyId != SL_FL_NOTIFY_ITEM || !n.wparam || m_selecting)
            return;
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        if (item.notifyId == PT_SEARCH_NOTIFY_ACTIVATE)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_ACTIVATE, 0, 0);
        else if (item.notifyId == PT_SEARCH_NOTIFY_SELECTION)
        {
            const uint32_t id = (uint32_t)item.wparam;
            if (id)
                Select(item.itemCode, id, true);
            else if (item.itemCode == m_category && m_selected)
            {
                // The selected row went away or was deselected.
                m_selected = 0;
                m_category = SL_NO_CATEGORY;
                FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTION, 0, 0);
            }
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The header's and the view's heights are added and the wider of the two sets the width.
        const unsigned header = FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_HEADER);
        const Vec2 h = FrameMeasure(header, {msg->availableWidth, 0});
        const Vec2 v = FrameMeasure(FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_VIEW), {msg->availableWidth, 0});
        msg->result = {std::max(h.x, v.x), h.y + v.y};
    }

    // The column header across the top, the categories' view under it.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned header = FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_HEADER);
        const float h = std::min(FrameMeasure(header, {l.clientWidth, 0}).y, l.clientHeight);
        FrameSetRect(header, {0, l.clientHeight - h}, {l.clientWidth, h});
        FrameSetRect(FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_VIEW), {0, 0}, {l.clientWidth, l.clientHeight - h});
    }

private:
    // The categories are children of the view's page, not of this frame, so they are reached
    // through the view each time.
    unsigned Categories() const
    {
        return CtlViewGetPageFrame(FrameGetChild(m_frameId, PT_SEARCH_LIST_CHILD_VIEW));
    }

    unsigned Category(uint32_t category) const { return CtlFrameListGetItemFrameId(Categories(), category); }

    template <class F> void ForCategories(F f)
    {
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
            if (const unsigned frame = Category(c))
                f(frame);
    }

    // Hides a category that has no shown row, even if it still holds filtered ones. Call it after
    // anything that can change a category's shown count.
    void ShowByCount(uint32_t category)
    {
        uint32_t shown = 0;
        FrameSendMsg(Category(category), PT_SEARCH_CAT_MSG_SHOWN_COUNT, 0, (uintptr_t)&shown);
        CtlFrameListShowItem(Categories(), category, shown != 0);
    }

    void AddListing(const PartySearchEntry& e, uint32_t msg)
    {
        const uint32_t category = PtListingCategory(e);
        // The range is tested before the lookup, so a category number out of range ends in the
        // error below.
        const unsigned frame = category < PT_SEARCH_CATEGORIES ? Category(category) : 0;
        if (!e.entryId)
        {
            // Search id 0 means none everywhere: such a listing cannot be shown or selected.
            LogMsg(LOG_ERROR, "Party search: a listing without a search id is not listed");
            return;
        }
        if (!frame)
        {
            LogMsg(LOG_ERROR, "Party search: listing %u has no category %u", e.entryId, category);
            return;
        }
        // The message takes a pointer to a plain uint32_t, so the id is copied into a local of
        // that type.
        const uint32_t id = e.entryId;
        FrameSendMsg(frame, msg, (uintptr_t)&id, 0);
        ShowByCount(category);
    }

    // The category that held the listing; SL_NO_CATEGORY when none did.
    uint32_t RemoveListing(uint32_t searchId)
    {
        // Asks the categories one by one instead of reading the category from the entry, because a
        // changed entry may already name a different category from the one its row is in.
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
        {
            uint32_t removed = 0;
            FrameSendMsg(Category(c), PT_SEARCH_CAT_MSG_REMOVE, searchId, (uintptr_t)&removed);
            if (removed)
            {
                ShowByCount(c);
                return c;
            }
        }
        return SL_NO_CATEGORY;
    }

    // Sends the change to the category the entry names now. If that category doesn't have the row,
    // the listing has moved: with its row in category 1 and the entry now saying 2, category 2
    // answers 0, so the row is removed from 1 and created in 2.
    void Changed(const PartySearchEntry& e, uint32_t mask)
    {
        const uint32_t category = PtListingCategory(e);
        uint32_t found = 0;
        if (category < PT_SEARCH_CATEGORIES)
        {
            const uint32_t change[2] = {e.entryId, mask};
            FrameSendMsg(Category(category), PT_SEARCH_CAT_MSG_CHANGED, (uintptr_t)change, (uintptr_t)&found);
        }
        const bool own = IIsOwn(e.entryId);
        if (!found || (own && (mask & PT_LISTING_CHANGED_CATEGORY)))
        {
            // This must be read before the removal, because destroying the selected row can report
            // a lost selection and reset m_selected.
            const bool wasSelected = m_selected == e.entryId;
            RemoveListing(e.entryId);
            AddListing(e, PT_SEARCH_CAT_MSG_ADD);
            if (wasSelected)
                Select(category, e.entryId, true);
        }
        // The descriptions of all listings are compared with the player's own party option, so a
        // change to the player's own flags has to reach the rows in all categories.
        if (own && (mask & PT_LISTING_CHANGED_FLAGS))
            ForCategories([](unsigned c) { FrameSendMsg(c, PT_SEARCH_CAT_MSG_CHANGED_ALL, PT_LISTING_CHANGED_FLAGS, 0); });
    }

    // Turns a request broadcast into set and clear masks. An incoming or outgoing request adds its
    // bit and keeps the other, while a request that is gone clears all bits, in both directions.
    void Requests(uint32_t msg, uint32_t searchId)
    {
        const PartySearchEntry* e = IListing(searchId);
        if (!e || PtListingCategory(*e) >= PT_SEARCH_CATEGORIES)
        {
            LogMsg(LOG_ERROR, "Party search: requests of listing %u, which is not listed", searchId);
            return;
        }
        PtSearchRequestChange change = {searchId, 1, 0, 0};
        if (msg == PT_MSG_SEARCH_REQUEST_IN)
            change.set = PT_REQUEST_FROM;
        else if (msg == PT_MSG_SEARCH_REQUEST_OUT)
            change.set = PT_REQUEST_TO;
        else
            change.clear = 0xFFFFFFFF;
        const uint32_t category = PtListingCategory(*e);
        // Looks into the category's list directly, since the category asserts on a request change
        // for a row it doesn't have. Here that case is logged and dropped instead.
        if (!CtlFrameListGetItemFrameId(FrameGetChild(Category(category), PT_SEARCH_CAT_CHILD_LIST), searchId))
        {
            LogMsg(LOG_ERROR, "Party search: listing %u is not in its category", searchId);
            return;
        }
        FrameSendMsg(Category(category), PT_SEARCH_CAT_MSG_REQUESTS, (uintptr_t)&change, 0);
        // New request bits can make a row pass or fail the filter, so the category itself may have
        // to appear or go.
        ShowByCount(category);
    }

    void Refilter()
    {
        ForCategories([](unsigned c) { FrameSendMsg(c, PT_SEARCH_CAT_MSG_REFILTER, 0, 0); });
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
            ShowByCount(c);
    }

    // Makes one row the selection of the whole page. Each category list keeps a selection of its
    // own, so the old category has to be cleared by hand. Going from listing 12 in category 0 to
    // 40 in category 2 sends 40 to category 2 and 0 to category 0, and then stores 40 and 2.
    void Select(uint32_t category, uint32_t searchId, bool notify)
    {
        if (category == m_category && searchId == m_selected)
            return;
        m_selecting = true;
        if (category < PT_SEARCH_CATEGORIES)
            FrameSendMsg(Category(category), PT_SEARCH_CAT_MSG_SELECT, searchId, 0);
        // Skipped when both rows are in the same category, since clearing it would undo the
        // selection just made. m_category must still hold the old value here, so it is stored
        // afterwards.
        if (m_category < PT_SEARCH_CATEGORIES && m_category != category)
            FrameSendMsg(Category(m_category), PT_SEARCH_CAT_MSG_SELECT, 0, 0);
        m_selecting = false;
        m_selected = searchId;
        m_category = category;
        // The parent hears of it after the fields are set, so if it asks for the selection while
        // handling this, it gets the new one.
        if (notify)
            FrameNotifyParent(m_frameId, PT_SEARCH_NOTIFY_SELECTION, searchId, 0);
    }

    // The selected search id, or 0 for none. It changes together with m_category, which says which
    // category list holds that row.
    uint32_t m_selected = 0;
    uint32_t m_category = SL_NO_CATEGORY;
    bool m_selecting = false;
};

} // namespace

// Frame proc for both list rows and their tooltips; the tip style on the frame decides which one
// the instance becomes. Its create parameter must point at a search id.
uintptr_t PtSearchPartyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchParty>(hdr, wparam, lparam);
}

// Frame proc for one category. Its create parameter must point at the category number, and
// creation asserts if that number has no name text.
uintptr_t PtSearchCategoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchCategory>(hdr, wparam, lparam);
}

// Frame proc for the whole page. It needs no create parameter, as the listings are read from the
// search world.
uintptr_t PtSearchPartyListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPtSearchPartyList>(hdr, wparam, lparam);
}
