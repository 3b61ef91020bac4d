/*
 * Decides what a char holds and shows in its two hands, and the stance and weapon sound that
 * follow from it. SetWeapons records both hand items and derives the stance. EquipItem and
 * UnequipItem call it first, then draw the hands through ApplyCostume, ApplyWeaponCostume or plain
 * SetSlotItem, as the status flags say. The costume functions read the members SetWeapons left and
 * may overwrite its stance, so they have to run after it. A hand shows either its item on the
 * composites or a linked costume model, whose slot is then emptied.
 */
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Random.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Composite/Composite.h"
#include "Engine/Model/Model.h"

AvCharWeapon AvCharWeaponStance(uint32_t mainType, uint32_t offType, uint32_t code598, uint32_t code587)
{
    AvCharWeapon w = {0, 0};
    switch (mainType)
    {
    case 2: w = {2, 2}; break;
    case 5: w = {4, 1}; break;
    case 6: w = {(uint8_t)(code598 ? 3 : 6), 0}; break;
    case 15: w = {3, 3}; break;
    case 22: w = {7, (uint8_t)AvSoundHitClass(code587)}; break;
    case 26: w = {8, (uint8_t)AvSoundHitClass(code587)}; break;
    case 27: w = {2, 7}; break;
    case 28: case 42: w = {5, 0}; break;
    case 32: w = {9, 4}; break;
    case 35: w = {10, 5}; break;
    case 36: w = {11, 6}; break;
    default: break;
    }
    // An off-hand type of 24 replaces only the stance. Main type 2 starts with 2 for both stance
    // and sound and ends with stance 1 and sound 2. Main types 22 and 36 keep their own stance.
    if (offType == 24 && mainType != 22 && mainType != 36)
        w.stance = 1;
    return w;
}

// Item 0, an item that fails validation and one without data all give the same "no type" value, so
// callers test for one value only.
static uint32_t IItemType(uint32_t item)
{
    if (!item || !ItemCliValidate(item))
        return AV_CHAR_NO_ITEM_TYPE;
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->type : AV_CHAR_NO_ITEM_TYPE;
}

void CAvChar::SetWeapons(uint32_t main, uint32_t off)
{
    m_weaponType = (uint8_t)IItemType(main);
    m_offhandType = (uint8_t)IItemType(off);
    m_weaponItem = (uint16_t)main;
    m_offhandItem = (uint16_t)off;
    const uint8_t stance = m_stance;
    const bool mainKnown = m_weaponType != AV_CHAR_NO_ITEM_TYPE;
    // The main item is queried only when its type was found. Otherwise 0 and 14 are passed in
    // place of its codes.
    const AvCharWeapon w = AvCharWeaponStance(m_weaponType, m_offhandType, mainKnown ? ItemCliGetCode598Value(main) : 0,
                                              mainKnown ? ItemCliGetCode587Arg(main) : 14);
    m_stance = w.stance;
    m_weaponSound = w.sound;
    // The rest animation depends on the stance, so it restarts only when the stance really changed
    // and animation 2 or 3 is playing.
    if (stance != m_stance && (m_animation == 2 || m_animation == 3))
        PlayAnimation(GetRestAnimation());
}

// Translates bit by bit. Bits without a row are dropped, and an empty result becomes 8. So 0x810
// gives 0x2 | 0x20 = 0x22, while 0 gives 8.
uint32_t AvCharArmorFlags(uint32_t f)
{
    static const uint32_t kMap[][2] = {{0x1, 0x1},    {0x800, 0x2}, {0x400, 0x4},   {0x2000, 0x10}, {0x10, 0x20},
                                       {0x8, 0x40},   {0x80, 0x80}, {0x100, 0x100}, {0x4000, 0x200}};
    uint32_t r = 0;
    for (const auto& m : kMap)
        if (f & m[0])
            r |= m[1];
    return r ? r : 8;
}

