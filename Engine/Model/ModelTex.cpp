// Model texture and effect resources: default textures and materials, the glow program, the
// effects tables and their parser, paths and the texture and material loaders.
#include "Engine/Model/ModelTex.h"
#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Lasting.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

// The last header word read by the parser is at byte 64, so 68 bytes are the least a file can
// have.
constexpr unsigned MODEL_EFFECT_HEADER = 68;
// Seven words: flags, the layer count and five self-relative offsets, the last of them at byte 24.
constexpr unsigned MODEL_EFFECT_LAYER_ENTRY = 28;
// Both bits must be present in a layer's flags before ModelMtlCreate switches it to the high
// quality form.
constexpr uint32_t MODEL_HQ_TEXFLAGS = 0x22;
constexpr uint32_t MODEL_LOW_QUALITY_MTL = 0x4000;
constexpr uint32_t MODEL_MIP_WHITE_FLAGS = 0;
constexpr uint32_t MODEL_DEFAULT_ART_ROOT_CHARS = MAX_PATH;

// MODEL_DEFAULT_MTLS refers to these colours by position, so inserting one in the middle would
// change the materials.
const uint32_t MODEL_DEFAULT_COLORS[MODEL_DEFAULT_TEXTURES] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFFFF0000, 0xFF003000,
    0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF,
};

// Recipe for a default material with a single layer. The texture is an index into the default
// textures, which therefore have to exist before the materials are made.
struct ITexDefaultMtl
{
    unsigned texture;
    int32_t op;
    uint32_t texFlags;
    uint32_t mtlFlags;
};

const ITexDefaultMtl MODEL_DEFAULT_MTLS[MODEL_DEFAULT_MATERIALS] = {
    {4, 0, 0, 0x80},        {6, 0, 0, 0x80},  {7, 0, 0, 0x80},  {7, 0, 0x400000, 0x80}, {7, 0, 0x400062, 0x80},
    {9, 7, 0, 0x80},        {10, 7, 0, 0x80}, {11, 7, 0, 0x80}, {7, 7, 0x1A, 0},
};

// The count of 12 is passed separately when the glow program is created, so both must be changed
// together.
const char* const MODEL_GLOW_CONSTANTS[12] = {"grConstColor", "mdlGlowExtrude", "grCamera",      "mdlGlowAnim",
                                              "mdlGlowColor", "grZhot",         "grViewProjT0",  "grViewProjT1",
                                              "grViewProjT2", "grViewProjT3",   "grOne",         "grHalf"};

// State behind the functions of this module. The default textures, materials and glow program are
// created together on first use and initialized covers them as a group; the effect tables are
// loaded and cleared independently of it.
struct ITexStateRec
{
    bool initialized = false;
    HGrTexture textures[MODEL_DEFAULT_TEXTURES];
    HGrMaterial materials[MODEL_DEFAULT_MATERIALS];
    HGrMaterialProgram glow;
    ModelEffectTable tables[MODEL_EFFECT_TABLES];
    char16_t artRoot[MAX_PATH] = {};
    int highQuality = 0;
    int lowMode = 0;
    int32_t syncDepth = 0;
};

ITexStateRec& ITex()
{
    static TLasting<ITexStateRec> s_tex;
    return *s_tex;
}

// A pixel program of shader model 1.1: the first two textures blended by the glow constants.
// Tokens: version, two texture fetches, then the constants folded in.
const uint32_t MODEL_GLOW_TOKENS[] = {
    0xFFFF0101,                                     // ps_1_1
    0x00000042, 0x800F0000 | 3u << 28,              // tex t0
    0x00000042, 0x800F0001 | 3u << 28,              // tex t1
    0x00000005, 0x800F0000, 0x80E40000 | 3u << 28, 0x80E40000 | 2u << 28, // mul r0, t0, c0
    0x00000004, 0x800F0000, 0x80E40001 | 3u << 28, 0x80E40001 | 2u << 28, 0x80E40000, // mad r0, t1, c1, r0
    0x0000FFFF,
};

// ---- The effect file's reader ----

