// Effect models of chars: model files played once as ghosts or linked into the char model. A file
// that is still loading keeps its request on the pending list; each frame the requests whose file
// has arrived are made, in the order they were asked for, so no effect is lost to loading.
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"

#include <cmath>
#include <new>

namespace
{

// A model with this link key is made twice, one for each hand bone.
constexpr uint32_t kKeyBothHands = 0x1D0CF4FE;
constexpr uint32_t kDataFlagBeam = 0x200;
constexpr uint32_t kFileFlagFollow = 0x10;
constexpr uint32_t kFileFlagFace = 0x20;
constexpr uint32_t kEffectLinkFlags = 3;
constexpr uint32_t kSparkFiles[3] = {9172, 284021, 80843};

bool IPreload(uint32_t fileId)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    return ModelPreload(name);
}

} // namespace

// The caller fills in the remaining fields and passes the request to AvCharEffectModelStart, which
// frees it or puts it on the pending list. It must not be touched after that, as it may be gone.
AvCharPendingGhost* AvCharEffectModelNew(CAvChar* view, uint32_t fileId, uint32_t sequenceId, float duration,
                                         uint32_t mode)
{
    auto* request = (AvCharPendingGhost*)PoolAlloc(&AvCharS().pendingGhostPool, sizeof(AvCharPendingGhost),
                                                   "IAgentView::PendingGhost");
    new (request) AvCharPendingGhost{};
    request->view = view;
    request->fileId = fileId;
    request->sequenceId = sequenceId;
    request->duration = duration;
    request->mode = mode;
    return request;
}

void AvCharEffectModelFree(AvCharPendingGhost* request)
{
    // A request played at once was never linked, so the list is touched only when the request is
    // on it.
    if (request->link.IsLinked())
        AvCharS().pendingGhosts.Unlink(request);
    PoolFree(&AvCharS().pendingGhostPool, request);
}

// Takes over the request. File 0 frees it, a file that is not ready makes it wait, and a ready
// file is played and its request freed before the return.
void AvCharEffectModelStart(AvCharPendingGhost* request)
{
    if (!request->fileId)
    {
        AvCharEffectModelFree(request);
        return;
    }
    if (!IPreload(request->fileId))
    {
        request->named = false;
        AvCharS().pendingGhosts.Link(request, LIST_LINK_BEFORE);
        return;
    }
    request->named = true;
    AvCharEffectModelCreate(request);
    AvCharEffectModelFree(request);
}

void AvCharRetryEffectModels()
{
    TList<AvCharPendingGhost>& list = AvCharS().pendingGhosts;
    for (AvCharPendingGhost* r = list.Head(); r;)
    {
        // The successor is fetched first because the request may be freed below. One whose file is
        // still missing stays in place and does not hold up those behind it.
        AvCharPendingGhost* next = list.Next(r);
        if (IPreload(r->fileId))
        {
            list.Unlink(r);
            r->named = true;
            AvCharEffectModelCreate(r);
            AvCharEffectModelFree(r);
        }
        r = next;
    }
}

unsigned AvCharCountPendingEffectModels()
{
    unsigned n = 0;
    const TList<AvCharPendingGhost>& list = AvCharS().pendingGhosts;
    for (const AvCharPendingGhost* r = list.Head(); r; r = list.Next(r))
        ++n;
    return n;
}

// Makes the model and either links it into the char's model or hands it to a ghost. The request
// stays the caller's to free, and the local model handle is closed on each path once the model
// exists.
void AvCharEffectModelCreate(AvCharPendingGhost* r)
{
    ASSERT_TEXT(r->named, "pending.filename");
    CAvChar* view = r->view;
    char16_t name[8];
    FileMakeArchivePath(r->fileId, name);
    const Vec3 point = {r->point[0], r->point[1], r->point[2]};
    // Flag 2 is always given, and the ghost flag adds 8 to it, making 10.
    HModel model = ModelCreateFromFile(name, point, r->modelFlags | ((r->ghostFlags & GHOST_FLAG_MODEL_FLAG8) ? 10 : 2),
                                       nullptr);
    if (!model)
        return;
    ModelSetLayer(model, 2);
    uint32_t key = ModelGetLinkKey(model);
    const uint32_t dataFlags = ModelGetDataFlags(model);

    // Linking needs the link mode, a link key, no beam flag and a view that has a model. If one is
    // missing, a request in link mode still plays, as a ghost.
    if ((r->mode & AV_CHAR_GHOST_MODE_LINK) && key && !(dataFlags & kDataFlagBeam) && view && view->m_model)
    {
        if (key == kKeyBothHands)
        {
            // The second model goes to the main hand, and the key is changed so that the first one
            // goes to the off hand below.
            HModel second = ModelCreateFromFile(name, Vec3{0, 0, 0}, r->modelFlags, nullptr);
            ModelSetLayer(second, 2);
            ModelLink(view->m_model, AV_CHAR_BONE_MAIN_HAND, second, kEffectLinkFlags);
            HandleClose(second);
            key = AV_CHAR_BONE_OFF_HAND;
        }
        ModelLink(view->m_model, key, model, kEffectLinkFlags);
        HandleClose(model);
        return;
    }

    const uint32_t flags = r->ghostFlags | GHOST_FLAG_NO_PRELOAD;
    AvGhost* ghost;
    if ((r->mode & AV_CHAR_GHOST_MODE_POINT) || !view)
    {
        ghost = AvGhostCreate(model, r->sequenceId, r->duration, &point, flags);
    }
    else
    {
        ghost = AvGhostCreateOnAgent(model, r->sequenceId, r->duration, view->m_agentId, flags);
        const uint32_t fileFlags = ModelGetFileFlags(model);
        // The ghost starts at the agent in any case. It moves along only if the mode, the file's
        // flags, a water effect or a beam calls for it.
        if (ghost && view->m_agentId &&
            ((r->mode & AV_CHAR_GHOST_MODE_FOLLOW) || (fileFlags & kFileFlagFollow) ||
             (r->ghostFlags & GHOST_FLAG_WATER_EFFECT) || (dataFlags & kDataFlagBeam)))
            AvGhostFollowAgent(ghost, view->m_agentId);
        // The request may have waited for its file over many frames, so the target is checked now
        // and not when the request was made. A beam is aimed at it, and the facing flag counts
        // only for other models.
        if (ghost && r->target && AvWorldGet().agentIsValid(r->target))
        {
            if (dataFlags & kDataFlagBeam)
                AvGhostSetBeamTarget(ghost, r->target);
            else if (fileFlags & kFileFlagFace)
                AvGhostFaceAgent(ghost, r->target);
        }
    }
    if (ghost)
    {
        if (r->colorId)
            AvGhostSetColor(ghost, r->colorId);
        // Scale 1 stands for a pick radius of 14, so a char with radius 21 gets an effect of 1.5
        // times the size.
        if ((r->mode & AV_CHAR_GHOST_MODE_SCALE) && view)
            AvGhostSetScale(ghost, view->PickRadius() / 14.0f);
    }
    HandleClose(model);
}

