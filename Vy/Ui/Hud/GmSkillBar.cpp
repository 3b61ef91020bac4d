// The skill bar: grid, edge, background and gamepad markers.
#include "Vy/Ui/Hud/GmSkillBar.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiRoot.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <cmath>

namespace
{

// GmSkBarCalcGrid takes this gap out of the space before sizing the cells, and GmSkBarSlotRects
// puts it back after slot 3. Both must use the same value, or the last slots would run past the
// bar's end.
constexpr float GAMEPAD_GAP = 6;
constexpr uint32_t BAR_SLOT_STYLES = 0x1000 | 0x2000 | 0x4000;
constexpr uint32_t BAR_ART_FLAGS = 0x1A;
constexpr float MARKER_SIDE = 64;
constexpr Rect MARKER_BUTTON_RECT = {-2, -2, 26, 26};
constexpr unsigned MARKER_BUTTON_LAYER = 2;

// Indexed by mode type, then by edge in the order bottom, left, right, top. The right row reuses
// the left row's art and the top row the bottom's: the flags mirror the art, and the margins on
// the mirrored axis trade places with it (11 and 7 become 7 and 11).
const GmSkBarLayout BAR_LAYOUTS[SKILL_BAR_MODE_TYPES][SKILL_BAR_MODE_EDGES] = {
    {
        {143021, 64, 64, 16, 11, 16, 7, 10, 3, {0, 18}, 0},
        {143022, 64, 64, 11, 16, 7, 16, 12, 10, {18, 0}, 0},
        {143022, 64, 64, 7, 16, 11, 16, 10, 12, {-18, 0}, 1},
        {143021, 64, 64, 16, 7, 16, 11, 3, 10, {0, -18}, 2},
    },
    {
        {143023, 64, 64, 16, 11, 16, 7, 10, 3, {0, 18}, 0},
        {143024, 64, 64, 11, 16, 7, 16, 12, 10, {18, 0}, 0},
        {143024, 64, 64, 7, 16, 11, 16, 10, 12, {-18, 0}, 1},
        {143023, 64, 64, 16, 7, 16, 11, 3, 10, {0, -18}, 2},
    },
};

// A gamepad marker keeps its modifier (1 or 2, the create parameter) in its instance word.
uintptr_t IMarkerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // At creation wparam points to the create parameter rather than holding it, so it is read
    // through the pointer; without one the modifier is 0 and no button is painted.
    if (hdr.msgId == FRAME_MSG_CREATE && hdr.param)
        *hdr.param = wparam ? *(const uintptr_t*)wparam : 0;
    else if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 0x1)
        {
            const float side = std::min(MARKER_SIDE, paint.clientWidth);
            UiAddArt(hdr.frameId, {0, 0, side, side}, SKILL_BAR_MARKER_ART, {64, 64}, {0, 0},
                     {64, 64}, UI_ART_OP, 0, 0);
        }
        // The button that holds the modifier, as the input layer shows a gamepad button.
        const uintptr_t modifier = hdr.param ? *hdr.param : 0;
        // Layer bit 0x4 is 1 << 2, the layer MARKER_BUTTON_LAYER names, so the two must change
        // together.
        if ((paint.layers & 0x4) && (modifier == 1 || modifier == 2))
        {
            FrameGamepadBindingDesc binding = {};
            HFrameImageList list = {};
            unsigned cell = 0;
            // Each lookup may come up empty; the marker then shows its art without a button.
            if (const uint32_t key = FrameGamepadGetModifierKey((unsigned)modifier))
                if (FrameGamepadFindBinding(key, &binding) && UiInputGetGamepadButtonIcon(binding.button, &list, &cell))
                    UiAddImage(hdr.frameId, MARKER_BUTTON_RECT, list, cell, MARKER_BUTTON_LAYER);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Lays out the eight slot children, paints the background behind them and passes agent, mode and
// skill-bar changes on. Slots are reached in two ways: by child code, equal to the hot key, for
// layout and for agent and mode messages, and through m_slots for the broadcast, which only slots
// that signed on receive. Creation makes the slots and sets a provisional mode, each placement
// corrects the edge, and measure and layout size the cells through the same Grid call.
class CGmSkillBar : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case SKILL_BAR_MSG_GET_ICON_DIMS:
            {
                Vec2* dims = (Vec2*)lparam;
                ASSERT_TEXT(dims, "iconDims");
                // Layout gives all slots the same square cell, so slot 0 stands for them all.
                const Rect slot = FrameGetOuterRect(FrameGetChild(m_frameId, 0));
                *dims = {slot.x1 - slot.x0, slot.y1 - slot.y0};
                break;
            }
            case SKILL_BAR_MSG_SET_AGENT:
                if ((uint32_t)wparam != m_agentId)
                {
                    m_agentId = (uint32_t)wparam;
                    // Bar and slot messages share numbers: 85 sets the agent on a bar but the mode
                    // on a slot, so the message has to be translated to the slot's own code here.
                    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS_SHOWN; ++i)
                        if (const unsigned slot = FrameGetChild(m_frameId, i))
                            FrameSendMsg(slot, SKILL_SLOT_MSG_SET_AGENT, m_agentId, 0);
                }
                break;
            case SKILL_BAR_MSG_ADD_SLOT:
                // One slot a hot key; another one with a taken hot key subscribes itself.
                if (wparam >= CHAR_SKILL_HOTKEYS_SHOWN || m_slots[wparam])
                    return false;
                m_slots[wparam] = (UiCtlInstance*)lparam;
                // With the memo still valid, a broadcast that finds the hot keys unchanged would
                // be skipped and the new slot would not hear of it.
                m_memo.known = false;
                *result = 1;
                return true;
            case SKILL_BAR_MSG_REMOVE_SLOT:
                // The pointer is compared as well, so a slot that was refused because its hot key
                // was taken cannot remove the one that holds the place.
                if (wparam < CHAR_SKILL_HOTKEYS_SHOWN && m_slots[wparam] == (UiCtlInstance*)lparam)
                {
                    m_slots[wparam] = nullptr;
                    m_memo.known = false;
                }
                break;
            case CHAR_MSG_SKILLBAR: GmSkSlotsOnSkillBarMsg(m_slots, (const uint32_t*)wparam, &m_memo); break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        // Only these three bits pass down. The bar's background style 0x8000 has the same value as
        // the slots' no-key-label style, so a wider mask would strip the labels from the keys.
        const uint32_t slotStyles = FrameTestStyles(m_frameId, BAR_SLOT_STYLES);
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS_SHOWN; ++i)
            FrameCreate(m_frameId, slotStyles, i, GmSkSlotProc, i, nullptr);
        // The slots must exist by now, since SetMode sends them the mode. Edge 0 (bottom) holds
        // until OnFramePlace knows the real position.
        SetMode(0, GmSkGetWorld().mapKind() == MISSION_MAP_OUTPOST ? 1 : 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_ACTIVE);
        FrameRegisterMsg(m_frameId, CHAR_MSG_SKILLBAR);
    }

    void OnFramePlace(const FrameMsgMoved& moved) override
    {
        const uint32_t edge = GmSkBarEdgeOf(moved.x, moved.y, moved.width, moved.height,
                                            moved.parentWidth, moved.parentHeight);
        if (edge != m_modeEdge)
            SetMode(edge, m_modeType);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const bool gamepad = FrameGamepadIsActive();
        const GmSkBarGrid grid = Grid(layout.clientWidth, layout.clientHeight, gamepad);
        Rect rects[CHAR_SKILL_HOTKEYS_SHOWN];
        GmSkBarSlotRects(grid, layout.clientHeight, gamepad, rects);
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS_SHOWN; ++i)
        {
            const Vec2 at = {rects[i].x0, rects[i].y0}, size = {grid.cell, grid.cell};
            if (const unsigned slot = FrameGetChild(m_frameId, i))
                FrameSetRect(slot, at, size);
            // Slots 0 and 4 begin the two halves; i / 4 turns them into marker codes 9 and 10.
            // Markers exist only while a gamepad is active.
            if (i == 0 || i == 4)
                if (const unsigned marker =
                        FrameGetChild(m_frameId, SKILL_BAR_CHILD_MARKER_FIRST + i / 4))
                    FrameSetRect(marker, at, size);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const GmSkBarGrid grid =
            Grid(msg->availableWidth, msg->availableHeight, FrameGamepadIsActive());
        msg->result = {(float)grid.columns * grid.cell, (float)grid.rows * grid.cell};
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if ((paint.layers & 0x1) && FrameTestStyles(m_frameId, SKILL_BAR_STYLE_BACKGROUND))
        {
            ASSERT_TEXT(m_modeEdge < SKILL_BAR_MODE_EDGES, "m_modeEdge < SKILL_BAR_MODE_EDGES");
            ASSERT_TEXT(m_modeType < SKILL_BAR_MODE_TYPES, "m_modeType < SKILL_BAR_MODE_TYPES");
            const GmSkBarLayout& row = *GmSkBarGetLayout(m_modeType, m_modeEdge);
            Rect rect = {paint.client.x0 - row.marginLeft, paint.client.y0 - row.marginBottom,
                         paint.client.x1 + row.marginRight, paint.client.y1 + row.marginTop};
            // Exchanging the ends of an axis turns the rect inside out, which draws the art
            // mirrored along it.
            if (row.flags & 1)
                std::swap(rect.x0, rect.x1);
            if (row.flags & 2)
                std::swap(rect.y0, rect.y1);
            UiAddNineGrid(m_frameId, rect, row.art, {(float)row.artWidth, (float)row.artHeight},
                          UI_ART_OP, BAR_ART_FLAGS, 0);
        }
        // Creation makes no markers, so painting picks up a gamepad that was active before any
        // change was announced.
        UpdateMarkers(FrameGamepadIsActive());
    }


    uint32_t m_agentId = 0;
    UiCtlInstance* m_slots[CHAR_SKILL_HOTKEYS_SHOWN] = {}; // the slots the bar passes broadcasts to
    GmSkBarMemo m_memo = {};                              // its last pass of the skill-bar broadcast
    // Both start one past the last valid value, so the first SetMode always differs and takes
    // effect.
    uint32_t m_modeEdge = SKILL_BAR_MODE_EDGES;
    uint32_t m_modeType = SKILL_BAR_MODE_TYPES;

    // Brings the markers in line with the given state, creating only missing ones and destroying
    // only existing ones, so painting and the gamepad message may both call it repeatedly.
    void UpdateMarkers(bool active)
    {
        bool made = false;
        for (uint32_t marker = 1; marker <= 2; ++marker)
        {
            const uint32_t code = SKILL_BAR_CHILD_MARKER_FIRST - 1 + marker;
            const unsigned child = FrameGetChild(m_frameId, code);
            if (active && !child)
            {
                const unsigned made1 = FrameCreate(m_frameId, 0, code, IMarkerProc, marker, nullptr);
                if (made1)
                {
                    FrameSetDepth(made1, 1);
                    FrameSetMouseFlags(made1, 0, 0xFFFFFFFF);
                    made = true;
                }
            }
            else if (!active && child)
                FrameDestroy(child);
        }
        // A new marker gets its rect only from OnFrameLayout.
        if (made)
            FrameRequestLayout(m_frameId);
    }

