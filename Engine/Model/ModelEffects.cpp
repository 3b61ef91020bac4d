// The per-frame effect steps of engine models (texture transforms, part colours, material
// constants, visibility tracks, clouds, cloths, lightnings, streaks, lights), the sounds and
// spawned models that sequences start, and the impostor test.
//
// Effect records hold the graphics effects' parameters as words of the file. Read here:
// - cloud (22 words): 0 graphics flags, 1 transform (-1 the root), 2 material, 3 scale track id,
//   4 size, 6-8 force, 9-11 acceleration, 12 drag, 13-14 particle lifetime, 15-19 flip-book,
//   20 emitters, 21 obstacles; emitter (20 words): 0 transform, 5 shape, 6 period, 7-8 size,
//   9-11 velocity, 12-13 inherited velocity, 14-15 radial speed, 16-17 jitter, 18-19 mass;
// - lightning system (12 words): 0 transform, 1-2 bolt lifetime, 3 flicker rate, 4 segments,
//   5 scroll rate, 6 texture length, 7 width, 8 amplitude, 9 flags, 10 sources, 11 targets;
//   source (6): 0 shape, 1 period, 2-3 size, 4 target bits, 5 action point; target (4): 0 shape,
//   1-2 size, 3 action point;
// - streak system (21 words): byte 0 of word 0 flags (0x8 colour on the sequence's time),
//   1 streak emitter, 3 and 4 the action points of its two ends, 5 life time, 6 period, 7 texture
//   scale, 8 graphics flags, 9 colour track id, 10 material; streak emitter (4): 2 transform.
// Values that the graphics effects would refuse (empty ranges, no period, no mass, no lifetime)
// leave that effect out, logged once per file.
#include "Engine/Model/Impostor.h"
#include "Engine/Model/ModelLocal.h"
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrCloth.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrLightning.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrStreak.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Turns the records of a model's geometry and skeleton into calls on the graphics and sound
// layers. The build functions create clouds, cloths, lightnings and streaks, and
// ModelCollectEffectParts then lists them after the ordinary parts and stores their counts, from
// which later code works out part numbers. The animate and step functions sample key tracks,
// either at the sequence's time or on the looping ModelClock, and push the results out. Integer
// times and frame steps are multiplied by 0.00001 for the graphics layer, so 100000 units make
// 1.0. Sounds started by events stay listed with their local point, so that they can follow the
// model until they end.
constexpr uint32_t MODEL_SOUND_FLAGS = 0x801;
// The same bits as the ordinary set plus 0x2000, chosen for models that carry
// MODEL_FLAG_IMPORTANT_SOUNDS.
constexpr uint32_t MODEL_SOUND_FLAGS_IMPORTANT = 0x2801;
// A texture animation with this bit loops on ModelClock and takes no part in the blend between two
// sequences.
constexpr uint32_t MODEL_TEXANIM_FREE = 0x8000000;
constexpr uint32_t MODEL_TEXANIM_PROJECTED = 0x20000000;
constexpr uint32_t MODEL_STREAK_SEQUENCE_COLOR = 0x8;
constexpr float MODEL_GRAVITY = 980.0f;

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0f. The copy through
// memcpy keeps this defined, where reading through a cast pointer would break the aliasing rules.
float IFxF(uint32_t w)
{
    float f;
    memcpy(&f, &w, 4);
    return f;
}

Vec3 IFxV(const uint32_t* w)
{
    return {IFxF(w[0]), IFxF(w[1]), IFxF(w[2])};
}

// Fills the range even when it returns false, so a caller that carries on must put in its own
// values. Equal ends pass, as in 2 to 2. With positive set a minimum of 0 is refused. NaN or
// infinity at either end fails.
bool IFxRange(const uint32_t* w, GrRange* out, bool positive)
{
    out->min = IFxF(w[0]);
    out->max = IFxF(w[1]);
    return std::isfinite(out->min) && std::isfinite(out->max) && out->min <= out->max && (!positive || out->min > 0);
}

// Logs on each call; the builders hold a flag of their own, so one build writes one line however
// many records it drops.
void IFxLog(const CModel* model, const char* what)
{
    char16_t display[FILE_DISPLAY_NAME_CHARS];
    FileGetDisplayName(model->m_skel->name, display, FILE_DISPLAY_NAME_CHARS);
    LogMsg(LOG_ERROR, "Model %S: %s left out", display, what);
}

