// The skill slot: one hot key of an agent, its drops and drags, and the placing of skills.
#include "Vy/Ui/Hud/GmSkillBar.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <vector>

namespace
{

constexpr uint32_t SKILL_FLAG_LINKED = 0x400000;
constexpr uint32_t SKILL_REPLACED = 3068;
constexpr uint32_t SKILL_REPLACEMENT = 411;
constexpr int32_t DROP_EFFECT_ACCEPT = 3;
constexpr uint32_t UI_MSG_OPEN_DECK_BUILDER = 0x10000192;
constexpr uint32_t SLOT_GAMEPAD_FLAGS = 0x30;

uint32_t IMapKind()
{
    return MissionCliGetMap();
}

bool IIsHero(uint32_t agent)
{
    return CharCliHeroFindByAgent(agent) != nullptr;
}

bool IHeroUnlocked(uint32_t skill)
{
    const std::vector<uint32_t>* bits = nullptr;
    AccountCliGetUnlockedSkills(&bits);
    return bits && skill / 32 < bits->size() && ((*bits)[skill / 32] >> (skill % 32)) & 1;
}

const GmSkWorld CHAR_CLI_WORLD = {
    IMapKind,           CharCliAgentGetControlled, IIsHero,
    CharCliSkillGetHotKeyState, CharCliHotKeySet,  CharCliHotKeySwap,
    CharCliSkillGetCopies, IHeroUnlocked,
};

const GmSkWorld* s_skWorld = &CHAR_CLI_WORLD;

class CGmSkillSlot : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case SKILL_SLOT_MSG_SET_AGENT:
                if ((uint32_t)wparam != m_agentId)
                {
                    m_agentId = (uint32_t)wparam;
                    Refresh();
                }
                break;
            case SKILL_SLOT_MSG_SET_MODE:
            {
                const GmSkBarMode* mode = (const GmSkBarMode*)wparam;
                ASSERT_TEXT(mode->modeEdge < SKILL_BAR_MODE_EDGES, "msg.modeEdge < SKILL_BAR_MODE_EDGES");
                ASSERT_TEXT(mode->modeType < SKILL_BAR_MODE_TYPES, "msg.modeType < SKILL_BAR_MODE_TYPES");
                if (mode->modeEdge != m_modeEdge || mode->modeType != m_modeType)
                {
                    m_modeEdge = mode->modeEdge;
                    m_modeType = mode->modeType;
                    PlaceTip();
                }
                break;
            }
            case CHAR_MSG_SKILLBAR: OnSkillBarMsg((const uint32_t*)wparam); break;
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        m_hotKey = (uint32_t)createParam;
        ASSERT_TEXT(m_hotKey < CHAR_SKILL_HOTKEYS_SHOWN, "m_hotKey < CHAR_SKILL_HOTKEYS");
        Refresh();
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameGamepadSetFlags(m_frameId, SLOT_GAMEPAD_FLAGS, 0);
        const unsigned parent = FrameGetParent(m_frameId);
        m_underBar = parent && FrameHasClass(parent, GmSkBarProc) &&
                     FrameSendMsg(parent, SKILL_BAR_MSG_ADD_SLOT, m_hotKey, (uintptr_t)(UiCtlInstance*)this) == 1;
        if (!m_underBar)
            FrameRegisterMsg(m_frameId, CHAR_MSG_SKILLBAR);
    }

    void OnFrameDestroy() override
    {
        if (m_underBar)
            if (const unsigned parent = FrameGetParent(m_frameId))
                FrameSendMsg(parent, SKILL_BAR_MSG_REMOVE_SLOT, m_hotKey, (uintptr_t)(UiCtlInstance*)this);
    }

    void OnSkillBarMsg(const uint32_t* words)
    {
        if (words && m_agentId && words[0] == m_agentId)
            Refresh();
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        ReadHotKey();
        if (FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        {
            const uint32_t words[1] = {m_agentId};
            FrameBroadcastMsg(UI_MSG_OPEN_DECK_BUILDER, (uintptr_t)words, 0);
            return;
        }
        if (!m_skillId)
            return;
        if (FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE) &&
            GmSkGetWorld().mapKind() != MISSION_MAP_OUTPOST)
            return; // using a skill belongs to the game view
        const GmSkillDrag drag = {m_skillId, m_agentId, m_hotKey};
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, MOUSE_OP_DRAG_SKILL, &drag, sizeof(drag));
    }

    void DragOver(const FrameDragMsg& msg)
    {
        if (msg.kind != MOUSE_OP_DRAG_SKILL || !msg.data)
            return;
        ReadHotKey();
        const GmSkillDrag& drag = *(const GmSkillDrag*)msg.data;
        const bool accept = m_agentId && drag.agentId == m_agentId && drag.skillId != m_skillId &&
                            (GmSkGetWorld().mapKind() == MISSION_MAP_OUTPOST ||
                             drag.hotKeyIndex != CHAR_SKILL_HOTKEYS_SHOWN);
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = accept ? DROP_EFFECT_ACCEPT : 0;
    }

    void Drop(const FrameDragMsg& msg)
    {
        // Drops of another kind are not the slot's.
        if (msg.kind != MOUSE_OP_DRAG_SKILL || !msg.data)
            return;
        const GmSkillDrag& drag = *(const GmSkillDrag*)msg.data;
        if (!drag.skillId || !drag.agentId || drag.hotKeyIndex > CHAR_SKILL_HOTKEYS_SHOWN ||
            drag.agentId != m_agentId)
            return;
        ReadHotKey();
        if (drag.skillId == m_skillId)
            return;
        const GmSkWorld& world = GmSkGetWorld();
        if (drag.hotKeyIndex == CHAR_SKILL_HOTKEYS_SHOWN)
            GmSkSlotPlaceSkill(m_agentId, m_hotKey, drag.skillId);
        else
        {
            uint32_t skill = 0, copy = 0;
            world.getHotKey(m_agentId, drag.hotKeyIndex, &skill, &copy);
            if (skill == drag.skillId)
                world.swapHotKeys(m_agentId, drag.hotKeyIndex, m_hotKey);
        }
    }

    void DragEnd(const FrameDragMsg& msg)
    {
        if (msg.kind != MOUSE_OP_DRAG_SKILL)
            return;
        // Dropped off the bar where nothing took it: the skill leaves the bar. A drop the bar
        // itself refused (its own skill onto another slot) keeps it.
        if ((intptr_t)msg.acceptance != 0 || !m_agentId)
            return;
        const Rect client = FrameGetClientRect(m_frameId);
        const Vec2 at = {client.x0 + msg.x, client.y0 + msg.y};
        const Rect bar = FrameGetClientRect(FrameGetParent(m_frameId));
        if (at.x >= bar.x0 && at.x < bar.x1 && at.y >= bar.y0 && at.y < bar.y1)
            return;
        GmSkGetWorld().setHotKey(m_agentId, m_hotKey, 0, 0);
    }

    uint32_t Skill() const { return m_skillId; }