private:
    GmSkBarGrid Grid(float w, float h, bool gamepad) const
    {
        return GmSkBarCalcGrid(w, h, FrameTestStyles(m_frameId, SKILL_BAR_STYLE_SINGLE_ROW) != 0,
                               gamepad);
    }

    // Does nothing when neither value changes, which spares the slots a message and the bar a
    // repaint. The members are stored before the slots are told.
    void SetMode(uint32_t edge, uint32_t type)
    {
        if (edge == m_modeEdge && type == m_modeType)
            return;
        m_modeEdge = edge;
        m_modeType = type;
        // The slots receive a pointer to this local, valid only until SetMode returns.
        const GmSkBarMode mode = {edge, type};
        for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS_SHOWN; ++i)
            if (const unsigned slot = FrameGetChild(m_frameId, i))
                FrameSendMsg(slot, SKILL_SLOT_MSG_SET_MODE, (uintptr_t)&mode, 0);
        // The background art depends on the mode, so what was painted for the old one is dropped.
        FrameClearContent(m_frameId);
    }
};

} // namespace

const GmSkBarLayout* GmSkBarGetLayout(uint32_t modeType, uint32_t modeEdge)
{
    ASSERT_TEXT(modeType < SKILL_BAR_MODE_TYPES, "(unsigned)modeType < SKILL_BAR_MODE_TYPES");
    ASSERT_TEXT(modeEdge < SKILL_BAR_MODE_EDGES, "(unsigned)modeEdge < SKILL_BAR_MODE_EDGES");
    return &BAR_LAYOUTS[modeType][modeEdge];
}

