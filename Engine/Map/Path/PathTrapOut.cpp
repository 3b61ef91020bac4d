// Trapezoid map finishing: zero-height trapezoids removed, only what the start points reach kept,
// portal sides collected, and the map written as its ten records.
#include "Engine/Map/Path/PathTrapLocal.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Services/MsChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Lies outside the MAPPATH_BFLAG_ values, so it can share the node's flags byte. Together with
// DEAD it gives the marking three states: undecided, alive and dead.
constexpr uint8_t KNOWN_ALIVE = 0x40;
constexpr uint8_t DEAD = MAPPATH_BFLAG_DEAD; // private to the dead marking

bool IPortalSide(const MapPathSegment* s)
{
    return s && s->portal != MAPPATH_NO_PORTAL;
}

// A trapezoid counts as flat only on exact equality of its two heights. One with a second
// neighbour above or below, or with a portal on either side, is kept even at zero height, because
// removal splices through slot 0 alone and would lose the other link or the portal.
bool IDegenerate(const MapPathBTrap* t)
{
    return t->topY == t->bottomY && !t->above[1] && !t->below[1] && !IPortalSide(t->left) && !IPortalSide(t->right);
}

bool IDegenerateSink(const MapPathBNode* n)
{
    return n && n->type == MAPPATH_SINK_NODE && IDegenerate(n->trapezoid);
}

// Restores the rule that slot 0 is filled before slot 1 and that no neighbour appears twice. For
// example {null, s} and {s, s} both become {s, null}. IDegenerate reads slot 1 alone to detect a
// second neighbour, so it depends on this.
void ICompact(MapPathBTrap* links[2])
{
    if (!links[0] && links[1])
    {
        links[0] = links[1];
        links[1] = nullptr;
    }
    else if (links[0] && links[0] == links[1])
        links[1] = nullptr;
}

// A side that stops being a portal gets its own copy of its wall without the portal.
void IClearSide(MapPathBuilder* b, MapPathBTrap* t, unsigned side)
{
    // A reference to the trapezoid's own pointer, so the assignment below redirects this trapezoid
    // only.
    const MapPathSegment*& s = side == MAPPATH_SIDE_LEFT ? t->left : t->right;
    if (!IPortalSide(s))
        return;
    // The segment may be shared with other trapezoids, so its portal is cleared on a copy. A deque
    // keeps element addresses on push_back, which is why pointers to earlier subsegments stay
    // valid.
    b->subsegments.push_back(*s);
    b->subsegments.back().portal = MAPPATH_NO_PORTAL;
    s = &b->subsegments.back();
}

// Narrows the portal side of t to the height range recorded for the matching portal of the other
// map, and returns the piece that still carries the portal so the caller can go on to its other
// side. Larger y is higher. With t from 10 down to 0 and an opening from 8 to 3, the first split
// takes off 10..8, the second takes off 3..0, and 8..3 is returned.
MapPathBTrap* IClipPortalSide(MapPathBuilder* b, uint16_t portal, unsigned side, MapPathBTrap* t)
{
    const MapPathPortalDef& def = b->portals[portal];
    const auto found = b->context->openings.find(((uint32_t)def.otherMap << 16) | def.portalId);
    // No opening is recorded under the other map's key, so there is nothing to clip against and
    // the portal keeps its full height.
    if (found == b->context->openings.end())
        return t;
    const MapPathPortalOpening& o = found->second;
    const double top = std::min(t->topY, o.topY), bottom = std::max(t->bottomY, o.bottomY);
    // The ranges do not overlap: t at 10..8 against an opening 6..3 gives top 6 and bottom 8. The
    // whole side becomes plain wall and no split is needed.
    if (top < bottom)
    {
        IClearSide(b, t, side);
        return t;
    }
    if (top != t->topY)
    {
        // The split hands back the upper piece, with the lower one as its below[0]. The upper
        // piece lies above the opening and loses the portal, and work continues on the lower one.
        MapPathBTrap* upper = MapPathSplitAtVertex(b, t, o.topX, o.topY);
        // The split point becomes a corner that the writer looks up by coordinates, so it has to
        // be in the vertex set.
        MapPathRegisterVertex(b, o.topX, o.topY);
        ASSERT_TEXT(!upper->below[1], "!topTrapezoid->below[1]");
        IClearSide(b, upper, side);
        t = upper->below[0];
    }
    if (t->bottomY == bottom)
        return t;
    // Here the roles are reversed: the upper piece lies inside the opening and is returned, while
    // the lower piece loses the portal.
    MapPathBTrap* upper = MapPathSplitAtVertex(b, t, o.bottomX, o.bottomY);
    MapPathRegisterVertex(b, o.bottomX, o.bottomY);
    ASSERT_TEXT(!upper->below[1], "!trapezoid->below[1]");
    IClearSide(b, upper->below[0], side);
    return upper;
}

