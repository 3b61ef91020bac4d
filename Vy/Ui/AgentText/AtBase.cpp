// The floating texts' base element: projection, rectangle and clamp, the dark box, click and
// hover; the module's start, per-frame pass and end.
#include "Vy/Ui/AgentText/AtBase.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/AgentText/AtFloat.h"
#include "Vy/Ui/AgentText/AtModelFloat.h"
#include "Vy/Ui/AgentText/AtParty.h"
#include "Vy/Ui/UiDraw.h"

namespace
{

// Turns an agent's world position into a pixel rectangle for its label frame, and handles that
// frame's painting and mouse messages. A layout pass calls Update, which runs Project for the
// anchor and Place for the rectangle; the pass may then push the label up before MoveFrame applies
// m_position. What is read of agents, camera and preferences goes through one shared query table
// that can be swapped. The two box materials live from AtInit to AtDestroy, and the first of them
// also serves as the module's started state.
constexpr uint32_t AT_BACKGROUND_ARGB[2] = {0x40000000, 0x80000000};
constexpr unsigned AT_BACKGROUND_LAYER = 0;
constexpr unsigned AT_MAIN_CHILD = 0;
constexpr unsigned AT_SECOND_LINE_CHILD = 1;

HGrMaterial s_backgroundMaterial[2];

// Starts from the origin so that a defined value comes back even if the call writes nothing.
Vec3 IAvPosition(uint32_t agent)
{
    Vec3 p = {0, 0, 0};
    AvGetPosition(&p, agent);
    return p;
}

bool INoRaisedLabel(uint32_t)
{
    return false; // the agent view keeps no raised-label state yet
}

Vec3 ICameraEye()
{
    Vec3 eye = {0, 0, 0}, target;
    float fov;
    GmCamGetTransform(&eye, &target, &fov);
    return eye;
}

bool IPrefFlag(unsigned pref)
{
    return PrefGetFlag(pref) != 0;
}

// Answers 0 for player 0 and for an id with a bit of the class mask set, without asking the
// character client.
uint32_t IPlayerAgent(uint32_t player)
{
    return player && !(player & CHAR_CLASS_BASE_MASK) ? CharCliPlayerGetAgent(player) : 0;
}

// Filled by position, so the order must match the members of AtAgentQueries. Several members share
// one signature, and swapping two of those would still compile.
constexpr AtAgentQueries s_agentViewQueries = {AvValidate,       IAvPosition,           AvGetHeight,
                                               INoRaisedLabel,   AvGetFlags,            AvCharGetPlayerId,
                                               CharCliPlayerGetBadge, ICameraEye,       IPrefFlag,
                                               AvGetAllegiance,  PrefGetValue,          IPlayerAgent};
// Holds the copy of a replacement table, so s_queries points at static storage whichever table is
// active.
AtAgentQueries s_customQueries;
const AtAgentQueries* s_queries = &s_agentViewQueries;

// The game view's size in pixels.
Vec2 AtParentSize(unsigned frameId)
{
    Vec2 position, size, parentSize;
    uint32_t flags;
    FrameGetMetrics(frameId, &position, &size, &parentSize, &flags);
    return parentSize;
}

} // namespace

void AtSetAgentQueries(const AtAgentQueries* queries)
{
    if (!queries)
    {
        s_queries = &s_agentViewQueries;
        return;
    }
    // The caller's table is copied and may go away afterwards. Empty members are filled in the
    // copy, which lets the elements call each member without a null test.
    AtAgentQueries& q = s_customQueries = *queries;
    if (!q.validate)
        q.validate = [](uint32_t) { return false; };
    if (!q.position)
        q.position = [](uint32_t) { return Vec3{0, 0, 0}; };
    if (!q.height)
        q.height = [](uint32_t) { return 0.0f; };
    if (!q.raisedLabel)
        q.raisedLabel = [](uint32_t) { return false; };
    if (!q.viewFlags)
        q.viewFlags = [](uint32_t) { return 0u; };
    if (!q.playerOf)
        q.playerOf = [](uint32_t) { return 0u; };
    if (!q.badgeOf)
        q.badgeOf = [](uint32_t) { return 0u; };
    if (!q.eye)
        q.eye = [] { return Vec3{0, 0, 0}; };
    if (!q.prefFlag)
        q.prefFlag = [](unsigned) { return false; };
    if (!q.allegiance)
        q.allegiance = [](uint32_t) { return 7u; };
    if (!q.prefValue)
        q.prefValue = [](unsigned) { return 0u; };
    if (!q.agentOf)
        q.agentOf = [](uint32_t) { return 0u; };
    s_queries = &s_customQueries;
}

const AtAgentQueries& AtGetAgentQueries()
{
    return *s_queries;
}

CAtBase::CAtBase(unsigned frameId) : m_frameId(frameId)
{
}

