// Expansion of fetched files: kinds and the registered expanders.
#include "Vy/Download/DnBloat.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlBloat.h"

namespace
{

constexpr uint32_t BLOAT_SIGNATURE_ATEX = 0x58455441;
constexpr uint32_t BLOAT_SIGNATURE_ATTX = 0x58545441;

DownloadExpandProc s_expanders[DOWNLOAD_KINDS];

int IExpandImage(uint32_t, unsigned bytes, const void* data, TArray<uint8_t>* expanded, void** continuation)
{
    return GrImageBloat(bytes, data, expanded, (ImgAtexBloatState**)continuation);
}

// Models write their expanded, collision and interface streams themselves; stream 0 keeps the file
// as it came. A type-5 model takes a second step for its interface blocks.
int IExpandModel(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>*, void** continuation)
{
    return MdlBloat(fileId, bytes, data, (MdlBloatState**)continuation) ? 1 : 0;
}

// A client map expands into stream 1 of its file id in the archive, written by the map module;
// nothing comes back here (stream 0 keeps the map as it came).
int IExpandMap(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>*, void** continuation)
{
    *continuation = nullptr;
    return MapBloatFile(fileId, bytes, data, nullptr, nullptr, 0) ? 1 : 0;
}

} // namespace

unsigned DownloadBloatKind(unsigned bytes, const void* data)
{
    switch (RiffGetType(data, bytes))
    {
    case 0:
        if (bytes < 4)
            return DOWNLOAD_KIND_NONE;
        switch (LeLoad32((const uint8_t*)data))
        {
        case BLOAT_SIGNATURE_ATEX: return DOWNLOAD_KIND_IMAGE;
        case BLOAT_SIGNATURE_ATTX: return DOWNLOAD_KIND_TERRAIN;
        default: return DOWNLOAD_KIND_NONE;
        }
    case 1: return DOWNLOAD_KIND_SERVER_MAP;
    case 2: return DOWNLOAD_KIND_MODEL;
    case 3: return DOWNLOAD_KIND_MAP;
    case 4: return DOWNLOAD_KIND_RIFF4;
    case 5: return DOWNLOAD_KIND_MODEL5;
    case 8: return DOWNLOAD_KIND_OTHER;
    default:
        // A container type the client does not know is server data, not a fault of ours.
        LogMsg(LOG_ERROR, "Download: invalid riff type %u", RiffGetType(data, bytes));
        return DOWNLOAD_KIND_NONE;
    }
}

unsigned DownloadBloatOnContext(unsigned bytes, const void* data)
{
    return DownloadBloatKind(bytes, data) == DOWNLOAD_KIND_MAP ? 3 : 0;
}

void DownloadBloatStartup()
{
    DownloadBloatRegister(DOWNLOAD_KIND_IMAGE, IExpandImage);
    DownloadBloatRegister(DOWNLOAD_KIND_MODEL, IExpandModel);
    DownloadBloatRegister(DOWNLOAD_KIND_MODEL5, IExpandModel);
    DownloadBloatRegister(DOWNLOAD_KIND_MAP, IExpandMap);
}

void DownloadBloatRegister(unsigned kind, DownloadExpandProc proc)
{
    ASSERT(kind < DOWNLOAD_KINDS);
    s_expanders[kind] = proc;
}

void DownloadBloatResetForTests()
{
    MemZero(s_expanders, sizeof(s_expanders));
}

void DownloadBloat(uint32_t fileId, unsigned bytes, const void* data, int* failed, TArray<uint8_t>* expanded,
                   void** continuation)
{
    const unsigned kind = DownloadBloatKind(bytes, data);
    *failed = 0;
    if (!*continuation && RiffGetType(data, bytes) != RIFF_TYPE_INVALID && !RiffIsWhole(data, bytes))
    {
        // Cut, or with damaged chunk sizes: nothing would load it whole.
        LogMsg(LOG_ERROR, "Download: file %#x is cut or damaged: its chunks do not fill its %u bytes", fileId, bytes);
        *failed = 1;
        return;
    }
    if (kind == DOWNLOAD_KIND_SERVER_MAP)
    {
        // Server maps are never meant for the client: stored as they came, refused by the loader.
        LogMsg(LOG_ERROR, "Download: file %#x is a server map", fileId);
        return;
    }
    if (kind == DOWNLOAD_KIND_NONE || kind == DOWNLOAD_KIND_OTHER || !s_expanders[kind])
        return;
    if (!*continuation)
        expanded->SetCount(0);
    const int ok = s_expanders[kind](fileId, bytes, data, expanded, continuation);
    if (*continuation)
        return;
    if (!ok)
    {
        *failed = 1;
        return;
    }
    // An expander that stores its result elsewhere (other streams: maps, models) gives nothing
    // back to compare.
    if (expanded->Count() && (expanded->Count() < bytes || MemCmp(expanded->Ptr(), data, bytes)))
        LogMsg(LOG_ERROR, "Bloating mismatch %#x type %u", fileId, kind);
}
