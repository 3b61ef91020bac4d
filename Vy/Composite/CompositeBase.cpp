// The base of every composite: the model, the nine equip slots with their costume overrides, and
// the linked models at the four attach points; the monster composite of one model file.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Model/Model.h"
#include "Vy/Composite/CompositeCache.h"
#include "Vy/Composite/CompositeLocal.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <cstring>

namespace
{
// The position in this array is the link number: m_linkModels, m_linkSlot and the bits of
// m_linkDirty use the same index, so the four must stay in step.
constexpr uint32_t s_actionPoint[COMPOSITE_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};
// One past the last real slot, so a point that shows nothing matches no slot in RefreshSlot.
constexpr uint8_t kNoSlot = COMPOSITE_SLOTS;
// It lies outside the range that SetSlotItem tests (1 to 10), so a composite that keeps the base's
// GetProfession gets no costume overrides.
constexpr unsigned kNoProfession = 11;

// The costume part that overrides a body slot (slots 2, 3, 5, 6 from the body set).
unsigned IBodyPart(unsigned slot)
{
    // The result is an index for ConstCostumeGetBodyPart, not a slot: 2 gives 3, 3 gives 1, 5
    // gives 0 and 6 falls to the default, 2. SetSlotItem calls this for those four slots only.
    switch (slot)
    {
    case 2:
        return 3;
    case 3:
        return 1;
    case 5:
        return 0;
    default:
        return 2;
    }
}

// The height of a model that a linked model's scale follows: 72 units is the norm.
float ILinkScale(HModel model)
{
    // A scale set in the model file wins as it stands; the clamp below does not touch it.
    const float dataScale = ModelGetFileScale(model);
    if (dataScale != 1.0f)
        return dataScale;
    float radius = 0, top = 0, bottom = 0;
    ModelGetCylinder(model, 0, &radius, &top, &bottom);
    // The cylinder height is multiplied by the model's current scale, so resizing the model moves
    // the result for links made afterwards.
    const float h = (top - bottom) * ModelGetScale(model);
    if (h >= 48 && h <= 96)
        return 1.0f;
    // Only heights outside 48 to 96 get here, so the clamp decides the result: 40 / 72 = 0.56
    // becomes 0.8, and 120 / 72 = 1.67 becomes 1.2.
    const float scale = h / 72;
    return scale < 0.8f ? 0.8f : scale > 1.2f ? 1.2f : scale;
}
} // namespace

// Turns an item type into a link number from 0 to 3. Two results are not indexes: CPS_LINK_BOTH
// (type 32) stands for points 0 and 1 together, and CPS_LINK_NONE for an item with no attached
// model. Callers must sort these out before they index a link array.
int CompositeGetSlotLink(unsigned itemType)
{
    switch (itemType)
    {
    case 5:
    case 12:
    case 15:
    case 35:
        return 0;
    case 1:
    case 2:
    case 6:
    case 22:
    case 26:
    case 27:
    case 28:
    case 36:
    case 42:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return CPS_LINK_BOTH;
    default:
        return CPS_LINK_NONE;
    }
}

CICompositeBase::CICompositeBase()
{
    // Zero would name equip slot 0, so each point has to be marked empty explicitly.
    for (uint8_t& slot : m_linkSlot)
        slot = kNoSlot;
    ICompositeLinkLive(this);
}

CICompositeBase::~CICompositeBase()
{
    // The composite owns one handle for each filled point, stored there by UpdateLinks.
    for (unsigned i = 0; i < COMPOSITE_LINKS; ++i)
        if (m_linkModels[i])
            HandleClose(m_linkModels[i]);
    HandleCloseSafe(m_model);
    ICompositeUnlinkLive(this);
}

