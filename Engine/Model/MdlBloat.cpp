// Model expansion: the order of the chunks, the name lists, the collision file and the
// user-interface blocks; the geometry, skeleton and cloths have files of their own.
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoadLocal.h"
#include "Engine/Model/MdlLocal.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <initializer_list>

struct MdlBloatState
{
    unsigned type = 0;
    bool failed = false;
};

namespace
{

// Logs a chunk that failed to expand: its id, size, a word that identifies it and the checksum of
// its bytes.
void IMdlBloatDamage(const char16_t* name, uint32_t chunkId, const void* data, unsigned bytes, uint32_t word)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsg(LOG_ERROR, "Model Decomp failed on '%S' chunk %u size %u flags %x", display, chunkId, bytes, word);
    LogMsg(LOG_ERROR, "checksum %x", MdlDamageChecksum(data, bytes));
}

class CMdlChunk
{
public:
    CMdlChunk(HRiff riff, uint32_t id) : m_riff(riff), m_id(id)
    {
        m_data = (const uint8_t*)RiffChunkLock(riff, id, &m_bytes);
    }
    ~CMdlChunk()
    {
        if (m_data)
            RiffChunkUnlock(m_riff, m_id);
    }
    CMdlChunk(const CMdlChunk&) = delete;
    CMdlChunk& operator=(const CMdlChunk&) = delete;
    const uint8_t* Data() const { return m_data; }
    unsigned Bytes() const { return m_data ? m_bytes : 0; }

private:
    HRiff m_riff;
    uint32_t m_id;
    const uint8_t* m_data = nullptr;
    unsigned m_bytes = 0;
};

// A list chunk (name lists, cameras): absent or empty gives nothing; otherwise it must begin with
// the version word 1. keepVersion copies that word too.
bool IMdlBloatList(const char16_t* name, HRiff packed, uint32_t from, HRiff expanded, uint32_t to,
                   bool keepVersion)
{
    CMdlChunk chunk(packed, from);
    if (!chunk.Bytes())
        return true;
    if (chunk.Bytes() < 4 || LeLoad32(chunk.Data()) != 1)
    {
        IMdlBloatDamage(name, from, chunk.Data(), chunk.Bytes(), 0);
        return false;
    }
    TArray<uint8_t>* out = RiffChunkBeginWrite(expanded, to);
    const unsigned skip = keepVersion ? 0 : 4;
    MdlAppend(out, chunk.Data() + skip, chunk.Bytes() - skip);
    RiffChunkEndWrite(expanded, to);
    return true;
}

// The collision shapes: version 2, a count and count 16-byte records.
bool IMdlBloatCollisionShapes(const char16_t* name, HRiff packed, HRiff collision)
{
    CMdlChunk chunk(packed, MDL_CHUNK_PACKED_COLLISION_SHAPES);
    if (chunk.Bytes() < 8)
        return true;
    CMdlReader r(chunk.Data(), chunk.Bytes());
    const uint32_t version = r.U32(), count = r.U32();
    const uint8_t* records = r.Block(count, MDL_COLLISION_VERTEX_BYTES);
    if (version != 2 || !records)
    {
        IMdlBloatDamage(name, MDL_CHUNK_PACKED_COLLISION_SHAPES, chunk.Data(), chunk.Bytes(), 0);
        return false;
    }
    TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_COLLISION_SHAPES);
    LeAppend32(out, 2);
    LeAppend32(out, count);
    MdlAppend(out, records, (size_t)count * MDL_COLLISION_VERTEX_BYTES);
    RiffChunkEndWrite(collision, MDL_CHUNK_COLLISION_SHAPES);
    return true;
}

// The collision meshes: version 1, a nonzero count, records of an 8-byte header (its second word
// n) and n x 16 bytes, copied whole.
bool IMdlBloatCollisionMeshes(const char16_t* name, HRiff packed, HRiff collision)
{
    CMdlChunk chunk(packed, MDL_CHUNK_PACKED_COLLISION_MESHES);
    if (chunk.Bytes() < 5)
        return true;
    CMdlReader r(chunk.Data(), chunk.Bytes());
    const uint32_t version = r.U32(), count = r.U32();
    for (uint32_t i = 0; i < count && r.Ok(); ++i)
    {
        r.U32();
        r.Block(r.U32(), 16);
    }
    if (version != 1 || !count || !r.Ok())
    {
        IMdlBloatDamage(name, MDL_CHUNK_PACKED_COLLISION_MESHES, chunk.Data(), chunk.Bytes(), 0);
        return false;
    }
    TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_COLLISION_MESHES);
    MdlAppend(out, chunk.Data(), chunk.Bytes());
    RiffChunkEndWrite(collision, MDL_CHUNK_COLLISION_MESHES);
    return true;
}