// The matrix has three rows with the translation in the fourth column. With identity axes and 10
// in m[0][3], the point (1, 2, 3) becomes (11, 2, 3).
Vec3 IFxTransform(const GrMatrix& m, const Vec3& p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// A point of the model's world in its own space.
Vec3 IFxToModel(const CModel* model, const Vec3& p)
{
    // Works on a copy, because the inversion is done in place and m_world must keep its value.
    GrMatrix inverse = model->m_world;
    GrMatrixInverse(&inverse);
    return IFxTransform(inverse, p);
}

// Turns a transform number of the file into a matrix index. A negative number, one past the table
// or one mapped to a negative entry gives 0, so callers can cast the result to unsigned.
int32_t IFxMatrixOf(const CModel* model, int32_t transform)
{
    if (transform < 0 || (unsigned)transform >= model->m_nodeMatrix.Count())
        return 0;
    const int32_t index = model->m_nodeMatrix[(unsigned)transform];
    return index >= 0 ? index : 0;
}

// Id 0 means no track, and a track without key times counts as absent, so a caller may read the
// first and last time of what it gets. With duplicate ids the first usable one wins.
const MdlValueTrack* IFxFindTrack(const TArray<MdlValueTrack>& tracks, uint32_t id)
{
    if (!id)
        return nullptr;
    for (const MdlValueTrack& t : tracks)
        if (t.id == id && t.times.Count())
            return &t;
    return nullptr;
}

// Adding 0.5 before the cast rounds to the nearest: 10 to 20 at 0.25 is 12.5 and gives 13. The
// difference is taken in float so that b may be smaller than a.
uint32_t IFxLerpByte(uint32_t a, uint32_t b, float f)
{
    return (uint32_t)((float)a + ((float)b - (float)a) * f + 0.5f);
}

// The colour track id of a material: its layered or binary record's carried word (0 none).
uint32_t IFxColorTrackId(const CModel* model, int32_t material)
{
    const MdlGeom* g = model->m_geom;
    if (material < 0)
        return 0;
    // Material numbers run through the layered materials first and the binary ones after them:
    // with 3 layered materials, number 4 is binary material 1.
    if ((unsigned)material < g->layered.mtlCount)
        return g->layered.Mtl((unsigned)material)[MDL_LAYERED_WORD];
    // The subtraction cannot wrap, since numbers below the layered count have returned already.
    if ((unsigned)material - g->layered.mtlCount < g->binary.mtlCount)
        return g->binary.Mtl((unsigned)material - g->layered.mtlCount)[MDL_BINARY_WORD];
    return 0;
}

// Searches the skeleton of the current sequence, so whether a material has a track can change with
// the sequence.
const MdlValueTrack* IFxColorTrack(const CModel* model, int32_t material)
{
    return IFxFindTrack(ModelSeqSkeleton(model, model->cur)->colorTracks, IFxColorTrackId(model, material));
}

Vec3 IFxLerp3(const Vec3& a, const Vec3& b, float f)
{
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Takes its ends by reference like IFxLerp3, so that both can be handed to ModelKeyValue.
float IFxLerp1(const float& a, const float& b, float f)
{
    return a + (b - a) * f;
}

// Key times are unsigned, so a negative time is held at 0; cast directly, -1 would land far behind
// the last key.
uint32_t IFxMainTime(const CModel* model)
{
    return model->curTime < 0 ? 0u : (uint32_t)model->curTime;
}

// Packs alpha, red, green and blue from the top byte down. Alpha 255 with parameters (1, 0.5, 0)
// gives 0xFFFF7F00, since 127.5 is truncated to 127.
uint32_t IFxTint(const CModel* model)
{
    const float* p = model->m_params[3];
    return model->m_curAlpha << 24 | (uint32_t)(p[0] * 255.0f) << 16 | (uint32_t)(p[1] * 255.0f) << 8 |
           (uint32_t)(p[2] * 255.0f);
}

} // namespace

// ---- Value tracks ----

uint32_t ModelTrackLoopTime(const MdlValueTrack& track)
{
    // The loop runs from the first key to the last. Keys from 200 to 1200 give a length of 1000,
    // so a clock of 3450 maps to 200 + 450 = 650. The track needs at least one key time, which
    // IFxFindTrack ensures.
    const uint32_t length = track.times[track.times.Count() - 1] - track.times[0];
    // With a single key the length is 0 and the modulo would divide by zero.
    return length ? track.times[0] + ModelClock % length : 0;
}

// Blends the two keys around the time and then scales only the alpha, so fading a model does not
// shift its colours. Alpha 128 with a factor of 0.5 gives 64.
uint32_t ModelEvalColor(const MdlValueTrack& track, uint32_t t, float alphaFactor)
{
    // The shorter of the two lists sets the number of keys, so a record with uneven lists is not
    // read past either end.
    const unsigned n = std::min(track.times.Count(), track.values.Count());
    uint32_t c;
    // A single key has no neighbour for the read at index + 1.
    if (n == 1)
        c = track.values[0];
    else
    {
        unsigned index;
        float f;
        ModelKeyFind(track.times.Ptr(), n, t, &index, &f);
        const uint32_t a = track.values[index], b = track.values[index + 1];
        c = 0;
        // Each byte is blended on its own, because blending the packed word would carry from one
        // channel into the next. The cap at 255 keeps a channel inside its 8 bits.
        for (int shift = 0; shift < 32; shift += 8)
            c |= std::min(IFxLerpByte((a >> shift) & 0xFF, (b >> shift) & 0xFF, f), 255u) << shift;
    }
    const uint32_t alpha = std::min((uint32_t)((float)(c >> 24) * alphaFactor + 0.5f), 255u);
    return (c & 0xFFFFFF) | alpha << 24;
}

float ModelEvalScalar(const MdlValueTrack& track, uint32_t t)
{
    const unsigned n = std::min(track.times.Count(), track.values.Count());
    if (n == 1)
        return IFxF(track.values[0]);
    unsigned index;
    float f;
    ModelKeyFind(track.times.Ptr(), n, t, &index, &f);
    return IFxF(track.values[index]) + (IFxF(track.values[index + 1]) - IFxF(track.values[index])) * f;
}

// ---- Texture transforms, colours, materials, visibility ----

void ModelPoseTextures(CModel* model, float w)
{
    const MdlSkel* skel = ModelSeqSkeleton(model, model->cur);
    for (unsigned i = 0; i < skel->texAnims.Count(); ++i)
    {
        const MdlTexAnim& a = skel->texAnims[i];
        uint32_t t = IFxMainTime(model);
        if (a.flags & MODEL_TEXANIM_FREE)
        {
            // Both tracks share one loop that ends at the later of their last keys, which keeps
            // them in step: with ends at 1000 and 1500 both repeat after 1500. The loop starts at
            // 0, not at the first key as in ModelTrackLoopTime.
            const uint32_t last1 = a.transTimes.Count() ? a.transTimes[a.transTimes.Count() - 1] : 0;
            const uint32_t last2 = a.scaleTimes.Count() ? a.scaleTimes[a.scaleTimes.Count() - 1] : 0;
            const uint32_t length = std::max(last1, last2);
            // Without keys, or with the last key at 0, the time stays 0 and no division by zero
            // happens.
            t = length ? ModelClock % length : 0;
        }
        Vec3 offset = {a.base[0], a.base[1], a.base[2]};
        Vec3 scale = {1, 1, 1};
        const uint32_t t2 = model->prevTime < 0 ? 0u : (uint32_t)model->prevTime;
        // The blend samples the same track at the previous sequence's time and moves towards it by
        // w, so w = 0 is the current pose alone and w = 1 the previous one. Free-running
        // animations have no sequence time to blend.
        const bool blend = w != 0 && model->prev && !(a.flags & MODEL_TEXANIM_FREE);
        if (a.transTimes.Count() && a.translations.Count())
        {
            Vec3 v = ModelKeyValue<Vec3>(a.transTimes, a.translations, t, IFxLerp3);
            if (blend)
                v = IFxLerp3(v, ModelKeyValue<Vec3>(a.transTimes, a.translations, t2, IFxLerp3), w);
            // The translation is added to the base offset, while the scale further down replaces
            // the default of 1.
            offset = {offset.x + v.x, offset.y + v.y, offset.z + v.z};
        }
        if (a.scaleTimes.Count() && a.scales.Count())
        {
            scale = ModelKeyValue<Vec3>(a.scaleTimes, a.scales, t, IFxLerp3);
            if (blend)
                scale = IFxLerp3(scale, ModelKeyValue<Vec3>(a.scaleTimes, a.scales, t2, IFxLerp3), w);
        }
        // The result travels through the GR_TRANSFORM_TEXTURE slot and not as an argument. Each
        // pass must therefore begin from identity, or it would build on the previous animation,
        // and must be handed over before the next pass resets the slot.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, scale);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-0.5f, -0.5f, 0});
        if (a.flags & MODEL_TEXANIM_PROJECTED)
        {
            // This shift cancels the -0.5 step directly before it. What is left is the offset and
            // the scale, plus a halving of x and y with y turned over.
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
            GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1});
        }
        GrModelSetTextureTransform(model->m_grModel, i);
    }
}

// Picks a colour for each part from its material's track, from white with the model's alpha, or
// from the tint. With no colour change pending and no colour tracks it ends at the first test.
void ModelAnimateColors(CModel* model)
{
    uint32_t& flags = model->Flags();
    if (!(flags & (MODEL_FLAG_COLORS_DIRTY | MODEL_FLAG_COLOR_TRACKS)))
        return;
    const float factor = (float)model->m_curAlpha / 255.0f;
    // Taken before the bit is cleared, as the loop still needs it: parts without a track get the
    // tint only when it has changed and otherwise keep the colour they were given.
    const bool tintDirty = (flags & MODEL_FLAG_COLORS_DIRTY) != 0;
    flags &= ~MODEL_FLAG_COLORS_DIRTY;
    // An override goes before tracks and tint alike, so the loop over the parts is not reached.
    if (flags & MODEL_FLAG_COLOR_OVERRIDE)
    {
        ModelApplyColorParam(model);
        return;
    }
    const uint32_t tint = IFxTint(model);
    // Separates a skeleton without any colour tracks from one that merely lacks this material's.
    // In the first case a part whose material names a track turns white with the model's alpha; in
    // the second it falls through to the tint.
    const bool tracks = ModelSeqSkeleton(model, model->cur)->colorTracks.Count() != 0;
    for (unsigned part = 0; part < model->m_partMaterials.Count(); ++part)
    {
        const uint32_t id = IFxColorTrackId(model, model->m_partMaterials[part]);
        const MdlValueTrack* track = id ? IFxColorTrack(model, model->m_partMaterials[part]) : nullptr;
        if (track)
            GrModelSetPartColor(model->m_grModel, part, ModelEvalColor(*track, ModelTrackLoopTime(*track), factor));
        else if (id && !tracks)
            GrModelSetPartColor(model->m_grModel, part, 0xFFFFFF | (uint32_t)(factor * 255.0f) << 24);
        else if (tintDirty)
            GrModelSetPartColor(model->m_grModel, part, tint);
    }
}

