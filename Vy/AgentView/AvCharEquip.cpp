#include "Vy/AgentView/AvChar.h"

#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvSound.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"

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
    if (offType == 24 && mainType != 22 && mainType != 36)
        w.stance = 1;
    return w;
}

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
    const AvCharWeapon w = AvCharWeaponStance(m_weaponType, m_offhandType, mainKnown ? ItemCliGetCode598Value(main) : 0,
                                              mainKnown ? ItemCliGetCode587Arg(main) : 14);
    m_stance = w.stance;
    m_weaponSound = w.sound;
    if (stance != m_stance && (m_animation == 2 || m_animation == 3))
        PlayAnimation(GetRestAnimation());
}

void CAvChar::EquipItem(uint32_t slot, uint32_t item)
{
    if (!ItemCliValidate(item))
    {
        AvLogChar(2, CharCliAgentGetName(m_agentId), u"(AgentId=%d) equipped unreported item #%d", m_agentId, item);
        return;
    }
    if (slot == 0)
        SetWeapons(item, m_offhandItem);
    else if (slot == 1)
        SetWeapons(m_weaponItem, item);
}

void CAvChar::UnequipItem(uint32_t slot)
{
    if (slot == 0 && m_weaponType != AV_CHAR_NO_ITEM_TYPE)
        SetWeapons(0, m_offhandItem);
    else if (slot == 1 && m_offhandType != AV_CHAR_NO_ITEM_TYPE)
        SetWeapons(m_weaponItem, 0);
}