// Bits 16 to 23 of the status pick the form and bits 24 to 30 the variant. A model or stance left
// at 0 tells ApplyCostume to keep the real item or the current stance.
AvCharCostume AvCharCostumeOf(uint32_t status, uint32_t mainType)
{
    const uint32_t form = (status >> 16) & 0xFF, variant = (status >> 24) & 0x7F;
    AvCharCostume c = {true, 0, 0, 0, AV_CHAR_LINK_COSTUME_9};
    switch (form)
    {
    case 1: c.mainModel = 369360; c.stance = 11; break;
    case 2: c.mainModel = 369359; c.stance = 1; c.offModel = 369356; c.offLinkType = AV_CHAR_LINK_COSTUME_10; break;
    case 3:
        if (mainType != 2 && mainType != 27)
            return {false, 0, 0, 0, AV_CHAR_LINK_COSTUME_9};
        c.mainModel = 14392;
        c.stance = 1;
        break;
    case 4: c.mainModel = 14392; c.stance = 9; c.offModel = 158394; c.offLinkType = AV_CHAR_LINK_COSTUME_8; break;
    case 5: c.mainModel = 14392; c.stance = 2; break;
    default: break;
    }
    // The variant comes after the form and overrides it. Status 0x02040000 with main type 2 first
    // gets off-hand model 158394 from form 4, then 230701 from variant 2.
    if (variant == 1)
    {
        c.offModel = 175885;
        c.offLinkType = AV_CHAR_LINK_COSTUME_8;
    }
    else if (variant == 2 && mainType == 2)
    {
        c.offModel = 230701;
        c.offLinkType = AV_CHAR_LINK_COSTUME_8;
        c.stance = 9;
    }
    return c;
}

// A row holds main type, link type and file. Type 32 uses link type 7, which AttachLinkObject
// turns into one model per hand. Without a row the outputs stay untouched.
bool AvCharWeaponCostumeOf(uint32_t mainType, uint32_t* linkType, uint32_t* fileId)
{
    static const uint32_t kRows[][3] = {{2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627},
                                        {22, 9, 153630}, {26, 9, 153633}, {27, 9, 153636},
                                        {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608}};
    for (const auto& r : kRows)
        if (r[0] == mainType)
        {
            *linkType = r[1];
            *fileId = r[2];
            return true;
        }
    return false;
}

namespace
{

// Slots 0 and 1 of both composites.
void IHandSlot(CAvChar* view, uint32_t slot, uint32_t item)
{
    if (view->m_composite)
        CompositeSetSlotItem(view->m_composite, slot, item, 0);
    if (view->m_transformComposite)
        CompositeSetSlotItem(view->m_transformComposite, slot, item, 0);
}

void IDetachCostumes(CAvChar* view)
{
    for (uint32_t type : {AV_CHAR_LINK_COSTUME_7, AV_CHAR_LINK_COSTUME_8, AV_CHAR_LINK_COSTUME_9,
                          AV_CHAR_LINK_COSTUME_10})
        view->DetachLinkObject(type, 0);
}

// Reuse compares only type and key, not the file, so the old costume has to be detached before
// another is attached or the old model would stay.
constexpr uint32_t kCostumeAttach = AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED;

} // namespace

void CAvChar::SetSlotItem(uint32_t slot, uint32_t item)
{
    if (slot >= COMPOSITE_SLOTS)
        return;
    if (m_composite)
        CompositeSetSlotItem(m_composite, slot, item, 0);
    // The transformation composite takes only the two hand slots. The others are kept on the
    // char's own composite, ready for Untransform.
    if (slot < 2 && m_transformComposite)
        CompositeSetSlotItem(m_transformComposite, slot, item, 0);
}

void CAvChar::EquipItem(uint32_t slot, uint32_t item)
{
    if (!ItemCliValidate(item))
    {
        AvLogChar(2, CharCliAgentGetName(m_agentId), u"(AgentId=%d) equipped unreported item #%d", m_agentId, item);
        return;
    }
    if (slot >= COMPOSITE_SLOTS)
    {
        AvLog(2, u"(AgentId=%d) item #%d equipped in slot %u", m_agentId, item, slot);
        return;
    }
    if (slot < 2)
    {
        if (slot == 0)
            SetWeapons(item, m_offhandItem);
        else
            SetWeapons(m_weaponItem, item);
        const uint32_t status = m_dataVisible.status;
        if (status & AV_CHAR_STATUS_COSTUME)
        {
            ApplyCostume();
            return;
        }
        // The weapon costume concerns the main hand only, so an off-hand item goes on to
        // SetSlotItem.
        if (slot == 0 && (status & AV_CHAR_STATUS_WEAPON_COSTUME))
        {
            ApplyWeaponCostume();
            return;
        }
    }
    SetSlotItem(slot, item);
}

