// The observer's game list: categories of games in a scrolling view, each a collapsible header
// over its rows, and the card of the selected game below them.
#include "Vy/Ui/Observe/ObLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiCtlMissionImage.h"
#include "Vy/Ui/Controls/UiTabard.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiGame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{

// Message and notification numbers have meaning only for the control they go to or come from, so
// values repeat: 86 destroys an item when sent to a list but sets the open state when sent to a
// header, and 7 is both an item's notification and a header's toggle. That is why the notify
// handlers look at the child code before the notification id.
enum : uint32_t
{
    VIEW_STYLES = 0x20000,
    CARD_STYLES = 0x300,
    GAMES_STYLES = 0x300,
    TEXT_STYLES = 0xA0000,
    VERSUS_STYLES = 0xA4000,
    EVENT_TEXT_STYLE = 7,
    TEAM_TEXT_STYLE = 8,
    LIST_MSG_CLEAR = 84,
    LIST_MSG_DESTROY_ITEM = 86,
    LIST_MSG_SORT_ALL = 94,
    LIST_MSG_SORT_ONE = 95,
    LIST_MSG_SET_SORT = 98,
    LIST_MSG_CLEAR_SELECTION = 100,
    LIST_MSG_SELECT = 102,
    LIST_NOTIFY_ITEM = 7,
    LIST_NOTIFY_SELECTED = 9,
    HEADER_MSG_SET_OPEN = 86,
    HEADER_NOTIFY_TOGGLED = 7,
    TEXT_VERSUS = 833,
    TEXT_NO_SECOND_TEAM = 834,
    TEXT_TEAMS = 835,
    TEXT_ONE_TEAM_TITLE = 3,
    TEXT_RUNNING = 829,
    CARD_TIMER = 0,
    COLOUR_PLAIN = 0xFFF0F0F0,
    COLOUR_SELECTED = 0xFFFFEAB8,
    NEUTRAL_TEAM_COLOUR = 7,
};
// The card's timer runs at half a minute, shorter than the minute it counts, so the shown time
// changes soon after a minute has passed.
constexpr float CARD_TIMER_SECONDS = 30, MINUTE_MS = 60000, PAD = 4, TABARD_WIDTH = 32,
                TABARD_HEIGHT = 64, MAP_IMAGE_SIDE = 64;

// The entries' icons, open while an entry exists.
HFrameImageList s_entryIcons;

// Passed by address from CObList's stack while a category is being created. The category has to
// take what it needs in OnFrameCreate and must not keep the pointer.
struct ICategoryCreate
{
    uint32_t code;
    ObCaption caption;
};

// Games are looked up by key each time they are needed. No class here keeps a game pointer between
// messages, so a game that has left the world shows up as null and not as a stale pointer.
const MissionObserveGame* IGame(uint32_t key)
{
    return ObWorldGet().find(key);
}

// The name of team t (0 or 1) of a game, as a literal text.
const uint16_t* ITeamName(TArray<uint16_t>* buffer, const MissionObserveGame& g, unsigned t)
{
    // A missing name, or one that TextIsPlainLiteral refuses, is shown as empty text.
    const char16_t* name =
        g.teams[t].name && TextIsPlainLiteral(g.teams[t].name) ? g.teams[t].name : u"";
    // The encoded name goes into the caller's buffer. Callers that nest two names in one text
    // therefore give each its own buffer and keep both alive until the outer text is encoded.
    return TextEncodeInto(buffer, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, name, 0u);
}

// ---- Entry --------------------------------------------------------------------------------------

