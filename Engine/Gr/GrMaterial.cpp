// Materials, texture sets, programs and their sharing; the texture-set and program callbacks.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{

// One map per type T, from a byte key to the living object with that key. The map holds plain
// pointers and no references, so an object must take itself out through Leave when it is
// destroyed.
template <typename T>
std::unordered_map<std::string, T*>& Table()
{
    static std::unordered_map<std::string, T*> table;
    return table;
}

// Appends the raw bytes of the value, zero bytes included, which std::string keeps because it
// stores its length. A pointer goes in as its address, so the key compares which object it is, not
// what the object contains.
template <typename T>
void Put(std::string* key, const T& value)
{
    key->append((const char*)&value, sizeof value);
}

// The living object with the key (one more reference), else `object` entered (one reference).
template <typename T>
T* Intern(T* object, std::string key, bool* isNew = nullptr)
{
    auto& table = Table<T>();
    auto found = table.find(key);
    if (found != table.end())
    {
        // The rejected object has no key yet, so its destructor leaves the table alone and just
        // drops the references it was given. The found object has its own references to the same
        // parts, so those survive.
        delete object;
        found->second->IncRef();
        if (isNew)
            *isNew = false;
        return found->second;
    }
    // The object keeps its own copy of the key so that Leave can find the entry later without
    // rebuilding it from the members.
    object->m_key = new std::string(std::move(key));
    table[*object->m_key] = object;
    object->IncRef();
    if (isNew)
        *isNew = true;
    return object;
}

// Removes the object's entry from its table; the destructors of the shared types call it first. A
// null key means the object was never entered, as with a duplicate that Intern deletes. The entry
// is erased before the key is freed because the erase reads the key.
template <typename T>
void Leave(T* object)
{
    if (object->m_key)
    {
        Table<T>().erase(*object->m_key);
        delete object->m_key;
        object->m_key = nullptr;
    }
}

// A list of constant names, shared by the programs that were created with the same names in the
// same order.
class CGrMaterialConstants final : public CRefObject
{
public:
    ~CGrMaterialConstants() override { Leave(this); }
    std::vector<std::string> m_names;
    // Points into the strings of m_names, so it is filled once that vector is complete, and
    // m_names must not change afterwards.
    std::vector<const char*> m_pointers;
    std::string* m_key = nullptr;
};

} // namespace

CGrMaterialTextures::CGrMaterialTextures() = default;

CGrMaterialTextures::~CGrMaterialTextures()
{
    // The key is made of texture addresses. The set's references keep those addresses from being
    // reused for other textures, so the table entry must not outlive them.
    Leave(this);
    for (CIGrTexture* texture : m_texture)
        IGrTextureRelease(texture);
}

CGrMaterialProgram::~CGrMaterialProgram()
{
    Leave(this);
    // The reference came from Intern when the program was created. It is null for a program
    // without constants.
    if (m_constants)
        m_constants->DecRef();
}

// Drops the references to the shader and the texture set that IGrMaterialMake took over from its
// caller.
CGrMaterial::~CGrMaterial()
{
    Leave(this);
    if (m_shader)
        m_shader->DecRef();
    if (m_textures)
        m_textures->DecRef();
}

// Turns handles into texture objects, appended to the array in the same order, and collects the
// render-target layers in a mask. It adds no references itself; IGrMaterialMakeTextures does that
// for the set it builds.
void IGrMaterialResolveTextures(unsigned count, const HGrTexture* texture,
                                TArray<CIGrTexture*>* objects, uint32_t* renderTargetMask)
{
    *renderTargetMask = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        CIGrTexture* object = IGrTextureFromHandle(texture[i]);
        ASSERT_TEXT(object, "textureObject");
        // The index is taken modulo 32 to keep the shift in range, so layer 33 shares bit 1 with
        // layer 1.
        if (IGrTextureGetDataFlags(object) & DDI_TEXTURE_RENDER_TARGET)
            *renderTargetMask |= 1u << (i & 31);
        objects->Add(object);
    }
}

