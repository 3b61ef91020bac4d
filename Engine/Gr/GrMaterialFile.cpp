// Material files: loading by name (asynchronous, shared per name), embedded data (shared by
// content), the binary shader over a file's bytes, and the resolution that checks the file
// against the textures and transforms the caller supplied.
//
// Every read of file data stays inside the data: chunks whose byte count runs past the end end
// the chunk walk, a short "GRMT" counts as missing, and a "GRSN" whose arrays leave the chunk,
// whose layers name textures or transforms that were not supplied, whose untextured layers lack
// the op argument that stands for their texture, or whose layers form a group larger than the
// stage compiler's 32-layer masks, disables the material with a logged error.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr uint32_t BINARY_MATERIAL_INVALID_FLAGS = GR_MATERIAL_INVALID_FOR_FILES;
constexpr unsigned MAX_GROUP_LAYERS = 32;

class CGrMaterialData;

// The load state of one named file. The record pointer carries no reference; ownership runs the
// other way, as the record deletes this object through m_file once GrMaterialCreateFromFile has
// attached it.
struct CGrMaterialFile
{
    std::u16string name;
    HFile file;
    bool pending = true;
    CGrMaterialData* record = nullptr;
};

// Holds plain pointers without references. An entry must be erased before its file object is
// deleted, or the next creation by that name would follow a dangling pointer.
std::unordered_map<std::u16string, CGrMaterialFile*>& FilesByName()
{
    static std::unordered_map<std::u16string, CGrMaterialFile*> table;
    return table;
}
std::vector<CGrMaterialFile*>& Pending()
{
    static std::vector<CGrMaterialFile*> list;
    return list;
}
std::unordered_map<std::string, CGrMaterialData*>& EmbeddedByContent()
{
    static std::unordered_map<std::string, CGrMaterialData*> table;
    return table;
}

// Does no harm when the file is not listed, so every path that ends a load can call it.
void LeavePending(CGrMaterialFile* file)
{
    auto& list = Pending();
    list.erase(std::remove(list.begin(), list.end(), file), list.end());
    file->pending = false;
}

// The contents behind one file name or one embedded block. Binary shaders hold the references, so
// when the last shader goes, the record leaves its table and the next request for the name loads
// the file again.
class CGrMaterialData final : public CRefObject
{
public:
    ~CGrMaterialData() override
    {
        if (m_data)
            m_data->DecRef();
        if (m_file)
            DestroyFile();
        if (m_embedded)
            EmbeddedByContent().erase(m_content);
    }

    // Copies the bytes, so the caller may release its buffer at once. A count of zero still stores
    // a data object: non-null but empty data means the load is over and yielded nothing, and
    // FindChunk then finds no chunk.
    void SetData(const void* bytes, unsigned count)
    {
        GrShaderData* data = new GrShaderData;
        data->kind = GR_SHADER_DATA_BINARY;
        data->bytes.SetCount(count);
        if (count)
            memcpy(data->bytes.Ptr(), bytes, count);
        data->IncRef();
        if (m_data)
            m_data->DecRef();
        m_data = data;
    }

    void DestroyFile()
    {
        CGrMaterialFile* file = m_file;
        m_file = nullptr;
        // The pending list and the name table are left before the delete, since both hold this
        // pointer and the erase needs the name.
        LeavePending(file);
        FilesByName().erase(file->name);
        if (file->file)
            HandleClose(file->file);
        delete file;
    }

    GrShaderData* m_data = nullptr;
    CGrMaterialFile* m_file = nullptr;
    // Filled from the "GRMT" chunk by IGrMaterialResolve, not by the load; zero until then.
    uint32_t m_levelMask[4] = {};
    bool m_embedded = false;
    std::string m_content;
};

