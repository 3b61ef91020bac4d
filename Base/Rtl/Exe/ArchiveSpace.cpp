// The archive's space allocator: best-fit extents whose release waits for a durable flush.
#include "Base/Rtl/Exe/ArchiveIndex.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

namespace
{

// Keeps each free extent in two sets at once, one searched by size to allocate and one by offset
// to merge neighbours, so both must change together. ArchiveSpaceFree only queues an extent;
// ArchiveSpaceBeginFlush and then ArchiveSpaceRelease move it on, and merging happens in that last
// step. Between calls no free extent ends at m_end, because space freed at the tail lowers m_end
// instead.
uint64_t ISpaceRound(const ArchiveSpace* space, uint64_t size)
{
    // Works only for a power of two: with 512-byte blocks, 513 becomes 1024 and 1024 stays. The
    // mask is 64 bits wide so that ~mask keeps the high half of size.
    const uint64_t mask = space->m_blockSize - 1;
    return (size + mask) & ~mask;
}

void ISpaceInsert(ArchiveSpace* space, uint64_t offset, uint64_t size)
{
    space->m_bySize.insert({size, offset});
    space->m_byOffset.insert({offset, size});
}

void ISpaceErase(ArchiveSpace* space, uint64_t offset, uint64_t size)
{
    space->m_bySize.erase({size, offset});
    space->m_byOffset.erase({offset, size});
}

// While the highest free extent ends at the archive end, the end drops to its start.
void ISpaceTrimTail(ArchiveSpace* space)
{
    while (!space->m_byOffset.empty())
    {
        const auto last = *space->m_byOffset.rbegin();
        if (last.first + last.second != space->m_end)
            break;
        ISpaceErase(space, last.first, last.second);
        space->m_end = last.first;
    }
}

void ISpaceReleaseOne(ArchiveSpace* space, ArchiveExtent extent)
{
    if (extent.offset + extent.size < space->m_end)
    {
        uint64_t offset = extent.offset;
        uint64_t size = extent.size;
        auto after = space->m_byOffset.lower_bound({offset + size, 0});
        if (after != space->m_byOffset.end() && after->first == offset + size)
        {
            // Copied because the erase invalidates the iterator.
            const auto next = *after;
            ISpaceErase(space, next.first, next.second);
            size += next.second;
        }
        // The free extent before this one, if there is one, sits just ahead of the lower bound.
        auto before = space->m_byOffset.lower_bound({offset, 0});
        if (before != space->m_byOffset.begin())
        {
            --before;
            if (before->first + before->second == offset)
            {
                const auto prev = *before;
                ISpaceErase(space, prev.first, prev.second);
                offset = prev.first;
                size += prev.second;
            }
        }
        ISpaceInsert(space, offset, size);
    }
    else
    {
        ASSERT_TEXT(extent.offset + extent.size == space->m_end,
                    "extent.offset + extent.size == m_end");
        // No merge is needed here: with [1024, 2048) free and m_end 3072, releasing [2048, 3072)
        // sets m_end to 2048, and the trim below lowers it to 1024.
        space->m_end = extent.offset;
    }
    ISpaceTrimTail(space);
}

} // namespace

uint64_t ArchiveSpaceAlloc(ArchiveSpace* space, uint64_t size)
{
    ASSERT_TEXT(size, "size");
    size = ISpaceRound(space, size);
    // Offset 0 in the key makes this the smallest extent that fits and, among equal sizes, the one
    // lowest in the file.
    auto found = space->m_bySize.lower_bound({size, 0});
    if (found == space->m_bySize.end())
    {
        const uint64_t offset = space->m_end;
        space->m_end += size;
        return offset;
    }
    const auto extent = *found;
    ISpaceErase(space, extent.second, extent.first);
    if (extent.first > size)
        ISpaceInsert(space, extent.second + size, extent.first - size);
    return extent.second;
}

void ArchiveSpaceFree(ArchiveSpace* space, uint64_t offset, uint64_t size)
{
    ASSERT_TEXT(size, "size");
    ASSERT_TEXT(!(offset & (space->m_blockSize - 1)), "!(offset & (m_blockSize - 1))");
    // Rounded as in ArchiveSpaceAlloc, so the caller may pass the size it asked for.
    space->m_pending.Add({offset, ISpaceRound(space, size)});
}

void ArchiveSpaceBeginFlush(ArchiveSpace* space)
{
    // Appended, so extents still waiting from an earlier flush are kept.
    for (const ArchiveExtent& extent : space->m_pending)
        space->m_inFlush.Add(extent);
    space->m_pending.SetCount(0);
}

void ArchiveSpaceRelease(ArchiveSpace* space)
{
    for (const ArchiveExtent& extent : space->m_inFlush)
        ISpaceReleaseOne(space, extent);
    space->m_inFlush.SetCount(0);
}

// On false the space is left half built.
bool ArchiveSpaceRebuild(ArchiveSpace* space, uint32_t blockSize, const ArchiveExtent* extents,
                         unsigned count, uint64_t fileSize)
{
    ASSERT_TEXT(MathIsPow2(blockSize), "MathIsPow2(blockSize)");
    space->m_blockSize = blockSize;
    space->m_bySize.clear();
    space->m_byOffset.clear();
    space->m_pending.SetCount(0);
    space->m_inFlush.SetCount(0);
    space->m_end = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        const ArchiveExtent& extent = extents[i];
        if (!extent.size)
            continue;
        // The last test catches a sum that wraps past 64 bits.
        if (extent.offset < space->m_end || extent.offset + extent.size > fileSize ||
            extent.offset + extent.size < extent.offset)
            return false;
        const uint64_t gap = extent.offset - space->m_end;
        // m_end is block-aligned here, so this rejects a misaligned offset.
        if (gap & (blockSize - 1))
            return false;
        // Gaps wait until m_end is final, since releasing one needs it to lie below m_end.
        if (gap)
            space->m_inFlush.Add({space->m_end, gap});
        space->m_end = extent.offset + ISpaceRound(space, extent.size);
    }
    ArchiveSpaceRelease(space);
    return true;
}

uint64_t ArchiveSpaceFreeBytes(const ArchiveSpace* space)
{
    uint64_t bytes = 0;
    for (const auto& extent : space->m_byOffset)
        bytes += extent.second;
    return bytes;
}