// Returns the shared set for these textures in this order, with one reference for the caller. A, B
// and B, A are different sets, and a texture given twice is held twice. A count of zero gives one
// shared set without textures.
CGrMaterialTextures* IGrMaterialMakeTextures(unsigned count, CIGrTexture* const* texture)
{
    CGrMaterialTextures* set = new CGrMaterialTextures;
    std::string key;
    for (unsigned i = 0; i < count; ++i)
    {
        ASSERT_TEXT(texture[i], "m_texture[layer]");
        IGrTextureAddRef(texture[i]);
        set->m_texture.Add(texture[i]);
        set->m_ids.Add(IGrTextureGetId(texture[i]));
        if (IGrTextureGetType(texture[i]) == DDI_TEXTURE_CUBE)
            set->m_cubeMask |= 1u << (i & 31);
        Put(&key, texture[i]);
    }
    // Records which duplicate count the ids were read at, so that RefreshIds can tell when they
    // are out of date.
    set->m_duplicateCount = IGrTextureGetDuplicateCount();
    bool isNew;
    CGrMaterialTextures* result = Intern(set, key, &isNew);
    // A set found in the table already has its id, which must stay the same for those who hold it.
    if (isNew)
        result->AssignId(DDI_ID_MATERIAL);
    return result;
}