GmSkBarGrid GmSkBarCalcGrid(float width, float height, bool singleRow, bool gamepad)
{
    // Guards the division by height below.
    if (height == 0)
        return {8, 1, 0};
    const float gap = gamepad ? GAMEPAD_GAP : 0;
    // A space narrower than the gamepad gap holds cells of no size, never of a negative one.
    if (singleRow)
        return {8, 1, std::max(0.0f, std::min(height, (width - gap) * 0.125f))};
    unsigned columns = 1;
    float best = 0;
    bool first = true;
    for (unsigned c : {1u, 2u, 4u, 8u})
    {
        // With c columns and 8 / c rows the grid's aspect is c * c / 8: 0.125, 0.5, 2 or 8. A
        // space of 400 x 100 has aspect 4, nearest to 2, so it gets 4 columns, 2 rows and cells of
        // 50.
        const float error = std::fabs(width / height - (float)(c * c) * 0.125f);
        // The strict comparison keeps the earlier count on a tie: aspect 5 is 3 away from both 2
        // and 8 and stays at 4 columns.
        if (first || error < best)
        {
            best = error;
            columns = c;
            first = false;
        }
    }
    const unsigned rows = 8 / columns;
    // Only a single row or column is split for the gamepad, so the gap is charged to its long axis
    // alone; 2 x 4 and 4 x 2 grids lose nothing.
    const float gapX = rows == 1 ? gap : 0, gapY = columns == 1 ? gap : 0;
    return {columns, rows,
            std::max(0.0f, std::min((width - gapX) / (float)columns, (height - gapY) / (float)rows))};
}

