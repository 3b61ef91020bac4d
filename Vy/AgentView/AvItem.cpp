/*
 * Shows items lying in the world as agent views and follows them from drop to pick-up.
 * AvItemViewCall turns item events into calls on the entry points, which find the CAvItem by agent
 * id. An item queued behind a source before its creation goes into s_heldBack; its constructor
 * then builds the model but leaves it hidden until Reveal, which ends in Land. A pick-up marks the
 * view as taken and stores a pair in s_pickUps, and the view lives on until AvItemPickUpDone for
 * that picker destroys it.
 */
#include "Vy/AgentView/AvItem.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Vy/AgentView/AvGadget.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/AgentView/AvSeq.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvWorld.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Item/ItemCli.h"

#include <cmath>

namespace
{

constexpr uint32_t AV_ITEM_MODEL_FLAGS = 2;
constexpr uint32_t AV_ITEM_PLAY_FLAGS = 3;
constexpr uint32_t AV_ITEM_NAME_MINE = 255, AV_ITEM_NAME_FOREIGN = 254;
constexpr uint32_t AV_ITEM_FOREIGN_COLOR = 0xFF808080u;

// An item on its way to a character. The pair lasts from AvItemPickUp until AvItemPickUpDone, or
// until the view is destroyed some other way.
struct PickUp
{
    uint32_t item, picker;
};

// Both tables are made on first use and are null before that and after AvItemShutdown, so readers
// test the pointer first.
TArray<uint32_t>* s_heldBack;
TArray<PickUp>* s_pickUps;
// Null until AvItemSetCharHeldDropProc is called; AvItemShutdown leaves it set.
AvItemHeldDropProc s_charHeldDrop;

// Item types 0 to 45; a type without a row of its own takes the default pair.
constexpr unsigned AV_ITEM_TYPES = 46;
constexpr AvItemSounds AV_ITEM_SOUND_DEFAULT = {91607, 91614};

// Up to four item types that share one pair of sounds, with NO_TYPE in the unused places.
struct SoundRow
{
    uint8_t types[4];
    AvItemSounds sounds;
};
constexpr uint8_t NO_TYPE = 0xFF;
constexpr SoundRow s_soundRows[] = {
    {{0, 19, NO_TYPE, NO_TYPE}, {91602, 91603}}, {{2, 15, 16, 24}, {91612, 91613}},
    {{4, 13, 27, 32}, {91617, 91618}},           {{5, 26, NO_TYPE, NO_TYPE}, {91626, 91627}},
    {{7, NO_TYPE, NO_TYPE, NO_TYPE}, {91604, 91605}}, {{10, NO_TYPE, NO_TYPE, NO_TYPE}, {91619, 91620}},
    {{20, NO_TYPE, NO_TYPE, NO_TYPE}, {91606, 91611}},
};

// Test views may carry the item type too: only a real item view answers.
CAvItem* IItemFind(uint32_t agent)
{
    return dynamic_cast<CAvItem*>(ManagerFindItem(agent));
}

// Agent 0 stands for no agent, so it doesn't match even when no agent is controlled.
bool IIsControlled(uint32_t agent)
{
    return agent && agent == ManagerGetControlledAgent();
}

void IRemoveHeldBack(uint32_t agent)
{
    if (!s_heldBack)
        return;
    for (unsigned i = 0; i < s_heldBack->Count(); ++i)
        if ((*s_heldBack)[i] == agent)
        {
            s_heldBack->DeleteUnordered(i);
            return;
        }
}

bool IIsHeldBack(uint32_t agent)
{
    if (s_heldBack)
        for (uint32_t held : *s_heldBack)
            if (held == agent)
                return true;
    return false;
}

HModel IModelFromFile(uint32_t fileId, const Vec3& position)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    return ModelCreateFromFile(name, position, AV_ITEM_MODEL_FLAGS, nullptr);
}

