// Link objects of a char (models on bones of its model), carried bundles, the dancer table and the
// items a char dropped that wait hidden until it dies or its view goes.
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlCluster.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvGhost.h"
#include "Vy/AgentView/AvItem.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSmall.h"

#include <algorithm>

namespace
{

constexpr int32_t kLinkLayer = 2;
constexpr uint32_t kLinkModelFlags = 2;
constexpr uint32_t kLinkArgument = 2;

// These types have one model per hand. GetLinkBone has to treat the same types as paired, or both
// models would land on one bone.
bool ITwoModels(uint32_t type)
{
    return type == 4 || type == 5 || type == 7;
}

// Unlinks and closes the object's models and gives its record back.
void IRemoveNow(CAvChar* view, AvCharLinkObject* object)
{
    for (unsigned i = 0; i < 2; ++i)
    {
        HModel model = object->models[i];
        if (!model)
            continue;
        // The bone is worked out again, not stored, so objects must be removed while the model and
        // animation set they were attached under are still in place. BuildComposite, Transform and
        // Untransform detach first for this reason.
        if (view->m_model)
            ModelUnlink(view->m_model, view->GetLinkBone(object->type, model, i == 1), model);
        HandleClose(model);
    }
    view->m_linkObjects.Unlink(object);
    PoolFree(&AvCharS().linkObjectPool, object);
}

// Removal: at once, or fading until the emitters of its models have died out.
void IRemove(CAvChar* view, AvCharLinkObject* object, bool atOnce)
{
    // The longest life among the models counts: with 1 and 2.5 the object stays until 2.5 has
    // passed.
    float life = 0;
    for (HModel model : object->models)
        if (model)
            life = std::max(life, ModelGetCloudLife(model, 1));
    if (atOnce || !(life > 0))
    {
        IRemoveNow(view, object);
        return;
    }
    object->fading = 1;
    // The trigger carries type and key instead of a pointer, so it finds nothing, and does no
    // harm, if the object was removed before it fires.
    view->AddTrigger(life, AV_CHAR_TRIGGER_LINK_FADE, object->type, object->key);
}

} // namespace

// Types not listed use the link key of the model itself. Whatever the choice, a bone the animation
// set lacks, or a missing set, ends at the fallback bone.
uint32_t CAvChar::GetLinkBone(uint32_t type, HModel model, bool second) const
{
    uint32_t bone;
    switch (type)
    {
    case 0:
    case 9:
        bone = AV_CHAR_BONE_MAIN_HAND;
        break;
    case 2:
        bone = 0x9A20;
        break;
    case 3:
        bone = AV_CHAR_BONE_FALLBACK;
        break;
    case 4:
    case 5:
    case 7:
        bone = second ? AV_CHAR_BONE_MAIN_HAND : AV_CHAR_BONE_OFF_HAND;
        break;
    case 8:
        bone = AV_CHAR_BONE_OFF_HAND;
        break;
    case 10:
        bone = 0x2AE38F;
        break;
    default:
        bone = model ? ModelGetLinkKey(model) : 0;
        break;
    }
    const CAvCharAnimSet* set = AnimSet();
    if (!bone || !set || !set->HasBone(bone))
        bone = AV_CHAR_BONE_FALLBACK;
    return bone;
}

