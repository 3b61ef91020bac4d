/*
 * Keeps every agent view of the current map in one state object, created by ManagerInitialize and
 * deleted by ManagerShutdown. A view enters through ManagerAddAgent into the id table, one type
 * list and the partition, and leaves all of them in ManagerDestroyAgent, which also deletes it. In
 * a frame ManagerUpdate moves the views and re-tags those whose cells changed; ManagerGatherModels
 * then stamps the views in visible cells and records which gathered models belong to which view.
 * Picking reads those stamps and model ranges, so its answer reflects the last pass rather than
 * the views' present visibility. The controlled agent, the highlight queries and the selection
 * switch are shared state whose changes are pushed into flags on the views.
 */
#include "Vy/AgentView/AvManager.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapData.h"
#include "Engine/Services/Partition.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvMannequin.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>

namespace
{

// The near set has hysteresis: the widening grows with the distance along the ray, so at 1000
// units a view enters within 25 of its radius but leaves only beyond 125. A cursor resting on the
// edge therefore does not make the flag flicker.
constexpr float AV_PICK_NEAR_WIDENING = 0.125f; // keeps a view in the cursor-near set
constexpr float AV_PICK_ENTER_WIDENING = 0.025f;
// World units added to a hit's distance per unit of the penalty MatchQuery reports: a penalty of
// 0.5 makes a hit at 600 compete as one at 700.
constexpr float AV_PICK_PENALTY = 200.0f;
constexpr float AV_PICK_MODEL_MIN = 20.0f;
constexpr float AV_PICK_DEFAULT_MIN = 500.0f;
constexpr float AV_PICK_CONTROLLED_RATIO = 0.9f;
constexpr float AV_PARTITION_REACH = 5000.0f;

// Where a view stood when its cells were last placed or found kept, and the box its point may
// move in while its square surely covers those very cells (empty when there is none).
struct AvPlaced
{
    // The point and radius the record was computed for. A view that has not moved matches them
    // exactly and is skipped even when its keep box is empty.
    float x, y, radius;
    float keepX0, keepX1, keepY0, keepY1;
};

// Views are owned through the table; the lists, the partition, cursorNear and reusable hold plain
// pointers to them, so a view must be out of each before it is deleted.
struct AvManagerState
{
    TArray<CAvAgent*> table;
    // Grows with the table but does not shrink with it. Entries of ids without a view are stale
    // and are overwritten when ManagerAddAgent fills the id again.
    TArray<AvPlaced> placed; // by table index
    TList<CAvAgent> chars{LinkOffsetOf(&CAvAgent::m_typeLink)};
    TList<CAvAgent> others{LinkOffsetOf(&CAvAgent::m_typeLink)};
    CPartition partition;
    TArray<CAvAgent*> cursorNear;
    TArray<HModel> releaseList;
    // Holds handles duplicated by ManagerGatherModels, which the manager closes at the next gather
    // or at shutdown. The views' model ranges index into this array.
    TArray<HGrModel> gathered;
    // Scratch for ManagerCollectAgentsInRect, empty between calls.
    TArray<CAvAgent*> reusable;
    uint32_t controlled = 0;
    uint32_t observedMarker = 0;
    Vec3 reference = {};
    uint32_t queryA = 0, queryB = 0;
    uint32_t flags = 0;
    // 0 or more means selection is on, below 0 it is off and the depth counts the disables still
    // to be undone.
    int32_t selectNest = 0;
    int32_t alertRefs = 0;
    uint32_t textStyle = 0;
};

AvManagerState* s_manager;
// Kept outside the state object, so a registration outlasts the map. Only the pointer is stored:
// the table it names must stay valid while registered.
const AvManagerViewProcs* s_viewProcs;

// The registered procedure of a step, or null.
template <typename P>
P IProc(P AvManagerViewProcs::*member)
{
    return s_viewProcs ? s_viewProcs->*member : nullptr;
}

void ISetControlled(uint32_t agent, bool controlled)
{
    if (auto proc = IProc(&AvManagerViewProcs::charSetControlled))
        if (CAvAgent* view = ManagerFindChar(agent))
            proc(view, controlled);
}

AvManagerState& IState()
{
    ASSERT_TEXT(s_manager, "s_manager");
    return *s_manager;
}

// Query 0 means no highlight, so the flag is cleared without asking the view. Both flags are
// written either way, which also removes a match that no longer holds.
void ISetQueryFlags(AvManagerState& m, CAvAgent* view)
{
    view->SetFlag(AV_VIEW_FLAG_QUERY_A, m.queryA && view->MatchQuery(m.queryA, nullptr));
    view->SetFlag(AV_VIEW_FLAG_QUERY_B, m.queryB && view->MatchQuery(m.queryB, nullptr));
}

// Every view, in table order.
template <typename F>
void IForEach(AvManagerState& m, F&& f)
{
    // The count is read again on each step and empty ids are skipped, so a callback that shortens
    // the table does not lead the loop past its end.
    for (unsigned i = 0; i < m.table.Count(); ++i)
        if (CAvAgent* view = m.table[i])
            f(view);
}

// The placing record of a view its partition record now matches. The keep box is the stretch of
// points whose square, by the arithmetic of IPartitionKeeps, lies inside the map and covers the
// record's cells; it is drawn in by a margin well beyond the rounding of that arithmetic, so that
// a point inside it surely keeps the cells (a point outside takes the full check).
AvPlaced IPlaced(const CPartition& p, const CAvAgent& view)
{
    const float x = view.m_position.x, y = view.m_position.y, r = view.PickRadius();
    // Starts with an inverted box (from +infinity to -infinity) that no coordinate lies in; each
    // early return below hands back this empty box.
    AvPlaced placed = {x, y, r, INFINITY, -INFINITY, INFINITY, -INFINITY};
    const PartitionRecord& c = view.m_partition;
    // Written as !(r > 0) so that a NaN radius also ends here. A record that covers no cells has
    // nothing to keep.
    if (!(r > 0) || c.x0 >= c.x1 || c.y0 >= c.y1 || !(p.m_invCellEdge > 0))
        return placed;
    const Rect& w = p.m_worldRect;
    // Worked in double so that the bounds err far less than the float arithmetic they stand in
    // for. The margin grows with the map's coordinates, as float rounding does.
    const double e = 1.0 / (double)p.m_invCellEdge, rd = r;
    const double margin = 1.0 + 1e-5 * (std::fabs((double)w.x0) + std::fabs((double)w.x1) + std::fabs((double)w.y0) +
                                        std::fabs((double)w.y1) + 2 * rd);
    if (rd < margin) // a square too small for its corners to differ surely
        return placed;
    // Columns: floor((x - r - x0) / e) is c.x0 and ceil((x + r - x0) / e) is c.x1, inside the map.
    const double x0 = std::fmax(std::fmax(w.x0 + rd + c.x0 * e, w.x0 - rd + (c.x1 - 1) * e), w.x0 + rd);
    // Example: map edge at 0, cell edge 100, radius 30, record columns 1 to 2. The left side stays
    // in column 1 for x from 130 to 230, the right side for x from 70 to 170, so x may move
    // between 130 and 170 before the margin is taken off.
    const double x1 = std::fmin(std::fmin(w.x0 + rd + (c.x0 + 1) * e, w.x0 - rd + c.x1 * e), w.x1 - rd);
    // Rows count from the top: floor((y1 - y - r) / e) is c.y0 and ceil((y1 - y + r) / e) is c.y1.
    const double y0 = std::fmax(std::fmax(w.y1 - rd - (c.y0 + 1) * e, w.y1 + rd - c.y1 * e), w.y0 + rd);
    // The same example in a map 1000 high with rows 1 to 2: the top side allows y from 770 to 870,
    // the bottom side from 830 to 930, which leaves 830 to 870.
    const double y1 = std::fmin(std::fmin(w.y1 - rd - c.y0 * e, w.y1 + rd - (c.y1 - 1) * e), w.y1 - rd);
    // When the margins would use up the whole stretch on either axis the box stays empty, and the
    // view takes the full check whenever it moves.
    if (x0 + margin < x1 - margin && y0 + margin < y1 - margin)
    {
        placed.keepX0 = (float)(x0 + margin);
        placed.keepX1 = (float)(x1 - margin);
        placed.keepY0 = (float)(y0 + margin);
        placed.keepY1 = (float)(y1 - margin);
    }
    return placed;
}

} // namespace