class CObEntry : public UiCtlInstance
{
public:
    // The game is read only during creation, to choose which children exist and what they say.
    // Later changes to the game do not reach the row; a selected row changes just its colour and
    // selection frame.
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "game");
        const MissionObserveGame& g = *(const MissionObserveGame*)createParam;
        const uint32_t icon = ObGameIcon(g);
        // The icon child is left out when the game has no icon or the image list is not open.
        // Place takes the child's absence as the sign to start the text at the left edge.
        if (icon != OB_NO_ICON && s_entryIcons)
        {
            const CtlImageListRec image = {s_entryIcons, icon};
            FrameCreate(m_frameId, 0, OB_ENTRY_CHILD_ICON, CtlImageListProc, (uintptr_t)&image, u"Icon");
        }
        const unsigned select =
            FrameCreate(m_frameId, 0, OB_ENTRY_CHILD_SELECT, GmCtlSelectionProc, 0, u"Select");
        FrameSetDepth(select, -2);
        FrameSetMouseFlags(select, 0, 0xFFFFFFFF);
        const uint32_t event = ObGameEvent(g);
        // Only events 1 to 24 get a line of their own above the title. For the others the child is
        // never created, and Place skips it.
        const bool special = event >= 1 && event <= 24;
        if (special)
        {
            const unsigned text = FrameCreate(m_frameId, TEXT_STYLES, OB_ENTRY_CHILD_EVENT,
                                              CtlTextProc, 0, u"TxtEvent");
            FrameSetTextStyle(text, EVENT_TEXT_STYLE);
            CtlTextSetCodedText(text, TextEncodeString(ObEventName(event)));
        }
        const unsigned title = FrameCreate(m_frameId, special ? (uint32_t)TEXT_STYLES : 0x20000u,
                                           OB_ENTRY_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
        TArray<uint16_t> first, second, text;
        // teamCount is tested along with the kind so that teams[0] and teams[1] are read only if
        // the game has them. A kind 2 game with one team fails both tests and gets the general
        // title; a kind 1 game with one team gets its name against the text for no second team.
        if (ObGameTeamKind(g) == 2 && g.teamCount >= 2)
            TextEncodeInto(&text, TEXT_TEAMS, TEXT_PARAM_CODED_FIRST, ITeamName(&first, g, 0),
                           TEXT_PARAM_CODED_FIRST + 1, ITeamName(&second, g, 1), 0u);
        else if (ObGameTeamKind(g) == 1 && g.teamCount >= 1)
            TextEncodeInto(&text, TEXT_TEAMS, TEXT_PARAM_CODED_FIRST, ITeamName(&first, g, 0),
                           TEXT_PARAM_CODED_FIRST + 1,
                           TextEncodeIntoNoArgs(&second, TEXT_NO_SECOND_TEAM), 0u);
        else
            TextEncodeIntoNoArgs(&text, TEXT_ONE_TEAM_TITLE);
        CtlTextSetCodedText(title, text.Ptr());
        // Sent last because SetColour addresses the title child, which has to exist by then.
        SetColour(COLOUR_PLAIN);
    }

    // Selection arrives from outside as a message; this is where the row's look follows it.
    // Returning false leaves any other message unhandled here.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != OB_ENTRY_MSG_DESELECT && hdr.msgId != OB_ENTRY_MSG_SELECT)
            return false;
        const bool selected = hdr.msgId == OB_ENTRY_MSG_SELECT;
        SetColour(selected ? COLOUR_SELECTED : COLOUR_PLAIN);
        FrameSendMsg(FrameGetChild(m_frameId, OB_ENTRY_CHILD_SELECT), GM_SELECTION_MSG_SELECT,
                     selected, 0);
        *result = 0;
        return true;
    }

    // The row only reports the press to its parent, as a click or as the second press of a double
    // click. It does not mark itself selected; that waits for OB_ENTRY_MSG_SELECT.
    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        FrameNotifyParent(m_frameId,
                          (m.flags & FRAME_MOUSE_FLAG_DOUBLE) ? OB_ENTRY_NOTIFY_DOUBLE
                                                              : OB_ENTRY_NOTIFY_CLICK,
                          0, 0);
    }

    void OnFrameMouseHover(bool entered) override
    {
        FrameSendMsg(FrameGetChild(m_frameId, OB_ENTRY_CHILD_SELECT), GM_SELECTION_MSG_HIGHLIGHT,
                     entered, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        // Measuring and layout run the same Place, so the height asked for matches the one used as
        // long as the width is the same. -1 is the sign to measure only; a real height of 0 would
        // still place the children.
        m->result = {m->availableWidth, Place(m->availableWidth, -1)};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // The selection frame covers the whole row and is set here because Place deals only with
        // the icon and the texts.
        FrameSetRect(FrameGetChild(m_frameId, OB_ENTRY_CHILD_SELECT), {0, 0},
                     {l.clientWidth, l.clientHeight});
        Place(l.clientWidth, l.clientHeight);
    }

private:
    void SetColour(uint32_t colour)
    {
        FrameSendMsg(FrameGetChild(m_frameId, OB_ENTRY_CHILD_TITLE), CTLTEXT_MSG_SET_COLOR, colour,
                     0);
    }

    // The icon at the left, the event line over the title right of it, all inset; height < 0
    // only measures.
    float Place(float width, float height)
    {
        const unsigned icon = FrameGetChild(m_frameId, OB_ENTRY_CHILD_ICON);
        // With an icon the text starts after the icon and a pad on each side of it; without one,
        // after a single pad.
        const float left = icon ? 2 * PAD + OB_ENTRY_ICON_SIDE : PAD;
        float used = PAD;
        for (const uint32_t code : {OB_ENTRY_CHILD_EVENT, OB_ENTRY_CHILD_TITLE})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            // Clamped so that a row narrower than its insets does not measure text at a negative
            // width.
            const float w = std::max(width - left - PAD, 0.0f);
            const float h = FrameMeasure(child, {w, 0}).y;
            // Positions count up from the bottom edge, while `used` counts down from the top. In a
            // row 50 high with two lines of 14, the first has its bottom at 50 - 4 - 14 = 32 and
            // the second at 50 - 18 - 14 = 18.
            if (height >= 0)
                FrameSetRect(child, {left, height - used - h}, {w, h});
            used += h;
        }
        // The row is as tall as the taller of the text block and the padded icon, so a short title
        // does not cut the icon off.
        const float total = std::max(used + PAD, icon ? OB_ENTRY_ICON_SIDE + 2 * PAD : 0.0f);
        if (icon && height >= 0)
            FrameSetRect(icon, {PAD, (height - OB_ENTRY_ICON_SIDE) / 2}, {OB_ENTRY_ICON_SIDE, OB_ENTRY_ICON_SIDE});
        return total;
    }
};

// ---- Category -----------------------------------------------------------------------------------