// The flag and the frame's visibility change together here and in Show. The layout passes read
// only the flag, so showing or hiding the frame directly would leave them out of step.
void CAtBase::Hide()
{
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frameId, false);
}

void CAtBase::Show()
{
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frameId, true);
}

void CAtBase::MoveFrame()
{
    FrameMoveTo(m_frameId, m_position);
}

bool CAtBase::Project()
{
    const AtAgentQueries& agents = AtGetAgentQueries();
    if (!agents.validate(m_agent))
    {
        Hide();
        return false;
    }
    Vec3 p = agents.position(m_agent);
    const float h = agents.height(m_agent);
    // The first matching flag wins, and subtracting from z raises the point. For a height of 60
    // the point rises by 72 above the head, 88 or 110 when raised for the high place, and 57 for
    // the chest; with none of these flags it sits 2 below the agent's position.
    if (m_flags & AT_FLAG_ABOVE_HEAD)
        p.z -= h + 12;
    else if ((m_flags & AT_FLAG_HIGH_ABOVE_HEAD) && agents.raisedLabel(m_agent))
        p.z -= h + 50;
    else if (m_flags & AT_FLAG_HIGH_ABOVE_HEAD)
        p.z -= h + 28;
    else if (m_flags & AT_FLAG_CHEST)
        p.z -= 0.75f * h + 12;
    else
        p.z += 2;

    // Both transforms work in place and in this order. Afterwards p is not yet divided by depth:
    // p.z is the divisor, and its sign tells front from behind.
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, &p);
    float nx, ny;
    if (!(m_flags & AT_FLAG_EDGE))
    {
        // The depth is tested before the divide because a point behind the camera could otherwise
        // divide into the visible range. A NaN coordinate fails the range test and counts as off
        // screen.
        bool onScreen = false;
        if (p.z > 0)
        {
            const float r = 1.0f / p.z;
            nx = p.x * r;
            ny = p.y * r;
            onScreen = nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1;
        }
        if (!onScreen)
        {
            if (!(m_flags & AT_FLAG_HIDDEN))
                Hide();
            return false;
        }
    }
    else
    {
        // A zero depth divides by 1 instead, which leaves the sign of x and y to choose the edge.
        const float r = p.z == 0 ? 1.0f : 1.0f / p.z;
        nx = p.x * r;
        ny = p.y * r;
        if (p.z < 0) // behind the camera: mirrored, at the bottom edge
        {
            // Dividing by a negative depth has flipped x, so this flips it back: x 2 at depth -4
            // gives -0.5, then 0.5, and the label stays on its own side.
            nx = -nx;
            ny = -1;
        }
        // A point at infinity or NaN from a broken position still ends on the edge.
        nx = nx > 1 ? 1 : (nx >= -1 ? nx : -1);
        // NaN fails both comparisons and becomes -1; an infinite value becomes 1 or -1 by its
        // sign.
        ny = ny > 1 ? 1 : (ny >= -1 ? ny : -1);
    }
    if (m_flags & AT_FLAG_HIDDEN)
        Show();
    m_anchor = FrameNormalizedToPixel(FrameGetParent(m_frameId), {nx, ny});
    return true;
}

// Centres the rectangle on m_anchor plus m_offset, so Project must have set the anchor first. The
// frame itself does not move until MoveFrame.
void CAtBase::Place(float w, float h, bool clampVertically)
{
    m_rect.x0 = m_offset.x + (m_anchor.x - w / 2);
    m_rect.x1 = m_offset.x + (m_anchor.x + w / 2);
    m_rect.y0 = m_offset.y + (m_anchor.y - h / 2);
    m_rect.y1 = m_offset.y + (m_anchor.y + h / 2);

    const Vec2 parentSize = AtParentSize(m_frameId);
    const auto clamp = [](float& lo, float& hi, float extent) {
        // Both ends shift by the same amount, which keeps the size. With an extent of 800 the
        // upper limit is 799, so an end at 810 moves both ends back by 11. At most one of the two
        // corrections is applied per call.
        if (hi > extent - 1)
        {
            const float d = hi - (extent - 1);
            lo -= d;
            hi -= d;
        }
        else if (lo < 1)
        {
            const float d = 1 - lo;
            lo += d;
            hi += d;
        }
    };
    clamp(m_rect.x0, m_rect.x1, parentSize.x);
    if (clampVertically)
        clamp(m_rect.y0, m_rect.y1, parentSize.y);
    m_position = {m_rect.x0, m_rect.y0};
}