// Reads the flags from the linked model and not from the item, so the answer is 0 until
// UpdateLinks has made that model.
uint32_t CICompositeBase::GetItemClassFlags(unsigned slot)
{
    const ItemCliData& data = GetSlotItemData(slot);
    // A slot counts as filled by an item id or by a file id alone, because a costume override can
    // fill a slot that holds no item.
    if (!m_slotItemId[slot] && !data.fileId)
        return 0;
    const int link = CompositeGetSlotLink(data.type);
    if (link == CPS_LINK_NONE)
        return 0;
    // Both points of a two-point item load the same file, so point 0 answers for the pair.
    const HModel model = m_linkModels[link == CPS_LINK_BOTH ? 0 : link];
    return model ? ModelGetDataFlags(model) : 0;
}

// Makes no model itself: it only assigns the slot to its attach point, and UpdateLinks creates the
// model later. The slot's data must already be stored, since the type is read from it.
void CICompositeBase::LoadSlot(unsigned slot)
{
    const int link = CompositeGetSlotLink(GetSlotItemData(slot).type);
    if (link != CPS_LINK_NONE)
        SetLinkSlot(link, slot);
}

// For a slot whose item stays but whose look changes. Each point that shows the slot is marked, so
// UpdateLinks builds its model again with the new colour.
void CICompositeBase::RefreshSlot(unsigned slot)
{
    for (unsigned i = 0; i < COMPOSITE_LINKS; ++i)
        if (m_linkSlot[i] == slot)
            m_linkDirty |= 1u << i;
    QueueUpdate();
}

// Finds the point through the type still stored in the slot, so it must run before that data is
// cleared or overwritten.
void CICompositeBase::RemoveItem(unsigned slot)
{
    const int link = CompositeGetSlotLink(GetSlotItemData(slot).type);
    if (link != CPS_LINK_NONE)
        SetLinkSlot(link, kNoSlot);
}

bool CICompositeBase::Update()
{
    return UpdateLinks();
}

// UpdateLinks asks this about each new model before attaching it; on false the model is closed and
// the point stays empty.
bool CICompositeBase::AcceptLink(HModel)
{
    return true;
}

unsigned CICompositeBase::GetProfession()
{
    return kNoProfession;
}

uint32_t CICompositeBase::GetSlotItem(unsigned slot) const
{
    ASSERT_TEXT(slot < COMPOSITE_SLOTS, "slot < arrsize(m_slotItemId)");
    return m_slotItemId[slot];
}

const ItemCliData& CICompositeBase::GetSlotItemData(unsigned slot) const
{
    ASSERT_TEXT(slot < COMPOSITE_SLOTS, "slot < arrsize(m_slotItemData)");
    return m_slotItemData[slot];
}

// The returned handle is a duplicate that the caller must close. The argument second matters only
// for an item on both points, where nonzero picks point 1.
HModel CICompositeBase::GetSlotLinkModel(unsigned slot, int second) const
{
    const ItemCliData& data = GetSlotItemData(slot);
    if (!m_slotItemId[slot] && !data.fileId)
        return {};
    int link = CompositeGetSlotLink(data.type);
    if (link == CPS_LINK_NONE)
        return {};
    if (link == CPS_LINK_BOTH)
        link = second ? 1 : 0;
    return m_linkModels[link] ? HandleDuplicate(m_linkModels[link]) : HModel{};
}

// Records which slot a point shows, kNoSlot for none, and leaves the model work to the queued
// update. The last caller wins when two slots want the same point.
void CICompositeBase::SetLinkSlot(int link, unsigned slot)
{
    if (link == CPS_LINK_BOTH)
    {
        // A two-point item claims each point by itself, which sets the dirty bits 1 and 2.
        SetLinkSlot(0, slot);
        SetLinkSlot(1, slot);
        return;
    }
    ASSERT_TEXT(link >= 0 && link < (int)COMPOSITE_LINKS, "link < (sizeof(s_actionPoint) / sizeof((s_actionPoint)[0]))");
    m_linkSlot[link] = (uint8_t)slot;
    m_linkDirty |= 1u << link;
    QueueUpdate();
}

void CICompositeBase::QueueUpdate()
{
    ICompositeQueue(this);
}

