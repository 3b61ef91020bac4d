/*
 * Turns an archive file id into a texture, then a one-layer material, then a centred quad model,
 * giving up its own handle on a piece once the next one is built. Placing writes a transform on an
 * existing model, so moving it needs no rebuild.
 */
#include "Vy/Ui/Map/GmMapLayerArt.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"

namespace {

constexpr uint32_t LAYER_ART_TEXTURE_FLAGS = 32;

} // namespace

void GmMapLayerQuadIndices(uint16_t k, uint16_t out[6])
{
    // Two triangles sharing the edge between corners 1 and 2; k = 1 gives 4, 5, 6, 6, 5, 7.
    // Indices fit 16 bits up to k = 16383.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (unsigned i = 0; i < 6; ++i)
        out[i] = (uint16_t)(4 * k + order[i]);
}

HGrMaterial GmMapLayerFileMaterial(uint32_t file, int32_t texOp, uint32_t stage, uint32_t materialFlags,
                                   uint32_t sort)
{
    char16_t name[8];
    FileMakeArchivePath(file, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, LAYER_ART_TEXTURE_FLAGS);
    const HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &stage, nullptr, nullptr, materialFlags, sort);
    HandleCloseSafe(texture);
    return material;
}

HGrModel GmMapLayerSquareModel(uint32_t file, int32_t texOp, uint32_t stage, uint32_t materialFlags, uint32_t sort)
{
    const HGrMaterial material = GmMapLayerFileMaterial(file, texOp, stage, materialFlags, sort);
    if (!material)
        return HGrModel();
    const Rect square{-0.5f, -0.5f, 0.5f, 0.5f};
    const HGrModel model = GrBuildRectModel(&square, 0, 1, material);
    HandleClose(material);
    return model;
}

void GmMapLayerPlaceModel(HGrModel model, Vec2 at, float scale)
{
    // The last column moves after the scale: x 0.5 at scale 10 and at.x 100 lands on 105.
    const float r0[4] = {scale, 0, 0, at.x}, r1[4] = {0, scale, 0, at.y}, r2[4] = {0, 0, scale, 0};
    GrMatrix m;
    GrMatrixSetRows(&m, r0, r1, r2);
    GrModelSetTransforms(model, 0, 1, &m);
}
