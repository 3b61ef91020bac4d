// Floating texts and pictures over agents (names, speech, numbers, signs): small frames that are
// children of the game view, each driven by one element object of the CAtBase family. The base
// projects the agent's point to the game view, centres the element's rectangle on it, keeps the
// rectangle inside the view, paints the optional dark box and turns a click into a selection of
// the agent and hovering into the game view's hovered agent.
//
// The game view calls AtInit when it is created, AtUpdate once per drawn frame after the camera
// and the agent views were updated, and AtDestroy when the game is left. What the elements read
// of the agents goes through AtAgentQueries (the agent view's by default; tests replace them).
//
// Interface thread only; no locks.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"

#include <algorithm>

// Element flags.
constexpr uint32_t AT_FLAG_BACKGROUND = 0x1;
constexpr uint32_t AT_FLAG_BACKGROUND_DARK = 0x2; // 50 % black instead of 25 %
constexpr uint32_t AT_FLAG_HIDDEN = 0x4;          // the point is off screen or the agent is gone
constexpr uint32_t AT_FLAG_SHORTEN = 0x8;         // a speech bubble shortens a long text
constexpr uint32_t AT_FLAG_CLICKABLE = 0x10;
constexpr uint32_t AT_FLAG_ABOVE_HEAD = 0x20;     // 12 above the head
constexpr uint32_t AT_FLAG_CHEST = 0x40;          // three quarters of the height plus 12
constexpr uint32_t AT_FLAG_HIGH_ABOVE_HEAD = 0x80; // 28 above the head, 50 when raised
constexpr uint32_t AT_FLAG_EDGE = 0x100;          // kept on screen at its edge
constexpr uint32_t AT_FLAG_CLASS = 0x200;         // meaning given by the element kind

// Interface messages the elements broadcast.
enum : uint32_t
{
    AT_UI_MSG_SELECT_AGENT = 0x100000B3, // {select flags, agent}
    AT_UI_MSG_HOVER_AGENT = 0x1000018A,  // wparam agent, 0 on leave
};

// What the elements read of the agents and the game. The world's vertical axis is z, up is
// negative z.
struct AtAgentQueries
{
    bool (*validate)(uint32_t agent);
    Vec3 (*position)(uint32_t agent);
    float (*height)(uint32_t agent);
    bool (*raisedLabel)(uint32_t agent); // labels over this agent sit higher
    uint32_t (*viewFlags)(uint32_t agent); // the agent view's flags; bit 31 marks the agent
    uint32_t (*playerOf)(uint32_t agent);  // 0 for none
    uint32_t (*badgeOf)(uint32_t player);  // the player's badge mask
    Vec3 (*eye)();                         // the camera's position
    bool (*prefFlag)(unsigned pref);
    uint32_t (*allegiance)(uint32_t agent); // 7 without a view
    uint32_t (*prefValue)(unsigned pref);
    uint32_t (*agentOf)(uint32_t player); // 0 for none
};
// Null restores the agent view's. The members a replacement leaves null answer as for no agent:
// invalid, at the origin, 0 high, unmarked, no player, the camera at the origin, preferences 0,
// no agent for a player.
void AtSetAgentQueries(const AtAgentQueries* queries);
const AtAgentQueries& AtGetAgentQueries();

class CAtBase
{
public:
    explicit CAtBase(unsigned frameId);
    virtual ~CAtBase() = default;
    CAtBase(const CAtBase&) = delete;
    CAtBase& operator=(const CAtBase&) = delete;

    // Projects the agent and lays the rectangle out from the measured frame.
    virtual void Update();

    // Places the anchor; false when the element is not drawn this frame. Hides and shows the
    // frame only when its state changes.
    bool Project();
    // The rectangle, position and clamp from a given size, without the measure.
    void UpdateWithSize(float width, float height);
    void MoveFrame();
    void Hide();
    void Show();
    void PaintBackground(const FrameMsgContent& paint);

    uint32_t m_agent = 0;
    Vec2 m_position = {0, 0}; // of the frame in the game view
    Rect m_rect = {0, 0, 0, 0}; // x0 left, y0 bottom, x1 right, y1 top (y grows upward)
    Vec2 m_anchor = {0, 0};
    uint32_t m_flags = 0;
    unsigned m_frameId;
    Vec2 m_offset = {0, 0};
    float m_scale = 1.0f;
    uint32_t m_kind = 2;
    uint32_t m_value = 0;

private:
    void Place(float width, float height, bool clampVertically);
};

// Overlap by more than zero on both axes: touching edges do not count.
inline bool AtOverlap(const CAtBase& a, const CAtBase& b)
{
    return std::max(a.m_rect.x0, b.m_rect.x0) < std::min(a.m_rect.x1, b.m_rect.x1) &&
           std::max(a.m_rect.y0, b.m_rect.y0) < std::min(a.m_rect.y1, b.m_rect.y1);
}

// The element bound to a label frame (null before its create message).
inline CAtBase* AtFromFrameParam(const FrameMsgHdr& hdr)
{
    return hdr.param ? (CAtBase*)*hdr.param : nullptr;
}

void AtInit();
void AtUpdate();
void AtDestroy();
bool AtIsInitialised();

// The label frames' default procedure: the box, the hit test, click and hover; the rest goes to
// FrameDefProc.
uintptr_t AtBaseProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The procedure of the rising texts' frames (AtFloat.h).
uintptr_t AtFloatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// A picture over an agent: one image of an image list drawn at an offset inside its frame, which
// measures the image's size plus the offset. It stays on screen at the view's edge and attaches
// 28 above the agent's head. Created with a pointer to this record; the frame takes no input.
struct AtImageCreate
{
    uint32_t agent;
    HFrameImageList imageList;
    uint32_t imageIndex;
    Vec2 offset;
    Vec2 size;
};
uintptr_t AtImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