// Clears the handle as well, because the view reads an empty m_dropModel or m_extraModel as "there
// is none".
void ICloseModel(HModel* model)
{
    HandleCloseSafe(*model);
    *model = {};
}

// Emptying the buffer first means that null or empty text leaves a count of 0, which GetLabels
// turns into a null text pointer instead of showing the previous name.
void ICopyCoded(TArray<uint16_t>* buffer, const uint16_t* text)
{
    buffer->SetCount(0);
    if (text && text[0])
        TextAppendCodedInto(buffer, text);
}

} // namespace

AvItemSounds AvItemGetSounds(uint32_t itemType)
{
    // The range check also keeps a type of 255 from matching the NO_TYPE filler. Type 16 finds the
    // row 2, 15, 16, 24 and gets 91612 and 91613; type 3 is in no row and gets the default pair.
    if (itemType < AV_ITEM_TYPES)
        for (const SoundRow& row : s_soundRows)
            for (uint8_t type : row.types)
                if (type == itemType)
                    return row.sounds;
    return AV_ITEM_SOUND_DEFAULT;
}

// ---- The view ----

CAvItem::CAvItem(uint32_t agentId, uint32_t itemId) : CAvAgent(agentId, AV_VIEW_TYPE_ITEM), m_itemId(itemId)
{
    // Built even for a held-back item, so that Reveal has a model to attach to the drop model.
    BuildModel();
    if (IIsHeldBack(agentId))
    {
        // Hidden until its source lets it drop.
        IRemoveHeldBack(agentId);
        return;
    }
    SetFlag(AV_VIEW_FLAG_ITEM_SHOWN, true);
    Land();
}

CAvItem::~CAvItem()
{
    // A view destroyed before its pick-up is done takes its pair along; otherwise AvItemPickUpDone
    // could find a later item under the same agent id and destroy that one.
    if ((m_flags & AV_VIEW_FLAG_ITEM_TAKEN) && s_pickUps)
        for (unsigned i = 0; i < s_pickUps->Count(); ++i)
            if ((*s_pickUps)[i].item == m_agentId)
            {
                s_pickUps->DeleteUnordered(i);
                break;
            }
    ICloseModel(&m_extraModel);
    ICloseModel(&m_dropModel);
}

// Gives the view its model in the rest sequence, at the current position and facing. If the item
// data or the model is missing, it logs an error and returns, so callers must be ready for an
// empty m_model.
void CAvItem::BuildModel()
{
    const ItemCliData* data = ItemCliGetData(m_itemId);
    if (!data)
    {
        LogMsg(LOG_ERROR, "Item view: agent %u names no item (%u)", m_agentId, m_itemId);
        return;
    }
    HModel model = {};
    if (data->flags & AV_ITEM_FLAG_COMPOSITE)
    {
        model = CompositeCreateItemModel(m_itemId, m_position);
    }
    else
    {
        model = IModelFromFile(data->fileId, m_position);
        // Only models loaded from a file are dyed here; a composite model skips this step.
        if (model && !ConstItemColorIsDefault(data->dye, data->flags))
        {
            HGrTexture texture = {};
            ModelGetTexture(model, 1, &texture, nullptr);
            if (texture)
            {
                ConstDyeRecord dye;
                ConstItemColorDecode(data->dye, data->flags, data->fileIdExt, &dye);
                GrTextureAdjust(texture, dye.brightness, dye.contrast, dye.hue, dye.saturation, dye.lightness);
                HandleClose(texture);
            }
        }
    }
    if (!model)
    {
        LogMsg(LOG_ERROR, "Item view: no model for item %u", m_itemId);
        return;
    }
    SetModel(model);
    // Only the local handle is closed; the view goes on with the one SetModel gave it.
    HandleClose(model);
    ModelPlaySequenceById(m_model, MdlSeqId{AV_ITEM_SEQ_REST}, AV_ITEM_PLAY_FLAGS);
    ModelSetPosition(m_model, m_position, {m_facing.x, m_facing.y, 0});
}

