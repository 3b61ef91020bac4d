/*
 * Fetches store files on demand and remembers, per file id, how far each has come. Requests for
 * one file or a whole category end in IPoll, which does one step without waiting, so callers ask
 * again until it answers 1. The records sit in one shared hash until StoreFileReleaseAll empties
 * it. Loading a picture as a material is separate and does not consult the records.
 */
#include "Vy/Ui/Store/StoreFiles.h"

#include "Vy/Download/DnApi.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Lasting.h"

namespace
{

constexpr uint32_t STORE_IMAGE_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIPMAP;
constexpr int32_t STORE_IMAGE_TEXTURE_OP = 7;
constexpr uint32_t STORE_IMAGE_LAYER_FLAGS = 0x12;
constexpr uint32_t STORE_IMAGE_MATERIAL_FLAGS = 0x20003E0;
// The highlight's brightness and contrast.
constexpr float STORE_IMAGE_HIGHLIGHT_BRIGHTNESS = 0.3f, STORE_IMAGE_HIGHLIGHT_CONTRAST = 0.8f;

// Keyed by file id. Once ready is 1 the file may already be closed, so an empty handle does not
// mean that loading failed.
struct StoreFileRecord : THashKeyVal<uint32_t>
{
    explicit StoreFileRecord(uint32_t id) : THashKeyVal<uint32_t>(id) {}
    HFile file{};
    uint32_t ready = 0;
    THashLink link;
};

using StoreFileHash = THash<StoreFileRecord, THashKeyVal<uint32_t>>;

StoreFileHash& IFiles()
{
    static TLasting<StoreFileHash> s_storeFiles(LinkOffsetOf(&StoreFileRecord::link), 8u);
    return *s_storeFiles;
}

// Null selects the defaults: the download layer and FrameBroadcastMsg.
StoreFileDownloadProc s_download;
StoreBroadcastProc s_broadcast;

void IRequestDownload(uint32_t fileId)
{
    if (s_download)
        s_download(fileId);
    else
        DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}

int IPoll(uint32_t fileId, bool closeWhenReady)
{
    StoreFileHash& files = IFiles();
    StoreFileRecord* record = HashTableFindKey4Bytes(&files, &fileId);
    // Only the first request for an id starts a download; the record then stops later polls from
    // asking again.
    if (!record)
    {
        IRequestDownload(fileId);
        record = new StoreFileRecord(fileId);
        files.Add(record, HashKey4Bytes(&fileId));
    }
    if (record->ready)
        return 1;
    if (!record->file)
    {
        unsigned error = 0;
        record->file = FileOpenId(fileId, FILE_OPEN_READ, &error);
        // The record stays, so the next poll tries to open the file again without a second
        // download request.
        if (!record->file)
            return 0;
    }
    if (!FileIsReady(record->file))
        return 0;
    // Set before the broadcast, so a handler that requests the same file gets 1 and causes no
    // second broadcast. The record is used again afterwards, so a handler must not release the
    // records.
    record->ready = 1;
    (s_broadcast ? s_broadcast : FrameBroadcastMsg)(STORE_MSG_FILE_READY, fileId, 0);
    // Takes effect only in the call that first finds the file ready; later calls return earlier
    // and leave the handle as it is.
    if (closeWhenReady)
    {
        HandleClose(record->file);
        record->file = {};
    }
    return 1;
}

} // namespace

int StoreFileRequest(uint32_t fileId, bool closeWhenReady)
{
    return fileId ? IPoll(fileId, closeWhenReady) : 0;
}

void StoreFileRequestCategory(unsigned category, unsigned regionKey)
{
    // An index past the last category is ignored.
    if (category >= ConstStoreGetCategoryCount())
        return;
    const ConstStoreCategory* rows = ConstStoreGetCategory(category);
    for (const ConstStoreItem* const* row = rows->first; row != rows->end; ++row)
    {
        if (!StoreItemApplies(*row, regionKey))
            continue;
        uint32_t files[STORE_ITEM_FILES];
        StoreItemFiles(*row, files);
        for (uint32_t fileId : files)
            if (fileId)
                IPoll(fileId, false);
    }
}

void StoreFileReleaseAll()
{
    StoreFileHash& files = IFiles();
    // Takes the head until none is left, which avoids stepping on from a deleted record. A later
    // request for the same id starts with a new download request.
    while (StoreFileRecord* record = files.Head())
    {
        if (record->file)
            HandleClose(record->file);
        files.Remove(record);
        delete record;
    }
}

unsigned StoreFileCount()
{
    unsigned count = 0;
    for (StoreFileRecord* record = IFiles().Head(); record; record = IFiles().Next(record))
        ++count;
    return count;
}

void StoreFileSetProcs(StoreFileDownloadProc download, StoreBroadcastProc broadcast)
{
    s_download = download;
    s_broadcast = broadcast;
}

HGrMaterial StoreLoadImageMaterial(uint32_t fileId, bool highlight)
{
    char16_t path[16];
    FileMakeArchivePath(fileId, path);
    // The highlight changes the texture's own pixels, so only then is it created as modifiable.
    const HGrTexture texture = GrTextureCreateFromFile(
        path, STORE_IMAGE_TEXTURE_FLAGS | (highlight ? GR_TEXTURE_ENABLE_MODIFICATION : 0));
    if (!texture)
        return HGrMaterial();
    if (highlight)
        GrTextureAdjust(texture, STORE_IMAGE_HIGHLIGHT_BRIGHTNESS, STORE_IMAGE_HIGHLIGHT_CONTRAST, 0, 1, 1);
    // GrMaterialCreate takes the operation and layer flags by address, one entry for its single
    // texture, so the constants are copied into locals.
    const int32_t op = STORE_IMAGE_TEXTURE_OP;
    const uint32_t layerFlags = STORE_IMAGE_LAYER_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, STORE_IMAGE_MATERIAL_FLAGS, 0);
    HandleClose(texture); // the material keeps its own reference
    return material;
}