class ITexEffectReader
{
public:
    // The reader keeps the pointer without copying, so the buffer must outlive it.
    ITexEffectReader(const uint8_t* data, unsigned bytes) : m_data(data), m_bytes(bytes) {}

    // Reads one little-endian word if its four bytes lie inside the file. With 68 bytes, position
    // 64 passes and 65 fails. On failure the output is left as it was, which is why callers set
    // their variables to 0 first.
    bool Word(uint64_t at, uint32_t* out) const
    {
        if (at + 4 > m_bytes)
            return false;
        *out = LeLoad32(m_data + at);
        return true;
    }
    // The target of the self-relative offset at `at`, holding count records of size bytes.
    bool Target(uint64_t at, uint64_t count, uint64_t size, uint64_t* target) const
    {
        uint32_t offset;
        if (!Word(at, &offset))
            return false;
        *target = at + offset;
        // The count is compared by division, because multiplying it by the size could overflow for
        // a huge count. A size of 0 checks the start alone, and a target right at the end of the
        // file is accepted for an empty list.
        return *target <= m_bytes && (!size || count <= (m_bytes - *target) / size);
    }
    bool Words(uint64_t at, uint32_t count, TArray<uint32_t>* out) const
    {
        uint64_t target;
        if (!Target(at, count, 4, &target))
            return false;
        // The array is sized after the range check, so a corrupt count fails before any memory is
        // requested for it.
        out->SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
            (*out)[i] = LeLoad32(m_data + target + 4 * i);
        return true;
    }
    // A zero-terminated UTF-16 string at a self-relative offset.
    bool String16(uint64_t at, MdlNames* names) const
    {
        uint64_t target;
        if (!Target(at, 0, 0, &target))
            return false;
        TArray<char16_t> text(64);
        for (uint64_t p = target;; p += 2)
        {
            // The length is tested before the next character is read, so the longest accepted
            // string has MAX_PATH - 1 characters and still fits a MAX_PATH buffer with its
            // terminator. A string that runs past the end of the file fails.
            if (p + 2 > m_bytes || text.Count() >= MAX_PATH)
                return false;
            const char16_t c = LeLoad16(m_data + p);
            if (!c)
                break;
            text.Add(c);
        }
        text.Add(0);
        names->Add(text.Ptr());
        return true;
    }
    // Appends the string with its terminator to one shared text and records where it starts: "ab"
    // followed by "c" gives the offsets 0 and 3. The search for the terminator stops at the end of
    // the file.
    bool String8(uint64_t at, TArray<char>* text, TArray<uint32_t>* offsets) const
    {
        uint64_t target;
        if (!Target(at, 0, 0, &target))
            return false;
        const void* zero = memchr(m_data + target, 0, m_bytes - target);
        if (!zero)
            return false;
        offsets->Add(text->Count());
        text->Append((const char*)m_data + target, (unsigned)((const uint8_t*)zero - (m_data + target)) + 1);
        return true;
    }

private:
    const uint8_t* m_data;
    unsigned m_bytes;
};