void ManagerSetViewProcs(const AvManagerViewProcs* procs)
{
    s_viewProcs = procs;
}

const AvManagerViewProcs* ManagerGetViewProcs()
{
    return s_viewProcs;
}

// The world must already hold the map, because the partition is laid out over its rectangle.
// Starting twice without a shutdown between trips the assert.
void ManagerInitialize()
{
    ASSERT_TEXT(!s_manager, "!s_manager");
    s_manager = new AvManagerState;
    AvManagerState& m = *s_manager;
    PartitionInit(&m.partition);
    // Tells the partition where its record sits inside a CAvAgent, so views can be handed to it
    // directly. It has to be set before the first view is placed.
    m.partition.m_recordOffset = (int32_t)LinkOffsetOf(&CAvAgent::m_partition);
    const Rect rect = AvWorldGet().mapRect();
    PartitionCreate(&m.partition, rect, AV_PARTITION_TILES);
    // The reach expressed in whole cells, rounded up: a cell edge of 800 gives 6.25, so 7. It
    // depends on the cell size and therefore follows PartitionCreate.
    m.partition.m_windowRadius = (unsigned)std::ceil(m.partition.m_invCellEdge * AV_PARTITION_REACH);
}

void ManagerShutdown()
{
    if (!s_manager)
        return;
    AvManagerState& m = *s_manager;
    // Runs from the highest id down. Destroying the last view also cuts the empty tail off the
    // table, so i can lie past the new end: with views 3 and 9, removing 9 leaves a count of 4 and
    // ids 8 to 4 fail the bound test.
    for (unsigned i = m.table.Count(); i-- > 0;)
        if (i < m.table.Count() && m.table[i])
            ManagerDestroyAgent(m.table[i]);
    // No further update will come to close these, so the waiting models are closed here.
    for (HModel model : m.releaseList)
        HandleClose(model);
    for (HGrModel model : m.gathered)
        HandleClose(model);
    PartitionClear(&m.partition);
    PartitionDestroy(&m.partition);
    // Last, because ManagerDestroyAgent reaches the state through s_manager while the views go.
    delete s_manager;
    s_manager = nullptr;
}

