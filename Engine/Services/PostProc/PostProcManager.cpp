// The manager: which effects run, the springs game code animates them with, and the frame: the
// scene into the surfaces, the chain of passes, the overlay on top, or the direct draw.
#include "Engine/Services/PostProc/PostProcLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <cmath>
#include <utility>

namespace
{

// Turns the bloom, distortion, motion blur and colour settings into one frame's values, then draws
// the frame with them. PostProcSetEnabled comes first, as it checks the device and has the
// surfaces made; the setters then store base values and spring targets in s_post. PostProcUpdate
// steps the springs, blends them over the bases by the master fade and works out the effect bits.
// PostProcRenderFrame reads those results, masks the bits with the enabled ones and picks the
// passes. When no effect can run or the surfaces are not there, it draws the models directly, with
// a grey quad standing in for bloom.
constexpr float IDLE = 1.0f / 512;
constexpr uint32_t METRIC_VIDEO_MEMORY = 25;

// Up to three values that ease towards their targets together. Only the master fade's smoothTime
// is set, by PostProcFadeIn and PostProcFadeOut; the other springs keep the default of 1.
struct ISpring
{
    float smoothTime = 1.0f;
    float current[3] = {};
    float target[3] = {};
    // Carried from one step to the next, so a target changed midway bends the movement instead of
    // restarting it.
    float velocity[3] = {};
};

void IStep(ISpring* spring, unsigned components, float dt)
{
    for (unsigned i = 0; i < components; ++i)
        MathSmoothDamp(&spring->current[i], &spring->velocity[i], spring->target[i], spring->smoothTime, dt);
}

// Three layers: the base values that hold without a fade, the springs that lead away from them,
// and the results (bloom, motion, color, tint, effects) that PostProcUpdate rewrites and the frame
// reads.
struct IPostState
{
    ISpring master, bloomFade, distortion, motionFade, colorFade, tintFade;
    float phase = 0;
    float motionBase[2] = {0, 1};
    // Tint amount, then saturation. The defaults 0 and 1 keep the colour effect bit clear.
    float colorBase[2] = {0, 1};
    float tintBase[3] = {1, 1, 1};
    float baseBloom = 0;
    int bloomAddSmooth = 0;
    uint32_t activeFades = 0;
    float bloom = 0;
    float motion[2] = {0, 1};
    float color[2] = {0, 1};
    float tint[3] = {1, 1, 1};
    uint32_t effects = 0;
    // What was requested and the device supports. Results in effects may hold bits that are not
    // enabled, so PostProcRenderFrame masks them with this.
    uint32_t enabled = 0;
    uint32_t initialised = 0;
};

IPostState s_post;
HGrModel s_fallbackQuad;

// Bits of activeFades. A clear bit makes the next target call seed its spring; a set bit makes it
// move only the target, so a running animation goes on from where it is.
enum : uint32_t
{
    FADE_BLOOM = 1,
    FADE_DISTORTION = 2,
    FADE_MOTION = 4,
    FADE_COLOR = 8,
};

// The top byte is ignored. 0xFF8000 gives 1, 0.502 and 0.
void IColorBytes(uint32_t argb, float out[3])
{
    out[0] = (float)((argb >> 16) & 0xFF) * (1.0f / 255);
    out[1] = (float)((argb >> 8) & 0xFF) * (1.0f / 255);
    out[2] = (float)(argb & 0xFF) * (1.0f / 255);
}

// Appends to the caller's own array and does not take the quad out again, so a list kept for
// several frames would gather one quad per direct draw.
void IAppendBloomQuad(TArray<HGrModel>* models)
{
    // Built on first use and kept until PostProcShutdown; later calls change only its colour.
    if (!s_fallbackQuad)
    {
        const uint32_t white = 0xFFFFFFFF;
        const HGrTexture texture = GrTextureCreateSolidColor(&white);
        const int32_t op = 14;
        const uint32_t flags = 26;
        const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                                      POST_PASS_MATERIAL_FLAGS, 15);
        const Rect unit = {0, 0, 1, 1};
        s_fallbackQuad = GrBuildRectModel(&unit, 1, 0, material);
        HandleClose(texture);
        HandleClose(material);
        // The model's transform and frustum are worked out under a unit orthographic view. The
        // pushes are matched by the pops below, so the scene's camera is still in place when the
        // models are drawn.
        for (unsigned t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
        {
            GrTransformPush(t);
            GrTransformSetIdentity(t);
        }
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1);
        GrModelUpdateFrustums(1, &s_fallbackQuad);
        GrModelSetTransform(s_fallbackQuad, 0);
        for (unsigned t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
            GrTransformPop(t, 1);
    }
    const float scale = s_post.bloomAddSmooth ? 0.125f : 0.25f;
    // Starts at 128 for no bloom. An amount of 1 gives 63.75 + 128, floored to 191, or 159 with
    // the smaller smooth scale. Plain bloom reaches the limit of 255 at an amount of about 2.
    unsigned grey = MathFloorU(s_post.bloom * scale * 255 + 128);
    if (grey > 255)
        grey = 255;
    // Copies the grey into all four bytes: 191 is 0xBF and becomes 0xBFBFBFBF. A value over 255
    // would carry into the next byte, hence the limit above.
    GrModelSetColor(s_fallbackQuad, grey * 0x01010101u);
    models->Add(s_fallbackQuad);
}

// The bloom chain's halving levels, down and back up; the result lands in *bloom.
void IBloomChain(uint32_t width, uint32_t height, int levels, uint32_t* bloom)
{
    // Fills the first level, (width >> 1, height >> 1), in HALF_A. From here the two half surfaces
    // take turns as source and destination, so no pass reads what it is writing.
    PostProcPassBloomDown(POST_SURFACE_SCENE, POST_SURFACE_HALF_A, width, height, 1);
    uint32_t s = POST_SURFACE_HALF_A, t = POST_SURFACE_HALF_B;
    // After this loop s holds the smallest level, width >> levels. With three levels the path is
    // scene to A, A to B, B to A.
    for (int i = 1; i < levels; ++i)
    {
        PostProcPassBloomDown(s, t, width >> i, height >> i, 0);
        std::swap(s, t);
    }
    // Each step doubles the level, ending at width >> 1. Both loops swap levels - 1 times, an even
    // total, so the result is back in HALF_A; with one level neither loop runs.
    for (int k = levels; k >= 2; --k)
    {
        PostProcPassBloomUp(s, t, width >> k, height >> k);
        std::swap(s, t);
    }
    *bloom = s;
}

// Two rounds of the blur pair, the second widening the first. Each round returns to QUARTER_A,
// which is why the result is always there.
void IQuarterBloom(uint32_t* bloom)
{
    PostProcPassDownsample4(POST_SURFACE_SCENE, POST_SURFACE_QUARTER_A);
    PostProcPassBlur1(POST_SURFACE_QUARTER_A, POST_SURFACE_QUARTER_B, 1.0f);
    PostProcPassBlur2(POST_SURFACE_QUARTER_B, POST_SURFACE_QUARTER_A, 1.0f);
    PostProcPassBlur1(POST_SURFACE_QUARTER_A, POST_SURFACE_QUARTER_B, 1.0f);
    PostProcPassBlur2(POST_SURFACE_QUARTER_B, POST_SURFACE_QUARTER_A, 1.0f);
    *bloom = POST_SURFACE_QUARTER_A;
}

} // namespace

