// The hero unlock page (service 14): the heroes the server offers, each with its cost in unlock
// points or marked unlocked, the selected one described in a detail panel, and the unlock
// request. Heroes are paid with points only.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Hud/GmDoll.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace IVnUnlockHeroFile
{

// Child codes are local to their parent frame, so the four groups (page, list, entry, detail)
// reuse the same small numbers. ShowChildren in the detail panel loops from DETAIL_CHILD_DOLL to
// DETAIL_CHILD_DESCRIPTION, so those four codes must stay contiguous.
enum : uint32_t
{
    CHILD_HELP = 0,
    CHILD_POINTS = 1,
    CHILD_COST = 2,
    CHILD_LIST = 3,
    CHILD_UNLOCK = 4,
    CHILD_EXIT = 5,
    CHILD_MESSAGE_BOX = 6,
    LIST_CHILD_DETAIL = 0,
    LIST_CHILD_HEROES = 1,
    ENTRY_CHILD_NAME = 0,
    ENTRY_CHILD_COST = 2,
    ENTRY_CHILD_SELECTION = 3,
    DETAIL_CHILD_DOLL = 0,
    DETAIL_CHILD_NAME = 1,
    DETAIL_CHILD_PROFESSION = 2,
    DETAIL_CHILD_DESCRIPTION = 3,
};
// Ids overlap between levels and take their meaning from the frame that receives them: 84 is
// LIST_MSG_ADD to the list, ENTRY_MSG_DESELECT to an entry and DETAIL_MSG_HIDE to the detail
// panel. A message sent to the wrong frame would therefore be taken for another one.
enum : uint32_t
{
    LIST_MSG_ADD = 84,
    LIST_MSG_GET = 85,
    LIST_MSG_MARK = 86,
    ENTRY_MSG_DESELECT = 84,
    ENTRY_MSG_SELECT = 85,
    ENTRY_MSG_GET = 86,
    ENTRY_MSG_MARK = 87,
    DETAIL_MSG_HIDE = 84,
    DETAIL_MSG_SHOW = 85,
    NOTIFY_SELECTION = 8,
    NOTIFY_DOUBLE = 7,
    ENTRY_NOTIFY_CLICK = 8,
    ENTRY_NOTIFY_DOUBLE = 9,
    LIST_NOTIFY_ITEM = 7,
    LIST_NOTIFY_CLEARED = 8,
    LIST_NOTIFY_SELECTED = 9,
};
// Exclusive upper bound on hero ids. Together with the reserved id 0, AddHeroes accepts 1 to 37.
constexpr uint32_t HEROES = 38;
constexpr uint32_t HERO_FLAG_UNLOCKED = 2;
constexpr uint32_t TEXT_HELP = 54517, TEXT_POINTS = 1070, TEXT_UNLOCK = 35046, TEXT_EXIT = 967, TEXT_COST = 54516,
                   TEXT_OWNED = 54559, TEXT_UNLOCKED = 1076, TEXT_ENTRY_NAME = 56262, TEXT_NUMBER = 4;
constexpr uint32_t COLOUR_PLAIN = 0xFFF0F0F0, COLOUR_SELECTED = 0xFFFFEAB8, COLOUR_GREY = 0xFFA0A0A0;
constexpr float BUTTON_WIDTH_MAX = 100, DETAIL_HEIGHT_MAX = 150;
constexpr float DOLL_WIDTH = 96, DOLL_OVERHANG = 64;
// The CONSUME flags make a placement take its strip out of the rectangle, so the next frame placed
// gets what remains. That is why the order of the placement calls in the layout methods matters.
constexpr uint32_t PLACE_DOLL = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_Y1 | FRAME_MARGIN_X0;
constexpr uint32_t PLACE_LINE = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_FILL_X | FRAME_MARGIN_Y1;
constexpr uint32_t PLACE_FILL = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y;
constexpr uint32_t MEASURE_DETAIL = FRAME_MARGIN_FILL_X | FRAME_MARGIN_Y0;
// The measuring flags plus CONSUME_Y: measuring must leave the rectangle whole, while placing
// takes the panel's height away from the hero list.
constexpr uint32_t PLACE_DETAIL = FRAME_MARGIN_CONSUME_Y | MEASURE_DETAIL;
constexpr uint32_t PLACE_COST = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_X1 | FRAME_MARGIN_CENTER;
constexpr uint32_t EDGES_X = FRAME_MARGIN_X0 | FRAME_MARGIN_X1, EDGES_Y = FRAME_MARGIN_Y0 | FRAME_MARGIN_Y1;
constexpr float ENTRY_SELECTION_INSET = 1, ENTRY_INSET_Y = 2, ENTRY_INSET_X = 4;
constexpr uint32_t NAME_STYLES = 0x20100 | UI_GROUP_HEADER_STYLE_STATIC | UI_GROUP_HEADER_STYLE_NO_MOUSE;
constexpr uint32_t HEADER_MSG_SET_NAME = 87;
constexpr int32_t NAME_TEXT_STYLE = 8, PROFESSION_TEXT_STYLE = 7;

// What an entry knows of its hero.
struct HeroDef
{
    // The two appearance values are passed in this order as the first two arguments of
    // CompositeCreateMonster; an appearance1 of 0 means the hero has no model.
    uint32_t hero, profession, appearance1, appearance2, cost, flags;
};

uint32_t IPoints()
{
    // Read afresh on each call, so comparisons with a cost use the current stat and no copy has to
    // be kept in step.
    return CharCliGetStat(VN_UNLOCK_POINTS_STAT);
}

// An unlocked hero is grey whatever it costs. Otherwise the comparison is strict, so a balance
// equal to the cost is enough: with a cost of 500, 500 points give the plain colour and 499 the
// unpayable one.
uint32_t ICostColour(const HeroDef& def)
{
    if (def.flags & HERO_FLAG_UNLOCKED)
        return COLOUR_GREY;
    return IPoints() < def.cost ? VN_COLOUR_UNPAYABLE : COLOUR_PLAIN;
}

const uint16_t* IHeroName(uint32_t hero)
{
    // The client data is dereferenced without a check, so the id must be one that has a record.
    // AddHeroes keeps to that by refusing 0 and ids from HEROES upwards before an entry is made.
    return TextEncodeString(ConstHeroGetClientData(hero)->name);
}

// One hero of the list: its name and profession, its cost or "unlocked".
class CVnUnlockHeroEntry : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case ENTRY_MSG_DESELECT:
            case ENTRY_MSG_SELECT:
            {
                // Both messages share one branch: the flag turns the highlight on or off and picks
                // the matching name colour, so the two cannot get out of step.
                const bool selected = hdr.msgId == ENTRY_MSG_SELECT;
                FrameSendMsg(Child(ENTRY_CHILD_SELECTION), 85, selected, 0);
                FrameSendMsg(Child(ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, selected ? COLOUR_SELECTED : COLOUR_PLAIN, 0);
                return true;
            }
            case ENTRY_MSG_GET:
                // The caller owns the HeroDef that lparam points to and receives a full copy, so
                // it may go on using it without regard to the entry's lifetime.
                ASSERT_TEXT(lparam, "heroDef");
                *(HeroDef*)lparam = m_def;
                return true;
            case ENTRY_MSG_MARK:
                // The flag is set before ShowCost because ShowCost reads it to choose both text
                // and colour. Marking a hero twice changes nothing further.
                m_def.flags |= HERO_FLAG_UNLOCKED;
                ShowCost();
                return true;
            case CHAR_MSG_STAT_CHANGED:
                // A change of points can alter whether the hero is affordable but not its price,
                // so the colour is renewed and the text left alone. Other stats are accepted and
                // ignored.
                if (wparam == VN_UNLOCK_POINTS_STAT)
                    FrameSendMsg(Child(ENTRY_CHILD_COST), CTLTEXT_MSG_SET_COLOR, ICostColour(m_def), 0);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // The create parameter is the CharHeroData record that LIST_MSG_ADD handed on; it must not
        // be null. What the entry needs is copied into m_def here, so later messages do not go
        // back to the record.
        ASSERT_TEXT(createParam, "msg.createParam");
        const CharHeroData& record = *(const CharHeroData*)createParam;
        // Mind the order: appearance1 comes from value2 and appearance2 from value1. The cost is
        // not in the server's record but comes from the client's hero table, and only the low byte
        // of the flags is kept.
        m_def = {record.hero, record.primaryProfession, record.value2, record.value1,
                 ConstHeroGetClientData(record.hero)->cost, record.flags & 0xFF};
        FrameCreate(m_frameId, 0, ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        const unsigned name = FrameCreate(m_frameId, 0x20300, ENTRY_CHILD_NAME, CtlTextProc, 0, u"TxtName");
        FrameSendMsg(name, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
        // Each encoded string is copied into an array of its own before the next is encoded, and
        // both arrays live until the combined text has been set. The name and profession thus
        // become two coded parameters of one text.
        TArray<uint16_t> heroName, professionName;
        TextAppendCodedInto(&heroName, IHeroName(m_def.hero));
        TextAppendCodedInto(&professionName, TextEncodeString(ConstCharGetProfessionName(m_def.profession)));
        CtlTextSetCodedText(name, TextEncodeStringArgs(TEXT_ENTRY_NAME, TEXT_PARAM_CODED_FIRST, heroName.Ptr(),
                                                       TEXT_PARAM_CODED_FIRST + 1, professionName.Ptr(), 0u));
        FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, COLOUR_PLAIN, 0);
        const unsigned cost = FrameCreate(m_frameId, 0x80300, ENTRY_CHILD_COST, CtlTextProc, 0, u"TxtCost");
        FrameSendMsg(cost, CTLTEXT_MSG_SET_EFFECTS, 64, 0);
        // Comes after the cost frame is created, because ShowCost finds that frame by its child
        // code.
        ShowCost();
        // Each entry listens for stat changes itself, so the page does not have to walk the list
        // to recolour the costs.
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // Other buttons are ignored. The notification carries the hero id and tells a double click
        // from a single one; the entry does not change its own selected state here.
        if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, (mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) ? ENTRY_NOTIFY_DOUBLE : ENTRY_NOTIFY_CLICK,
                              m_def.hero, 0);
    }

    // Hovering goes to the highlight as message 84 and selection as 85, so the two states are
    // reported separately.
    void OnFrameMouseHover(bool entered) override { FrameSendMsg(Child(ENTRY_CHILD_SELECTION), 84, entered, 0); }

    // The highlight between the top and bottom edges; inside it, the cost at the right, centred
    // on the entry's height, and the name filling what is left.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsConsume(ENTRY_SELECTION_INSET, EDGES_Y, &m);
        FramePlaceInMargins(Child(ENTRY_CHILD_SELECTION), PLACE_FILL, &m, nullptr);
        // Starts again from the full entry, since the rectangle was already shrunk for the
        // highlight. Top and bottom now lose 1 + 2 = 3 each, which is where the 6 added in
        // OnFrameMeasure comes from.
        m = {0, 0, layout.clientWidth, layout.clientHeight};
        FrameMarginsConsume(ENTRY_SELECTION_INSET + ENTRY_INSET_Y, EDGES_Y, &m);
        FrameMarginsConsume(ENTRY_INSET_X, EDGES_X, &m);
        // The cost is placed first and consumes its width at the right edge; after a further gap
        // of 4 the name fills the rest. Placing the name first would leave the cost no width of
        // its own.
        FramePlaceInMargins(Child(ENTRY_CHILD_COST), PLACE_COST, &m, nullptr);
        FrameMarginsConsume(ENTRY_INSET_X, FRAME_MARGIN_X1, &m);
        FramePlaceInMargins(Child(ENTRY_CHILD_NAME), PLACE_FILL, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Room for two lines of text plus the insets of 3 above and below: a text height of 14
        // gives 2 * 14 + 6 = 34.
        msg->result = {msg->availableWidth, 2 * FrameGetTextHeight(m_frameId) + 6};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void ShowCost()
    {
        // Used both at creation and after marking, so text and colour follow the same flag in both
        // cases.
        const unsigned cost = Child(ENTRY_CHILD_COST);
        CtlTextSetCodedText(cost, (m_def.flags & HERO_FLAG_UNLOCKED)
                                      ? TextEncodeString(TEXT_UNLOCKED)
                                      : TextEncodeStringArgs(TEXT_NUMBER, TEXT_PARAM_NUMBER_FIRST, m_def.cost, 0u));
        FrameSendMsg(cost, CTLTEXT_MSG_SET_COLOR, ICostColour(m_def), 0);
    }

    HeroDef m_def = {};
};

// The selected hero's name, profession and description.
class CVnUnlockHeroDetail : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == DETAIL_MSG_HIDE)
        {
            ShowChildren(false);
            return true;
        }
        if (hdr.msgId != DETAIL_MSG_SHOW)
            return false;
        // The HeroDef is read during the call and no pointer to it is kept, so the sender may pass
        // one from its stack.
        ASSERT_TEXT(wparam, "heroDef");
        const HeroDef& def = *(const HeroDef*)wparam;
        // The hero's figure: the doll keeps its own reference to the model. A record without a
        // model file shows no doll.
        HComposite model;
        if (def.appearance1)
            model = CompositeCreateMonster(def.appearance1, def.appearance2, {0, 0, 0}, nullptr, nullptr);
        else
            LogMsg(2, "Hero unlock: hero %u has no model", def.hero);
        // Without a model the message carries 0 instead of the address of an empty handle, which
        // also replaces the figure of the hero shown before.
        FrameSendMsg(Child(DETAIL_CHILD_DOLL), GM_DOLL_CTL_COMPOSITE, model ? (uintptr_t)&model : 0, 0);
        // The local reference is given up only after the doll has been handed the model; closing
        // it earlier would pass on a closed handle.
        if (model)
            HandleClose(model);
        FrameSendMsg(Child(DETAIL_CHILD_NAME), HEADER_MSG_SET_NAME, (uintptr_t)IHeroName(def.hero), 0);
        CtlTextSetCodedText(Child(DETAIL_CHILD_PROFESSION), TextEncodeString(ConstCharGetProfessionName(def.profession)));
        // The description is a text frame inside a scroll view, so the text goes to the view's
        // page frame and not to the view itself.
        CtlTextSetCodedText(CtlViewGetPageFrame(Child(DETAIL_CHILD_DESCRIPTION)),
                            TextEncodeString(ConstHeroGetClientData(def.hero)->description));
        ShowChildren(true);
        // Must follow ShowChildren(true), which shows the doll along with the other children; in
        // the reverse order a hero without a model would get an empty doll area.
        FrameShow(Child(DETAIL_CHILD_DOLL), def.appearance1 != 0);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        const unsigned doll = FrameCreate(m_frameId, GM_DOLL_STYLE_FIT_HEIGHT, DETAIL_CHILD_DOLL, GmDollProc, 0, u"Doll");
        const uint32_t input[3] = {1, 1, 4};
        FrameSendMsg(doll, GM_DOLL_CTL_INPUT, (uintptr_t)input, 0);
        const unsigned name = FrameCreate(m_frameId, NAME_STYLES, DETAIL_CHILD_NAME, UiCtlGroupHeaderFrameProc, 0, u"TxtName");
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        const unsigned profession = FrameCreate(m_frameId, 0x24100, DETAIL_CHILD_PROFESSION, CtlTextProc, 0, u"TxtProfession");
        FrameSetTextStyle(profession, PROFESSION_TEXT_STYLE);
        const CtlViewCreate description = {0, CtlTextProc, 0};
        FrameCreate(m_frameId, 0x20000, DETAIL_CHILD_DESCRIPTION, UiCtlViewFrameProc, (uintptr_t)&description, u"TxtDescription");
        // The panel starts out empty, because no hero has been described yet; DETAIL_MSG_SHOW
        // reveals the children.
        ShowChildren(false);
    }

    // The figure at the left, a little taller than the panel; beside it the name and the
    // profession, a line of room, and the description.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (w <= 0 || h <= 0)
            return;
        Rect m = {0, 0, w, h};
        // Width and height are both fixed by the caller here. A panel 150 high gets a doll of 150
        // + 64 = 214, reaching beyond the panel's own height.
        FrameMarginsParams doll = {FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                                   DOLL_WIDTH, h + DOLL_OVERHANG, 0, 0, 0, 0};
        FramePlaceInMargins(Child(DETAIL_CHILD_DOLL), PLACE_DOLL, &m, &doll);
        FramePlaceInMargins(Child(DETAIL_CHILD_NAME), PLACE_LINE, &m, nullptr);
        FramePlaceInMargins(Child(DETAIL_CHILD_PROFESSION), PLACE_LINE, &m, nullptr);
        // Leaves one line of space under the profession before the description takes the
        // remainder.
        FrameMarginsConsume(FrameGetTextHeight(m_frameId), FRAME_MARGIN_Y1, &m);
        FramePlaceInMargins(Child(DETAIL_CHILD_DESCRIPTION), PLACE_FILL, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The height wanted is 150 at most: with 400 available the result is 150, with 90 it is
        // 90. The list's layout uses this figure to decide whether the panel fits.
        msg->result = {msg->availableWidth, std::min(DETAIL_HEIGHT_MAX, msg->availableHeight)};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void ShowChildren(bool show)
    {
        for (uint32_t code = DETAIL_CHILD_DOLL; code <= DETAIL_CHILD_DESCRIPTION; ++code)
            FrameShow(Child(code), show);
    }
};

