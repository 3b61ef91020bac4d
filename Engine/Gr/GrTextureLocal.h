// Textures, private: texture objects, the data classes, the file cache shared by 2D and cube
// loading, and the modification records.
#pragma once

#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"

#include <new>

class CIGrTextureData;
class CIGrTexture2dData;
struct CIGrTextureFile;
struct CIGrTextureMod;

// The one DXT1 block every texture without bits shows: both colours 0xFFFF and every index 3,
// which decodes to 0x00FFFFFF.
extern const uint8_t g_grTexturePlaceholder[8];
// A one-level table over the block.
extern void* const g_grTexturePlaceholderLevels[1];
constexpr uint32_t GR_TEXTURE_PLACEHOLDER_SIDE = 4;

// ---- Texture objects --------------------------------------------------------------------------

// Objects come from a pool of their own (graphics thread only), except those of texture sheet
// rectangles, which are made in a slot of their sheet and give it back when they go.
class CIGrTexture final : public CRefObject
{
public:
    explicit CIGrTexture(CIGrTextureData* data);
    ~CIGrTexture() override; // release callback, then RemoveOwner

    static void* operator new(size_t size);
    static void* operator new(size_t size, void* slot) { return slot; }
    static void operator delete(void* block, size_t size);
    static void operator delete(void*, void*) {}
    static void operator delete(CIGrTexture* texture, std::destroying_delete_t);

    uint32_t m_inSheetSlot = 0; // 0, or GR_TEXTURE_SLOT with GR_TEXTURE_SLOT_SHEET_REF
    CIGrTextureData* m_data;
    IGrTextureReleaseProc m_releaseCallback = nullptr;
    void* m_userData = nullptr;
};
static_assert(sizeof(CIGrTexture) == 40);

// m_inSheetSlot: the object lives in a texture sheet's slot; and, with it, the reference on the
// data that an owner holds is the sheet's, which keeps one for all its slots' objects while any
// of them lives (a rectangle made and closed then costs no reference changes on the data).
constexpr uint32_t GR_TEXTURE_SLOT = 1;
constexpr uint32_t GR_TEXTURE_SLOT_SHEET_REF = 2;

// A new object (reference count 0) registered as an owner of the data.
CIGrTexture* IGrTextureCreateObject(CIGrTextureData* data, int readOnly);
// The same (not read-only) in a texture sheet's slot, which IGrTextureSheetFreeSlot gives back;
// with sheetRef the object takes no reference on the data (its sheet holds one).
CIGrTexture* IGrTextureCreateObjectAt(void* slot, CIGrTextureData* data, bool sheetRef);
void IGrTextureSheetFreeSlot(CIGrTexture* texture);
// The object's reference on its data is the sheet's no longer (the caller has unregistered it as
// an owner): the sheet drops that reference when no other object of it uses it.
void IGrTextureSheetDropDataRef(CIGrTexture* texture);

// ---- Texture data -----------------------------------------------------------------------------

class CIGrTextureData : public CGrIdObject
{
public:
    explicit CIGrTextureData(uint32_t flags);
    ~CIGrTextureData() override;

    // An owner is counted and holds a reference on the data; the record forms only count it,
    // for an owner whose reference someone else holds.
    void AddOwner(CIGrTexture* texture, int readOnly)
    {
        AddOwnerRecord(texture, readOnly);
        IncRef();
    }
    void RemoveOwner(CIGrTexture* texture)
    {
        RemoveOwnerRecord(texture);
        DecRef();
    }
    void AddOwnerRecord(CIGrTexture* texture, int readOnly);
    virtual void RemoveOwnerRecord(CIGrTexture* texture);
    virtual void ReleaseBits() = 0;
    virtual CIGrTextureData* Duplicate(uint32_t flags) = 0;
    virtual void Flush() = 0;
    virtual void GetInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) = 0;
    virtual unsigned GetFormat() = 0;
    virtual uint32_t GetTextureType() const = 0;
    virtual int IsReady() const = 0;
    virtual int MakePrivate() = 0;
    virtual int SaveToFile(const char16_t* name) = 0;

    // Loading through the file cache: decode a file's contents, adopt decoded bits (the decoder's
    // blocks are always adoptable), become the failure placeholder.
    virtual int Decode(size_t bytes, const void* contents, void*** bits, unsigned* format,
                       Coord2u* dims, unsigned* levels) = 0;
    virtual void AdoptFileBits(void** bits, unsigned format, Coord2u dims, unsigned levels) = 0;
    virtual void SetPlaceholder() = 0;

    uint32_t GetFlags() const { return m_flags; }
    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    // Level count by the creation rule.
    unsigned CalcLevels(Coord2u dims, unsigned requested) const;
    // Both dims at least 4 and powers of two.
    static bool CheckDimsError(Coord2u dims);

    void** m_bits = nullptr;
    Coord2u m_dims = {0, 0};
    CIGrTextureFile* m_file = nullptr;
    uint32_t m_flags;
    unsigned m_format = GR_FORMATS;
    unsigned m_levels = 0;
    unsigned m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    uint32_t m_ready = 0;
    uint32_t m_dirtyAll = 0;
    uint32_t m_valid = 1;
};