bool ManagerIsStarted()
{
    return s_manager != nullptr;
}

CPartition* ManagerGetPartition()
{
    return &IState().partition;
}

// ---- Entering, finding, leaving ----

void ManagerAddAgent(CAvAgent* view)
{
    // Takes over ownership of the view. Its id, type and position must be set beforehand, since
    // they decide its slot, its list and its cells.
    AvManagerState& m = IState();
    const uint32_t id = view->m_agentId;
    if (id + 1 > m.table.Count())
    {
        const unsigned old = m.table.Count();
        m.table.SetCount(id + 1);
        // The new slots are nulled explicitly because a null entry is what marks an id without a
        // view.
        for (unsigned i = old; i <= id; ++i)
            m.table[i] = nullptr;
    }
    // One view per id: a former holder must be destroyed before its id is used again.
    ASSERT_TEXT(!m.table[id], "!m_table[id]");
    m.table[id] = view;
    (view->m_viewType == AV_VIEW_TYPE_CHAR ? m.chars : m.others).Link(view, LIST_LINK_BEFORE);
    PartitionUpdateCircle(&m.partition, view, {view->m_position.x, view->m_position.y}, view->PickRadius());
    if (m.placed.Count() < m.table.Count())
        m.placed.SetCount(m.table.Count());
    // Must follow the partition update, since IPlaced derives the box from the cells just
    // recorded.
    m.placed[id] = IPlaced(m.partition, *view);
    // The highlight setters only visit views present at the time, so a later arrival picks up the
    // standing queries here.
    if (m.queryA && view->MatchQuery(m.queryA, nullptr))
        view->SetFlag(AV_VIEW_FLAG_QUERY_A, true);
    if (m.queryB && view->MatchQuery(m.queryB, nullptr))
        view->SetFlag(AV_VIEW_FLAG_QUERY_B, true);
}

void ManagerDestroyAgent(CAvAgent* view)
{
    AvManagerState& m = IState();
    // The cycle link, the near set and the selection are released first, while the id still finds
    // the view; only then is the table slot cleared.
    if (view->m_selectLink.IsLinked())
        ManagerCycleForget(view);
    if (view->m_flags & AV_VIEW_FLAG_CURSOR_NEAR)
    {
        for (unsigned i = 0; i < m.cursorNear.Count(); ++i)
        {
            if (m.cursorNear[i] == view)
            {
                // Fills the gap with the last entry, so the order of the near set is not
                // preserved.
                m.cursorNear[i] = m.cursorNear[m.cursorNear.Count() - 1];
                m.cursorNear.SetCount(m.cursorNear.Count() - 1);
                break;
            }
        }
    }
    AvSelectOnAgentRemoved(view->m_agentId, view->m_viewType == AV_VIEW_TYPE_CHAR);
    view->Flush();
    view->m_typeLink.Unlink();
    const uint32_t id = view->m_agentId;
    ASSERT_TEXT(id < m.table.Count(), "index < m_count");
    m.table[id] = nullptr;
    if (id + 1 == m.table.Count())
    {
        // Drops the empty tail so that the count stays one past the highest id in use: with views
        // 2 and 7, destroying 7 takes the count from 8 to 3.
        unsigned count = id;
        while (count && !m.table[count - 1])
            --count;
        m.table.SetCount(count);
    }
    // The partition's tags hold raw pointers to the view, so they have to go before the delete.
    // The caller's pointer is dead after this function.
    PartitionRemove(&m.partition, view);
    delete view;
}

// Null for an id past the table, an id without a view, or while no manager exists, so callers may
// look up ids without checking first.
CAvAgent* ManagerFindAgent(uint32_t agent)
{
    if (!s_manager || agent >= s_manager->table.Count())
        return nullptr;
    return s_manager->table[agent];
}