// Used once the build has failed. Zeroing the counts as well as the heads leaves the definition as
// an empty portal, which also satisfies the writer's check that at most one side is filled.
void IFreeTags(MapPathBuilder* b, MapPathPortalDef* def)
{
    for (auto& list : def->list)
    {
        for (MapPathTag* tag = list.head; tag;)
        {
            MapPathTag* next = tag->next;
            PoolFree(&b->tagPool, tag);
            tag = next;
        }
        list.head = nullptr;
        list.count = 0;
        list.first = 0;
    }
}

// Turns one side's tag list into a consecutive run in portalList, ordered from top to bottom, and
// publishes the run's extent for other maps. The side must have at least one tag, since the first
// entry is read without a check.
void ICollectPortalSide(MapPathBuilder* b, unsigned index, unsigned side)
{
    MapPathPortalDef* def = &b->portals[index];
    const size_t first = b->portalList.size();
    for (MapPathTag* tag = def->list[side].head; tag;)
    {
        MapPathTag* next = tag->next;
        b->portalList.push_back(tag->trapezoid);
        PoolFree(&b->tagPool, tag);
        tag = next;
    }
    // The tags are back in the pool, so the head must not be followed again; from here on count
    // and first describe the side.
    def->list[side].head = nullptr;
    size_t run = b->portalList.size() - first;
    if (run > 1)
    {
        // Tags were pushed at the head and so arrive in reverse order of the trapezoid walk.
        // Sorting by descending top puts vertically adjoining trapezoids next to each other, as
        // the contiguity scan needs.
        std::stable_sort(b->portalList.begin() + (ptrdiff_t)first, b->portalList.end(),
                         [](const MapPathBTrap* a, const MapPathBTrap* c) {
                             return a->topY != c->topY ? a->topY > c->topY : a->topX > c->topX;
                         });
        // Keeps the unbroken stretch from the top: each trapezoid must start where the previous
        // one ends, within MAPPATH_EPS. For spans 10..6, 6..2 and 1..0, with a gap of 1 above the
        // tolerance, run stops at 2 and the resize drops the third.
        run = 1;
        while (first + run < b->portalList.size() &&
               std::fabs(b->portalList[first + run]->topY - b->portalList[first + run - 1]->bottomY) <= MAPPATH_EPS)
            ++run;
        b->portalList.resize(first + run);
    }
    if (run >= MAPPATH_MAX_PORTAL_TRAPEZOIDS)
    {
        LogMsg(LOG_ERROR, "Failure: portal %u of path map %u runs along %u trapezoids", index, b->map,
               (unsigned)run);
        b->failed = true;
    }
    def->list[side].count = (uint32_t)run;
    def->list[side].first = (uint32_t)first;
    // Only portals that lead to another map publish an opening. It is stored under this map's
    // number, the key IClipPortalSide builds from otherMap when the other map is processed later.
    if (def->otherMap != b->map)
    {
        const MapPathBTrap* top = b->portalList[first];
        const MapPathBTrap* bottom = b->portalList[first + run - 1];
        MapPathPortalOpening opening;
        // Trapezoids on the right of the portal touch it with their left wall, so their left
        // corners lie on it; those on the left side touch it with their right corners.
        opening.topX = side == MAPPATH_SIDE_RIGHT ? top->xTopLeft : top->xTopRight;
        opening.topY = top->topY;
        opening.bottomX = side == MAPPATH_SIDE_RIGHT ? bottom->xBottomLeft : bottom->xBottomRight;
        opening.bottomY = bottom->bottomY;
        b->context->openings.emplace(((uint32_t)b->map << 16) | def->portalId, opening);
    }
}

