// The layout builder.
#include "Engine/Controls/CtlLayout.h"

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Pool.h"

#include <algorithm>
#include <limits>
#include <new>

namespace
{

using Ui::CLayout;

// Stands for "no limit" on an axis. Callers pass 0 for that, and the walks take minimums, where a
// plain 0 would squeeze everything to nothing.
constexpr float UNBOUNDED = 100000;
constexpr uint32_t LEFT = CTL_LAYOUT_LEFT;
constexpr uint32_t RIGHT = CTL_LAYOUT_RIGHT;
constexpr uint32_t BOTTOM = CTL_LAYOUT_BOTTOM;
constexpr uint32_t TOP = CTL_LAYOUT_TOP;
constexpr uint32_t CENTER = CTL_LAYOUT_CENTER;
constexpr uint32_t FILL_H = CTL_LAYOUT_FILL_H;
constexpr uint32_t FILL_V = CTL_LAYOUT_FILL_V;
constexpr uint32_t CONSUME_H = CTL_LAYOUT_CONSUME_H;
constexpr uint32_t CONSUME_V = CTL_LAYOUT_CONSUME_V;
constexpr uint32_t CONSUME = CONSUME_H | CONSUME_V;
constexpr uint32_t HORIZONTAL_MASK = CTL_LAYOUT_HORIZONTAL_MASK;
constexpr uint32_t VERTICAL_MASK = CTL_LAYOUT_VERTICAL_MASK;
// CENTER is one bit shared by both axes, so it says nothing about which axis is centred. An axis
// counts as centred only when it has no edge or fill bit of its own: LEFT | CENTER is left-aligned
// and vertically centred. ICentredH and ICentredV depend on this.
static_assert((HORIZONTAL_MASK & VERTICAL_MASK) == CENTER);

// One pool serves the nodes of all layouts. Memory goes back to it through Reset, which the
// destructor also calls.
CPool s_nodePool;
constexpr const char* NODE_TAG = "Ui::CLayout::SizeNode";

// Asserts that each axis has a placement and that no axis has two that conflict: both edges, or
// fill together with an edge. CENTER satisfies both axis masks by itself.
void IValidateFlags(uint32_t marginFlags)
{
    ASSERT_TEXT(marginFlags & HORIZONTAL_MASK, "marginFlags & HORIZONTAL_MASK");
    ASSERT_TEXT(marginFlags & VERTICAL_MASK, "marginFlags & VERTICAL_MASK");
    ASSERT_TEXT(!((marginFlags & LEFT) && (marginFlags & RIGHT)),
                "!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))");
    ASSERT_TEXT(!((marginFlags & BOTTOM) && (marginFlags & TOP)),
                "!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))");
    ASSERT_TEXT(!((marginFlags & FILL_H) && (marginFlags & (LEFT | RIGHT))),
                "!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))");
    ASSERT_TEXT(!((marginFlags & FILL_V) && (marginFlags & (BOTTOM | TOP))),
                "!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))");
}

bool ICentredH(uint32_t flags)
{
    return (flags & CENTER) && !(flags & (LEFT | RIGHT | FILL_H));
}

bool ICentredV(uint32_t flags)
{
    return (flags & CENTER) && !(flags & (BOTTOM | TOP | FILL_V));
}

bool IIsGroup(const CLayout::SizeNode* node)
{
    return node->m_nodeType == CLayout::CODE_ROW || node->m_nodeType == CLayout::CODE_COLUMN;
}

} // namespace

// Maps 0 to 3 to left, centre, right, fill horizontally and to top, centre, bottom, fill
// vertically. For example (0, 1, 1) gives LEFT | CENTER | CONSUME_H.
uint32_t CtlLayoutPlacementFlags(unsigned hPlace, unsigned vPlace, unsigned consume)
{
    uint32_t flags = 0;
    switch (hPlace)
    {
        case 0:
            flags |= LEFT;
            break;
        case 1:
            flags |= CENTER;
            break;
        case 2:
            flags |= RIGHT;
            break;
        case 3:
            flags |= FILL_H;
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'hPlace'");
    }
    switch (vPlace)
    {
        case 0:
            flags |= TOP;
            break;
        case 1:
            flags |= CENTER;
            break;
        case 2:
            flags |= BOTTOM;
            break;
        case 3:
            flags |= FILL_V;
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'vPlace'");
    }
    // A centred axis gets no consume bit, because a centred node has no edge from which its space
    // could be taken.
    if (consume)
    {
        if (hPlace != 1)
            flags |= CONSUME_H;
        if (vPlace != 1)
            flags |= CONSUME_V;
    }
    return flags;
}

