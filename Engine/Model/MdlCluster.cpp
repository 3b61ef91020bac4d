// Model clusters: simple model files as one geoset and one shared texture each.
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTexture.h"

namespace
{

// Turns a list of model files into flat per-file arrays for drawing: a geoset, a texture index and
// flags, plus one shared list of textures. MdlClusterLoad opens the files, loads each geometry and
// holds its record, then makes a second pass in which IMdlClusterSimple decides whether the file
// qualifies. Files that pass hand out a duplicate of their first geoset and look their texture up
// among those already met. The records are released last, because the texture entries point into
// them.
constexpr uint32_t CLUSTER_DISABLE_CULLING = 0x80;
constexpr uint32_t CLUSTER_SHADER_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_BLEND = 7;

// Whether a loaded geometry can be drawn in a cluster.
bool IMdlClusterSimple(const MdlGeom* g)
{
    // The three graphics geosets are one geoset at its three levels; the null test on slot 0
    // matters because that handle is the one duplicated for the caller.
    if (g->geosets.Count() != 1 || g->layered.mtlCount + g->binary.mtlCount != 1 || g->layered.blitIdsUsed ||
        g->binary.blitIdsUsed || !g->texturePaths.Count() || g->grGeosets.Count() != 3 || !g->grGeosets[0])
        return false;
    // A binary material is accepted here, since the flag and shader tests below read the layered
    // tables.
    if (!g->layered.mtlCount)
        return true;
    const uint32_t* mtl = g->layered.Mtl(0);
    if ((mtl[MDL_LAYERED_FLAGS] & ~CLUSTER_DISABLE_CULLING) || !mtl[MDL_LAYERED_SHADER_COUNT])
        return false;
    // Reading the rows at this index relies on the shader count above being nonzero.
    const unsigned first = mtl[MDL_LAYERED_FIRST_SHADER];
    return !(g->layered.Row(MDL_ROW_FLAGS)[first] & ~CLUSTER_SHADER_FLAGS) &&
           g->layered.Row(MDL_ROW_BLEND)[first] == CLUSTER_BLEND;
}

struct MdlClusterTexture
{
    char16_t folder[MAX_PATH];
    // Borrowed from the geometry's path table, so it is good only while the record is held.
    const char16_t* path;
};

} // namespace

void MdlClusterLoad(unsigned fileNameCount, const char16_t* const* fileNames, HGrGeoset* geosets,
                    unsigned* textureCount, unsigned* textureIndices, HGrTexture* textures, unsigned* clusterFlags)
{
    ASSERT_TEXT(fileNameCount, "fileNameCount");
    ASSERT_TEXT(fileNames, "fileNames");
    ASSERT_TEXT(geosets, "geosets");
    ASSERT_TEXT(textureIndices, "textureIndices");
    ASSERT_TEXT(textures, "textures");
    ASSERT_TEXT(clusterFlags, "clusterFlags");
    ASSERT_TEXT(textureCount, "textureCount");

    // Every file is asked for first, so that reads overlap; then each is loaded.
    TArray<HFile> files(16);
    files.SetCount(fileNameCount);
    for (unsigned i = 0; i < fileNameCount; ++i)
        files[i] = MdlLoadOpenFile(fileNames[i], FILE_OPEN_READ);
    TArray<MdlGeom*> geoms(16);
    // Zeroed, so a file that fails to open or load is skipped as null in the second pass.
    geoms.SetCountZero(fileNameCount);
    for (unsigned i = 0; i < fileNameCount; ++i)
    {
        if (!files[i])
            continue;
        MdlGeom* g = nullptr;
        MdlLoadModelFile(fileNames[i], &g, nullptr, nullptr);
        HandleClose(files[i]);
        if (!g || !g->HasContent())
            continue;
        MdlRecordAddRef(g);
        MdlGeometryPrepare(g);
        geoms[i] = g;
    }

    TArray<MdlClusterTexture> distinct(16);
    for (unsigned i = 0; i < fileNameCount; ++i)
    {
        // Defaults come before any skip. Index 0 is also a real texture index, so a caller tells a
        // refused file by its empty geoset.
        geosets[i] = HGrGeoset();
        textureIndices[i] = 0;
        clusterFlags[i] = 0;
        const MdlGeom* g = geoms[i];
        if (!g)
            continue;
        char16_t display[FILE_DISPLAY_NAME_CHARS];
        FileGetDisplayName(fileNames[i], display, FILE_DISPLAY_NAME_CHARS);
        if (!IMdlClusterSimple(g))
        {
            LogMsg(LOG_ERROR, "Model: GetClusterInfo failed on '%S' %s", display, "(undefined)");
            continue;
        }
        if (g->layered.mtlCount && !(g->layered.Mtl(0)[MDL_LAYERED_FLAGS] & CLUSTER_DISABLE_CULLING))
            LogMsg(LOG_PERF, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", display);
        geosets[i] = HandleDuplicate(g->grGeosets[0]);

        // The texture: the first path, from the file's folder when relative.
        MdlClusterTexture t;
        t.path = g->texturePaths.Get(0);
        PathRemoveFilename(t.folder, PathIsRelative(t.path) ? fileNames[i] : t.path, MAX_PATH);
        unsigned index = 0;
        // Files naming A, B and A from one folder get indices 0, 1 and 0 and a count of 2.
        for (; index < distinct.Count(); ++index)
            if (!StrCmpI(distinct[index].path, t.path) && !StrCmpI(distinct[index].folder, t.folder))
                break;
        if (index == distinct.Count())
        {
            distinct.Add(t);
            char16_t full[MAX_PATH];
            if (t.folder[0] && PathIsRelative(t.path))
                PathAddFilename(full, t.folder, t.path, MAX_PATH);
            else
                StrCopy(full, t.path, MAX_PATH);
            textures[index] = GrTextureCreateFromFile(full, 2);
        }
        textureIndices[i] = index;
        clusterFlags[i] = (g->geometryFlags & MODEL_GEOMETRY_FLAG_FILE_1000) ? 0x1 : 0;
        if (g->geosets[0].hdr.fvf & (GR_FVF_TEXCOORD0 | (GR_FVF_TEXCOORD0 << 1)))
            clusterFlags[i] |= 0x2;
    }
    *textureCount = distinct.Count();
    // The caller's texture array needs fileNameCount entries, as the unused tail is cleared too.
    for (unsigned i = distinct.Count(); i < fileNameCount; ++i)
        textures[i] = HGrTexture();
    for (MdlGeom* g : geoms)
        if (g)
            MdlRecordRelease(g);
}
