// The scene of the render back ends' scene benchmarks: 2,000 draws of 200 small textured geosets
// with 8 materials, two directional lights and fog, into 256x256, with a small fake of the
// graphics core that answers for it, and the command streams that open a device on it and draw
// one frame. Header-only; shared by the OpenGL ES 3 and Direct3D 9 benchmarks.
#pragma once

#include "Engine/Gr/Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gr/DdiWriter.h"
#include "Tests/Support/TestRng.h"

#include <cstring>
#include <vector>

namespace gles_scene
{

constexpr unsigned SIZE = 256;
constexpr unsigned GEOSETS = 200;
constexpr unsigned MATERIALS = 8;
constexpr unsigned DRAWS = 2000;
constexpr unsigned TEXTURE = 16;
constexpr uint32_t FOG_COLOR = 0xFF8090A0;
constexpr float FOG_NEAR = -3.0f, FOG_FAR = 1.0f;
inline const float LIGHT_DIR[2][3] = {{0.0f, -0.6f, 0.8f}, {0.6f, 0.0f, 0.8f}};
inline const float LIGHT_COLOR[2][3] = {{0.5f, 0.6f, 0.7f}, {0.3f, 0.2f, 0.1f}};
inline const float AMBIENT[3] = {0.1f, 0.1f, 0.1f}; // the sum of both lights' secondary colours

// The scene: per geoset a quad (position, normal, uv) somewhere in clip space, facing the viewer
// (clockwise as seen, the normal towards -z) so that the default cull mode keeps it; per
// material a texture of its own.
struct Scene
{
    std::vector<std::vector<float>> vertices;
    std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3};
    std::vector<std::vector<uint32_t>> texels; // ABGR
    std::vector<uint32_t> textureSets[MATERIALS];
};

inline const Scene& IScene()
{
    static Scene s_scene = []
    {
        Scene scene;
        TestRng rng(0x51ED270B);
        for (unsigned g = 0; g < GEOSETS; ++g)
        {
            const float x = rng.Range(-1.0f, 0.9f), y = rng.Range(-1.0f, 0.9f), e = 0.1f;
            const float corners[4][2] = {{x, y}, {x + e, y}, {x, y + e}, {x + e, y + e}};
            std::vector<float> v;
            for (unsigned k = 0; k < 4; ++k)
            {
                const float p[8] = {corners[k][0], corners[k][1], 0.0f,           0.0f,
                                    0.0f,          -1.0f,         (float)(k & 1), (float)(k >> 1)};
                v.insert(v.end(), p, p + 8);
            }
            scene.vertices.push_back(v);
        }
        for (unsigned m = 0; m < MATERIALS; ++m)
        {
            std::vector<uint32_t> t(TEXTURE * TEXTURE);
            for (uint32_t& texel : t)
                texel = 0xFF000000u | (rng.Next() & 0xFFFFFF);
            scene.texels.push_back(t);
            scene.textureSets[m] = {100 + m};
        }
        return scene;
    }();
    return s_scene;
}

// ---- The fake core ---------------------------------------------------------------------------