// Sends animated constants to the parts whose materials use them. A material's range, start
// included and end excluded, selects entries of animConsts, and these are indices into the
// geometry's constants.
void ModelAnimateMaterials(CModel* model)
{
    if (!(model->Flags() & MODEL_FLAG_MTL_ANIMATION))
        return;
    const MdlGeom* g = model->m_geom;
    const MdlSkel* skel = ModelSeqSkeleton(model, model->cur);
    ModelMtlSet* set = IModelMtlsInUse(model);
    if (!set)
        return;
    for (unsigned part = 0; part < model->m_partMaterials.Count(); ++part)
    {
        const int32_t m = model->m_partMaterials[part];
        if (m < 0 || (unsigned)m >= set->rangeStart.Count())
            continue;
        for (uint32_t k = set->rangeStart[(unsigned)m]; k < set->rangeEnd[(unsigned)m] && k < set->animConsts.Count();
             ++k)
        {
            const uint32_t ci = set->animConsts[k];
            if (ci >= g->binary.consts.Count())
                continue;
            const MdlBinaryConst& c = g->binary.consts[ci];
            // A constant whose track is not found is still sent, as four zeros.
            float value[4] = {0, 0, 0, 0};
            // The two bits together select one of four track lists: both set is a byte track, 0x2
            // alone a scalar, 0x4 alone a colour and neither a vector.
            const bool scalar = c.flags & 0x2, color = c.flags & 0x4;
            const TArray<MdlValueTrack>& list = scalar && color ? skel->byteTracks
                                                : scalar         ? skel->scalarTracks
                                                : color          ? skel->colorTracks
                                                                 : skel->vectorTracks;
            if (const MdlValueTrack* track = IFxFindTrack(list, c.trackId))
            {
                // Bit 0x1 ties the constant to the sequence's time; without it the track loops on
                // ModelClock whatever sequence plays.
                const uint32_t t = (c.flags & 0x1) ? IFxMainTime(model) : ModelTrackLoopTime(*track);
                if (scalar && color)
                {
                    // Byte tracks go through the colour evaluator and only the lowest byte is
                    // used. The factor of 1 belongs to the alpha byte, which is discarded here. A
                    // byte of 128 gives about 0.502 in all four components.
                    const float v = (float)(ModelEvalColor(*track, t, 1.0f) & 0xFF) / 255.0f;
                    value[0] = value[1] = value[2] = value[3] = v;
                }
                else if (scalar)
                    value[0] = value[1] = value[2] = value[3] = ModelEvalScalar(*track, t);
                else if (color)
                {
                    const uint32_t argb = ModelEvalColor(*track, t, 1.0f);
                    // The packed order is alpha first, but the constant wants red, green, blue,
                    // alpha: 0xFF804000 becomes about (0.502, 0.251, 0, 1).
                    value[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
                    value[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
                    value[2] = (float)(argb & 0xFF) / 255.0f;
                    value[3] = (float)(argb >> 24) / 255.0f;
                }
                else
                {
                    // Four words a key.
                    const unsigned n = std::min(track->times.Count(), track->values.Count() / 4);
                    // The division by 4 drops an incomplete last key, so 10 words count as 2 keys.
                    // With one key the index and fraction stay 0 and the key is used as it is;
                    // with none the zeros remain.
                    unsigned index = 0;
                    float f = 0;
                    if (n >= 2)
                        ModelKeyFind(track->times.Ptr(), n, t, &index, &f);
                    for (int j = 0; j < 4 && n; ++j)
                    {
                        const float a = IFxF(track->values[4 * index + j]);
                        const float b = n >= 2 ? IFxF(track->values[4 * (index + 1) + j]) : a;
                        value[j] = a + (b - a) * f;
                    }
                }
            }
            GrModelSetPartConstant(model->m_grModel, part, c.nameId, value);
        }
    }
}

namespace
{

// The list number is the number of the visibility track that drives it. Entries that point past
// what the model has are passed over.
void IFxShowVisTargets(CModel* model, unsigned list, bool show)
{
    const MdlGeom* g = model->m_geom;
    if (list >= g->visLists.Count())
        return;
    for (const MdlVisEntry& e : g->visLists[list])
        switch (e.kind)
        {
            case 0:
            case 5:
                if (e.index < model->m_partCount)
                {
                    GrModelSetPartEnabled(model->m_grModel, e.index, show);
                    // The effect model shares the numbering of the ordinary parts, so a part has
                    // to be switched in both while that model is in use.
                    if (model->m_grEffectModel && (model->Flags() & MODEL_FLAG_EFFECT_MODEL))
                        GrModelSetPartEnabled(model->m_grEffectModel, e.index, show);
                }
                break;
            case 1:
                if (e.index < model->m_iLights.Count())
                    show ? GrLightEnable(model->m_iLights[e.index]) : GrLightDisable(model->m_iLights[e.index]);
                break;
            case 2:
                if (e.index < model->m_iClouds.Count())
                    model->m_iClouds[e.index].active = show;
                break;
            case 3:
                if (e.index < model->m_actionPoints.Count())
                    model->m_actionPoints[e.index].visible = show;
                break;
            case 4:
                // Cloth parts come after the ordinary and the cloud parts, in the order
                // ModelCollectEffectParts adds them: with 10 parts and 2 clouds, cloth 1 is part
                // 13.
                if (e.index < model->m_clothParts)
                    GrModelSetPartEnabled(model->m_grModel, model->m_partCount + model->m_cloudParts + e.index, show);
                break;
            default:
                break; // not in a sound file
        }
}

} // namespace

// Keeps one bit per track in m_visMask and touches the targets only when that bit changes. A track
// can be on only while its gate's bit is set. Tracks are handled in order, so a gate with a lower
// number takes effect in the same pass and one with a higher number in the next.
void ModelAnimateVisibility(CModel* model)
{
    const MdlSkel* skel = ModelSeqSkeleton(model, model->cur);
    const uint32_t t = IFxMainTime(model);
    // The mask has 32 bits, so further tracks are not evaluated.
    const unsigned count = std::min(skel->visTracks.Count(), 32u);
    for (unsigned i = 0; i < count; ++i)
    {
        const MdlVisTrack& track = skel->visTracks[i];
        const uint32_t bit = 1u << i;
        if ((model->m_visMask & (1u << (track.gate & 31))) && track.toggles.Count())
        {
            const unsigned k = ModelKeyFindStep(track.toggles.Ptr(), track.toggles.Count(), t);
            // The toggles are the times at which the state flips, so parity decides: with start 0
            // the track is on for odd k, with start 1 for even k.
            if ((k & 1) != (track.start & 1))
            {
                if (!(model->m_visMask & bit))
                {
                    model->m_visMask |= bit;
                    IFxShowVisTargets(model, i, true);
                }
                continue;
            }
        }
        // Reached when the gate is closed, when there are no toggles or when the parity says off.
        // Testing the bit makes the hiding happen once.
        if (model->m_visMask & bit)
        {
            model->m_visMask &= ~bit;
            IFxShowVisTargets(model, i, false);
        }
    }
}

// ---- Clouds, cloths, lightnings, streaks, lights ----

void ModelBuildClouds(CModel* model)
{
    const MdlGeom* g = model->m_geom;
    unsigned obstacle = 0;
    bool logged = false;
    for (unsigned c = 0; c < g->clouds.Count(); ++c)
    {
        const uint32_t* w = g->clouds[c].words;
        const unsigned obstacles = w[MDL_CLOUD_OBSTACLES];
        const unsigned firstObstacle = obstacle;
        // The obstacles of all clouds lie in one list, each cloud owning the next stretch. Counts
        // of 2, 3 and 1 start at 0, 2 and 5. The index moves on before the checks, so that a cloud
        // left out does not shift the obstacles of later ones.
        obstacle += obstacles;
        float size = IFxF(w[MDL_CLOUD_SCALE]);
        const Vec3 force = IFxV(w + 6), accel = IFxV(w + 9);
        GrRange life;
        const bool lifeOk = IFxRange(w + 13, &life, true);
        // Written as a negated comparison so that NaN is refused too; size < 0 would let it
        // through.
        if (!(size >= 0) || !lifeOk)
        {
            if (!logged)
                IFxLog(model, "a cloud");
            logged = true;
            continue;
        }
        HGrCloud cloud = GrCloudCreate((unsigned)IFxMatrixOf(model, (int32_t)w[MDL_CLOUD_TRANSFORM]), size, &force,
                                       &accel, IFxF(w[12]), &life, 0, HGrCloud(), w[0] & 0x3);
        // All emitters share one list and emitterCloud names the owner. They are added in list
        // order, and ModelAnimateClouds has to fill its switches in that same order, as they are
        // matched by position.
        for (unsigned e = 0; e < g->emitters.Count() && e < g->emitterCloud.Count(); ++e)
        {
            if (g->emitterCloud[e] != c)
                continue;
            const uint32_t* ew = g->emitters[e].words;
            GrRange sizeRange, inherit, radial, jitter, mass;
            const Vec3 velocity = IFxV(ew + 9);
            if (!(IFxF(ew[6]) > 0) || !IFxRange(ew + 7, &sizeRange, false) || !IFxRange(ew + 12, &inherit, false) ||
                !IFxRange(ew + 14, &radial, false) || !IFxRange(ew + 16, &jitter, false) || !IFxRange(ew + 18, &mass, true))
            {
                // Keeps emitter numbering: an emitter that does nothing.
                const GrRange one = {1, 1}, zero = {0, 0};
                // Needs values that the checks above would accept: the ranges may be 0 to 0, but
                // the mass has to lie above 0 and is therefore 1 to 1. The huge period is what
                // keeps it idle.
                GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_RING, 1e9f, &zero, &velocity, &zero, &zero, &zero, &one);
                continue;
            }
            GrCloudAddEmitter(cloud, ew[5], IFxF(ew[6]), &sizeRange, &velocity, &inherit, &radial, &jitter, &mass);
        }
        // A stretch that runs past any of the three lists leaves the cloud without obstacles but
        // still builds it. The planes are passed as a pointer to their first float, so the layout
        // of the plane record matters here.
        if (obstacles && firstObstacle + obstacles <= g->obstaclePlanes.Count() &&
            firstObstacle + obstacles <= g->obstacleDrags.Count() && firstObstacle + obstacles <= g->obstacleTypes.Count())
            GrCloudSetObstacles(cloud, obstacles, &g->obstaclePlanes[firstObstacle].nx,
                                &g->obstacleTypes[firstObstacle], &g->obstacleDrags[firstObstacle]);
        if (w[MDL_CLOUD_FLIPBOOK_X])
            GrCloudSetFlipbook(cloud, w[MDL_CLOUD_FLIPBOOK_X], w[MDL_CLOUD_FLIPBOOK_Y], w[MDL_CLOUD_FLIPBOOK_START],
                               w[MDL_CLOUD_FLIPBOOK_COUNT], IFxF(w[MDL_CLOUD_FLIPBOOK_FPS]));
        if (w[MDL_CLOUD_SCALE_TRACK])
        {
            // The scale track is looked up in the model's own skeleton, whereas the colour track
            // below comes from the skeleton of the current sequence.
            const MdlValueTrack* track = IFxFindTrack(model->m_skel->cloudScaleTracks, w[MDL_CLOUD_SCALE_TRACK]);
            if (!track)
            {
                char16_t display[FILE_DISPLAY_NAME_CHARS];
                FileGetDisplayName(model->m_skel->name, display, FILE_DISPLAY_NAME_CHARS);
                LOG_ONCE(LOG_ERROR, "%S: missing cloud scale anim", display);
            }
            else
            {
                const unsigned n = std::min(track->times.Count(), track->values.Count());
                TArray<float> times(16), values(16);
                for (unsigned k = 0; k < n; ++k)
                {
                    // Key times get the same factor as the frame steps: 150000 becomes 1.5.
                    times.Add((float)track->times[k] * 0.00001f);
                    values.Add(IFxF(track->values[k]));
                }
                GrCloudSetScaleRamp(cloud, n, times.Ptr(), values.Ptr());
            }
        }
        if (const MdlValueTrack* track = IFxColorTrack(model, (int32_t)w[MDL_CLOUD_MATERIAL]))
        {
            const unsigned n = std::min(track->times.Count(), track->values.Count());
            TArray<float> times(16);
            for (unsigned k = 0; k < n; ++k)
                times.Add((float)track->times[k] * 0.00001f);
            // The values are packed colours and go through unchanged; only the times need
            // converting.
            GrCloudSetColorRamp(cloud, n, times.Ptr(), track->values.Ptr());
        }
        // A cloud starts out active, and a visibility entry of kind 2 can switch it off later.
        model->m_iClouds.Add({1, cloud});
    }
}

void ModelBuildCloths(CModel* model)
{
    // Expects to run once per model, as a second run would add every cloth again.
    ASSERT_TEXT(!model->m_iCloths.Count(), "!m_iCloths");
    bool logged = false;
    for (const MdlCloth& c : model->m_geom->cloths)
    {
        const unsigned uv = c.uvCount;
        const bool allGroups = (c.flags & 0x40) != 0;
        // The lock data needs an entry for every vertex when bit 0x40 is set, and otherwise just
        // for the locked ones.
        const unsigned groups = allGroups ? c.vertexCount : c.lockCount;
        // The graphics layer gets bare pointers and counts, so each count is first compared with
        // the length of its list. A vertex takes 3 values plus 2 for each texture coordinate set,
        // so 10 vertices with 2 sets need 70. Constraints are pairs of vertices, hence two indices
        // per rest length.
        bool ok = uv >= 1 && uv <= 4 && c.vertexCount && c.lockCount <= c.vertexCount &&
                  c.vertices.Count() == c.vertexCount * (3 + 2 * uv) && c.indices0.Count() >= 3 &&
                  c.lockData.Count() >= groups && c.groupTransformCounts.Count() == c.groupCount &&
                  c.transforms.Count() == c.transCount && c.constraints0.Count() == 2 * c.rest0.Count() &&
                  c.rigidness > 0 && c.rigidness < 32;
        // The indices are checked one by one, because a single one at or above vertexCount would
        // reach outside the vertices.
        for (uint16_t i : c.indices0)
            ok = ok && i < c.vertexCount;
        for (uint16_t i : c.constraints0)
            ok = ok && i < c.vertexCount;
        if (!ok)
        {
            if (!logged)
                IFxLog(model, "a cloth");
            logged = true;
            continue;
        }
        HGrCloth cloth = GrClothCreate(uv, c.vertexCount, c.vertices.Ptr(), c.indices0.Count(), c.indices0.Ptr(),
                                       c.lockCount, c.lockData.Ptr(), c.groupCount, c.groupTransformCounts.Ptr(),
                                       c.transforms.Count(), c.transforms.Ptr(),
                                       ((c.flags & 0x1) ? GR_CLOTH_TWO_SIDED : 0) |
                                           (allGroups ? GR_CLOTH_ALL_VERTEX_GROUPS : 0));
        GrClothSetConstraints(cloth, 0, c.rest0.Count(), c.constraints0.Ptr(), c.rest0.Ptr());
        // Soft locks are optional. They are set only when there is exactly one for each vertex
        // that is not locked; otherwise the cloth is built without them.
        if (c.softLockCount && c.softLockCount == c.vertexCount - c.lockCount && c.softLocks.Count() == c.softLockCount)
            GrClothSetSoftLock(cloth, c.softLockCount, c.softLocks.Ptr());
        model->m_iCloths.Add(cloth);
    }
}

void ModelBuildLightnings(CModel* model)
{
    const MdlGeom* g = model->m_geom;
    unsigned source = 0, target = 0;
    bool logged = false;
    for (const MdlLightningSystem& s : g->lightningSystems)
    {
        const uint32_t* w = s.words;
        const unsigned sources = w[10], targets = w[11];
        const unsigned firstSource = source, firstTarget = target;
        // Sources and targets are shared lists like the cloud obstacles, so both indices advance
        // before the checks and a system left out keeps the later ones aligned.
        source += sources;
        target += targets;
        GrRange life;
        // A minimum lifetime of 0 is accepted here, unlike for clouds, but a system with no
        // segments is not.
        if (!IFxRange(w + 1, &life, false) || !w[4] || firstSource + sources > g->lightningSources.Count() ||
            firstTarget + targets > g->lightningTargets.Count())
        {
            if (!logged)
                IFxLog(model, "a lightning");
            logged = true;
            continue;
        }
        HGrLightning l = GrLightningCreate((unsigned)IFxMatrixOf(model, (int32_t)w[0]), &life, IFxF(w[3]), w[4], IFxF(w[5]),
                                           IFxF(w[6]), IFxF(w[7]), IFxF(w[8]), w[9]);
        // Starting positions only; ModelAnimateLightnings places both ends anew on every call.
        const Vec3 start = {-100, 0, 0}, end = {100, 0, 0};
        for (unsigned i = 0; i < sources; ++i)
        {
            const uint32_t* sw = g->lightningSources[firstSource + i].words;
            GrRange size;
            if (!IFxRange(sw + 2, &size, false))
                size = {0, 0};
            // Bad source values are replaced and the source is kept, because sources are addressed
            // by index later: a shape above 2 becomes 0, and the period is raised to at least
            // 0.001.
            GrLightningAddSource(l, sw[0] <= 2 ? sw[0] : 0, std::max(IFxF(sw[1]), 0.001f), &size, &start, sw[4]);
        }
        for (unsigned i = 0; i < targets; ++i)
        {
            const uint32_t* tw = g->lightningTargets[firstTarget + i].words;
            GrRange size;
            if (!IFxRange(tw + 1, &size, false))
                size = {0, 0};
            GrLightningAddTarget(l, tw[0] <= 2 ? tw[0] : 0, &size, &end);
        }
        model->m_iLightnings.Add(l);
    }
}

void ModelBuildStreaks(CModel* model)
{
    const MdlGeom* g = model->m_geom;
    for (const MdlStreakSystem& s : g->streakSystems)
    {
        const uint32_t* w = s.words;
        // An emitter number outside the list gives -1, which IFxMatrixOf turns into matrix 0.
        const int32_t transform = w[1] < g->streakEmitters.Count() ? (int32_t)g->streakEmitters[w[1]].words[2] : -1;
        HGrStreak streak = GrStreakCreate((uint32_t)IFxMatrixOf(model, transform));
        GrStreakAddEmitter(streak, std::max(IFxF(w[5]), 0.001f), std::max(IFxF(w[6]), 0.0f), IFxF(w[7]), w[8]);
        // Zeroed, so started is false and the first ModelAnimateStreaks sets the earlier
        // positions. Each system adds a record even if its emitter is missing, which keeps the
        // index of m_iStreaks equal to that of streakSystems.
        ModelStreak rec = {};
        rec.streak = streak;
        rec.colorTrack = w[9];
        model->m_iStreaks.Add(rec);
    }
}

// Appends one geometry and one material per effect to two parallel lists, in the order clouds,
// cloths, lightnings, streaks. ModelStepCloths and IFxShowVisTargets compute part numbers from
// this order, so they have to change together with it.
void ModelCollectEffectParts(CModel* model, TArray<HGrGeoset>* geometry, TArray<int32_t>* materials)
{
    const MdlGeom* g = model->m_geom;
    model->m_cloudParts = model->m_iClouds.Count();
    for (unsigned c = 0, made = 0; c < g->clouds.Count() && made < model->m_iClouds.Count(); ++c)
    {
        geometry->Add(HGrGeoset(model->m_iClouds[made++].cloud.rec));
        materials->Add((int32_t)g->clouds[c].words[MDL_CLOUD_MATERIAL]);
    }
    model->m_clothParts = model->m_iCloths.Count();
    for (unsigned i = 0; i < model->m_iCloths.Count(); ++i)
    {
        geometry->Add(HGrGeoset(model->m_iCloths[i].rec));
        materials->Add(i < g->cloths.Count() ? (int32_t)g->cloths[i].material : 0);
    }
    model->m_lightningParts = model->m_iLightnings.Count();
    for (HGrLightning l : model->m_iLightnings)
    {
        geometry->Add(HGrGeoset(l.rec));
        // Lightning records carry no material word, so their parts use material 0.
        materials->Add(0);
    }
    model->m_streakParts = model->m_iStreaks.Count();
    for (unsigned i = 0; i < model->m_iStreaks.Count(); ++i)
    {
        geometry->Add(HGrGeoset(model->m_iStreaks[i].streak.rec));
        materials->Add(i < g->streakSystems.Count() ? (int32_t)g->streakSystems[i].words[10] : 0);
    }
}

// Returns whether the clouds still have something to do: true while an emitter is on or
// GrCloudUpdate reports activity, false without clouds.
bool ModelAnimateClouds(CModel* model, uint32_t u)
{
    if (!model->m_iClouds.Count())
        return false;
    // Short frames are added up until MODEL_CLOUD_STEP is reached and then run as one step of the
    // whole sum. In between nothing is evaluated, and the answer stays true.
    model->m_cloudTime += u;
    if (model->m_cloudTime < MODEL_CLOUD_STEP)
        return true;
    const MdlGeom* g = model->m_geom;
    const float dt = (float)model->m_cloudTime * 0.00001f;
    model->m_cloudTime = 0;
    bool alive = false;
    TArray<int> enables(16);
    for (unsigned c = 0; c < model->m_iClouds.Count(); ++c)
    {
        enables.SetCount(0);
        for (unsigned e = 0; e < g->emitters.Count() && e < g->emitterCloud.Count(); ++e)
        {
            if (g->emitterCloud[e] != c)
                continue;
            bool on = model->m_iClouds[c].active != 0;
            if (model->m_combined)
            {
                // In a combined model an emitter also follows the visibility of the action point
                // in the low byte of its word 4. A number past the list does not switch it off.
                const uint32_t point = g->emitters[e].words[4] & 0xFF;
                on = on && (point >= model->m_actionPoints.Count() || model->m_actionPoints[point].visible);
            }
            alive = alive || on;
            enables.Add(on ? 1 : 0);
        }
        // Called for clouds with every emitter off as well, since its result alone can keep the
        // answer true.
        if (GrCloudUpdate(model->m_iClouds[c].cloud, dt, &ModelWind, enables.Count(), enables.Ptr()))
            alive = true;
    }
    return alive;
}

void ModelStepCloths(CModel* model, uint32_t u, bool allowSwitch)
{
    const MdlGeom* g = model->m_geom;
    const float dt = (float)u * 0.00001f;
    const unsigned first = model->m_partCount + model->m_cloudParts;
    for (unsigned i = 0; i < model->m_iCloths.Count() && i < g->cloths.Count(); ++i)
    {
        const MdlCloth& c = g->cloths[i];
        // Used as a divisor just below, so zero, a negative value and NaN are all replaced by 1.
        float s = IFxF(c.word13);
        if (!(s > 0))
            s = 1.0f;
        // The wind is divided by the scale and gravity multiplied by it: with s = 2 the wind
        // counts half and gravity adds 1960 to z.
        const Vec3 force = {ModelWind.x / s, ModelWind.y / s, ModelWind.z / s + MODEL_GRAVITY * s};
        GrClothUpdate(model->m_iCloths[i], dt, c.rigidness, model->m_grModel, first + i, &force, s);
    }
    const bool reduced = (model->m_flags2 & 0x6) != 0;
    // Compares the wanted detail with the one in force and acts only on a difference, so flipping
    // the bit at the end always lands on the wanted state. When switching is not allowed the
    // difference remains and a later call makes the change. Cloths with flag 0x2 keep their level.
    if (allowSwitch && reduced != ((model->m_flags2 & MODEL_FLAGS2_CLOTH_REDUCED) != 0))
    {
        for (unsigned i = 0; i < model->m_iCloths.Count() && i < g->cloths.Count(); ++i)
            if (!(g->cloths[i].flags & 0x2))
                GrClothSetLod(model->m_iCloths[i], reduced ? 1 : 0);
        model->m_flags2 ^= MODEL_FLAGS2_CLOTH_REDUCED;
    }
}

void ModelAnimateLightnings(CModel* model, uint32_t u)
{
    const MdlGeom* g = model->m_geom;
    unsigned source = 0, target = 0, made = 0;
    for (const MdlLightningSystem& s : g->lightningSystems)
    {
        const uint32_t* w = s.words;
        const unsigned firstSource = source, firstTarget = target;
        source += w[10];
        target += w[11];
        if (made >= model->m_iLightnings.Count() || firstSource + w[10] > g->lightningSources.Count() ||
            firstTarget + w[11] > g->lightningTargets.Count())
            continue;
        HGrLightning l = model->m_iLightnings[made++];
        // One bit for each end that has a visible action point. Ends from number 32 on are still
        // moved but get no bit, as the shift would exceed the width of the mask.
        unsigned startMask = 0, endMask = 0;
        for (unsigned i = 0; i < w[10]; ++i)
        {
            const uint32_t* sw = g->lightningSources[firstSource + i].words;
            Vec3 p = {-100, 0, 0};
            if (sw[5] < model->m_actionPoints.Count())
            {
                const ModelActionPoint& point = model->m_actionPoints[sw[5]];
                // Positions are held in world space and the lightning wants the model's space.
                // Flag 0x2 takes the place from parameter slot 1 instead of the action point, but
                // the point's visibility still decides whether the source counts.
                p = IFxToModel(model, (w[9] & 0x2) ? Vec3{model->m_params[1][0], model->m_params[1][1], model->m_params[1][2]}
                                                   : point.position);
                if (point.visible && i < 32)
                    startMask |= 1u << i;
            }
            GrRange size;
            if (!IFxRange(sw + 2, &size, false))
                size = {0, 0};
            GrLightningSetSource(l, i, sw[0] <= 2 ? sw[0] : 0, std::max(IFxF(sw[1]), 0.001f), &size, &p, sw[4]);
        }
        for (unsigned i = 0; i < w[11]; ++i)
        {
            const uint32_t* tw = g->lightningTargets[firstTarget + i].words;
            Vec3 p = {100, 0, 0};
            if (tw[3] < model->m_actionPoints.Count())
            {
                const ModelActionPoint& point = model->m_actionPoints[tw[3]];
                p = IFxToModel(model, (w[9] & 0x2) ? Vec3{model->m_params[2][0], model->m_params[2][1], model->m_params[2][2]}
                                                   : point.position);
                // Flag 0x1 replaces only the z of the target, taken from parameter slot 2 after
                // that has been brought into the model's space; x and y stay as they are.
                if (w[9] & 0x1)
                    p.z = IFxToModel(model, {model->m_params[2][0], model->m_params[2][1], model->m_params[2][2]}).z;
                if (point.visible && i < 32)
                    endMask |= 1u << i;
            }
            GrRange size;
            if (!IFxRange(tw + 1, &size, false))
                size = {0, 0};
            GrLightningSetTarget(l, i, tw[0] <= 2 ? tw[0] : 0, &size, &p);
        }
        GrLightningUpdate(l, (float)u * 0.00001f, startMask, endMask);
    }
}

void ModelAnimateStreaks(CModel* model, uint32_t u)
{
    const MdlGeom* g = model->m_geom;
    const float dt = (float)u * 0.00001f;
    for (unsigned i = 0; i < model->m_iStreaks.Count() && i < g->streakSystems.Count(); ++i)
    {
        ModelStreak& s = model->m_iStreaks[i];
        const uint32_t* w = g->streakSystems[i].words;
        for (int end = 0; end < 2; ++end)
        {
            const uint32_t point = w[3 + end];
            // Saved before the new position is read, since the velocities come from the difference
            // of the two.
            s.previous[end] = s.ends[end];
            // An end whose action point number is out of range sits at the model's origin.
            s.ends[end] = point < model->m_actionPoints.Count() ? IFxToModel(model, model->m_actionPoints[point].position)
                                                                : Vec3{0, 0, 0};
        }
        // On the first step there is no earlier position, and measuring from the zeroed record
        // would give a false burst of speed. Starting from the current ends makes both velocities
        // 0.
        if (!s.started)
        {
            s.previous[0] = s.ends[0];
            s.previous[1] = s.ends[1];
            s.started = true;
        }
        // A step of length 0 gives velocities of 0 instead of a division by zero. An end that
        // moves 5 units in a step of 0.05 has a velocity of 100.
        const float inv = dt > 0 ? 1.0f / dt : 0.0f;
        const Vec3 va = {(s.ends[0].x - s.previous[0].x) * inv, (s.ends[0].y - s.previous[0].y) * inv,
                         (s.ends[0].z - s.previous[0].z) * inv};
        const Vec3 vb = {(s.ends[1].x - s.previous[1].x) * inv, (s.ends[1].y - s.previous[1].y) * inv,
                         (s.ends[1].z - s.previous[1].z) * inv};
        // Looked up in the model's own skeleton, not that of the current sequence. Without a track
        // the colour is left as it was.
        if (const MdlValueTrack* track = IFxFindTrack(model->m_skel->colorTracks, s.colorTrack))
        {
            const uint32_t t = ((w[0] & 0xFF) & MODEL_STREAK_SEQUENCE_COLOR) ? IFxMainTime(model) : ModelTrackLoopTime(*track);
            GrStreakSetEmitterColor(s.streak, 0, ModelEvalColor(*track, t, (float)model->m_curAlpha / 255.0f));
        }
        GrStreakUpdateEmitter(s.streak, 0, dt, s.ends[0], va, s.ends[1], vb);
        GrStreakUpdateBounds(s.streak);
    }
}

void ModelAnimateLights(CModel* model)
{
    const MdlGeom* g = model->m_geom;
    const uint32_t t = IFxMainTime(model);
    for (const MdlLightAnim& a : g->lightAnims)
    {
        // Light ids count from 1, so id 3 is lights[2], and 0 names no light. The test for 0 comes
        // first so that the subtraction cannot wrap.
        if (!a.lightId || a.lightId - 1 >= g->lights.Count() || a.lightId - 1 >= model->m_iLights.Count())
            continue;
        const MdlLight& light = g->lights[a.lightId - 1];
        // Starts from the light's fixed values, so any property without keys keeps them.
        uint8_t rgb[3] = {light.rgb[0], light.rgb[1], light.rgb[2]};
        float intensity = light.intensity, nearRange = light.nearRange, farRange = light.farRange;
        // A colour key is three entries, and an incomplete last one is not counted.
        const unsigned colors = std::min(a.colorTimes.Count(), a.colors.Count() / 3);
        if (colors)
        {
            unsigned index = 0;
            float f = 0;
            if (colors >= 2)
                ModelKeyFind(a.colorTimes.Ptr(), colors, t, &index, &f);
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t c0 = a.colors[3 * index + k];
                const uint32_t c1 = colors >= 2 ? a.colors[3 * (index + 1) + k] : c0;
                rgb[k] = (uint8_t)std::min(IFxLerpByte(c0, c1, f), 255u);
            }
        }
        if (a.intensityTimes.Count() && a.intensities.Count())
            intensity = ModelKeyValue<float>(a.intensityTimes, a.intensities, t, IFxLerp1);
        if (a.nearTimes.Count() && a.nears.Count())
            nearRange = ModelKeyValue<float>(a.nearTimes, a.nears, t, IFxLerp1);
        if (a.farTimes.Count() && a.fars.Count())
            farRange = ModelKeyValue<float>(a.farTimes, a.fars, t, IFxLerp1);
        HGrLight handle = model->m_iLights[a.lightId - 1];
        GrLightSetColor(handle, rgb, intensity);
        // A far range of 0, or a light of kind 1, leaves the range untouched.
        if (farRange != 0 && light.kind != 1)
            GrLightSetRange(handle, nearRange, farRange);
    }
}