// The last step of every way an item appears: straight from the constructor, from Reveal without
// animation, or from OnTrigger once the drop has played.
void CAvItem::Land()
{
    const ItemCliData* data = ItemCliGetData(m_itemId);
    const uint32_t flags = data ? data->flags : 0;
    // Item data that can't be found counts as no flags, so such an item still gets the extra
    // model. One that already exists is kept.
    if (!m_extraModel && !(flags & AV_ITEM_FLAG_NO_EXTRA))
        m_extraModel = IModelFromFile(AV_ITEM_EXTRA_MODEL_FILE, m_position);
    // AV_ITEM_TYPES is one past the last type, so an item without data gets the default sounds.
    AvSoundPlayFileId(AvItemGetSounds(data ? data->type : AV_ITEM_TYPES).drop, &m_position, false);
    RefreshForeign();
}

// Ends the hiding of a held-back item. With animation, the item hangs on a drop model and Land
// waits for the trigger; without it, or without a model to attach, the item lands at once.
void CAvItem::Reveal(bool animate)
{
    SetFlag(AV_VIEW_FLAG_ITEM_SHOWN, true);
    if (animate && m_model && !m_dropModel)
    {
        m_dropModel = IModelFromFile(AV_ITEM_DROP_MODEL_FILE, m_position);
        const int32_t index = m_dropModel ? AvSeqFindIndex(m_dropModel, 0, 0) : SEQ_INDEX_UNDEFINED;
        if (index != SEQ_INDEX_UNDEFINED)
        {
            ModelLink(m_dropModel, AV_ITEM_DROP_POINT, m_model, 0);
            // Timed to the length of the drop sequence, so the item is let go just as the movement
            // ends.
            AvTriggerCreateForAgent(AV_ITEM_TRIGGER_LANDED, AvSeqGetLength(m_dropModel, index), 0, this, m_agentId);
            return;
        }
        // A drop model without its sequence: the item lands at once.
        ICloseModel(&m_dropModel);
    }
    Land();
}

void CAvItem::OnTrigger(IAgentView::CTrigger* trigger)
{
    // Without a drop model there is nothing left to finish, and landing again would repeat the
    // sound.
    if (trigger->type != AV_ITEM_TRIGGER_LANDED || !m_dropModel)
        return;
    // Unlinked before the drop model is closed, so that the item's model stands by itself again
    // and Draw updates it directly.
    ModelUnlink(m_dropModel, AV_ITEM_DROP_POINT, m_model);
    ICloseModel(&m_dropModel);
    Land();
}

// An item with no owner, or whose owner has left the world, counts as the player's.
bool CAvItem::OwnerIsMine() const
{
    return !m_ownerAgent || !AvWorldGet().agentIsValid(m_ownerAgent) || IIsControlled(m_ownerAgent);
}

void CAvItem::SetOwner(uint32_t owner)
{
    if (owner == m_ownerAgent)
        return;
    m_ownerAgent = owner;
    AvSelectRefreshAgent(m_agentId);
    // A hidden item can wait: Land refreshes the flag when it appears.
    if (m_flags & AV_VIEW_FLAG_ITEM_SHOWN)
        RefreshForeign();
}

// Stores the result as a view flag, so it must run again whenever the owner or the controlled
// agent changes.
void CAvItem::RefreshForeign()
{
    const ItemCliData* data = ItemCliValidate(m_itemId) ? ItemCliGetData(m_itemId) : nullptr;
    const bool foreign =
        (data && (data->flags & AV_ITEM_FLAG_FOREIGN)) || (m_ownerAgent && !IIsControlled(m_ownerAgent));
    SetFlag(AV_VIEW_FLAG_NO_GROUP_LABEL, foreign);
}

