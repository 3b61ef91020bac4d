// Private to the archive engine: the in-memory archive and the helpers its facets share.
#pragma once

#include "Base/Rtl/Exe/Archive.h"
#include "Base/Rtl/Exe/ArchiveIndex.h"
#include "Base/Rtl/Endian.h"

// The furthest offset an entry may name (1 TiB): beyond any archive, so that sums stay small.
constexpr uint64_t ARCHIVE_MAX_OFFSET = 1ull << 40;

enum : unsigned
{
    STATE_READY = 0,
    STATE_WAIT_MFT_FLUSH = 1,
    STATE_WAIT_HEADER_FLUSH = 2,
};

// The archive header; bytes 0..15 are written once, 16..31 in place.
struct ArchiveHeader
{
    uint8_t signature[4];
    uint32_t headerBytes;
    uint32_t blockSize;
    uint32_t headerCrc;
    uint64_t mftOffset;
    uint32_t mftBytes;
    uint32_t flags;
};

struct MftEntry
{
    uint64_t offset;
    uint32_t size;
    uint16_t extraBytes;
    uint8_t flags;
    uint8_t stream;
    uint32_t nextStream;
    uint32_t crc;
};

// Room the writer keeps for its copies of the MFT and directory (the MFT at the start, the
// directory after it). Each flush writes its copy into a slot other than the one holding the copy
// the header points at, so two slots take turns; a slot is made with room for twice the copy, so
// a growing archive moves its copies seldom. When the copies outgrow their slots, of the slots
// left behind the one with the newest copy is kept as it is for the rest of the session: in a
// file cut short before the slots in use, that copy still names every file written before it,
// where best fit would soon have written data over it. On disk the room beyond a copy is free
// space like any other.
struct ArchiveIndexSlot
{
    uint64_t offset;
    uint64_t capacity;
    uint32_t generation; // of the copy it holds
    bool kept;           // outgrown; holds its last copy for a repair after a cut
};

struct CArchiveMgr
{
    ArchiveHeader m_header{};
    bool m_dirty = false;
    unsigned m_writeState = STATE_READY;
    bool m_autoFlush = true;
    bool m_writable = false;
    bool m_writeFailed = false; // a write or flush failed: nothing more reaches the disk
    uint32_t m_generation = 0;
    uint64_t m_fileSize = 0;

    TArray<MftEntry> m_entryArray;
    TArray<uint32_t> m_freeEntries;
    ArchiveSpace m_space;
    ArchiveDir m_dir;
    TArray<ArchiveIndexSlot> m_indexSlots;

    ArchiveCallbacks m_callbacks{};
    void* m_owner = nullptr;
};

// Header bytes.
void ArchiveHeaderStore(const ArchiveHeader& header, uint8_t* out); // all 32 bytes
void ArchiveHeaderLoad(ArchiveHeader* header, const uint8_t* in);
void ArchiveMakeSignature(uint8_t* signature);
uint32_t ArchiveHeaderCrc(const ArchiveHeader& header);

// Entries.
void ArchiveEntryStore(const MftEntry& entry, uint8_t* out);
void ArchiveEntryLoad(MftEntry* entry, const uint8_t* in);

// Loading (Archive.cpp). The MFT load fills entries, free entries and space and reports the
// generation; the directory load fills the index and cross-checks it against the MFT. Used
// entries that no file's chain reaches hold nothing anyone can read: they need no repair scan,
// only freeing by a writable open, and are listed in `orphans` (when given) for it.
bool ArchiveLoadMft(CArchiveMgr* archive, uint64_t offset, uint64_t bytes, uint32_t* generation,
                    bool* needRepair, TArray<uint32_t>* orphans = nullptr, bool pastEnd = false);
bool ArchiveLoadDirectory(CArchiveMgr* archive);
// The free space anew from the used entries' extents, none of which may end past `end`.
bool ArchiveRebuildSpace(CArchiveMgr* archive, uint64_t end);

// The repair scan (ArchiveRepair.cpp): false when no MFT loads.
bool ArchiveRepair(CArchiveMgr* archive, bool mftGood);

// Changes (ArchiveWrite.cpp).
void ArchiveMarkDirty(CArchiveMgr* archive);
void ArchiveFlush(CArchiveMgr* archive);
void ArchiveFlushIfAuto(CArchiveMgr* archive);
void ArchiveFreeChain(CArchiveMgr* archive, uint32_t head);
void ArchiveFreeEntry(CArchiveMgr* archive, uint32_t index);
uint32_t ArchiveTakeEntry(CArchiveMgr* archive);
void ArchiveWriteHeaderTail(CArchiveMgr* archive);
