/*
 * Builds the appearance step: a panel of four pickers, each a grid of portrait cells showing one
 * field's choices. The panel opens the picker under the mouse and closes the rest; a cell click or
 * arrow key only calls the context's setter, and the pickers redraw from the context's broadcasts.
 * Choices, selection and words are computed from the context on each use, so the pickers keep just
 * fill progress and flags for work put off while closed. Opening takes effect only in the
 * appearance state; a request made earlier is remembered until then. Cells animate their own size,
 * and the picker asks them for it when it lays them out.
 */
#include "Vy/Ui/Create/CrPicker.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Base/Rtl/Handle.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrLocal.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include <cmath>

namespace
{

constexpr uint32_t TIMER_FILL = 1;
// What a cell tells the character doll beneath it.
constexpr uint32_t CELL_MSG_FREEZE = 84;    // wparam -> f32 seconds the figure stands still
constexpr uint32_t CELL_MSG_PART_MASK = 87; // wparam: the composite parts left out
constexpr uint32_t CELL_MSG_MODE = 91;      // wparam -> {rotate, rotate cursor, zoom preset}
constexpr uint32_t CELL_MSG_VIEW = 96;      // wparam -> {view preset, immediate}
// As unsigned this is 0xFFFFFFF0: the bits of parts 0 to 3 are clear, so those four stay, and
// every higher part is left out.
constexpr uint32_t CELL_PART_MASK = (uint32_t)-16;
constexpr float CELL_FREEZE_MAX = 2.0f;
constexpr float CELL_GROWTH_TIME = 0.075f; // seconds the hover growth takes, about
constexpr uint32_t CELL_MSG_SIZE = 100;    // answers the size in thousandths of a pixel
// Shares its number with CELL_MSG_SIZE, as CR_PICKER_MSG_EXPAND does with CELL_MSG_FREEZE. The
// meaning depends on the receiving frame, so picker messages must go to pickers and cell messages
// to cells.
constexpr uint32_t PICKER_MSG_FILLED = 100; // answers the cells filled so far
constexpr uint32_t PICKER_MSG_OPEN = 101;   // answers 1 while open
constexpr uint32_t CHILD_BACKGROUND = 0;
constexpr uint32_t CHILD_LABEL = 1;
constexpr uint32_t CHILD_SELECTION = 2;
// Cells take the codes from here up, 3 to 18 for 16 cells, so this must stay the highest of the
// child codes. A click turns the code back into a choice by subtracting it.
constexpr uint32_t CHILD_CELLS = 3;
constexpr float FADE_SECONDS = 0.5f;
// A closed picker still shows its label and this faint backing, which leaves the mouse something
// to find.
constexpr float BACKGROUND_CLOSED = 0.1f;
constexpr uint32_t PICKER_BACKGROUND_ART = 164437; // 128 x 128, a nine-grid
constexpr float PICKER_BACKGROUND_SIDE = 128;
constexpr uint32_t PICKER_LABEL_ART = 164439; // 256 x 64, behind the label
constexpr uint32_t PICKER_FRAME_ART = 164435; // 64 x 64, round each portrait
constexpr uint32_t PICKER_CLICK_SOUND = 175330;
constexpr float PICKER_LABEL_HEIGHT = 20;
constexpr float PICKER_SELECTION_SIDE = 85.1f;
const Vec2 PICKER_SELECTION_OFFSET = {8.1f, 7.1f};

struct PickerRow
{
    const char16_t* name;
    unsigned field;
    // Given to each cell twice: as the view preset applied at once and as the zoom preset of its
    // mouse mode.
    uint32_t preset;
    uint32_t label;
};
// The index here is also the picker's child code in the panel and its place in the layout: 0 and 1
// form the left column, 2 and 3 the right. Reordering the rows moves the pickers on screen.
const PickerRow s_pickers[4] = {
    {u"HairStyle", CR_FIELD_HAIR_STYLE, 5, 415},
    {u"HairColor", CR_FIELD_HAIR_COLOR, 5, 416},
    {u"FaceType", CR_FIELD_FACE, 4, 419},
    {u"SkinColor", CR_FIELD_SKIN_COLOR, 3, 417},
};

// Lives on the panel's stack while a picker is created, so the picker copies the context and field
// and uses the preset inside OnFrameCreate, keeping no pointer to it.
struct PickerParam
{
    CrContext* context;
    unsigned field;
    uint32_t preset;
};

// A portrait cell: the choice's word, selection and hover growth.
class CCrCell : public UiCtlInstance
{
public:
    // The size spring is stepped in OnFrameTick, so the cell asks for ticks from the start.
    void OnFrameCreate(uintptr_t) override { FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CR_PICKER_CELL_MSG_WORD:
                // The doll beneath dresses its figure in the word too.
                m_word = (uint32_t)wparam;
                // Returning false leaves the message unhandled here so that it can go on to the
                // doll; returning true would keep the word from the figure.
                return false;
            // A message result is an integer, so the size travels in thousandths and CellSize
            // divides it again: 70.5 pixels goes out as 70500.
            case CELL_MSG_SIZE:
                *result = (uintptr_t)(m_size * 1000.0f);
                return true;
            case CR_PICKER_CELL_MSG_SELECT:
                m_selected = wparam != 0;
                // 78.2 is 68 enlarged by 15 percent. A cell that loses the selection while the
                // mouse is on it stays grown, because hover is tested as well.
                m_target = m_selected || m_hover ? 78.2f : CR_PICKER_CELL;
                // A grown cell reaches 5.1 pixels past its resting edge while the gap to its
                // neighbour is 5, so it is raised to depth 2 above the resting cells at 1. The
                // selection frame stays above both at 4.
                FrameSetDepth(m_frameId, m_selected || m_hover ? 2 : 1);
                return true;
            default:
                return false;
        }
    }