void CAvItem::GetSelectStyle(bool highlighted, AvSelectStyle* style)
{
    *style = {highlighted ? 0xFF00FF00u : 0x6000FF00u, 1};
}

// Either pointer may be null if that label isn't wanted. The texts point into m_nameText and
// m_infoText, so they hold only until the next call or the end of the view.
void CAvItem::GetLabels(AvLabel* first, AvLabel* second)
{
    // An item id that fails validation leaves the requested labels empty.
    const bool known = ItemCliValidate(m_itemId);
    const bool mine = OwnerIsMine();
    if (first)
    {
        *first = {};
        if (known)
        {
            ICopyCoded(&m_nameText, ItemCliGetName(m_itemId, mine ? AV_ITEM_NAME_MINE : AV_ITEM_NAME_FOREIGN, 0));
            const uint32_t color = mine ? 0 : AV_ITEM_FOREIGN_COLOR;
            *first = {m_nameText.Count() ? m_nameText.Ptr() : nullptr, 1, color, color, 0};
        }
    }
    if (!second)
        return;
    *second = {};
    if (!known)
        return;
    ICopyCoded(&m_infoText, ItemCliGetInfoText(m_itemId, AV_ITEM_NAME_MINE, 0));
    // Forgets an owner that has left the world. OwnerIsMine above already counted such an owner as
    // none, so both labels agree.
    if (!m_ownerAgent || !AvWorldGet().agentIsValid(m_ownerAgent))
        m_ownerAgent = 0;
    uint32_t def = 0;
    void* object = nullptr;
    // Only an owner that is a character has its name added to the info text.
    if (m_ownerAgent && AgentGetDef(m_ownerAgent, &def, &object) && def == VY_AGENTDEF_CHAR)
        if (const uint16_t* name = CharCliAgentGetName(m_ownerAgent))
            TextAppendEncoded(&m_infoText, AV_ITEM_TEXT_OWNER, TEXT_PARAM_CODED_FIRST, name, 0);
    second->text = m_infoText.Count() ? m_infoText.Ptr() : nullptr;
}

void CAvItem::Update(float seconds)
{
    // A taken item no longer gets the base update; AvItemPickUpDone decides when it goes.
    if (!(m_flags & AV_VIEW_FLAG_ITEM_TAKEN))
        CAvAgent::Update(seconds);
}

bool CAvItem::HitTest(const Vec3& origin, const Vec3& direction, float* distance)
{
    if (!m_alpha)
        return false;
    // Flat items would be hard to hit, so the cylinder is at least 25 high. It rises from the
    // position towards smaller z: at z 100 with a pick height of 10, it spans 75 to 100.
    const float height = std::fmax(PickHeight(), 25.0f);
    const AvCylinder cylinder = {m_position.x, m_position.y, AV_HIT_REACH * PickRadius(), m_position.z - height,
                                 m_position.z};
    return AvRayHitsCylinder(cylinder, origin, direction, distance);
}

bool CAvItem::Draw(bool culled, float seconds, TArray<HGrModel>* models)
{
    if (culled)
        return false;
    if (ManagerTestFlags(AV_MANAGER_FLAG_CINEMATIC))
    {
        // Only bundles and their like stay in a cinematic.
        const ItemCliData* data = ItemCliGetData(m_itemId);
        if (!data || (data->type != 6 && data->type != 21))
            return false;
    }
    // Must come before the test below, which skips an item that has faded out completely.
    UpdateAlpha();
    if (!(m_flags & AV_VIEW_FLAG_ITEM_SHOWN) || !m_alpha)
        return false;
    // During a drop the item's model is linked to the drop model and is carried by it, so only one
    // of the two is updated here.
    if (HModel carrier = m_dropModel ? m_dropModel : m_model)
        ModelUpdate(carrier, seconds, models, 0);
    if (m_extraModel)
        ModelUpdate(m_extraModel, seconds, models, 0);
    // Set only once the item has really been drawn, after every early return.
    SetFlag(AV_VIEW_FLAG_MODEL_PICK, true);
    return true;
}

