/*
 * Records a fixed series of scenes as one command stream and compares the frames it yields with
 * golden pictures. ISceneCore puts textures, geosets, materials, models and a frustum into the
 * fake core's tables; the stream carries only their ids, so the setup has to be done before the
 * stream runs. Small writers (ILight, IFog, IClear, IBatch) append the commands, and
 * GlesSceneBufferWrite strings them together. Frames arrive in stream order without a name, so
 * GlesSceneBufferExpect pairs them by index with s_frameScenes, which must keep that same order.
 */
#include "Tests/Engine/Gr/Gles3/GlesSceneBuffer.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Tests/Support/Gles/GlesScenes.h"

#include <cstring>

namespace
{

// Textures, geosets, materials, texture sets, models and frustums of the fake core.
enum : uint32_t
{
    BUF_TEXTURE = 1,
    BUF_RENDER_TARGET = 2,
    BUF_CUBE = 3,
    BUF_MIPPED = 4,
    BUF_QUAD = 5,
    BUF_LIT_QUAD = 6,
    BUF_HAZE_QUAD = 7,
    BUF_SKINNED_QUAD = 8,
    BUF_TEXTURED = 9,
    BUF_CUTOUT = 10,
    BUF_LIT = 11,
    BUF_SHIFTED = 12,
    BUF_FROM_TARGET = 13,
    // Texture sets and the frustum live in tables of their own, so set 2 does not clash with
    // texture 2.
    BUF_SET = 2,
    BUF_TARGET_SET = 3,
    BUF_SKINNED_MODEL = 20,
    BUF_SHIFTED_MODEL = 21,
    BUF_HAZE_FRUSTUM = 1,
};
constexpr uint32_t BUF_SHADER_LIT = 0x80000;
constexpr uint32_t BUF_DIRECTIONAL_SLOT = 3, BUF_POINT_SLOT = 4;

// The texture with its alpha, then the cutout blend (drawn where alpha is at least 128).
constexpr DdiStageDef s_bufTexturedAlpha = {0x3, 0, 0, 0, 0, 0, -1, 0, 0};
constexpr DdiStageDef s_bufCutoutBlend = {0, 1, 0, 0, -1, -1, -1, -1, -1};
// No texture: the lit vertex colour times the colour so far.
constexpr DdiStageDef s_bufModulateDiffuse = {0x10, 13, 16, 0, -1, 0x7FFFFFFF, -1, 0, 0};
// The texture through texture transform 0.
constexpr DdiStageDef s_bufShiftedTexture = {0x1, 0, 16, 0, 0, 0, 0, 0, 0};

// Expects the fake core to be empty of these ids: the lit and skinned vertices and the bone
// matrices are appended, so a second call without a reset in between would double them while
// vertexCount stays 4.
void ISceneCore()
{
    // Both get the scene's texels and differ only in type. The cube is uploaded by the stream but
    // sampled by no scene, and the same goes for the mipped texture below.
    for (uint32_t id : {BUF_TEXTURE, BUF_CUBE})
        GlesFakeSceneTexture(id).type = id == BUF_CUBE ? DDI_TEXTURE_CUBE : DDI_TEXTURE_2D;
    FakeTexture& mipped = GlesFakeTexture(BUF_MIPPED);
    mipped.width = 32;
    mipped.height = 16;
    // Halving 32 x 16 down to 1 x 1 gives 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1 after the first,
    // six levels in all. Size and level count are set before the fill, which works level by level.
    mipped.levels = 6;
    GlesFakeTextureFill(&mipped, 7);
    // Size and flag only, no texels: the stream draws the contents before it samples them.
    FakeTexture& target = GlesFakeTexture(BUF_RENDER_TARGET);
    target.width = GLES_SCENE_WIDTH;
    target.height = GLES_SCENE_HEIGHT;
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    GlesFakeTextureSet(BUF_SET) = {BUF_TEXTURE};
    GlesFakeTextureSet(BUF_TARGET_SET) = {BUF_RENDER_TARGET};

    // The quad, with its normal, at its corners' heights, and with a bone index per corner.
    const std::vector<float> quad = GlesSceneVertices();
    // These references stay in use while further geosets are looked up, so the code relies on the
    // fake core's table not moving its entries.
    FakeGeoset& plain = GlesFakeGeoset(BUF_QUAD);
    plain.fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    plain.vertices = quad;
    FakeGeoset& lit = GlesFakeGeoset(BUF_LIT_QUAD);
    lit.fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
    FakeGeoset& haze = GlesFakeGeoset(BUF_HAZE_QUAD);
    haze.fvf = plain.fvf;
    haze.vertices = quad;
    FakeGeoset& skinned = GlesFakeGeoset(BUF_SKINNED_QUAD);
    skinned.fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;
    for (unsigned v = 0; v < 4; ++v)
    {
        // The quad has five floats per corner, x y z u v. The lit copy becomes eight floats with
        // the normal after the position, the skinned one six with the group word there, in the
        // order their fvf flags are listed.
        const float* corner = &quad[5 * v];
        lit.vertices.insert(lit.vertices.end(), corner, corner + 3);
        lit.vertices.insert(lit.vertices.end(), GLES_SCENE_NORMAL, GLES_SCENE_NORMAL + 3);
        lit.vertices.insert(lit.vertices.end(), corner + 3, corner + 5);
        // The third float of corner v is its height; for corner 3 that is float 17.
        haze.vertices[5 * v + 2] = GLES_SCENE_HAZE_HEIGHT[v];
        skinned.vertices.insert(skinned.vertices.end(), corner, corner + 3);
        const uint32_t group =
            GLES_SCENE_BONE_OF_CORNER[v]; // the bone in the group word's first byte
        float groupBits;
        // The bits are copied, not the value: bone 1 must stay the word 1, whereas a conversion to
        // float would store 0x3F800000, whose low byte is 0.
        memcpy(&groupBits, &group, 4);
        skinned.vertices.push_back(groupBits);
        skinned.vertices.insert(skinned.vertices.end(), corner + 3, corner + 5);
    }
    for (FakeGeoset* g : {&plain, &lit, &haze, &skinned})
    {
        g->vertexCount = 4;
        g->indices = GlesSceneIndices();
    }

    GlesFakeShader(BUF_TEXTURED).passes = {{{s_textured, s_blend}, 0x4, 0}};
    GlesFakeShader(BUF_CUTOUT).passes = {{{s_bufTexturedAlpha, s_bufCutoutBlend}, 0x4, 0}};
    GlesFakeShader(BUF_LIT).passes = {
        {{s_bufTexturedAlpha, s_bufModulateDiffuse, s_blend}, 0x4, 0}};
    GlesFakeShader(BUF_SHIFTED).passes = {{{s_bufShiftedTexture, s_blend}, 0x4, 0}};
    GlesFakeShader(BUF_FROM_TARGET).passes = {
        {{s_textured, s_blend}, 0x4, 1}}; // layer 0 is a render target

    for (const float* bone : GLES_SCENE_BONES)
        GlesFakeModel(BUF_SKINNED_MODEL).groups.emplace_back(bone, bone + 16);
    // The shift stands in the third row: a row vector (u, v, 1) comes out as u + shift[0], v +
    // shift[1].
    GlesFakeModel(BUF_SHIFTED_MODEL).textureTransforms = {
        {1, 0, 0, 0, 0, 1, 0, 0, GLES_SCENE_UV_SHIFT[0], GLES_SCENE_UV_SHIFT[1], 1, 0, 0, 0, 0, 1}};
    // Element 14 is the z translation of a row-vector matrix; the rest of the view stays identity.
    GlesFakeFrustum(BUF_HAZE_FRUSTUM).view[14] = GLES_SCENE_HAZE_VIEW_Z;
}

// A light of DDI_CMD_SET_LIGHT (colours go blue first).
void ILight(CDdiWriter* w, uint32_t slot, uint32_t type, const float* position, const float* color,
            const float* secondary, float range)
{
    DdiCmdSetLight* light = w->Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light->slot = slot;
    light->lightType = type;
    for (int i = 0; i < 3; ++i)
    {
        light->color[i] = color[2 - i];
        light->secondaryColor[i] = secondary[2 - i];
        // Not reversed as the colours are. For the directional light the caller passes its
        // direction here.
        light->position[i] = position[i];
    }
    light->farDist = range;
}

// Fog over view depth and height haze, each off when its far distance is 0.
void IFog(CDdiWriter* w, float nearDist, float farDist, float hazeNear, float hazeFar)
{
    // Both commands are written on every call, zeros included, so that a scene does not inherit
    // the fog or haze of the one before it.
    DdiCmdSetFog* fog = w->Add<DdiCmdSetFog>(DDI_CMD_SET_FOG);
    fog->color = GLES_SCENE_FOG_COLOR;
    fog->nearDist = nearDist;
    fog->farDist = farDist;
    DdiCmdSetDepthRange* haze = w->Add<DdiCmdSetDepthRange>(DDI_CMD_SET_DEPTH_RANGE);
    haze->nearDist = hazeNear;
    haze->farDist = hazeFar;
}

void IClear(CDdiWriter* w, uint32_t flags)
{
    DdiCmdClear* clear = w->Add<DdiCmdClear>(DDI_CMD_CLEAR);
    clear->flags = flags;
    clear->color = GLES_SCENE_CLEAR;
}

// One draw and the state it needs. The defaults give the plain textured scene, so a scene sets
// only the fields in which it differs.
struct IDraw
{
    uint32_t type = DDI_CMD_DRAW_GEOSET;
    uint32_t geoset = BUF_QUAD;
    uint32_t material = BUF_TEXTURED;
    uint32_t shaderFlags = 0;
    uint32_t textureSet = BUF_SET;
    uint32_t model = 0;
    uint32_t frustum = 0;
    uint32_t lightMask = 0;
};

// Shader and texture set go into the batch ahead of the draw that uses them. Each record is filled
// in before the next one is added, so no pointer from the writer is used after a later Add.
void IBatch(CDdiWriter* w, const IDraw& d)
{
    w->BeginBatch();
    DdiCmdSetShader* shader = w->Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
    shader->shaderId = d.material;
    shader->shaderFlags = d.shaderFlags;
    w->Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL)->textureSetId = d.textureSet;
    DdiDrawRecord& draw = w->Add<DdiCmdDraw>(d.type)->draw;
    // Serves both draw types: the fake core fills a dynaset from the geoset of the same id.
    draw.geometryId = d.geoset;
    draw.modelId = d.model;
    draw.frustumId = d.frustum;
    draw.color = 0xFFFFFFFF;
    draw.lightMask = d.lightMask;
    w->EndBatch();
}

