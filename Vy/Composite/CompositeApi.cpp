// The composite interface: handles, the current composite, the lists of live and changed
// composites, the pump, and the queries of composite items.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Model/Model.h"
#include "Vy/Composite/CompositeCache.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Composite/CompositeLocal.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstItem.h"

#include <cstring>

namespace
{
// Every public call turns a handle, or 0 for the current composite where that is allowed, into an
// object through the helpers below, checks its kind where only a player will do, and hands the
// work to that object. Composites sit on two shared lists: one holds the live ones, the other
// those waiting for an update, which CompositePump drains once they report that they are done. The
// pointer here is the current composite and owns one reference, so it is changed only where that
// reference is taken and dropped. Item and agent data come through two replaceable sources, the
// game's clients unless tests install their own.
CICompositeBase* s_controlledPlayer;
CompositeItemDataProc s_itemData;
const CompositeAgentProcs* s_agentProcs;

struct ICpsLists
{
    // Each list threads through its own link member, so a composite can be live and pending at
    // once and leave one list without touching the other.
    TList<CICompositeBase> live{LinkOffsetOf(&CICompositeBase::m_allLink)};
    TList<CICompositeBase> pending{LinkOffsetOf(&CICompositeBase::m_pendingLink)};
};

ICpsLists& ILists()
{
    // The object is allocated once and not deleted, so static destruction at exit cannot take the
    // lists away first.
    static ICpsLists* lists = new ICpsLists; // composites unlink themselves until the very end
    return *lists;
}

CICompositeBase* IResolve(HComposite composite)
{
    // The cast has no runtime check; it relies on the handle having been created for a composite.
    // A handle without an object asserts.
    CRefObject* object = HandleGetObject(composite);
    ASSERT_TEXT(object, "ptr");
    return static_cast<CICompositeBase*>(object);
}

CICompositeBase* IRequire(HComposite composite)
{
    // For operations that must name their composite: 0 asserts here instead of falling back to the
    // current one.
    ASSERT_TEXT(composite, "composite");
    return IResolve(composite);
}

// The handle's composite or, for 0, the current one (may be null).
CICompositeBase* IOrCurrent(HComposite composite)
{
    return composite ? IResolve(composite) : s_controlledPlayer;
}

CICompositePlayer* IPlayer(CICompositeBase* composite, const char* operation)
{
    // No composite is a silent no-op, while a composite of the wrong kind is logged. Callers
    // therefore need only test the result for null.
    if (!composite)
        return nullptr;
    if (!composite->IsPlayer())
    {
        LogMsg(LOG_ERROR, "Composite: %s needs a player composite; ignored", operation);
        return nullptr;
    }
    return static_cast<CICompositePlayer*>(composite);
}

HComposite IHandleOf(CICompositeBase* composite, HModel* outModel)
{
    // The model goes out as a handle of its own, so closing it does not affect the one the
    // composite keeps in m_model.
    if (outModel)
        *outModel = HandleDuplicate(composite->m_model);
    return HandleCreate<HComposite>(composite);
}

void IAppendFiles(const CompositeItemRecord& r, bool companions, TArray<uint32_t>* files)
{
    // A file id of 0 marks an unused slot and is skipped. With companions, only texture slots move
    // to the next id: a texture 5000 is added as 5001, while a geometry file 5000 stays 5000.
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        if (const uint32_t file = r.file[slot])
            files->Add(companions && CompositeDataIsTextureFile(slot) ? file + 1 : file);
}
} // namespace

// ---- Module state ---------------------------------------------------------------------------

const ItemCliData* ICompositeItemData(uint32_t itemId)
{
    return s_itemData ? s_itemData(itemId) : ItemCliGetData(itemId);
}

const ItemCliData* CompositeGetItemData(uint32_t itemId)
{
    return ICompositeItemData(itemId);
}

const uint32_t* ICompositeAgentClassData(uint32_t agentId)
{
    // Installed test procs replace the character client as a whole. This member is called without
    // a null check, so a test that installs procs must fill it in; tint and record may stay null.
    return s_agentProcs ? s_agentProcs->classData(agentId) : CharCliAgentGetClassData(agentId);
}

bool ICompositeAgentEnumCompositeIds(uint32_t agentId, unsigned* cursor, uint32_t* id)
{
    return s_agentProcs ? s_agentProcs->enumCompositeIds(agentId, cursor, id)
                        : CharCliCharacterEnumCompositeData(agentId, cursor, id);
}