// The display name of a file: "%#08x" of an archive file id, else the path.
std::u16string DisplayName(const std::u16string& name)
{
    const uint32_t fileId = ExtractArchiveFileId(name.c_str(), nullptr);
    if (!fileId)
        return name;
    char text[16];
    // The width of 8 includes the "0x", so id 0x2f1 gives "0x0002f1". The longest result, ten
    // characters, fits the buffer.
    snprintf(text, sizeof text, "%#08x", fileId);
    return std::u16string(text, text + strlen(text));
}

// 1 when done or still pending without blocking, 0 when the file was not found.
int PollFile(CGrMaterialFile* file, bool blocking)
{
    // A finished load, good or failed, is never repeated by polling.
    if (!file->pending)
        return 1;
    CGrMaterialData* record = file->record;
    if (!file->file)
    {
        file->file = FileOpen(file->name.c_str(), FILE_OPEN_READ, nullptr);
        if (!file->file)
        {
            LeavePending(file);
            record->SetData(nullptr, 0);
            // A missing archive file counts as done without a message: the record stays registered
            // with empty data, and resolution disables its materials. A missing path is logged and
            // reported as 0, so the creator can drop the name.
            if (ExtractArchiveFileId(file->name.c_str(), nullptr))
                return 1;
            LogMsg(LOG_ERROR, "Material '%S' file not found", DisplayName(file->name).c_str());
            return 0;
        }
        // Creation has already listed the file, so it is removed before being added again; the
        // pending count would otherwise include it twice.
        auto& list = Pending();
        list.erase(std::remove(list.begin(), list.end(), file), list.end());
        list.push_back(file);
    }
    if (!blocking && !FileIsReady(file->file))
        return 1;
    unsigned bytes = 0;
    const uint8_t* contents = (const uint8_t*)FileLockData(file->file, &bytes);
    const char* problem = nullptr;
    // Eight bytes cover the signature and the version word. Testing the length first keeps the two
    // later reads inside the data.
    if (!contents || bytes < 8)
        problem = "No or insufficient data";
    else if (memcmp(contents, "AMAT", 4) != 0)
        problem = "Incorrect signature";
    else if (LeLoad32(contents + 4) != 4)
        problem = "Incorrect version";
    if (problem)
    {
        LogMsg(LOG_ERROR, "Failed to load material from '%S': %s", DisplayName(file->name).c_str(),
               problem);
        // A malformed file also ends as empty data and returns 1. The name stays known, so the
        // file is not read again for each new material.
        record->SetData(nullptr, 0);
    }
    else
        record->SetData(contents, bytes);
    // The record has its own copy by now, so the lock and the handle can go. Clearing the handle
    // keeps DestroyFile from closing it a second time.
    FileUnlockData(file->file, contents);
    HandleClose(file->file);
    file->file = HFile();
    LeavePending(file);
    return 1;
}

// Completes a pending load of the record's file.
void CompleteLoad(CGrMaterialData* record)
{
    // May block until the file is read. Afterwards m_data is never null, which IGrMaterialResolve
    // asserts.
    if (record->m_file && record->m_file->pending && !PollFile(record->m_file, true))
        record->SetData(nullptr, 0);
    if (!record->m_data)
        record->SetData(nullptr, 0);
}

// A null id means the chunk was not found.
struct Chunk
{
    const uint8_t* id = nullptr; // the chunk's id, its payload 8 bytes on
    uint32_t size = 0;
};

// Returns the first chunk with the id. Chunks start after the 8-byte file header and follow each
// other without padding: a chunk at 8 with a size of 24 is followed by one at 8 + 8 + 24 = 40.
Chunk FindChunk(const GrShaderData* data, const char* id)
{
    Chunk chunk;
    const unsigned bytes = data ? data->bytes.Count() : 0;
    // The file header and one chunk header take 16 bytes, so anything shorter holds no chunk. Null
    // data counts as zero bytes.
    if (bytes < 16)
        return chunk;
    const uint8_t* base = data->bytes.Ptr();
    uint64_t offset = 8;
    while (offset + 8 <= bytes)
    {
        const uint32_t size = LeLoad32(base + offset + 4);
        // The sum is made in 64 bits, so a huge size cannot wrap round and pass the test.
        if (offset + 8 + size > bytes)
            break;
        if (memcmp(base + offset, id, 4) == 0)
        {
            chunk.id = base + offset;
            chunk.size = size;
            return chunk;
        }
        offset += 8 + (uint64_t)size;
    }
    return chunk;
}