float IF32(double v)
{
    return (float)v;
}

// The bits are copied through memcpy, which avoids aliasing trouble, and appended as a
// little-endian integer whatever the host's byte order.
void IPutF32(TArray<uint8_t>* out, float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    LeAppend32(out, bits);
}

// Ids are counted separately for X, Y and sink nodes, and the base index for the kind tells them
// apart in the file. An X node with id 2 is written as MAPPATH_FIRST_X_NODE_INDEX + 2. Ids must
// have been assigned before this is called.
uint32_t INodeRef(const MapPathBNode* n)
{
    if (!n)
        return MAPPATH_NO_NODE;
    switch (n->type)
    {
    case MAPPATH_X_NODE: return MAPPATH_FIRST_X_NODE_INDEX + n->id;
    case MAPPATH_Y_NODE: return MAPPATH_FIRST_Y_NODE_INDEX + n->id;
    default: return MAPPATH_FIRST_SINK_NODE_INDEX + n->id;
    }
}

// A missing neighbour gives -1, which the writer's cast turns into 0xFFFFFFFF.
int32_t ITrapRef(const MapPathBTrap* t)
{
    return t ? t->index : -1;
}

} // namespace

// Works in two phases. The walk first redirects the query nodes away from flat sinks, using the
// neighbour links while they are still intact; only then are the flat trapezoids spliced out and
// freed. A true result means something was removed, and since splicing can empty a second
// neighbour slot, another flat trapezoid may qualify on a further call.
bool MapPathRemoveDegenerate(MapPathBuilder* b)
{
    ASSERT_TEXT(b->nodeList.empty(), "!nodeList.Count()");
    ASSERT_TEXT(b->stack.empty(), "!stack.Count()");
    std::vector<MapPathBNode*> collected;
    // A sink can hang under several parents, so the flag keeps it from being collected, and later
    // freed, twice.
    auto collect = [&](MapPathBNode* sink) {
        if (!(sink->flags & MAPPATH_BFLAG_DEGENERATE_SEEN))
        {
            sink->flags |= MAPPATH_BFLAG_DEGENERATE_SEEN;
            collected.push_back(sink);
        }
    };
    if (b->root)
        b->stack.push_back(b->root);
    while (!b->stack.empty())
    {
        MapPathBNode* n = b->stack.back();
        b->stack.pop_back();
        // Nodes can be shared between parents, so one already walked is skipped.
        if (n->flags & MAPPATH_BFLAG_DEGENERATE_SEEN)
            continue;
        n->flags |= MAPPATH_BFLAG_DEGENERATE_SEEN;
        b->nodeList.push_back(n);
        if (n->type == MAPPATH_Y_NODE)
        {
            for (int i = 0; i < 2; ++i)
            {
                MapPathBNode* c = n->child[i];
                if (IDegenerateSink(c))
                {
                    collect(c);
                    // Above the vertex: the first real trapezoid below the flat one; below it: above.
                    MapPathBTrap* t = c->trapezoid;
                    // Several flat trapezoids can be stacked at one height, so the walk passes
                    // through all of them. If it runs out of neighbours the child becomes null.
                    while (t && IDegenerate(t))
                        t = i == 0 ? t->below[0] : t->above[0];
                    n->child[i] = t ? t->sink : nullptr;
                }
                else if (c)
                    b->stack.push_back(c);
            }
        }
        else if (n->type == MAPPATH_X_NODE)
        {
            for (int i = 0; i < 2; ++i)
            {
                MapPathBNode* c = n->child[i];
                if (IDegenerateSink(c))
                {
                    collect(c);
                    // A flat trapezoid beside a segment has no area, so the branch is simply
                    // emptied. A null child is written as MAPPATH_NO_NODE and counts as dead in
                    // the marking.
                    n->child[i] = nullptr;
                }
                else if (c)
                    b->stack.push_back(c);
            }
        }
    }
    if (!collected.empty())
    {
        // Clears the visited marks so that the next call walks the structure again. When nothing
        // was collected they stay set, and a further call stops at the root and returns false.
        for (MapPathBNode* n : b->nodeList)
            n->flags &= (uint8_t)~MAPPATH_BFLAG_DEGENERATE_SEEN;
        for (MapPathBNode* sink : collected)
        {
            if (sink == b->root)
                continue;
            MapPathBTrap* t = sink->trapezoid;
            // Joins the upper and lower neighbours past t. With up->below = {t, s} and t->below[0]
            // = s, the link becomes {s, s} and is compacted to {s, null}. In a stack of flat
            // trapezoids each splice also updates the links of the flat ones still waiting, so the
            // order of removal does not matter.
            if (MapPathBTrap* up = t->above[0])
            {
                for (MapPathBTrap*& link : up->below)
                    if (link == t)
                        link = t->below[0];
                ICompact(up->below);
            }
            if (MapPathBTrap* down = t->below[0])
            {
                for (MapPathBTrap*& link : down->above)
                    if (link == t)
                        link = t->above[0];
                ICompact(down->above);
            }
            MapPathFreeTrap(b, t);
            MapPathFreeNode(b, sink);
        }
    }
    b->nodeList.clear();
    return !collected.empty();
}