const uint32_t* ICompositeClassData(uint32_t classId)
{
    return s_agentProcs ? s_agentProcs->classDataById(classId) : CharCliGetClassData(classId);
}

uint32_t ICompositeAgentTint(uint32_t agentId)
{
    return s_agentProcs && s_agentProcs->tint ? s_agentProcs->tint(agentId) : CharCliAgentGetTint(agentId);
}

bool CompositeGetAgentRecord(uint32_t agentId, CompositeAgentRecord* out)
{
    *out = {};
    // With procs but no record callback the answer is true and the record stays zeroed: a known
    // agent that has no appearance word and no entries.
    if (s_agentProcs)
        return s_agentProcs->record ? s_agentProcs->record(agentId, out) : true;
    uint32_t def = 0;
    void* object = nullptr;
    // The character client is asked only after the agent is known to be a character agent with an
    // object behind it. On any other agent the caller gets false and a zeroed record.
    if (!AgentGetDef(agentId, &def, &object) || def != VY_AGENTDEF_CHAR || !object)
        return false;
    out->appearance = CharCliAgentGetCompositeData(agentId);
    for (unsigned entry = 0; entry < COMPOSITE_AGENT_ENTRIES; ++entry)
    {
        out->fileId[entry] = CharCliAgentGetCompositeFileId(agentId, entry);
        out->dye[entry] = CharCliAgentGetCompositeDye(agentId, entry);
    }
    return true;
}

const uint32_t* CompositeGetClassData(uint32_t classId)
{
    if (s_agentProcs)
        return s_agentProcs->classDataById(classId);
    // The base bits choose the table. A monster class is looked up by its index alone, so
    // CHAR_CLASS_MONSTER_BASE | 5 asks for 5, while a player class keeps its whole id. Player
    // index 0 and any other base give null without asking the client.
    switch (classId & CHAR_CLASS_BASE_MASK)
    {
    case CHAR_CLASS_MONSTER_BASE:
        return CharCliMonsterGetClassData(classId & ~CHAR_CLASS_BASE_MASK);
    case CHAR_CLASS_PLAYER_BASE:
        return (classId & ~CHAR_CLASS_BASE_MASK) ? CharCliGetClassData(classId) : nullptr;
    default:
        return nullptr;
    }
}

void CompositeSetAgentProcsForTests(const CompositeAgentProcs* procs)
{
    s_agentProcs = procs;
}

void CompositeSetItemDataProcForTests(CompositeItemDataProc proc)
{
    s_itemData = proc;
}

void ICompositeLinkLive(CICompositeBase* composite)
{
    ILists().live.Link(composite, LIST_LINK_BEFORE);
}

void ICompositeUnlinkLive(CICompositeBase* composite)
{
    // Leaving both lists keeps the pump and the live walks from reaching a composite that is going
    // away. When the last live one has left, no composite remains to use the cached textures, so
    // the caches are emptied.
    composite->m_allLink.Unlink();
    composite->m_pendingLink.Unlink();
    if (!ILists().live.Head())
        CompositeCacheFlush();
}

void ICompositeQueue(CICompositeBase* composite)
{
    // Unlinking first keeps a composite on the list once however often it changes before the next
    // pump; queueing it again only moves its entry.
    composite->m_pendingLink.Unlink();
    ILists().pending.Link(composite, LIST_LINK_BEFORE);
}

CICompositeBase* ICompositeFirstLive()
{
    return ILists().live.Head();
}

CICompositeBase* ICompositeNextLive(CICompositeBase* composite)
{
    return ILists().live.Next(composite);
}

const CICompositePlayer* ICompositeCurrentPlayer()
{
    // The kind is tested before the cast because the current composite may be a monster, which
    // counts as no current player here.
    return s_controlledPlayer && s_controlledPlayer->IsPlayer() ? static_cast<CICompositePlayer*>(s_controlledPlayer)
                                                                : nullptr;
}

const CompositeItemRecord* ICompositeFindItem(uint32_t id, const char* context)
{
    // An unknown id is logged with the caller's context and still comes back as null, so callers
    // must test the result.
    const CompositeItemRecord* r = CompositeDataFindItem(id);
    if (!r)
        LogMsg(LOG_ERROR, "%s: composite item %u is not in the composite data", context, id);
    return r;
}

void ICompositePath(uint32_t fileId, char16_t path[8])
{
    CompositeDataMakePath(fileId, path, 8);
}

bool CompositeLoadData()
{
    return CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
}