static CAvAgent* IFindType(uint32_t agent, uint32_t type)
{
    CAvAgent* view = ManagerFindAgent(agent);
    return view && view->m_viewType == type ? view : nullptr;
}

CAvAgent* ManagerFindChar(uint32_t agent)
{
    return IFindType(agent, AV_VIEW_TYPE_CHAR);
}

CAvAgent* ManagerFindGadget(uint32_t agent)
{
    return IFindType(agent, AV_VIEW_TYPE_GADGET);
}

CAvAgent* ManagerFindItem(uint32_t agent)
{
    return IFindType(agent, AV_VIEW_TYPE_ITEM);
}

unsigned ManagerGetCount()
{
    return s_manager ? s_manager->table.Count() : 0;
}

// ---- Frame ----

// True when the view's square lies inside the map and covers the very cells it was last tagged
// into: the partition's update would then leave it as it is after the same arithmetic, so the
// frame skips it. Most views keep their cells from one frame to the next.
static bool IPartitionKeeps(const CPartition& p, const CAvAgent& view)
{
    const float r = view.PickRadius();
    const float x0 = view.m_position.x - r, x1 = view.m_position.x + r;
    const float y0 = view.m_position.y - r, y1 = view.m_position.y + r;
    const Rect& w = p.m_worldRect;
    // The map test comes first because the casts below need values that are not negative. Written
    // as a negation, it also sends NaN coordinates and a zero radius to the full update.
    if (!(x0 >= w.x0 && y0 >= w.y0 && x1 <= w.x1 && y1 <= w.y1 && x0 < x1 && y0 < y1))
        return false;
    const auto floorU = [](float v) { return (unsigned)(uint64_t)std::floor(v); };
    const auto ceilU = [](float v) { return (unsigned)(uint64_t)std::ceil(v); };
    const auto clampX = [&p](unsigned v) { return v < p.m_dimsX ? v : p.m_dimsX; };
    const auto clampY = [&p](unsigned v) { return v < p.m_dimsY ? v : p.m_dimsY; };
    const float inv = p.m_invCellEdge;
    const PartitionRecord& record = view.m_partition;
    // Cell ranges are half open, with rows counted down from the top edge. With cells of 100 from
    // 0, a square from 120 to 180 gives floor 1 and ceil 2, which is column 1 alone.
    return clampX(floorU((x0 - w.x0) * inv)) == record.x0 && clampY(floorU((w.y1 - y1) * inv)) == record.y0 &&
           clampX(ceilU((x1 - w.x0) * inv)) == record.x1 && clampY(ceilU((w.y1 - y0) * inv)) == record.y1 &&
           record.x0 < record.x1 && record.y0 < record.y1;
}

void ManagerUpdate(float seconds)
{
    AvManagerState& m = IState();
    // Models handed to ManagerReleaseLater survive until this point, the start of the next update,
    // so whatever still used them in the current frame could finish.
    for (HModel model : m.releaseList)
        HandleClose(model);
    m.releaseList.SetCount(0);
    if (auto tick = IProc(&AvManagerViewProcs::charTickData))
        tick(seconds);
    // A congested action queue is emptied for all characters at once, the placeholder included,
    // before any view updates in this frame.
    if (auto congested = IProc(&AvManagerViewProcs::charCongested); congested && congested())
    {
        LogMsg(LOG_ERROR, "Sequence queue congestion");
        if (auto flush = IProc(&AvManagerViewProcs::charFlushPlaceholder))
            flush();
        for (CAvAgent* view = m.chars.Head(); view; view = m.chars.Next(view))
            view->Flush();
    }
    for (unsigned i = 0; i < m.table.Count(); ++i)
    {
        CAvAgent* view = m.table[i];
        if (!view)
            continue;
        // The view is used again right after this call, so an Update must not destroy its own
        // view. The placing record is fetched afterwards because placed may be reallocated if an
        // Update adds agents.
        view->Update(seconds);
        // A view with the radius of its last placing, on its point or inside its keep box, keeps
        // its cells.
        AvPlaced& placed = m.placed[i];
        const float x = view->m_position.x, y = view->m_position.y, radius = view->PickRadius();
        if (radius == placed.radius &&
            ((x == placed.x && y == placed.y) ||
             (placed.keepX0 <= x && x <= placed.keepX1 && placed.keepY0 <= y && y <= placed.keepY1)))
            continue;
        // Outside the box the cells may still be the same, so the exact test decides whether the
        // partition has to re-tag. The placing record is renewed in both cases, since the old one
        // no longer describes this point or radius.
        if (!IPartitionKeeps(m.partition, *view))
            PartitionUpdateCircle(&m.partition, view, {x, y}, radius);
        placed = IPlaced(m.partition, *view);
    }
}

