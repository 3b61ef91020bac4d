// A 2-D spatial partition of tagged objects over a world rectangle: objects are entered by the
// square they cover and found by the cells a query rectangle touches, each object once per query
// (a query stamp in its tag). The lights of a zone use it behind this interface; GrGridPartition
// is a plain uniform grid of our own. Not thread-safe: one owner thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

#include <vector>

// Lives inside the tagged object; `owner` leads back to it.
struct GrPartitionTag
{
    void* owner = nullptr;
    std::vector<uint32_t> cells; // cells the object is entered in
    uint32_t stamp = 0;
};

class IGrPartition
{
public:
    virtual ~IGrPartition() = default;
    // Enters (or moves) the tag into the cells covered by the box.
    virtual void Update(GrPartitionTag* tag, const Rect& box) = 0;
    virtual void Remove(GrPartitionTag* tag) = 0;
    // Appends the owners entered in cells the box touches, each once.
    virtual void Query(const Rect& box, std::vector<void*>* owners) = 0;
};

class GrGridPartition final : public IGrPartition
{
public:
    // `cellsPerSide` cells along each axis of the world rectangle (at least 1).
    GrGridPartition(const Rect& world, unsigned cellsPerSide);
    ~GrGridPartition() override;

    void Update(GrPartitionTag* tag, const Rect& box) override;
    void Remove(GrPartitionTag* tag) override;
    void Query(const Rect& box, std::vector<void*>* owners) override;

private:
    void CellRange(const Rect& box, unsigned* x0, unsigned* y0, unsigned* x1, unsigned* y1) const;

    Rect m_world;
    unsigned m_side;
    std::vector<std::vector<GrPartitionTag*>> m_cells;
    uint32_t m_stamp = 0;
};