// ---- Sounds and spawned models ----

void ModelResolveListedName(const MdlRecord* model, const char16_t* name, char16_t* out, unsigned outChars)
{
    // A model named by an archive file id has no folder to start from, and a full path needs none,
    // so in both cases the listed name is used as it stands. Other names are taken relative to the
    // model's folder.
    if (ExtractArchiveFileId(model->name, nullptr) || !PathIsRelative(name))
    {
        StrCopy(out, name, outChars);
        return;
    }
    char16_t folder[MAX_PATH];
    PathRemoveFilename(folder, model->name, MAX_PATH);
    // The model's name had no folder part, so there is nothing to put in front.
    if (!folder[0])
        StrCopy(out, name, outChars);
    else
        PathAddFilename(out, folder, name, outChars);
}

// Places the sound once, at the model's present transform. To make it follow the model, the caller
// has to list it with its local point, as ModelFireSoundEvents does.
HSound ModelPlaySoundAt(CModel* model, const char16_t* name, uint32_t flags, const Vec3& local, float param)
{
    const Vec3 world = IFxTransform(model->m_world, local);
    return SndPlayAt(name, flags, &world, param);
}

// Fires the events from the start time up to but not including the end, so adjoining windows fire
// an event once: one at 500 is left out of 300 to 500 and falls into 500 to 700. An empty or
// reversed window fires nothing, so a looping sequence needs two calls.
void ModelFireSoundEvents(CModel* model, const MdlSequence* seq, uint32_t from, uint32_t to)
{
    const MdlSkel* skel = model->m_skel;
    if ((model->Flags() & MODEL_FLAG_NO_SOUNDS) || !skel->events.Count() || from >= to)
        return;
    // The index is found by pointer difference, which has a meaning only for a sequence inside
    // this skeleton's own array.
    if (seq < skel->sequences.begin() || seq >= skel->sequences.end())
        return;
    const uint32_t index = (uint32_t)(seq - skel->sequences.begin());
    const unsigned n = std::min(skel->events.Count(), skel->eventSequences.Count());
    // Relies on the events being ordered by sequence and, within one, by time: the search finds
    // the sequence's first event, and the loop stops at the first one that is too late.
    const uint32_t* first = std::lower_bound(skel->eventSequences.Ptr(), skel->eventSequences.Ptr() + n, index);
    for (unsigned i = (unsigned)(first - skel->eventSequences.Ptr()); i < n && skel->eventSequences[i] == index; ++i)
    {
        const MdlSoundEvent& e = skel->events[i];
        if (e.time < from)
            continue;
        if (e.time >= to)
            break;
        if (e.pathIndex >= skel->soundPaths.Count())
            continue;
        char16_t name[MAX_PATH];
        ModelResolveListedName(skel, skel->soundPaths.Get(e.pathIndex), name, MAX_PATH);
        const Vec3 local = {(float)e.x, (float)e.y, (float)e.z};
        const uint32_t flags =
            (model->Flags() & MODEL_FLAG_IMPORTANT_SOUNDS) ? MODEL_SOUND_FLAGS_IMPORTANT : MODEL_SOUND_FLAGS;
        HSound sound = ModelPlaySoundAt(model, name, flags, local, e.param);
        if (!sound)
            continue;
        model->m_sounds.Add({sound, local});
        // ModelSetSoundParam reaches only the sounds listed when it is called, so a new sound has
        // to be given the parameters set earlier.
        for (const ModelSoundParam& p : model->m_soundParams)
            SndHandleSetKeyValue(sound, p.key, p.value);
        model->Flags() |= MODEL_FLAG_LIVE_SOUNDS;
    }
}