int IGameAfter(unsigned a, unsigned b)
{
    // Rows are created with the game's key as their item code, so the child code of a row's frame
    // leads back to its game.
    const MissionObserveGame* left = IGame(FrameGetChildCode(a));
    const MissionObserveGame* right = IGame(FrameGetChildCode(b));
    // A game no longer in the world counts as equal to its neighbour, as do two games with the
    // same minutes.
    if (!left || !right)
        return 0;
    // Nonzero when the first game has been running longer: 12 minutes against 5 gives 1, and 5
    // against 12 gives 0.
    return left->minutes > right->minutes;
}

// One category: a header that can be folded over a list of game rows. CObList sends it messages to
// add, remove, select and report games. It passes selection, double clicks and folding back up as
// notifications, and it remembers the folded state in the world's preference flags where its code
// has one.
class CObCategory : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "createParam");
        const ICategoryCreate& c = *(const ICategoryCreate*)createParam;
        // Kept because the code also picks the preference flag, both here and in Expand.
        m_code = c.code;
        const unsigned header =
            FrameCreate(m_frameId, 0x300, OB_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderFrameProc,
                        (uintptr_t)TextEncodeStringArgs(c.caption.text, TEXT_PARAM_NUMBER_FIRST,
                                                        c.caption.number, 0),
                        nullptr);
        // The preference stores "collapsed", so an unset flag means open. Codes without a flag are
        // sorted out first, since adding such a code to OB_PREF_COLLAPSED_FIRST would address a
        // flag that is not theirs; those categories start open every time.
        const bool expanded =
            !ObCategoryHasFlag(m_code) || !ObWorldGet().prefFlag(OB_PREF_COLLAPSED_FIRST + m_code);
        FrameSendMsg(header, HEADER_MSG_SET_OPEN, expanded, 0);
        const unsigned games = FrameCreate(m_frameId, GAMES_STYLES, OB_CATEGORY_CHILD_GAMES,
                                           CtlFrameListSelectProc, 0, nullptr);
        FrameSetMouseFlags(games, 0, 0xFFFFFFFF);
        // The comparison is set before any row exists, so that the LIST_MSG_SORT_ONE sent after
        // each addition has an order to work with.
        FrameSendMsg(games, LIST_MSG_SET_SORT, (uintptr_t)IGameAfter, 0);
        // The opening state is applied directly and not through Expand, which would write the
        // preference back and notify the parent during creation.
        FrameShow(games, expanded);
        m_expanded = expanded;
    }

    // Answers to queries go through the pointer in lparam; *result is 0 for every message handled
    // here. Unknown messages return false and leave *result alone.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned games = FrameGetChild(m_frameId, OB_CATEGORY_CHILD_GAMES);
        switch (hdr.msgId)
        {
            case OB_CATEGORY_MSG_CLEAR_SELECTION:
                FrameSendMsg(games, LIST_MSG_CLEAR_SELECTION, 0, 0);
                break;
            case OB_CATEGORY_MSG_ADD:
            {
                const MissionObserveGame* g = (const MissionObserveGame*)wparam;
                // A key that already has a row is ignored, so sending the same game twice is
                // harmless, but it does not refresh the row either.
                if (!g || CtlFrameListGetItemFrameId(games, g->gameKey))
                    break;
                CtlFrameListCreateItem(games, 0, g->gameKey, ObGameEntryProc, (uintptr_t)g);
                // Only the new row needs placing. IGameAfter finds games through the world, so the
                // game should be there before it is added; otherwise it compares as equal to the
                // rest and gets no proper place.
                FrameSendMsg(games, LIST_MSG_SORT_ONE, g->gameKey, 0);
                break;
            }
            case OB_CATEGORY_MSG_KEYS:
            {
                ASSERT_TEXT(lparam, "gameKeys");
                // The filter works on the whole category: OB_KEYS_EXPANDED skips a folded one,
                // OB_KEYS_COLLAPSED an open one, and any other value takes both kinds.
                if ((wparam == OB_KEYS_EXPANDED && !m_expanded) ||
                    (wparam == OB_KEYS_COLLAPSED && m_expanded))
                    break;
                // Keys are appended and the vector is not cleared, because CObList passes the same
                // vector to one category after another. Clearing it is up to the first sender.
                std::vector<uint32_t>& keys = *(std::vector<uint32_t>*)lparam;
                uint32_t code = 0;
                // `code` is both the cursor and the result: each step asks for the item after the
                // last code and receives the next one in the same variable.
                for (unsigned item =
                         CtlFrameListGetRelatedItem(games, CTL_FRAMELIST_FIRST, 0, &code);
                     item;
                     item = CtlFrameListGetRelatedItem(games, CTL_FRAMELIST_AFTER, code, &code))
                    keys.push_back(code);
                break;
            }
            case OB_CATEGORY_MSG_EMPTY:
                ASSERT_TEXT(lparam, "isEmpty");
                *(bool*)lparam =
                    !CtlFrameListGetRelatedItem(games, CTL_FRAMELIST_FIRST, 0, nullptr);
                break;
            case OB_CATEGORY_MSG_SELECTED:
            {
                // 0 is the answer for no selection, so 0 cannot serve as a game's key.
                ASSERT_TEXT(lparam, "selectedGameKey");
                uint32_t code = 0;
                *(uint32_t*)lparam = CtlFrameListGetSelection(games, &code) ? code : 0;
                break;
            }
            case OB_CATEGORY_MSG_REMOVE:
                // CObList::Remove sends the key to all categories, so most often the row is not
                // here; the test keeps the list from being told to destroy an item it does not
                // have.
                if (CtlFrameListGetItemFrameId(games, (uint32_t)wparam))
                    FrameSendMsg(games, LIST_MSG_DESTROY_ITEM, wparam, 0);
                break;
            case OB_CATEGORY_MSG_SELECT_FIRST:
            {
                // Stays 0 when the list is empty. Nothing is selected then, and the caller gets 0
                // if it asked for the key.
                uint32_t code = 0;
                CtlFrameListGetRelatedItem(games, CTL_FRAMELIST_FIRST, 0, &code);
                if (code)
                    FrameSendMsg(games, LIST_MSG_SELECT, code, 0);
                // The key is optional for the caller, unlike the pointers of the query messages
                // above, which are asserted.
                if (lparam)
                    *(uint32_t*)lparam = code;
                break;
            }
            default:
                return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == OB_CATEGORY_CHILD_HEADER)
        {
            if (n.notifyId == HEADER_NOTIFY_TOGGLED)
                Expand(n.wparam != 0);
            return;
        }
        if (n.childCode != OB_CATEGORY_CHILD_GAMES)
            return;
        // A row's notification arrives wrapped: wparam points to a CtlFrameListNotify that holds
        // the row's own id. Only the double click is passed on. For LIST_NOTIFY_SELECTED wparam is
        // the selected key itself, not a pointer, so the two cases must not be mixed.
        if (n.notifyId == LIST_NOTIFY_ITEM && n.wparam &&
            ((const CtlFrameListNotify*)n.wparam)->notifyId == OB_ENTRY_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, OB_CATEGORY_NOTIFY_DOUBLE, 0, 0);
        else if (n.notifyId == LIST_NOTIFY_SELECTED)
            FrameNotifyParent(m_frameId, OB_CATEGORY_NOTIFY_SELECTED, n.wparam, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = {m->availableWidth, Place(m->availableWidth, -1)};
    }
    void OnFrameLayout(const FrameMsgLayout& l) override { Place(l.clientWidth, l.clientHeight); }