    void OnFrameMouseHover(bool entered) override
    {
        // Recorded even for a selected cell, because a later deselection needs it to choose
        // between the grown and the resting size.
        m_hover = entered;
        if (m_selected)
            return;
        m_target = entered ? 78.2f : CR_PICKER_CELL;
        FrameSetDepth(m_frameId, entered ? 2 : 1);
    }

    void OnFrameMouseDown(const FrameMouseMsg&) override
    {
        // Reports the choice, not the child code: the cell with code 8 sends 5. The cell does not
        // mark itself selected; that comes back as CR_PICKER_CELL_MSG_SELECT once the context has
        // changed.
        FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, FrameGetChildCode(m_frameId) - CHILD_CELLS, 0);
    }

    // The frame art round the portrait, 2.5 pixels outside the cell.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        UiAddArt(m_frameId, {-2.5f, -2.5f, paint.clientWidth + 2.5f, paint.clientHeight + 2.5f}, PICKER_FRAME_ART,
                 {64, 64}, {0, 0}, {64, 64}, UI_ART_OP, UI_ART_FLAGS, 0);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        // m_target is copied in on each tick, so a change of hover or selection in mid-growth
        // turns the motion round from the present size instead of jumping.
        m_spring.target = m_target;
        if (!UiSmoothDampSettle(&m_spring, tick.step, 0.01f))
            return;
        m_size = m_spring.current;
        // The cell cannot resize itself, since the picker sets its rectangle and keeps it centred,
        // so each step of the growth asks the parent for a layout.
        FrameRequestLayout(FrameGetParent(m_frameId));
    }

    uint32_t m_word = 0;
    bool m_selected = false;
    bool m_hover = false;
    float m_size = CR_PICKER_CELL;
    float m_target = CR_PICKER_CELL;
    UiSpring m_spring = {CELL_GROWTH_TIME, CR_PICKER_CELL, CR_PICKER_CELL, 0};
};

uintptr_t ICellProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrCell>(hdr, wparam, lparam);
}

// Read only when a cell is created, so a change affects just the pickers made afterwards. Null
// gives cells without a figure.
FrameProc s_crPickerDoll;

// A portrait cell: the cell's class over the character doll (when one is set) that draws the
// figure, told the picker's framing, the parts it leaves out and to stand still under the mouse
// apart from the zoom towards the framing.
unsigned ICreateCell(unsigned picker, uint32_t code, uint32_t preset, const char16_t* name)
{
    unsigned cell;
    if (s_crPickerDoll)
    {
        // The doll draws its figure in 3-D: the cell is a viewport.
        cell = FrameCreate(picker, 0x18200 | FRAME_STYLE_VIEWPORT, code, s_crPickerDoll, 0, name);
        // The cell class is added over the doll, so one frame answers both: what CCrCell leaves
        // unhandled, such as the view, part mask, mode and freeze messages, is meant for the doll.
        FrameAddClass(cell, ICellProc, 0);
    }
    else
        cell = FrameCreate(picker, 0x18200, code, ICellProc, 0, name);
    // This array and the mode array below are locals passed by address, so the receiver has to
    // read them during the call.
    const uint32_t view[2] = {preset, 1};
    FrameSendMsg(cell, CELL_MSG_VIEW, (uintptr_t)view, 0);
    FrameSendMsg(cell, CELL_MSG_PART_MASK, CELL_PART_MASK, 0);
    const uint32_t mode[3] = {0, 0, preset};
    FrameSendMsg(cell, CELL_MSG_MODE, (uintptr_t)mode, 0);
    return cell;
}

