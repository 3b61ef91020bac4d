// The composite data file: every composite item (its eleven files: geometry and four textures
// for each sex and a sex-neutral geometry) and, for each row (race or chapter), profession and
// list type, the ordered list of items that the appearance and the base body use (skeletons,
// faces, hair styles, body parts, emblems).
//
// Layout (little-endian, no header): one byte R, the row count; R x 11 x 20 lists, row-major
// (row, profession, list type), each a u16 count n and n u16 item ids; then item records to the
// end: a u32 header and one u32 file id per set bit among header bits 0-10, in ascending order.
// A trailing remainder of fewer than 4 bytes is ignored. Item ids are the record order; id 0 is
// never valid.
//
// Everything is checked at parse: a list or a file id running past the end, a pool of list ids
// over 65,535, or a list id that names no item record (0 or past the last) fails the whole parse
// and leaves the tables empty. Once parsed, lookups only assert on the caller's own mistakes.
//
// Load (CompositeDataLoad) reads archive file 13290 once at start; a missing or corrupt file is
// deleted from the default archive, which writes the deletion out at once (its automatic writes
// switched on), so that the next start fetches it afresh, and the load answers false.
//
// Threads: the interface thread. The tables live until CompositeDataFree or the end.
#pragma once

#include "Base/Rtl/Types.h"

constexpr uint32_t COMPOSITE_DATA_FILE_ID = 13290;
constexpr unsigned COMPOSITE_FILE_SLOTS = 11;
constexpr unsigned COMPOSITE_LIST_TYPES = 20;
constexpr unsigned COMPOSITE_DATA_PROFESSIONS = 11;

// Item header bits.
enum : uint32_t
{
    COMPOSITE_ITEM_FILE_MASK = 0x7FF,
    COMPOSITE_ITEM_SECOND_ADJUST = 0x800, // texture 2 takes the second adjustment without a mask
    COMPOSITE_ITEM_OVERLAY = 0x4000,      // the geometry adds to the body part
    COMPOSITE_ITEM_DEV = 0x20000,         // not for release
    COMPOSITE_ITEM_PROFESSION_SHIFT = 18, // 4 bits
    COMPOSITE_ITEM_CLASS_SHIFT = 22,      // 10 bits; 14 and above are wearable items
};
constexpr unsigned COMPOSITE_CLASS_FIRST_ITEM = 14;

// File slots: 0 geometry and 1-4 textures of the first set (sex 0), 5 geometry and 6-9 textures
// of the second (sex 1), 10 a geometry of its own, preferred when present.
enum : unsigned
{
    COMPOSITE_FILE_GEOMETRY_SET0 = 0,
    COMPOSITE_FILE_GEOMETRY_SET1 = 5,
    COMPOSITE_FILE_GEOMETRY_NEUTRAL = 10,
};

// List types.
enum : unsigned
{
    COMPOSITE_LIST_SKELETON = 1,
    COMPOSITE_LIST_SKELETON_ALT = 2,
    COMPOSITE_LIST_BODY_3 = 3,
    COMPOSITE_LIST_BODY_4 = 4,
    COMPOSITE_LIST_BODY_5 = 5,
    COMPOSITE_LIST_BODY_6 = 6,
    COMPOSITE_LIST_EMBLEMS = 9,
    COMPOSITE_LIST_FACES_SEX1 = 10,
    COMPOSITE_LIST_FACES_SEX0 = 11,
    COMPOSITE_LIST_HAIR_SEX1 = 12,
    COMPOSITE_LIST_HAIR_SEX0 = 13,
};

struct CompositeItemRecord
{
    uint32_t header;
    uint32_t file[COMPOSITE_FILE_SLOTS];
};
static_assert(sizeof(CompositeItemRecord) == 48);

inline unsigned CompositeItemClass(const CompositeItemRecord& r)
{
    return r.header >> COMPOSITE_ITEM_CLASS_SHIFT;
}
inline unsigned CompositeItemProfession(const CompositeItemRecord& r)
{
    return (r.header >> COMPOSITE_ITEM_PROFESSION_SHIFT) & 15;
}

// Replaces the tables with the file's contents; false (tables empty) when it does not parse.
bool CompositeDataParse(const void* data, unsigned bytes);
bool CompositeDataLoad(uint32_t fileId);
void CompositeDataFree();

// The ids of a list, or null with *count 0. A profession whose list is empty in the row takes the
// list of its home chapter's row. Asserts profession < 11, type < 20 and count.
const uint16_t* CompositeDataGetList(unsigned type, unsigned row, unsigned profession, unsigned* count);
// Asserts 0 < id < the record count: for ids the module has checked. Ids from outside go through
// CompositeDataFindItem, which answers null instead.
const CompositeItemRecord& CompositeDataGetItem(uint32_t id);
const CompositeItemRecord* CompositeDataFindItem(uint32_t id);
const CompositeItemRecord* CompositeDataGetItems(unsigned* count);
// Whether a file slot holds a texture (whose half-resolution companion is its id + 1).
bool CompositeDataIsTextureFile(unsigned slot);
// The archive path of a file; length at least 4 characters.
void CompositeDataMakePath(uint32_t fileId, char16_t* buffer, unsigned length);