private:
    // Runs when the user toggles the header. It keeps four things in step: m_expanded, the stored
    // preference, the header's open state and the visibility of the games.
    void Expand(bool expanded)
    {
        m_expanded = expanded;
        // Stored inverted, to match the way OnFrameCreate reads it.
        if (ObCategoryHasFlag(m_code))
            ObWorldGet().setPrefFlag(OB_PREF_COLLAPSED_FIRST + m_code, !expanded);
        FrameSendMsg(FrameGetChild(m_frameId, OB_CATEGORY_CHILD_HEADER), HEADER_MSG_SET_OPEN,
                     expanded, 0);
        FrameShow(FrameGetChild(m_frameId, OB_CATEGORY_CHILD_GAMES), expanded);
        // Folding changes this frame's height, so the frame itself and the list that stacks the
        // categories both need a new layout.
        FrameRequestLayout(m_frameId);
        FrameRequestLayout(FrameGetParent(m_frameId));
        FrameNotifyParent(m_frameId, OB_CATEGORY_NOTIFY_EXPANDED, expanded, 0);
    }

    // The header across the top and the games below it while shown; height < 0 only measures.
    // A header without a form of its own measures nothing: it takes a text line and a little.
    float Place(float width, float height)
    {
        float used = 0;
        for (const uint32_t code : {OB_CATEGORY_CHILD_HEADER, OB_CATEGORY_CHILD_GAMES})
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // This is how folding saves room: a hidden games list adds no height, which leaves the
            // header alone.
            if (!child || !FrameIsShown(child))
                continue;
            // Only the header has a minimum. If it measures 0 and its text line is 14 high, it
            // gets 14 + 2 * 4 = 22.
            const float least =
                code == OB_CATEGORY_CHILD_HEADER ? FrameGetTextHeight(child) + 2 * PAD : 0;
            const float h = std::max(FrameMeasure(child, {width, 0}).y, least);
            if (height >= 0)
                FrameSetRect(child, {0, height - used - h}, {width, h});
            used += h;
        }
        return used;
    }

    uint32_t m_code = OB_CATEGORY_OTHER + 1;
    // Mirrors the visibility of the games list, so the key filter need not ask the frame.
    bool m_expanded = true;
};

// ---- Card ---------------------------------------------------------------------------------------