// Indexed by the op code in the file. Codes 0 to 5 keep their value, 6 to 14 move up by one, and
// 15 becomes 6.
constexpr int32_t s_fileOps[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};

// Moves the file's flag bits to their places in the engine's layout, then drops contradictory
// combinations. File flags 0x200005 give 0x1, 0x4 from the high bit and 0x8 from the shifted 0x4,
// so 0xD before the checks below.
uint32_t MapLayerFlags(uint32_t file)
{
    uint32_t flags = file & 0x3;
    if (file & 0x200000)
        flags |= 0x4;
    flags |= (file & 0x7FFC) << 1; // 0x4 .. 0x4000 to the next higher bit
    if (file & 0x10000)
        flags |= 0x20000;
    if (file & 0x20000)
        flags |= 0x40000;
    if (file & 0x100000)
        flags |= 0x200000;
    // A layer can have one op argument. With several set none is preferred and all are cleared, as
    // are the colour or alpha bits when their whole mask is set.
    if (__builtin_popcount(flags & GR_TEXFLAG_OP_ARG_MASK) > 1)
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        flags &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        flags &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    // The op argument and the 0x78 bits only count together. These two tests come last because the
    // checks above may have cleared either half, and the other half must then go too.
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~0x78u;
    if (!(flags & 0x78))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    return flags;
}

// The layers of a "GRSN" chunk, mapped to the vocabulary.
struct Layers
{
    // The vectors run in parallel, with entry i of each describing layer i.
    std::vector<int32_t> ops, texArray, texTransform, texIndex;
    std::vector<uint32_t> flags;
};

// Empty text on success, else what is wrong.
const char* ReadLayers(const Chunk& chunk, Layers* layers)
{
    const uint8_t* payload = chunk.id + 8;
    // The header is the layer count and five array offsets of four bytes each, 24 in all.
    if (chunk.size < 24)
        return "header outside the chunk";
    const uint32_t n = LeLoad32(payload);
    if (!n)
        return "no layers";
    const uint8_t* arrays[5];
    for (int k = 0; k < 5; ++k)
    {
        const uint64_t field = 4 + 4 * (uint64_t)k;
        // Each offset counts from its own field. The first field lies at 4, so a stored 20 puts
        // its array at 24, right behind the header; with two layers the next array starts at 32,
        // and its field at 8 stores 24.
        const uint64_t start = field + LeLoad32(payload + field); // self-relative
        // Computed in 64 bits so that neither a large offset nor a large count wraps. It also
        // limits the count to what the chunk can hold, which bounds the vectors filled below.
        if (start + 4 * (uint64_t)n > chunk.size)
            return "layer array outside the chunk";
        arrays[k] = payload + start;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t code = LeLoad32(arrays[0] + 4 * i);
        // An unknown op code turns into a plain load instead of refusing the file.
        layers->ops.push_back(code < 16 ? s_fileOps[code] : GR_TEXOP_LOAD);
        int32_t array = (int32_t)LeLoad32(arrays[1] + 4 * i);
        // Values below -3 become -2, so -7 is stored as -2 while -3 stays.
        if (array < -3)
            array = -2;
        layers->texArray.push_back(array);
        layers->texTransform.push_back((int32_t)LeLoad32(arrays[2] + 4 * i));
        layers->flags.push_back(MapLayerFlags(LeLoad32(arrays[3] + 4 * i)));
        layers->texIndex.push_back((int32_t)LeLoad32(arrays[4] + 4 * i));
        // Returning here leaves the vectors partly filled, so callers must not use them unless the
        // text is empty.
        if ((layers->flags.back() & GR_TEXFLAG_TEXTURE_IDENTITY) &&
            !(layers->flags.back() & GR_TEXFLAG_OP_ARG_MASK))
            return "a layer without texture has no op argument";
    }
    return "";
}