// Uses the same half-open window as the sound events and relies on the entries being ordered by
// key. The entries belong to the sequence's skeleton, while their names are resolved against the
// folder of the model's own.
void ModelFireSpawnEvents(CModel* model, const MdlSequence* seq, uint32_t from, uint32_t to)
{
    const MdlSkel* skel = ModelSeqSkeleton(model, seq);
    if (from >= to)
        return;
    for (const MdlAttached& a : skel->attached)
    {
        if (a.key < from)
            continue;
        if (a.key >= to)
            break;
        if (a.a != 0 || a.b >= skel->attachedNames.Count())
            continue;
        char16_t name[MAX_PATH];
        ModelResolveListedName(model->m_skel, skel->attachedNames.Get(a.b), name, MAX_PATH);
        HModel spawned = ModelCreate(name, {0, 0, 0});
        CModel* link = IModelFromHandle(spawned);
        // Only a model with an attachId is linked. An entry at MODEL_SPAWN_PERMANENT gets no link
        // flags, any other is linked as one-shot.
        if (link->m_skel->attachId)
            IModelLink(model, link->m_skel->attachId, link, a.key == MODEL_SPAWN_PERMANENT ? 0u : (uint32_t)MODEL_LINK_ONE_SHOT);
        // The handle from ModelCreate is given up whether or not the model was linked.
        HandleClose(spawned);
    }
}

