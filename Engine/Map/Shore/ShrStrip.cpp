// Shore strip meshes and the build of one grid cell's models.
#include "Engine/Map/Shore/Shr.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include <cmath>

namespace
{

constexpr float SHR_UNITS_PER_REPEAT = 96; // 112 texels of the texture span 96 map units
constexpr float SHR_TEXELS_PER_REPEAT = 112;
// White with zero alpha: the strip fades out toward its outer edge and at the ends of an open
// chain.
constexpr uint32_t SHR_EDGE_COLOR = 0x00FFFFFF;

bool IShrEveryMaterial(HGrMaterial)
{
    return true;
}
ShrMaterialCheckProc s_shrMaterialCheck = IShrEveryMaterial;

bool IShrInCell(const Rect& r, const Vec2& p)
{
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

// `strip` ties the material to one texture transform, the one IShrWave sets under the same number.
HGrMaterial IShrSingleLayerMaterial(HGrTexture texture, int32_t strip)
{
    const int32_t texOp = 7;
    const uint32_t texFlags = 0x2962;
    return GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, &strip, 0x40, 6);
}

HGrMaterial IShrTwoStageMaterial(HGrTexture texture, int32_t strip)
{
    const int32_t bufferOp = 7;
    const uint32_t stageCount = 2;
    const uint32_t stageArgs[2] = {0x0C03, 0x000C};
    const HGrTexture textures[2] = {texture, HGrTexture()};
    const int32_t colorOp[2] = {0x0D, 0x0D}, alphaOp[2] = {0x0D, 0x0D};
    const uint32_t texFlags[2] = {0x2900, 0};
    const int32_t texArray[2] = {0, 0}, texTransform[2] = {strip, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, stageArgs, textures, colorOp, alphaOp, texFlags,
                                  texArray, texTransform, 0x40, 6);
}

// The two-stage material while the device takes it (checked on the first build), else the
// single-layer one from then on.
HGrMaterial IShrStripMaterial(ShrMap* map, const char16_t* textureName, int32_t strip)
{
    HGrTexture texture = GrTextureCreateFromFile(textureName, 0);
    HGrMaterial material;
    // The mode starts with only the test bit. A passed check replaces it with the passed bit, so
    // later builds use two stages unchecked. A refusal, or a material that could not be created,
    // sets the mode to 0, and this call then goes on to the single-layer branch.
    if (map->materialMode)
    {
        material = IShrTwoStageMaterial(texture, strip);
        if (map->materialMode & SHR_MATERIAL_TEST)
        {
            map->materialMode &= ~SHR_MATERIAL_TEST;
            if (material && s_shrMaterialCheck(material))
                map->materialMode |= SHR_MATERIAL_PASSED;
            else
            {
                HandleCloseSafe(material);
                material = HGrMaterial();
                map->materialMode = 0;
            }
        }
    }
    if (!map->materialMode)
        material = IShrSingleLayerMaterial(texture, strip);
    HandleCloseSafe(texture);
    return material;
}

} // namespace

// The outcome is remembered per map, so a new check affects only maps that have not built their
// first material yet. Null brings back the one that accepts everything.
void ShrSetMaterialCheck(ShrMaterialCheckProc proc)
{
    s_shrMaterialCheck = proc ? proc : IShrEveryMaterial;
}

// Adds up the left-hand perpendiculars of the segments around the point and normalises the sum.
// Segments are not normalised first, so longer ones weigh more. On an open line along +x the
// result is (0, 1).
Vec2 ShrStripDirection(const Vec2* points, unsigned pointCount, bool loop, int index)
{
    ASSERT_TEXT(loop || (unsigned)index < pointCount, "loop || index < pointCount");
    const int n = (int)pointCount;
    const int reach = loop && n < 8 ? 1 : 2;
    Vec2 sum = {0, 0};
    for (int k = index - reach; k < index + reach; ++k)
    {
        int a = k, b = k + 1;
        if (loop)
        {
            // The second modulo brings negative indices into range: in a loop of 10 points, -2
            // becomes 8. Open chains instead leave out segments beyond their ends.
            a = ((a % n) + n) % n;
            b = ((b % n) + n) % n;
        }
        else if (a < 0 || b >= n)
            continue;
        sum.x += -(points[b].y - points[a].y);
        sum.y += points[b].x - points[a].x;
    }
    Vec2 unit;
    MathVec2Unit(&unit, sum);
    return unit;
}