uintptr_t IHeroEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnUnlockHeroEntry>(hdr, wparam, lparam);
}

uintptr_t IHeroDetailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnUnlockHeroDetail>(hdr, wparam, lparam);
}

// The detail panel above the selectable list of heroes.
class CVnUnlockHeroList : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case LIST_MSG_ADD:
            {
                const CharHeroData& record = *(const CharHeroData*)wparam;
                // Items are keyed by hero id, so a second record for the same hero is logged and
                // dropped and the first entry stays as it is. The same key lets the selection be
                // read back directly as a hero id.
                if (CtlFrameListGetItemFrameId(Heroes(), record.hero))
                {
                    LogMsg(2, "Hero unlock: hero %u offered twice", record.hero);
                    return true;
                }
                // The record's address goes on as the entry's create parameter, where
                // OnFrameCreate reads it.
                CtlFrameListCreateItem(Heroes(), 0, record.hero, IHeroEntryProc, wparam);
                return true;
            }
            // Forwards the caller's HeroDef buffer to the entry, which fills it. The hero must be
            // in the list, because Entry asserts that its frame exists.
            case LIST_MSG_GET: FrameSendMsg(Entry((uint32_t)wparam), ENTRY_MSG_GET, 0, lparam); return true;
            case LIST_MSG_MARK: FrameSendMsg(Entry((uint32_t)wparam), ENTRY_MSG_MARK, 0, 0); return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x100, LIST_CHILD_DETAIL, IHeroDetailProc, 0, u"Detail");
        // The selectable list is the content of a scroll view. Notifications therefore arrive
        // under the view's child code, while items are looked up in its page frame through
        // Heroes().
        const CtlViewCreate heroes = {0x18000, CtlFrameListSelectProc, 0};
        const unsigned view = FrameCreate(m_frameId, 0x20100, LIST_CHILD_HEROES, UiCtlViewFrameProc, (uintptr_t)&heroes, u"Heroes");
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode != LIST_CHILD_HEROES)
            return;
        // An entry's own notification arrives wrapped in a CtlFrameListNotify, so the inner id has
        // to be checked. A single click is not handled here; its effect is seen when the list
        // reports a changed selection.
        if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam &&
            ((const CtlFrameListNotify*)msg.wparam)->notifyId == ENTRY_NOTIFY_DOUBLE)
            FrameNotifyParent(m_frameId, NOTIFY_DOUBLE, 0, 0);
        else if (msg.notifyId == LIST_NOTIFY_SELECTED || msg.notifyId == LIST_NOTIFY_CLEARED)
        {
            uint32_t hero = 0;
            // Selected and cleared share this path: the current selection is asked of the list
            // instead of being inferred from which notification came, so detail panel and parent
            // are told the same state.
            const bool selected = CtlFrameListGetSelection(Heroes(), &hero);
            const unsigned detail = FrameGetChild(m_frameId, LIST_CHILD_DETAIL);
            if (selected)
            {
                HeroDef def = {};
                FrameSendMsg(Entry(hero), ENTRY_MSG_GET, 0, (uintptr_t)&def);
                FrameSendMsg(detail, DETAIL_MSG_SHOW, (uintptr_t)&def, 0);
            }
            else
                FrameSendMsg(detail, DETAIL_MSG_HIDE, 0, 0);
            // 0 reports that nothing is selected. The detail panel has been brought up to date by
            // then, so the page reacts to a finished list.
            FrameNotifyParent(m_frameId, NOTIFY_SELECTION, selected ? hero : 0, 0);
        }
    }

    // The detail panel along the bottom at its measured height, while that is at most half the
    // list's; the heroes above it.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        const unsigned detail = FrameGetChild(m_frameId, LIST_CHILD_DETAIL);
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        // Measured on a copy, so that m still holds the full area if the panel turns out not to
        // fit.
        Rect measured = m;
        Vec2 detailDims = {0, 0};
        FrameMeasureInMargins(detail, MEASURE_DETAIL, &measured, &detailDims, nullptr);
        // With a detail height of 150 the panel appears from a list height of 300: 300 / 2 = 150
        // passes, 298 / 2 = 149 does not. When hidden it consumes nothing and the heroes get the
        // whole area.
        const bool show = layout.clientHeight / 2 >= detailDims.y;
        // This hides or shows the panel frame itself. Whether its children are shown depends on
        // the selection and is handled separately by the panel.
        FrameShow(detail, show);
        if (show)
        {
            FrameMarginsParams height = {FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, detailDims.y, 0, 0, 0, 0};
            FramePlaceInMargins(detail, PLACE_DETAIL, &m, &height);
        }
        FramePlaceInMargins(FrameGetChild(m_frameId, LIST_CHILD_HEROES), PLACE_FILL, &m, nullptr);
    }