// Grows with the logarithm of the diagonal: 1920 x 1080 has a diagonal of about 2203, which gives
// ln(16.06) = 2.78 and so 3 levels. Below a diagonal of about 226 the result is 0 or negative, and
// callers must treat both as no chain.
int PostProcBloomLevels(uint32_t width, uint32_t height)
{
    float squared = (float)width * (float)width + (float)height * (float)height;
    // A zero size would send log to minus infinity, which has no valid conversion to int.
    if (squared <= 0)
        return 0;
    const float diagonal = MathSqrt(&squared);
    return (int)MathRoundF(std::log(diagonal * 0.021875f / 3));
}

// Must run before any pass, since PostProcInit, called from here, also looks up the shader
// constant ids. If nothing is left enabled, no surfaces are made, yet the manager still counts as
// initialised.
void PostProcSetEnabled(uint32_t requested)
{
    const uint32_t caps = GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS);
    const uint32_t memory = GrDeviceGetMetric(HGrDevice(), METRIC_VIDEO_MEMORY);
    uint32_t supported = 0;
    // Two of the three tested bits must be set and the third, 0x200, clear. The memory limit is 32
    // * 1024 * 1024.
    if ((caps & 0x104200) == 0x104000 && memory >= 33554432)
    {
        supported = 0x1D;
        if (caps & 0x40000)
            supported |= 0x62;
    }
    if (!(caps & 0x400000))
        supported &= ~POST_EFFECT_SSAO;
    s_post.enabled = requested & supported;
    // Starts from the surfaces wanted with any effect. Bloom HD together with FXAA gives 0x70 |
    // 0x0C | 0x80 = 0xFC.
    uint32_t mask = 0x70;
    if (s_post.enabled & POST_EFFECT_BLOOM_HD)
        mask |= 0x0C;
    if (s_post.enabled & POST_EFFECT_FXAA)
        mask |= 0x80;
    // Holds the bits of both cases above and adds 0x100, as the SSAO branches of the frame go
    // through the half surfaces and FULL_B besides the depth surface.
    if (s_post.enabled & POST_EFFECT_SSAO)
        mask |= 0x18C;
    if (s_post.enabled)
        PostProcInit(mask);
    s_post.initialised = 1;
}

