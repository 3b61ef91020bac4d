// CAvAgent: the base of every agent view, the object that presents one world agent in the 3-D
// scene (the character, gadget and item views derive from it).
//
// A view follows its agent's point and facing (turning at a bounded rate), keeps its model on
// the ground (one map query per move; a standing view on plane 0 costs none), fades its model
// with the distance to the eye (fully shown to 4750, gone beyond 5000), answers ray tests for
// picking, and carries the view flags that drive hover highlights, selection circles and the
// floating name labels (UI_MSG_AGENT_LABEL_* messages). Coordinates: x and y span the ground,
// z grows downward, so "up" is (0, 0, -1).
//
// Views are owned by the manager (AvManager.h): created by the agent-view entry points, entered
// with ManagerAddAgent and deleted only by ManagerDestroyAgent. A programming error (a null
// floating text, releasing without a model, destroying a view still in the target cycler) is an
// assertion; a ground query that finds nothing keeps the last ground and sets
// AV_VIEW_FLAG_NO_GROUND.
//
// Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Engine/Services/Partition.h"
#include "Vy/AgentView/AvTrigger.h"

enum : uint32_t
{
    AV_VIEW_TYPE_CHAR = 219,
    AV_VIEW_TYPE_GADGET = 512,
    AV_VIEW_TYPE_ITEM = 1024,
};

enum : uint32_t
{
    AV_VIEW_FLAG_NO_GROUND = 0x1,
    AV_VIEW_FLAG_MODEL_PICK = 0x2,
    AV_VIEW_FLAG_KEEP_OPACITY = 0x4,
    AV_VIEW_FLAG_CURSOR_NEAR = 0x8,
    AV_VIEW_FLAG_HOVER = 0x10,
    AV_VIEW_FLAG_IN_RANGE = 0x20,
    AV_VIEW_FLAG_GROUND_ALIGNED = 0x40,
    AV_VIEW_FLAG_TARGET = 0x80,
    AV_VIEW_FLAG_AUTO_TARGET = 0x100,
    AV_VIEW_FLAG_SELECT_OFF = 0x200,
    AV_VIEW_FLAG_QUERY_A = 0x400,
    AV_VIEW_FLAG_NO_GROUP_LABEL = 0x800,
    AV_VIEW_FLAG_QUERY_B = 0x1000,
    AV_VIEW_FLAG_TURN_LEFT = 0x2000,
    AV_VIEW_FLAG_TURN_RIGHT = 0x4000,
};

// Interface messages of the views (wparam as noted, lparam 0).
enum : uint32_t
{
    UI_MSG_AGENT_TEXT = 0x1000000D,         // UiMsgAgentText
    UI_MSG_AGENT_FLOAT = 0x1000000F,        // UiMsgAgentFloat
    UI_MSG_AGENT_EVENT = 0x10000011,        // UiMsgAgentEvent
    UI_MSG_AGENT_LABEL_SHOW = 0x10000019,   // UiMsgAgentLabel
    UI_MSG_AGENT_LABEL_HIDE = 0x1000001A,   // agent id
    UI_MSG_AGENT_LABEL_UPDATE = 0x1000001B, // UiMsgAgentLabel
};

constexpr float AV_FADE_START = 4750.0f;
constexpr float AV_FADE_END = 5000.0f;
constexpr float AV_RANGE = 1500.0f;
constexpr float AV_TEXT_RANGE = 5000.0f;
// Every view class's HitTest stays inside the upright cylinder of this many pick radii about the
// view's point: the manager's pick passes over the views the ray does not come that near.
constexpr float AV_HIT_REACH = 1.5f;

struct AvLabel
{
    const uint16_t* text; // coded text (null = no label), the owner's
    uint32_t force;
    uint32_t color;
    uint32_t groupColor;
    uint32_t extra;
};

struct UiMsgAgentLabel
{
    uint32_t agent;
    uint32_t full, full2;
    const uint16_t* text; // coded
    uint32_t mode;        // 2 hovered, 1 targeted, 0
    uint32_t color;
    uint32_t extra;
    uint32_t hover; // 0x100 when hovered
    const uint16_t* text2;
    uint32_t color2, extra2;
};

struct UiMsgAgentText
{
    uint32_t agent, kind;
    const char16_t* text;
    uint32_t color, value, value2;
};

struct UiMsgAgentFloat
{
    uint32_t agent;
    uint32_t c; // the caller's last argument
    const uint16_t* skillName; // coded; null unless a skill
    uint32_t zero;
    uint32_t kind; // 7 for a skill
    uint32_t unused;
    uint32_t skill;
    uint32_t style; // for a skill: 2 with the manager's text style, else 1
    uint32_t b;     // the caller's second-to-last argument
    uint32_t a;     // the caller's first non-skill argument
};

// A short text over an agent (the text model floater's create record).
struct UiMsgAgentEvent
{
    uint32_t agent;
    uint32_t kind;
    const uint16_t* text; // coded
    uint32_t colour;      // ARGB
    uint32_t textStyle;
    uint32_t unused[3];
    uint32_t source; // the agent that caused it, 0 for none
    uint32_t zero;
};

struct AvSelectStyle
{
    uint32_t color;
    uint32_t art;
};