// Returns null for a dead char, a view without a model, file 0, or a file not yet loaded when the
// flags do not allow that. The object belongs to the view's list, and the caller must not free it.
AvCharLinkObject* CAvChar::AttachLinkObject(uint32_t type, uint32_t key, uint32_t fileId, float scale,
                                            uint32_t flags)
{
    if ((m_charFlags & AV_CHAR_FLAG_DEAD) || !m_model || !fileId)
        return nullptr;
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    if (!(flags & AV_CHAR_LINK_ATTACH_UNLOADED) && !ModelPreload(name))
        return nullptr; // no retry: the caller asks again when it wants it
    // Only type and key are compared, so the object found keeps its old file and scale. A fading
    // object is passed over and a new one is made beside it.
    if (flags & AV_CHAR_LINK_ATTACH_REUSE)
        for (AvCharLinkObject* o = m_linkObjects.Head(); o; o = m_linkObjects.Next(o))
            if (o->type == type && o->key == key && !o->fading)
                return o;
    // A char drawn at a scale other than 1 replaces the caller's scale, it does not multiply it:
    // 1.5 on the char gives 1.5 whatever was asked for.
    const float own = ModelGetScale(m_model);
    if (own != 1.0f)
        scale = own;

    auto* object = (AvCharLinkObject*)PoolAlloc(&AvCharS().linkObjectPool, sizeof(AvCharLinkObject),
                                                "IAgentView::LinkObject");
    new (object) AvCharLinkObject{type, key, 0, {}, {}};
    m_linkObjects.Link(object, LIST_LINK_BEFORE);
    const unsigned count = ITwoModels(type) ? 2 : 1;
    for (unsigned i = 0; i < count; ++i)
    {
        HModel model = ModelCreateFromFile(name, Vec3{0, 0, 0}, kLinkModelFlags, nullptr);
        if (scale != 1.0f && scale != 0.0f)
            ModelSetScale(model, scale);
        ModelSetLayer(model, kLinkLayer);
        ModelLink(m_model, GetLinkBone(type, model, i == 1), model, kLinkArgument);
        // The handle stays open in the record until IRemoveNow unlinks the model and closes it.
        object->models[i] = model;
    }
    return object;
}

void CAvChar::DetachLinkObject(uint32_t type, uint32_t key)
{
    for (AvCharLinkObject* o = m_linkObjects.Head(); o;)
    {
        // IRemove may free the object at once, so its successor is read beforehand.
        AvCharLinkObject* next = m_linkObjects.Next(o);
        if (o->type == type && o->key == key && !o->fading)
            IRemove(this, o, false);
        o = next;
    }
}

// Takes objects of any key except those of the kept type. With atOnce, fading objects go too,
// which is needed before the model itself is replaced.
void CAvChar::DetachAllLinkObjects(bool atOnce, uint32_t keptType)
{
    for (AvCharLinkObject* o = m_linkObjects.Head(); o;)
    {
        AvCharLinkObject* next = m_linkObjects.Next(o);
        if (o->type != keptType)
            IRemove(this, o, atOnce);
        o = next;
    }
}

void CAvChar::OnLinkFaded(uint32_t type, uint32_t key)
{
    // An object of the same type and key attached meanwhile is not fading and stays.
    for (AvCharLinkObject* o = m_linkObjects.Head(); o; o = m_linkObjects.Next(o))
        if (o->type == type && o->key == key && o->fading)
        {
            IRemoveNow(this, o);
            // The object has just been freed, so the loop must not step on from it.
            return;
        }
}