// A wide or square bar is judged only by its vertical centre, a tall one only by its horizontal
// centre. y grows upward, so a low centre means the bottom edge; a centre exactly in the middle
// counts as bottom or left.
uint32_t GmSkBarEdgeOf(float x, float y, float width, float height, float parentWidth,
                       float parentHeight)
{
    if (width >= height)
        return y + height * 0.5f <= parentHeight * 0.5f ? SKILL_BAR_EDGE_BOTTOM : SKILL_BAR_EDGE_TOP;
    return x + width * 0.5f <= parentWidth * 0.5f ? SKILL_BAR_EDGE_LEFT : SKILL_BAR_EDGE_RIGHT;
}

void GmSkBarSlotRects(const GmSkBarGrid& grid, float height, bool gamepad, Rect rects[8])
{
    // y grows upward, so the top row starts one cell below the full height and later rows
    // subtract. With 4 columns, cells of 50 and height 100, slots 0 to 3 lie at y 50 and slot 4 at
    // (0, 0).
    float x = 0, y = height - grid.cell;
    for (unsigned i = 0; i < CHAR_SKILL_HOTKEYS_SHOWN; ++i)
    {
        rects[i] = {x, y, x + grid.cell, y + grid.cell};
        x += grid.cell;
        if ((i + 1) % grid.columns == 0)
        {
            x = 0;
            y -= grid.cell;
        }
        // Runs after the step to slot 4, so the gap shifts slots 4 to 7 together: in a single row
        // of 50-unit cells slot 4 starts at 206.
        if (i == 3 && gamepad)
        {
            if (grid.columns == 1)
                y -= GAMEPAD_GAP;
            else if (grid.rows == 1)
                x += GAMEPAD_GAP;
        }
    }
}

uintptr_t GmSkBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Handled ahead of the common dispatch, and only once the instance word is filled, because Ptr
    // needs a live instance. The second word of the message carries the active state; without data
    // the current state is asked for. The message then still goes on to FrameProc.
    if (hdr.msgId == FRAME_MSG_GAMEPAD_ACTIVE && hdr.param && *hdr.param)
    {
        const uint32_t* words = (const uint32_t*)wparam;
        UiCtlInstance::Ptr<CGmSkillBar>(hdr)->UpdateMarkers(words ? words[1] != 0
                                                                  : FrameGamepadIsActive());
    }
    return UiCtlInstance::FrameProc<CGmSkillBar>(hdr, wparam, lparam);
}
