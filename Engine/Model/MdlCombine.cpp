// Model combination: the pipeline, gathering the files into material sets, and the merged path
// and material tables.
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlCombineLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Base/Rtl/Handle.h"

#include <cstring>

namespace mdlcombine
{

namespace
{

// Merges model files that share one skeleton into a single geometry, so that parts with the same
// material and visibility become one geoset. ModelCombineGeometry runs the passes in a fixed order
// over one Table. IGather checks each part and asks GetComboSet for its set, which is found by
// hash and ICombineSameSet or added. Later passes walk the sets in order of arrival, and that
// order ties geoset numbers, material numbers and visibility entries together. The counts
// GetComboSet keeps size the material tables, and asserts compare them with what was written.
constexpr uint32_t COMBINE_TEXFLAG_TRANSFORM = 0x800;
// A member's track is stored as list + 1 with 0 for none, so the lists taken in give the values 1
// to 255.
constexpr unsigned COMBINE_MAX_VIS_LISTS = 255;

void ICombineLog(const MdlGeom* file, const char* what)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(file->name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsg(LOG_ERROR, "Model combine: %s in '%S' left out", what, display);
}

// The folder of a file's name; empty for an archive name.
void ICombineFolder(const MdlGeom* file, char16_t* folder)
{
    folder[0] = 0;
    if (!ExtractArchiveFileId(file->name, nullptr))
        PathRemoveFilename(folder, file->name, MAX_PATH);
}

// The index of a path in a table, added when new; relative paths joined to the folder first.
uint32_t ICombineAddPath(PathTable* table, const char16_t* folder, const char16_t* path)
{
    char16_t full[MAX_PATH];
    // The 2 leaves room for a separator and the closing zero: with a MAX_PATH of 260, 200 and 58
    // characters are joined, 200 and 59 are not. A path that cannot be joined is stored as it
    // stands.
    if (folder[0] && PathIsRelative(path) && StrLen(folder) + StrLen(path) + 2 <= MAX_PATH)
        PathAddFilename(full, folder, path, MAX_PATH);
    else
        StrCopy(full, path, MAX_PATH);
    // Names are only appended, so an index handed out stays good. Case is ignored, and two
    // spellings share the entry of the first.
    for (unsigned i = 0; i < table->names.Count(); ++i)
        if (!StrCmpI(table->names.Get(i), full))
            return i;
    table->names.Add(full);
    return table->names.Count() - 1;
}

// The first path met for a blit id below BLIT_NONE serves that id from then on. If one file's blit
// 2 resolves to index 4, another file's blit 2 gets 4 as well and its own path is not added.
uint32_t ICombineTexturePath(Table* t, const MdlGeom* file, const char16_t* folder, uint32_t pathIndex, uint32_t blit)
{
    const uint32_t id = blit & 0x1F;
    if (id < BLIT_NONE && t->blitPathCache[id] != NONE)
        return t->blitPathCache[id];
    const uint32_t index = ICombineAddPath(&t->texturePaths, folder, file->texturePaths.Get(pathIndex));
    if (id < BLIT_NONE)
        t->blitPathCache[id] = index;
    return index;
}

// The full comparison behind the hash, which different materials can share. Visibility is part of
// it because IVisibilityLists enters a set's geoset in one list at most, so parts shown by
// different tracks cannot be merged.
bool ICombineSameSet(const ComboSet* a, const ComboSet* b)
{
    // Equal texture counts must be settled first, because the count of a bounds the walks over the
    // textures of both.
    if (a->mtlType != b->mtlType || a->visIndex != b->visIndex || a->textureCount != b->textureCount)
        return false;
    if (a->mtlType == BINARY_MTL)
    {
        const MdlBinaryMtls& ta = a->file->binary;
        const MdlBinaryMtls& tb = b->file->binary;
        const uint32_t* ma = ta.Mtl(a->sourceMtl);
        const uint32_t* mb = tb.Mtl(b->sourceMtl);
        // Word 2 is compared through the merged amat path index, since the raw number counts in
        // each file's own path table.
        for (unsigned w : {0u, 1u, 2u, 4u})
            if (w != 2 ? ma[w] != mb[w] : a->amatPathIndex != b->amatPathIndex)
                return false;
        // The runs start at different places in each file, so their lengths are compared and not
        // their bounds: 4 to 7 and 10 to 13 are both three constants.
        const unsigned consts = ma[MDL_BINARY_END_CONST] - ma[MDL_BINARY_FIRST_CONST];
        if (consts != mb[MDL_BINARY_END_CONST] - mb[MDL_BINARY_FIRST_CONST] ||
            ma[MDL_BINARY_UV_ANIM_COUNT] != mb[MDL_BINARY_UV_ANIM_COUNT])
            return false;
        for (unsigned i = 0; i < a->textureCount; ++i)
        {
            const MdlBinaryTexture& xa = ta.textures[ma[MDL_BINARY_FIRST_TEXTURE] + i];
            const MdlBinaryTexture& xb = tb.textures[mb[MDL_BINARY_FIRST_TEXTURE] + i];
            if (a->texPathIndex[i] != b->texPathIndex[i] || a->texRef[i] != b->texRef[i] ||
                (xa.blit & 0x1F) != (xb.blit & 0x1F) || xa.flags != xb.flags)
                return false;
        }
        for (unsigned i = 0; i < consts; ++i)
        {
            const MdlBinaryConst& ca = ta.consts[ma[MDL_BINARY_FIRST_CONST] + i];
            const MdlBinaryConst& cb = tb.consts[mb[MDL_BINARY_FIRST_CONST] + i];
            if (ca.flags != cb.flags || ca.trackId != cb.trackId)
                return false;
        }
        // UV animations: the first of the material's lie after those of the materials before.
        unsigned uvA = 0, uvB = 0;
        // With counts 2, 0 and 3, the animations of material 2 start at 2.
        for (unsigned m = 0; m < a->sourceMtl; ++m)
            uvA += ta.Mtl(m)[MDL_BINARY_UV_ANIM_COUNT];
        for (unsigned m = 0; m < b->sourceMtl; ++m)
            uvB += tb.Mtl(m)[MDL_BINARY_UV_ANIM_COUNT];
        for (unsigned i = 0; i < ma[MDL_BINARY_UV_ANIM_COUNT]; ++i)
            if (ta.uvAnims[uvA + i].flags != tb.uvAnims[uvB + i].flags ||
                ta.uvAnims[uvA + i].texAnimId != tb.uvAnims[uvB + i].texAnimId)
                return false;
        return true;
    }
    const MdlLayeredMtls& ta = a->file->layered;
    const MdlLayeredMtls& tb = b->file->layered;
    const uint32_t* ma = ta.Mtl(a->sourceMtl);
    const uint32_t* mb = tb.Mtl(b->sourceMtl);
    for (unsigned w : {0u, 1u, 2u, 3u, 4u, 6u})
        if (ma[w] != mb[w])
            return false;
    const unsigned fa = ma[MDL_LAYERED_FIRST_SHADER], fb = mb[MDL_LAYERED_FIRST_SHADER];
    // Blit ids are compared by their low five bits, the part that BuildLayeredMtls keeps.
    for (unsigned i = 0; i < a->textureCount; ++i)
        if (a->texPathIndex[i] != b->texPathIndex[i] || a->texRef[i] != b->texRef[i] ||
            (ta.Row(MDL_ROW_BLIT)[fa + i] & 0x1F) != (tb.Row(MDL_ROW_BLIT)[fb + i] & 0x1F) ||
            ta.Row(MDL_ROW_FLAGS)[fa + i] != tb.Row(MDL_ROW_FLAGS)[fb + i] ||
            ta.Row(MDL_ROW_TEXTURE_ARRAY)[fa + i] != tb.Row(MDL_ROW_TEXTURE_ARRAY)[fb + i] ||
            ta.Row(MDL_ROW_BLEND)[fa + i] != tb.Row(MDL_ROW_BLEND)[fb + i] ||
            a->texTransforms[i] != b->texTransforms[i])
            return false;
    return true;
}

// A blit id below 6 that the model has no texture for, with the geometry flag that asks for it.
bool ICombineMissingBlit(const Table* t, uint32_t blit)
{
    const uint32_t id = blit & 0x1F;
    // The flag is read from the combined geometry, into which IGather has merged the flags of the
    // current file and of those taken before it. With no blit texture array at all, each id below
    // BLIT_NONE counts as missing.
    return (t->geom->geometryFlags & MODEL_GEOMETRY_FLAG_BLIT_ONLY) && id < BLIT_NONE &&
           !(t->blitTextures && t->blitTextures[id]);
}

} // namespace

// Rotates instead of shifting, so the top three bits come back at the bottom: 0x80000001 becomes
// 0xC. Rotating between textures makes the hash depend on their order.
uint32_t Rotl3(uint32_t h)
{
    return h << 3 | h >> 29;
}

// Finds or adds the set for one material of a file under one visibility track. Material numbers
// run through the layered ones first: with 3 layered materials, number 4 is binary material 1.
// Null means the part must be left out, either logged as an error or silently for a missing blit
// texture. The table keeps the returned set, so callers do not delete it.
ComboSet* GetComboSet(Table* t, const MdlGeom* file, uint32_t mtlIndex, uint32_t visIndex)
{
    const uint32_t layeredCount = file->layered.mtlCount;
    if (mtlIndex >= layeredCount + file->binary.mtlCount)
    {
        ICombineLog(file, "a part of no material");
        return nullptr;
    }
    char16_t folder[MAX_PATH];
    ICombineFolder(file, folder);
    ComboSet* set = new ComboSet;
    set->file = file;
    set->visIndex = visIndex;
    uint32_t blits[MAX_SET_TEXTURES];
    if (mtlIndex < layeredCount)
    {
        const MdlLayeredMtls& l = file->layered;
        const uint32_t* mtl = l.Mtl(mtlIndex);
        const unsigned first = mtl[MDL_LAYERED_FIRST_SHADER], count = mtl[MDL_LAYERED_SHADER_COUNT];
        set->mtlType = LAYERED_MTL;
        set->sourceMtl = mtlIndex;
        // Too many shaders must be caught before the set's fixed arrays are filled; the loop below
        // then does not run.
        bool drop = count > MAX_LAYERED_SHADERS;
        for (unsigned s = first; s < first + count && !drop; ++s)
        {
            if (ICombineMissingBlit(t, l.Row(MDL_ROW_BLIT)[s]))
            {
                delete set;
                return nullptr; // dropped for its blit texture: not an error
            }
            if (l.Row(MDL_ROW_TRANSFORM)[s] && !(l.Row(MDL_ROW_FLAGS)[s] & COMBINE_TEXFLAG_TRANSFORM))
                drop = true;
            // The low seven bits of a texture reference are an index into the file's own path
            // table.
            if ((l.Row(MDL_ROW_TEXTURE_REF)[s] & 0x7F) >= file->texturePaths.Count())
                drop = true;
        }
        if (drop)
        {
            ICombineLog(file, "a layered material the combination cannot hold");
            delete set;
            return nullptr;
        }
        // Nothing fails from here on. Paths enter the merged tables only below the checks, so a
        // dropped material leaves none behind.
        set->textureCount = count;
        // What goes into the hash must also be compared by ICombineSameSet. A value hashed but not
        // compared would keep sets apart that the comparison calls the same.
        set->hash = mtl[0];
        for (unsigned i = 0; i < count; ++i)
        {
            const unsigned s = first + i;
            set->texTransforms[i] = l.Row(MDL_ROW_TRANSFORM)[s];
            set->texRef[i] = l.Row(MDL_ROW_TEXTURE_REF)[s];
            blits[i] = l.Row(MDL_ROW_BLIT)[s];
            set->texPathIndex[i] = ICombineTexturePath(t, file, folder, set->texRef[i] & 0x7F, blits[i]);
            set->hash = Rotl3(set->hash ^ l.Row(MDL_ROW_BLEND)[s] ^ l.Row(MDL_ROW_FLAGS)[s]);
        }
    }
    else
    {
        const MdlBinaryMtls& b = file->binary;
        const uint32_t index = mtlIndex - layeredCount;
        const uint32_t* mtl = b.Mtl(index);
        const unsigned first = mtl[MDL_BINARY_FIRST_TEXTURE], count = mtl[MDL_BINARY_TEXTURE_COUNT];
        set->mtlType = BINARY_MTL;
        set->sourceMtl = index;
        for (unsigned i = first; i < first + count; ++i)
            if (ICombineMissingBlit(t, b.textures[i].blit))
            {
                delete set;
                return nullptr;
            }
        bool drop = count > MAX_SET_TEXTURES || mtl[MDL_BINARY_AMAT_PATH] >= file->amatPaths.Count();
        for (unsigned i = first; i < first + count && !drop; ++i)
            drop = (b.textures[i].textureRef & 0x7F) >= file->texturePaths.Count();
        if (drop)
        {
            ICombineLog(file, "a binary material the combination cannot hold");
            delete set;
            return nullptr;
        }
        set->textureCount = count;
        set->amatPathIndex = ICombineAddPath(&t->amatPaths, folder, file->amatPaths.Get(mtl[MDL_BINARY_AMAT_PATH]));
        // Seeded with merged indices rather than the file's own numbers, so the same paths hash
        // alike whichever file names them.
        set->hash = set->amatPathIndex;
        for (unsigned i = 0; i < count; ++i)
        {
            const MdlBinaryTexture& tex = b.textures[first + i];
            set->texRef[i] = tex.textureRef;
            blits[i] = tex.blit;
            set->texPathIndex[i] = ICombineTexturePath(t, file, folder, tex.textureRef & 0x7F, tex.blit);
            set->hash = Rotl3(set->hash ^ set->texPathIndex[i]);
        }
    }
    // Counts distinct ids, not uses: textures with blits 2, 2 and 4 raise the count by 2.
    // BuildLayeredMtls stores it as blitIdsUsed.
    for (unsigned i = 0; i < set->textureCount; ++i)
    {
        const uint32_t id = blits[i] & 0x1F;
        if (id < BLIT_NONE && !t->blitUsed[id])
        {
            t->blitUsed[id] = 1;
            ++t->blitUsedCount;
        }
    }
    // The new set was only a candidate. On a match it is deleted and the counts below stay
    // untouched, which is how parts of different files come to share a material.
    for (ComboSet* existing : t->sets)
        if (existing->hash == set->hash && ICombineSameSet(existing, set))
        {
            delete set;
            return existing;
        }
    // The set stays in the table even if the caller then refuses the geoset it was asked for. A
    // set can therefore have a material but no members, and later passes test for that.
    t->sets.Add(set);
    if (set->mtlType == LAYERED_MTL)
    {
        ++t->layeredMtlCount;
        t->shaderCount += set->textureCount;
    }
    else
    {
        const uint32_t* mtl = file->binary.Mtl(set->sourceMtl);
        ++t->binaryMtlCount;
        t->binaryTextureCount += set->textureCount;
        t->binaryMtlConstCount += mtl[MDL_BINARY_END_CONST] - mtl[MDL_BINARY_FIRST_CONST];
        t->binaryMtlUVAnimCount += mtl[MDL_BINARY_UV_ANIM_COUNT];
    }
    return set;
}

namespace
{

// Whether every transform a geoset's groups name exists and no group holds more than four.
bool ICombineGroupsFit(const MdlGeoset& g, unsigned transforms)
{
    for (uint32_t n : g.groupTransformCounts)
        if (n > MAX_GROUP_TRANSFORMS)
            return false;
    for (uint32_t id : g.groupTransforms)
        if (id >= transforms)
            return false;
    return true;
}

// Sorts the parts of each matching file into sets, testing transform numbers against the skeleton
// before a set is asked for. Sets keep pointers to the files, their geosets and their cloths, so
// the files must outlive the table; cloud data is copied.
void IGather(Table* t, unsigned fileCount, MdlGeom* const* files, uint32_t* fileResults)
{
    MdlGeom* geom = t->geom;
    const MdlSkel* skel = t->skel;
    const unsigned transforms = skel->tracks.Count();
    for (unsigned f = 0; f < fileCount; ++f)
    {
        const MdlGeom* file = files[f];
        // Zero stays for a file of another skeleton. A file that is taken gets its own flags as
        // the result, even when some of its parts are left out.
        fileResults[f] = 0;
        if (file->modelSig != skel->modelSig || file->visSig != skel->visSig)
            continue; // another skeleton's part: skipped without a word
        // Visibility tracks of the members: list t shows them with track t + 1.
        TArray<uint32_t> geosetVis(16), cloudVis(16), clothVis(16);
        geosetVis.SetCountZero(file->geosets.Count());
        cloudVis.SetCountZero(file->clouds.Count());
        clothVis.SetCountZero(file->cloths.Count());
        if (file->visLists.Count() > COMBINE_MAX_VIS_LISTS)
            ICombineLog(file, "visibility lists past the 255th");
        // A member named by several lists ends up with the last one, since each entry overwrites
        // the one before. A member in no list keeps 0.
        for (unsigned list = 0; list < file->visLists.Count() && list < COMBINE_MAX_VIS_LISTS; ++list)
            for (const MdlVisEntry& e : file->visLists[list])
            {
                // Kind 0 is a geoset, 2 a cloud and 4 a cloth. Kind 3, the action points, is
                // passed over because IVisibilityLists takes those from the skeleton.
                TArray<uint32_t>* target = e.kind == 0 ? &geosetVis : e.kind == 2 ? &cloudVis : e.kind == 4 ? &clothVis : nullptr;
                if (e.kind == 3)
                    continue;
                if (!target || e.index >= target->Count())
                {
                    LogMsg(LOG_ERROR, "unsupported visobject");
                    continue;
                }
                (*target)[e.index] = list + 1;
            }
        fileResults[f] = file->fileFlags;
        geom->fileFlags |= file->fileFlags;
        // Must come before the calls to GetComboSet below, whose test for missing blit textures
        // reads these merged flags.
        geom->geometryFlags |= file->geometryFlags;
        if (file->lights.Count())
            ICombineLog(file, "lights");
        if (file->lightningSystems.Count())
            ICombineLog(file, "lightning");
        if (file->streakSystems.Count() || file->streakEmitters.Count())
            ICombineLog(file, "streaks");

        // Clouds with their emitters and obstacles.
        unsigned obstacle = 0;
        for (unsigned c = 0; c < file->clouds.Count(); ++c)
        {
            const MdlCloud& cloud = file->clouds[c];
            const unsigned obstacles = cloud.words[MDL_CLOUD_OBSTACLES];
            // Obstacles lie in one run per cloud, so counts of 2, 3 and 1 start at 0, 2 and 5. The
            // running start moves on before any skip; otherwise a refused cloud would shift the
            // obstacles of those after it.
            const unsigned firstObstacle = obstacle;
            obstacle += obstacles;
            float scale;
            std::memcpy(&scale, &cloud.words[MDL_CLOUD_SCALE], 4);
            // A scale that is not a number fails this comparison too. The transform is compared as
            // signed, so a word of 0xFFFFFFFF reads as -1 and passes.
            bool fits = scale >= 0 && (int32_t)cloud.words[MDL_CLOUD_TRANSFORM] < (int32_t)transforms &&
                        firstObstacle + obstacles <= file->obstaclePlanes.Count();
            TArray<MdlEmitter> emitters(4);
            // Emitters are looked up by cloud and place within the cloud, which collects them in
            // that order wherever they lie in the file. One that is absent or on a transform the
            // skeleton lacks refuses the whole cloud.
            for (unsigned k = 0; k < cloud.words[MDL_CLOUD_EMITTERS] && fits; ++k)
            {
                unsigned e = 0;
                while (e < file->emitters.Count() && !(file->emitterCloud[e] == c && file->emitterIndexInCloud[e] == k))
                    ++e;
                fits = e < file->emitters.Count() && file->emitters[e].words[0] < transforms;
                if (fits)
                    emitters.Add(file->emitters[e]);
            }
            if (!fits)
            {
                ICombineLog(file, "a cloud");
                continue;
            }
            // Asked for after the fit test, so a refused cloud adds no material.
            ComboSet* set = GetComboSet(t, file, cloud.words[MDL_CLOUD_MATERIAL], cloudVis[c]);
            if (!set)
                continue;
            CloudMember* m = set->clouds.New();
            m->cloud = cloud;
            // Moves the array into the member instead of copying it; the local one is not used
            // again.
            m->emitters = static_cast<TArray<MdlEmitter>&&>(emitters);
            m->planes.Append(file->obstaclePlanes.Ptr() + firstObstacle, obstacles);
            m->drags.Append(file->obstacleDrags.Ptr() + firstObstacle, obstacles);
            m->types.Append(file->obstacleTypes.Ptr() + firstObstacle, obstacles);
        }
        // Cloths.
        for (unsigned c = 0; c < file->cloths.Count(); ++c)
        {
            const MdlCloth& cloth = file->cloths[c];
            bool fits = true;
            for (uint32_t id : cloth.transforms)
                fits &= id < transforms;
            // Each bone takes nine words and begins with its transform, so bone 2 is tested at
            // word 18.
            for (unsigned b = 0; b < cloth.boneCount; ++b)
                fits &= cloth.bones[9 * b] < transforms;
            for (uint32_t n : cloth.groupTransformCounts)
                fits &= n <= MAX_GROUP_TRANSFORMS;
            if (!fits)
            {
                ICombineLog(file, "a cloth on transforms the skeleton lacks");
                continue;
            }
            if (ComboSet* set = GetComboSet(t, file, cloth.material, clothVis[c]))
                set->cloths.Add(&cloth);
        }
        // Geosets: one vertex format per set, with position, group and normal and no diffuse.
        for (unsigned g = 0; g < file->geosets.Count(); ++g)
        {
            const MdlGeoset& geoset = file->geosets[g];
            const uint32_t fvf = geoset.hdr.fvf;
            if (!ICombineGroupsFit(geoset, transforms))
            {
                ICombineLog(file, "a geoset on transforms the skeleton lacks");
                continue;
            }
            ComboSet* set = GetComboSet(t, file, geoset.hdr.mtlIndex, geosetVis[g]);
            if (!set)
                continue;
            const uint32_t needed = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
            // The first geoset accepted sets the format, not the creation of the set, because a
            // cloud or cloth may have made the set before any geoset came. Later geosets must
            // match exactly, as they share one vertex array.
            if (!set->members.Count() && !set->fvf)
            {
                if ((fvf & needed) != needed || (fvf & GR_FVF_DIFFUSE))
                {
                    ICombineLog(file, "a geoset of a vertex format the combination cannot weld");
                    continue;
                }
                set->fvf = fvf;
                set->stride = GrFvfGetStride(fvf);
            }
            else if (set->fvf != fvf)
            {
                ICombineLog(file, "a geoset of another vertex format than its set's");
                continue;
            }
            // The geoset that would pass the limit is left out whole; a smaller one after it may
            // still fit. The sum is of the files' own vertex counts.
            if (set->vertexCount + geoset.hdr.vertexCount > MAX_SET_VERTICES)
            {
                ICombineLog(file, "a geoset past the 65,536 vertices of its set");
                continue;
            }
            Member* m = set->members.New();
            m->file = file;
            m->geoset = &geoset;
            set->vertexCount += geoset.hdr.vertexCount;
            for (unsigned level = 0; level < 3; ++level)
                set->indexCounts[level] += geoset.hdr.indexCounts[level];
        }
    }
}

// One list per skeleton visibility track: the skeleton's action points (unless only blit-texture
// parts are kept), then per set its geoset, cloths and clouds.
void IVisibilityLists(Table* t)
{
    MdlGeom* geom = t->geom;
    const MdlSkel* skel = t->skel;
    const unsigned tracks = skel->visTracks.Count();
    geom->visLists.SetCount(tracks);
    for (unsigned i = 0; i < t->actionPointRemap.Count(); ++i)
    {
        const MdlActionPoint& ap = skel->actionPoints[t->actionPointRemap[i]];
        // Track 0 means none and track n belongs to list n - 1, so an action point on track 3 goes
        // into list 2.
        if (ap.words[0] && ap.visTrack && ap.visTrack <= tracks)
            geom->visLists[ap.visTrack - 1].Add({3, t->actionPointRemap[i]});
    }
    // Numbers follow the order of the sets. The geoset number steps just as g does in
    // ModelCombineGeometry, and changing one walk without the other would make entries show the
    // wrong geoset.
    unsigned geosetNumber = 0, clothNumber = 0, cloudNumber = 0;
    for (const ComboSet* set : t->sets)
    {
        // Without a list the members are still counted below, so that the numbers after them stay
        // right.
        TArray<MdlVisEntry>* list = set->visIndex && set->visIndex <= tracks ? &geom->visLists[set->visIndex - 1] : nullptr;
        if (set->members.Count())
        {
            if (list)
                list->Add({0, geosetNumber});
            ++geosetNumber;
        }
        for (unsigned i = 0; i < set->cloths.Count(); ++i, ++clothNumber)
            if (list)
                list->Add({4, clothNumber});
        for (unsigned i = 0; i < set->clouds.Count(); ++i, ++cloudNumber)
            if (list)
                list->Add({2, cloudNumber});
    }
}

} // namespace

void BuildPathTables(Table* t)
{
    // The names are written in table order, which keeps the merged indices stored in the sets
    // valid as indices into the geometry's paths.
    t->geom->texturePaths.Clear();
    t->geom->amatPaths.Clear();
    for (unsigned i = 0; i < t->texturePaths.names.Count(); ++i)
        t->geom->texturePaths.Add(t->texturePaths.names.Get(i));
    for (unsigned i = 0; i < t->amatPaths.names.Count(); ++i)
        t->geom->amatPaths.Add(t->amatPaths.names.Get(i));
}

// Gives the layered sets the first numbers and the binary ones the rest, matching the way
// GetComboSet splits a material number. Sets arriving as layered, binary, layered get 0, 2 and 1.
void NumberMaterials(Table* t)
{
    int32_t next = 0;
    for (uint32_t type : {LAYERED_MTL, BINARY_MTL})
        for (ComboSet* set : t->sets)
            if (set->mtlType == type)
                set->mtlIndex = next++;
}

// Writes one material per layered set, in the order NumberMaterials counted them, so a set's
// mtlIndex is its place here. Shader rows are copied from the file that first brought the
// material.
void BuildLayeredMtls(Table* t)
{
    MdlLayeredMtls& out = t->geom->layered;
    out.mtlCount = t->layeredMtlCount;
    out.shaderCount = t->shaderCount;
    out.blitIdsUsed = t->blitUsedCount;
    out.mtls.SetCountZero(out.mtlCount * MDL_LAYERED_WORDS);
    out.rows.SetCountZero(MDL_SHADER_ROWS * out.shaderCount);
    unsigned mtl = 0, shader = 0;
    for (const ComboSet* set : t->sets)
    {
        if (set->mtlType != LAYERED_MTL)
            continue;
        const MdlLayeredMtls& src = set->file->layered;
        const uint32_t* from = src.Mtl(set->sourceMtl);
        uint32_t* to = out.Mtl(mtl++);
        for (unsigned w : {0u, 1u, 2u, 3u, 4u, 6u})
            to[w] = from[w];
        // The start is rebased onto the merged rows: materials of 2, 1 and 3 shaders start at 0, 2
        // and 3.
        to[MDL_LAYERED_FIRST_SHADER] = shader;
        const unsigned first = from[MDL_LAYERED_FIRST_SHADER];
        for (unsigned i = 0; i < set->textureCount; ++i, ++shader)
        {
            out.Row(MDL_ROW_BLIT)[shader] = src.Row(MDL_ROW_BLIT)[first + i] & 0x1F;
            out.Row(MDL_ROW_FLAGS)[shader] = src.Row(MDL_ROW_FLAGS)[first + i];
            out.Row(MDL_ROW_TEXTURE_ARRAY)[shader] = src.Row(MDL_ROW_TEXTURE_ARRAY)[first + i];
            out.Row(MDL_ROW_TRANSFORM)[shader] = set->texTransforms[i];
            out.Row(MDL_ROW_BLEND)[shader] = src.Row(MDL_ROW_BLEND)[first + i];
            // Swaps the file's path index for the merged one and keeps the higher bits: reference
            // 0x83 with merged index 5 becomes 0x85.
            out.Row(MDL_ROW_TEXTURE_REF)[shader] = (set->texPathIndex[i] & 0x7F) | (set->texRef[i] & ~0x7Fu);
        }
    }
    ASSERT_TEXT(out.mtlCount == mtl, "tbl.layeredMtlCount==mtlIndex");
    ASSERT_TEXT(out.shaderCount == shader, "tbl.shaderCount==shaderIndex");
}

// Writes the binary sets in table order. Textures, constants, names and animations are appended,
// so the counts asserted at the end hold only if those arrays were empty at the start.
void BuildBinaryMtls(Table* t)
{
    MdlBinaryMtls& out = t->geom->binary;
    out.mtlCount = t->binaryMtlCount;
    out.textureCount = t->binaryTextureCount;
    out.constCount = t->binaryMtlConstCount;
    out.uvAnimCount = t->binaryMtlUVAnimCount;
    out.mtls.SetCountZero(out.mtlCount * MDL_BINARY_WORDS);
    unsigned mtl = 0;
    for (const ComboSet* set : t->sets)
    {
        if (set->mtlType != BINARY_MTL)
            continue;
        const MdlBinaryMtls& src = set->file->binary;
        const uint32_t* from = src.Mtl(set->sourceMtl);
        uint32_t* to = out.Mtl(mtl++);
        to[MDL_BINARY_FLAGS] = from[MDL_BINARY_FLAGS];
        to[MDL_BINARY_FLAGS2] = from[MDL_BINARY_FLAGS2];
        to[MDL_BINARY_AMAT_PATH] = set->amatPathIndex;
        to[MDL_BINARY_TEXTURE_COUNT] = set->textureCount;
        to[MDL_BINARY_WORD] = from[MDL_BINARY_WORD];
        // Both starts are read before this material's own entries are appended.
        to[MDL_BINARY_FIRST_TEXTURE] = out.textures.Count();
        to[MDL_BINARY_FIRST_CONST] = out.consts.Count();
        for (unsigned i = 0; i < set->textureCount; ++i)
        {
            const MdlBinaryTexture& tex = src.textures[from[MDL_BINARY_FIRST_TEXTURE] + i];
            out.textures.Add({tex.flags, (set->texPathIndex[i] & 0x7F) | (set->texRef[i] & ~0x7Fu), tex.blit & 0x1F});
        }
        for (unsigned c = from[MDL_BINARY_FIRST_CONST]; c < from[MDL_BINARY_END_CONST]; ++c)
        {
            MdlBinaryConst k = src.consts[c];
            const char* name = src.ConstName(c);
            // The offset is taken before the name is appended with its closing zero: "abc" at
            // offset 10 puts the next name at 14.
            k.nameOffset = out.names.Count();
            out.names.Append(name, (unsigned)strlen(name) + 1);
            out.consts.Add(k);
        }
        // The end lies one past the last constant, so a material without constants has equal first
        // and end.
        to[MDL_BINARY_END_CONST] = out.consts.Count();
        to[MDL_BINARY_UV_ANIM_COUNT] = from[MDL_BINARY_UV_ANIM_COUNT];
        unsigned uv = 0;
        // Materials carry only a count of animations, so the start is summed from those before.
        // Appending in material order lets the same sum find them in the merged table.
        for (unsigned m = 0; m < set->sourceMtl; ++m)
            uv += src.Mtl(m)[MDL_BINARY_UV_ANIM_COUNT];
        for (unsigned i = 0; i < from[MDL_BINARY_UV_ANIM_COUNT]; ++i)
            out.uvAnims.Add({src.uvAnims[uv + i].flags, 0, src.uvAnims[uv + i].texAnimId});
    }
    ASSERT_TEXT(out.mtlCount == mtl, "tbl.binaryMtlCount==mtlIndex");
    ASSERT_TEXT(out.textureCount == out.textures.Count(), "tbl.binaryTextureCount==texIndex");
    ASSERT_TEXT(out.constCount == out.consts.Count(), "tbl.binaryMtlConstCount==constIndex");
    ASSERT_TEXT(out.uvAnimCount == out.uvAnims.Count(), "tbl.binaryMtlUVAnimCount==uvAnimIndex");
}

// Removes from the caller's skeleton the texture animations that no merged material names. It
// reads the finished tables, so it must run after BuildLayeredMtls and BuildBinaryMtls. Id 0
// stands for no animation and is never kept.
void PruneTexAnims(Table* t)
{
    MdlSkel* skel = t->skel;
    const MdlGeom* geom = t->geom;
    const auto named = [geom](uint32_t id)
    {
        if (!id)
            return false;
        for (unsigned s = 0; s < geom->layered.shaderCount; ++s)
            if (geom->layered.Row(MDL_ROW_TRANSFORM)[s] == id)
                return true;
        for (const MdlUvAnim& uv : geom->binary.uvAnims)
            if (uv.texAnimId == id)
                return true;
        return false;
    };
    // Runs backwards, so a deletion moves only entries that were already tested.
    for (unsigned i = skel->texAnims.Count(); i-- > 0;)
        if (!named(skel->texAnims[i].id))
            skel->texAnims.DeleteOrdered(i);
}

} // namespace mdlcombine