// Refuses an expanded chunk that the loader would refuse: logged with the loader's code and as the
// damage of its packed chunk, then emptied with the chunks that only it gives meaning to.
void IMdlRefuseExpanded(const char16_t* name, HRiff packed, uint32_t from, HRiff expanded,
                        std::initializer_list<uint32_t> emptied, uint32_t word, unsigned code)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsg(LOG_ERROR, "Model: expanded chunk %u of '%S' would not load (%u)", *emptied.begin(), display, code);
    CMdlChunk chunk(packed, from);
    IMdlBloatDamage(name, from, chunk.Data(), chunk.Bytes(), word);
    for (uint32_t id : emptied)
    {
        RiffChunkBeginWrite(expanded, id)->SetCount(0);
        RiffChunkEndWrite(expanded, id);
    }
}

// What a load of the expanded container as it stands would answer for its skeleton and geometry.
void IMdlCheckLoads(HRiff expanded, unsigned* skeletonCode, unsigned* geometryCode)
{
    TArray<uint8_t> image(256);
    RiffSave(expanded, &image);
    HRiff view = RiffOpen(RIFF_OPEN_NO_COPY, image.Count(), image.Ptr());
    MdlLoadCheck(view, skeletonCode, geometryCode);
    HandleClose(view);
}

// Every chunk of the packed container into the expanded and collision containers; false when
// any failed.
bool IMdlExpand(const char16_t* name, HRiff packed, HRiff expanded, HRiff collision)
{
    bool ok = true;
    uint32_t geometryFlags = 0;
    {
        CMdlChunk chunk(packed, MDL_CHUNK_PACKED_GEOMETRY);
        TArray<uint8_t>* out = RiffChunkBeginWrite(expanded, MDL_CHUNK_GEOMETRY);
        if (!IMdlBloatGeometry(chunk.Data(), chunk.Bytes(), out, &geometryFlags))
        {
            out->SetCount(0);
            IMdlBloatDamage(name, MDL_CHUNK_PACKED_GEOMETRY, chunk.Data(), chunk.Bytes(), geometryFlags);
            ok = false;
        }
        RiffChunkEndWrite(expanded, MDL_CHUNK_GEOMETRY);
    }
    const uint32_t lists[4][2] = {{MDL_CHUNK_PACKED_TEXTURE_PATHS, MDL_CHUNK_TEXTURE_PATHS},
                                  {MDL_CHUNK_PACKED_SOUND_PATHS, MDL_CHUNK_SOUND_PATHS},
                                  {MDL_CHUNK_PACKED_AMAT_PATHS, MDL_CHUNK_AMAT_PATHS},
                                  {MDL_CHUNK_PACKED_ATTACHED_NAMES, MDL_CHUNK_ATTACHED_NAMES}};
    for (const auto& list : lists)
        ok &= IMdlBloatList(name, packed, list[0], expanded, list[1], false);
    ok &= IMdlBloatList(name, packed, MDL_CHUNK_PACKED_CAMERAS, expanded, MDL_CHUNK_CAMERAS, true);

    MdlBloatSkeletonInfo info;
    {
        CMdlChunk chunk(packed, MDL_CHUNK_PACKED_SKELETON);
        TArray<uint8_t>* out = RiffChunkBeginWrite(expanded, MDL_CHUNK_SKELETON);
        if (!IMdlBloatSkeleton(name, packed, chunk.Data(), chunk.Bytes(), out, &info))
        {
            out->SetCount(0);
            IMdlBloatDamage(name, MDL_CHUNK_PACKED_SKELETON, chunk.Data(), chunk.Bytes(), info.signature);
            info.cylinderCount = 0;
            info.borrowedCount = 0;
            ok = false;
        }
        RiffChunkEndWrite(expanded, MDL_CHUNK_SKELETON);
    }
    if (info.borrowedCount)
    {
        TArray<uint8_t>* out = RiffChunkBeginWrite(expanded, MDL_CHUNK_BORROWED);
        LeAppend32(out, info.borrowedCount);
        for (char16_t c : info.borrowedNames)
            LeAppend16(out, c);
        RiffChunkEndWrite(expanded, MDL_CHUNK_BORROWED);
    }
    // The loader's rules hold for what is written, so that a bad file is expanded once and
    // refused once: a skeleton the loader refused would be expanded again at every load.
    unsigned skeletonCode = 0, geometryCode = 0;
    IMdlCheckLoads(expanded, &skeletonCode, &geometryCode);
    if (skeletonCode)
    {
        IMdlRefuseExpanded(name, packed, MDL_CHUNK_PACKED_SKELETON, expanded, {MDL_CHUNK_SKELETON, MDL_CHUNK_BORROWED},
                           info.signature, skeletonCode);
        info.cylinderCount = 0;
        ok = false;
    }
    if (geometryCode)
    {
        IMdlRefuseExpanded(name, packed, MDL_CHUNK_PACKED_GEOMETRY, expanded, {MDL_CHUNK_GEOMETRY}, geometryFlags,
                           geometryCode);
        ok = false;
    }

    TArray<uint8_t>* header = RiffChunkBeginWrite(collision, MDL_CHUNK_COLLISION_HEADER);
    LeAppend32(header, 1);
    LeAppend32(header, geometryFlags);
    LeAppend32(header, info.signature);
    RiffChunkEndWrite(collision, MDL_CHUNK_COLLISION_HEADER);
    ok &= IMdlBloatCollisionShapes(name, packed, collision);
    if (info.cylinderCount)
    {
        TArray<uint8_t>* out = RiffChunkBeginWrite(collision, MDL_CHUNK_CYLINDERS);
        LeAppend32(out, 1);
        LeAppend32(out, info.cylinderCount);
        MdlAppend(out, info.cylinders.Ptr(), info.cylinders.Count());
        RiffChunkEndWrite(collision, MDL_CHUNK_CYLINDERS);
    }
    ok &= IMdlBloatCollisionMeshes(name, packed, collision);
    return ok;
}