// Clears the fade bits and bases but not the results, which change at the next PostProcUpdate.
// With no fade bit set, both of its branches copy the bases.
void PostProcResetEffects()
{
    s_post.master.current[0] = s_post.master.target[0] = 0;
    s_post.baseBloom = 0;
    s_post.bloomAddSmooth = 0;
    s_post.motionBase[0] = 0;
    s_post.motionBase[1] = 1;
    s_post.activeFades = 0;
    s_post.colorBase[0] = 0;
    s_post.colorBase[1] = 1;
    s_post.tintBase[0] = s_post.tintBase[1] = s_post.tintBase[2] = 1;
}

void PostProcShutdown()
{
    PostProcRelease();
    PostProcResetEffects();
    s_post.enabled = 0;
    s_post.initialised = 0;
    // Emptied after closing, so that the next direct draw with bloom builds a new quad.
    HandleCloseSafe(s_fallbackQuad);
    s_fallbackQuad = HGrModel();
}

// Shutdown goes first, so the surfaces are released before their table is put back. The last
// assignment also clears the springs and their velocities, which Shutdown leaves.
void PostProcResetForTests()
{
    PostProcShutdown();
    IPostProcResetSurfacesForTests();
    s_post = IPostState();
}

uint32_t PostProcIsInitialised()
{
    return s_post.initialised;
}

// May lose the motion blur bit later, when PostProcRenderFrame finds that the back buffer cannot
// be copied.
uint32_t PostProcGetEnabled()
{
    return s_post.enabled;
}

void PostProcSetBloom(float amount, int addSmooth)
{
    s_post.baseBloom = amount;
    s_post.bloomAddSmooth = addSmooth;
}

void PostProcSetTintBase(float tintAmount, uint32_t color, float saturation)
{
    s_post.colorBase[0] = tintAmount;
    s_post.colorBase[1] = saturation;
    IColorBytes(color, s_post.tintBase);
}

// The fade targets show only in proportion to this master value. It has to be called before the
// next PostProcUpdate once targets are set, as an update with the master idle and its target at 0
// drops the fade bits.
void PostProcFadeIn(float seconds)
{
    s_post.master.smoothTime = seconds;
    s_post.master.target[0] = 1;
}

// Zero seconds jumps to the end at once and keeps the old smoothTime.
void PostProcFadeOut(float seconds)
{
    if (seconds != 0)
    {
        s_post.master.smoothTime = seconds;
        s_post.master.target[0] = 0;
        return;
    }
    s_post.master.target[0] = s_post.master.current[0] = 0;
}

void PostProcSetBloomTarget(float amount)
{
    s_post.bloomFade.target[0] = amount;
    // The first call starts from the base, so the bloom grows out of what is on screen.
    if (!(s_post.activeFades & FADE_BLOOM))
    {
        s_post.bloomFade.current[0] = s_post.baseBloom;
        s_post.activeFades |= FADE_BLOOM;
    }
}

void PostProcSetDistortionTarget(float amplitude, float frequency, float speed)
{
    ISpring& d = s_post.distortion;
    d.target[0] = amplitude;
    d.target[1] = frequency;
    d.target[2] = speed;
    // Only the amplitude eases in, from 0. Frequency and speed start at their targets, so the
    // waves do not change shape while they appear.
    if (!(s_post.activeFades & FADE_DISTORTION))
    {
        d.current[0] = 0;
        d.current[1] = frequency;
        d.current[2] = speed;
        s_post.phase = 0;
        s_post.activeFades |= FADE_DISTORTION;
    }
}