void CAvChar::UnequipItem(uint32_t slot)
{
    if (slot >= COMPOSITE_SLOTS)
        return;
    if (slot == 0 && m_weaponType != AV_CHAR_NO_ITEM_TYPE)
        SetWeapons(0, m_offhandItem);
    else if (slot == 1 && m_offhandType != AV_CHAR_NO_ITEM_TYPE)
        SetWeapons(m_weaponItem, 0);
    const uint32_t status = m_dataVisible.status;
    if (slot < 2 && (status & AV_CHAR_STATUS_COSTUME))
    {
        ApplyCostume();
        // ApplyCostume can return early with empty hands and leave the slots as they were, so the
        // vacated slot is cleared here.
        if (slot == 0 && m_weaponType == AV_CHAR_NO_ITEM_TYPE)
            IHandSlot(this, 0, 0);
        if (slot == 1 && m_offhandType == AV_CHAR_NO_ITEM_TYPE)
            IHandSlot(this, 1, 0);
        return;
    }
    if (slot == 0 && (status & AV_CHAR_STATUS_WEAPON_COSTUME))
    {
        ApplyWeaponCostume();
        if (m_weaponType == AV_CHAR_NO_ITEM_TYPE)
            IHandSlot(this, 0, 0);
        return;
    }
    SetSlotItem(slot, 0);
}

void CAvChar::ApplyCostume()
{
    IDetachCostumes(this);
    const uint32_t status = m_dataVisible.status;
    const uint32_t form = (status >> 16) & 0xFF;
    // Form 5 is shown even with empty hands. For the others, detaching the old costume models was
    // all there was to do.
    if (!m_weaponItem && !m_offhandItem && form != 5)
        return;
    // With the costume flag gone, or a main type of 6, the items return to the slots and
    // SetWeapons restores the stance the costume had overwritten.
    if (m_weaponType == 6 || !(status & AV_CHAR_STATUS_COSTUME))
    {
        IHandSlot(this, 0, m_weaponItem);
        IHandSlot(this, 1, m_offhandItem);
        SetWeapons(m_weaponItem, m_offhandItem);
        return;
    }
    const AvCharCostume c = AvCharCostumeOf(status, m_weaponType);
    if (!c.apply)
        return;
    if (c.mainModel)
    {
        IHandSlot(this, 0, 0);
        AttachLinkObject(AV_CHAR_LINK_COSTUME_9, 0, c.mainModel, 1.0f, kCostumeAttach);
    }
    else
    {
        IHandSlot(this, 0, m_weaponItem);
    }
    if (c.offModel)
    {
        IHandSlot(this, 1, 0);
        AttachLinkObject(c.offLinkType, 0, c.offModel, 1.0f, kCostumeAttach);
    }
    else
    {
        IHandSlot(this, 1, m_offhandItem);
    }
    if (c.stance)
    {
        m_stance = c.stance;
        if (m_animation == 2 || m_animation == 3)
            PlayAnimation(GetRestAnimation());
    }
}

void CAvChar::ApplyWeaponCostume()
{
    const uint32_t status = m_dataVisible.status;
    // The full costume takes precedence and owns the same link types, so nothing may be detached
    // here while it is on.
    if (status & AV_CHAR_STATUS_COSTUME)
        return;
    IDetachCostumes(this);
    if (!m_weaponItem)
        return;
    uint32_t linkType = 0, file = 0;
    if (m_weaponType != 6 && (status & AV_CHAR_STATUS_WEAPON_COSTUME) &&
        AvCharWeaponCostumeOf(m_weaponType, &linkType, &file))
    {
        IHandSlot(this, 0, 0);
        AttachLinkObject(linkType, 0, file, 1.0f, kCostumeAttach);
        return;
    }
    IHandSlot(this, 0, m_weaponItem);
}

uint32_t CAvChar::GetSlotArmorFlags(uint32_t slot) const
{
    // For chars other than players the slot is ignored and the whole model's flags count. Without
    // a composite or model, f stays 0 and the result is 8.
    uint32_t f = 0;
    if (IsPlayerChar())
        f = m_composite && slot < COMPOSITE_SLOTS ? CompositeGetSlotFlags(m_composite, slot) : 0;
    else if (m_model)
        f = ModelGetDataFlags(m_model);
    return AvCharArmorFlags(f);
}

uint32_t CAvChar::GetStruckArmorFlags() const
{
    // The table weights the draw: slot 2 comes up three times in eight, slot 3 twice, and slots 4,
    // 5 and 6 once each.
    static const uint8_t s_struckSlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};
    return GetSlotArmorFlags(s_struckSlots[RandomUnsigned() & 7]);
}