static void IDrawList(AvManagerState& m, TList<CAvAgent>& list, uint32_t pass, float time)
{
    for (CAvAgent* view = list.Head(); view; view = list.Next(view))
    {
        // A culled view is still asked to draw: Draw receives the fact and decides for itself what
        // to add.
        const bool culled = !view->StampedIn(pass);
        const unsigned before = m.gathered.Count();
        if (view->Draw(culled, time, &m.gathered))
        {
            // Remembers which stretch of the gathered array came from this view, so that picking
            // can test the ray against those models. The stretch holds until the next gather.
            view->m_modelFirst = (uint16_t)before;
            view->m_modelCount = (uint16_t)(m.gathered.Count() - before);
        }
        else
        {
            view->m_modelFirst = view->m_modelCount = 0;
        }
    }
}

void ManagerGatherModels(float time, TArray<HGrModel>* out)
{
    AvManagerState& m = IState();
    if (auto passTime = IProc(&AvManagerViewProcs::charPassTime))
        passTime(time);
    // The handles given out by the last pass end here, which is why a caller may use them only
    // until the next gather.
    for (HGrModel model : m.gathered)
        HandleClose(model);
    m.gathered.SetCount(0);

    const AvWorld& world = AvWorldGet();
    const uint32_t* set0 = world.visibilityBits(0, AV_PARTITION_VIS_LEVEL);
    const uint32_t* set1 = world.visibilityBits(1, AV_PARTITION_VIS_LEVEL);
    // A fresh stamp makes all earlier marks outdated without visiting the views. If either
    // visibility set is absent, no view is stamped in the block below.
    const uint32_t pass = PartitionNextStamp(&m.partition);
    if (set0 && set1)
    {
        const Vec3* eye = AvGetEyePoint();
        PartitionCollectVisibleCells(&m.partition, {eye->x, eye->y}, set0, set1);
        for (PartitionCell* cell : m.partition.m_result)
        {
            // A view is tagged in every cell it covers, so it may be stamped several times; one
            // visible cell is enough.
            for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
            {
                CAvAgent* view = (CAvAgent*)tag->object;
                if (cell->visFlags & 1)
                    view->m_partition.queryStamp = pass;
                if (cell->visFlags & 2)
                    view->m_partition.secondStamp = pass;
            }
        }
    }
    // Character views may move the view and projection and render into targets of their own
    // (their shadows): both stacks and the back buffer are theirs again afterwards.
    if (m.chars.Head())
    {
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        IDrawList(m, m.chars, pass, time);
        if (IGrDeviceGetCount())
            GrDeviceSetRenderTarget(HGrDevice(), HGrTexture(), 1, HGrTexture());
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    IDrawList(m, m.others, pass, time);
    // Mannequins come after both lists and so fall in no view's model range: the pick ray does not
    // test them.
    AvMannequinGather(AvGetEyePoint(), time, &m.gathered);
    for (HGrModel& model : m.gathered)
    {
        // Replaces each entry by a duplicate that the manager owns, whatever the views do with
        // their own handles afterwards. The caller receives that same handle without a claim on
        // it.
        model = HandleDuplicate(model);
        out->Add(model);
    }
}

// ---- Picking ----

CAvAgent* ManagerPickAgent(uint32_t query, const Vec2& screenPoint)
{
    Vec3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, screenPoint.x, screenPoint.y, 0);
    GrTransformScreenToWorld(&farPoint, screenPoint.x, screenPoint.y, 1);
    Vec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    float lengthSq = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    // Scales the direction to length 1, so the distances measured along the ray are world units
    // and comparable with the pick limits.
    const float inv = MathInvSqrt(&lengthSq);
    dir = {dir.x * inv, dir.y * inv, dir.z * inv};
    return ManagerPickAgentAlongRay(query, nearPoint, dir);
}