// Walks the chain and emits a vertex pair, outer then line, for each segment that starts in the
// cell. A segment's quad uses its own pair (b, b + 1) and the following one (b + 2, b + 3), so a
// pair must always be appended right after it, either by the next segment or by the closing step.
void ShrStripMesh(const Rect& cell, unsigned pointCount, const Vec2* points, float height, bool loop,
                  const uint32_t textureSize[2], float alpha, TArray<ShrVertex>* vertices,
                  TArray<uint16_t>* indices)
{
    ASSERT_TEXT(points, "points");
    ASSERT_TEXT(pointCount >= 2, "pointCount >= 2");
    const unsigned first = vertices->Count();
    // Texture height sets the strip's width: 128 texels give about 109.7 units. Along the line a
    // texture 128 texels wide advances u by 0.875 over 96 units.
    const float width = (float)textureSize[1] * SHR_UNITS_PER_REPEAT / SHR_TEXELS_PER_REPEAT;
    const float uPerUnit = SHR_TEXELS_PER_REPEAT / SHR_UNITS_PER_REPEAT / (float)textureSize[0];
    const float lineZ = height - 1, outerZ = (height - 1) / 2;
    const uint32_t lineColor = MathFloorU(alpha * 255) << 24 | 0xFFFFFF;
    const unsigned segments = loop ? pointCount : pointCount - 1;
    TArray<unsigned> starts{64};
    float u = 0;

    for (unsigned i = 0; i < segments; ++i)
    {
        const Vec2 p = points[i];
        if (!IShrInCell(cell, p))
            continue;
        ASSERT_TEXT((i + 1 < pointCount) || loop, "(i + 1 < pointCount) || loop");
        const Vec2 q = points[(i + 1) % pointCount];
        const Vec2 d = ShrStripDirection(points, pointCount, loop, (int)i);
        const unsigned b = vertices->Count();
        // Kept relative to `first`, since the final pass indexes from there; the triangle indices
        // are absolute positions in the caller's array.
        starts.Add(b - first);
        vertices->Add({p.x + d.x * width, p.y + d.y * width, outerZ, SHR_EDGE_COLOR, u, 1.0f});
        vertices->Add({p.x, p.y, lineZ, (!loop && i == 0) ? SHR_EDGE_COLOR : lineColor, u, 0.0f});
        // Advanced before the closing pair, which needs the value at q.
        u += std::hypot(q.x - p.x, q.y - p.y) * uPerUnit;
        const uint16_t i0 = (uint16_t)b;
        const uint16_t tri[6] = {i0, (uint16_t)(b + 3), (uint16_t)(b + 1), i0, (uint16_t)(b + 2), (uint16_t)(b + 3)};
        indices->Append(tri, 6);

        // A run ends at the last segment or where the next point leaves the cell, and needs its
        // own end pair. A loop that closes here gets a second pair at point 0 instead of sharing
        // the first, because u has grown since then.
        if (i + 1 == segments || !IShrInCell(cell, q))
        {
            unsigned j = i + 1;
            j = loop ? j % pointCount : (j < pointCount ? j : pointCount - 1);
            const Vec2 dq = j == i ? d : ShrStripDirection(points, pointCount, loop, (int)j);
            const bool lastOpen = !loop && i + 1 == pointCount - 1;
            vertices->Add({q.x + dq.x * width, q.y + dq.y * width, outerZ, SHR_EDGE_COLOR, u, 1.0f});
            vertices->Add({q.x, q.y, lineZ, lastOpen ? SHR_EDGE_COLOR : lineColor, u, 0.0f});
        }
    }

    // Turn every segment to face up: when its second triangle (b, b + 2, b + 3) winds the other
    // way, its outer vertices trade places.
    ShrVertex* v = vertices->Ptr() + first;
    const unsigned count = vertices->Count() - first;
    for (unsigned b : starts)
    {
        ASSERT_TEXT(b + 3 < count, "index < m_count");
        const float ax = v[b + 3].x - v[b + 2].x, ay = v[b + 3].y - v[b + 2].y;
        const float bx = v[b].x - v[b + 2].x, by = v[b].y - v[b + 2].y;
        // The sign of the cross product gives the winding. For a segment from (0, 0) to (10, 0)
        // with its outer edge at y = w it is -10w, so nothing is swapped.
        if (ax * by - ay * bx > 0)
        {
            const ShrVertex t = v[b];
            v[b] = v[b + 2];
            v[b + 2] = t;
        }
    }
}