// Reads the whole effect file into flat lists that refer to each other by index, checking the
// indices used later against their counts. It appends to out, so out must be empty. On failure out
// is left half filled, and ModelEffectsParse clears it.
bool ITexParseEffects(const uint8_t* data, unsigned bytes, ModelEffects* out)
{
    if (bytes < MODEL_EFFECT_HEADER)
        return false;
    ITexEffectReader r(data, bytes);
    uint32_t effectCount = 0, constCount = 0, binaryCount = 0, texCount = 0, colorCount = 0;
    // The results need no check, because the size test above already covers the entire header.
    r.Word(12, &out->flags);
    r.Word(16, &effectCount);
    r.Word(24, &constCount);
    r.Word(32, &binaryCount);
    r.Word(52, &texCount);
    r.Word(60, &colorCount);
    const bool ids = out->flags & MODEL_EFFECTS_ARCHIVE_IDS;
    TArray<uint32_t> keys(16), table(16), entryTable(16), words(16);
    if (!r.Words(20, effectCount, &keys) || !r.Words(28, effectCount, &table) || !r.Words(40, effectCount, &entryTable))
        return false;
    uint64_t at;
    if (!r.Target(28, effectCount, 4, &at))
        return false;
    // The words of these tables are offsets relative to their own place in the file, so the
    // positions of the tables are needed as well as their values.
    const uint64_t tableAt = at;
    if (!r.Target(40, effectCount, 4, &at))
        return false;
    const uint64_t entriesAt = at;
    // Keys must rise strictly, since ModelEffects::Find uses a binary search. Equal neighbours
    // fail too, which rules out duplicates.
    for (uint32_t i = 1; i < effectCount; ++i)
        if (keys[i] <= keys[i - 1])
            return false;
    // Binary keys: archive ids ascending, or paths.
    if (ids)
    {
        if (!r.Words(36, binaryCount, &out->binaryKeyIds))
            return false;
        for (uint32_t i = 1; i < binaryCount; ++i)
            if (out->binaryKeyIds[i] <= out->binaryKeyIds[i - 1])
                return false;
    }
    else
    {
        if (!r.Target(36, binaryCount, 4, &at))
            return false;
        for (uint32_t i = 0; i < binaryCount; ++i)
            if (!r.String16(at + 4 * i, &out->binaryKeyPaths))
                return false;
    }
    // Constants.
    if (!r.Target(8, constCount, 16, &at))
        return false;
    // The multiplication cannot overflow, as the check above has shown that constCount records of
    // 16 bytes fit in the file.
    out->constValues.SetCount(constCount * 4);
    for (uint32_t i = 0; i < constCount * 4; ++i)
    {
        const uint32_t w = LeLoad32(data + at + 4 * i);
        // The word is copied bit for bit into the value, not converted from an integer.
        memcpy(&out->constValues[i], &w, 4);
    }
    if (!r.Target(44, constCount, 4, &at))
        return false;
    for (uint32_t i = 0; i < constCount; ++i)
        if (!r.String8(at + 4 * i, &out->constNameText, &out->constNames))
            return false;
    // Textures and colours.
    if (ids)
    {
        if (!r.Words(56, texCount, &out->textureIds))
            return false;
    }
    else
    {
        if (!r.Target(56, texCount, 4, &at))
            return false;
        for (uint32_t i = 0; i < texCount; ++i)
            if (!r.String16(at + 4 * i, &out->texturePaths))
                return false;
    }
    if (!r.Words(64, colorCount, &out->colors))
        return false;
    // Effects: a layer entry and, per binary key, a binary entry each.
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        uint64_t entry;
        if (!r.Target(tableAt + 4 * e, 1, MODEL_EFFECT_LAYER_ENTRY, &entry))
            return false;
        uint32_t flags = 0, layers = 0;
        r.Word(entry, &flags);
        r.Word(entry + 4, &layers);
        // Layers are limited to what ModelMtlCreate can hold in its fixed arrays.
        if (layers > MODEL_MAX_MTL_SHADERS)
            return false;
        TArray<uint32_t> ops(16), types(16), indices(16), texFlags(16), texArray(16);
        if (!r.Words(entry + 8, layers, &ops) || !r.Words(entry + 12, layers, &types) ||
            !r.Words(entry + 16, layers, &indices) || !r.Words(entry + 20, layers, &texFlags) ||
            !r.Words(entry + 24, layers, &texArray))
            return false;
        // The effect stores where its layers begin in the shared list and how many there are. The
        // last field stays -1 for an effect without binary entries.
        ModelEffect effect = {keys[e], flags, out->layers.Count(), layers, -1};
        for (uint32_t l = 0; l < layers; ++l)
        {
            const uint32_t type = types[l];
            // An index is checked just for the types that point into the file's own colour or
            // texture lists. Other types keep their index as read.
            if (type > MODEL_EFFECT_TEX_NONE || (type == MODEL_EFFECT_TEX_COLOR && indices[l] >= colorCount) ||
                (type == MODEL_EFFECT_TEX_EFFECT && indices[l] >= texCount))
                return false;
            out->layers.Add({(int32_t)ops[l], type, indices[l], texFlags[l], (int32_t)texArray[l]});
        }
        // A zero offset marks an effect that has no binary entries.
        if (entryTable[e] && binaryCount)
        {
            uint64_t first;
            if (!r.Target(entriesAt + 4 * e, binaryCount, MODEL_EFFECT_ENTRY_BYTES, &first))
                return false;
            effect.firstEntry = (int32_t)out->entries.Count();
            // One entry is stored for each binary key, in key order, even when it is not present.
            // The entry for key k is therefore found at firstEntry + k.
            for (uint32_t k = 0; k < binaryCount; ++k)
            {
                const uint64_t b = first + (uint64_t)k * MODEL_EFFECT_ENTRY_BYTES;
                ModelBinaryEntry be = {};
                uint32_t material = 0, textures = 0, params = 0;
                r.Word(b, &material);
                r.Word(b + 4, &textures);
                r.Word(b + 16, &params);
                if (textures > MODEL_MAX_MTL_SHADERS || params > 256)
                    return false;
                if (ids)
                {
                    // With archive ids, a material id of zero means this effect has no material
                    // for the key. With paths, the same word is an offset, and zero stands for no
                    // path.
                    be.present = material != 0;
                    be.materialId = material;
                }
                else if (material)
                {
                    be.pathIndex = out->materialPaths.Count();
                    if (!r.String16(b, &out->materialPaths))
                        return false;
                    be.present = out->materialPaths.Get(be.pathIndex)[0] != 0;
                }
                TArray<uint32_t> tt(16), ti(16), pn(16), pk(16), pv(16);
                if (!r.Words(b + 8, textures, &tt) || !r.Words(b + 12, textures, &ti) || !r.Words(b + 20, params, &pn) ||
                    !r.Words(b + 24, params, &pk) || !r.Words(b + 28, params, &pv))
                    return false;
                be.firstTex = out->entryTexTypes.Count();
                be.texCount = textures;
                for (uint32_t i = 0; i < textures; ++i)
                {
                    // Binary entries accept two texture sources, the effect file or the model. Any
                    // other type rejects the file.
                    if ((tt[i] == MODEL_EFFECT_TEX_EFFECT && ti[i] >= texCount) ||
                        (tt[i] != MODEL_EFFECT_TEX_EFFECT && tt[i] != MODEL_EFFECT_TEX_MODEL))
                        return false;
                    out->entryTexTypes.Add(tt[i]);
                    out->entryTexIndices.Add(ti[i]);
                }
                be.firstParam = out->params.Count();
                be.paramCount = params;
                for (uint32_t i = 0; i < params; ++i)
                {
                    // The name index must lie within the constants, and so must the value index
                    // when the parameter takes its value from a constant. For other kinds the
                    // value is passed on unchecked.
                    if (pn[i] >= constCount || (pk[i] == MODEL_EFFECT_PARAM_CONST && pv[i] >= constCount))
                        return false;
                    out->params.Add({pn[i], pk[i], pv[i]});
                }
                out->entries.Add(be);
            }
        }
        out->effects.Add(effect);
    }
    return true;
}