// Spreads from each start point through the above and below links and marks the sinks it meets.
// Left and right walls have no links and so are never crossed, portal walls included. The marks
// are what MapPathMarkDead reads.
void MapPathFloodReachable(MapPathBuilder* b)
{
    std::vector<MapPathBTrap*> stack;
    for (const MapPathStartPoint& p : b->starts)
    {
        MapPathBTrap* t = MapPathBuildLocate(b, p.x, p.y);
        // A start point for which no trapezoid is found adds nothing to the reached area.
        if (!t)
            continue;
        stack.push_back(t);
        while (!stack.empty())
        {
            MapPathBTrap* cur = stack.back();
            stack.pop_back();
            // A trapezoid may be pushed by several neighbours before it is handled; the test on
            // popping stops repeats, and also ends the flood at once when an earlier start point
            // covered the area.
            if (cur->sink->flags & MAPPATH_BFLAG_REACHED)
                continue;
            cur->sink->flags |= MAPPATH_BFLAG_REACHED;
            for (MapPathBTrap* n : {cur->above[0], cur->above[1], cur->below[0], cur->below[1]})
                if (n)
                    stack.push_back(n);
        }
    }
}

// Post-order over the query structure with an explicit stack: a damaged plane cannot overflow the
// program's stack.
bool MapPathMarkDead(MapPathBNode* root)
{
    if (!root)
        return true;
    struct Frame
    {
        MapPathBNode* node;
        bool expanded;
    };
    std::vector<Frame> stack = {{root, false}};
    // A null child counts as dead, so an X node with an empty left branch and an unreached right
    // one is dead too.
    auto dead = [](const MapPathBNode* n) { return !n || (n->flags & MAPPATH_BFLAG_DEAD); };
    while (!stack.empty())
    {
        Frame& f = stack.back();
        MapPathBNode* n = f.node;
        // A shared node can be pushed by more than one parent before it is decided; later frames
        // for it are dropped here.
        if (n->flags & (MAPPATH_BFLAG_DEAD | KNOWN_ALIVE))
        {
            stack.pop_back();
            continue;
        }
        if (n->type == MAPPATH_SINK_NODE)
        {
            n->flags |= (n->flags & MAPPATH_BFLAG_REACHED) ? KNOWN_ALIVE : DEAD;
            stack.pop_back();
            continue;
        }
        ASSERT_TEXT(n->type == MAPPATH_X_NODE || n->type == MAPPATH_Y_NODE, "node->type == SINK_NODE");
        if (!f.expanded)
        {
            // Set before the pushes, because push_back may move the frames and leave f dangling; n
            // was copied out for the same reason.
            f.expanded = true;
            for (MapPathBNode* c : n->child)
                if (c && !(c->flags & (MAPPATH_BFLAG_DEAD | KNOWN_ALIVE)))
                    stack.push_back({c, false});
            continue;
        }
        // The second visit to the frame, when each child has been decided. One live child is
        // enough to keep the node.
        n->flags |= (dead(n->child[0]) && dead(n->child[1])) ? DEAD : KNOWN_ALIVE;
        stack.pop_back();
    }
    return dead(root);
}