struct AvLabelState
{
    bool visible;
    bool groupOnly;
};
AvLabelState AvLabelStateFromFlags(uint32_t flags);

// The pick cylinder: centre (x, y), radius, top z (the smaller) and bottom z.
struct AvCylinder
{
    float x, y, radius, top, bottom;
};
// The 2-D ray is cut with the circle; a hit needs the heights at the two crossings not both above
// the top nor both below the bottom, and a crossing nearer than *distance, which becomes it.
bool AvRayHitsCylinder(const AvCylinder& cylinder, const Vec3& origin, const Vec3& direction, float* distance);
// Angle brought into -pi..pi by one turn.
float AvWrapAngle(float angle);

class CAvAgent
{
public:
    struct Shape
    {
        float radius, height;
    };

    CAvAgent(uint32_t agentId, uint32_t viewType);
    CAvAgent(const CAvAgent&) = delete;
    CAvAgent& operator=(const CAvAgent&) = delete;

    virtual void GetSelectStyle(bool highlighted, AvSelectStyle* style);
    virtual void GetLabels(AvLabel* first, AvLabel* second);
    virtual ~CAvAgent();
    virtual void Update(float seconds);
    virtual void Flush() {}
    virtual bool HitTest(const Vec3& origin, const Vec3& direction, float* distance);
    // Prepares the view for a pass and appends its model handles; true when it drew.
    virtual bool Draw(bool culled, float time, TArray<HGrModel>* models) = 0;
    virtual bool MatchQuery(uint32_t query, float* penalty);
    virtual void OnTrigger(IAgentView::CTrigger*) {}

    // Frame work.
    bool UpdateFacing(float seconds);
    float QueryGround(float x, float y, uint32_t plane, Vec3* normal);
    void UpdateOrientation(const Vec3& normal);
    void UpdateAlpha();

    // Model.
    void SetModel(HModel model);
    void ReleaseModel();
    void SetScale(float scale, bool apply);
    void SetOpacity(uint8_t opacity) { m_opacity = opacity; }
    void SetKeepOpacity(bool on) { SetFlag(AV_VIEW_FLAG_KEEP_OPACITY, on); }
    void SetGroundAligned(bool on);

    // Queries.
    void GetActionPoint(unsigned index, Vec3* out);
    void GetVelocity(Vec3* out);
    bool IsLabelVisible() const { return AvLabelStateFromFlags(m_flags).visible; }
    bool TestRayCylinder(const Vec3& origin, const Vec3& direction, float maxDistance, float widening) const;
    bool TestRayModel(HGrModel model, const Vec3& origin, const Vec3& direction, float* distance) const;

    // Selection presentation.
    void SetHover(bool on);
    void SetTargeted(bool on);
    void SetAutoTargeted(bool on) { SetFlag(AV_VIEW_FLAG_AUTO_TARGET, on); }
    void CreateSelectCircle(bool highlighted);
    void SetFlag(uint32_t mask, bool on);
    void RefreshLabel(uint32_t oldFlags, uint32_t newFlags, bool force);

    // Floating texts; nothing is sent while selection is off, beyond 5000 from the eye or for an
    // opacity below 2.
    void PostFloatingText(uint32_t kind, const char16_t* text, const uint32_t* color, uint32_t value,
                          uint32_t value2);
    void PostFloatingNumber(uint32_t a, uint32_t b, uint32_t c);
    void PostFloatingSkill(uint32_t skill, uint32_t a, uint32_t b, uint32_t c);
    void PostFloatingEvent(const uint16_t* text, uint32_t colour, uint32_t textStyle, uint32_t kind);

    float PickRadius() const { return m_shape[1].radius; }
    float PickHeight() const { return m_shape[1].height; }
    bool StampedIn(uint32_t pass) const
    {
        return m_partition.queryStamp == pass || m_partition.secondStamp == pass;
    }

    // The fields the frame's loops read (update, draw, pick, the collections), kept together at
    // the front so that a view costs them a few adjacent cache lines.
    uint32_t m_agentId;
    uint32_t m_viewType;
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    Vec3 m_position = {};
    float m_facingAngle = 0;
    Vec2 m_facing = {1, 0};
    Vec3 m_velocity = {};
    Shape m_shape[3] = {};
    uint8_t m_alpha = 255;
    uint8_t m_opacity = 255;
    uint16_t m_modelCount = 0, m_modelFirst = 0;
    HModel m_model = {};
    HMapOverlay m_selectCircle = {};
    PartitionRecord m_partition; // stamps: queryStamp (visible in set 0), secondStamp (set 1)
    TLink m_typeLink;
    // The last ground query, which only a view that moves reads.
    float m_groundZ = 0;
    struct
    {
        float x, y;
        uint32_t plane, w;
    } m_groundQuery = {0, 0, 0, 0};
    Vec3 m_groundNormal = {0, 0, -1};

    TList<TLink> m_attachList{0}; // records attached to the view (their link first)
    TLink m_selectLink;
    float m_scale = 1;
    Vec3 m_forward = {1, 0, 0};
    Vec3 m_up = {0, 0, -1};

protected:
    void PlaceModel();
};