// Brings a table back to its empty state and can be called on one that is already empty. Textures
// are closed before the lists that hold their handles are cleared.
void ITexTableClear(ModelEffectTable* t)
{
    for (HGrTexture h : t->textures)
        HandleCloseSafe(h);
    for (HGrTexture h : t->colorTextures)
        HandleCloseSafe(h);
    t->textures.Clear();
    t->colorTextures.Clear();
    // Destroying the object and constructing it again in place resets each field, including ones
    // added later, without a list of them here.
    t->effects.~ModelEffects();
    new (&t->effects) ModelEffects();
    t->bytes.Clear();
    t->loaded = false;
}

// Finds the path of a file named inside a model. A path from an archive model is taken as it is,
// and so is an absolute path or one from a model without a folder. Otherwise the path is joined to
// the model's folder, normalized if possible and put in lower case, so that a\b.x naming c.y gives
// a\c.y before normalizing.
void ITexResolve(const char16_t* modelFileName, const char16_t* path, char16_t* out, unsigned outChars)
{
    if (ExtractArchiveFileId(modelFileName, nullptr))
    {
        StrCopy(out, path, outChars);
        return;
    }
    char16_t folder[MAX_PATH];
    PathRemoveFilename(folder, modelFileName, MAX_PATH);
    if (!folder[0] || !PathIsRelative(path))
    {
        StrCopy(out, path, outChars);
        return;
    }
    char16_t joined[MAX_PATH];
    PathAddFilename(joined, folder, path, MAX_PATH);
    if (!PathFromString(out, joined, outChars))
        StrCopy(out, joined, outChars);
    StrLower(out, STR_NO_LIMIT);
}