// Puts an item, or none with id 0, into a slot. It first settles the costume override, then clears
// the slot, recolours it or replaces its contents, and last refreshes the slots that depend on a
// costume piece. A dye of 0 means that the caller sets no colour.
void CICompositeBase::SetSlotItem(unsigned slot, uint32_t itemId, uint32_t dye)
{
    ASSERT_TEXT(slot < COMPOSITE_SLOTS, "slot < arrsize(m_slotItemId)");
    const ItemCliData* item = itemId ? ICompositeItemData(itemId) : nullptr;
    if (itemId && !item)
    {
        LogMsg(LOG_ERROR, "Composite: item %u for equip slot %u is unknown; the slot is cleared", itemId, slot);
        // The pointer item is already null here, so from now on the call behaves like one that
        // empties the slot.
        itemId = 0;
    }

    // Costume override: a costume body (slot 7) or headpiece (slot 8) replaces the body slots.
    // Costume sets are found by the first profession's part and give each profession its own.
    bool costume = false;
    const unsigned p = GetProfession();
    if (p > 0 && p < kNoProfession)
    {
        uint32_t override = 0;
        // Costume pieces store their own file id as the override, which makes the test below
        // report a costume change for them too.
        if (slot == 7 || slot == 8)
            override = item ? item->fileId : 0;
        else if (slot == 2 || slot == 3 || slot == 5 || slot == 6)
        {
            // The chain runs from the file id in slot 7 to a set, then to a part for this
            // profession. For slot 3 and profession 4 the last call is
            // ConstCostumeGetBodyPart(set, 1, 4).
            if (m_slotItemId[7])
                if (const unsigned set = ConstCostumeFindBodySet(m_slotItemData[7].fileId, 1))
                    override = ConstCostumeGetBodyPart(set, IBodyPart(slot), p);
        }
        else if (slot == 4 && m_slotItemId[8])
        {
            if (const unsigned set = ConstCostumeFindHatSet(m_slotItemData[8].fileId, 1))
                override = ConstCostumeGetHat(set, p);
        }
        // True while an override is in force and also on the call that ends one: stored 500 and
        // new 0 gives true, so the old look gets removed, while 0 and 0 gives false.
        costume = override != m_slotOverride[slot] || override != 0;
        m_slotOverride[slot] = override;
    }
    const uint32_t override = m_slotOverride[slot];

    if (!itemId && !override)
    {
        // Nothing was stored and no override has just ended, so there is nothing to take down.
        if (!m_slotItemId[slot] && !m_slotItemData[slot].fileId && !costume)
            return;
        // RemoveItem needs the old type, so the data is cleared after it.
        RemoveItem(slot);
        m_slotItemData[slot] = {};
        m_slotItemId[slot] = 0;
        // Runs after the slot is emptied, so that the dependent slots find no costume there and
        // drop their overrides.
        if (costume)
            RefreshCostume(slot);
        return;
    }

    // A copy, because the override and dye below change it. An override on an empty slot starts
    // from blank data.
    ItemCliData data = item ? *item : ItemCliData{};
    if (override && costume)
    {
        data.fileId = override;
        data.flags |= COMPOSITE_ITEM_CUSTOM_COLOR | 6;
        if (slot == 7 || slot == 8)
        {
            if (dye)
                data.dye = (uint16_t)dye;
        }
        else
        {
            // A covered slot takes the dye of the piece that covers it, the headpiece for slot 4
            // and the body for the rest, so the whole costume shares one colour.
            const ItemCliData& from = m_slotItemData[slot == 4 ? 8 : 7];
            data.fileIdExt = from.fileIdExt;
            data.dye = from.dye;
        }
    }
    else if (dye)
    {
        data.dye = (uint16_t)dye;
        data.flags |= COMPOSITE_ITEM_CUSTOM_COLOR;
    }
    const ItemCliData& old = m_slotItemData[slot];
    // The XOR is masked to the custom colour bit, so differences in other flags do not count as a
    // new colour.
    const bool colorChanged = ((data.flags ^ old.flags) & COMPOSITE_ITEM_CUSTOM_COLOR) || data.dye != old.dye;
    // A costume change must skip this shortcut: the item id can be the same while the file to show
    // differs.
    if (itemId == m_slotItemId[slot] && !costume)
    {
        if (!colorChanged)
            return;
        m_slotItemData[slot] = data;
        RefreshSlot(slot);
        return;
    }
    // The old item is taken off while its data is still in place, because the new item may belong
    // to another attach point.
    if (m_slotItemId[slot] || m_slotItemData[slot].fileId)
        RemoveItem(slot);
    m_slotItemId[slot] = itemId;
    m_slotItemData[slot] = data;
    // Needs the data stored just above. The costume refresh comes last because the dependent slots
    // read this slot's new contents.
    LoadSlot(slot);
    if (costume)
        RefreshCostume(slot);
}