class CObCard : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // The frame's name is chosen by using the code as a truth value, which fits only while
        // OB_CARD_CHILD_TEAM1 is 0 and OB_CARD_CHILD_TEAM2 is not.
        for (const uint32_t code : {OB_CARD_CHILD_TEAM1, OB_CARD_CHILD_TEAM2})
            FrameSetTextStyle(FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextProc, 0,
                                          code ? u"TxtTeam2" : u"TxtTeam1"),
                              TEAM_TEXT_STYLE);
        const unsigned versus = FrameCreate(m_frameId, VERSUS_STYLES, OB_CARD_CHILD_VERSUS,
                                            CtlTextProc, 0, u"TxtVersus");
        CtlTextSetCodedText(versus, TextEncodeString(TEXT_VERSUS));
        FrameSetDepth(
            FrameCreate(m_frameId, 0, OB_CARD_CHILD_TABARD1, UiTabardProc, 0, u"TabardTeam1"), -2);
        FrameSetDepth(
            FrameCreate(m_frameId, 0, OB_CARD_CHILD_TABARD2, UiTabardProc, 0, u"TabardTeam2"), -1);
        FrameSetTextStyle(FrameCreate(m_frameId, TEXT_STYLES, OB_CARD_CHILD_MISSION, CtlTextProc, 0,
                                      u"TxtMission"),
                          EVENT_TEXT_STYLE);
        FrameCreate(m_frameId, TEXT_STYLES, OB_CARD_CHILD_TIME, CtlTextProc, 0, u"TxtTime");
        FrameCreate(m_frameId, UI_MISSION_IMAGE_STYLE_NO_PANEL | UI_MISSION_IMAGE_STYLE_NO_CAPTION, OB_CARD_CHILD_IMAGE,
                    UiCtlMissionImageProc, UI_MISSION_NONE, u"ImgMission");
        // The card starts hidden. This comes last because ShowChildren walks all the children by
        // code.
        ShowChildren(false);
    }

    // wparam is the key of the game to show; 0 empties the card.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != OB_CARD_MSG_SHOW)
            return false;
        Show((uint32_t)wparam);
        *result = 0;
        return true;
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        if (t.timerId != CARD_TIMER)
            return;
        const uint32_t now = ObWorldGet().clockMs();
        // The difference is taken in unsigned arithmetic, so it stays right when the millisecond
        // clock wraps past zero.
        if ((float)(now - m_minuteMs) >= MINUTE_MS)
        {
            // Whole minutes are added, not just one, so a late tick catches up: after 125000 ms it
            // adds 2.
            m_minutes += (now - m_minuteMs) / (uint32_t)MINUTE_MS;
            m_minuteMs = now;
            SetTime();
        }
        // Each tick sets the timer again, whether or not the time changed; Show stops it when the
        // card is emptied.
        FrameSetTimer(m_frameId, CARD_TIMER, CARD_TIMER_SECONDS);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = {m->availableWidth, Place(m->availableWidth, -1)};
    }
    void OnFrameLayout(const FrameMsgLayout& l) override { Place(l.clientWidth, l.clientHeight); }