// Expects MapPathMarkDead to have run. Dead nodes are queued during the walk and freed after it,
// since a shared node may still be on the stack or under another parent. The flood follows all
// four links of a trapezoid, so no reached trapezoid points to one freed here.
void MapPathPruneDead(MapPathBuilder* b)
{
    ASSERT_TEXT(b->stack.empty(), "!stack.Count()");
    std::vector<MapPathBNode*> queue;
    if (b->root)
        b->stack.push_back(b->root);
    while (!b->stack.empty())
    {
        MapPathBNode* n = b->stack.back();
        b->stack.pop_back();
        if (n->flags & MAPPATH_BFLAG_PRUNE_SEEN)
            continue;
        // Only dead nodes take the seen flag, which puts each in the queue once and so prevents a
        // double free. A live shared node may be walked again without harm, as its dead children
        // are null by then.
        if (n->flags & MAPPATH_BFLAG_DEAD)
        {
            n->flags |= MAPPATH_BFLAG_PRUNE_SEEN;
            queue.push_back(n);
        }
        if (n->type == MAPPATH_SINK_NODE)
            continue;
        for (MapPathBNode*& c : n->child)
        {
            if (!c)
                continue;
            // Pushed before the link is cut; otherwise the dead subtree could no longer be found
            // and would not be freed.
            b->stack.push_back(c);
            if (c->flags & MAPPATH_BFLAG_DEAD)
                c = nullptr;
        }
    }
    if (b->root && (b->root->flags & MAPPATH_BFLAG_DEAD))
        b->root = nullptr; // nothing reached: the map is written empty
    for (MapPathBNode* n : queue)
    {
        if (n->type == MAPPATH_SINK_NODE)
            MapPathFreeTrap(b, n->trapezoid);
        MapPathFreeNode(b, n);
    }
}

