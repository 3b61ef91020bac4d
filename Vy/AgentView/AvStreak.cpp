/*
 * Draws fading ribbons behind models by keeping a list of streaks and rebuilding each one's
 * vertices on the CPU. Creation reads the model's edge and links a streak into a global list made
 * on first use. Every frame a streak first fades its segments, then emits those its age calls for,
 * and copies the vertex array to its dynaset, after which its model joins the draw list. The alpha
 * byte of a segment's vertices doubles as its life state: a slot whose far edge has alpha 0 is
 * free. The free slot array is shared by all streaks, so its content holds only within one
 * streak's update.
 */
#include "Vy/AgentView/AvStreak.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/MathSpline.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Const/ConstSmall.h"

#include <cmath>
#include <cstring>

// The class index is checked against the first constant but selects a row of the constant table,
// so both counts must agree.
static_assert(STREAK_CLASSES == CONST_STREAK_CLASSES);

namespace
{

// One cross-section of the ribbon. An x of HUGE_VALF in b is the signal that ends a streak.
struct AvEdge
{
    Vec3 a, b;
};

// The edge of the model now: its two edge points, else (when allowed) 10 units upright through
// its first action point. False when it has neither.
bool IReadEdge(HModel model, bool allowFallback, AvEdge* edge)
{
    Vec3 points[2];
    if (AvUtilGetActionPoints(model, AV_STREAK_EDGE_KEY, 2, points))
    {
        *edge = {points[0], points[1]};
        return true;
    }
    Vec3 p;
    if (!allowFallback || !AvUtilGetActionPoint(model, 0, &p))
        return false;
    *edge = {{p.x, p.y, p.z - 5}, {p.x, p.y, p.z + 5}};
    return true;
}

uint8_t IAlpha(const GrVertexColorUv& v)
{
    return (uint8_t)(v.color >> 24);
}

// Keeps the low 24 colour bits. Alpha must be 0 to 255: higher bits are shifted out, so 256 would
// store 0.
void ISetAlpha(GrVertexColorUv* v, unsigned alpha)
{
    v->color = (v->color & 0x00FFFFFFu) | (uint32_t)alpha << 24;
}

class CStreak final : public CRefObject
{
public:
    CStreak(const ConstStreakClass* row, HModel model, float duration, const AvEdge& edge);
    ~CStreak() override;
    // False when the streak is finished.
    bool Update(float dt);
    void Emit(unsigned count, const AvEdge& now);

    float m_age = 0;
    const ConstStreakClass* m_class;
    unsigned m_alpha;
    // Segments per second: 20 segments over 0.5 s give 40.
    float m_createRate;
    HGrDynaset m_dynaset;
    // Alpha steps lost per second: alpha 200 with a fade time of 0.5 s gives 400.
    float m_fadeRate;
    float m_fadeTime;
    HGrModel m_grModel;
    // The first two are the edges of the last two updates that emitted, and Emit curves through
    // them to the current edge.
    AvEdge m_twoBack, m_oneBack, m_now;
    // Slot of the newest segment while it is still visible, else -1.
    int m_lastSegment = -1;
    // The bounds start inverted so that the first point replaces them; afterwards they only grow,
    // even when segments die.
    Vec3 m_max = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}, m_min = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    TArray<GrVertexColorUv> m_vertices{6 * 32};
    HModel m_source;
    // Segments emitted over the whole life, dead ones included, so it can exceed the number of
    // slots.
    unsigned m_emitted = 0;
    TLink m_link;
};

struct AvStreakState
{
    TList<CStreak> list{LinkOffsetOf(&CStreak::m_link)};
    TArray<unsigned> freeSlots{32};
};

AvStreakState* s_streaks;

AvStreakState& IStreaks()
{
    if (!s_streaks)
        s_streaks = new AvStreakState;
    return *s_streaks;
}