// Generates levels provided .. levels - 1 in place; a format without a mip shrinker (R 32F,
// DXTN, the bump formats) keeps what it has. Answers the levels the image now holds.
unsigned IGrTextureFillMips(void* const* bits, unsigned format, Coord2u dims, unsigned provided,
                            unsigned levels);
// The flags as data stores them.
uint32_t IGrTextureNormaliseFlags(uint32_t flags);
// The data of a live texture id (asserting as the callbacks do).
CIGrTextureData* IGrTextureDataFromId(uint32_t textureId);

// ---- The file cache ---------------------------------------------------------------------------

struct IGrTextureFileKey
{
    const char16_t* m_name;
    uint32_t m_mipKey; // 0 for GR_TEXTURE_NO_MIPMAP, else 1

    // Names match ignoring ASCII case, though they hash as written.
    bool operator==(const IGrTextureFileKey& other) const;
};

struct IGrTextureFiles;

struct CIGrTextureFile : IGrTextureFileKey
{
    IGrTextureFiles* m_set = nullptr;
    uint32_t m_lastPollFrame = 0;
    CIGrTextureData* m_data = nullptr; // not counted: the data owns the entry
    HFile m_file;                      // while a read is in progress
    THashLink m_hashLink;
    TLink m_pendingLink;
};

// One cache, pending list and frame counter (one set for 2D, one for cubes).
struct IGrTextureFiles
{
    explicit IGrTextureFiles(const char* kind);
    void Reset();

    THash<CIGrTextureFile, IGrTextureFileKey> cache;
    TList<CIGrTextureFile> pending;
    uint32_t frame = 0;
    const char* kind; // "Texture" or "Cube texture", the start of every report
};

CIGrTextureFile* IGrTextureFileFind(IGrTextureFiles* set, const char16_t* name, uint32_t mipKey);
// Cached and appended to the pending list.
CIGrTextureFile* IGrTextureFileCreate(IGrTextureFiles* set, const char16_t* name, uint32_t mipKey,
                                      CIGrTextureData* data);
// Closes an open file and leaves the cache and the pending list.
void IGrTextureFileDestroy(CIGrTextureFile* file);
void IGrTextureFileLeaveCache(CIGrTextureFile* file);
// Closes the open files of the set's pending entries; they stay pending.
void IGrTextureFilesClose(IGrTextureFiles* set);
bool IGrTextureFileIsPending(const CIGrTextureFile* file);
// Back on the pending list to be read again.
void IGrTextureFileMakePending(CIGrTextureFile* file);
// 0 only when the file does not exist (reported); 1 otherwise, done or still pending.
int IGrTextureFilePoll(CIGrTextureFile* file, int force, uint32_t* byteCounter);
// The first poll of a newly created file: the data keeps the file when it exists, else the
// file is destroyed.
void IGrTextureFileFirstPoll(CIGrTextureFile* file);
// Logs the load failure and gives the data the placeholder, invalid.
void IGrTextureReportLoadFailure(IGrTextureFiles* set, CIGrTextureData* data, const char16_t* name,
                                 const char* what);
// The frame step: every pending file whose turn came, within the byte budget.
void IGrTextureFilesFrameUpdate(IGrTextureFiles* set);
// Forced completion of data whose file is open and that is not ready.
void IGrTextureFileForce(CIGrTextureData* data);

// ---- 2D data ----------------------------------------------------------------------------------