void CompositeReleaseAll()
{
    CompositeCacheFlush();
    // The pointer is cleared before the reference is dropped: DecRef may destroy the object, and
    // nothing that runs then should find it as the current composite.
    if (CICompositeBase* old = s_controlledPlayer)
    {
        s_controlledPlayer = nullptr;
        old->DecRef();
    }
}

void CompositePump()
{
    TList<CICompositeBase>& pending = ILists().pending;
    for (CICompositeBase* c = pending.Head(); c;)
    {
        // The successor is read before the update because c may be unlinked below and would then
        // no longer lead to it. An Update that returns false leaves c queued for the next pump.
        CICompositeBase* next = pending.Next(c);
        if (c->Update())
            c->m_pendingLink.Unlink();
        c = next;
    }
}

void CompositeSetCurrent(HComposite composite)
{
    // The new reference is taken before the old one is dropped. If the same composite is set again
    // and this is its last reference, the reverse order would destroy it in between. Passing 0
    // leaves no current composite.
    CICompositeBase* object = composite ? IResolve(composite) : nullptr;
    if (object)
        object->IncRef();
    CICompositeBase* old = s_controlledPlayer;
    s_controlledPlayer = object;
    if (old)
        old->DecRef();
}

// ---- Creation ---------------------------------------------------------------------------------

HComposite CompositeCreatePlayer(uint32_t createFlags, unsigned resolution, uint32_t appearance, const Vec3& position,
                                 HModel* outModel, float* outScale)
{
    // The constructor receives outScale, so the scale is settled before the handles are made.
    return IHandleOf(new CICompositePlayer(createFlags, resolution, appearance, position, outScale), outModel);
}

HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t geometryFileId, const Vec3& position,
                                  HModel* outModel, float* outScale)
{
    // This constructor takes no scale argument, so the neutral scale is reported here. The agent
    // variant below passes outScale on, since its scale comes from the agent's tint.
    if (outScale)
        *outScale = 1.0f;
    return IHandleOf(new CICompositeMonster(modelFileId, geometryFileId, position), outModel);
}

HComposite CompositeCreateFromAgent(uint32_t agentId, uint32_t classId, const Vec3& position, HModel* outModel,
                                    float* outScale)
{
    return IHandleOf(new CICompositeMonster(agentId, classId, position, outScale), outModel);
}

HModel CompositeCreateItemModel(uint32_t itemId, const Vec3& position)
{
    return CICompositePlayer::CreateItemModel(itemId, position);
}

// ---- Operations -------------------------------------------------------------------------------

HModel CompositeGetModel(HComposite composite)
{
    // Each call makes a new handle, which the caller has to close.
    return HandleDuplicate(IRequire(composite)->m_model);
}

void CompositeSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint32_t dye)
{
    IRequire(composite)->SetSlotItem(slot, itemId, dye);
}