// A shader whose stages are not stored but built from the file's layers each time a pass is asked
// for. Shaders are shared through Binaries, and each holds a reference on the record whose bytes
// it reads.
class CGrShaderBinary final : public CGrShader
{
public:
    ~CGrShaderBinary() override
    {
        // Only a shader entered in the table has a key. The duplicate that MakeBinaryShader throws
        // away has none, so deleting it leaves the shared shader's entry in place.
        if (!m_key.empty())
            Binaries().erase(m_key);
        m_record->DecRef();
    }

    static std::unordered_map<std::string, CGrShaderBinary*>& Binaries()
    {
        static std::unordered_map<std::string, CGrShaderBinary*> table;
        return table;
    }

    int GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* stageDefs,
                uint32_t* lastPass) override
    {
        // This does not wait for a pending file: without data there is no chunk, and the pass is
        // reported as 0.
        const Chunk chunk = FindChunk(m_record->m_data, "GRSN");
        if (!chunk.id)
            return 0;
        Layers layers;
        if (*ReadLayers(chunk, &layers))
            return 0;
        const unsigned n = (unsigned)layers.ops.size();
        // Has to come before the pass is built, as the stage compiler keeps its layers in 32-bit
        // masks.
        if (GrStageLargestGroup(n, layers.ops.data(), layers.flags.data()) > MAX_GROUP_LAYERS)
            return 0;
        GrStageBuildPass(n, layers.ops.data(), layers.flags.data(), pass, stageCount, stageDefs,
                         lastPass);
        std::vector<GrShaderLayer> table(n);
        // The transform is left at -1 for the shared completion step; the loop below sets the real
        // one through this shader's own map.
        for (unsigned i = 0; i < n; ++i)
            table[i] = {layers.ops[i], layers.texArray[i], -1, layers.flags[i]};
        IGrShaderCompleteLayered(stageDefs, stageCount[pass], table.data(), n);
        for (unsigned s = 0; s < stageCount[pass]; ++s)
        {
            DdiStageDef& def = stageDefs[s];
            if (def.alphaOp == GR_TEXOPS || def.texLayer < 0)
                continue;
            // At this point texLayer is a layer number. It is read before being replaced by that
            // layer's texture index: a stage on layer 2 whose texIndex is 0 ends up with texLayer
            // 0.
            const unsigned layer = (unsigned)def.texLayer;
            def.texLayer = layers.texIndex[layer];
            def.texTransform = -1;
            // The -1 for no transform must be tested before masking, as its low byte would look
            // like index 255.
            if (layers.texTransform[layer] != -1)
            {
                // Only the low byte selects from the caller's map: with a map of {4, 5}, a stored
                // 1 gives transform 5, and so does 0x101.
                const uint32_t index = (uint32_t)layers.texTransform[layer] & 0xFF;
                if (index >= m_texTransform.Count())
                    return 0;
                def.texTransform = (int32_t)m_texTransform[index];
            }
        }
        return 1;
    }

    uint32_t GetLevelMask(uint32_t level) override
    {
        // May block on the file. The masks themselves are written when a material is resolved, and
        // levels from 4 up report every bit set.
        CompleteLoad(m_record);
        return level < 4 ? m_record->m_levelMask[level] : 0xFFFFFFFF;
    }

    int IsBinary() override { return 1; }

    CGrMaterialData* m_record = nullptr; // reference held
    TArray<uint32_t> m_texTransform;
    std::string m_key;
};