private:
    void ShowChildren(bool shown)
    {
        // The loop depends on the child codes being consecutive from TEAM1 to IMAGE. A child added
        // outside that range would stay visible on an empty card.
        for (uint32_t code = OB_CARD_CHILD_TEAM1; code <= OB_CARD_CHILD_IMAGE; ++code)
            FrameShow(FrameGetChild(m_frameId, code), shown);
        m_shown = shown;
        // The card's height switches between 0 and its full size here, so the parent has to share
        // out the room again.
        FrameRequestLayout(FrameGetParent(m_frameId));
    }

    void SetTime()
    {
        // Two buffers, because the elapsed time is itself a coded text nested in the "running"
        // text. ConstTimeFormatElapsed is given seconds: 95 minutes go in as 5700.
        TArray<uint16_t> elapsed, text;
        TextAppendCodedInto(&elapsed, ConstTimeFormatElapsed(m_minutes * 60));
        CtlTextSetCodedText(
            FrameGetChild(m_frameId, OB_CARD_CHILD_TIME),
            TextEncodeInto(&text, TEXT_RUNNING, TEXT_PARAM_CODED_FIRST, elapsed.Ptr(), 0u));
    }

    // Fills one side of the card, 0 or 1. A null game stands for a side without a team: the text
    // says so, in the plain colour, over a neutral tabard. The offsets need the codes of the
    // second name and the second tabard to follow directly after the first.
    void SetTeam(const MissionObserveGame* g, unsigned t)
    {
        const unsigned text = FrameGetChild(m_frameId, OB_CARD_CHILD_TEAM1 + t);
        UiTabardRequest request = {NEUTRAL_TEAM_COLOUR, nullptr};
        // Declared out here because the request may point at it until the message below has been
        // sent.
        CompositeTabard tabard = {};
        if (!g)
        {
            CtlTextSetCodedText(text, TextEncodeString(TEXT_NO_SECOND_TEAM));
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, COLOUR_PLAIN, 0);
        }
        else
        {
            const MissionObserveTeam& team = g->teams[t];
            TArray<uint16_t> name;
            CtlTextSetCodedText(text, ITeamName(&name, *g, t));
            // Starts as the plain colour, so a team whose value is 0 has a defined colour without
            // a lookup.
            uint32_t colour = COLOUR_PLAIN;
            if (team.value)
                ConstColorGetArgbSecondary(&colour, team.value);
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, colour, 0);
            request.teamColorId = team.value ? team.value : (uint32_t)NEUTRAL_TEAM_COLOUR;
            // Without flag0 the emblem is not used and the request keeps its null tabard, leaving
            // just the team colour.
            if (team.flag0)
            {
                // The emblem is copied as raw bytes, so its size has to match CompositeTabard's; a
                // change to either one stops the build here.
                static_assert(sizeof(tabard) == sizeof(team.emblem));
                memcpy(&tabard, team.emblem, sizeof(tabard));
                request.tabard = &tabard;
            }
        }
        // The request and its tabard are both on this stack frame, so the receiver has to copy
        // what it wants to keep while it handles the message.
        FrameSendMsg(FrameGetChild(m_frameId, OB_CARD_CHILD_TABARD1 + t), UI_TABARD_MSG_SET,
                     (uintptr_t)&request, 0);
    }

    void Show(uint32_t key)
    {
        // Key 0 is the normal way to empty the card and skips the lookup. A nonzero key that is
        // not found is logged and then treated the same way.
        const MissionObserveGame* g = key ? IGame(key) : nullptr;
        if (!g)
        {
            if (key)
                LogMsg(LOG_ERROR, "Observer: the card's game %08x is not listed", key);
            ShowChildren(false);
            FrameKillTimer(m_frameId, CARD_TIMER);
            return;
        }
        ShowChildren(true);
        // The game's minutes and the clock are taken together as the starting point that
        // OnFrameTimer counts on from. Both must be set before SetTime, which reads m_minutes.
        m_minutes = g->minutes;
        m_minuteMs = ObWorldGet().clockMs();
        SetTime();
        FrameSetTimer(m_frameId, CARD_TIMER, CARD_TIMER_SECONDS);
        SetTeam(g, 0);
        // The second side gets the game only if it is a two-team game that really has two teams;
        // any other game passes null, so teams[1] is not read.
        SetTeam(ObGameTeamKind(*g) == 2 && g->teamCount >= 2 ? g : nullptr, 1);
        // The mission number is checked against MISSIONS before the table is asked. Without a row
        // the card falls back to text 1 and no picture.
        const ConstMissionClientData* row =
            g->mission < MISSIONS ? ConstMissionGetClientData(g->mission) : nullptr;
        CtlTextSetCodedText(FrameGetChild(m_frameId, OB_CARD_CHILD_MISSION),
                            TextEncodeString(row ? row->name : 1));
        FrameSendMsg(FrameGetChild(m_frameId, OB_CARD_CHILD_IMAGE), UI_MISSION_IMAGE_MSG_SET,
                     row ? g->mission : (uint32_t)UI_MISSION_NONE, 0);
    }

    // Tabards at the sides with the team names between them, the versus line between the names;
    // below them the map's picture at the left with the map's name and the running time beside
    // it; nothing while no game is shown. height < 0 only measures.
    float Place(float width, float height)
    {
        // An empty card measures 0, which lets CObList give the whole height to the view.
        if (!m_shown)
            return 0;
        // When only measuring, this is negative, but then nothing that depends on it is used.
        const float top = height;
        // The names get the room between the tabards: at a width of 200 they start at 36 and are
        // 200 - 2 * 36 = 128 wide.
        float used = PAD + PlaceLines({OB_CARD_CHILD_TEAM1, OB_CARD_CHILD_VERSUS, OB_CARD_CHILD_TEAM2}, TABARD_WIDTH + PAD,
                                      std::max(width - 2 * (TABARD_WIDTH + PAD), 0.0f), top - PAD, height >= 0);
        // The lower part starts below whichever is taller, names or tabards. Three lines of 14
        // need 4 + 42 = 46, less than the tabards' 68, so `used` becomes 68 + 4 = 72.
        used = std::max(used, TABARD_HEIGHT + PAD) + PAD;
        // The picture stays square and shrinks on a card narrower than 64.
        const float side = std::min(MAP_IMAGE_SIDE, width);
        const float lines = PlaceLines({OB_CARD_CHILD_MISSION, OB_CARD_CHILD_TIME}, side + PAD,
                                       std::max(width - side - PAD, 0.0f), top - used, height >= 0);
        if (height >= 0)
        {
            FrameSetRect(FrameGetChild(m_frameId, OB_CARD_CHILD_IMAGE), {0, top - used - side}, {side, side});
            FrameSetRect(FrameGetChild(m_frameId, OB_CARD_CHILD_TABARD1),
                         {0, top - PAD - TABARD_HEIGHT}, {TABARD_WIDTH, TABARD_HEIGHT});
            FrameSetRect(FrameGetChild(m_frameId, OB_CARD_CHILD_TABARD2),
                         {std::max(width - TABARD_WIDTH, 0.0f), top - PAD - TABARD_HEIGHT},
                         {TABARD_WIDTH, TABARD_HEIGHT});
        }
        // Continuing that example, a picture of 64 beside two lines of 14 gives 72 + 64 + 4 = 140.
        return used + std::max(side, lines) + PAD;
    }

    // Text children one below another from `from` down, at `left` and `width` wide; their height.
    float PlaceLines(std::initializer_list<uint32_t> codes, float left, float width, float from, bool place)
    {
        float used = 0;
        for (const uint32_t code : codes)
        {
            const unsigned child = FrameGetChild(m_frameId, code);
            // Heights are asked for at the given width, so wrapped text pushes the lines after it
            // down. Children are not tested for null, so the codes passed must be ones that
            // OnFrameCreate has made.
            const float h = FrameMeasure(child, {width, 0}).y;
            if (place)
                FrameSetRect(child, {left, from - used - h}, {width, h});
            used += h;
        }
        return used;
    }

    // The minutes on display: the game's own count when it was shown, plus those the timer has
    // added since.
    uint32_t m_minutes = 0;
    // The world clock at the moment m_minutes was last brought up to date.
    uint32_t m_minuteMs = 0;
    // Lets Place return 0 for an empty card without asking each child.
    bool m_shown = false;
};