void CAvChar::AttachBundle(uint32_t propIndex)
{
    const ConstNpcPropRow* row = ConstNpcPropGetData(propIndex);
    if (!row)
    {
        AvLog(2, u"Agent %u: no carried prop %u", m_agentId, propIndex);
        return;
    }
    // Remembered so that ReattachBundle can hang the same prop on a rebuilt or transformed model.
    m_bundleProp = propIndex;
    const uint32_t classFlags = ClassFlags();
    const uint32_t* files = row->modelFileId;
    // Class flag 0x40 is tested before 0x80, so a class with both takes file 1. A class with
    // neither takes file 0.
    const uint32_t file = (classFlags & 0x40) ? files[1] : (classFlags & 0x80) ? files[2] : files[0];
    for (AvCharLinkObject* o = m_linkObjects.Head(); o;)
    {
        AvCharLinkObject* next = m_linkObjects.Next(o);
        // Bundles of other props are removed. One of this prop stays and is found again by the
        // reuse flag below.
        if (o->type == AV_CHAR_LINK_BUNDLE && o->key != propIndex && !o->fading)
            IRemove(this, o, false);
        o = next;
    }
    AttachLinkObject(AV_CHAR_LINK_BUNDLE, propIndex, file, 1.0f,
                     AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
    // Set even when the attach returned nothing, so that the next ReattachBundle tries again.
    m_charFlags |= AV_CHAR_FLAG_BUNDLE;
    ManagerRefreshHighlight(this);
}

void CAvChar::ReattachBundle()
{
    if (m_charFlags & AV_CHAR_FLAG_BUNDLE)
        AttachBundle(m_bundleProp);
}

void CAvChar::RemoveBundle()
{
    for (AvCharLinkObject* o = m_linkObjects.Head(); o;)
    {
        AvCharLinkObject* next = m_linkObjects.Next(o);
        if (o->type == AV_CHAR_LINK_BUNDLE && !o->fading)
            IRemove(this, o, false);
        o = next;
    }
    // Without this, ReattachBundle would bring the bundle back at the next rebuild.
    m_charFlags &= ~AV_CHAR_FLAG_BUNDLE;
    ManagerRefreshHighlight(this);
}

void CAvChar::ReleaseHeldDrops()
{
    TArray<AvCharStatics::HeldDrop>& drops = AvCharS().heldDrops;
    for (unsigned i = 0; i < drops.Count();)
    {
        if (drops[i].character != m_agentId)
        {
            ++i;
            continue;
        }
        const uint32_t item = drops[i].item;
        // The index is not advanced, because the deletion can put another entry in this place, and
        // that one has to be looked at too.
        drops.DeleteUnordered(i);
        // The item's view may be gone already. The entry is dropped all the same.
        if (CAvAgent* view = ManagerFindItem(item))
            static_cast<CAvItem*>(view)->Reveal(true);
    }
}

void AvCharAddHeldDrop(uint32_t item, uint32_t character)
{
    AvCharS().heldDrops.Add({item, character});
}

unsigned AvCharCountHeldDrops()
{
    return AvCharS().heldDrops.Count();
}

// Binary search for the first entry not below the agent. With agents 3, 7 and 9, a search for 8
// looks at 7, then 9, and returns 2 with found false, which is the place where 8 has to be
// inserted.
static unsigned IDancerIndex(uint32_t agent, bool* found)
{
    const TArray<AvCharStatics::Dancer>& d = AvCharS().dancers;
    unsigned lo = 0, hi = d.Count();
    while (lo < hi)
    {
        const unsigned mid = (lo + hi) / 2;
        if (d[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < d.Count() && d[lo].agent == agent;
    return lo;
}

void AvCharAddDancer(uint32_t agent, AvGhost* ghost)
{
    bool found;
    const unsigned i = IDancerIndex(agent, &found);
    TArray<AvCharStatics::Dancer>& d = AvCharS().dancers;
    if (found)
    {
        // The table holds one ghost per agent and releases the one it replaces. Setting the same
        // ghost again must not release it, as it stays in the table.
        if (d[i].ghost != ghost)
            AvGhostRelease(d[i].ghost);
        d[i].ghost = ghost;
        return;
    }
    d.Insert(i, {agent, ghost});
}

void AvCharRemoveDancer(uint32_t agent)
{
    bool found;
    const unsigned i = IDancerIndex(agent, &found);
    if (!found)
        return;
    AvGhost* ghost = AvCharS().dancers[i].ghost;
    // The ordered deletion keeps the table sorted for the search. The entry is gone before the
    // ghost is released.
    AvCharS().dancers.DeleteOrdered(i);
    if (ghost)
        AvGhostRelease(ghost);
}

AvGhost* AvCharFindDancer(uint32_t agent)
{
    bool found;
    const unsigned i = IDancerIndex(agent, &found);
    return found ? AvCharS().dancers[i].ghost : nullptr;
}

void AvCharLinkShutdown()
{
    AvCharStatics& s = AvCharS();
    s.dancers.SetCount(0);
    s.heldDrops.SetCount(0);
    // The pool holds the records of every view's link objects, so no view may use its list after
    // this.
    PoolDestroy(&s.linkObjectPool);
}