// Returns a duplicate, because the callers hand the texture on to someone who will close it, while
// the table keeps its own handle.
HGrTexture ITexWhite()
{
    if (!ITex().initialized)
        ModelTexInitialize();
    return HandleDuplicate(ITex().textures[MODEL_TEX_WHITE]);
}

bool ITexPow2(uint32_t v)
{
    // A power of two has a single bit, which subtracting one clears: 64 & 63 is 0, but 48 & 47 is
    // 32. Zero is excluded by the first test.
    return v && !(v & (v - 1));
}

} // namespace

// ---- Effects ----

unsigned ModelEffects::BinaryKeyCount() const
{
    return (flags & MODEL_EFFECTS_ARCHIVE_IDS) ? binaryKeyIds.Count() : binaryKeyPaths.Count();
}

unsigned ModelEffects::TextureCount() const
{
    return (flags & MODEL_EFFECTS_ARCHIVE_IDS) ? textureIds.Count() : texturePaths.Count();
}

// Binary search over the ascending keys. With keys 3, 7 and 9, looking for 8 lands on 9, whose key
// differs, so the result is null. The pointer is valid as long as the effects are not changed or
// reloaded.
const ModelEffect* ModelEffects::Find(uint32_t key) const
{
    const ModelEffect* at = std::lower_bound(effects.begin(), effects.end(), key,
                                             [](const ModelEffect& e, uint32_t k) { return e.key < k; });
    return at != effects.end() && at->key == key ? at : nullptr;
}

// Whatever out held before is dropped, and it is either completely filled or left empty, since a
// failed parse may have stored part of the file.
bool ModelEffectsParse(const uint8_t* data, unsigned bytes, ModelEffects* out)
{
    out->~ModelEffects();
    new (out) ModelEffects();
    if (ITexParseEffects(data, bytes, out))
        return true;
    out->~ModelEffects();
    new (out) ModelEffects();
    return false;
}

ModelEffectTable* ModelGetEffectTable(unsigned table)
{
    ASSERT_TEXT(table < MODEL_EFFECT_TABLES, "table < MODEL_EFFECT_TABLES");
    return &ITex().tables[table];
}

const char16_t* ModelGetArtRoot()
{
    return ITex().artRoot;
}

void ModelEffectsDestroy(unsigned table)
{
    ITexTableClear(ModelGetEffectTable(table));
}

// Replaces one effect table by the contents of a file and creates its textures. The old table is
// cleared first, so after a failure it is empty and not the previous one.
bool ModelEffectsInitialize(unsigned table, const char16_t* fileName)
{
    ModelEffectTable* t = ModelGetEffectTable(table);
    ITexTableClear(t);
    uint8_t* data = nullptr;
    // The order is fixed: the file is loaded, converted in its buffer and then parsed, and the
    // first failure skips the rest.
    if (!AmetLoad(fileName, &t->bytes, &data) || !MdlLoadConvertEffects(data, t->bytes.Count()) ||
        !ModelEffectsParse(data, t->bytes.Count(), &t->effects))
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(fileName, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "ModelEffectsInitialize() failed on file '%S'", display);
        ITexTableClear(t);
        return false;
    }
    t->loaded = true;
    ITexStateRec& s = ITex();
    // The folder for relative texture paths comes from the environment if set there. It must be
    // known before the loop below joins paths to it.
    const char* root = getenv("ArtRoot");
    if (root && *root)
        StrFromUtf8(s.artRoot, root, MODEL_DEFAULT_ART_ROOT_CHARS);
    else
        StrCopy(s.artRoot, u"C:\\art\\", MAX_PATH);
    const ModelEffects& e = t->effects;
    for (unsigned i = 0; i < e.TextureCount(); ++i)
    {
        char16_t name[MAX_PATH];
        if (e.flags & MODEL_EFFECTS_ARCHIVE_IDS)
            FileMakeArchivePath(e.textureIds[i], name);
        else
            PathAddFilename(name, s.artRoot, e.texturePaths.Get(i), MAX_PATH);
        // Each texture takes the slot of its index in the file, since layers and binary entries
        // refer to it by that number. A failed load must not shift the ones behind it.
        t->textures.Add(GrTextureCreateFromFile(name, 0));
    }
    for (uint32_t color : e.colors)
        t->colorTextures.Add(GrTextureCreateSolidColor(&color));
    return true;
}