void CAtBase::Update()
{
    // The old rectangle stays as it was; the layout pass skips the label by its hidden flag.
    if (!Project())
        return;
    const unsigned main = FrameGetChild(m_frameId, AT_MAIN_CHILD);
    const Vec2 size = FrameMeasureUnbounded(main ? main : m_frameId);
    const float h = size.y + 3;
    Place(size.x + 3, h, (m_flags & AT_FLAG_EDGE) != 0);
    if (main)
    {
        // Extra content (a second line) hangs below the main line, which stays in the rectangle.
        const Vec2 whole = FrameMeasureUnbounded(m_frameId);
        m_position.y -= (whole.y + 3) - h;
    }
}

// Uses the anchor of the last successful Project and does not project by itself.
void CAtBase::UpdateWithSize(float width, float height)
{
    Place(width, height, (m_flags & AT_FLAG_EDGE) != 0);
}

void CAtBase::PaintBackground(const FrameMsgContent& paint)
{
    if (!(m_flags & AT_FLAG_BACKGROUND) || !(paint.layers & 0x1))
        return;
    // The dark flag only picks the material and colour; without AT_FLAG_BACKGROUND no box is
    // drawn.
    const unsigned index = (m_flags & AT_FLAG_BACKGROUND_DARK) ? 1 : 0;
    if (!s_backgroundMaterial[index])
        return; // painted outside the game view's life
    UiAddMaterialQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, s_backgroundMaterial[index],
                      AT_BACKGROUND_ARGB[index], AT_BACKGROUND_LAYER);
}

void AtInit()
{
    // Both handles must be empty, which catches a second start without an AtDestroy between.
    ASSERT_TEXT(!s_backgroundMaterial[0], "!s_backgroundMaterial[0]");
    ASSERT_TEXT(!s_backgroundMaterial[1], "!s_backgroundMaterial[1]");
    for (unsigned i = 0; i < 2; ++i)
        s_backgroundMaterial[i] = UiSolidMaterial(AT_BACKGROUND_ARGB[i]);
    AtAvoidInit();
    AtBaseEdgeInit();
    AtFloatReset();
    AtModelNumberInit();
    AtPartyInit();
}

void AtUpdate()
{
    AtAvoidUpdate();
    AtBaseEdgeUpdate();
}

void AtDestroy()
{
    ASSERT_TEXT(s_backgroundMaterial[0], "s_backgroundMaterial[0]");
    ASSERT_TEXT(s_backgroundMaterial[1], "s_backgroundMaterial[1]");
    for (HGrMaterial& material : s_backgroundMaterial)
    {
        HandleClose(material);
        // Emptying the handle lets the next AtInit pass its asserts, and makes PaintBackground and
        // AtIsInitialised see the module as ended.
        material = HGrMaterial();
    }
    AtAvoidDestroy();
    AtBaseEdgeDestroy();
    AtModelNumberRelease();
    AtPartyRelease();
}

bool AtIsInitialised()
{
    // One handle is enough, since AtInit and AtDestroy treat both together.
    return (bool)s_backgroundMaterial[0];
}

uintptr_t AtBaseProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CAtBase* element = AtFromFrameParam(hdr);
    if (!element)
        return FrameDefProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
            element->PaintBackground(*(const FrameMsgContent*)wparam);
            return 0;
        case FRAME_MSG_HIT_TEST_CLIENT:
        {
            FrameMsgHitTest& test = *(FrameMsgHitTest*)wparam;
            test.result = 0;
            if (!(element->m_flags & AT_FLAG_CLICKABLE))
                return 0;
            const unsigned second = FrameGetChild(hdr.frameId, AT_SECOND_LINE_CHILD);
            if (second && FrameIsShown(second))
            {
                // Only the main line takes the mouse; the second line hangs below it.
                const unsigned main = FrameGetChild(hdr.frameId, AT_MAIN_CHILD);
                const Vec2 line = main ? FrameMeasureUnbounded(main) : Vec2{0, 0};
                test.result = test.point.y > test.size.y - (line.y + 10) && test.point.x < line.x + 10;
            }
            else
                test.result = 1;
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
        {
            const FrameMouseMsg& mouse = *(const FrameMouseMsg*)wparam;
            // The agent is validated again because it may have gone since the last layout pass.
            if ((element->m_flags & AT_FLAG_CLICKABLE) && AtGetAgentQueries().validate(element->m_agent) &&
                mouse.value && mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            {
                // A double click sends 3, a single one 2. The array is on the stack, so its
                // address is good only until this block ends.
                const uintptr_t select[2] = {(mouse.flags & FRAME_MOUSE_FLAG_DOUBLE) ? 3u : 2u, element->m_agent};
                FrameBroadcastMsg(AT_UI_MSG_SELECT_AGENT, (uintptr_t)select, 0);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_HOVER:
            if ((element->m_flags & AT_FLAG_CLICKABLE) && AtGetAgentQueries().validate(element->m_agent))
                FrameBroadcastMsg(AT_UI_MSG_HOVER_AGENT, wparam ? element->m_agent : 0, 0);
            return 0;
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}