void ModelUpdateSoundPositions(CModel* model)
{
    model->Flags() &= ~MODEL_FLAG_LIVE_SOUNDS;
    // Runs backwards because a removal moves the last entry into the gap, and that entry has
    // already been handled.
    for (TArray<ModelSound>* list : {&model->m_sounds, &model->m_soundSources})
        for (unsigned i = list->Count(); i-- > 0;)
        {
            ModelSound& s = (*list)[i];
            const Vec3 world = IFxTransform(model->m_world, s.local);
            if (!SndHandleSetPosition(s.sound, &world))
            {
                // Closed before the slot is overwritten, because s refers to that slot and would
                // then name another sound.
                HandleClose(s.sound);
                (*list)[i] = (*list)[list->Count() - 1];
                list->SetCount(list->Count() - 1);
                continue;
            }
        }
    // The flag was cleared at the top and returns only if a sound is left in either list.
    if (model->m_sounds.Count() || model->m_soundSources.Count())
        model->Flags() |= MODEL_FLAG_LIVE_SOUNDS;
}

namespace
{

// The entry of the key in a key-ordered list, or where it goes.
ModelSoundParam* IKeyedFind(TArray<ModelSoundParam>& params, uint32_t key)
{
    // Gives the end of the list when all keys are smaller, so callers must test for that before
    // reading the key.
    return std::lower_bound(params.begin(), params.end(), key,
                            [](const ModelSoundParam& p, uint32_t k) { return p.key < k; });
}

// False when the key already held the value.
bool IKeyedSet(TArray<ModelSoundParam>& params, uint32_t key, int32_t value)
{
    // Inserting at the found place keeps the order the search depends on: with keys 10 and 30, key
    // 20 goes in at index 1.
    ModelSoundParam* at = IKeyedFind(params, key);
    if (at != params.end() && at->key == key)
    {
        if (at->value == value)
            return false;
        at->value = value;
    }
    else
        params.Insert((unsigned)(at - params.begin()), {key, value});
    return true;
}

// Sets the variable here and in all models linked below. The result of IKeyedSet is ignored on
// purpose of reach: a linked model may hold another value even if this one did not change. The
// links must not form a loop, or the recursion would not end.
void IAnimSetVar(CModel* model, uint32_t key, int32_t value)
{
    IKeyedSet(model->m_animVars, key, value);
    for (ModelActionPoint& point : model->m_actionPoints)
        if (point.links)
            for (CModel* link : *point.links)
                IAnimSetVar(link, key, value);
}

} // namespace