private:
    unsigned Heroes() const { return CtlViewGetPageFrame(FrameGetChild(m_frameId, LIST_CHILD_HEROES)); }

    unsigned Entry(uint32_t hero) const
    {
        const unsigned entry = CtlFrameListGetItemFrameId(Heroes(), hero);
        // Callers must name a hero that has been added; an id of 0 or one that was never offered
        // stops here.
        ASSERT_TEXT(entry, "heroFrame");
        return entry;
    }
};

uintptr_t IHeroListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnUnlockHeroList>(hdr, wparam, lparam);
}

// Holds the state of the page: the selection reported by the list, the hero whose unlock is
// awaiting an answer, and the heroes known to be unlocked. Offers fill the list, a click sends the
// request, and OnPageResult settles it. Details of a hero are asked of its list entry when needed,
// not stored here.
class CVnUnlockHero : public CVnPage
{
public:
    // The 14 is the service number that also marks the offers accepted by AddHeroes and forms the
    // top byte of the unlock request; the three must agree.
    CVnUnlockHero() : CVnPage(14, CHILD_MESSAGE_BOX, nullptr) {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // The base class goes first, and a message it handles keeps the result it set; the result
        // is cleared only for messages left to this class.
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        *result = 0;
        if (hdr.msgId == CHAR_MSG_STAT_CHANGED)
        {
            if (wparam == VN_UNLOCK_POINTS_STAT)
            {
                // Points line, cost colour and button all depend on the balance, so the three are
                // renewed together.
                ShowPoints();
                UpdateCost();
                UpdateButton();
            }
            return true;
        }
        if (hdr.msgId == CHAR_MSG_HERO_OFFERS)
        {
            if (wparam)
                AddHeroes((const uintptr_t*)wparam);
            return true;
        }
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        switch (msg.childCode)
        {
            case CHILD_LIST:
                if (msg.notifyId == NOTIFY_SELECTION)
                {
                    // Stored before the two updates, since both read m_selection.
                    m_selection = (uint32_t)msg.wparam;
                    UpdateButton();
                    UpdateCost();
                }
                else if (msg.notifyId == NOTIFY_DOUBLE)
                    FrameSendMsg(Child(CHILD_UNLOCK), CTLBTN_MSG_CLICK, 0, 0);
                break;
            case CHILD_UNLOCK:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Unlock();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Exit();
                break;
            default: break;
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        const float line = FrameGetTextHeight(m_frameId);
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(Child(CHILD_HELP), 0x130, &m, nullptr);
        FrameMarginsConsume(line, FRAME_MARGIN_Y1, &m);
        FramePlaceInMargins(Child(CHILD_POINTS), 0x118, &m, nullptr);
        FrameMarginsConsume(line, FRAME_MARGIN_Y1, &m);
        // The buttons are placed in a copy, as both share one row; the row's height is taken from
        // m afterwards in one step.
        Rect buttons = m;
        FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_WIDTH_MAX, 0, 0, 0, 0, 0};
        FramePlaceInMargins(Child(CHILD_EXIT), 0x89, &buttons, &params);
        // Placing the unlock button fills in resultHeight, which is needed next. With a line of 16
        // and a button 24 high, 16 / 2 + 24 = 32 is reserved at the bottom for the row and the gap
        // above it.
        FrameMarginsParams unlock = params;
        FramePlaceInMargins(Child(CHILD_UNLOCK), 9, &buttons, &unlock);
        FrameMarginsConsume(line / 2 + unlock.resultHeight, FRAME_MARGIN_Y0, &m);
        FramePlaceInMargins(Child(CHILD_COST), 0x109, &m, nullptr);
        FrameMarginsConsume(line, FRAME_MARGIN_Y0, &m);
        // Placed last, so the list gets whatever height the texts, buttons and gaps have left.
        FramePlaceInMargins(Child(CHILD_LIST), 0x60, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {460, 560}; }

protected:
    void OnPageCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, 0x100, CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp");
        CtlTextMlSetCodedText(Child(CHILD_HELP), TextEncodeString(TEXT_HELP));
        const unsigned points = FrameCreate(m_frameId, 0x100, CHILD_POINTS, CtlTextProc, 0, u"TxtPoints");
        FrameSendMsg(points, CTLTEXT_MSG_SET_COLOR, VN_COLOUR_PAYABLE, 0);
        ShowPoints();
        FrameCreate(m_frameId, 0x100, CHILD_COST, CtlTextProc, 0, u"TxtCost");
        FrameCreate(m_frameId, 0, CHILD_LIST, IHeroListProc, 0, u"List");
        VnButton(m_frameId, CHILD_UNLOCK, TEXT_UNLOCK, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        // Nothing is selected yet, so this hides the cost line. It needs the cost frame to exist
        // already.
        UpdateCost();
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
        FrameRegisterMsg(m_frameId, CHAR_MSG_HERO_OFFERS);
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        // The answer belongs to the hero that was requested, not to m_selection, which may have
        // moved on while waiting. The pending id is cleared before UpdateButton runs, as the
        // button would otherwise stay disabled.
        const uint32_t hero = m_pendingHero;
        m_pendingHero = 0;
        // A failure leaves the unlocked heroes untouched, makes the button available again if its
        // conditions hold, and leaves the error to the base class.
        if (failed)
        {
            UpdateButton();
            CVnPage::OnPageResult(true, error);
            return;
        }
        if (m_unlocked.size() <= hero)
            m_unlocked.resize(hero + 1);
        m_unlocked[hero] = true;
        // The entry keeps an unlocked flag of its own, so it is told as well as m_unlocked. The
        // points are not reduced here; a new balance comes in through CHAR_MSG_STAT_CHANGED.
        FrameSendMsg(Child(CHILD_LIST), LIST_MSG_MARK, hero, 0);
        UpdateCost();
        UpdateButton();
    }

private:
    // Ids beyond the end of the vector count as locked, so it need only grow as far as the highest
    // hero unlocked.
    bool Unlocked(uint32_t hero) const { return hero < m_unlocked.size() && m_unlocked[hero]; }

    HeroDef Selected() const
    {
        HeroDef def = {};
        // Goes through the list to the entry, which fills def before the call returns. Call it
        // only with a non-zero m_selection, because the list asserts that the entry exists.
        FrameSendMsg(Child(CHILD_LIST), LIST_MSG_GET, m_selection, (uintptr_t)&def);
        return def;
    }

    void ShowPoints()
    {
        CtlTextSetCodedText(Child(CHILD_POINTS), TextEncodeStringArgs(TEXT_POINTS, TEXT_PARAM_NUMBER_FIRST, IPoints(), 0u));
    }

    // {service, count, CharHeroData records}.
    void AddHeroes(const uintptr_t* offers)
    {
        // Offers for other services are ignored.
        if (offers[0] != 14)
            return;
        const CharHeroData* records = (const CharHeroData*)offers[2];
        // A null record pointer or a count of 0 adds nothing.
        for (uintptr_t at = 0; records && at < offers[1]; ++at)
        {
            const CharHeroData& r = records[at];
            // Hero 0 stands for "no selection" and ids past the table have no client data.
            if (r.hero == 0 || r.hero >= HEROES)
            {
                LogMsg(2, "Hero unlock: hero %u offered", r.hero);
                continue;
            }
            if (r.flags & HERO_FLAG_UNLOCKED)
            {
                // Grows the vector to include this id: hero 5 on an empty vector makes it 6 long,
                // with 0 to 4 locked.
                if (m_unlocked.size() <= r.hero)
                    m_unlocked.resize(r.hero + 1);
                m_unlocked[r.hero] = true;
            }
            FrameSendMsg(Child(CHILD_LIST), LIST_MSG_ADD, (uintptr_t)&r, 0);
        }
    }

    void UpdateCost()
    {
        const unsigned cost = Child(CHILD_COST);
        // Returns before Selected() is called, which needs a selected hero.
        if (!m_selection)
        {
            FrameShow(cost, false);
            return;
        }
        const HeroDef def = Selected();
        if (Unlocked(def.hero))
        {
            // The coded name is held in an array while it serves as a parameter of the surrounding
            // text.
            TArray<uint16_t> name;
            TextAppendCodedInto(&name, IHeroName(def.hero));
            CtlTextSetCodedText(cost, TextEncodeStringArgs(TEXT_OWNED, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u));
            FrameSendMsg(cost, CTLTEXT_MSG_SET_COLOR, COLOUR_GREY, 0);
        }
        else
        {
            CtlTextSetCodedText(cost, TextEncodeStringArgs(TEXT_COST, TEXT_PARAM_NUMBER_FIRST, def.cost, 0u));
            FrameSendMsg(cost, CTLTEXT_MSG_SET_COLOR, IPoints() < def.cost ? VN_COLOUR_UNPAYABLE : COLOUR_PLAIN, 0);
        }
        FrameShow(cost, true);
    }

    void UpdateButton()
    {
        // Needs a selection, no request under way and a hero still locked. The cost is looked up
        // only once these hold, which keeps Selected() from being called without a selection.
        bool enabled = m_selection && !m_pendingHero && !Unlocked(m_selection);
        if (enabled)
            enabled = IPoints() >= Selected().cost;
        FrameEnable(Child(CHILD_UNLOCK), enabled);
    }

    void Unlock()
    {
        ASSERT_TEXT(!m_pendingHero, "!m_pendingHero");
        ASSERT_TEXT(m_selection, "m_selection");
        // Set before UpdateButton, which then disables the button until OnPageResult clears the
        // id; this keeps a second request from starting meanwhile.
        m_pendingHero = m_selection;
        // Service 14 (0x0E) sits in the top byte and the hero id in the low bits: hero 5 is sent
        // as 0x0E000005. Ids below HEROES cannot reach the service byte.
        CharCliSendMsg59(m_selection | 0x0E000000);
        SetPending();
        UpdateButton();
    }

    // The hero whose unlock was requested, or 0 when no answer is awaited.
    uint32_t m_pendingHero = 0;
    uint32_t m_selection = 0;
    // Indexed by hero id. Filled from the offers and from successful unlocks; nothing here turns
    // an entry back to locked.
    std::vector<bool> m_unlocked;
};

} // namespace IVnUnlockHeroFile

uintptr_t VnUnlockHeroProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnUnlockHeroFile::CVnUnlockHero>(hdr, wparam, lparam);
}