private:
    // The character client's word for the hot key now, which may run ahead of its broadcast.
    void ReadHotKey()
    {
        m_skillId = m_skillCopy = 0;
        if (m_agentId)
            GmSkGetWorld().getHotKey(m_agentId, m_hotKey, &m_skillId, &m_skillCopy);
    }

    void Refresh()
    {
        ReadHotKey();
        if (!m_skillId)
            FrameClearTip(m_frameId);
    }

    void PlaceTip()
    {
        const GmSkBarLayout& row = *GmSkBarGetLayout(m_modeType, m_modeEdge);
        FrameSetTipPosition(m_frameId, row.tipFlags, row.tipValue, &row.tipOffset);
    }

    uint32_t m_agentId = 0;
    uint32_t m_hotKey = 0;
    uint32_t m_skillId = 0;
    uint32_t m_skillCopy = 0;
    uint32_t m_modeEdge = SKILL_BAR_MODE_EDGES;
    uint32_t m_modeType = SKILL_BAR_MODE_TYPES;
    bool m_underBar = false; // the bar passes the skill-bar broadcast on
};

} // namespace

void GmSkSlotsOnSkillBarMsg(UiCtlInstance* const slots[CHAR_SKILL_HOTKEYS_SHOWN], const uint32_t* words)
{
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
        if (slots[k])
            static_cast<CGmSkillSlot*>(slots[k])->OnSkillBarMsg(words);
}