// Clips portals to the openings of other maps, tags each trapezoid under the portals it touches,
// then settles each portal as one-sided and collects its run. Clipping must come first because it
// splits trapezoids and strips portals from walls.
void MapPathBuildPortals(MapPathBuilder* b)
{
    if (b->map != 0)
    {
        b->deferFree = true;
        for (MapPathBTrap* cur = b->head; cur;)
        {
            // Both neighbours are taken before clipping, since a split may unlink cur from the
            // list.
            MapPathBTrap* const prev = cur->prev;
            MapPathBTrap* const next = cur->next;
            MapPathBTrap* t = cur;
            if (IPortalSide(t->left))
                t = IClipPortalSide(b, t->left->portal, MAPPATH_SIDE_LEFT, t);
            if (IPortalSide(t->right))
                t = IClipPortalSide(b, t->right->portal, MAPPATH_SIDE_RIGHT, t);
            // Deferred freeing keeps cur readable even after it was unlinked, so its flag can be
            // tested. If it is gone, the walk resumes at the saved next; if cur was the last, at
            // whatever now follows prev, or at the head when there was no prev.
            if (!cur->dead)
                cur = cur->next;
            else
                cur = next ? next : prev ? prev->next : b->head;
        }
        b->deferFree = false;
        for (MapPathBTrap* t : b->graveyard)
            PoolFree(&b->trapPool, t);
        b->graveyard.clear();
    }

    for (MapPathBTrap* t = b->head; t; t = t->next)
    {
        t->portalLeft = IPortalSide(t->left) ? t->left->portal : MAPPATH_NO_PORTAL;
        t->portalRight = IPortalSide(t->right) ? t->right->portal : MAPPATH_NO_PORTAL;
        // The sides are crossed on purpose: a trapezoid whose left wall is the portal lies to the
        // right of that portal, and the other way round.
        const uint16_t sides[2][2] = {{t->portalLeft, (uint16_t)MAPPATH_SIDE_RIGHT}, {t->portalRight, (uint16_t)MAPPATH_SIDE_LEFT}};
        for (const auto& [portal, side] : sides)
        {
            if (portal == MAPPATH_NO_PORTAL)
                continue;
            ASSERT_TEXT(portal < b->portals.size(), "portal < portalCount");
            auto* tag = (MapPathTag*)PoolAlloc(&b->tagPool, sizeof(MapPathTag), "IPath::IBuild::TrapezoidTag");
            tag->trapezoid = t;
            tag->next = b->portals[portal].list[side].head;
            b->portals[portal].list[side].head = tag;
            ++b->portals[portal].list[side].count;
        }
    }

    // The vector may grow inside the loop, so the size is read again on each pass and copies
    // appended below get their own turn. Where i is 0, the decrement wraps and the loop's
    // increment brings it back to 0.
    for (size_t i = 0; i < b->portals.size(); ++i)
    {
        MapPathPortalDef& def = b->portals[i];
        if (b->failed)
        {
            IFreeTags(b, &def);
            continue;
        }
        const bool left = def.list[MAPPATH_SIDE_LEFT].count != 0, right = def.list[MAPPATH_SIDE_RIGHT].count != 0;
        if (left && right && def.otherMap == b->map)
        {
            // A portal inside one map: one record per side. The side it is closed from keeps
            // only the no-search flag.
            MapPathPortalDef copy = def;
            // The two records divide the tag lists: def keeps the left one and the copy the right
            // one, so each tag is freed through one owner.
            copy.list[MAPPATH_SIDE_LEFT] = {};
            def.list[MAPPATH_SIDE_RIGHT] = {};
            // With 1 the right-hand copy becomes no-search, with 2 the left-hand original does;
            // with 0 or 3 both keep their flags.
            const unsigned bits = def.flags & 3;
            if (bits == 1)
                copy.flags = MAPPATH_PORTAL_NO_SEARCH;
            else if (bits == 2)
                def.flags = MAPPATH_PORTAL_NO_SEARCH;
            const uint16_t copyIndex = (uint16_t)b->portals.size();
            // These trapezoids had their left portal set to i and must now name the copy. With
            // three portals and i = 1, their portalLeft changes from 1 to 3.
            for (MapPathTag* tag = copy.list[MAPPATH_SIDE_RIGHT].head; tag; tag = tag->next)
                tag->trapezoid->portalLeft = copyIndex;
            // May reallocate the vector and invalidate def, so nothing uses def after it.
            // Repeating index i then finds a one-sided portal and collects it.
            b->portals.push_back(copy);
            --i;
            continue;
        }
        if (left && right)
        {
            const MapPathBTrap* first = def.list[MAPPATH_SIDE_RIGHT].head->trapezoid;
            LogMsg(LOG_ERROR, "Failure: Dual-sided portal singleton at (%f, %f)", (double)IF32(first->xTopLeft),
                   (double)IF32(first->topY));
            b->failed = true;
            // Visits the same portal again, now with failed set, so that its tags go back to the
            // pool.
            --i;
            continue;
        }
        if (left)
            ICollectPortalSide(b, (unsigned)i, MAPPATH_SIDE_LEFT);
        else if (right)
            ICollectPortalSide(b, (unsigned)i, MAPPATH_SIDE_RIGHT);
    }
}