// Depends on the material flags alone, so IGrMaterialResolve can compute the same value again and
// compare it. Material flags 0x41 give 0x2 and 0x100, together 0x102.
uint32_t BinaryFlags(uint32_t materialFlags)
{
    uint32_t flags = 0;
    if (materialFlags & 0x80)
        flags |= DDI_SHADER_CULL_NONE;
    if (materialFlags & 0x1)
        flags |= 0x2;
    if (materialFlags & 0x40)
        flags |= 0x100;
    if (materialFlags & 0x20)
        flags |= 0x80;
    if (materialFlags & 0x4000)
        flags |= 0x1000;
    return flags;
}

uint32_t GrmtFlags(uint32_t bits)
{
    uint32_t flags = 0;
    if (bits & 0x1)
        flags |= DDI_SHADER_BUMP_ENV;
    // Either of the two bits is enough.
    if (bits & 0x6)
        flags |= DDI_SHADER_USES_DIFFUSE;
    // This includes the bit that 0x40 sets alone, so 0x48 gives the same 0x300000 as 0x8.
    if (bits & 0x8)
        flags |= 0x300000;
    if (bits & 0x10)
        flags |= DDI_SHADER_WIREFRAME;
    if (bits & 0x20)
        flags |= DDI_SHADER_USES_CONSTANT;
    if (bits & 0x40)
        flags |= 0x100000;
    if (bits & 0x80)
        flags |= DDI_SHADER_TRANSLUCENT;
    if (bits & 0x100)
        flags |= DDI_SHADER_ORDER_DEPENDENT;
    return flags;
}

// Returns the one shader for this record, render-target mask, transform list and creation flags,
// with a reference for the caller. Flags outside GR_SHADER_CREATION_MASK do not tell shaders
// apart, so a shared result may carry other flags than those asked for.
CGrShaderBinary* MakeBinaryShader(CGrMaterialData* record, uint32_t renderTargetMask,
                                  const uint32_t* texTransform, unsigned texTransformCount,
                                  uint32_t flags)
{
    CGrShaderBinary* shader = new CGrShaderBinary;
    record->IncRef();
    shader->m_record = record;
    shader->m_renderTargetMask = renderTargetMask;
    for (unsigned i = 0; i < texTransformCount; ++i)
        shader->m_texTransform.Add(texTransform[i]);
    shader->m_flags = flags;
    std::string key;
    const uint32_t masked = flags & GR_SHADER_CREATION_MASK;
    key.append((const char*)&masked, 4);
    // The record's address serves as its identity. It cannot be reused while the entry exists,
    // because the shader in the table holds a reference on the record.
    key.append((const char*)&record, sizeof record);
    key.append((const char*)&renderTargetMask, 4);
    // The list is the only part of varying length and comes last, so different inputs cannot build
    // the same key.
    key.append((const char*)texTransform, (size_t)texTransformCount * 4);
    auto& table = CGrShaderBinary::Binaries();
    auto found = table.find(key);
    if (found != table.end())
    {
        // Deleting the duplicate also gives back the record reference it took above.
        delete shader;
        found->second->IncRef();
        return found->second;
    }
    shader->m_key = key;
    table[key] = shader;
    IGrShaderRegister(shader);
    // Set again after registration, so that the shader starts with exactly the flags passed in.
    shader->m_flags = flags;
    uint32_t range = 0;
    // The range is the highest index plus one: {0, 3, 1} gives 4 and an empty list 0.
    for (unsigned i = 0; i < texTransformCount; ++i)
        range = std::max(range, texTransform[i] + 1);
    shader->m_texTransformRange = range;
    shader->IncRef();
    return shader;
}