uint32_t CompositeGetSlotItem(HComposite composite, unsigned slot)
{
    ASSERT_TEXT(slot < COMPOSITE_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return IRequire(composite)->GetSlotItem(slot);
}

HModel CompositeGetSlotLinkModel(HComposite composite, unsigned slot, int second)
{
    ASSERT_TEXT(slot < COMPOSITE_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return IRequire(composite)->GetSlotLinkModel(slot, second);
}

uint32_t CompositeGetSlotFlags(HComposite composite, unsigned slot)
{
    ASSERT_TEXT(slot < COMPOSITE_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return IRequire(composite)->GetItemClassFlags(slot);
}

void CompositeSetItem(HComposite composite, uint32_t compositeItemId, uint32_t dye, uint32_t tint)
{
    ASSERT_TEXT(compositeItemId, "id");
    // A tint other than 0 also sets the custom colour flag; a tint of 0 passes no flags. Without a
    // composite or a current one, the call does nothing.
    if (CICompositePlayer* player = IPlayer(IOrCurrent(composite), "CompositeSetItem"))
        player->SetItem(compositeItemId, dye, tint ? COMPOSITE_ITEM_CUSTOM_COLOR : 0, tint);
}

void CompositeClearItems(HComposite composite)
{
    if (CICompositePlayer* player = IPlayer(IOrCurrent(composite), "CompositeClearItems"))
        player->ClearItems();
}

int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* outScale)
{
    // Unlike the item calls, this one asserts when there is neither a handle nor a current
    // composite. A monster gives 0, the same answer as an appearance that needs a new composite.
    CICompositeBase* object = IOrCurrent(composite);
    ASSERT_TEXT(object, "composite || s_controlledPlayer");
    CICompositePlayer* player = IPlayer(object, "CompositeSetAppearance");
    return player && player->SetAppearance(appearance, outScale) ? 1 : 0;
}

void CompositeSetVisibility(HComposite composite, uint32_t baseSet, uint32_t baseClear, uint32_t itemSet,
                            uint32_t itemClear)
{
    if (CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeSetVisibility"))
        player->SetVisibility(baseSet, baseClear, itemSet, itemClear);
}

void CompositeSetTabard(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId)
{
    if (CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeSetTabard"))
        player->SetTabard(teamColorId, tabard);
}

void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId)
{
    ASSERT(teamColorId);
    // The null tabard means that only the team colour is being given, which is why a colour of 0
    // is refused above.
    if (CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeSetTeamColor"))
        player->SetTabard(teamColorId, nullptr);
}

void CompositeClearEmblem(HComposite composite)
{
    if (CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeClearEmblem"))
        player->ClearEmblem();
}

void CompositeShowBasic(HComposite composite)
{
    if (CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeShowBasic"))
    {
        // Only the items and the emblem go; the appearance word is not touched.
        player->ClearItems();
        player->ClearEmblem();
    }
}

int CompositeShowSecond(HComposite composite, HComposite second)
{
    CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeShowSecond");
    // A second of 0 skips the lookup, which would assert, and ends in a plain 0 without a log
    // line.
    CICompositePlayer* from = second ? IPlayer(IRequire(second), "CompositeShowSecond") : nullptr;
    if (!player || !from)
        return 0;
    if (!player->CopyLook(*from))
    {
        LogMsg(LOG_ERROR, "CompositeShowSecond: appearance %08X needs a composite of its own", from->m_appearance);
        return 0;
    }
    return 1;
}

void CompositeShowOverride(HComposite composite, const CompositeTabard* override, HComposite second)
{
    ASSERT_TEXT(override, "override");
    CICompositePlayer* player = IPlayer(IRequire(composite), "CompositeShowOverride");
    if (!player)
        return;
    // After a successful copy the items must stay, since they belong to the look just taken. If
    // there is no second or it cannot be taken, this composite's own items are removed instead,
    // and the tabard goes on last in both cases.
    if (!second || !CompositeShowSecond(composite, second))
        player->ClearItems();
    player->SetTabard(0, override);
}

int CompositeGetSummary(HComposite composite, CompositeSummary* summary)
{
    ASSERT(summary);
    // A monster, or no composite at all, gives 0 and a zeroed record, so the caller never reads
    // stale fields.
    CICompositePlayer* player = IPlayer(IOrCurrent(composite), "CompositeGetSummary");
    if (!player)
    {
        *summary = {};
        return 0;
    }
    player->GetSummary(summary);
    return 1;
}

// ---- Composite items ------------------------------------------------------------------------

bool CompositeIsItem(uint32_t compositeItemId)
{
    const CompositeItemRecord* r = CompositeDataFindItem(compositeItemId);
    // Records of the classes below the first item class exist in the data too, but they do not
    // count as items; an unknown id gives false as well.
    return r && CompositeItemClass(*r) >= COMPOSITE_CLASS_FIRST_ITEM;
}

unsigned CompositeItemGetClass(uint32_t compositeItemId)
{
    const CompositeItemRecord* r = CompositeDataFindItem(compositeItemId);
    return r ? CompositeItemClass(*r) : 20;
}

bool CompositeItemMatches(uint32_t compositeItemId, unsigned profession, unsigned itemClass)
{
    const CompositeItemRecord* r = CompositeDataFindItem(compositeItemId);
    return r && CompositeItemClass(*r) == itemClass && CompositeItemProfession(*r) == profession;
}

uint32_t CompositeGetItemGeometry(uint32_t compositeItemId)
{
    // The current player is passed along as context for choosing the geometry; it is null when
    // there is none or a monster is current.
    return CICompositePlayer::GetCompositeGeometry(compositeItemId, ICompositeCurrentPlayer());
}

const uint16_t* CompositeGetList(unsigned listType, unsigned row, unsigned profession, unsigned* count)
{
    return CompositeDataGetList(listType, row, profession, count);
}

void CompositeGetItemFileIds(unsigned count, const uint32_t* compositeItemIds, TArray<uint32_t>* files)
{
    ASSERT(!count || compositeItemIds);
    ASSERT(files);
    for (unsigned i = 0; i < count; ++i)
    {
        const CompositeItemRecord* r = ICompositeFindItem(compositeItemIds[i], "CompositeGetItemFileIds()");
        if (!r)
            continue;
        // This only reports the oddity: the files of a non-item record are still added. Unknown
        // ids were skipped above, and DEV records are dropped below.
        if (CompositeItemClass(*r) < COMPOSITE_CLASS_FIRST_ITEM)
            LogMsg(LOG_PERF, "Non-item composite %u requested for manifest", compositeItemIds[i]);
        if (!(r->header & COMPOSITE_ITEM_DEV))
            IAppendFiles(*r, false, files);
    }
}

void CompositeGetAllFileIds(TArray<uint32_t>* files)
{
    ASSERT(files);
    unsigned count = 0;
    const CompositeItemRecord* records = CompositeDataGetItems(&count);
    // Id 0 stands for no item, so the walk starts at 1.
    for (unsigned id = 1; id < count; ++id)
        if (!(records[id].header & COMPOSITE_ITEM_DEV))
            IAppendFiles(records[id], true, files);
}

void CompositeAddManifestFiles(unsigned count, const uint32_t* compositeItemIds, bool allItems,
                               std::vector<uint32_t>* files)
{
    TArray<uint32_t> found;
    // The two passes differ in texture ids. An item with texture 5000 that is also listed gives
    // 5001 from the full pass and then 5000 from the listed one, so both resolutions end up in the
    // manifest.
    if (allItems)
        CompositeGetAllFileIds(&found);
    CompositeGetItemFileIds(count, compositeItemIds, &found);
    files->insert(files->end(), found.begin(), found.end());
}

void CompositeRefreshItem(uint32_t itemId)
{
    ASSERT(itemId);
    // The data is fetched once for all wearers, through the replaceable source. An item that is no
    // longer known leaves every composite as it was.
    const ItemCliData* item = ICompositeItemData(itemId);
    if (!item)
        return;
    // The walk does not stop at a match, because several composites, or several slots of one, may
    // hold the same item.
    for (CICompositeBase* c = ICompositeFirstLive(); c; c = ICompositeNextLive(c))
        for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot)
        {
            if (c->m_slotItemId[slot] != itemId)
                continue;
            // Each slot works on its own copy, so the override changes below do not leak into the
            // next slot or composite.
            ItemCliData data = *item;
            // An overridden slot shows the costume's file in place of the item's own. Its dye and
            // fileIdExt then come from the costume too: slot 4 takes them from slot 8, the other
            // slots from slot 7, so dyeing a hidden armour piece does not recolour the costume.
            if (const uint32_t override = c->m_slotOverride[slot])
            {
                data.fileId = override;
                data.flags |= COMPOSITE_ITEM_CUSTOM_COLOR | 6;
                if (slot != 7 && slot != 8)
                {
                    const ItemCliData& from = c->m_slotItemData[slot == 4 ? 8 : 7];
                    data.dye = from.dye;
                    data.fileIdExt = from.fileIdExt;
                }
            }
            c->m_slotItemData[slot] = data;
            // A costume's own dye goes on to the slots it overrides.
            if (slot == 7 || slot == 8)
            {
                static constexpr unsigned kBody[] = {5, 3, 6, 2}, kHead[] = {4};
                const unsigned* slots = slot == 8 ? kHead : kBody;
                // For example, a new dye on the item in slot 7 is copied to those of slots 5, 3, 6
                // and 2 that have an override, and each is refreshed; slots without one keep their
                // own dye. Slot 8 does the same for slot 4 alone.
                for (unsigned k = 0, n = slot == 8 ? 1 : 4; k < n; ++k)
                    if (const unsigned s = slots[k]; c->m_slotOverride[s])
                    {
                        c->m_slotItemData[s].dye = data.dye;
                        c->m_slotItemData[s].fileIdExt = data.fileIdExt;
                        c->RefreshSlot(s);
                    }
            }
            c->RefreshSlot(slot);
        }
}

unsigned CompositeGetPartsForTests(HComposite composite, uint32_t* ids)
{
    const CICompositeBase* object = IRequire(composite);
    // The copy length comes from the composite, not the caller, so the buffer must have room for
    // the largest part count.
    memcpy(ids, object->m_parts, object->m_partCount * sizeof(uint32_t));
    return object->m_partCount;
}

void CompositeSetAgentParts(HComposite composite, uint32_t agentId)
{
    ASSERT_TEXT(agentId, "agentId");
    // The composite's own kind decides what the parts mean, so there is no player check here; a
    // handle of 0 asserts.
    IRequire(composite)->SetAgentParts(agentId);
}
