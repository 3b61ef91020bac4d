// The layout builder: places the child frames of one frame in nested rows and columns without
// hand-written coordinates. A window builds a node list once (naming its children by child
// code), arranges it inside a rect on its layout message and measures it on its measure message.
//
// A list is one group: BeginRow or BeginColumn, then frames, spacers and nested groups, then
// EndGroup. Each node anchors to edges of the space left to it (placement codes below) and, with
// `consume`, takes the space it used off that space, so that the next node of a row follows it
// to the right (or left) and the next node of a column above (or below) it. Nodes may carry
// spacing around them and limits (maxima, minima or exact sizes). A child frame that does not
// exist or is hidden takes no space, unless keep-space is set for a hidden one.
//
// Coordinates are the frame system's: rects {x0 left, y0 bottom, x1 right, y1 top}, y up, in the
// frame's client coordinates. Measuring walks the list once; arranging a group measures its
// subtree first. Interface thread only; misuse asserts.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// Margin flags of a node.
constexpr uint32_t CTL_LAYOUT_BOTTOM = 0x001;
constexpr uint32_t CTL_LAYOUT_CENTER = 0x002; // centred on every axis without another bit
constexpr uint32_t CTL_LAYOUT_LEFT = 0x004;
constexpr uint32_t CTL_LAYOUT_RIGHT = 0x008;
constexpr uint32_t CTL_LAYOUT_TOP = 0x010;
constexpr uint32_t CTL_LAYOUT_FILL_H = 0x020;
constexpr uint32_t CTL_LAYOUT_FILL_V = 0x040;
constexpr uint32_t CTL_LAYOUT_CONSUME_H = 0x080;
constexpr uint32_t CTL_LAYOUT_CONSUME_V = 0x100;
constexpr uint32_t CTL_LAYOUT_HORIZONTAL_MASK = 0x2E;
constexpr uint32_t CTL_LAYOUT_VERTICAL_MASK = 0x53;

// Placement codes: hPlace 0 left, 1 centre, 2 right, 3 fill; vPlace 0 top, 1 centre, 2 bottom,
// 3 fill. With `consume` the used space is taken off along each axis that is not centred.
uint32_t CtlLayoutPlacementFlags(unsigned hPlace, unsigned vPlace, unsigned consume);

namespace Ui
{

class CLayoutBase
{
public:
    virtual ~CLayoutBase() = default;
    // The edges a spacer takes its length off.
    virtual uint32_t SpacerEdges(uint32_t flags) const { return flags; }
};

class CLayout : public CLayoutBase
{
public:
    enum : uint32_t
    {
        CODE_COLUMN = 0,
        CODE_FRAME = 1,
        CODE_SPACER = 2,
        CODE_ROW = 3,
    };
    enum : uint8_t
    {
        DIMS_MAX = 1,
        DIMS_MIN = 2,
        DIMS_EXACT = 4,
        DIMS_KEEP_SPACE = 8,
    };
    enum : unsigned
    {
        DIMS_TYPE_MAX = 0,   // a 0 component means unbounded
        DIMS_TYPE_MIN = 1,   // a 0 component is not given
        DIMS_TYPE_EXACT = 2, // a 0 component is not given
    };

    class SizeNode
    {
    public:
        virtual void SetDims(const Vec2& dims, unsigned dimsType);
        // {left, bottom, right, top}.
        virtual void SetSpacing(const Rect& spacing);
        // A hidden frame keeps its space.
        virtual void SetKeepSpace(bool keep);

        union
        {
            uint32_t code; // frame node: the child code
            float size;    // spacer node: its length
        };
        Vec2 dims;
        uint8_t dimsKind = 0;
        Rect spacing = {0, 0, 0, 0};
        uint32_t m_marginFlags = 0;
        uint32_t m_nodeType = 0;
    };

    CLayout();
    ~CLayout() override;
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void SetFrame(unsigned frameId) { m_frameId = frameId; }
    void Reset();
    SizeNode* BeginColumn(unsigned hPlace, unsigned vPlace, unsigned consume);
    SizeNode* BeginRow(unsigned hPlace, unsigned vPlace, unsigned consume);
    void EndGroup();
    SizeNode* AddFrame(uint32_t code, unsigned hPlace, unsigned vPlace, unsigned consume);
    void AddSpacer(float length, unsigned hPlace, unsigned vPlace);

    void Arrange(const Rect& rect);
    // A 0 component of maxDims is unbounded.
    Vec2 Measure(const Vec2& maxDims);

    uint32_t SpacerEdges(uint32_t flags) const override;

    unsigned m_frameId = 0;
    TArray<SizeNode*> m_nodes{64};

private:
    SizeNode* NewNode(uint32_t type, uint32_t flags);
    bool IsPresent(const SizeNode* node) const;
    Vec2 MeasureNode(unsigned* index, Vec2 limit, uint32_t direction);
    void ArrangeNode(unsigned* index, Rect* margins, uint32_t direction);
    void CheckWalk(unsigned index) const;
};

} // namespace Ui