// The pick ray's reach across the ground: every cylinder a view is hit or approached by lies
// within AV_HIT_REACH x its pick radius of its point (the enter test widens the radius by the
// widening rate times the distance along the ray), so a view whose point lies farther than that
// from the ray's line on the ground cannot be hit or entered.
namespace
{
class IRayReach
{
public:
    IRayReach(const Vec3& origin, const Vec3& dir, float widening)
        : m_x(origin.x), m_y(origin.y), m_dx(dir.x), m_dy(dir.y), m_widening(widening)
    {
        // A ray straight up or down has no direction on the ground. An inverse of 0 marks that
        // case, and MayHit then measures from the ray's point instead of from a line.
        const float flat = dir.x * dir.x + dir.y * dir.y;
        m_invFlat = flat > 0 ? 1 / std::sqrt(flat) : 0;
    }
    bool MayHit(const CAvAgent& view)
    {
        if (!view.m_alpha)
            return false;
        const float ox = m_x - view.m_position.x, oy = m_y - view.m_position.y;
        // A little slack keeps rounding on the side of testing. Views mostly share their radius:
        // the limit of the last one is kept.
        const float r = view.PickRadius();
        if (r != m_radius)
        {
            m_radius = r;
            m_limit = std::fmax(AV_HIT_REACH * r, r + m_widening) * 1.001f + 1;
        }
        const float limit = m_limit;
        if (m_invFlat == 0)
            return ox * ox + oy * oy <= limit * limit;
        // The cross product divided by the flat length is the distance from the ray's line:
        // direction (0.6, 0) and an offset of 50 in y give 30 / 0.6 = 50.
        return std::fabs(m_dx * oy - m_dy * ox) * m_invFlat <= limit;
    }

private:
    float m_x, m_y, m_dx, m_dy, m_widening, m_invFlat;
    // NaN compares unequal to every radius, so the first view tested computes the limit.
    float m_radius = NAN, m_limit = 0;
};
} // namespace