// Takes over one reference to the texture set and one to the shader, and returns a material with
// one reference for the caller. The sort order and flags are settled before the key is built, so
// requests that come to the same result share a material.
CGrMaterial* IGrMaterialMake(CGrMaterialTextures* textures, CGrShader* shader,
                             uint32_t materialFlags, uint32_t sortOrder)
{
    ASSERT_TEXT(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    const bool translucent = (shader->m_flags & DDI_SHADER_TRANSLUCENT) != 0;
    if (sortOrder == GR_SORT_DEFAULT)
    {
        // The first matching flag decides: a material with both the increment and the test flag
        // gets 12, not 14. An explicit sort order skips this choice and is checked below instead.
        if (materialFlags & GR_MATERIAL_STENCIL_INCREMENT)
            sortOrder = 12;
        else if (materialFlags & GR_MATERIAL_STENCIL_DECREMENT)
            sortOrder = 13;
        else if (materialFlags & GR_MATERIAL_STENCIL_TEST)
            sortOrder = 14;
        else
            sortOrder = translucent ? GR_SORT_TRANSLUCENT_DEFAULT : GR_SORT_OPAQUE_DEFAULT;
    }
    else if (translucent)
    {
        // Orders 1 to 3 are refused for translucent materials; the request is logged and replaced,
        // and creation goes on.
        if (sortOrder >= 1 && sortOrder <= 3)
        {
            LogMsg(LOG_ERROR, "Sort order %u not valid for translucent material", sortOrder);
            sortOrder = GR_SORT_TRANSLUCENT_DEFAULT;
        }
    }
    else if (!((sortOrder >= 1 && sortOrder <= 3) || (sortOrder >= 12 && sortOrder <= 14)))
    {
        // Opaque materials may use 1 to 3, or 12 to 14, the orders that the stencil flags choose
        // above. Anything else falls back to the opaque default.
        LogMsg(LOG_ERROR, "Sort order %u not valid for opaque material", sortOrder);
        sortOrder = GR_SORT_OPAQUE_DEFAULT;
    }
    // Cleared before the key is built, so that materials differing just in these bits are shared
    // when the shader does not depend on order.
    if (!(shader->m_flags & DDI_SHADER_ORDER_DEPENDENT))
        materialFlags &= ~GR_MATERIAL_ORDER_DEPENDENT_BITS;

    CGrMaterial* material = new CGrMaterial;
    material->m_textures = textures;
    material->m_shader = shader;
    material->m_flags = materialFlags;
    material->m_sortOrder = sortOrder;
    // A material with a binary shader starts unresolved, and the getters below call
    // IGrMaterialResolve before they read it.
    material->m_resolved = shader->IsBinary() ? 0 : 1;
    std::string key;
    Put(&key, textures);
    Put(&key, shader);
    Put(&key, materialFlags);
    // For a binary shader the sort order stays out of the key, so requests with the same textures,
    // shader and flags share one material whatever order they ask for.
    if (!shader->IsBinary())
        Put(&key, sortOrder);
    return Intern(material, key);
}

// Passes the caller's reference on to a new handle. The handle has to be created before the
// DecRef: a new material has just this one reference and would be destroyed first in the reverse
// order. The caller must not use the pointer afterwards unless it holds another reference.
HGrMaterial IGrMaterialHandle(CGrMaterial* material)
{
    ASSERT(PropIsInteractive());
    HGrMaterial handle = HandleCreate<HGrMaterial>(material);
    material->DecRef();
    return handle;
}

CGrMaterial* IGrMaterialFromHandle(HGrMaterial material)
{
    CGrMaterial* ptr = static_cast<CGrMaterial*>(HandleGetObject(material));
    ASSERT_TEXT(ptr, "materialPtr");
    return ptr;
}

// Works from texture objects instead of handles and returns the material itself, with one
// reference for the caller. Unlike GrMaterialCreate it keeps all the layers, even those below a
// GR_TEXOP_LOAD.
CGrMaterial* IGrMaterialCreate(unsigned layerCount, CIGrTexture* const* texture,
                               const int32_t* texOp, const uint32_t* texFlags,
                               const int32_t* texArray, const int32_t* texTransform,
                               uint32_t materialFlags, uint32_t sortOrder)
{
    uint32_t renderTargetMask = 0;
    for (unsigned i = 0; i < layerCount; ++i)
        if (IGrTextureGetDataFlags(texture[i]) & DDI_TEXTURE_RENDER_TARGET)
            renderTargetMask |= 1u << (i & 31);
    CGrMaterialTextures* textures = IGrMaterialMakeTextures(layerCount, texture);
    CGrShader* shader = IGrShaderCreateLayers(layerCount, renderTargetMask, texOp, texFlags, texArray,
                                              texTransform,
                                              IGrMaterialFlagsToShaderFlags(materialFlags, sortOrder));
    return IGrMaterialMake(textures, shader, materialFlags, sortOrder);
}

HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* texture, const int32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray,
                             const int32_t* texTransform, uint32_t materialFlags,
                             uint32_t sortOrder)
{
    ASSERT(layerCount && texture && texOp);
    ASSERT_TEXT(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    unsigned start = 0;
    if (layerCount >= 2)
        for (unsigned layer = layerCount - 1; layer >= 1; --layer)
        {
            ASSERT_TEXT(texOp[layer] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
            // Walking down from the top, the first load found is the highest one, and the layers
            // below it are dropped. With four layers and loads at 1 and 2, start is 2 and layers 2
            // and 3 become 0 and 1. The loop runs on after a hit so that the remaining layers are
            // still asserted.
            if (texOp[layer] == GR_TEXOP_LOAD && !start)
                start = layer;
        }
    const unsigned count = layerCount - start;
    TArray<CIGrTexture*> objects;
    uint32_t renderTargetMask;
    IGrMaterialResolveTextures(count, texture + start, &objects, &renderTargetMask);
    CGrMaterialTextures* textures = IGrMaterialMakeTextures(count, objects.Ptr());
    // The per-layer arrays are shifted by the same start as the textures, so that each layer keeps
    // its own arguments. An absent array must stay null, hence the tests before the additions.
    CGrShader* shader = IGrShaderCreateLayers(
        count, renderTargetMask, texOp + start, texFlags ? texFlags + start : nullptr,
        texArray ? texArray + start : nullptr, texTransform ? texTransform + start : nullptr,
        IGrMaterialFlagsToShaderFlags(materialFlags, sortOrder));
    return IGrMaterialHandle(IGrMaterialMake(textures, shader, materialFlags, sortOrder));
}

HGrMaterial GrMaterialCreatePasses(unsigned passCount, const int32_t* bufferOp,
                                   const uint32_t* stageCount, unsigned stageTotalCount,
                                   const uint32_t* stageArgs, const HGrTexture* texture,
                                   const int32_t* texColorOp, const int32_t* texAlphaOp,
                                   const uint32_t* texFlags, const int32_t* texArray,
                                   const int32_t* texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder)
{
    ASSERT(passCount && bufferOp && stageCount && stageTotalCount && texture && texColorOp &&
           texAlphaOp);
    TArray<CIGrTexture*> objects;
    TArray<int32_t> texLayer;
    uint32_t renderTargetMask = 0;
    for (unsigned s = 0; s < stageTotalCount; ++s)
    {
        // A stage without a texture gets layer -1 and takes no place in the set. Stages A, none, B
        // give the layers 0, -1, 1.
        if (!texture[s])
        {
            texLayer.Add(-1);
            continue;
        }
        CIGrTexture* object = IGrTextureFromHandle(texture[s]);
        ASSERT_TEXT(object, "textureObject");
        // The count before the Add is the layer this texture is about to get, so the mask is
        // indexed by layer, not by stage.
        if (IGrTextureGetDataFlags(object) & DDI_TEXTURE_RENDER_TARGET)
            renderTargetMask |= 1u << (objects.Count() & 31);
        texLayer.Add((int32_t)objects.Count());
        objects.Add(object);
    }
    CGrMaterialTextures* textures = IGrMaterialMakeTextures(objects.Count(), objects.Ptr());
    CGrShader* shader = IGrShaderCreatePasses(
        passCount, bufferOp, stageCount, stageTotalCount, texLayer.Ptr(), stageArgs, texColorOp,
        texAlphaOp, texFlags, texArray, texTransform,
        IGrMaterialFlagsToShaderFlags(materialFlags, sortOrder), renderTargetMask);
    return IGrMaterialHandle(IGrMaterialMake(textures, shader, materialFlags, sortOrder));
}

HGrMaterial GrMaterialCreateProgram(unsigned passCount, const HGrMaterialProgram* pixelProgram,
                                    const HGrMaterialProgram* vertexProgram,
                                    const uint32_t* textureCount, const HGrTexture* texture,
                                    const uint32_t* texFlags, const int32_t* texArray,
                                    const int32_t* texTransform, const int32_t* frameBlend,
                                    uint32_t materialFlags, uint32_t sortOrder)
{
    ASSERT(pixelProgram && textureCount && texture && frameBlend);
    unsigned total = 0;
    // The texture array holds the textures of all passes one after another: counts of 2 and 1 mean
    // three handles are read.
    for (unsigned p = 0; p < passCount; ++p)
        total += textureCount[p];
    TArray<CIGrTexture*> objects;
    uint32_t renderTargetMask;
    IGrMaterialResolveTextures(total, texture, &objects, &renderTargetMask);
    std::vector<uint32_t> pixelIds, vertexIds;
    std::vector<CRefObject*> programs;
    for (unsigned p = 0; p < passCount; ++p)
    {
        CGrMaterialProgram* pixel = (CGrMaterialProgram*)HandleGetObject(pixelProgram[p]);
        ASSERT(pixel);
        pixelIds.push_back(pixel->m_id);
        programs.push_back(pixel);
        // Marks a pass without a vertex program, so that vertexIds keeps one entry per pass.
        uint32_t vertexId = 0xFFFFFFFF;
        if (vertexProgram && vertexProgram[p])
        {
            CGrMaterialProgram* vertex = (CGrMaterialProgram*)HandleGetObject(vertexProgram[p]);
            vertexId = vertex->m_id;
            programs.push_back(vertex);
        }
        vertexIds.push_back(vertexId);
    }
    CGrMaterialTextures* textures = IGrMaterialMakeTextures(objects.Count(), objects.Ptr());
    // Without a vertex program array the shader gets null instead of a list of markers. The
    // program list holds one pixel program per pass plus the vertex programs present, so its
    // length is passed separately.
    CGrShader* shader = IGrShaderCreateProgram(
        passCount, pixelIds.data(), vertexProgram ? vertexIds.data() : nullptr, textureCount,
        texFlags, texArray, texTransform, frameBlend,
        IGrMaterialFlagsToShaderFlags(materialFlags, sortOrder), renderTargetMask, programs.data(),
        (unsigned)programs.size());
    return IGrMaterialHandle(IGrMaterialMake(textures, shader, materialFlags, sortOrder));
}

// Copies the bytes and names, so the caller's buffers can go after the call. Kind 0 is a pixel
// program and any other kind a vertex program. Equal programs share one object, but each call
// makes its own handle.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, unsigned size, const void* data,
                                           unsigned constantCount, const char* const* constants)
{
    ASSERT(size && data);
    ASSERT_TEXT(!constantCount || constants, "!constantCount || constants");
    CGrMaterialProgram* program = new CGrMaterialProgram;
    program->m_kind = kind;
    program->m_bytes.SetCount(size);
    memcpy(program->m_bytes.Ptr(), data, size);
    if (constantCount)
    {
        CGrMaterialConstants* list = new CGrMaterialConstants;
        std::string key;
        for (unsigned i = 0; i < constantCount; ++i)
        {
            list->m_names.emplace_back(constants[i]);
            key.append(constants[i]);
            // The terminator keeps the names apart in the key: "ab", "c" and "a", "bc" would
            // otherwise look the same.
            key.push_back('\0');
        }
        // The pointers are taken in a second pass because adding a name can make the vector move
        // its strings, which may leave earlier pointers dangling.
        for (const std::string& name : list->m_names)
            list->m_pointers.push_back(name.c_str());
        program->m_constants = Intern(list, key);
    }
    std::string key;
    // The kind is reduced to 0 or 1, so all non-zero kinds match each other, while equal bytes
    // used as a pixel and as a vertex program stay two objects.
    Put(&key, kind ? 1u : 0u);
    key.append((const char*)data, size);
    bool isNew;
    // If the program already exists, the new one is deleted here, and its destructor gives back
    // the reference to the constant list.
    CGrMaterialProgram* result = Intern(program, key, &isNew);
    // The id type follows the kind, and ProgramGet must look the id up under that same type.
    if (isNew)
        result->AssignId(kind == 0 ? DDI_ID_PIXEL_PROGRAM : DDI_ID_VERTEX_PROGRAM);
    ASSERT(PropIsInteractive());
    HGrMaterialProgram handle = HandleCreate<HGrMaterialProgram>(result);
    // The handle exists by now, so the reference from Intern can go, as in IGrMaterialHandle.
    result->DecRef();
    return handle;
}

void IGrMaterialGetInfo(CGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                        uint32_t* textureSetId, uint32_t* materialFlags, uint32_t* sortOrder)
{
    // Resolving comes first because the assertions and the values below are read from the material
    // afterwards.
    IGrMaterialResolve(material);
    ASSERT_TEXT(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERT_TEXT(material->m_shader, "m_shader");
    *shaderId = material->m_shader->m_id;
    *shaderFlags = material->m_shader->m_flags;
    *textureSetId = material->m_textures->m_id;
    *materialFlags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

int IGrMaterialIsEnabled(CGrMaterial* material)
{
    IGrMaterialResolve(material);
    return material->m_enabled;
}

uint32_t IGrMaterialGetTexArrayRange(CGrMaterial* material)
{
    // The shader pointer is read after the resolve, not before it.
    IGrMaterialResolve(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange(CGrMaterial* material)
{
    IGrMaterialResolve(material);
    return material->m_shader->m_texTransformRange;
}

// A disabled material is never ready. One without the wait flag is ready as soon as it is enabled,
// whatever the state of its textures.
int IGrMaterialIsReady(CGrMaterial* material)
{
    if (!IGrMaterialIsEnabled(material))
        return 0;
    if (!(material->m_flags & GR_MATERIAL_WAIT_FOR_TEXTURES))
        return 1;
    // IGrMaterialIsEnabled has already called the resolve, so a material still unresolved here has
    // to wait.
    if (!material->m_resolved)
        return 0;
    CGrMaterialTextures* set = material->m_textures;
    if (set->m_allReady)
        return 1;
    for (CIGrTexture* texture : set->m_texture)
        if (!IGrTextureIsReady(texture))
            return 0;
    // Remembered in the shared set, so other materials with the same textures skip the loop too.
    // Nothing here clears it again.
    set->m_allReady = 1;
    return 1;
}

int GrMaterialIsReady(HGrMaterial material)
{
    return IGrMaterialIsReady(IGrMaterialFromHandle(material));
}

namespace
{

// Reads the texture ids again if the global duplicate count has moved since they were last read.
// Otherwise the cost is one comparison, so callers can do this on each use. The ids are
// overwritten in place and their number does not change.
void RefreshIds(CGrMaterialTextures* set)
{
    const uint32_t duplicates = IGrTextureGetDuplicateCount();
    if (duplicates == set->m_duplicateCount)
        return;
    for (unsigned i = 0; i < set->m_texture.Count(); ++i)
        set->m_ids[i] = IGrTextureGetId(set->m_texture[i]);
    set->m_duplicateCount = duplicates;
}

} // namespace

void IGrMaterialMarkTexturesUsed(CGrMaterial* material, uint32_t device, uint32_t level, float depth)
{
    CGrMaterialTextures* set = material->m_textures;
    // Must come before the marking, which would otherwise go to out-of-date ids.
    RefreshIds(set);
    GrIdMarkUsedList(device, set->m_ids.Count(), set->m_ids.Ptr(),
                     material->m_shader->GetLevelMask(level), depth);
}

void DdiMaterialGetTextures(uint32_t textureSetId, uint32_t* count, const uint32_t** textureIds)
{
    // The id must belong to a living set. The caller gets a pointer to the set's own id array,
    // which is valid while the set lives and whose contents a later refresh may change.
    CGrMaterialTextures* set =
        static_cast<CGrMaterialTextures*>(GrIdObjectFromId(DDI_ID_MATERIAL, textureSetId));
    RefreshIds(set);
    *count = set->m_ids.Count();
    *textureIds = set->m_ids.Ptr();
}

namespace
{

// Looks a program up by id and hands out pointers into it without copying, so they are valid as
// long as the program lives. The type must be the one its id was assigned under.
void ProgramGet(uint32_t type, uint32_t programId, uint32_t* size, const void** bytes,
                uint32_t* constantCount, const char* const** constantNames)
{
    const CGrMaterialProgram* program =
        static_cast<const CGrMaterialProgram*>(GrIdObjectFromId(type, programId));
    *size = program->m_bytes.Count();
    *bytes = program->m_bytes.Ptr();
    // A program created without constants has no list and reports a count of zero with a null
    // array.
    const CGrMaterialConstants* list = static_cast<const CGrMaterialConstants*>(program->m_constants);
    *constantCount = list ? (uint32_t)list->m_pointers.size() : 0;
    *constantNames = list ? list->m_pointers.data() : nullptr;
}

} // namespace

void DdiPixelProgramGet(uint32_t programId, uint32_t* size, const void** bytes,
                        uint32_t* constantCount, const char* const** constantNames)
{
    ProgramGet(DDI_ID_PIXEL_PROGRAM, programId, size, bytes, constantCount, constantNames);
}

void DdiVertexProgramGet(uint32_t programId, uint32_t* size, const void** bytes,
                         uint32_t* constantCount, const char* const** constantNames)
{
    ProgramGet(DDI_ID_VERTEX_PROGRAM, programId, size, bytes, constantCount, constantNames);
}

// Empties the tables but destroys no objects, as the maps do not own them. An object that is still
// alive keeps its key, and its later Leave erases nothing if that key is no longer in the table.
void GrMaterialResetForTests()
{
    Table<CGrMaterial>().clear();
    Table<CGrMaterialTextures>().clear();
    Table<CGrMaterialProgram>().clear();
    Table<CGrMaterialConstants>().clear();
    GrShaderResetForTests();
}