// The picker's backing: the nine-grid art over the whole picker.
class CCrPickerBackground : public UiCtlInstance
{
public:
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & 1)
            UiAddNineGrid(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, PICKER_BACKGROUND_ART,
                          {PICKER_BACKGROUND_SIDE, PICKER_BACKGROUND_SIDE}, UI_ART_OP, UI_ART_FLAGS, 0);
    }
};

uintptr_t IPickerBackgroundProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrPickerBackground>(hdr, wparam, lparam);
}

class CCrPicker : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        // Valid only during creation; the preset is not stored because only the cells created
        // below need it.
        const PickerParam& param = *(const PickerParam*)createParam;
        m_context = param.context;
        m_field = param.field;
        // The backing first, so that the portraits and the label stand in front of it; it and the
        // selection frame show faintly or not at all until the picker opens.
        const unsigned background = FrameCreate(m_frameId, 0, CHILD_BACKGROUND, IPickerBackgroundProc, 0, u"Background");
        FrameSetOpacity(background, BACKGROUND_CLOSED);
        const unsigned label = FrameCreate(m_frameId, 0, CHILD_LABEL, UiCtlTextFrameProc, 0, u"Label");
        for (const PickerRow& row : s_pickers)
            if (row.field == m_field)
                CtlTextSetCodedText(label, TextEncodeString(row.label));
        FrameSetTextStyle(label, 8);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, CR_LABEL_COLOR, 0);
        // All 16 cells are created whatever the number of choices, and those beyond it stay
        // hidden. A change of sex or profession can then alter the count without creating or
        // destroying frames.
        for (unsigned i = 0; i < CR_PICKER_CELLS; ++i)
        {
            char16_t name[8] = u"Face";
            // Names run from Face1 to Face16. For i = 8 the digits are '9' and a terminator, for i
            // = 9 they are '1' and '0'. The tens digit is fixed at 1, so this holds up to 19
            // cells.
            name[4] = (char16_t)(i + 1 < 10 ? u'0' + i + 1 : u'1');
            name[5] = i + 1 < 10 ? 0 : (char16_t)(u'0' + (i + 1) % 10);
            const unsigned cell = ICreateCell(m_frameId, CHILD_CELLS + i, param.preset, name);
            FrameSetDepth(cell, 1);
            FrameShow(cell, false);
        }
        const unsigned selection =
            FrameCreate(m_frameId, 0, CHILD_SELECTION, UiCtlAnimSelectionFrameProc, 0, u"Selection");
        FrameSetOpacity(selection, 0);
        FrameSetDepth(selection, 4);
        for (uint32_t msg : {(uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_APPEARANCE, (uint32_t)CR_MSG_PROFESSION,
                             (uint32_t)CR_MSG_STATE})
            FrameRegisterMsg(m_frameId, msg);
        FrameApplyForm(m_frameId, u"CharCreate-AppearancePick");
        // A starting selection only; Refresh sets the real one from the context when the
        // appearance state is entered.
        FrameSendMsg(Cell(0), CR_PICKER_CELL_MSG_SELECT, 1, 0);
        for (uint32_t key : {(uint32_t)CR_KEY_DOWN, (uint32_t)CR_KEY_LEFT, (uint32_t)CR_KEY_RIGHT, (uint32_t)CR_KEY_UP})
            FrameRegisterKey(m_frameId, key, 4);
        // Nothing is drawn into the cells yet. Both flags stay set until the first Expand(true),
        // so a picker that is never opened sends no words.
        m_needsFill = true;
        m_needsRefresh = true;
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case PICKER_MSG_FILLED:
                *result = m_fillCount;
                return true;
            case PICKER_MSG_OPEN:
                *result = m_expanded;
                return true;
            case CR_PICKER_MSG_EXPAND:
                // Remembered even outside the appearance state, where nothing opens; the
                // CR_MSG_STATE case applies it on entering the step.
                m_expandWanted = wparam != 0;
                if (CrContextGetState(m_context) == CR_STATE_APPEARANCE)
                    Expand(m_expandWanted);
                return true;
            case CR_MSG_APPEARANCE:
                // The picker's own field changed, so the selection moves to another cell; the
                // words are left to the fill below.
                if (wparam == m_field)
                    Refresh(false);
                // Body scale cannot alter a portrait, because CrPickerWord sets all its bits in
                // every word. A profession change is handled by its own message, which rewrites
                // all the words.
                if (wparam != CR_FIELD_PROFESSION && wparam != CR_FIELD_BODY_SCALE)
                {
                    m_needsFill = true;
                    if (m_expanded)
                        RestartFill();
                }
                return true;
            case CR_MSG_SEX:
            case CR_MSG_PROFESSION:
                // Sex and profession decide which choices exist as well as how they look. The
                // words are rewritten now if the picker is open, otherwise at the next opening.
                m_needsRefresh = true;
                // The number of rows may have changed, and the parent is the one that measures the
                // pickers and stacks them, so the layout has to start there.
                if (const unsigned parent = FrameGetParent(m_frameId))
                    FrameRequestLayout(parent);
                if (m_expanded)
                    Refresh(true);
                return true;
            case CR_MSG_STATE:
                if (CrContextGetState(m_context) == CR_STATE_APPEARANCE)
                {
                    Expand(m_expandWanted);
                    Refresh(false);
                }
                return true;
            default:
                return false;
        }
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        if (timer.timerId == TIMER_FILL)
            FillOne();
    }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        const uint32_t n = Choices();
        // Leaving on zero choices also protects the modulo below from dividing by zero. The range
        // test relies on the four key codes being consecutive, 28 to 31.
        if (!n || key.key < CR_KEY_DOWN || key.key > CR_KEY_UP)
            return;
        // The modulo keeps the index below n, which CrPickerKey requires.
        const uint32_t next = CrPickerKey(key.key, Selected() % n, n);
        CrContextSetAppearanceField(m_context, m_field, (int32_t)next);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode < CHILD_CELLS || n.notifyId != FRAME_NOTIFY_EX)
            return;
        // Passes the index of the choice, as the key handler does, and not the raw value stored in
        // the appearance word.
        CrContextSetAppearanceField(m_context, m_field, (int32_t)n.wparam);
        CrPlaySound(PICKER_CLICK_SOUND);
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override { measure->result = CrPickerSize(Choices()); }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        for (unsigned i = 0; i < CR_PICKER_CELLS; ++i)
        {
            const float size = CellSize(i);
            // Half the growth is taken off the corner so that the cell grows about its centre: at
            // 78.2 the offset is 5.1.
            const float offset = (size - CR_PICKER_CELL) / 2;
            const Vec2 origin = CrPickerCellOrigin(i, layout.clientHeight);
            FrameSetRect(Cell(i), Vec2{origin.x - offset, origin.y - offset}, Vec2{size, size});
        }
        const float w = layout.clientWidth, h = layout.clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_BACKGROUND), Vec2{0, 0}, Vec2{w, h});
        FrameSetRect(FrameGetChild(m_frameId, CHILD_LABEL), Vec2{8, h - PICKER_LABEL_HEIGHT - 2},
                     Vec2{w - 16, PICKER_LABEL_HEIGHT});
        const unsigned n = Choices();
        // With no choices the selection rests at cell 0, which also avoids a modulo by zero. The
        // place is worked out from the resting cell, so the frame does not follow the growth.
        const Vec2 at = CrPickerCellOrigin(n ? Selected() % n : 0, h);
        FrameSetRect(FrameGetChild(m_frameId, CHILD_SELECTION),
                     Vec2{at.x - PICKER_SELECTION_OFFSET.x, at.y - PICKER_SELECTION_OFFSET.y},
                     Vec2{PICKER_SELECTION_SIDE, PICKER_SELECTION_SIDE});
    }

    // The label's backing: 5 pixels left of the label, reaching 8 beyond its top.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        // With y upward, the label's top is at the height less 2. For a height of 246 the label
        // spans 224 to 244 and the art 188 to 252, so the art runs 6 past the picker's own top.
        const float top = paint.clientHeight - 2 + 8;
        UiAddArt(m_frameId, {8 - 5, top - 64, 8 - 5 + 256, top}, PICKER_LABEL_ART, {256, 64}, {0, 0}, {256, 64},
                 UI_ART_OP, UI_ART_FLAGS, 0);
    }

