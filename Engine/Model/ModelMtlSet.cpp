// Model material sets: shared per geometry and key, counted, idle for ten seconds of model time
// before they go, built per effect key by the builders.
#include "Engine/Model/ModelMtlLocal.h"

#include "Base/Rtl/Lasting.h"
#include "Engine/Gr/GrMaterial.h"

namespace
{

// State shared by the sets of all geometries: one idle list and one clock, so a single update ages
// every released set whichever geometry it belongs to.
struct ISetState
{
    TList<ModelMtlSet> idle{LinkOffsetOf(&ModelMtlSet::idleLink)};
    // Model time, moved on only by ModelTexUpdate. It may wrap, since ages are taken by unsigned
    // subtraction.
    uint32_t clock = 0;
};

ISetState& ISetStateGet()
{
    static TLasting<ISetState> s_mtls;
    return *s_mtls;
}

// Blit textures match by handle record, not by content: equal pictures behind two different
// records give two sets. All slots must agree, including those that no material of the geometry
// uses.
bool ISetSameKey(const ModelMtlSet* set, int32_t key, const HGrTexture* blitTexs, uint32_t flags)
{
    if (set->effectKey != key || set->mtlFlags != flags)
        return false;
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (set->blitTexs[i].rec != blitTexs[i].rec)
            return false;
    return true;
}

// Records the half-open span of animConsts that belongs to one material. With 5 entries already
// listed, first 8 and end 11 append 8, 9 and 10, and the material gets the range 5 to 8. When
// first equals end the range is empty.
void ISetAppendRange(ModelMtlSet* set, unsigned material, uint32_t first, uint32_t end)
{
    set->rangeStart[material] = set->animConsts.Count();
    for (uint32_t c = first; c < end; ++c)
        set->animConsts.Add(c);
    set->rangeEnd[material] = set->animConsts.Count();
}

// The animated constants of an effect entry: its kind-4 parameters from the material's first.
void ISetAppendEntryRange(ModelMtlSet* set, const ModelEffects* effects, unsigned material, const ModelBinaryEntry* entry,
                       uint32_t firstConst, uint32_t constCount, bool keepOutOfRange)
{
    set->rangeStart[material] = set->animConsts.Count();
    for (uint32_t p = 0; p < entry->paramCount; ++p)
    {
        const ModelEffectParam& param = effects->params[entry->firstParam + p];
        if (param.kind != MODEL_EFFECT_PARAM_ANIMATED)
            continue;
        const uint32_t index = param.valueIndex + firstConst;
        // valueIndex counts from the material's first constant. With firstConst 10 and constCount
        // 12, values 0 and 3 give 10 and 13; 13 is past the end, so it is dropped or, with
        // keepOutOfRange, listed as 0. The 0 keeps one list entry for each animated parameter, so
        // later entries hold their position.
        if (index < constCount)
            set->animConsts.Add(index);
        else if (keepOutOfRange)
            set->animConsts.Add(0);
    }
    set->rangeEnd[material] = set->animConsts.Count();
}

// Returns a set that already carries the caller's reference but is in no list yet;
// ModelMtlSetAcquire links it. Layered materials fill the first slots and binary ones follow: with
// 2 layered and 3 binary, binary material 1 sits in slot 3. All per-material arrays use this
// numbering.
ModelMtlSet* ISetBuild(MdlGeom* geom, int32_t key, const HGrTexture* blitTexs, unsigned transformBase, uint32_t flags)
{
    ModelMtlSet* set = new ModelMtlSet;
    set->effectKey = key;
    for (unsigned i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        set->blitTexs[i] = blitTexs[i];
    set->mtlFlags = flags;
    set->refCount = 1;
    const unsigned layered = geom->layered.mtlCount, binary = geom->binary.mtlCount;
    const unsigned count = layered + binary;
    // Sized and zeroed up front because the cases below write by index. A material that gets no
    // range keeps 0 to 0, which reads as empty, and one without an effect entry keeps null.
    set->mtls.SetCountZero(count);
    set->rangeStart.SetCountZero(count);
    set->rangeEnd.SetCountZero(count);
    set->entries.SetCountZero(count);
    const ModelEffectTable* table = ModelGeomEffectTable(geom);
    const MdlBinaryMtls& b = geom->binary;
    const uint32_t constCount = b.consts.Count();
    switch (key)
    {
        case MODEL_EFFECT_KEY_MIP_VIEW:
        {
            ModelGeomExt* ext = ModelGeomGetExt(geom);
            // Mip view textures are loaded once per geometry, on the first such set, and kept in
            // the extension for later ones. They are added in path order, so a path's index also
            // finds its texture.
            if (!ext->mipViewTexs.Count())
                for (unsigned i = 0; i < geom->texturePaths.Count(); ++i)
                    ext->mipViewTexs.Add(ModelTexLoadMipView(geom->name, geom->texturePaths.Get(i)));
            for (unsigned i = 0; i < layered; ++i)
                set->mtls[i] = ModelMtlBuildMipView(geom, i);
            for (unsigned i = 0; i < binary; ++i)
            {
                set->mtls[layered + i] = ModelMtlBuildBinaryMipView(geom, i);
                ISetAppendRange(set, layered + i, b.Mtl(i)[MDL_BINARY_FIRST_CONST], b.Mtl(i)[MDL_BINARY_END_CONST]);
            }
            break;
        }
        case MODEL_EFFECT_KEY_FLAT:
            for (unsigned i = 0; i < count; ++i)
                set->mtls[i] = HandleDuplicate(ModelDefaultMaterial(MODEL_MTL_FLAT));
            break;
        case MODEL_EFFECT_KEY_TRANSLUCENT:
            set->effects = table->loaded ? &table->effects : nullptr;
            for (unsigned i = 0; i < layered; ++i)
                set->mtls[i] = ModelMtlBuildTranslucent(geom, i, blitTexs, transformBase, flags, &set->outFlags);
            for (unsigned i = 0; i < binary; ++i)
            {
                const ModelBinaryEntry* entry = nullptr;
                set->mtls[layered + i] = ModelMtlBuildBinary(geom, i, blitTexs, flags, key, table, &entry);
                set->entries[layered + i] = entry;
                if (entry)
                    ISetAppendEntryRange(set, set->effects, layered + i, entry, b.Mtl(i)[MDL_BINARY_FIRST_CONST],
                                      constCount, false);
            }
            // Reaches the model's flags through ModelMtlSetAcquire, which merges outFlags into
            // them.
            set->outFlags |= MODEL_FLAG_COLORS_DIRTY;
            break;
        case MODEL_EFFECT_KEY_CAPTURE:
            set->effects = table->loaded ? &table->effects : nullptr;
            for (unsigned i = 0; i < layered; ++i)
                set->mtls[i] = ModelMtlBuildCapture(geom, i, blitTexs, flags);
            for (unsigned i = 0; i < binary; ++i)
            {
                const ModelBinaryEntry* entry = nullptr;
                set->mtls[layered + i] = ModelMtlBuildBinary(geom, i, blitTexs, flags, key, table, &entry);
                set->entries[layered + i] = entry;
            }
            break;
        default:
        {
            set->effects = table->loaded ? &table->effects : nullptr;
            for (unsigned i = 0; i < layered; ++i)
                set->mtls[i] = ModelMtlBuildLayered(geom, i, key, blitTexs, transformBase, flags, &set->outFlags);
            // Key 0 means no effect, so the lookup is skipped and binary materials take their own
            // constant ranges below.
            const ModelEffect* effect = set->effects && key ? set->effects->Find((uint32_t)key) : nullptr;
            for (unsigned i = 0; i < binary; ++i)
            {
                const ModelBinaryEntry* entry = nullptr;
                set->mtls[layered + i] = ModelMtlBuildBinary(geom, i, blitTexs, flags, key, table, &entry);
                set->entries[layered + i] = entry;
                if (effect && (effect->flags & 0x1))
                    set->outFlags |= MODEL_FLAG_COLOR_OVERRIDE;
                // With an effect entry only its animated parameters are listed; without one, the
                // material's whole constant range is.
                if (entry)
                    ISetAppendEntryRange(set, set->effects, layered + i, entry, b.Mtl(i)[MDL_BINARY_FIRST_CONST],
                                      constCount, true);
                else
                    ISetAppendRange(set, layered + i, b.Mtl(i)[MDL_BINARY_FIRST_CONST], b.Mtl(i)[MDL_BINARY_END_CONST]);
            }
            break;
        }
    }
    // No slot may stay empty, whichever case ran. The text tells whether a layered or a binary
    // builder returned nothing.
    for (unsigned i = 0; i < count; ++i)
        ASSERT_TEXT(set->mtls[i], i < layered ? "newMtls->mtls[i]" : "newMtls->mtls[m_layeredMtls.mtlCount + i]");
    return set;
}

} // namespace

ModelEffectTable* ModelGeomEffectTable(const MdlGeom* geom)
{
    return ModelGetEffectTable((geom->geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE) ? 1 : 0);
}

// The result is part of the set's key, so a change in these model flags leads to another set. A
// hidden model with MODEL_FLAG_MTL_LOAD and no synchronous load running gets 0x102; once shown it
// gets 0x100 and no longer matches the first set.
uint32_t ModelMtlSetFlags(uint32_t modelFlags)
{
    uint32_t flags = (modelFlags & MODEL_FLAG_SHOWN) || ModelGetSyncLoadDepth() > 0 ? 0u : (uint32_t)MODEL_MTLSET_BACKGROUND;
    if (modelFlags & MODEL_FLAG_MTL_VARIANT)
        flags |= MODEL_MTLSET_40;
    if (modelFlags & MODEL_FLAG_MTL_LOAD)
        flags |= MODEL_MTLSET_80;
    if (modelFlags & MODEL_FLAG_MTL_100)
        flags |= MODEL_MTLSET_100;
    return flags;
}

// Swaps the set in the slot for one matching the key, reusing a live or idle set before building.
// The slot may be null on entry. The old set's outFlags are cleared before the new ones are
// merged, so a flag that both carry stays on.
void ModelMtlSetAcquire(MdlGeom* geom, int32_t effectKey, const HGrTexture* blitTexs, unsigned transformBase,
                        ModelMtlSet** setSlot, uint32_t* modelFlags)
{
    ASSERT_TEXT(blitTexs, "blitTexs");
    if (!ModelTexIsInitialized())
        ModelTexInitialize();
    const uint32_t flags = ModelMtlSetFlags(*modelFlags);
    ModelGeomExt* ext = ModelGeomGetExt(geom);
    for (ModelMtlSet* set = ext->mtls.Head(); set; set = ext->mtls.Next(set))
    {
        if (!ISetSameKey(set, effectKey, blitTexs, flags))
            continue;
        // An idle set coming back into use must leave the idle list, or ModelTexUpdate would
        // destroy it while referenced.
        if (!set->refCount)
            set->idleLink.Unlink();
        // Counted before the old set is released: if the slot already holds this very set, its
        // count goes up and back down without touching zero.
        ++set->refCount;
        if (ModelMtlSet* old = *setSlot)
        {
            // Release never frees the set, so its outFlags can still be read afterwards.
            ModelMtlSetRelease(geom, old);
            *modelFlags &= ~old->outFlags;
        }
        *modelFlags |= set->outFlags;
        *setSlot = set;
        return;
    }
    ModelMtlSet* set = ISetBuild(geom, effectKey, blitTexs, transformBase, flags);
    ext->mtls.Link(set, LIST_LINK_BEFORE);
    if (ModelMtlSet* old = *setSlot)
    {
        *modelFlags &= ~old->outFlags;
        ModelMtlSetRelease(geom, old);
    }
    *setSlot = set;
    *modelFlags |= set->outFlags;
}

// Drops one reference but leaves the caller's slot as it is. At zero the set stays in the
// geometry's list, where ModelMtlSetAcquire can still find and revive it.
void ModelMtlSetRelease(MdlGeom* geom, ModelMtlSet* set)
{
    ASSERT_TEXT(set->refCount, "mtl->refCount");
    ModelGeomExt* ext = ModelGeomGetExt(geom);
    ASSERT_TEXT(set->setLink.IsLinked(), "m_lMtls.IsLinked(mtl)");
    --set->refCount;
    ext->mtls.Link(set, LIST_LINK_AFTER);
    if (!set->refCount)
    {
        set->releaseTime = ISetStateGet().clock;
        ISetStateGet().idle.Link(set, LIST_LINK_BEFORE);
    }
}

// Closes the materials and takes the set out of both lists, but leaves the memory to the caller,
// who must delete it. Only valid at zero references.
void ModelMtlSetDestroy(ModelMtlSet* set)
{
    ASSERT_TEXT(!set->refCount, "!refCount");
    for (HGrMaterial m : set->mtls)
        HandleCloseSafe(m);
    set->mtls.Clear();
    set->animConsts.Clear();
    set->setLink.Unlink();
    set->idleLink.Unlink();
}

void ModelTexUpdate(uint32_t dt)
{
    ISetState& s = ISetStateGet();
    s.clock += dt;
    // Stopping at the first young set relies on the head being the one released earliest. Released
    // at 4,000,000, a set survives clock 4,999,999 (age 999,999) and goes at 5,000,000. Destroying
    // unlinks the head, which is what moves the loop on.
    while (ModelMtlSet* head = s.idle.Head())
    {
        if (s.clock - head->releaseTime <= MODEL_MTL_IDLE_LIFE)
            break;
        ModelMtlSetDestroy(head);
        delete head;
    }
}

// Ignores age. Sets still referenced are not in the idle list and so are untouched.
void ModelMtlSetsFreeIdle()
{
    ISetState& s = ISetStateGet();
    while (ModelMtlSet* head = s.idle.Head())
    {
        ModelMtlSetDestroy(head);
        delete head;
    }
}

unsigned ModelMtlSetsIdleCount()
{
    unsigned n = 0;
    for (ModelMtlSet* s = ISetStateGet().idle.Head(); s; s = ISetStateGet().idle.Next(s))
        ++n;
    return n;
}

uint32_t ModelMtlClock()
{
    return ISetStateGet().clock;
}

// Setting the clock back behind a release makes that set look very old: released at 500 and read
// at 400, the unsigned age is 4,294,967,196, so an update at that clock destroys it.
void ModelMtlSetClockForTests(uint32_t clock)
{
    ISetStateGet().clock = clock;
}

// Returns 1 when nothing has to be waited for: during synchronous loading, or when the model has
// no set. Otherwise every part's material must be ready.
int ModelMtlsReady(CModel* model)
{
    if (ModelGetSyncLoadDepth() > 0)
        return 1;
    if (!model->m_iOpaqueMtls)
        return 1;
    int ready = 1;
    // Bounded by both counts, as the material table may be shorter than the part count. Parts with
    // a negative index draw no material and do not hold the model back.
    for (unsigned part = 0; part < model->m_partCount && part < model->m_partMaterials.Count(); ++part)
    {
        const int32_t m = model->m_partMaterials[part];
        if (m < 0)
            continue;
        HGrMaterial mtl = model->m_iOpaqueMtls->mtls[(unsigned)m];
        ASSERT_TEXT(mtl, "mtls[mtlIndex]");
        // The loop goes on after a material that is not ready, so the remaining ones are still
        // queried.
        ready &= GrMaterialIsReady(mtl) ? 1 : 0;
    }
    return ready;
}