bool CAvItem::MatchQuery(uint32_t query, float* penalty)
{
    // Written before any test, so the caller gets a defined penalty even on a refusal.
    if (penalty)
        *penalty = 0;
    if (!(query & AV_ITEM_QUERY) || (m_flags & AV_VIEW_FLAG_ITEM_TAKEN))
        return false;
    // Refuses only an item whose owner is still valid and isn't the controlled agent; unowned
    // items pass.
    if ((query & AV_ITEM_QUERY_MINE) && m_ownerAgent && AvWorldGet().agentIsValid(m_ownerAgent) &&
        !IIsControlled(m_ownerAgent))
        return false;
    return true;
}

// ---- Entry points ----

void AvItemCreate(uint32_t agent, uint32_t itemId)
{
    // An agent id has one view at a time, so the old one must go before the new one is added.
    if (CAvAgent* old = ManagerFindAgent(agent))
    {
        LogMsg(LOG_ERROR, "Agentview type %d replaced by item", (int)old->m_viewType);
        ManagerDestroyAgent(old);
    }
    ManagerAddAgent(new CAvItem(agent, itemId));
}

// Must run before AvItemCreate for the same item, because the constructor looks in s_heldBack just
// once. If the source has no view, or is neither a character nor a gadget, the item isn't held
// back and shows on creation.
void AvItemSetDropSource(uint32_t item, uint32_t source)
{
    const CAvAgent* view = ManagerFindAgent(source);
    if (!view)
        return;
    if (view->m_viewType == AV_VIEW_TYPE_CHAR)
    {
        if (!s_charHeldDrop)
            return; // no character table to wait in: the item shows at once
        s_charHeldDrop(item, source);
    }
    else if (view->m_viewType == AV_VIEW_TYPE_GADGET)
    {
        AvGadgetAddPendingDrop(item, source);
    }
    else
    {
        return;
    }
    if (!s_heldBack)
        s_heldBack = new TArray<uint32_t>;
    s_heldBack->Add(item);
}

void AvItemSetOwner(uint32_t item, uint32_t owner)
{
    if (CAvItem* view = IItemFind(item))
        view->SetOwner(owner);
}

uint32_t AvItemGetItemId(uint32_t item)
{
    const CAvItem* view = IItemFind(item);
    return view ? view->m_itemId : 0;
}

void AvItemRebuildModel(uint32_t item)
{
    CAvItem* view = IItemFind(item);
    if (!view)
        return;
    if (view->m_model)
    {
        // The drop model lets go of the old model before it goes.
        if (view->m_dropModel)
            ModelUnlink(view->m_dropModel, AV_ITEM_DROP_POINT, view->m_model);
        view->ReleaseModel();
    }
    view->BuildModel();
    // A drop in progress carries on with the new model. If the rebuild failed there is nothing to
    // link.
    if (view->m_dropModel && view->m_model)
        ModelLink(view->m_dropModel, AV_ITEM_DROP_POINT, view->m_model, 0);
}

// Leaves a taken item alone, so that a release arriving during the pick-up doesn't remove it
// early; AvItemPickUpDone destroys it.
void AvItemDestroy(uint32_t item)
{
    CAvItem* view = IItemFind(item);
    if (view && !(view->m_flags & AV_VIEW_FLAG_ITEM_TAKEN))
        ManagerDestroyAgent(view);
}

void AvItemPickUp(uint32_t item, uint32_t picker)
{
    CAvItem* view = IItemFind(item);
    if (!view)
        return;
    // With no character to carry it, no pick-up would ever be reported as done, so the item goes
    // now.
    if (!ManagerFindChar(picker))
    {
        AvItemDestroy(item);
        return;
    }
    if (view->m_flags & AV_VIEW_FLAG_ITEM_TAKEN)
        return; // already on its way; the first picker takes it
    if (!s_pickUps)
        s_pickUps = new TArray<PickUp>;
    s_pickUps->Add({item, picker});
    view->SetFlag(AV_VIEW_FLAG_ITEM_TAKEN, true);
}