private:
    unsigned Cell(unsigned i) const { return FrameGetChild(m_frameId, CHILD_CELLS + i); }

    float CellSize(unsigned i) const
    {
        const unsigned cell = Cell(i);
        // A missing cell counts as resting size, so a layout never gives a zero-sized rectangle
        // for that reason.
        return cell ? (float)FrameSendMsg(cell, CELL_MSG_SIZE, 0, 0) / 1000.0f : CR_PICKER_CELL;
    }

    // Built from the context at the moment of sending, so a fill in progress takes up the latest
    // state for the cells still to come.
    uint32_t Word(uint32_t choice) const
    {
        const uint32_t current = CrContextGetAppearance(m_context);
        return CrPickerWord(current, m_field, choice, CharCliAppearanceGet(CR_FIELD_RACE, current),
                            CrContextGetSex(m_context), CrContextGetProfession(m_context));
    }

    // Capped at the number of cells, so loops and indices bounded by it stay inside the grid even
    // if the field offers more choices.
    uint32_t Choices() const
    {
        const uint32_t current = CrContextGetAppearance(m_context);
        const unsigned n = CrAppearanceChoiceCount(CharCliAppearanceGet(CR_FIELD_RACE, current),
                                                   CrContextGetSex(m_context), CrContextGetProfession(m_context),
                                                   m_field);
        return n < CR_PICKER_CELLS ? n : CR_PICKER_CELLS;
    }

    uint32_t Selected() const
    {
        const uint32_t current = CrContextGetAppearance(m_context);
        return CrAppearanceValueToIndex(m_field, CharCliAppearanceGet(m_field, current),
                                        CharCliAppearanceGet(CR_FIELD_RACE, current), CrContextGetSex(m_context),
                                        CrContextGetProfession(m_context));
    }

    // Fills one cell and sets the timer for the next, which spreads the cost of dressing the
    // figures over several frames.
    void FillOne()
    {
        // The count is asked for afresh because it may have shrunk, or be zero, since the timer
        // was set.
        if (m_fillCount >= Choices())
            return;
        FrameSendMsg(Cell(m_fillCount), CR_PICKER_CELL_MSG_WORD, Word(m_fillCount), 0);
        ++m_fillCount;
        if (m_fillCount < Choices())
            FrameSetTimer(m_frameId, TIMER_FILL, CR_PICKER_FILL_SECONDS);
    }

    // The first cell is filled at once and the others follow at 1/32 s each, so a full grid of 16
    // needs 15 timer steps, about 0.47 s.
    void RestartFill()
    {
        m_needsFill = false;
        m_fillCount = 0;
        FillOne();
    }

    // Brings the selection, and with words set every shown portrait at once, into line with the
    // context. It does not touch m_fillCount, so a fill under way carries on from where it was.
    void Refresh(bool words)
    {
        const uint32_t n = Choices(), selected = Selected();
        if (words)
            m_needsRefresh = false;
        for (unsigned i = 0; i < CR_PICKER_CELLS; ++i)
        {
            const unsigned cell = Cell(i);
            if (i >= n)
            {
                FrameShow(cell, false);
                continue;
            }
            if (words)
                FrameSendMsg(cell, CR_PICKER_CELL_MSG_WORD, Word(i), 0);
            FrameSendMsg(cell, CR_PICKER_CELL_MSG_SELECT, i == selected, 0);
        }
        FrameRequestLayout(m_frameId);
    }

    // Fades the cells, backing and selection in or out, then on opening does the work put off
    // while closed. Closing only fades the cells in use; they are not hidden, and their words are
    // kept for the next opening.
    void Expand(bool open)
    {
        m_expanded = open;
        const uint32_t n = Choices();
        for (unsigned i = 0; i < CR_PICKER_CELLS; ++i)
        {
            const unsigned cell = Cell(i);
            if (i >= n)
            {
                FrameShow(cell, false);
                continue;
            }
            if (open)
            {
                FrameShow(cell, true);
                // Each figure starts its idle at its own moment.
                const float freeze = RandomFloatRange(0, CELL_FREEZE_MAX);
                FrameSendMsg(cell, CELL_MSG_FREEZE, (uintptr_t)&freeze, 0);
            }
            FrameFadeOpacity(cell, open ? 0.0f : 1.0f, open ? 1.0f : 0.0f, FADE_SECONDS, 0);
        }
        if (const unsigned background = FrameGetChild(m_frameId, CHILD_BACKGROUND))
            FrameFadeOpacity(background, open ? BACKGROUND_CLOSED : 1.0f, open ? 1.0f : BACKGROUND_CLOSED,
                             FADE_SECONDS, 0);
        if (const unsigned selection = FrameGetChild(m_frameId, CHILD_SELECTION))
            FrameFadeOpacity(selection, open ? 0.0f : 1.0f, open ? 1.0f : 0.0f, FADE_SECONDS, 0);
        if (!open)
            return;
        // The refresh comes before the fill and clears its own flag; RestartFill clears the other.
        // If neither is set, the portraits from last time are still right and nothing is sent.
        if (m_needsRefresh)
            Refresh(true);
        if (m_needsFill)
            RestartFill();
        // The arrow keys should act on the picker that has just opened, so only opening takes the
        // focus.
        FrameSetFocus(m_frameId);
    }

    CrContext* m_context = nullptr;
    unsigned m_field = 0;
    // Both the number of cells filled and the index of the next one to fill.
    unsigned m_fillCount = 0;
    bool m_expanded = false;
    // The last request received, which can differ from m_expanded while another step is showing.
    bool m_expandWanted = false;
    // Set when the words are out of date and are to be sent again cell by cell from the first.
    bool m_needsFill = false;
    // Set when the words have to be rewritten all at once, after a change of sex or profession.
    bool m_needsRefresh = false;
};