void ModelAnimSetVar(HModel handle, uint32_t key, int32_t value)
{
    IAnimSetVar(IModelFromHandle(handle), key, value);
}

// Asks this model only, not its links, and leaves the output untouched when the key is not set.
bool ModelAnimGetVar(HModel handle, uint32_t key, int32_t* value)
{
    TArray<ModelSoundParam>& vars = IModelFromHandle(handle)->m_animVars;
    const ModelSoundParam* at = IKeyedFind(vars, key);
    if (at == vars.end() || at->key != key)
        return false;
    *value = at->value;
    return true;
}

void ModelSetSoundParam(HModel handle, uint32_t key, int32_t value)
{
    CModel* model = IModelFromHandle(handle);
    // An unchanged value is not sent to the sounds again. Unlike the animation variables, sound
    // parameters are not passed on to linked models.
    if (!IKeyedSet(model->m_soundParams, key, value))
        return;
    for (TArray<ModelSound>* list : {&model->m_sounds, &model->m_soundSources})
        for (ModelSound& s : *list)
            SndHandleSetKeyValue(s.sound, key, value);
}

float IModelGetCloudLife(CModel* model, int finish)
{
    float life = 0;
    if (finish)
        model->Flags() |= MODEL_FLAG_FINISHING;
    for (ModelCloud& c : model->m_iClouds)
        life = std::max(life, GrCloudStopEmitters(c.cloud));
    for (ModelActionPoint& p : model->m_actionPoints)
        if (p.links)
            for (CModel* link : *p.links)
                life = std::max(life, IModelGetCloudLife(link, finish));
    return life;
}

