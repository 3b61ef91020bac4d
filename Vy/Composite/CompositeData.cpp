/*
 * Reads the composite data file into three arrays and answers lookups from them: item records by
 * id, and lists of ids by row, profession and type. Loading locks the file, parses it into the
 * arrays and releases it, so nothing points into the file afterwards. A parse starts from empty
 * arrays and empties them again on failure, so lookups see a complete set or none. Pointers and
 * references handed out hold only until the next load, parse or free.
 */
#include "Vy/Composite/CompositeData.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Vy/Const/ConstChar.h"

namespace
{
constexpr unsigned kListsPerRow = COMPOSITE_DATA_PROFESSIONS * COMPOSITE_LIST_TYPES;
// Keeps the start of every list within the 16 bits of CompositeDataRow::offset.
constexpr unsigned kPoolMax = 65535;
constexpr uint8_t s_fileFlags[COMPOSITE_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

struct CompositeDataRow
{
    uint16_t count[kListsPerRow];
    uint16_t offset[kListsPerRow];
};

TArray<CompositeItemRecord> s_items;
TArray<CompositeDataRow> s_type;
TArray<uint16_t> s_pool;

struct ICpsReader
{
    const uint8_t* p;
    const uint8_t* end;
    // The readers below do not check for the end themselves, so this must be asked before each of
    // them.
    bool Has(size_t n) const { return (size_t)(end - p) >= n; }
    // The low byte comes first whatever the machine's own order: bytes 34 12 (hex) read as 0x1234.
    uint32_t U16()
    {
        const uint32_t v = p[0] | (uint32_t)p[1] << 8;
        p += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        p += 4;
        return v;
    }
};

// Appends to the arrays and can leave them half filled when it returns false, so
// CompositeDataParse clears them before the call and after a failure.
bool ICpsParse(const uint8_t* data, unsigned bytes)
{
    ICpsReader in{data, data + bytes};
    if (!in.Has(1))
        return false;
    const unsigned rows = *in.p++;
    s_type.SetCountZero(rows);
    for (unsigned row = 0; row < rows; ++row)
        for (unsigned list = 0; list < kListsPerRow; ++list)
        {
            if (!in.Has(2))
                return false;
            const unsigned n = in.U16();
            if (!in.Has((size_t)n * 2) || s_pool.Count() + n > kPoolMax)
                return false;
            s_type[row].count[list] = (uint16_t)n;
            // The offset is taken before the ids are added, so it points at the first of them; an
            // empty list gets a count of 0.
            s_type[row].offset[list] = (uint16_t)s_pool.Count();
            for (unsigned i = 0; i < n; ++i)
                s_pool.Add((uint16_t)in.U16());
        }
    // Records run to the end of the data with no count in front. One to three bytes left over are
    // ignored, but a record cut off among its files fails the parse.
    while (in.Has(4))
    {
        CompositeItemRecord* record = s_items.New();
        *record = {};
        record->header = in.U32();
        // The low header bits tell which file ids follow: low bits 101 mean that two ids follow,
        // for slots 0 and 2, while the other slots stay 0.
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (record->header & (1u << slot))
            {
                if (!in.Has(4))
                    return false;
                record->file[slot] = in.U32();
            }
    }
    // Lists name items by their record order: every id must name a record, and 0 names none.
    for (uint16_t id : s_pool)
        if (id == 0 || id >= s_items.Count())
            return false;
    return true;
}
} // namespace

void CompositeDataFree()
{
    s_items.Clear();
    s_type.Clear();
    s_pool.Clear();
}

bool CompositeDataParse(const void* data, unsigned bytes)
{
    CompositeDataFree();
    if (ICpsParse((const uint8_t*)data, bytes))
        return true;
    CompositeDataFree();
    return false;
}

bool CompositeDataLoad(uint32_t fileId)
{
    CompositeDataFree();
    unsigned error = 0;
    bool parsed = false;
    // A file that does not open leaves parsed false and takes the same path as a corrupt one.
    if (HFile file = FileOpenId(fileId, FILE_OPEN_READ, &error))
    {
        unsigned bytes = 0;
        const void* data = FileLockData(file, &bytes);
        parsed = data && CompositeDataParse(data, bytes);
        FileUnlockData(file, data);
        HandleClose(file);
    }
    if (parsed)
        return true;
    // Removed, so the next start fetches a fresh copy; the archive writes the removal out at once
    // (and from now on writes every change at once), also when it was holding its writes back.
    LogMsg(LOG_ERROR, "Failed to parse composite data file %#x (missing or corrupt)", fileId);
    if (FileHasDefaultArchive())
    {
        FileDeleteId(HArchive{}, fileId);
        FileSetAutoFlush(HArchive{}, 1);
    }
    return false;
}

// Finds the id list for a row, profession and type. An empty list falls back to the row of the
// profession's chapter, and null with a count of 0 means that this has none either. The lists lie
// back to back in the pool, so the count is the only end mark.
const uint16_t* CompositeDataGetList(unsigned type, unsigned row, unsigned profession, unsigned* count)
{
    ASSERT(profession < COMPOSITE_DATA_PROFESSIONS);
    ASSERT(type < COMPOSITE_LIST_TYPES);
    ASSERT(count);
    *count = 0;
    // A row past the table gets no fallback. This check also proves that row 0 exists for the
    // fallback below.
    if (row >= s_type.Count())
        return nullptr;
    const unsigned list = profession * COMPOSITE_LIST_TYPES + type;
    if (!s_type[row].count[list])
    {
        // Chapters count from 1 and rows from 0: chapter 3 reads row 2, while chapter 0 or one
        // past the table reads row 0.
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        row = chapter ? chapter - 1 : 0;
        if (row >= s_type.Count())
            row = 0;
        if (!s_type[row].count[list])
            return nullptr;
    }
    *count = s_type[row].count[list];
    return s_pool.Ptr() + s_type[row].offset[list];
}

const CompositeItemRecord& CompositeDataGetItem(uint32_t id)
{
    ASSERT(id != 0);
    ASSERT(id < s_items.Count());
    return s_items[id];
}

// For ids that may be wrong: 0 or one past the end gives null, where CompositeDataGetItem asserts.
const CompositeItemRecord* CompositeDataFindItem(uint32_t id)
{
    return id && id < s_items.Count() ? &s_items[id] : nullptr;
}

// The count includes record 0, which no valid id names, so a walk over real items starts at 1.
const CompositeItemRecord* CompositeDataGetItems(unsigned* count)
{
    ASSERT(count);
    *count = s_items.Count();
    return s_items.Ptr();
}

bool CompositeDataIsTextureFile(unsigned slot)
{
    ASSERT(slot < COMPOSITE_FILE_SLOTS);
    return s_fileFlags[slot] & 1;
}

void CompositeDataMakePath(uint32_t fileId, char16_t* buffer, unsigned length)
{
    ASSERT(fileId);
    ASSERT(length >= 4);
    FileMakeArchivePath(fileId, buffer);
}