void GmSkSetWorld(const GmSkWorld* world)
{
    s_skWorld = world ? world : &CHAR_CLI_WORLD;
}

const GmSkWorld& GmSkGetWorld()
{
    return *s_skWorld;
}

bool GmSkSlotPlaceSkill(uint32_t agent, unsigned hotKey, uint32_t skill)
{
    const GmSkWorld& world = GmSkGetWorld();
    if (!skill || skill >= SKILLS || hotKey >= CHAR_SKILL_HOTKEYS_SHOWN)
    {
        LogMsg(LOG_ERROR, "Skill slot: cannot place skill %u in hot key %u", skill, hotKey);
        return false;
    }
    const ConstSkillData* row = ConstSkillGetData(skill);
    if (row->counterpart < SKILLS && (row->flags & SKILL_FLAG_LINKED))
        skill = row->counterpart;
    if (skill == SKILL_REPLACED)
        skill = SKILL_REPLACEMENT;

    uint32_t copies = 0;
    if (agent == world.controlledAgent())
        copies = world.copiesOwned(skill);
    else if (world.isHero(agent))
    {
        if (!world.heroUnlocked(skill))
        {
            LogMsg(LOG_ERROR, "Skill slot: skill %u is not unlocked for heroes", skill);
            return false;
        }
        copies = 1;
    }
    if (!copies)
        return false;

    uint32_t bar[CHAR_SKILL_HOTKEYS_SHOWN] = {};
    uint32_t used = 0;
    unsigned hotKeyOfCopyZero = CHAR_SKILL_HOTKEYS_SHOWN;
    for (unsigned k = CHAR_SKILL_HOTKEYS_SHOWN; k--;)
    {
        uint32_t s = 0, copy = 0;
        world.getHotKey(agent, k, &s, &copy);
        bar[k] = s < SKILLS ? s : 0;
        if (s == skill && copy < 32)
        {
            used |= 1u << copy;
            if (copy == 0)
                hotKeyOfCopyZero = k;
        }
    }
    uint32_t freeCopy = 0;
    while (freeCopy < 32 && (used >> freeCopy) & 1)
        ++freeCopy;
    if (freeCopy >= copies)
    {
        // Every copy the agent may have is on the bar: copy 0 moves here.
        if (hotKeyOfCopyZero == CHAR_SKILL_HOTKEYS_SHOWN)
            return false;
        world.setHotKey(agent, hotKeyOfCopyZero, 0, 0);
        freeCopy = 0;
    }
    else
    {
        const uint32_t conflicts = ConstSkillGetBarConflicts(skill, hotKey, bar);
        for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS_SHOWN; ++k)
            if ((conflicts >> k) & 1)
                world.setHotKey(agent, k, 0, 0);
    }
    world.setHotKey(agent, hotKey, skill, freeCopy);
    return true;
}

uintptr_t GmSkSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const bool drag = hdr.msgId == FRAME_MSG_DRAG_OVER || hdr.msgId == FRAME_MSG_DROP ||
                      hdr.msgId == FRAME_MSG_DRAG_END;
    if (drag && hdr.param && *hdr.param && wparam)
    {
        CGmSkillSlot* slot = UiCtlInstance::Ptr<CGmSkillSlot>(hdr);
        const FrameDragMsg* msg = (const FrameDragMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_DRAG_OVER)
            slot->DragOver(*msg);
        else if (hdr.msgId == FRAME_MSG_DROP)
            slot->Drop(*msg);
        else
            slot->DragEnd(*msg);
    }
    return UiCtlInstance::FrameProc<CGmSkillSlot>(hdr, wparam, lparam);
}