uintptr_t IPickerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrPicker>(hdr, wparam, lparam);
}

class CCrAppearance : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        CrContext* context = (CrContext*)createParam;
        for (unsigned i = 0; i < 4; ++i)
        {
            const PickerParam param = {context, s_pickers[i].field, s_pickers[i].preset};
            // The loop index becomes the child code, by which the layout and Focus find the picker
            // again.
            const unsigned picker = FrameCreate(m_frameId, 0, i, IPickerProc, (uintptr_t)&param, s_pickers[i].name);
            FrameRequestLayout(picker);
        }
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceGroup");
        FrameRegisterMsg(m_frameId, CR_MSG_SEX);
        FrameRegisterMsg(m_frameId, CR_MSG_PROFESSION);
        FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS);
        // The hair style picker is the one open at first. Outside the appearance state this is
        // only noted and takes effect on entering it.
        FrameSendMsg(FrameGetChild(m_frameId, 0), CR_PICKER_MSG_EXPAND, 1, 0);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != CR_MSG_SEX && hdr.msgId != CR_MSG_PROFESSION)
            return false;
        // Different choices can change the pickers' heights, and the upper picker of each column
        // stands on the lower one.
        FrameRequestLayout(m_frameId);
        return true;
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Measured before placing, since the upper pickers depend on the lower ones. With y
        // upward, a lower picker of 10 choices is 246 high, so the one above starts at 36 + 246 +
        // 40 = 322. Picker 3 can use the width of picker 2 because CrPickerSize gives every picker
        // 308.
        const Vec2 sizes[4] = {Size(0), Size(1), Size(2), Size(3)};
        Place(0, Vec2{20, 36});
        Place(1, Vec2{20, 36 + sizes[0].y + 40});
        Place(2, Vec2{layout.clientWidth - 20 - sizes[2].x, 36});
        Place(3, Vec2{layout.clientWidth - 20 - sizes[2].x, 36 + sizes[2].y + 40});
    }

    // The frame under the mouse changed: the picker that is or holds it opens, the others close.
    void Focus(unsigned frame)
    {
        // 4 stands for no picker. When the mouse is over none of them the method returns early, so
        // the last picker stays open and one is open at all times in the step.
        unsigned open = 4;
        for (unsigned i = 0; i < 4; ++i)
        {
            const unsigned picker = FrameGetChild(m_frameId, i);
            if (picker && (picker == frame || FrameIsAncestor(picker, frame)))
                open = i;
        }
        if (open == 4)
            return;
        for (unsigned i = 0; i < 4; ++i)
            FrameSendMsg(FrameGetChild(m_frameId, i), CR_PICKER_MSG_EXPAND, i == open, 0);
    }