namespace Ui
{

// ---- Nodes ------------------------------------------------------------------------------------

void CLayout::SizeNode::SetDims(const Vec2& value, unsigned dimsType)
{
    // The three kinds exclude each other, so a later call replaces an earlier one. The keep-space
    // bit lives in the same field and survives.
    dimsKind &= ~(DIMS_MAX | DIMS_MIN | DIMS_EXACT);
    switch (dimsType)
    {
        case DIMS_TYPE_MAX:
            // Only a maximum turns 0 into UNBOUNDED. For a minimum or an exact size 0 stays 0, and
            // the walks read it as "this axis is not constrained".
            dims = {value.x ? value.x : UNBOUNDED, value.y ? value.y : UNBOUNDED};
            dimsKind |= DIMS_MAX;
            break;
        case DIMS_TYPE_MIN:
            dims = value;
            dimsKind |= DIMS_MIN;
            break;
        case DIMS_TYPE_EXACT:
            dims = value;
            dimsKind |= DIMS_EXACT;
            break;
        default:
            ASSERT_FAIL("No valid case for switch variable 'dimsType'");
    }
}

void CLayout::SizeNode::SetSpacing(const Rect& value)
{
    spacing = value;
}

void CLayout::SizeNode::SetKeepSpace(bool keep)
{
    if (keep)
        dimsKind |= DIMS_KEEP_SPACE;
    else
        dimsKind &= ~DIMS_KEEP_SPACE;
}

// ---- Building ---------------------------------------------------------------------------------

CLayout::CLayout() = default;

CLayout::~CLayout()
{
    Reset();
}

// Nodes were built by placement new in pool memory, so each is destroyed by hand before its memory
// is returned. Null entries are group ends and own nothing. Node pointers handed out by the Begin
// and Add calls dangle after this.
void CLayout::Reset()
{
    for (SizeNode* node : m_nodes)
        if (node)
        {
            node->~SizeNode();
            PoolFree(&s_nodePool, node);
        }
    m_nodes.SetCount(0);
}

// Appends to the flat list that holds the tree in depth-first order: a group's entry, its
// children, then a null. The layout owns the node; the returned pointer is for setting dims and
// spacing.
CLayout::SizeNode* CLayout::NewNode(uint32_t type, uint32_t flags)
{
    SizeNode* node = new (PoolAlloc(&s_nodePool, sizeof(SizeNode), NODE_TAG)) SizeNode;
    node->code = 0;
    constexpr float inf = std::numeric_limits<float>::infinity();
    node->dims = {inf, inf};
    node->m_nodeType = type;
    node->m_marginFlags = flags;
    m_nodes.Add(node);
    return node;
}

CLayout::SizeNode* CLayout::BeginColumn(unsigned hPlace, unsigned vPlace, unsigned consume)
{
    const uint32_t flags = CtlLayoutPlacementFlags(hPlace, vPlace, consume);
    if (m_nodes.Count() || flags)
        IValidateFlags(flags);
    return NewNode(CODE_COLUMN, flags);
}

CLayout::SizeNode* CLayout::BeginRow(unsigned hPlace, unsigned vPlace, unsigned consume)
{
    const uint32_t flags = CtlLayoutPlacementFlags(hPlace, vPlace, consume);
    if (m_nodes.Count() || flags)
        IValidateFlags(flags);
    return NewNode(CODE_ROW, flags);
}

// The null entry is what stops the child loops of both walks, so each BeginRow or BeginColumn
// needs exactly one EndGroup.
void CLayout::EndGroup()
{
    ASSERT_TEXT(m_nodes.Count(), "m_nodes.Count()");
    m_nodes.Add(nullptr);
}

// Stores only the child's code. The frame is looked up on each walk, so the node may be added
// before the child exists. A group must be open first, since the root of the list has to be a
// group.
CLayout::SizeNode* CLayout::AddFrame(uint32_t code, unsigned hPlace, unsigned vPlace,
                                     unsigned consume)
{
    ASSERT_TEXT(m_nodes.Count() != 0, "m_nodes.Count() != 0");
    const uint32_t flags = CtlLayoutPlacementFlags(hPlace, vPlace, consume);
    IValidateFlags(flags);
    SizeNode* node = NewNode(CODE_FRAME, flags);
    node->code = code;
    node->SetDims({0, 0}, DIMS_TYPE_MAX);
    return node;
}

// A spacer takes its length from an edge, so fill is refused. Consuming is always requested, and
// the walks then keep just the axis of the enclosing group.
void CLayout::AddSpacer(float length, unsigned hPlace, unsigned vPlace)
{
    uint32_t flags = CtlLayoutPlacementFlags(hPlace, vPlace, 1);
    ASSERT_TEXT(flags, "marginFlags");
    ASSERT_TEXT(!(flags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    if (flags & (LEFT | RIGHT))
        flags |= CONSUME_H;
    if (flags & (BOTTOM | TOP))
        flags |= CONSUME_V;
    SizeNode* node = NewNode(CODE_SPACER, flags);
    node->size = length;
}

// Drops the placement bits of an axis that is not consumed. A LEFT | TOP spacer of length 8 in a
// row has lost CONSUME_V by then, so only LEFT remains and it measures 8 x 0.
uint32_t CLayout::SpacerEdges(uint32_t flags) const
{
    if (!(flags & CONSUME_H))
        flags &= ~HORIZONTAL_MASK;
    if (!(flags & CONSUME_V))
        flags &= ~VERTICAL_MASK;
    return flags;
}

// ---- Walks ------------------------------------------------------------------------------------

bool CLayout::IsPresent(const SizeNode* node) const
{
    // Groups and spacers count as present even if all the frames in a group are hidden, so the
    // group's spacing still takes room. A missing child frame is absent even with DIMS_KEEP_SPACE,
    // which only helps a hidden one.
    if (node->m_nodeType != CODE_FRAME)
        return true;
    const unsigned child = FrameGetChild(m_frameId, node->code);
    if (!child)
        return false;
    return FrameIsShown(child) || (node->dimsKind & DIMS_KEEP_SPACE);
}

// Returns the node's size with its spacing, within the limit offered. On return *index stands on
// the node's last entry, which is the node itself for a leaf and the closing null for a group, so
// the caller's ++ reaches the next sibling.
Vec2 CLayout::MeasureNode(unsigned* index, Vec2 limit, uint32_t direction)
{
    ASSERT_TEXT(*index < m_nodes.Count(), "index");
    SizeNode* node = m_nodes[*index];
    ASSERT_TEXT(node, "node");
    Vec2 local = limit;
    if (node->dimsKind & DIMS_MAX)
        local = {std::min(local.x, node->dims.x), std::min(local.y, node->dims.y)};
    // With both exact axes given, the content cannot change the answer and is not queried. With
    // one given, it replaces the limit on that axis, so the content is measured against it to find
    // the other.
    bool known = false;
    if (node->dimsKind & DIMS_EXACT)
    {
        if (node->dims.x && node->dims.y)
            known = true;
        else if (node->dims.x)
            local.x = node->dims.x;
        else if (node->dims.y)
            local.y = node->dims.y;
    }
    const float hs = node->spacing.x0 + node->spacing.x1;
    const float vs = node->spacing.y0 + node->spacing.y1;
    // A maximum includes the spacing: with 100 and spacing 4 + 6 the content is offered 90, and
    // adding the spacing later gives at most 100.
    local = {std::max(local.x - hs, 0.0f), std::max(local.y - vs, 0.0f)};
    Vec2 size = {0, 0};
    const bool present = IsPresent(node);

    if (IIsGroup(node))
    {
        const bool row = node->m_nodeType == CODE_ROW;
        const uint32_t groupDirection = row ? CONSUME_H : CONSUME_V;
        // The children are walked even when the size is known, because the recursion is what moves
        // *index past them to the closing null.
        for (++*index;; ++*index)
        {
            ASSERT_TEXT(*index < m_nodes.Count(), "node == NULL");
            const SizeNode* child = m_nodes[*index];
            if (!child)
                break;
            if (row)
                ASSERT_TEXT(child->m_marginFlags & HORIZONTAL_MASK,
                            "node->m_marginFlags.TestBits(HORIZONTAL_MASK)");
            else
                ASSERT_TEXT(child->m_marginFlags & VERTICAL_MASK,
                            "node->m_marginFlags.TestBits(VERTICAL_MASK)");
            const uint32_t consumes = child->m_marginFlags & CONSUME;
            Vec2 childSize = MeasureNode(index, local, groupDirection);
            // Clamping to what is left keeps the remainder from going negative. In a row offered
            // 200, consuming children of 50 and 60 leave 90, so a third that asks for 120 counts
            // as 90.
            childSize = {std::min(childSize.x, local.x), std::min(childSize.y, local.y)};
            if (known)
                continue;
            if (row)
            {
                // A child that does not consume shares its space with its siblings, so its width
                // adds nothing to a row; its height still counts.
                if (consumes)
                {
                    size.x += childSize.x;
                    local.x -= childSize.x;
                    ASSERT_TEXT(local.x >= 0.0f, "localMaxDims.x >= 0.0f");
                }
                size.y = std::max(size.y, childSize.y);
            }
            else
            {
                size.x = std::max(size.x, childSize.x);
                if (consumes)
                {
                    size.y += childSize.y;
                    local.y -= childSize.y;
                    ASSERT_TEXT(local.y >= 0.0f, "localMaxDims.y >= 0.0f");
                }
            }
        }
    }
    else if (node->m_nodeType == CODE_FRAME)
    {
        if (!known && present)
            size = FrameMeasure(FrameGetChild(m_frameId, node->code), local);
    }
    else
    {
        ASSERT_TEXT(!known, "!skipQuery");
        // The consume bit across the group's direction is removed first, so a corner spacer adds
        // length along the group only. ArrangeNode filters its flags the same way, and the two
        // must agree.
        const uint32_t other = direction == CONSUME_H ? CONSUME_V : CONSUME_H;
        const uint32_t edges = SpacerEdges(node->m_marginFlags & ~other);
        if (edges & (LEFT | RIGHT))
            size.x = node->size;
        if (edges & (BOTTOM | TOP))
            size.y = node->size;
    }

    if (present)
    {
        // Exact and minimum sizes exclude the spacing, which is added afterwards: a content width
        // of 50 with a minimum of 80 and spacing 5 + 5 gives 90.
        if (node->dimsKind & DIMS_EXACT)
        {
            if (node->dims.x)
                size.x = node->dims.x;
            if (node->dims.y)
                size.y = node->dims.y;
        }
        else if (node->dimsKind & DIMS_MIN)
        {
            if (node->dims.x)
                size.x = std::max(size.x, node->dims.x);
            if (node->dims.y)
                size.y = std::max(size.y, node->dims.y);
        }
        size.x += hs;
        size.y += vs;
    }
    // When nothing is left on an axis, the node reports the whole limit. This also covers spacing
    // wider than the offer: a limit of 6 with spacing 10 reports 6.
    if (local.x == 0)
        size.x = limit.x;
    if (local.y == 0)
        size.y = limit.y;
    return size;
}

// Places one node inside *margins and writes back what remains for the next sibling. *index moves
// as in MeasureNode. The y axis points up: BOTTOM works from y0 and TOP from y1.
void CLayout::ArrangeNode(unsigned* index, Rect* margins, uint32_t direction)
{
    ASSERT_TEXT(*index < m_nodes.Count(), "index");
    SizeNode* node = m_nodes[*index];
    ASSERT_TEXT(node, "node");
    Rect L = *margins;
    // Taken before any spacing is removed from L, because MeasureNode subtracts the spacing from
    // this limit itself; taking it later would count the spacing twice.
    Vec2 limit = {L.x1 - L.x0, L.y1 - L.y0};
    if (node->dimsKind & DIMS_MAX)
        limit = {std::min(limit.x, node->dims.x), std::min(limit.y, node->dims.y)};

    // Consuming is kept only along the parent's direction. A LEFT | TOP child of a row uses up
    // width but not height, so its siblings still see the full height.
    uint32_t flags = node->m_marginFlags;
    if ((flags & ~CONSUME) == CENTER)
        flags &= ~CONSUME;
    else
        flags = (flags & ~CONSUME) | (flags & direction);

    const bool present = IsPresent(node);
    const Rect& sp = node->spacing;
    const float hs = sp.x0 + sp.x1;
    const float vs = sp.y0 + sp.y1;
    // An edge-aligned node gives up only the spacing on its own edge here; the far side follows
    // after placement, at the node's other end. Centred and filling nodes have no such order and
    // give up both sides at once.
    if (present)
    {
        if (flags & LEFT)
            FrameMarginsConsume(sp.x0, FRAME_MARGIN_X0, &L);
        if (flags & RIGHT)
            FrameMarginsConsume(sp.x1, FRAME_MARGIN_X1, &L);
        if (ICentredH(flags) || (flags & FILL_H))
        {
            FrameMarginsConsume(sp.x0, FRAME_MARGIN_X0, &L);
            FrameMarginsConsume(sp.x1, FRAME_MARGIN_X1, &L);
        }
        if (flags & BOTTOM)
            FrameMarginsConsume(sp.y0, FRAME_MARGIN_Y0, &L);
        if (flags & TOP)
            FrameMarginsConsume(sp.y1, FRAME_MARGIN_Y1, &L);
        if (ICentredV(flags) || (flags & FILL_V))
        {
            FrameMarginsConsume(sp.y0, FRAME_MARGIN_Y0, &L);
            FrameMarginsConsume(sp.y1, FRAME_MARGIN_Y1, &L);
        }
    }

    if (IIsGroup(node))
    {
        const bool row = node->m_nodeType == CODE_ROW;
        const uint32_t groupDirection = row ? CONSUME_H : CONSUME_V;
        // Measures with a copy of the index, so that *index still stands on the group when its
        // children are arranged below. Each nested group measures its subtree again in this way.
        unsigned walk = *index;
        const Vec2 measured = MeasureNode(&walk, limit, direction);
        const float width = std::max(measured.x - hs, 0.0f);
        const float height = std::max(measured.y - vs, 0.0f);
        // R is the group's own box, and a fill axis keeps all of L. Centring a height of 40
        // between 0 and 100 gives 30 to 70.
        Rect R = L;
        if (flags & BOTTOM)
            R.y1 = L.y0 + height;
        else if (flags & TOP)
            R.y0 = L.y1 - height;
        else if ((flags & VERTICAL_MASK) == CENTER)
        {
            const float middle = (L.y0 + L.y1) / 2;
            R.y0 = middle - height / 2;
            R.y1 = middle + height / 2;
        }
        if (flags & LEFT)
            R.x1 = L.x0 + width;
        else if (flags & RIGHT)
            R.x0 = L.x1 - width;
        else if (ICentredH(flags))
        {
            const float middle = (L.x0 + L.x1) / 2;
            R.x0 = middle - width / 2;
            R.x1 = middle + width / 2;
        }
        ASSERT_TEXT(MathRectIsValid(R), "MathRectIsValid(fixedRect)");
        // The children use up R, not L. What they leave over is dropped, and the parent loses only
        // the group's measured size, taken from L below.
        for (++*index;; ++*index)
        {
            ASSERT_TEXT(*index < m_nodes.Count(), "node == NULL");
            if (!m_nodes[*index])
                break;
            ArrangeNode(index, &R, groupDirection);
        }
        if ((flags & CONSUME_V) && (flags & (BOTTOM | TOP)))
            FrameMarginsConsume(height, flags & (BOTTOM | TOP), &L);
        if ((flags & CONSUME_H) && (flags & (LEFT | RIGHT)))
            FrameMarginsConsume(width, flags & (LEFT | RIGHT), &L);
    }
    else if (node->m_nodeType == CODE_FRAME)
    {
        // Returning before *margins is written leaves the space untouched, so an absent frame
        // costs its siblings neither size nor spacing.
        if (!present)
            return;
        FrameMarginsParams params = {};
        const bool exact = (node->dimsKind & DIMS_EXACT) != 0;
        if (node->dims.x)
        {
            // Fill wins over an exact size: the kinds exclude each other, so an exact node that
            // fills matches none of the branches and sets no width constraint. Height works the
            // same way.
            if (exact && !(flags & FILL_H))
            {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH_EXACT;
                params.width = node->dims.x;
            }
            else if (node->dimsKind & DIMS_MIN)
            {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MIN;
                params.width = node->dims.x;
            }
            else if (node->dimsKind & DIMS_MAX)
            {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH_MAX;
                // The maximum includes the spacing, which L has already given up, so it is
                // subtracted here: 120 with spacing 10 allows the frame 110.
                params.width = std::max(node->dims.x - hs, 0.0f);
            }
        }
        if (node->dims.y)
        {
            if (exact && !(flags & FILL_V))
            {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_EXACT;
                params.height = node->dims.y;
            }
            else if (node->dimsKind & DIMS_MIN)
            {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MIN;
                params.height = node->dims.y;
            }
            else if (node->dimsKind & DIMS_MAX)
            {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT_MAX;
                params.height = std::max(node->dims.y - vs, 0.0f);
            }
        }
        FramePlaceInMargins(FrameGetChild(m_frameId, node->code), flags, &L, &params);
    }
    else
    {
        const uint32_t edges = SpacerEdges(flags) & (LEFT | RIGHT | BOTTOM | TOP);
        if (edges)
            FrameMarginsConsume(node->size, edges, &L);
    }

    if (present)
    {
        // Along the parent's direction the far spacing is taken now. With a left edge at 0,
        // spacing 5 and 7 and a group width of 30, the box is 5 to 35 and the next sibling starts
        // at 42.
        if (direction & CONSUME_H)
        {
            if (flags & LEFT)
                FrameMarginsConsume(sp.x1, FRAME_MARGIN_X0, &L);
            else if (flags & RIGHT)
                FrameMarginsConsume(sp.x0, FRAME_MARGIN_X1, &L);
        }
        else if (hs)
        {
            // Across the direction the node's spacing concerns only itself, so the original extent
            // is restored for the siblings.
            L.x0 = margins->x0;
            L.x1 = margins->x1;
        }
        if (direction & CONSUME_V)
        {
            if (flags & BOTTOM)
                FrameMarginsConsume(sp.y1, FRAME_MARGIN_Y0, &L);
            else if (flags & TOP)
                FrameMarginsConsume(sp.y0, FRAME_MARGIN_Y1, &L);
        }
        else if (vs)
        {
            L.y0 = margins->y0;
            L.y1 = margins->y1;
        }
    }
    ASSERT_TEXT(MathRectIsValid(L), "MathRectIsValid(localMargins)");
    *margins = L;
}

// A walk must end on the last entry, and that must be a null. A column with two frames has four
// entries and ends at index 3; a second root group or an extra EndGroup would stop the walk short.
void CLayout::CheckWalk(unsigned index) const
{
    ASSERT_TEXT(index == m_nodes.Count() - 1, "index == m_nodes.Count() - 1");
    ASSERT_TEXT(*m_nodes.Top() == nullptr, "*m_nodes.Top() == NULL");
}

// The root is arranged as if it were a child of a column, and the margins left over are discarded.
// Measure passes the same direction, so both walks treat the root alike.
void CLayout::Arrange(const Rect& rect)
{
    ASSERT_TEXT(m_frameId, "m_frameId");
    if (!m_nodes.Count())
        return;
    ASSERT_TEXT(MathRectIsValid(rect), "margins");
    Rect margins = rect;
    unsigned index = 0;
    ArrangeNode(&index, &margins, CONSUME_V);
    CheckWalk(index);
}

Vec2 CLayout::Measure(const Vec2& maxDims)
{
    ASSERT_TEXT(m_frameId, "m_frameId");
    // An empty layout answers 0 x 0, which CtlInstance::FrameProc takes as no size of its own,
    // keeping the lower classes' result.
    if (!m_nodes.Count())
        return {0, 0};
    const Vec2 limit = {maxDims.x ? maxDims.x : UNBOUNDED, maxDims.y ? maxDims.y : UNBOUNDED};
    unsigned index = 0;
    const Vec2 size = MeasureNode(&index, limit, CONSUME_V);
    CheckWalk(index);
    return size;
}

} // namespace Ui