void MapPathWriteMap(MapPathBuilder* b, unsigned stage, TArray<uint8_t>* out)
{
    uint32_t lengthAt = 0;
    MsChunkWriteTag(stage, MAPPATH_TAG_COUNTS, MAPPATH_COUNTS_BYTES, nullptr, out);
    const unsigned header = out->Count();
    // Eight zero words hold the place of the counts, which are filled in as each record is
    // finished.
    for (int i = 0; i < 8; ++i)
        LeAppend32(out, 0);
    // Takes the buffer pointer afresh on each call, because appending may have moved the data.
    // Field 3, for example, lies at header + 12.
    auto setField = [&](unsigned field, uint32_t value) { LeStore32(out->Ptr() + header + 4 * field, value); };

    MsChunkWriteTag(stage, MAPPATH_TAG_START_POINTS, (uint32_t)b->starts.size() * MAPPATH_START_POINT_DECLARED_BYTES,
                    nullptr, out);
    for (const MapPathStartPoint& p : b->starts)
    {
        IPutF32(out, IF32(p.x));
        IPutF32(out, IF32(p.y));
    }
    setField(0, (uint32_t)b->starts.size());

    MsChunkWriteTag(stage, MAPPATH_TAG_VERTICES, 0, &lengthAt, out);
    for (const MapPathVertexSet::Key& v : b->vertices.list)
    {
        IPutF32(out, IF32(v.x));
        IPutF32(out, IF32(v.y));
    }
    MsChunkPatchLength(stage, lengthAt, out);
    setField(1, (uint32_t)b->vertices.list.size());

    // Numbering is a pass of its own because a trapezoid's links can point further down the list.
    // Sinks and the portal list use the same indices later.
    int32_t index = 0;
    for (MapPathBTrap* t = b->head; t; t = t->next)
        t->index = index++;
    MsChunkWriteTag(stage, MAPPATH_TAG_TRAPEZOIDS, 0, &lengthAt, out);
    for (MapPathBTrap* t = b->head; t; t = t->next)
    {
        for (const MapPathBTrap* n : {t->above[0], t->above[1], t->below[0], t->below[1]})
            LeAppend32(out, (uint32_t)ITrapRef(n));
        LeAppend16(out, t->portalLeft);
        LeAppend16(out, t->portalRight);
        float top = IF32(t->topY), bottom = IF32(t->bottomY);
        float xtl = IF32(t->xTopLeft), xtr = IF32(t->xTopRight), xbl = IF32(t->xBottomLeft),
              xbr = IF32(t->xBottomRight);
        // Evens out crossed corners: a left of 5.01 and a right of 5.00 are written as 5.01 twice.
        // Top is likewise raised to bottom.
        if (xtl > xtr)
            xtr = xtl;
        if (xbl > xbr)
            xbr = xbl;
        if (bottom > top)
            top = bottom;
        // Catches sides that were left unbounded and doubles too large for a float. The record is
        // still written, so the layout stays intact, but the build is marked as failed.
        if (std::isinf(xtl) || std::isinf(xbl) || std::isinf(xtr) || std::isinf(xbr) || std::isinf(top) ||
            std::isinf(bottom))
        {
            LogMsg(LOG_ERROR, "Failure: Infinite trapezoid bounds");
            b->failed = true;
        }
        for (float v : {top, bottom, xtl, xtr, xbl, xbr})
            IPutF32(out, v);
    }
    MsChunkPatchLength(stage, lengthAt, out);
    setField(2, (uint32_t)index);

    // The root is index 0 of its kind; a map that reaches nothing is written without nodes.
    MsChunkWriteTag(stage, MAPPATH_TAG_ROOT, 1, nullptr, out);
    out->Add(b->root ? b->root->type : (uint8_t)MAPPATH_SINK_NODE);
    // Each node gets an id within its kind in the order it is first met, and shared nodes are
    // numbered once. The flag is not cleared here, so a second call on the same builder would find
    // the root already numbered and list no nodes.
    std::vector<MapPathBNode*> xs, ys, sinks;
    if (b->root)
        b->stack.push_back(b->root);
    while (!b->stack.empty())
    {
        MapPathBNode* n = b->stack.back();
        b->stack.pop_back();
        if (n->flags & MAPPATH_BFLAG_NUMBERED)
            continue;
        n->flags |= MAPPATH_BFLAG_NUMBERED;
        std::vector<MapPathBNode*>& list = n->type == (uint8_t)MAPPATH_X_NODE ? xs : n->type == (uint8_t)MAPPATH_Y_NODE ? ys : sinks;
        n->id = (uint32_t)list.size();
        list.push_back(n);
        if (n->type != MAPPATH_SINK_NODE)
            for (MapPathBNode* c : n->child)
                if (c)
                    b->stack.push_back(c);
    }

    // The failure is logged only if the build has not failed already, which avoids a message for
    // each bad node. The negative result is still written, cast to unsigned, so the record keeps
    // its size.
    auto vertexOf = [&](double x, double y) {
        const int32_t v = MapPathFindVertex(b, x, y);
        if (v < 0 && !b->failed)
        {
            LogMsg(LOG_ERROR, "Failure: path map %u names a vertex (%g, %g) it never registered", b->map, x, y);
            b->failed = true;
        }
        return (uint32_t)v;
    };
    MsChunkWriteTag(stage, MAPPATH_TAG_X_NODES, (uint32_t)xs.size() * MAPPATH_X_NODE_BYTES, nullptr, out);
    for (const MapPathBNode* n : xs)
    {
        LeAppend32(out, vertexOf(n->segment.x0, n->segment.y0));
        LeAppend32(out, vertexOf(n->segment.x1, n->segment.y1));
        LeAppend32(out, INodeRef(n->child[0]));
        LeAppend32(out, INodeRef(n->child[1]));
    }
    setField(3, (uint32_t)xs.size());
    MsChunkWriteTag(stage, MAPPATH_TAG_Y_NODES, (uint32_t)ys.size() * MAPPATH_Y_NODE_BYTES, nullptr, out);
    for (const MapPathBNode* n : ys)
    {
        LeAppend32(out, vertexOf(n->x, n->y));
        LeAppend32(out, INodeRef(n->child[0]));
        LeAppend32(out, INodeRef(n->child[1]));
    }
    setField(4, (uint32_t)ys.size());
    MsChunkWriteTag(stage, MAPPATH_TAG_SINKS, (uint32_t)sinks.size() * MAPPATH_SINK_BYTES, nullptr, out);
    // Sinks are written in id order, so a sink's position in this record matches the id used in
    // node references.
    for (const MapPathBNode* n : sinks)
        LeAppend32(out, (uint32_t)n->trapezoid->index);
    setField(5, (uint32_t)sinks.size());

    MsChunkWriteTag(stage, MAPPATH_TAG_TRAPEZOID_LIST, (uint32_t)b->portalList.size() * MAPPATH_LIST_ENTRY_BYTES,
                    nullptr, out);
    for (const MapPathBTrap* t : b->portalList)
        LeAppend32(out, (uint32_t)t->index);
    setField(7, (uint32_t)b->portalList.size());

    MsChunkWriteTag(stage, MAPPATH_TAG_PORTALS, (uint32_t)b->portals.size() * MAPPATH_PORTAL_BYTES, nullptr, out);
    for (const MapPathPortalDef& def : b->portals)
    {
        ASSERT_TEXT(!def.list[MAPPATH_SIDE_LEFT].count || !def.list[MAPPATH_SIDE_RIGHT].count,
                    "!curr->trapezoidList[SIDE_LEFT].count || !curr->trapezoidList[SIDE_RIGHT].count");
        // At most one side is filled, so the left one is taken if it has entries and the right one
        // otherwise. A portal that no trapezoid touches is written with count 0 and first 0.
        const auto& list = def.list[MAPPATH_SIDE_LEFT].count ? def.list[MAPPATH_SIDE_LEFT] : def.list[MAPPATH_SIDE_RIGHT];
        LeAppend16(out, (uint16_t)list.count);
        LeAppend16(out, (uint16_t)(list.count ? list.first : 0));
        LeAppend16(out, def.otherMap);
        LeAppend16(out, def.portalId);
        out->Add(def.flags);
    }
    setField(6, (uint32_t)b->portals.size());
}