// The frames in the order GlesSceneBufferWrite reads them back.
const unsigned s_frameScenes[] = {GLES_SCENE_TEXTURED_LINEAR,   GLES_SCENE_TEXTURED_LINEAR,
                                  GLES_SCENE_ALPHA_TEST_LINEAR, GLES_SCENE_FOG_LINEAR,
                                  GLES_SCENE_LIT_LINEAR,        GLES_SCENE_POINT_LIT_LINEAR,
                                  GLES_SCENE_HAZE_LINEAR,       GLES_SCENE_SKINNED_LINEAR,
                                  GLES_SCENE_SHIFTED_LINEAR,    GLES_SCENE_RENDER_TEXTURE_LINEAR};

} // namespace

void GlesSceneBufferSetUp()
{
    ISceneCore();
}

// Only writes commands; the frames are added when the stream is run, so *frames has to live until
// then.
unsigned GlesSceneBufferWrite(CDdiWriter* writer, std::vector<GlesPixels>* frames)
{
    CDdiWriter& w = *writer;
    // The directional light, and two point lights whose secondary colours sum to the ambient.
    const float halfAmbient[3] = {GLES_SCENE_LIGHT_AMBIENT[0] / 2, GLES_SCENE_LIGHT_AMBIENT[1] / 2,
                                  GLES_SCENE_LIGHT_AMBIENT[2] / 2};
    ILight(&w, BUF_DIRECTIONAL_SLOT, 0, GLES_SCENE_LIGHT_DIRECTION, GLES_SCENE_LIGHT_COLOR,
           GLES_SCENE_LIGHT_AMBIENT, 1000.0f);
    for (uint32_t i = 0; i < 2; ++i)
        ILight(&w, BUF_POINT_SLOT + i, 1, GLES_SCENE_POINT_POSITION[i], GLES_SCENE_POINT_COLOR[i],
               halfAmbient, GLES_SCENE_POINT_RANGE[i]);

    // Uploads: the scene's texture, a cube texture and a texture of six levels.
    w.Add<DdiCmdTexturesUsed>(DDI_CMD_TEXTURES_USED, 4)->count = 1;
    // One bit per texture id: 1, 3 and 4 give 0x1A, so ids used here must stay below 32. The
    // render target is left out, since its contents are drawn.
    w.Patch(12, 1u << BUF_TEXTURE | 1u << BUF_CUBE | 1u << BUF_MIPPED);

    struct Frame
    {
        unsigned scene;
        IDraw draw;
    };
    IDraw lit;
    lit.geoset = BUF_LIT_QUAD;
    lit.material = BUF_LIT;
    lit.shaderFlags = BUF_SHADER_LIT;
    // The two lit draws are copies, so lit has to be complete by this line.
    IDraw dynaset, cutout, directional = lit, points = lit, haze, skinned, shifted;
    dynaset.type = DDI_CMD_DRAW_DYNAMIC;
    cutout.material = BUF_CUTOUT;
    directional.lightMask = 1u << BUF_DIRECTIONAL_SLOT;
    // Two bits from slot 4 up, 0x30, for the point lights written to slots 4 and 5.
    points.lightMask = 3u << BUF_POINT_SLOT;
    haze.geoset = BUF_HAZE_QUAD;
    haze.frustum = BUF_HAZE_FRUSTUM;
    skinned.geoset = BUF_SKINNED_QUAD;
    skinned.model = BUF_SKINNED_MODEL;
    shifted.material = BUF_SHIFTED;
    shifted.model = BUF_SHIFTED_MODEL;
    // Same order as the first nine entries of s_frameScenes; a change here alone would hold frames
    // against the wrong pictures. The first two share one picture, so the geoset and the dynaset
    // have to draw alike.
    const Frame scenes[] = {
        {GLES_SCENE_TEXTURED_LINEAR, {}},       {GLES_SCENE_TEXTURED_LINEAR, dynaset},
        {GLES_SCENE_ALPHA_TEST_LINEAR, cutout}, {GLES_SCENE_FOG_LINEAR, {}},
        {GLES_SCENE_LIT_LINEAR, directional},   {GLES_SCENE_POINT_LIT_LINEAR, points},
        {GLES_SCENE_HAZE_LINEAR, haze},         {GLES_SCENE_SKINNED_LINEAR, skinned},
        {GLES_SCENE_SHIFTED_LINEAR, shifted}};
    for (const Frame& f : scenes)
    {
        if (f.scene == GLES_SCENE_FOG_LINEAR)
            IFog(&w, GLES_SCENE_FOG_NEAR, GLES_SCENE_FOG_FAR, 0, 0);
        else if (f.scene == GLES_SCENE_HAZE_LINEAR)
            IFog(&w, GLES_SCENE_HAZE_FOG_NEAR, GLES_SCENE_HAZE_FOG_FAR, GLES_SCENE_HAZE_NEAR,
                 GLES_SCENE_HAZE_FAR);
        else
            IFog(&w, 0, 0, 0, 0);
        IClear(&w, 3);
        IBatch(&w, f.draw);
        GlesDeviceTest::AddReadPixels(&w, frames);
    }

    // The textured scene into the render target (no depth), then the quad sampling it.
    DdiCmdSetRenderTarget* target = w.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target->colorTextureId = BUF_RENDER_TARGET;
    target->depthTextureId = DDI_INVALID_ID;
    // Flag 1 where the other clears pass 3, because no depth texture is bound here.
    IClear(&w, 1);
    // No fog command precedes this draw: the last scene of the loop, the shifted one, has switched
    // fog and haze off. A fog scene moved to the end would tint this pass too.
    IBatch(&w, IDraw{});
    // Invalid ids for both unbind the texture, so the next quad samples it without drawing into
    // it.
    target = w.Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target->colorTextureId = DDI_INVALID_ID;
    target->depthTextureId = DDI_INVALID_ID;
    IClear(&w, 3);
    IDraw fromTarget;
    fromTarget.material = BUF_FROM_TARGET;
    fromTarget.textureSet = BUF_TARGET_SET;
    IBatch(&w, fromTarget);
    GlesDeviceTest::AddReadPixels(&w, frames);

    // Nine scenes, the pass into the texture and the quad sampling it make 11 draws, but only 10
    // frames, as the pass itself is not read back.
    return (unsigned)std::size(scenes) + 2;
}

// Sets no render target and adds no read-back: it draws into whatever target is bound, and the
// caller appends command 16 if it wants the frame.
void GlesSceneBufferDrawTextured(CDdiWriter* w, bool dynaset)
{
    IDraw draw;
    if (dynaset)
        draw.type = DDI_CMD_DRAW_DYNAMIC;
    IFog(w, 0, 0, 0, 0);
    IClear(w, 3);
    IBatch(w, draw);
}

void GlesSceneBufferExpect(const std::vector<GlesPixels>& frames)
{
    // Stops this function on a wrong count, which also keeps the index into s_frameScenes in
    // range.
    ASSERT_EQ(frames.size(), std::size(s_frameScenes));
    for (size_t i = 0; i < frames.size(); ++i)
        GlesExpectGolden(frames[i], GlesSceneFile(s_frameScenes[i]));
}