float ModelGetCloudLife(HModel handle, int finish)
{
    return IModelGetCloudLife(IModelFromHandle(handle), finish);
}

// ---- Impostor test ----

int ModelImpostorTest(CModel* model, TArray<HGrModel>* drawList, uint32_t flags)
{
    const ModelView& view = ModelTopView();
    // Only x and y enter the direction, so a difference in height between the eye and the model
    // does not matter.
    Vec2 dir = {model->m_position.x - view.eye.x, model->m_position.y - view.eye.y};
    MathVec2NormalizeInPlace(&dir);
    int seen = 0;
    const int draw = ImpostorUpdate(model->m_impostor, view.eye, model->m_impostorDistSq, ModelClock, flags, &seen);
    if (!draw)
    {
        // A cross-fade may have left the current alpha different from the wanted one, so it is put
        // back once the impostor is not drawn.
        if (model->m_alpha != model->m_curAlpha)
            IModelSetAlpha(model, model->m_alpha, false);
        return 0;
    }
    // A model that has not been shown yet does not get its impostor before its materials are
    // ready.
    if (!(model->m_flags2 & MODEL_FLAGS2_SHOWN) && !ModelMtlsReady(model))
        return 0;
    // Without a list this is only a question: it is answered before the impostor's transform or
    // either alpha is changed.
    if (!drawList)
        return 1;
    drawList->Add(ImpostorGetModel(model->m_impostor));
    ImpostorSetTransform(model->m_impostor, view.cylindrical, dir, model->m_scale);
    if (flags & MODEL_UPDATE_KEEP_IMPOSTOR_ALPHA)
        return 1;
    float modelAlpha = 0;
    // When this returns false it has also given the alpha for the model itself. The impostor is
    // already in the list, so the result 0 here goes with both being present during the fade.
    if (!ImpostorSetAlpha(model->m_impostor, (float)model->m_alpha, &modelAlpha))
    {
        IModelSetAlpha(model, (uint32_t)modelAlpha, false);
        return 0;
    }
    return 1;
}