class CIGrTexture2dData final : public CIGrTextureData
{
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    // From a pool of their own, like texture objects (graphics thread only).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    void RemoveOwnerRecord(CIGrTexture* texture) override;
    void ReleaseBits() override;
    CIGrTextureData* Duplicate(uint32_t flags) override;
    void Flush() override;
    void GetInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) override;
    unsigned GetFormat() override;
    uint32_t GetTextureType() const override { return DDI_TEXTURE_2D; }
    int IsReady() const override { return m_ready && !m_modHead; }
    int MakePrivate() override;
    int SaveToFile(const char16_t* name) override;
    int Decode(size_t bytes, const void* contents, void*** bits, unsigned* format, Coord2u* dims,
               unsigned* levels) override;
    void AdoptFileBits(void** bits, unsigned format, Coord2u dims, unsigned levels) override;
    void SetPlaceholder() override;

    void SetBits(void** bits, unsigned format, Coord2u dims, unsigned provided, unsigned requested,
                 int transfer, int* rejected);
    // One level for reading: no bits (format GR_FORMATS, placeholder dims) without bits.
    void GetLevel(unsigned level, void** bits, unsigned* format, Coord2u* dims);
    void MarkDirty();
    void MarkDirtyRect(ImgRect rect);
    void Reload(int force);
    // Readers first bring back released bits.
    void ReloadIfReleased();
    // Forced completion: a load whose file is open, then the queue without the budget.
    void ForceReady();

    // The modifications (GrTextureMod.cpp).
    void ProcessAdjust(float brightness, float contrast, float hue, float saturation, float lightness);
    void ProcessBlt(CIGrTexture2dData* source, Coord2u pos, ImgRect rect, unsigned levelOffset,
                    unsigned bltFlags);
    void ProcessCopy(CIGrTexture2dData* source);
    void ProcessRemoveLevel(int markDirty);
    void ProcessUnpack(unsigned variant);

    CIGrTextureMod* m_modHead = nullptr;
    CIGrTextureMod* m_modTail = nullptr;
    TLink m_modifiedLink;
    TLink m_dirtyLink;
    ImgRect m_dirtyRect = {0, 0, 0, 0};
    uint32_t m_sampleLogged = 0;
};

// Process-wide 2D state.
struct IGrTexture2dState
{
    IGrTexture2dState();

    IGrTextureFiles files{"Texture"};
    TList<CIGrTexture2dData> dirty;
    TList<CIGrTexture2dData> modified;
    unsigned count = 0;
    uint32_t modifyCost = 0;
    uint32_t modifyBudget = GR_TEXTURE_MODIFY_BUDGET;
    uint32_t duplicateCount = 0;
};
IGrTexture2dState& IGrTexture2d();

// ---- Modification records ---------------------------------------------------------------------

enum : uint32_t
{
    GR_TEXTURE_MOD_ADJUST = 1,
    GR_TEXTURE_MOD_BLT = 3,
    GR_TEXTURE_MOD_COPY = 4,
    GR_TEXTURE_MOD_REMOVE_LEVEL = 7,
    GR_TEXTURE_MOD_UNPACK = 8,
};

struct IGrTextureModLink
{
    CIGrTexture2dData* data;
    CIGrTextureMod* prev;
    CIGrTextureMod* next;
};

struct CIGrTextureMod
{
    CIGrTexture2dData* m_source = nullptr; // counted reference (blit source, data copied)
    IGrTextureModLink m_linkSource = {};
    IGrTextureModLink m_linkTarget = {};
    uint32_t m_modType = 0;
    float m_adjust[5] = {};
    Coord2u m_pos = {0, 0};
    ImgRect m_rect = {0, 0, 0, 0};
    unsigned m_levelOffset = 0;
    unsigned m_bltFlags = 0;
    int m_markDirty = 0;
    unsigned m_variant = 0;
};

// Queues a copy of `source` into `target` (Duplicate of data that is not ready or has records).
void IGrTextureModQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);
// Runs d's queued records in order (force: without the budget, finishing sources still reading).
void IGrTextureProcessMods(CIGrTexture2dData* d, int force);
// Step 3 of the frame update.
void IGrTextureModFrameUpdate();
// d's last owner went: drops the records nobody can see from the tail of its queue.
void IGrTextureModDropUnseen(CIGrTexture2dData* d);
// d is destroyed: every record still on it goes.
void IGrTextureModCancelAll(CIGrTexture2dData* d);
void IGrTextureModAddCost(uint32_t cost);

// ---- Cube data --------------------------------------------------------------------------------

struct IGrTextureCubeState
{
    IGrTextureFiles files{"Cube texture"};
    unsigned count = 0;
};
IGrTextureCubeState& IGrTextureCube();