inline int IMetric(uint32_t, uint32_t metric, uint32_t* value)
{
    if (metric != GR_METRIC_WIDTH && metric != GR_METRIC_HEIGHT)
        return 0;
    *value = SIZE;
    return 1;
}
inline int IMode(uint32_t, uint32_t* mode)
{
    *mode = GR_MODE_WINDOWED;
    return 1;
}
inline const char* ITitle(uint32_t)
{
    return "GlesScene";
}
inline void ISetModeMetric(uint32_t, uint32_t, uint32_t, uint32_t, int) {}
inline void ISetMode(uint32_t, uint32_t, int) {}
inline void ITextureInfo(uint32_t, Coord2u* dims, uint32_t* levels, uint32_t* flags)
{
    *dims = {TEXTURE, TEXTURE};
    *levels = 1;
    *flags = 0;
}
// The texel format offered: ABGR 8888 (24) for OpenGL ES, ARGB 8888 (0) for Direct3D 9.
inline uint32_t s_format = 24;
inline int ITextureFormat(uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    *format = s_format;
    *bits = 32;
    return attempt == 0;
}
inline uint32_t ITextureType(uint32_t)
{
    return 0;
}
inline void ITextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t)
{
    const std::vector<uint32_t>& t = IScene().texels[id - 100];
    for (unsigned y = 0; y < TEXTURE; ++y)
        for (unsigned x = 0; x < TEXTURE; ++x)
        {
            const uint32_t abgr = t[y * TEXTURE + x];
            const uint32_t texel =
                format == 0 ? (abgr & 0xFF00FF00u) | (abgr & 0xFF) << 16 | (abgr >> 16 & 0xFF)
                            : abgr;
            memcpy((uint8_t*)bits + y * pitch + 4 * x, &texel, 4);
        }
}
inline void IGeosetCounts(uint32_t, uint32_t* indexCount, const uint16_t** indices, uint32_t* used)
{
    *indexCount = 6;
    *indices = IScene().indices.data();
    *used = 4;
}
inline void IGeosetData(uint32_t id, uint32_t* vertexCount, const void** vertices, uint32_t* fvf)
{
    *vertexCount = 4;
    *vertices = IScene().vertices[id].data();
    *fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
}
inline void ITextureSet(uint32_t id, uint32_t* count, const uint32_t** ids)
{
    *count = 1;
    *ids = IScene().textureSets[id].data();
}
// Texture times the lit vertex colour, opaque.
inline int IShaderPass(uint32_t, uint32_t pass, uint32_t* stageCount, DdiStageDef* records,
                       uint32_t* flags, uint32_t* layerMask, uint32_t* lastPass)
{
    stageCount[pass] = 3;
    records[0] = {0x3, 0, 0, 0, 0, 0, -1, 0, 0};
    records[1] = {0x10, 13, 16, 0, -1, 0x7FFFFFFF, -1, 0, 0};
    records[2] = {0, 0, 0, 0, -1, -1, -1, -1, -1};
    *flags = 0x4;
    *layerMask = 0;
    *lastPass = 1;
    return 1;
}

inline const DdiCallbacks& ICallbacks()
{
    static DdiCallbacks callbacks = []
    {
        DdiCallbacks c = {};
        c.deviceGetMetric = IMetric;
        c.deviceGetMode = IMode;
        c.deviceGetTitle = ITitle;
        c.deviceSetModeMetric = ISetModeMetric;
        c.deviceSetMode = ISetMode;
        c.textureGetInfo = ITextureInfo;
        c.textureGetDeviceFormat = ITextureFormat;
        c.textureGetType = ITextureType;
        c.textureBlt = ITextureBlt;
        c.geosetGetCounts = (DdiProc)(DdiGeosetGetCountsProc)IGeosetCounts;
        c.geosetGetData = (DdiProc)(DdiGeosetGetDataProc)IGeosetData;
        c.materialGetTextures = (DdiProc)(DdiMaterialGetTexturesProc)ITextureSet;
        c.shaderGetPass = (DdiProc)(DdiShaderGetPassProc)IShaderPass;
        c.convertFvf = DdiConvertFvf; // the core's own conversion
        return c;
    }();
    return callbacks;
}

// ---- Command streams --------------------------------------------------------------------------

// Open, apply-changes, fog and both lights for device 0.
inline void IWriteOpen(CDdiWriter* writer)
{
    writer->Add<DdiCmdOpen>(DDI_CMD_OPEN)->callbacks = &ICallbacks();
    writer->Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    DdiCmdSetFog* fog = writer->Add<DdiCmdSetFog>(DDI_CMD_SET_FOG);
    fog->color = FOG_COLOR;
    fog->nearDist = FOG_NEAR;
    fog->farDist = FOG_FAR;
    for (uint32_t slot = 0; slot < 2; ++slot)
    {
        DdiCmdSetLight* light = writer->Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
        light->slot = slot;
        for (int i = 0; i < 3; ++i)
        {
            light->color[i] = LIGHT_COLOR[slot][2 - i];
            light->secondaryColor[i] = AMBIENT[2 - i] * 0.5f;
            light->position[i] = LIGHT_DIR[slot][i];
        }
        light->farDist = 1000.0f;
    }
}

// One frame: the clear and one batch of every draw, material after material.
inline void IWriteFrame(CDdiWriter* frame)
{
    DdiCmdClear* clear = frame->Add<DdiCmdClear>(DDI_CMD_CLEAR);
    clear->flags = 3;
    clear->color = 0xFF203040;
    frame->BeginBatch();
    for (uint32_t m = 0; m < MATERIALS; ++m)
    {
        DdiCmdSetShader* shader = frame->Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
        shader->shaderId = m;
        shader->shaderFlags = 0x80000;
        frame->Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = m;
        for (uint32_t d = m; d < DRAWS; d += MATERIALS)
        {
            DdiDrawRecord& draw = frame->Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET)->draw;
            draw.geometryId = d % GEOSETS;
            draw.color = 0xFFFFFFFF;
            draw.lightMask = 3;
        }
    }
    frame->EndBatch();
}

} // namespace gles_scene