// ---- List ---------------------------------------------------------------------------------------

int ICategoryAfter(unsigned a, unsigned b)
{
    // Every category has its own code, so the code alone orders them.
    return FrameGetChildCode(a) > FrameGetChildCode(b);
}

// The outer control: a scrolling view whose page is a list of categories, with the card under it.
// Games come in by message, go to the category their data selects and are created there.
// Selections travel the other way, from category to here, where m_selected, the category list and
// the card are updated together before the parent hears of it.
class CObList : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        // The view creates the category list as its page. That frame is not a direct child of this
        // one, so it is reached through Categories().
        const CtlViewCreate page = {0, CtlFrameListSelectProc, 0};
        FrameCreate(m_frameId, VIEW_STYLES, OB_LIST_CHILD_VIEW, UiCtlViewFrameProc,
                    (uintptr_t)&page, nullptr);
        FrameSendMsg(Categories(), LIST_MSG_SET_SORT, (uintptr_t)ICategoryAfter, 0);
        FrameCreate(m_frameId, CARD_STYLES, OB_LIST_CHILD_CARD, ObGameCardProc, 0, nullptr);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned categories = Categories();
        switch (hdr.msgId)
        {
            case OB_LIST_MSG_ADD:
            {
                const MissionObserveGame* g = (const MissionObserveGame*)wparam;
                if (!g)
                    break;
                const uint32_t code = ObGameCategoryOf(*g);
                // Categories are made on demand, when the first game that belongs to one arrives,
                // and Remove destroys them again once they are empty.
                unsigned category = CtlFrameListGetItemFrameId(categories, code);
                if (!category)
                {
                    // The caption is taken from the type and event of the game that opens the
                    // category; later games do not change it.
                    const ICategoryCreate create = {
                        code, ObCategoryCaption(code, ObGameType(*g), ObGameEvent(*g))};
                    category = CtlFrameListCreateItem(categories, 0, code, ObGameCategoryProc,
                                                      (uintptr_t)&create);
                    FrameSendMsg(categories, LIST_MSG_SORT_ONE, code, 0);
                }
                // The pointer is passed on as it came. The category itself discards a game it
                // already has.
                FrameSendMsg(category, OB_CATEGORY_MSG_ADD, wparam, 0);
                break;
            }
            case OB_LIST_MSG_CLEAR:
                FrameSendMsg(categories, LIST_MSG_CLEAR, 0, 0);
                break;
            case OB_LIST_MSG_KEYS:
                ASSERT_TEXT(lparam, "gameKeys");
                // Each category appends its keys in turn, so the vector ends up in the order of
                // the categories and, within each, of its rows.
                ForEachCategory([&](unsigned category, uint32_t)
                                { FrameSendMsg(category, OB_CATEGORY_MSG_KEYS, wparam, lparam); });
                break;
            case OB_LIST_MSG_REMOVE:
                Remove((uint32_t)wparam);
                break;
            case OB_LIST_MSG_SELECT_FIRST:
            {
                // Both stay 0 when no category is shown or the first one has no games. The
                // selection is then cleared and the card emptied.
                uint32_t code = 0, key = 0;
                if (const unsigned first =
                        CtlFrameListGetRelatedShownItem(categories, CTL_FRAMELIST_FIRST, 0, &code))
                    FrameSendMsg(first, OB_CATEGORY_MSG_SELECT_FIRST, 0, (uintptr_t)&key);
                if (key)
                    FrameSendMsg(categories, LIST_MSG_SELECT, code, 0);
                else
                    FrameSendMsg(categories, LIST_MSG_CLEAR_SELECTION, 0, 0);
                // Set here directly and not through Select: this case sends no selection
                // notification of its own and gives the sender the key through lparam.
                m_selected = key;
                FrameSendMsg(FrameGetChild(m_frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, key,
                             0);
                if (lparam)
                    *(uint32_t*)lparam = key;
                break;
            }
            default:
                return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The category list is the page of the view, so its notifications come in under the view's
        // child code, each with a CtlFrameListNotify that names the category.
        if (n.childCode != OB_LIST_CHILD_VIEW || n.notifyId != LIST_NOTIFY_ITEM || !n.wparam)
            return;
        const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
        switch (item.notifyId)
        {
            case OB_CATEGORY_NOTIFY_DOUBLE:
                FrameNotifyParent(m_frameId, OB_LIST_NOTIFY_DOUBLE, 0, 0);
                break;
            case OB_CATEGORY_NOTIFY_EXPANDED:
                // The categories have already asked for their own layout; this one lets the card
                // and the view be weighed again.
                FrameRequestLayout(m_frameId);
                FrameNotifyParent(m_frameId, OB_LIST_NOTIFY_EXPANDED, item.wparam, 0);
                break;
            case OB_CATEGORY_NOTIFY_SELECTED:
                // itemCode is the category and the inner wparam the game's key, so both levels of
                // the selection are known at once.
                Select(item.itemCode, (uint32_t)item.wparam, true);
                break;
            default:
                break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned card = FrameGetChild(m_frameId, OB_LIST_CHILD_CARD);
        const float cardHeight = FrameMeasure(card, {l.clientWidth, 0}).y;
        // The card may take up to half the height, otherwise it is hidden and the view gets
        // everything. With 300 available, a card of 140 is shown and leaves 160 for the view; one
        // of 160 is not shown. An empty card measures 0 and always fits.
        const bool fits = cardHeight <= l.clientHeight / 2;
        FrameShow(card, fits);
        const float bottom = fits ? cardHeight : 0;
        if (fits)
            FrameSetRect(card, {0, 0}, {l.clientWidth, cardHeight});
        FrameSetRect(FrameGetChild(m_frameId, OB_LIST_CHILD_VIEW), {0, bottom},
                     {l.clientWidth, l.clientHeight - bottom});
    }

private:
    unsigned Categories() const
    {
        const unsigned view = FrameGetChild(m_frameId, OB_LIST_CHILD_VIEW);
        // 0 while the view does not exist yet.
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    template <class F> void ForEachCategory(F f)
    {
        const unsigned categories = Categories();
        // The items are collected before the first call to f, so whatever f does to the list
        // cannot upset the walk from code to code.
        std::vector<std::pair<unsigned, uint32_t>> items;
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(categories, CTL_FRAMELIST_FIRST, 0, &code);
             item; item = CtlFrameListGetRelatedItem(categories, CTL_FRAMELIST_AFTER, code, &code))
            items.push_back({item, code});
        for (const auto& [item, c] : items)
            f(item, c);
    }

    void Remove(uint32_t key)
    {
        std::vector<uint32_t> emptied;
        // The key alone does not say which category holds the game, so all are asked to remove it,
        // and each is then asked whether it is empty.
        ForEachCategory(
            [&](unsigned category, uint32_t code)
            {
                FrameSendMsg(category, OB_CATEGORY_MSG_REMOVE, key, 0);
                bool empty = false;
                FrameSendMsg(category, OB_CATEGORY_MSG_EMPTY, 0, (uintptr_t)&empty);
                if (empty)
                    emptied.push_back(code);
            });
        // Destroyed only after the walk, when no collected category frame is still to be sent a
        // message.
        for (const uint32_t code : emptied)
            FrameSendMsg(Categories(), LIST_MSG_DESTROY_ITEM, code, 0);
        // Losing the selected game counts as a change of selection: the card is emptied and the
        // parent is told with key 0. Key 0 itself is ruled out, since it would match an empty
        // selection and send a needless notification.
        if (key && key == m_selected)
        {
            m_selected = 0;
            FrameSendMsg(FrameGetChild(m_frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, 0, 0);
            FrameNotifyParent(m_frameId, OB_LIST_NOTIFY_SELECTED, 0, 0);
        }
    }

    void Select(uint32_t category, uint32_t key, bool notify)
    {
        // Stored before the messages and the notification go out, so a call back into the list
        // already finds the new key.
        m_selected = key;
        if (key)
            FrameSendMsg(Categories(), LIST_MSG_SELECT, category, 0);
        else
            FrameSendMsg(Categories(), LIST_MSG_CLEAR_SELECTION, 0, 0);
        FrameSendMsg(FrameGetChild(m_frameId, OB_LIST_CHILD_CARD), OB_CARD_MSG_SHOW, key, 0);
        if (notify)
            FrameNotifyParent(m_frameId, OB_LIST_NOTIFY_SELECTED, key, 0);
    }

    // The selected game's key, or 0 for none. Remove compares against it to know when the card has
    // to be emptied.
    uint32_t m_selected = 0;
};

} // namespace

// The frame procedures are the entry points given to FrameCreate and to the lists; the template
// ties each one to its class.
uintptr_t ObGameListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CObList>(hdr, wparam, lparam);
}

uintptr_t ObGameCategoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CObCategory>(hdr, wparam, lparam);
}

uintptr_t ObGameEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The two class messages concern all rows together, so they are answered here and do not reach
    // a CObEntry.
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // Class setup must not run twice without a shutdown between, or the first image list
            // would be overwritten while still open.
            ASSERT_TEXT(!s_entryIcons, "!s_imageList");
            s_entryIcons = UiImageListCreate(OB_ENTRY_ICON_ART, 0, UI_ART_OP, 18, {24, 24}, {256, 128}, OB_ENTRY_ICONS);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            HandleClose(s_entryIcons);
            // Reset to null after closing, so that the test in CObEntry::OnFrameCreate and the
            // assertion above hold if the class is set up again.
            s_entryIcons = HFrameImageList();
            return 0;
        default: break;
    }
    return UiCtlInstance::FrameProc<CObEntry>(hdr, wparam, lparam);
}

// The card shares nothing between instances, so unlike the rows it needs no class setup.
uintptr_t ObGameCardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CObCard>(hdr, wparam, lparam);
}