// Table 0 is filled from an archive id and table 1 from a file name. Both are cleared first, so an
// id of 0 or a null name leaves that table empty.
void ModelSetEffectFiles(uint32_t fileId, const char16_t* fileName)
{
    for (unsigned i = 0; i < MODEL_EFFECT_TABLES; ++i)
        ModelEffectsDestroy(i);
    if (fileId)
    {
        char16_t name[8];
        FileMakeArchivePath(fileId, name);
        ModelEffectsInitialize(0, name);
    }
    if (fileName)
        ModelEffectsInitialize(1, fileName);
}

// ---- Default resources ----

void ModelTexInitialize()
{
    ITexStateRec& s = ITex();
    ASSERT_TEXT(!s.initialized, "!s_texInitialized");
    for (unsigned i = 0; i < MODEL_DEFAULT_TEXTURES; ++i)
        s.textures[i] = GrTextureCreateSolidColor(&MODEL_DEFAULT_COLORS[i]);
    for (unsigned i = 0; i < MODEL_DEFAULT_MATERIALS; ++i)
    {
        const ITexDefaultMtl& d = MODEL_DEFAULT_MTLS[i];
        ModelLayerList list;
        list.count = 1;
        list.textures[0] = s.textures[d.texture];
        list.ops[0] = d.op;
        list.flags[0] = d.texFlags;
        list.texArray[0] = 0;
        // A value of -1 leaves the layer without a texture transform.
        list.transforms[0] = -1;
        s.materials[i] = ModelMtlCreate(list, d.mtlFlags, 0);
    }
    s.glow = GrMaterialProgramCreate(0, sizeof(MODEL_GLOW_TOKENS), MODEL_GLOW_TOKENS, 12, MODEL_GLOW_CONSTANTS);
    s.initialized = true;
}

// May be called when nothing was initialized. Handles are reset as well as closed, and clearing
// the flag lets the next getter create the group again. Effect tables are cleared in either case
// and do not return by themselves.
void ModelTexDestroy()
{
    ITexStateRec& s = ITex();
    if (s.initialized)
    {
        for (HGrTexture& t : s.textures)
        {
            HandleCloseSafe(t);
            t = HGrTexture();
        }
        for (HGrMaterial& m : s.materials)
        {
            HandleCloseSafe(m);
            m = HGrMaterial();
        }
        HandleCloseSafe(s.glow);
        s.glow = HGrMaterialProgram();
        s.initialized = false;
    }
    for (unsigned i = 0; i < MODEL_EFFECT_TABLES; ++i)
        ModelEffectsDestroy(i);
    ModelMtlSetsFreeIdle();
}

bool ModelTexIsInitialized()
{
    return ITex().initialized;
}

// Returns the table's own handle without duplicating it, unlike ITexWhite, so the caller must not
// close it. It stays usable until ModelTexDestroy. The index must be below MODEL_DEFAULT_TEXTURES.
HGrTexture ModelDefaultTexture(unsigned index)
{
    if (!ITex().initialized)
        ModelTexInitialize();
    return ITex().textures[index];
}

HGrMaterial ModelDefaultMaterial(unsigned index)
{
    if (!ITex().initialized)
        ModelTexInitialize();
    return ITex().materials[index];
}