HGrMaterial MakeBinaryMaterial(CGrMaterialData* record, unsigned textureCount,
                               const HGrTexture* texture, unsigned texTransformCount,
                               const uint32_t* texTransform, uint32_t materialFlags)
{
    TArray<CIGrTexture*> objects;
    uint32_t renderTargetMask;
    // The render-target mask found here becomes part of the shader's key, so the textures have to
    // be resolved before the shader is made.
    IGrMaterialResolveTextures(textureCount, texture, &objects, &renderTargetMask);
    CGrMaterialTextures* textures = IGrMaterialMakeTextures(objects.Count(), objects.Ptr());
    ASSERT_TEXT(!(materialFlags & BINARY_MATERIAL_INVALID_FLAGS), "!(materialFlags & invalidFlags)");
    CGrShaderBinary* shader = MakeBinaryShader(record, renderTargetMask, texTransform,
                                               texTransformCount, BinaryFlags(materialFlags));
    // Takes over both references, so nothing is released here. The sort order is provisional;
    // IGrMaterialResolve replaces it with the one from the file.
    CGrMaterial* material = IGrMaterialMake(textures, shader, materialFlags, GR_SORT_OPAQUE_DEFAULT);
    return IGrMaterialHandle(material);
}

// Indexed by the sort code in the file: code 4 gives sort order 7. Codes from 12 up are not in the
// table, and the caller must test for them.
constexpr uint32_t s_sortCodes[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};

void Disable(CGrMaterial* material)
{
    // A refused material also counts as resolved, so its file is not checked and logged again on
    // every use.
    material->m_enabled = 0;
    material->m_resolved = 1;
}

} // namespace

HGrMaterial GrMaterialCreateFromData(unsigned bytes, const void* data, unsigned textureCount,
                                     const HGrTexture* texture, unsigned texTransformCount,
                                     const uint32_t* texTransform, uint32_t materialFlags)
{
    ASSERT_TEXT(bytes && data, "bytes && data");
    ASSERT_TEXT(!textureCount || texture, "!textureCount || texture");
    // The whole content is the key, so equal bytes at different addresses share one record.
    std::string content((const char*)data, bytes);
    CGrMaterialData* record;
    auto found = EmbeddedByContent().find(content);
    if (found != EmbeddedByContent().end())
        record = found->second;
    else
    {
        record = new CGrMaterialData;
        record->SetData(data, bytes);
        record->m_embedded = true;
        // The record keeps the content because its destructor needs it to erase the table entry.
        record->m_content = content;
        EmbeddedByContent()[content] = record;
    }
    // Holds the record until the new shader has its own reference; a new record would otherwise
    // have no owner.
    record->IncRef();
    HGrMaterial handle =
        MakeBinaryMaterial(record, textureCount, texture, texTransformCount, texTransform, materialFlags);
    record->DecRef();
    // The data is already in memory, so the material is checked at once instead of on first use.
    IGrMaterialResolve(IGrMaterialFromHandle(handle));
    return handle;
}

HGrMaterial GrMaterialCreateFromFile(const char16_t* filename, unsigned textureCount,
                                     const HGrTexture* texture, unsigned texTransformCount,
                                     const uint32_t* texTransform, uint32_t materialFlags)
{
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(!textureCount || texture, "!textureCount || texture");
    ASSERT_TEXT(!texTransformCount || texTransform, "!texTransformCount || texTransform");
    CGrMaterialData* record;
    CGrMaterialFile* newFile = nullptr;
    auto found = FilesByName().find(filename);
    // A known name reuses its record whether the file is read, pending or failed.
    if (found != FilesByName().end())
        record = found->second->record;
    else
    {
        record = new CGrMaterialData;
        newFile = new CGrMaterialFile;
        newFile->name = filename;
        newFile->record = record;
        FilesByName()[newFile->name] = newFile;
        Pending().push_back(newFile);
    }
    record->IncRef();
    HGrMaterial handle =
        MakeBinaryMaterial(record, textureCount, texture, texTransformCount, texTransform, materialFlags);
    if (newFile)
    {
        // The path was not found. Dropping the name lets a later creation try again, while this
        // material keeps its record with empty data.
        if (!PollFile(newFile, false))
        {
            LeavePending(newFile);
            FilesByName().erase(newFile->name);
            delete newFile;
        }
        else
        {
            ASSERT_TEXT(!record->m_file, "!m_file");
            // From here on the record owns the file object and destroys it along with itself.
            record->m_file = newFile;
        }
    }
    record->DecRef();
    return handle;
}