void PostProcSetMotionBlurTarget(float amount, float second)
{
    ISpring& m = s_post.motionFade;
    m.target[0] = amount;
    m.target[1] = second;
    // Starts at the target itself, so the first appearance is shaped by the master fade alone;
    // later calls ease between targets.
    if (!(s_post.activeFades & FADE_MOTION))
    {
        m.current[0] = amount;
        m.current[1] = second;
        s_post.activeFades |= FADE_MOTION;
    }
}

void PostProcSetTintTarget(float tintAmount, uint32_t color, float saturation)
{
    ISpring& c = s_post.colorFade;
    ISpring& t = s_post.tintFade;
    c.target[0] = tintAmount;
    c.target[1] = saturation;
    IColorBytes(color, t.target);
    if (!(s_post.activeFades & FADE_COLOR))
    {
        c.current[0] = tintAmount;
        c.current[1] = saturation;
        for (int i = 0; i < 3; ++i)
            t.current[i] = t.target[i];
        s_post.activeFades |= FADE_COLOR;
    }
}

// The master fade steps twice in the active case and the tint colour moves from the previous
// frame's value: that is how the effects have always animated, and content is tuned to it.
void PostProcUpdate(float dt)
{
    IPostState& p = s_post;
    p.effects = 0;
    IStep(&p.master, 1, dt);
    const float master = p.master.current[0];
    // The fade is over: nearly at 0 and not on its way up. Testing the value alone would cancel a
    // fade-in during its first frames. The bits cleared here make the next fade seed its springs
    // anew.
    if (master <= IDLE && p.master.target[0] <= 0)
    {
        p.bloom = p.baseBloom;
        p.motion[0] = p.motionBase[0];
        p.motion[1] = p.motionBase[1];
        p.color[0] = p.colorBase[0];
        p.color[1] = p.colorBase[1];
        p.activeFades = 0;
        for (int i = 0; i < 3; ++i)
            p.tint[i] = p.tintBase[i];
    }
    else
    {
        IStep(&p.master, 1, dt);
        const float m = p.master.current[0];
        if (p.activeFades & FADE_DISTORTION)
        {
            IStep(&p.distortion, 3, dt);
            // Summed up frame by frame rather than computed as time * speed, so a change of speed
            // does not make the waves jump.
            p.phase += dt * p.distortion.current[2];
        }
        if (p.activeFades & FADE_BLOOM)
        {
            IStep(&p.bloomFade, 1, dt);
            // The master weighs the way from base to spring. Base 0.2, spring 1.0 and a master of
            // 0.5 give 0.6; at 0 the base is left.
            p.bloom = p.baseBloom + (p.bloomFade.current[0] - p.baseBloom) * m;
        }
        else
            p.bloom = p.baseBloom;
        if (p.activeFades & FADE_MOTION)
        {
            IStep(&p.motionFade, 2, dt);
            for (int i = 0; i < 2; ++i)
                p.motion[i] = p.motionBase[i] + (p.motionFade.current[i] - p.motionBase[i]) * m;
        }
        else
        {
            p.motion[0] = p.motionBase[0];
            p.motion[1] = p.motionBase[1];
        }
        if (p.activeFades & FADE_COLOR)
        {
            IStep(&p.colorFade, 2, dt);
            IStep(&p.tintFade, 3, dt);
            for (int i = 0; i < 2; ++i)
                p.color[i] = p.colorBase[i] + (p.colorFade.current[i] - p.colorBase[i]) * m;
            // Unlike the values above, this one builds up: with a master of 0.5 and a spring at 0,
            // a tint of 1 goes to 0.5, 0.25, 0.125 in successive frames.
            for (int i = 0; i < 3; ++i)
                p.tint[i] = p.tint[i] + (p.tintFade.current[i] - p.tint[i]) * m;
        }
        else
        {
            p.color[0] = p.colorBase[0];
            p.color[1] = p.colorBase[1];
            for (int i = 0; i < 3; ++i)
                p.tint[i] = p.tintBase[i];
        }
    }
    // The thresholds keep amounts too small to see from costing a pass. HD only refines bloom, so
    // its bit is set only along with bloom's.
    if (p.bloom > IDLE)
    {
        p.effects |= POST_EFFECT_BLOOM;
        p.effects |= p.enabled & POST_EFFECT_BLOOM_HD;
    }
    if (p.motion[0] > IDLE)
        p.effects |= POST_EFFECT_MOTION_BLUR;
    // Saturation counts as an effect only below 0.98; 0.99 with no tint runs no colour pass.
    if (p.color[0] > IDLE || p.color[1] < 0.98f)
        p.effects |= POST_EFFECT_COLOR;
    p.effects |= p.enabled & (POST_EFFECT_FXAA | POST_EFFECT_SSAO);
}