HGrGeoset ShrBuildStrip(const Rect& cellRect, unsigned pointCount, const Vec2* points, float height, bool loop,
                        const uint32_t textureSize[2], float alpha)
{
    TArray<ShrVertex> vertices{64};
    TArray<uint16_t> indices{64};
    ShrStripMesh(cellRect, pointCount, points, height, loop, textureSize, alpha, &vertices, &indices);
    if (!vertices.Count())
        return HGrGeoset();
    // Copied: the arrays are ours to free.
    return GrGeosetCreate(vertices.Count(), GR_FVF_COLOR_UV, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
}

// Leaves the cell as if newly constructed, so freeing it again or building into it is fine.
void ShrCellFree(ShrCell* cell)
{
    HandleCloseSafe(cell->modelA);
    HandleCloseSafe(cell->modelB);
    cell->modelA = HGrModel();
    cell->modelB = HGrModel();
    FREE(cell->periods);
    cell->periods = nullptr;
    cell->stripCount = 0;
}

// Geosets, materials and periods grow in step: entry i of each describes strip i, which is also
// the part number IShrWave uses. A chain with no point in the cell is skipped before it is added
// to one of them.
void ShrCellBuild(ShrCell* cell, ShrMap* map, const Rect& cellRect, const TArray<ShrChain*>& chains)
{
    ShrCellFree(cell);
    TArray<HGrGeoset> geosets{16};
    TArray<HGrMaterial> materials{16};
    TArray<float> periods{16};
    for (ShrChain* chain : chains)
    {
        uint32_t size[2];
        ShrChainGetTextureDims(chain, size);
        const HGrGeoset geoset = ShrBuildStrip(cellRect, chain->GetPointCount(), chain->points.Ptr(), chain->height,
                                               chain->loop != 0, size, chain->alpha);
        if (!geoset)
            continue;
        geosets.Add(geoset);
        // Takes the strip number from the period count, so the period must be added after the
        // material.
        materials.Add(IShrStripMaterial(map, chain->m_texture, (int32_t)periods.Count()));
        // Frequency 0.25 gives a period of 4 seconds; 0 stays 0, which IShrAnimate reads as still.
        periods.Add(chain->frequency != 0 ? 1.0f / chain->frequency : 0.0f);
    }
    if (!periods.Count())
        return;

    cell->stripCount = periods.Count();
    cell->periods = (float*)ALLOC(periods.Bytes());
    for (unsigned i = 0; i < periods.Count(); ++i)
        cell->periods[i] = periods[i];
    cell->modelA = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    // If the first model cannot be made, both handles stay null although the strip count is set;
    // IShrAnimate and IShrWave skip null models.
    cell->modelB = cell->modelA ? GrModelClone(cell->modelA) : HGrModel();
    // These handles were only needed to create the models, so they are closed whether or not that
    // worked.
    for (unsigned i = 0; i < geosets.Count(); ++i)
    {
        HandleCloseSafe(geosets[i]);
        HandleCloseSafe(materials[i]);
    }
    // Both copies start from an identity world transform; IShrAnimate later sets the water height.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    if (cell->modelA)
        GrModelSetTransform(cell->modelA, 0);
    if (cell->modelB)
        GrModelSetTransform(cell->modelB, 0);
}