private:
    Vec2 Size(unsigned i) const { return FrameMeasureUnbounded(FrameGetChild(m_frameId, i)); }
    void Place(unsigned i, const Vec2& at)
    {
        FrameSetRect(FrameGetChild(m_frameId, i), at, Size(i));
    }
};

} // namespace

// Down and up stay in their column and wrap between its ends; left and right run through the whole
// list, crossing from row to row. An unknown key leaves the index as it was.
uint32_t CrPickerKey(uint32_t key, uint32_t l, uint32_t n)
{
    int32_t next = (int32_t)l;
    switch (key)
    {
        case CR_KEY_DOWN:
            // With 10 choices, 5 goes to 9, while 7 would reach 11 and so returns to 3, the top of
            // its column.
            next = l + 4 >= n ? (int32_t)(l % 4) : (int32_t)(l + 4);
            break;
        case CR_KEY_LEFT:
            next = l == 0 ? (int32_t)n - 1 : (int32_t)l - 1;
            break;
        case CR_KEY_RIGHT:
            next = l + 1 >= n ? 0 : (int32_t)l + 1;
            break;
        case CR_KEY_UP:
            next = (int32_t)l - 4;
            if (next < 0)
            {
                // Wraps to the last row by adding n rounded up to whole rows, then steps back a
                // row if that place is empty. With 10 choices the sum is 12: from 1, -3 becomes 9;
                // from 3, -1 becomes 11, which does not exist, and so 7.
                next += (int32_t)((n + 3) / 4 * 4);
                if (next >= (int32_t)n)
                    next -= 4;
            }
            break;
        default:
            break;
    }
    ASSERT_TEXT(next >= 0 && next < (int32_t)n, "newValue >= 0 && newValue < (signed)valueCount");
    return (uint32_t)next;
}