void GrMaterialPollFiles()
{
    // Walks a copy, because PollFile removes and re-adds entries in the list while it runs.
    std::vector<CGrMaterialFile*> list = Pending();
    for (CGrMaterialFile* file : list)
        if (!PollFile(file, false))
            file->record->SetData(nullptr, 0);
}

unsigned GrMaterialGetPendingFileCount()
{
    return (unsigned)Pending().size();
}

// Checks the file against what the caller supplied, then sets the sort order and shader flags from
// it. May block on a pending load. Every way out leaves the material resolved, either ready for
// use or disabled.
void IGrMaterialResolve(CGrMaterial* material)
{
    if (material->m_resolved || !material->m_shader->IsBinary())
        return;
    CGrShaderBinary* shader = static_cast<CGrShaderBinary*>(material->m_shader);
    CGrMaterialData* record = shader->m_record;
    CompleteLoad(record);
    ASSERT_TEXT(record->m_data, "m_data");
    const std::u16string name = record->m_file ? DisplayName(record->m_file->name) : u"embedded";

    const Chunk grmt = FindChunk(record->m_data, "GRMT");
    // The 24 bytes are four single-byte fields, two 16-bit words and four 32-bit level masks.
    // Files that failed to load end here too, as their empty data has no chunks.
    if (!grmt.id || grmt.size < 24)
    {
        Disable(material);
        return;
    }
    const uint8_t* header = grmt.id + 8;
    const uint32_t texArrayRange = header[0], textures = header[1], texTransformRange = header[2];
    const uint32_t sortCode = header[3], shaderBits = LeLoad16(header + 4), types = LeLoad16(header + 6);
    if (texArrayRange > 8)
    {
        LOG_ONCE(LOG_DEBUG, "Material texArrayRange %u invalid.", texArrayRange);
        Disable(material);
        return;
    }
    if (texTransformRange > 8)
    {
        LOG_ONCE(LOG_DEBUG, "Material texTransformRange %u invalid.", texTransformRange);
        Disable(material);
        return;
    }
    const uint32_t grmtFlags = GrmtFlags(shaderBits);
    // The shader may be shared, but only among materials over the same record, so each of them
    // adds the same bits.
    shader->m_flags |= grmtFlags;
    shader->m_texArrayRange = texArrayRange;
    for (int level = 0; level < 4; ++level)
        record->m_levelMask[level] = LeLoad32(header + 8 + 4 * level);

    const uint32_t given = material->m_textures->m_texture.Count();
    if (given != textures)
    {
        LOG_ONCE(LOG_DEBUG, "Material expected %u textures but got %u.", textures, given);
        // Too few textures disable the material, too many are only logged: where 4 are expected, 3
        // are refused and 5 accepted.
        if (given < textures)
        {
            Disable(material);
            return;
        }
    }
    const uint32_t cubeMask = material->m_textures->m_cubeMask;
    // A mismatch between 2-D and cube textures is only logged; the material stays enabled.
    if (cubeMask != types)
    {
        if (record->m_file)
            LOG_ONCE(LOG_ERROR, "Material '%S' texture types 0x%x don't match collage 0x%x!",
                     name.c_str(), types, cubeMask);
        else
            LOG_ONCE(LOG_ERROR, "Embedded material texture types 0x%x don't match collage 0x%x!",
                     types, cubeMask);
    }
    const uint32_t transforms = shader->m_texTransform.Count();
    if (transforms != texTransformRange)
    {
        LOG_ONCE(LOG_DEBUG, "Material %S expected %u texture transform indices but got %u.",
                 name.c_str(), texTransformRange, transforms);
        // As with the textures, only a shortage is fatal.
        if (transforms < texTransformRange)
        {
            Disable(material);
            return;
        }
    }

    // The layer description must be readable and compilable with what was supplied.
    const Chunk grsn = FindChunk(record->m_data, "GRSN");
    // A file without this chunk stays enabled, but GetPass has no layers to build from and returns
    // 0.
    if (grsn.id)
    {
        Layers layers;
        const char* problem = ReadLayers(grsn, &layers);
        if (!*problem &&
            GrStageLargestGroup((unsigned)layers.ops.size(), layers.ops.data(), layers.flags.data()) >
                MAX_GROUP_LAYERS)
            problem = "a layer group of more than 32 layers";
        // Stops at the first problem, and does not start if reading failed, since the vectors may
        // then have different lengths.
        for (size_t i = 0; !*problem && i < layers.ops.size(); ++i)
        {
            // Compared with the number of textures supplied, not the number the file declares, as
            // this is the set the index will be used on.
            if (layers.texIndex[i] < 0 || (uint32_t)layers.texIndex[i] >= given)
                problem = "a layer names a texture that was not supplied";
            else if (layers.texTransform[i] != -1 &&
                     ((uint32_t)layers.texTransform[i] & 0xFF) >= transforms)
                problem = "a layer names a texture transform that was not supplied";
        }
        if (*problem)
        {
            LogMsg(LOG_ERROR, "Material %S layers refused: %s.", name.c_str(), problem);
            Disable(material);
            return;
        }
    }

    material->m_sortOrder = sortCode < 12 ? s_sortCodes[sortCode] : GR_SORT_OPAQUE_DEFAULT;
    ASSERT_TEXT(!(material->m_flags & BINARY_MATERIAL_INVALID_FLAGS), "!(materialFlags & invalidFlags)");
    // A shared shader can differ from this in the flags that its key leaves out, so the comparison
    // is with what this material needs.
    const uint32_t wanted = BinaryFlags(material->m_flags) | grmtFlags;
    if (shader->m_flags != wanted)
    {
        // Looked up without the file's own flags, as at creation, so that the key matches; they
        // are added afterwards. If the lookup returns the same shader, the new reference and the
        // release below cancel out.
        CGrShaderBinary* replacement =
            MakeBinaryShader(record, shader->m_renderTargetMask, shader->m_texTransform.Ptr(),
                             shader->m_texTransform.Count(), BinaryFlags(material->m_flags));
        replacement->m_flags |= grmtFlags;
        replacement->m_texArrayRange = texArrayRange;
        material->m_shader = replacement;
        // Released last, because its transform list was the source for the replacement. The record
        // survives, as the replacement holds a reference on it.
        shader->DecRef();
    }
    material->m_resolved = 1;
}