void CICompositeBase::RefreshCostume(unsigned slot)
{
    if (slot == 7)
    {
        // Each slot is set again to its own item, which makes SetSlotItem work out the override
        // afresh. Those calls come back here with slots 2 to 6, which match neither branch, so the
        // recursion ends after one level.
        for (unsigned s : {5u, 3u, 6u, 2u})
            SetSlotItem(s, m_slotItemId[s], 0);
        // Without a mission client (no game joined yet) the server's value is its default, 1.
        if (!PropGetSlot(PROP_SLOT_MISSION) || MissionCliConfigGetValue("CostumeRefreshFix", 1))
            SetSlotItem(4, m_slotItemId[4], 0);
    }
    else if (slot == 8)
        SetSlotItem(4, m_slotItemId[4], 0);
}

// Brings the attached models in line with m_linkSlot, for the dirty points only. Each pass handles
// bit 0 and then shifts: with 0101 it works on points 0 and 2 and skips 1. The shift also runs on
// continue, so the mask ends at 0 and a point that got no model waits until it is marked again.
bool CICompositeBase::UpdateLinks()
{
    for (unsigned i = 0; m_linkDirty; ++i, m_linkDirty >>= 1)
    {
        ASSERT_TEXT(i < COMPOSITE_LINKS, "!m_linkInvalid");
        if (!(m_linkDirty & 1))
            continue;
        // The old model goes first, whatever follows, so a point whose new slot is empty or whose
        // file is absent ends up bare.
        if (m_linkModels[i])
        {
            ModelUnlink(m_model, s_actionPoint[i], m_linkModels[i]);
            HandleClose(m_linkModels[i]);
            m_linkModels[i] = {};
        }
        const unsigned slot = m_linkSlot[i];
        if (slot == kNoSlot)
            continue;
        const ItemCliData& data = m_slotItemData[slot];
        char16_t path[8] = {};
        if (!data.fileId)
            continue;
        ICompositePath(data.fileId, path);
        // Tested beforehand because a failed load would trip the assertion below; an absent file
        // merely leaves the point empty.
        if (!FileNameIdExists(HArchive{}, path))
            continue;
        HModel link = ModelCreateFromFile(path, {0, 0, 0}, MODEL_FLAG_COMPOSITE, nullptr);
        ASSERT_TEXT(link, "*modelPtr");
        if (!AcceptLink(link))
        {
            HandleClose(link);
            continue;
        }
        // From here the array owns the handle, and the next rebuild or the destructor closes it.
        m_linkModels[i] = link;
        // The scale follows the size of the composite's own model, not that of the linked one.
        ModelSetScale(link, ILinkScale(m_model));
        ModelLink(m_model, s_actionPoint[i], link, 0);
        // A default colour needs no texture work, so the model keeps the texture it was loaded
        // with.
        if (ConstItemColorIsDefault(data.dye, data.flags))
            continue;
        HGrTexture texture, mask;
        ModelGetTexture(link, 1, &texture, &mask);
        if (!texture)
        {
            LogMsg(LOG_ERROR,
                   "Linked item specifies a custom color but uses a model file %x that does not define an armor texture.",
                   data.fileId);
            HandleCloseSafe(mask);
            continue;
        }
        ConstDyeRecord dye;
        ConstItemColorDecode(data.dye, data.flags, data.fileIdExt, &dye);
        // With a mask the dye goes onto a separate copy, so the undyed original remains to blend
        // over. Without one, work is a second handle to the same texture and the dye changes it in
        // place.
        HGrTexture work = mask ? GrTextureCreateInstance(texture) : HandleDuplicate(texture);
        ICompositeAdjust(work, dye);
        if (mask)
        {
            // Two steps limit the dye to the masked area: the mask first replaces only the alpha
            // of the dyed copy, then that copy is blended over the original, whose own alpha is
            // kept.
            GrTextureBlt(work, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
            GrTextureBlt(texture, {0, 0}, work, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        }
        HandleClose(work);
        HandleCloseSafe(mask);
        HandleClose(texture);
    }
    return true;
}

// ---- Agent parts ----------------------------------------------------------------------------

namespace
{
constexpr unsigned kClassFlagsWord = 4;
constexpr uint32_t kClassHasCompositeParts = 0x10;
constexpr uint32_t kClassOutpostFlag = 0x8000; // also the flag of the outpost idle variable
constexpr uint32_t kOutpostIdleVar = 0xD0997AE3;
constexpr unsigned kAgentPartsMax = 8;
constexpr uint32_t kSkinTextureFlags = 64;
constexpr uint32_t kOutpostModelFlags = MODEL_FLAG_NO_SOUNDS;
constexpr unsigned kSkinBlit = 0;
} // namespace

// Writes the agent's composite ids to ids, which must have room for kAgentPartsMax entries, and
// returns how many there are. The result is 0 when the class data is missing or lacks the parts
// flag.
unsigned CICompositeBase::CollectAgentParts(uint32_t agentId, uint32_t* ids)
{
    const uint32_t* classData = ICompositeAgentClassData(agentId);
    if (!classData || !(classData[kClassFlagsWord] & kClassHasCompositeParts))
        return 0;
    unsigned count = 0, cursor = 0;
    // Stopping at 8 keeps the next call from writing to ids[8], past the end of the callers'
    // arrays.
    while (ICompositeAgentEnumCompositeIds(agentId, &cursor, &ids[count]))
        if (++count == kAgentPartsMax)
        {
            LogMsg(LOG_PERF,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry "
                   "was truncated.",
                   kAgentPartsMax - 1);
            break;
        }
    return count;
}

void CICompositeBase::SetAgentParts(uint32_t agentId)
{
    uint32_t ids[kAgentPartsMax];
    const unsigned count = CollectAgentParts(agentId, ids);
    if (!count)
        return;
    // Only a model built from a skeleton takes geometry ids; the monster constructors clear this
    // flag when they fall back to a whole file.
    if (!m_takesParts)
    {
        // The agent's ids came after a model was made whole from its file: it keeps that look.
        LogMsg(LOG_ERROR, "Composite: the parts of agent %u refused: its model was made whole from its file", agentId);
        return;
    }
    ModelSetGeometryFileIds(m_model, count, ids);
    // Entries past the new count keep older ids, so m_partCount must be used as the limit when
    // reading m_parts.
    memcpy(m_parts, ids, count * sizeof(uint32_t));
    m_partCount = count;
}

// ---- Monster --------------------------------------------------------------------------------

CICompositeMonster::CICompositeMonster(uint32_t modelFileId, uint32_t geometryFileId, const Vec3& position)
{
    char16_t path[8] = {};
    ICompositePath(modelFileId, path);
    // With a geometry id the model starts as a bare skeleton and gets its geometry separately. If
    // there is no id, or the skeleton fails, the whole file is loaded and later parts are refused.
    if (geometryFileId)
    {
        m_model = ModelCreateFromSkeleton(path, position, 0, nullptr);
        if (m_model)
        {
            ModelSetGeometryFileIds(m_model, 1, &geometryFileId);
            m_parts[0] = geometryFileId;
            m_partCount = 1;
        }
    }
    if (!m_model)
    {
        m_model = ModelCreateFromFile(path, position, 0, nullptr);
        m_takesParts = false;
    }
    ASSERT(m_model);
    ModelSetLayer(m_model, 1);
}

// Builds a monster from its class data and the agent's tint. The skin comes from the cache if the
// class has one there, else from the class's skin file, else from the model itself; a skin that
// was loaded or shifted here is then cached for the next monster of the class.
CICompositeMonster::CICompositeMonster(uint32_t agentId, uint32_t classId, const Vec3& position, float* outScale)
{
    // Four bytes are packed here: three signed colour shifts from the low end and an unsigned size
    // percentage on top. 0x64F60A14 gives 20 * 0.0628 = 1.256, 1 + 0.10 = 1.10, 1 - 0.10 = 0.90
    // and 100 percent.
    const uint32_t tint = ICompositeAgentTint(agentId);
    const bool hueShift = (tint & 0xFFFFFF) != 0;
    const uint32_t* c = ICompositeClassData(classId);
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture cached = CompositeCacheGetSkin(classId);
    if (cached)
        blits[kSkinBlit] = cached;
    else if (c[1])
    {
        char16_t skinPath[8] = {};
        ICompositePath(c[1], skinPath);
        blits[kSkinBlit] = GrTextureCreateFromFile(skinPath, kSkinTextureFlags);
    }
    const uint32_t* agentClass = ICompositeAgentClassData(agentId);
    const uint32_t classFlags = agentClass ? agentClass[kClassFlagsWord] : 0;
    // Sounds are turned off only when the class has the outpost flag and the current map is 0.
    const uint32_t flags = (classFlags & kClassOutpostFlag) && MissionCliGetMap() == 0 ? kOutpostModelFlags : 0;
    char16_t path[8] = {};
    ICompositePath(c[0], path);
    uint32_t ids[kAgentPartsMax];
    const unsigned count = CollectAgentParts(agentId, ids);
    if (count)
    {
        m_model = ModelCreateFromSkeleton(path, position, flags, blits);
        if (m_model)
        {
            ModelSetGeometryFileIds(m_model, count, ids);
            memcpy(m_parts, ids, count * sizeof(uint32_t));
            m_partCount = count;
        }
    }
    if (!m_model)
    {
        m_model = ModelCreateFromFile(path, position, flags, blits);
        m_takesParts = false;
    }
    ASSERT_TEXT(m_model, "model");
    if (classFlags & kClassOutpostFlag)
        ModelAnimSetVar(m_model, kOutpostIdleVar, 1);
    ModelSetLayer(m_model, 1);
    // Closed only now because both creation calls above read the array.
    HandleCloseSafe(blits[kSkinBlit]);
    // A cached skin already carries its shift, and shifting it again would change the colour of
    // every monster that shares it.
    if (!cached && (hueShift || c[1]))
    {
        HGrTexture skin;
        ModelGetTexture(m_model, kSkinBlit, &skin, nullptr);
        if (hueShift)
        {
            if (skin)
                GrTextureAdjust(skin, 0, 1, (float)(int8_t)(tint & 0xFF) * 0.0628f,
                                1 + 0.01f * (float)(int8_t)(tint >> 8), 1 + 0.01f * (float)(int8_t)(tint >> 16));
            else
                LogMsg(LOG_ERROR,
                       "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                       "FileId=%x.",
                       classId, c[0]);
        }
        if (skin)
        {
            // Added after the adjustment, so the cache holds the finished colours. The cache
            // duplicates the handle, so this one is still closed here.
            CompositeCacheAddSkin(classId, skin);
            HandleClose(skin);
        }
    }
    // The top byte is a percentage: 0x78 is 120 and gives a scale of 1.2.
    const unsigned percent = tint >> 24;
    const float scale = (float)percent * 0.01f;
    // The scale byte comes from the server: 0 is reported as it is (the agent view counts a scale of
    // 0 as full size) but never given to the model, whose scale must stay above 0.
    if (percent != 100 && percent != 0)
        ModelSetScale(m_model, scale);
    if (outScale)
        *outScale = scale;
}