// Finishes every pair waiting for this picker, so one call can remove several items.
void AvItemPickUpDone(uint32_t picker)
{
    for (unsigned i = 0; s_pickUps && i < s_pickUps->Count();)
    {
        const PickUp pair = (*s_pickUps)[i];
        if (pair.picker != picker)
        {
            // Advances only past pairs that stay. After a deletion another pair may have moved
            // into place i and must be looked at too.
            ++i;
            continue;
        }
        // The pair goes first: the view's destructor would look for it.
        s_pickUps->DeleteUnordered(i);
        CAvItem* view = IItemFind(pair.item);
        if (!view)
            continue;
        // The sound and the interface message are only for the controlled agent's own pick-ups;
        // other items vanish silently.
        if (IIsControlled(picker))
        {
            const ItemCliData* data = ItemCliGetData(view->m_itemId);
            AvSoundPlayFileId(AvItemGetSounds(data ? data->type : AV_ITEM_TYPES).pickUp, &view->m_position, false);
            const uint32_t itemId = view->m_itemId;
            // Passes the address of a local copy, so receivers must read the id during the
            // broadcast and not keep the pointer.
            FrameBroadcastMsg(UI_MSG_ITEM_PICKED_UP, (uintptr_t)&itemId, 0);
        }
        // With its pair gone, the cleared flag spares the destructor the search.
        view->SetFlag(AV_VIEW_FLAG_ITEM_TAKEN, false);
        ManagerDestroyAgent(view);
    }
}

// Brings the stored foreign flags up to date for all item views, as a change of controlled agent
// doesn't reach them through SetOwner. Ids start at 1 because 0 means no agent.
void AvItemRefreshAll()
{
    const unsigned count = ManagerGetCount();
    for (uint32_t agent = 1; agent < count; ++agent)
        if (CAvItem* view = IItemFind(agent))
            view->RefreshForeign();
}

unsigned AvItemCountHeldBack()
{
    return s_heldBack ? s_heldBack->Count() : 0;
}

// Frees only the two tables. Views may be destroyed afterwards, since their destructor tests
// s_pickUps for null.
void AvItemShutdown()
{
    delete s_heldBack;
    s_heldBack = nullptr;
    delete s_pickUps;
    s_pickUps = nullptr;
}

void AvItemSetCharHeldDropProc(AvItemHeldDropProc proc)
{
    s_charHeldDrop = proc;
}

void AvItemViewCall(const ItemViewCall& call)
{
    // Handled before the manager test because it concerns the composite model, not a view. An item
    // id of 0 is ignored.
    if (call.op == ITEM_VIEW_COMPOSITE_CHANGED)
    {
        if (call.arg)
            CompositeRefreshItem(call.arg);
        return;
    }
    if (!ManagerIsStarted())
        return;
    // The meaning of arg depends on the operation: the item id for create, the owner for assignee,
    // the picker for hand over and the source for queue. Operations not listed are ignored.
    switch (call.op)
    {
    case ITEM_VIEW_CREATE:
        AvItemCreate(call.agent, call.arg);
        break;
    case ITEM_VIEW_ASSIGNEE:
        AvItemSetOwner(call.agent, call.arg);
        break;
    case ITEM_VIEW_REFRESH:
        AvItemRebuildModel(call.agent);
        break;
    case ITEM_VIEW_RELEASE:
        AvItemDestroy(call.agent);
        break;
    case ITEM_VIEW_HAND_OVER:
        AvItemPickUp(call.agent, call.arg);
        break;
    case ITEM_VIEW_QUEUE:
        AvItemSetDropSource(call.agent, call.arg);
        break;
    default:
        break;
    }
}