// All edges start equal, so the first curve begins without earlier motion. The model handle is
// duplicated because the streak reads the model on later frames, and the destructor closes that
// copy.
CStreak::CStreak(const ConstStreakClass* row, HModel model, float duration, const AvEdge& edge)
    : m_class(row), m_alpha(row->alpha), m_createRate((float)row->segments / duration),
      m_fadeRate((float)row->alpha / row->fadeTime), m_fadeTime(row->fadeTime), m_twoBack(edge),
      m_oneBack(edge), m_now(edge), m_source(HModel(HandleDuplicate(model.rec)))
{
    m_dynaset = GrDynasetCreate(GR_FVF_COLOR_UV, 0);
    HGrTexture texture;
    if (row->textureFileId)
    {
        char16_t name[4];
        FileMakeArchivePath(row->textureFileId, name);
        texture = GrTextureCreateFromFile(name, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    else
    {
        texture =
            GrTextureCreateSolidColorEx(&AV_STREAK_SOLID_COLOR, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // A negative hue wraps by 100: -25 becomes 75, passed on as about 4.71. Saturation and value
    // are percent offsets, so -50 gives a factor of 0.5.
    const int hue = row->hue < 0 ? row->hue + 100 : row->hue;
    GrTextureAdjust(texture, 0, 1, (float)hue * 0.06283186f, 1 + row->saturation / 100.0f,
                    1 + row->value / 100.0f);
    const int32_t texOp = 7;
    const uint32_t texFlags = 66;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, 194, 0);
    // The same record as the dynaset under another handle type, so it is not closed here; the
    // destructor closes the dynaset.
    const HGrGeoset geometry(m_dynaset.rec);
    m_grModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    if (m_grModel)
    {
        // Edge points go into the vertices unchanged, so the model needs no transform of its own.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_grModel, 0);
        GrModelSetLayer(m_grModel, 2);
    }
}

CStreak::~CStreak()
{
    HandleCloseSafe(m_source);
    HandleCloseSafe(m_grModel);
    HandleCloseSafe(m_dynaset);
    m_link.Unlink();
}

// Adds count segments between the previous edge and now. With a count of 4, t takes 0.25, 0.5,
// 0.75 and 1; 0 is left out because the previous edge already supplies the start.
void CStreak::Emit(unsigned count, const AvEdge& now)
{
    TArray<unsigned>& freeSlots = IStreaks().freeSlots;
    for (unsigned k = 1; k <= count; ++k)
    {
        const float t = (float)k / (float)count;
        AvEdge next;
        MathSplineStep(&next.a, t, m_twoBack.a, m_oneBack.a, now.a);
        MathSplineStep(&next.b, t, m_twoBack.b, m_oneBack.b, now.b);
        AvEdge prev = m_oneBack;
        unsigned prevAlphaA = m_alpha, prevAlphaB = m_alpha;
        // Starts at the far edge of the last segment, with its faded alpha, so that the ribbon has
        // no gap or step. The values are copied out because growing the array below may move it.
        // Without a visible last segment, the previous edge at full alpha serves.
        if (m_lastSegment >= 0)
        {
            const GrVertexColorUv* last =
                &m_vertices[(unsigned)m_lastSegment * AV_STREAK_SEGMENT_VERTICES];
            prev = {{last[2].x, last[2].y, last[2].z}, {last[5].x, last[5].y, last[5].z}};
            prevAlphaA = IAlpha(last[2]);
            prevAlphaB = IAlpha(last[5]);
        }
        // Climbs back to full alpha across the batch: from 100 towards 200 in two segments gives
        // 150, then 200.
        const unsigned alphaA =
            (unsigned)MathRound((float)prevAlphaA + ((float)m_alpha - (float)prevAlphaA) * t);
        const unsigned alphaB =
            (unsigned)MathRound((float)prevAlphaB + ((float)m_alpha - (float)prevAlphaB) * t);
        unsigned slot;
        if (freeSlots.Count())
        {
            slot = freeSlots[freeSlots.Count() - 1];
            freeSlots.SetCount(freeSlots.Count() - 1);
        }
        else
        {
            // With 12 vertices in use, the new segment gets slot 2 and the array grows to 18.
            slot = m_vertices.Count() / AV_STREAK_SEGMENT_VERTICES;
            m_vertices.SetCount(m_vertices.Count() + AV_STREAK_SEGMENT_VERTICES);
        }
        // Runs on with the emission count, not the slot, so the texture continues along the ribbon
        // when slots are reused: the fourth segment spans 0.3 to 0.4.
        const float u0 = 0.1f * (float)m_emitted, u1 = 0.1f * (float)(m_emitted + 1);
        const GrVertexColorUv pa = {prev.a.x, prev.a.y, prev.a.z, 0, u0, 1};
        const GrVertexColorUv pb = {prev.b.x, prev.b.y, prev.b.z, 0, u0, 0};
        const GrVertexColorUv na = {next.a.x, next.a.y, next.a.z, 0, u1, 1};
        const GrVertexColorUv nb = {next.b.x, next.b.y, next.b.z, 0, u1, 0};
        GrVertexColorUv* v = &m_vertices[slot * AV_STREAK_SEGMENT_VERTICES];
        // Two triangles sharing the diagonal from pb to na. Vertices 2 and 5 must remain the far
        // edge, since the next segment and the fade test read them there.
        v[0] = pb;
        v[1] = pa;
        v[2] = na;
        v[3] = pb;
        v[4] = na;
        v[5] = nb;
        ISetAlpha(&v[0], prevAlphaB);
        ISetAlpha(&v[1], prevAlphaA);
        ISetAlpha(&v[2], alphaA);
        ISetAlpha(&v[3], prevAlphaB);
        ISetAlpha(&v[4], alphaA);
        ISetAlpha(&v[5], alphaB);
        for (const Vec3* p : {&next.a, &next.b})
        {
            ASSERT_TEXT(p->x != HUGE_VALF, "position.x != (float)HUGE_VAL");
            m_max = {std::fmax(m_max.x, p->x), std::fmax(m_max.y, p->y), std::fmax(m_max.z, p->z)};
            m_min = {std::fmin(m_min.x, p->x), std::fmin(m_min.y, p->y), std::fmin(m_min.z, p->z)};
        }
        m_lastSegment = (int)slot;
        ++m_emitted;
    }
}

// Fading comes before emission, which keeps new segments at their emitted alpha for this frame and
// fills the free slots that Emit takes.
bool CStreak::Update(float dt)
{
    bool finished = true;
    TArray<unsigned>& freeSlots = IStreaks().freeSlots;
    // Clears what the previously updated streak left; those slot numbers belong to another vertex
    // array.
    freeSlots.SetCount(0);
    // At 400 per second, a frame of 0.02 s drops 8. Negative results are held at 0, so alpha never
    // rises here.
    const unsigned drop = (unsigned)std::fmax(MathRound(dt * m_fadeRate), 0);
    for (unsigned slot = 0; slot < m_vertices.Count() / AV_STREAK_SEGMENT_VERTICES; ++slot)
    {
        GrVertexColorUv* v = &m_vertices[slot * AV_STREAK_SEGMENT_VERTICES];
        // The far edge suffices: it is emitted at least as opaque as the near edge and loses the
        // same amount, so it fades out last.
        if (!IAlpha(v[2]) && !IAlpha(v[5]))
        {
            freeSlots.Add(slot); // dead before this frame
            continue;
        }
        for (unsigned i = 0; i < AV_STREAK_SEGMENT_VERTICES; ++i)
            ISetAlpha(&v[i], IAlpha(v[i]) > drop ? IAlpha(v[i]) - drop : 0);
        if (!IAlpha(v[2]) && !IAlpha(v[5]))
        {
            freeSlots.Add(slot);
            // The slot may now be overwritten, so the next segment must not continue from it.
            if ((int)slot == m_lastSegment)
                m_lastSegment = -1;
        }
        else
        {
            finished = false;
        }
    }
    if (m_emitted < m_class->segments) // still emitting: gaps longer than the fade do not end it
        finished = false;
    m_age += dt;
    ASSERT_TEXT(m_age >= 0.0f, "m_age >= 0.0f");
    ASSERT_TEXT(m_createRate >= 0.0f, "m_createRate >= 0.0f");
    // The total due by this age, not a per-frame amount, so fractions are not lost: 40 per second
    // at 0.12 s gives 4, and with 2 already emitted, 2 more follow.
    const unsigned target =
        (unsigned)std::floor(std::fmin(m_createRate * m_age, (float)m_class->segments));
    if (m_emitted < target)
    {
        AvEdge now;
        // The fallback edge is allowed here regardless of what the creator asked for.
        const bool found = IReadEdge(m_source, true, &now);
        ASSERT_TEXT(found, "result");
        // Ends the streak at once, even with segments still visible, and skips the upload.
        if (!found || now.b.x == HUGE_VALF)
            return false;
        finished = false;
        if (!m_emitted)
        {
            for (const Vec3* p : {&now.a, &now.b})
            {
                m_max = {std::fmax(m_max.x, p->x), std::fmax(m_max.y, p->y),
                         std::fmax(m_max.z, p->z)};
                m_min = {std::fmin(m_min.x, p->x), std::fmin(m_min.y, p->y),
                         std::fmin(m_min.z, p->z)};
            }
        }
        // Must run before the history shifts, because it reads the two earlier edges as they stood
        // before this one.
        Emit(target - m_emitted, now);
        m_now = now;
        m_twoBack = m_oneBack;
        m_oneBack = now;
    }
    // Uploads all slots, since the array never shrinks; dead ones go along with alpha 0.
    if (m_vertices.Count())
    {
        void* out = GrDynasetLockVertices(m_dynaset, m_vertices.Count());
        memcpy(out, m_vertices.Ptr(), m_vertices.Count() * sizeof(GrVertexColorUv));
        GrDynasetUnlockVertices(m_dynaset, &m_min, &m_max);
    }
    return !finished;
}

// Walks from the head and gives null past the end or before any streak was made.
CStreak* IStreakAt(unsigned index)
{
    CStreak* s = s_streaks ? s_streaks->list.Head() : nullptr;
    for (; s && index; --index)
        s = s_streaks->list.Next(s);
    return s;
}

} // namespace

HStreak AvStreakCreate(unsigned streakClass, HModel model, float duration, uint32_t flags,
                       bool allowFallback)
{
    ASSERT_TEXT(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
    if (duration >= AV_STREAK_MAX_DURATION)
    {
        // The duration comes from the server's attack interval.
        AvLog(LOG_ERROR, u"Streak duration %g cut to %g s", (double)duration,
              (double)AV_STREAK_MAX_DURATION);
        duration = AV_STREAK_MAX_DURATION;
    }
    const ConstStreakClass* row = ConstStreakGetClass(streakClass);
    // Written as a negation so that NaN is refused too; the constructor divides by the duration.
    if (!model || !(duration > 0) || !row->segments)
        return {};
    AvEdge edge;
    if (!IReadEdge(model, allowFallback, &edge) || edge.b.x == HUGE_VALF)
        return {};
    CStreak* streak = new CStreak(row, model, duration, edge);
    streak->IncRef(); // the list's
    IStreaks().list.Link(streak, LIST_LINK_BEFORE);
    if (flags & AV_STREAK_FLAG_LIST_ONLY)
        return {};
    return HandleCreate<HStreak>(streak);
}

bool AvStreakUpdateAll(float seconds, TArray<HGrModel>* drawList)
{
    if (!s_streaks)
        return false;
    const unsigned first = drawList->Count();
    CStreak* next;
    for (CStreak* s = s_streaks->list.Head(); s; s = next)
    {
        // Read before the update, because releasing a finished streak may destroy it and its link.
        next = s_streaks->list.Next(s);
        if (!s->Update(seconds))
        {
            s->m_link.Unlink();
            s->DecRef();
        }
        else if (s->m_grModel)
        {
            drawList->Add(s->m_grModel);
        }
    }
    // The caller's list may already hold models: with 3 on entry and 2 added, only entries 3 and 4
    // are updated.
    const unsigned added = drawList->Count() - first;
    if (added)
        GrModelUpdateFrustums(added, drawList->Ptr() + first);
    return added != 0;
}

void AvStreakShutdown()
{
    if (!s_streaks)
        return;
    while (CStreak* s = s_streaks->list.Head())
    {
        // Unlinked first, because a streak whose handle is still open survives the release and
        // must not stay in a list about to be deleted.
        s->m_link.Unlink();
        s->DecRef();
    }
    delete s_streaks;
    s_streaks = nullptr;
}

unsigned AvStreakGetLiveCount()
{
    unsigned count = 0;
    while (IStreakAt(count))
        ++count;
    return count;
}

// The index must name a listed streak. The pointer lasts only until that streak's next update,
// which may grow the array, or its destruction.
const GrVertexColorUv* AvStreakGetVerticesForTests(unsigned index, unsigned* vertexCount,
                                                   unsigned* emitted)
{
    CStreak* s = IStreakAt(index);
    ASSERT(s);
    *vertexCount = s->m_vertices.Count();
    *emitted = s->m_emitted;
    return s->m_vertices.Ptr();
}