// Writes one stream of fileId; false when it cannot be opened.
bool IMdlWriteStream(uint32_t fileId, unsigned stream, const void* data, unsigned bytes)
{
    HFile file = FileOpenArchiveId(HArchive(), fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
    {
        LogMsg(LOG_ERROR, "Model: cannot write stream %u of file %#x", stream, fileId);
        return false;
    }
    FileWrite(file, data, bytes);
    HandleClose(file);
    return true;
}

// Chunk 4003 as stream 1 and 4010 as stream 12; false when there is no 4003.
bool IMdlWriteUiBlocks(uint32_t fileId, HRiff packed)
{
    CMdlChunk first(packed, MDL_CHUNK_UI_IMPOSTOR);
    if (first.Bytes())
        IMdlWriteStream(fileId, MDL_STREAM_UI, first.Data(), first.Bytes());
    CMdlChunk second(packed, MDL_CHUNK_UI_IMPOSTOR2);
    if (second.Bytes())
        IMdlWriteStream(fileId, MDL_STREAM_UI2, second.Data(), second.Bytes());
    return first.Bytes() != 0;
}

bool IMdlIsModelType(unsigned type)
{
    return type == MDL_CONTAINER_MODEL || type == MDL_CONTAINER_MODEL_UI;
}

} // namespace

bool MdlBloat(uint32_t fileId, unsigned bytes, const void* data, MdlBloatState** slot)
{
    MdlBloatState* state = slot ? *slot : nullptr;
    if (!state)
    {
        const unsigned type = RiffGetType(data, bytes);
        if (!IMdlIsModelType(type))
            return true;
        char16_t name[4];
        FileMakeArchivePath(fileId, name);
        HRiff packed = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
        HRiff expanded = RiffCreate(type);
        HRiff collision = RiffCreate(MDL_CONTAINER_MODEL);
        state = new MdlBloatState;
        state->type = type;
        state->failed = !IMdlExpand(name, packed, expanded, collision);
        TArray<uint8_t> out(256);
        RiffSave(expanded, &out);
        state->failed |= !IMdlWriteStream(fileId, MDL_STREAM_EXPANDED, out.Ptr(), out.Count());
        out.SetCount(0);
        RiffSave(collision, &out);
        state->failed |= !IMdlWriteStream(fileId, MDL_STREAM_COLLISION, out.Ptr(), out.Count());
        HandleClose(collision);
        HandleClose(expanded);
        HandleClose(packed);
        if (slot && type == MDL_CONTAINER_MODEL_UI)
        {
            *slot = state;
            return !state->failed;
        }
    }
    if (state->type == MDL_CONTAINER_MODEL_UI && IMdlIsModelType(RiffGetType(data, bytes)))
    {
        HRiff packed = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
        IMdlWriteUiBlocks(fileId, packed);
        HandleClose(packed);
    }
    const bool ok = !state->failed;
    delete state;
    if (slot)
        *slot = nullptr;
    return ok;
}

bool IMdlDecompUnpackUiImpostor(uint32_t fileId)
{
    HFile file = FileOpenArchiveId(HArchive(), fileId, MDL_STREAM_PACKED, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    bool ok = false;
    if (!bytes)
        LogMsg(LOG_ERROR, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    else if (IMdlIsModelType(RiffGetType(data, bytes)))
    {
        HRiff packed = RiffOpen(RIFF_OPEN_NO_COPY, bytes, data);
        ok = IMdlWriteUiBlocks(fileId, packed);
        HandleClose(packed);
    }
    FileUnlockData(file, data);
    HandleClose(file);
    return ok;
}
