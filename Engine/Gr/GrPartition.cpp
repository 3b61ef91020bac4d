/*
 * Buckets tags into a square grid of cells and keeps both directions of the link: a cell lists its
 * tags, and a tag lists its cells. Update and Query share one mapping from box to cells, so
 * objects outside the world gather in the border cells and are still found there. Query marks tags
 * as it goes, so it changes shared state too.
 */
#include "Engine/Gr/GrPartition.h"

#include <algorithm>
#include <cmath>

GrGridPartition::GrGridPartition(const Rect& world, unsigned cellsPerSide)
    : m_world(world), m_side(std::clamp(cellsPerSide, 1u, 1024u)),
      m_cells((size_t)m_side * m_side)
{
}

GrGridPartition::~GrGridPartition()
{
    // Tags may outlive the grid, so their cell lists are emptied; every tag still entered must
    // exist at this point.
    for (auto& cell : m_cells)
        for (GrPartitionTag* tag : cell)
            tag->cells.clear();
}

void GrGridPartition::CellRange(const Rect& box, unsigned* x0, unsigned* y0, unsigned* x1,
                                unsigned* y1) const
{
    const float w = std::max(m_world.x1 - m_world.x0, 1e-6f);
    const float h = std::max(m_world.y1 - m_world.y0, 1e-6f);
    auto cell = [&](float v, float lo, float size) {
        // With 10 cells over 0..100, 25 gives 2, while 100 gives 10 and is cut to 9; negatives and
        // NaN give 0.
        const float f = std::floor((v - lo) / size * (float)m_side);
        if (!(f >= 0)) // NaN and below
            return 0u;
        return (unsigned)std::min(f, (float)(m_side - 1));
    };
    *x0 = cell(box.x0, m_world.x0, w);
    *x1 = cell(box.x1, m_world.x0, w);
    *y0 = cell(box.y0, m_world.y0, h);
    *y1 = cell(box.y1, m_world.y0, h);
}

void GrGridPartition::Update(GrPartitionTag* tag, const Rect& box)
{
    Remove(tag);
    unsigned x0, y0, x1, y1;
    CellRange(box, &x0, &y0, &x1, &y1);
    for (unsigned y = y0; y <= y1; ++y)
        for (unsigned x = x0; x <= x1; ++x)
        {
            const uint32_t index = y * m_side + x;
            m_cells[index].push_back(tag);
            tag->cells.push_back(index);
        }
}

void GrGridPartition::Remove(GrPartitionTag* tag)
{
    for (uint32_t index : tag->cells)
    {
        auto& cell = m_cells[index];
        cell.erase(std::remove(cell.begin(), cell.end(), tag), cell.end());
    }
    tag->cells.clear();
}

void GrGridPartition::Query(const Rect& box, std::vector<void*>* owners)
{
    // A new stamp makes tags found by earlier queries count as unseen.
    ++m_stamp;
    unsigned x0, y0, x1, y1;
    CellRange(box, &x0, &y0, &x1, &y1);
    for (unsigned y = y0; y <= y1; ++y)
        for (unsigned x = x0; x <= x1; ++x)
            for (GrPartitionTag* tag : m_cells[y * m_side + x])
                if (tag->stamp != m_stamp)
                {
                    tag->stamp = m_stamp;
                    owners->push_back(tag->owner);
                }
}