using namespace mdlcombine;

// Fills an empty geometry from the files and changes the skeleton on the way. fileResults needs
// one entry per file. The asserts below require that the geometry holds no geosets, cloths or
// lightning yet.
void ModelCombineGeometry(MdlGeom* geometry, unsigned fileCount, MdlGeom* const* files, MdlSkel* skeleton,
                          const HGrTexture* blitTextures, uint32_t* fileResults)
{
    ASSERT_TEXT(!geometry->geosets.Count(), "!m_geoCount");
    ASSERT_TEXT(!geometry->grGeosets.Count(), "!m_geosets");
    ASSERT_TEXT(!geometry->cloths.Count(), "!m_clothCount");
    ASSERT_TEXT(!geometry->lightningSystems.Count(), "!m_lightningSystemCount");
    geometry->modelSig = skeleton->modelSig;
    geometry->visSig = skeleton->visSig;
    Table table;
    Table* t = &table;
    t->geom = geometry;
    t->skel = skeleton;
    t->blitTextures = blitTextures;
    const unsigned transforms = skeleton->tracks.Count();
    // One slot per skeleton track, the same count that IGather tests transform numbers against.
    t->boneFlags.SetCountZero(transforms);
    t->geoAnimIndex.SetCountZero(transforms);
    t->transform.SetCountZero(transforms);
    t->newFlags.SetCountZero(transforms);
    t->actionPtCount.SetCountZero(transforms);

    // Must run first: it makes the sets and the sums that the later passes work from.
    IGather(t, fileCount, files, fileResults);
    MapGroups(t);
    CollectVerts(t);
    MergeSeamGroups(t);
    NumberGroups(t);
    CollectActionPoints(t);
    IVisibilityLists(t);
    RemapTransforms(t);
    RebuildGeoAnims(t);
    RemapTransformLists(t);
    BuildPathTables(t);
    NumberMaterials(t);
    BuildLayeredMtls(t);
    BuildBinaryMtls(t);
    PruneTexAnims(t);
    CopyVerts(t);
    CopyTris(t);

    // Geosets: one per set with vertices, three levels each.
    unsigned count = 0;
    // Adds 1 for each set with geosets; sets holding just clouds or cloths make none.
    for (const ComboSet* set : t->sets)
        count += set->members.Count() != 0;
    geometry->geosets.SetCount(count);
    // Slots are grouped by level, so with 2 geosets, level 1 of geoset 0 is slot 2. Zeroing leaves
    // an empty handle wherever creation is skipped.
    geometry->grGeosets.SetCountZero(3 * count);
    unsigned g = 0;
    for (ComboSet* set : t->sets)
    {
        if (!set->members.Count())
            continue;
        MdlGeosetHeader& h = geometry->geosets[g].hdr;
        h = {};
        h.mtlIndex = (uint16_t)set->mtlIndex;
        h.vertexCount = set->verts.Count() / set->stride;
        h.fvf = set->fvf;
        TArray<uint32_t> groupCounts(16), groupTransforms(16);
        GroupTables(t, set, &groupCounts, &groupTransforms);
        h.groupCount = groupCounts.Count();
        h.transformTotal = groupTransforms.Count();
        for (unsigned level = 0; level < 3; ++level)
            h.indexCounts[level] = set->tris[level].Count();
        // Sizes are read before the call, since Detach empties the arrays and the order in which
        // arguments are evaluated is not fixed.
        const unsigned vertexCount = h.vertexCount;
        const unsigned indexCount = h.indexCounts[0];
        // The transfer flags hand the detached vertex and index arrays over to the graphics core,
        // so they are not freed here.
        HGrGeoset level0 = GrGeosetCreateGroups(vertexCount, set->fvf, set->verts.Detach(), indexCount,
                                                set->tris[0].Detach(), groupCounts.Count(), groupCounts.Ptr(),
                                                groupTransforms.Count(), groupTransforms.Ptr(),
                                                GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
        geometry->grGeosets[g] = level0;
        for (unsigned level = 1; level < 3; ++level)
        {
            // An empty handle passes down the levels: if level 0 could not be made, level 1 stays
            // empty and level 2 then finds that one empty.
            const HGrGeoset before = geometry->grGeosets[(level - 1) * count + g];
            HGrGeoset& slot = geometry->grGeosets[level * count + g];
            if (!before)
                continue;
            // An equal index count is taken to mean the same triangles. Counts of 300, 300 and 120
            // give level 1 a duplicate of level 0 and level 2 a copy with its own 120 indices.
            if (h.indexCounts[level] == h.indexCounts[level - 1])
                slot = HandleDuplicate(before);
            else
            {
                const unsigned n = set->tris[level].Count();
                // A level without triangles still gets a geoset, made with no array to hand over.
                if (n)
                    slot = GrGeosetCreateCopy(level0, n, set->tris[level].Detach(), GR_GEOSET_TRANSFER_INDICES);
                else
                    slot = GrGeosetCreateCopy(level0, 0, nullptr, 0);
            }
        }
        // Steps only past sets that made a geoset, which keeps the slots without gaps.
        ++g;
    }
    BuildClouds(t);
    BuildCloths(t);
    // Lightning is not combined; IGather has logged it as left out.
    geometry->lightningSystems.Clear();
    geometry->lightningSources.Clear();
    geometry->lightningTargets.Clear();
    // Without the flag the matrix count keeps the value the geometry came with.
    if (geometry->geometryFlags & MODEL_GEOMETRY_FLAG_ROOT_EFFECTS)
        geometry->matrixCount = t->matrixCount;
}