// A copy of the results as of the last PostProcUpdate, with the effect bits not yet masked by
// enabled.
PostProcFrameValues PostProcGetFrameValues()
{
    const IPostState& p = s_post;
    return {p.bloom,
            {p.motion[0], p.motion[1]},
            {p.color[0], p.color[1]},
            {p.tint[0], p.tint[1], p.tint[2]},
            p.effects,
            p.activeFades,
            p.master.current[0]};
}

void PostProcRenderFrame(TArray<HGrModel>* models, const TArray<HGrModel>* overlay, int clearColor,
                         const uint32_t* clearValue)
{
    const IPostState& p = s_post;
    const uint32_t clearFlags = GR_CLEAR_DEPTH | (clearColor ? (uint32_t)GR_CLEAR_COLOR : 0u);
    const bool hasOverlay = overlay && overlay->Count();
    const uint32_t e = (p.effects | (hasOverlay ? (uint32_t)POST_EFFECT_OVERLAY : 0u)) & p.enabled;
    const unsigned debug = GrDeviceGetDebugMode(HGrDevice());
    // PostProcEnsureSurfaces stands last so that it is asked only when the frame would really use
    // the surfaces.
    if (!GrDeviceGetMetric(HGrDevice(), GR_METRIC_MATERIAL_LEVEL) || debug > 1 || !e || !PostProcEnsureSurfaces())
    {
        // The quad goes in before the count and pointer are read below, since adding to the array
        // can change both.
        if (p.bloom > 0 && debug <= 1)
            IAppendBloomQuad(models);
        GrDeviceClear(HGrDevice(), clearFlags, clearValue);
        GrDeviceDrawModels(HGrDevice(), models->Count(), models->Ptr(), 0);
        GrDeviceFlush(HGrDevice());
        return;
    }

    // SSAO samples the depth, so the scene needs a depth surface that a pass can read.
    const uint32_t depth = (e & POST_EFFECT_SSAO) ? POST_SURFACE_DEPTH : POST_SURFACE_BACK_BUFFER_DEPTH;
    const uint32_t width = GrDeviceGetMetric(HGrDevice(), GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(HGrDevice(), GR_METRIC_HEIGHT);
    const unsigned count = models->Count();
    const HGrModel* list = models->Ptr();
    const bool multisample = GrDeviceGetMetric(HGrDevice(), GR_METRIC_MULTISAMPLE) != 0;
    // The scene can go straight into its surface only here. Multisampling and motion blur both
    // need it in the back buffer first, followed by a copy.
    if (!multisample && !(e & POST_EFFECT_MOTION_BLUR))
    {
        PostProcBeginScene(POST_SURFACE_SCENE, depth, clearFlags, clearValue);
        if (e & POST_EFFECT_SSAO)
        {
            // The models are drawn in two parts, flags 4 and then 8, with the occlusion
            // transferred in between, so what the second part draws is not darkened by it.
            PostProcDrawModels(POST_SURFACE_SCENE, depth, count, list, 4);
            PostProcPassSsao(depth, POST_SURFACE_FULL_B);
            PostProcPassBlur1(POST_SURFACE_FULL_B, POST_SURFACE_HALF_A, 1.0f);
            PostProcPassBlur2(POST_SURFACE_HALF_A, POST_SURFACE_HALF_B, 1.0f);
            PostProcPassTransfer(POST_SURFACE_HALF_B, POST_SURFACE_SCENE, 1.0f);
            PostProcDrawModels(POST_SURFACE_SCENE, depth, count, list, 8);
        }
        else
            PostProcDrawModels(POST_SURFACE_SCENE, depth, count, list, 0);
    }
    else
    {
        if (e & POST_EFFECT_SSAO)
        {
            // A separate draw to fill the readable depth. Its colour is not cleared because the
            // SSAO pass then writes over FULL_B.
            PostProcBeginScene(POST_SURFACE_FULL_B, POST_SURFACE_DEPTH, GR_CLEAR_DEPTH, clearValue);
            PostProcDrawModels(POST_SURFACE_FULL_B, POST_SURFACE_DEPTH, count, list, 4);
            PostProcPassSsao(POST_SURFACE_DEPTH, POST_SURFACE_FULL_B);
            PostProcPassBlur1(POST_SURFACE_FULL_B, POST_SURFACE_HALF_B, 1.0f);
            PostProcPassBlur2(POST_SURFACE_HALF_B, POST_SURFACE_HALF_A, 1.0f);
        }
        PostProcBeginScene(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH, clearFlags, clearValue);
        if (e & POST_EFFECT_SSAO)
        {
            PostProcDrawModels(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH, count, list, 4);
            PostProcPassTransfer(POST_SURFACE_HALF_A, POST_SURFACE_BACK_BUFFER, 1.0f);
            PostProcDrawModels(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH, count, list, 8);
        }
        else
            PostProcDrawModels(POST_SURFACE_BACK_BUFFER, POST_SURFACE_BACK_BUFFER_DEPTH, count, list, 0);
        if (e & POST_EFFECT_MOTION_BLUR)
            PostProcPassMotionBlur(POST_SURFACE_SCENE, POST_SURFACE_BACK_BUFFER, p.motion[0], p.motion[1]);
        if (!PostProcCopy(POST_SURFACE_BACK_BUFFER, POST_SURFACE_SCENE))
        {
            // Without the copy the passes would read a stale scene: keep the frame as drawn and
            // leave motion blur off from now on.
            LOG_ONCE(LOG_DEBUG, "Post-processing: the device cannot copy the back buffer; motion blur off.");
            s_post.enabled &= ~(uint32_t)POST_EFFECT_MOTION_BLUR;
            PostProcEndTargets();
            return;
        }
    }

    // FXAA has to read the finished picture, so the composite goes to FULL_B and the FXAA pass
    // brings it to the back buffer.
    uint32_t target = (e & POST_EFFECT_FXAA) ? POST_SURFACE_FULL_B : POST_SURFACE_BACK_BUFFER;
    if (!(e & (POST_EFFECT_BLOOM | POST_EFFECT_COLOR)))
        PostProcCopy(POST_SURFACE_SCENE, target);
    else
    {
        // Runs for a colour effect without bloom too, as every composite samples a bloom surface.
        uint32_t bloom = POST_SURFACE_QUARTER_A;
        // The halving chain needs one level; back buffers too small for one blur at quarter size.
        const int levels = PostProcBloomLevels(width, height);
        if ((p.effects & POST_EFFECT_BLOOM_HD) && levels >= 1 && PostProcGetSurface(POST_SURFACE_HALF_A))
            IBloomChain(width, height, levels, &bloom);
        else
            IQuarterBloom(&bloom);
        // Takes the place of the other composites, since its pass handles bloom, tint and
        // saturation as well. The amplitude is scaled by the master so that the waves die down
        // with the fade.
        if (p.activeFades & FADE_DISTORTION)
            PostProcPassDistortion(POST_SURFACE_SCENE, bloom, target, p.bloom, p.color[0], p.color[1], p.tint,
                                   p.distortion.current[0] * p.master.current[0], p.distortion.current[1],
                                   p.phase);
        else if (e & POST_EFFECT_COLOR)
        {
            // The colour composites have no smooth bloom; an environment may ask for both, and
            // then the colour wins.
            if (p.bloomAddSmooth)
                LOG_ONCE(LOG_DEBUG, "Post-processing: smooth bloom with a colour effect; plain bloom used.");
            if (p.color[0] > 0)
                PostProcPassBloomTint(POST_SURFACE_SCENE, bloom, target, p.bloom, p.color[0], p.color[1], p.tint);
            else
                PostProcPassBloomSaturation(POST_SURFACE_SCENE, bloom, target, p.bloom, p.color[1]);
        }
        else if (p.bloomAddSmooth)
            PostProcPassBloomSmooth(POST_SURFACE_SCENE, bloom, target, p.bloom);
        else
            PostProcPassBloom(POST_SURFACE_SCENE, bloom, target, p.bloom);
    }
    if (e & POST_EFFECT_FXAA)
    {
        PostProcPassFxaa(POST_SURFACE_FULL_B, POST_SURFACE_BACK_BUFFER);
        target = POST_SURFACE_BACK_BUFFER;
    }
    // Drawn last, so the overlay gets no bloom, colour or FXAA. The target is the back buffer by
    // now, with or without FXAA.
    if (hasOverlay)
    {
        // A multisampled back buffer has to be paired with its own depth.
        const uint32_t overlayDepth = multisample ? (uint32_t)POST_SURFACE_BACK_BUFFER_DEPTH : depth;
        PostProcDrawModels(target, overlayDepth, overlay->Count(), overlay->Ptr(), 2);
        GrDeviceFlush(HGrDevice());
    }
    PostProcEndTargets();
}