HGrMaterialProgram ModelGlowProgram()
{
    if (!ITex().initialized)
        ModelTexInitialize();
    return ITex().glow;
}

int ModelGetHighQualityShaders()
{
    return ITex().highQuality;
}

// The value is reduced to 0 or 1 first, so that setting 5 after 1 counts as no change.
void ModelSetHighQualityShaders(int on)
{
    on = on ? 1 : 0;
    if (on == ITex().highQuality)
        return;
    // Idle material sets were built for the old setting and are dropped so they are not picked up
    // again. Sets still in use stay as they are.
    ModelMtlSetsFreeIdle();
    ITex().highQuality = on;
}

int ModelTexGetMode()
{
    return ITex().lowMode;
}

void ModelTexSetMode(int on)
{
    ITex().lowMode = on ? 1 : 0;
}

// Counts nested requests, so each enabling call needs a matching disabling one. Two enables and
// one disable leave a depth of 1.
void ModelSetSyncLoad(int enable)
{
    ITex().syncDepth += enable ? 1 : -1;
}

int32_t ModelGetSyncLoadDepth()
{
    return ITex().syncDepth;
}

// ---- Loaders ----

void ModelResolvePath(const char16_t* modelFileName, const char16_t* path, char16_t* out, unsigned outChars)
{
    ITexResolve(modelFileName, path, out, outChars);
}

HGrTexture ModelTexLoad(const char16_t* modelFileName, const char16_t* texturePath, int cube, uint32_t textureFlags)
{
    char16_t path[MAX_PATH];
    ITexResolve(modelFileName, texturePath, path, MAX_PATH);
    if (cube)
        return HGrTexture(GrTextureCubeCreateFromFile(path, textureFlags).rec);
    return GrTextureCreateFromFile(path, textureFlags);
}

HGrMaterial ModelMtlLoadFile(const char16_t* modelFileName, const char16_t* materialPath, unsigned textureCount,
                             const HGrTexture* textures, unsigned transformCount, const uint32_t* transforms,
                             uint32_t materialFlags)
{
    char16_t path[MAX_PATH];
    ITexResolve(modelFileName, materialPath, path, MAX_PATH);
    // The flag is added at load time, so a later change of the quality setting does not reach
    // materials already loaded.
    if (!ITex().highQuality)
        materialFlags |= MODEL_LOW_QUALITY_MTL;
    return GrMaterialCreateFromFile(path, textureCount, textures, transformCount, transforms, materialFlags);
}

// Tints the smaller levels of a block-compressed texture so that the level in use can be seen:
// level 1 red, level 2 green, the others blue. Level 0 keeps its colours. The result is the number
// of levels up to the point where a side would shrink to zero.
unsigned ModelTexRecolorMips(void** levels, unsigned format, unsigned width, unsigned height, unsigned levelCount)
{
    const unsigned blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    unsigned walked = 1;
    for (unsigned level = 1; level < levelCount; ++level)
    {
        width >>= 1;
        height >>= 1;
        // A 16 by 4 texture has levels of 8 by 2 and 4 by 1, and the next would be 2 by 0, so the
        // walk stops with 3 levels.
        if (!width || !height)
            break;
        // Counted before the size test, so tiny levels are part of the result even though they are
        // not tinted. For 16 by 16 with 5 levels, 8 by 8 and 4 by 4 are tinted, 2 by 2 and 1 by 1
        // are not, and 5 is returned.
        walked = level + 1;
        if (width * height <= 15)
            continue;
        // Endpoint colours in 5:6:5 format. The second is slightly smaller than the first, so the
        // two have a definite order, which the DXT1 case below depends on.
        const uint16_t hi = level == 1 ? 0xF800 : level == 2 ? 0x07E0 : 0x001F;
        const uint16_t lo = level == 1 ? 0xF000 : level == 2 ? 0x07D0 : 0x001E;
        uint8_t* p = (uint8_t*)levels[level];
        const unsigned blocks = width * height / 16;
        for (unsigned b = 0; b < blocks; ++b, p += blockBytes)
        {
            if (format == GR_FORMAT_DXT1)
            {
                // In DXT1 the order of the two endpoints selects between four colours and three
                // colours with transparency. The new endpoints are stored in the order of the old
                // ones, so transparent texels stay transparent.
                const bool fourColor = LeLoad16(p) > LeLoad16(p + 2);
                LeStore16(p, fourColor ? hi : lo);
                LeStore16(p + 2, fourColor ? lo : hi);
            }
            else
            {
                // DXT3 and DXT5 blocks begin with 8 bytes of alpha, so the colour endpoints are at
                // 8 and 10 and the alpha is left alone.
                LeStore16(p + 8, hi);
                LeStore16(p + 10, lo);
            }
        }
    }
    return walked;
}

