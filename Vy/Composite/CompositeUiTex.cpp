#include "Vy/Composite/CompositeUiTex.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/ModelTex.h"

#include <cstring>

namespace
{
constexpr uint32_t kWhiteTextureFlags = 64;

HGrTexture IUiStreamTexture(uint32_t fileId, unsigned stream, uint32_t flags)
{
    char16_t name[8];
    FileMakeArchiveStreamPath(fileId, stream, name);
    return FileNameIdExists(HArchive(), name) ? GrTextureCreateFromFile(name, flags) : HGrTexture{};
}

uint32_t IUiWord(const uint8_t* p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The picture of chunk 4003 of a chunk file's contents: null when the checks fail, white when the
// image does not decode.
HGrTexture IUiPictureFromChunkFile(const void* data, unsigned bytes, uint32_t flags)
{
    const unsigned type = RiffGetType(data, bytes);
    if (type != 2 && type != 5)
        return {};
    HRiff riff = RiffOpen(RIFF_OPEN_NO_COPY | RIFF_CREATE_WRITE, bytes, data);
    unsigned chunkBytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, MODEL_UI_CHUNK_PICTURE, &chunkBytes);
    HGrTexture texture;
    if (chunk && chunkBytes >= 16 && IUiWord(chunk) == 1 && IUiWord(chunk + 8) == 1)
    {
        const uint32_t offset = IUiWord(chunk + 12);
        if (offset >= 16 && offset <= chunkBytes)
        {
            void** bits = nullptr;
            unsigned format = 0, levels = 0;
            Coord2u dims = {0, 0};
            if (GrImageLoadFromMemory(chunkBytes - offset, chunk + offset, &bits, nullptr, &format, &dims, &levels))
                texture = GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
            else
                texture = ModelTexCreatePlaceholder(kWhiteTextureFlags);
        }
    }
    if (chunk)
        RiffChunkUnlock(riff, MODEL_UI_CHUNK_PICTURE);
    HandleClose(riff);
    return texture;
}
} // namespace

void ModelLoadUiImpostorTextures(const char16_t* path, HGrTexture* texture, uint32_t textureFlags, HGrTexture* mask,
                                 uint32_t maskFlags)
{
    if (texture)
        *texture = {};
    if (mask)
        *mask = {};
    const uint32_t fileId = ExtractArchiveFileId(path, nullptr);
    if (fileId)
    {
        if (!FileIdExists(HArchive(), fileId, MODEL_UI_STREAM_PICTURE) && !IMdlDecompUnpackUiImpostor(fileId))
            return;
        if (texture)
            *texture = IUiStreamTexture(fileId, MODEL_UI_STREAM_PICTURE, textureFlags);
        if (mask)
            *mask = IUiStreamTexture(fileId, MODEL_UI_STREAM_MASK, maskFlags);
        return;
    }
    if (!texture)
        return;
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    unsigned bytes = 0;
    const void* data = FileLockData(file, &bytes);
    if (data && bytes)
        *texture = IUiPictureFromChunkFile(data, bytes, textureFlags);
    if (data)
        FileUnlockData(file, data);
    HandleClose(file);
}