// Drops the view's waiting requests whose ghost flags have all of the bits (0: every request).
static void IForgetPending(CAvChar* view, uint32_t ghostFlags)
{
    TList<AvCharPendingGhost>& list = AvCharS().pendingGhosts;
    for (AvCharPendingGhost* r = list.Head(); r;)
    {
        AvCharPendingGhost* next = list.Next(r);
        if (r->view == view && (r->ghostFlags & ghostFlags) == ghostFlags)
            AvCharEffectModelFree(r);
        r = next;
    }
}

void AvCharForgetEffectModels(CAvChar* view)
{
    IForgetPending(view, 0);
}

void AvCharForgetWake(CAvChar* view)
{
    IForgetPending(view, GHOST_FLAG_WATER_EFFECT);
}

void AvCharGhostShutdown()
{
    AvCharStatics& s = AvCharS();
    // The requests' memory belongs to the pool, so the list is emptied before the pool is
    // destroyed and keeps no pointers into it.
    while (AvCharPendingGhost* r = s.pendingGhosts.Head())
        s.pendingGhosts.Unlink(r);
    PoolDestroy(&s.pendingGhostPool);
}

// Asks for a link into the char's model. The point stays zero, as a request without the point mode
// is placed on the agent instead.
void CAvChar::SpawnEffectModelById(uint32_t fileId, uint32_t target)
{
    if (!fileId)
        return;
    AvCharPendingGhost* r = AvCharEffectModelNew(this, fileId, 0, 0, AV_CHAR_GHOST_MODE_LINK);
    r->modelFlags = IsControlled() ? 8 : 0;
    r->target = target;
    AvCharEffectModelStart(r);
}

// Moves half the radius towards the source, measured on the ground plane. From (0, 0, 0) with a
// source at (30, 40), radius 20 and height 100, the direction is (0.6, 0.8) and the result (6, 8,
// -45). If both stand on one spot, (1, 0) replaces the direction and avoids a division by zero.
Vec3 AvCharHitSparkPoint(const Vec3& at, const Vec3& source, float radius, float height)
{
    Vec2 d = {source.x - at.x, source.y - at.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    d = length > 0 ? Vec2{d.x / length, d.y / length} : Vec2{1, 0};
    // Heights grow downward: the spark sits 0.45 of the height above the feet.
    return {at.x + d.x * radius / 2, at.y + d.y * radius / 2, at.z - 0.45f * height};
}

void CAvChar::SpawnHitSpark(uint32_t source, uint32_t variant)
{
    // The direction needs the source's position, so a source without a view gives no spark.
    const CAvChar* from = static_cast<const CAvChar*>(ManagerFindChar(source));
    if (!from || variant >= 3)
        return;
    const Vec3 point = AvCharHitSparkPoint(m_position, from->m_position, PickRadius(), PickHeight());
    AvCharPendingGhost* request = AvCharEffectModelNew(this, kSparkFiles[variant], 0, 0, AV_CHAR_GHOST_MODE_POINT);
    request->point[0] = point.x;
    request->point[1] = point.y;
    request->point[2] = point.z;
    request->ghostFlags = (IsControlled() || from->IsControlled()) ? (uint32_t)GHOST_FLAG_MODEL_FLAG8 : 0u;
    AvCharEffectModelStart(request);
}

uint32_t AvCharEffectFile(uint32_t effect)
{
    if (effect >= EFFECTS)
        return 0; // none, or a number from the server that names no effect
    const ConstEffectData* row = ConstEffectGetData(effect);
    // The regional file is used only where the row has one. Elsewhere the common file serves in
    // every region.
    if (MissionCliIsRegionType5or6() && row->modelFileIdRegional)
        return row->modelFileIdRegional;
    return row->modelFileId;
}

void AvCharPreloadSkillEffects(uint32_t skill)
{
    if (skill >= SKILLS)
        return;
    const ConstSkillData* row = ConstSkillGetData(skill);
    for (unsigned i = 0; i < 5; ++i)
    {
        // The result is ignored because nothing is played here. A file still on its way is simply
        // asked for again when the effect starts.
        if (const uint32_t file = AvCharEffectFile(row->effects[i]))
            IPreload(file);
    }
}