Vec2 CrPickerCellOrigin(unsigned cell, float panelHeight)
{
    // Cell 0 is at the top left and rows go downward, so y falls as the row rises. In a picker 246
    // high, cell 0 is at (8, 150) and cell 9 at (81, 4).
    return Vec2{(float)(cell % CR_PICKER_COLUMNS) * CR_PICKER_PITCH + 8,
                panelHeight - (float)(cell / CR_PICKER_COLUMNS + 1) * CR_PICKER_PITCH - 23};
}

Vec2 CrPickerSize(unsigned choices)
{
    const unsigned shown = choices < CR_PICKER_CELLS ? choices : CR_PICKER_CELLS;
    // The width is four columns of 73 plus 8 on either side. Part rows count whole: 10 choices
    // take 3 rows, 219 + 27 = 246, and no choices leave just 27.
    return Vec2{308, (float)((shown + 3) / 4) * CR_PICKER_PITCH + 27};
}

uint32_t CrPickerWord(uint32_t current, unsigned field, uint32_t choice, unsigned race, unsigned sex,
                      unsigned profession)
{
    // The field is cleared before the new value is put in, or the old bits would mix with it: 101
    // and 010 would give 111. Setting all body-scale bits makes the word the same at every slider
    // position.
    return (current & ~CharCliAppearanceMake(field, (uint32_t)-1)) | CharCliAppearanceMake(CR_FIELD_BODY_SCALE, (uint32_t)-1) |
           CharCliAppearanceMake(field, CrAppearanceIndexToValue(field, choice, race, sex, profession));
}

void CrPickerSetDollProc(FrameProc proc)
{
    s_crPickerDoll = proc;
}

unsigned CrPickerGetFillCountForTests(unsigned pickerFrame)
{
    return (unsigned)FrameSendMsg(pickerFrame, PICKER_MSG_FILLED, 0, 0);
}

bool CrPickerIsExpandedForTests(unsigned pickerFrame)
{
    return FrameSendMsg(pickerFrame, PICKER_MSG_OPEN, 0, 0) != 0;
}

uintptr_t CrAppearanceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The broadcast carries {the frame now under the mouse, the one before}.
    if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS && hdr.param && *hdr.param && wparam)
        ((CCrAppearance*)(UiCtlInstance*)*hdr.param)->Focus(((const FrameMsgPair*)wparam)->a);
    return UiCtlInstance::FrameProc<CCrAppearance>(hdr, wparam, lparam);
}