CAvAgent* ManagerPickAgentAlongRay(uint32_t query, const Vec3& nearPoint, const Vec3& dir)
{
    AvManagerState& m = IState();
    float maxDist = AV_PICK_MAX_DISTANCE;
    // Where the terrain is hit, maxDist shrinks to that distance, so views behind the ground are
    // out of reach of all the tests below.
    AvWorldGet().terrainIntersect(nearPoint, dir, &maxDist);

    float minDist = AV_PICK_DEFAULT_MIN;
    if (CAvAgent* controlled = ManagerFindAgent(m.controlled))
    {
        const Vec3& p = controlled->m_position;
        const float dx = p.x - nearPoint.x, dy = p.y - nearPoint.y, dz = p.z - nearPoint.z;
        // With the controlled view 1000 away, a cylinder hit scoring 900 or less is refused, which
        // keeps things between the eye and the controlled view from catching the cursor.
        minDist = AV_PICK_CONTROLLED_RATIO * std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Reads the current stamp without starting a new one: the candidates are the views marked in
    // the latest pass.
    const uint32_t pass = m.partition.m_queryStamp;
    const bool selecting = AvSelectionIsEnabled();
    // Views that fail the wide test lose their flag here. The list is then emptied and rebuilt in
    // the main loop, where a flag still set brings the view back without the narrower enter test.
    for (CAvAgent* view : m.cursorNear)
    {
        const bool keep = view->StampedIn(pass) && view->MatchQuery(query, nullptr) && selecting &&
                          view->TestRayCylinder(nearPoint, dir, maxDist, AV_PICK_NEAR_WIDENING);
        if (!keep)
            view->SetFlag(AV_VIEW_FLAG_CURSOR_NEAR, false);
    }
    m.cursorNear.SetCount(0);

    CAvAgent* cylinderHit = nullptr;
    float cylinderScore = maxDist;
    CAvAgent* modelHit = nullptr;
    float modelScore = maxDist;
    // The widening at the far end of the ray is the largest it can have, at most 0.025 x 5000 =
    // 125, so the quick test does not reject a view that the enter test would accept.
    IRayReach reach(nearPoint, dir, AV_PICK_ENTER_WIDENING * maxDist);
    IForEach(m, [&](CAvAgent* view) {
        if (!view->StampedIn(pass))
            return;
        // A view without models to test and not yet near the cursor is spared its query and
        // tests when the ray passes too far from it for any of its cylinders.
        if (!(view->m_flags & AV_VIEW_FLAG_CURSOR_NEAR) && !view->m_modelCount && !reach.MayHit(*view))
            return;
        float penalty = 0;
        if (!view->MatchQuery(query, &penalty))
            return;
        if (selecting)
        {
            if (view->m_flags & AV_VIEW_FLAG_CURSOR_NEAR)
            {
                m.cursorNear.Add(view);
            }
            else if (view->TestRayCylinder(nearPoint, dir, maxDist, AV_PICK_ENTER_WIDENING))
            {
                m.cursorNear.Add(view);
                view->SetFlag(AV_VIEW_FLAG_CURSOR_NEAR, true);
            }
        }
        // The limit is the current candidate's distance: a hit the near rule refuses does not
        // hide the views behind it.
        float distance = cylinderHit ? cylinderScore : maxDist;
        if (view->HitTest(nearPoint, dir, &distance))
        {
            // The clamp lets a penalised hit near the ray's end still count when nothing better
            // exists: with maxDist 1000, a hit at 900 and penalty 1 scores 1000, not 1100. On
            // equal scores the later view in the table wins.
            const float score = std::fmin(distance + AV_PICK_PENALTY * penalty, maxDist);
            if (minDist < score && score <= cylinderScore)
            {
                cylinderHit = view;
                cylinderScore = score;
            }
            // Leaves even when the score was refused, so a view hit by its cylinder is not tried
            // again by its models.
            return;
        }
        // A cylinder hit beats any model hit in the final choice, so the costlier model tests are
        // pointless once there is one.
        if (cylinderHit)
            return;
        float modelDistance = modelScore;
        bool hit = false;
        // The |= runs the test for each model instead of stopping at the first hit, with
        // modelDistance carried from one to the next. The bound on i guards against a range that
        // no longer fits the gathered array.
        for (unsigned i = view->m_modelFirst; i < (unsigned)view->m_modelFirst + view->m_modelCount; ++i)
            hit |= i < m.gathered.Count() && view->TestRayModel(m.gathered[i], nearPoint, dir, &modelDistance);
        if (hit)
        {
            const float score = std::fmin(modelDistance + AV_PICK_PENALTY * penalty, maxDist);
            if (AV_PICK_MODEL_MIN < score && score <= modelScore)
            {
                modelHit = view;
                modelScore = score;
            }
        }
    });
    return cylinderHit ? cylinderHit : modelHit;
}

void ManagerClearCursorNear()
{
    AvManagerState& m = IState();
    for (CAvAgent* view : m.cursorNear)
        view->SetFlag(AV_VIEW_FLAG_CURSOR_NEAR, false);
    m.cursorNear.SetCount(0);
}

// ---- Collecting ----

void ManagerCollectAgents(uint32_t query, TArray<uint32_t>* out)
{
    IForEach(IState(), [&](CAvAgent* view) {
        if (view->MatchQuery(query, nullptr))
            out->Add(view->m_agentId);
    });
}

void ManagerCollectAgentsNear(uint32_t query, const Vec3& point, float rangeSq, bool flat, TArray<uint32_t>* out)
{
    IForEach(IState(), [&](CAvAgent* view) {
        const Vec3& p = view->m_position;
        const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
        const float distSq = flat ? dx * dx + dy * dy : dx * dx + dy * dy + dz * dz;
        if (distSq <= rangeSq && view->MatchQuery(query, nullptr))
            out->Add(view->m_agentId);
    });
}

void ManagerCollectAgentsInRect(const Rect& rect, uint32_t query, TArray<uint32_t>* out)
{
    AvManagerState& m = IState();
    // The scratch array is shared, so this function must not be entered again from a MatchQuery
    // call further down.
    ASSERT_TEXT(!m.reusable.Count(), "!s_reusableAgentArray.Count()");
    PartitionCollectCells(&m.partition, PartitionCalcTileRect(&m.partition, rect));
    // The new stamp serves to remove duplicates: a view tagged in four of the cells is added at
    // the first and passed over at the other three.
    const uint32_t pass = PartitionNextStamp(&m.partition);
    for (PartitionCell* cell : m.partition.m_result)
    {
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
        {
            CAvAgent* view = (CAvAgent*)tag->object;
            if (view->m_partition.queryStamp != pass)
                m.reusable.Add(view);
            view->m_partition.queryStamp = pass;
        }
    }
    for (CAvAgent* view : m.reusable)
        if (view->MatchQuery(query, nullptr))
            out->Add(view->m_agentId);
    m.reusable.SetCount(0);
}

void ManagerReleaseLater(HModel model)
{
    IState().releaseList.Add(model);
}

// ---- Controlled agent and reference point ----

void ManagerSetControlledAgent(uint32_t agent)
{
    AvManagerState& m = IState();
    const uint32_t old = m.controlled;
    // The old view is told before the new one, so naming the same agent again ends with it
    // controlled.
    ISetControlled(old, false);
    ISetControlled(agent, true);
    m.controlled = agent;
    m.observedMarker = 0;
    const uint32_t own = CharCliPlayerGetAgent(MissionCliGetPlayerId());
    if (agent != own)
        m.flags |= AV_MANAGER_FLAG_FOREIGN_CONTROL;
    else
        m.flags &= ~AV_MANAGER_FLAG_FOREIGN_CONTROL;
    // Runs after m.controlled is set, so the items judge their owner against the new agent. The
    // two views whose role changed then have their highlight matched again.
    AvItemRefreshAll();
    if (CAvAgent* view = ManagerFindAgent(agent))
        ISetQueryFlags(m, view);
    if (CAvAgent* view = ManagerFindAgent(old))
        ISetQueryFlags(m, view);
}

void ManagerSetObservedMarker(uint32_t marker)
{
    AvManagerState& m = IState();
    const uint32_t old = m.controlled;
    ISetControlled(old, false);
    m.flags |= AV_MANAGER_FLAG_FOREIGN_CONTROL;
    // A marker replaces the controlled agent: the two are exclusive, and ManagerSetControlledAgent
    // clears the marker in turn.
    m.controlled = 0;
    m.observedMarker = marker;
    CharMarker record = {};
    if (CharCliMarkerGet(marker, &record))
    {
        const float x = record.location.x, y = record.location.y;
        // The marker supplies only x, y and a plane; the height comes from the terrain at that
        // spot.
        m.reference = {x, y, AvWorldGet().getAltitude({x, y, record.location.plane, 0}, 0)};
    }
    else
    {
        // The server named a marker the character client does not know: the reference point stays.
        LogMsg(LOG_ERROR, "AgentView: observed marker %u is unknown", marker);
    }
    AvItemRefreshAll();
    if (CAvAgent* view = ManagerFindAgent(old))
        ISetQueryFlags(m, view);
}

uint32_t ManagerGetControlledAgent()
{
    // Gives 0 while the agent has no view, but the stored id stays. An agent named before its view
    // arrives is reported from the moment the view is added.
    return ManagerFindAgent(IState().controlled) ? IState().controlled : 0;
}

uint32_t ManagerGetObservedMarker()
{
    return IState().observedMarker;
}

void ManagerSetReferencePoint(const Vec3& point)
{
    IState().reference = point;
}

const Vec3* ManagerGetReferencePoint()
{
    return &IState().reference;
}

// ---- Highlight queries ----

void ManagerSetHighlightQueryA(uint32_t query)
{
    AvManagerState& m = IState();
    // An unchanged query does no work, so a view whose own state changed its match needs
    // ManagerRefreshHighlight.
    if (query == m.queryA)
        return;
    IForEach(m, [&](CAvAgent* view) { view->SetFlag(AV_VIEW_FLAG_QUERY_A, query && view->MatchQuery(query, nullptr)); });
    m.queryA = query;
}

void ManagerSetHighlightQueryB(uint32_t query)
{
    AvManagerState& m = IState();
    if (query == m.queryB)
        return;
    IForEach(m, [&](CAvAgent* view) { view->SetFlag(AV_VIEW_FLAG_QUERY_B, query && view->MatchQuery(query, nullptr)); });
    m.queryB = query;
}

void ManagerRefreshHighlight(CAvAgent* view)
{
    ISetQueryFlags(IState(), view);
}

// ---- Selection switch ----

void ManagerDisableSelection()
{
    // Calls nest: two disables take the count to -1 and then -2, and only the second enable, on
    // leaving -1, switches selection back on. An enable without a disable raises the count above 0
    // and cancels one later disable.
    AvManagerState& m = IState();
    if (m.selectNest != 0)
    {
        --m.selectNest;
        return;
    }
    AvSelectSuspend(true);
    IForEach(m, [](CAvAgent* view) { view->SetFlag(AV_VIEW_FLAG_SELECT_OFF, true); });
    m.selectNest = -1;
}

void ManagerEnableSelection()
{
    AvManagerState& m = IState();
    // The count is raised even on the early return. When it leaves -1 it is already 0 by the time
    // AvSelectSuspend runs, so AvSelectionIsEnabled answers true from there on.
    if (m.selectNest++ != -1)
        return;
    IForEach(m, [](CAvAgent* view) { view->SetFlag(AV_VIEW_FLAG_SELECT_OFF, false); });
    AvSelectSuspend(false);
}

bool AvSelectionIsEnabled()
{
    // Without a manager selection counts as enabled, so this may be asked off a map.
    return !s_manager || s_manager->selectNest >= 0;
}

// ---- Flags and small state ----

void ManagerSetFlags(uint32_t mask)
{
    IState().flags |= mask;
}

void ManagerClearFlags(uint32_t mask)
{
    IState().flags &= ~mask;
}

uint32_t ManagerTestFlags(uint32_t mask)
{
    // Answers 0 without a manager, unlike the setters above, which assert that one exists.
    return s_manager ? s_manager->flags & mask : 0;
}

bool ManagerIsObserving()
{
    // True for an observer, and also for a player whose controlled agent is not their own or who
    // follows a marker.
    return MissionCliIsObserver() || ManagerTestFlags(AV_MANAGER_FLAG_FOREIGN_CONTROL);
}

void ManagerAddAlertRef()
{
    ++IState().alertRefs;
}

void ManagerReleaseAlertRef()
{
    // Each release must pair with an earlier add; the assert stops the count from going below 0.
    ASSERT_TEXT(IState().alertRefs, "s_refCountAlert");
    --IState().alertRefs;
}

bool ManagerHasAlertRef()
{
    return IState().alertRefs != 0;
}

void ManagerSetTextStyle(uint32_t style)
{
    IState().textStyle = style;
}

uint32_t ManagerGetTextStyle()
{
    // Style 0 stands in while no manager exists.
    return s_manager ? s_manager->textStyle : 0;
}