const void* DdiShaderGetBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                               uint32_t* renderTargetMask, uint32_t* texTransformCount,
                               const uint32_t** texTransformMap)
{
    CGrShader* base = static_cast<CGrShader*>(GrIdObjectFromId(DDI_ID_SHADER, shaderId));
    ASSERT_TEXT(base->IsBinary(), "shader->IsBinary()");
    CGrShaderBinary* shader = static_cast<CGrShaderBinary*>(base);
    *shaderFlags = shader->m_flags;
    *renderTargetMask = shader->m_renderTargetMask;
    *texTransformCount = shader->m_texTransform.Count();
    *texTransformMap = shader->m_texTransform.Ptr();
    // Waits for the file if it is still pending, so a back end never sees a half-loaded shader.
    CompleteLoad(shader->m_record);
    char id[5] = {};
    // Turns the word back into characters in file order: 0x544D5247 becomes "GRMT".
    LeStore32((uint8_t*)id, chunkId);
    // Points at the chunk's id, with the size 4 bytes on and the payload 8. The memory belongs to
    // the record's data, so it must not be used once that is replaced or released.
    return FindChunk(shader->m_record->m_data, id).id;
}

void GrMaterialFileResetForTests()
{
    // Only empties the tables and deletes nothing, so an object still alive would no longer be
    // found and shared.
    FilesByName().clear();
    Pending().clear();
    EmbeddedByContent().clear();
    CGrShaderBinary::Binaries().clear();
}