// Loads a texture with its levels tinted by ModelTexRecolorMips. An unresolved path, a failed
// load, sides that are not powers of two or a format other than the three DXT ones give the white
// texture instead. In each case the caller owns the returned handle.
HGrTexture ModelTexLoadMipView(const char16_t* modelFileName, const char16_t* texturePath)
{
    char16_t path[MAX_PATH];
    ITexResolve(modelFileName, texturePath, path, MAX_PATH);
    if (!path[0])
        return ITexWhite();
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (!GrImageLoadFromFile(path, &bits, nullptr, &format, &dims, &levels))
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(path, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "MdlTex: can't load texture '%S'", display);
        return ITexWhite();
    }
    if (!ITexPow2(dims.x) || !ITexPow2(dims.y))
    {
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(path, display, FILE_DISPLAY_NAME_CHARS);
        LogMsg(LOG_ERROR, "MdlTex: Invalid texture dimensions for '%S'", display);
        // Once the image is loaded, each early return has to free it. On the normal path below,
        // ownership passes to the texture, so it must not be freed there.
        GrImageFree(bits);
        return ITexWhite();
    }
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5)
    {
        GrImageFree(bits);
        return ITexWhite();
    }
    const unsigned walked = ModelTexRecolorMips(bits, format, dims.x, dims.y, GrImageCalcLevelCount(dims));
    (void)MODEL_MIP_WHITE_FLAGS;
    return GrTextureCreate(bits, format, dims, walked, GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
}

HGrTexture ModelTexCreatePlaceholder(uint32_t textureFlags)
{
    void** bits = GrImageAlloc(GR_FORMAT_DXT1, {4, 4}, 3, nullptr);
    // The levels of 4 by 4, 2 by 2 and 1 by 1 each take one whole 8-byte block, so the same bytes
    // can be copied into all three.
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    for (unsigned level = 0; level < 3; ++level)
        memcpy(bits[level], block, 8);
    return GrTextureCreate(bits, GR_FORMAT_DXT1, {4, 4}, 3,
                           textureFlags | GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
}

// Also brings back the settings that ModelTexDestroy leaves alone, so that one test does not
// affect the next.
void ModelTexResetForTests()
{
    ModelTexDestroy();
    ITex().highQuality = 0;
    ITex().lowMode = 0;
    ITex().syncDepth = 0;
    ITex().artRoot[0] = 0;
}

// Creates a material from a layer list, which may have at most MODEL_MAX_MTL_SHADERS layers. The
// flags are copied first, because the list belongs to the caller and the quality setting may alter
// them.
HGrMaterial ModelMtlCreate(const ModelLayerList& list, uint32_t materialFlags, uint32_t sortOrder)
{
    uint32_t flags[MODEL_MAX_MTL_SHADERS];
    for (unsigned i = 0; i < list.count; ++i)
    {
        flags[i] = list.flags[i];
        if (ITex().highQuality && (flags[i] & MODEL_HQ_TEXFLAGS) == MODEL_HQ_TEXFLAGS)
        {
            // Bit 0x2 is exchanged for 0x4 and the other bits stay, so 0x400062 becomes 0x400064.
            // One such layer is enough to set the extra flag for the whole material.
            flags[i] = (flags[i] & ~0x2u) | 0x4u;
            materialFlags |= 0x2000;
        }
    }
    return GrMaterialCreate(list.count, list.textures, list.ops, flags, list.texArray, list.transforms, materialFlags,
                            sortOrder);
}
