// The skill slot: one hot key of an agent shown through a skill image, its clicks, drops and
// drags, and the placing of skills.
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmHudHooks.h"
#include "Vy/Ui/Hud/GmTipSkill.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <limits>
#include <vector>

namespace
{

constexpr uint32_t SKILL_FLAG_LINKED = 0x400000;
constexpr uint32_t SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t SKILL_FLAG_LIMITED = 0x80000;
constexpr uint32_t SKILL_REPLACED = 3068;
constexpr uint32_t SKILL_REPLACEMENT = 411;
constexpr int32_t DROP_EFFECT_ACCEPT = 3;
constexpr uint32_t SLOT_GAMEPAD_FLAGS = 0x30;
constexpr uint32_t IMAGE_STYLES = 0x2080;
constexpr uint32_t DARKENER_STYLES = 0x80;
constexpr uint32_t DARKENER_COLOR = 0xA0000000;
constexpr uint32_t PREF_NO_BAR_TIPS = 52;
constexpr uint32_t PREF_DECK_SEED = 34;
constexpr uint32_t KEY_USE_SKILL_FIRST = 164;
constexpr uint32_t RECHARGE_ENDLESS = 0x7FFFFFFF;
constexpr uint32_t FREE_DECK_MISSION_FIRST = 721, FREE_DECK_MISSION_LAST = 725;
constexpr uint32_t FRAME_MSG_MOUSE_OVER_CHANGED = FRAME_MSG_MOUSE_FOCUS; // 78: the frame under the mouse

// The character client's messages about hot keys.
enum : uint32_t
{
    UI_MSG_SKILL_ADRENALINE_GAIN = 0x10000058,
    UI_MSG_SKILL_ADRENALINE_CHANGED = 0x10000059,
    UI_MSG_SKILL_DISABLED_CHANGED = 0x1000005A,
    UI_MSG_SKILL_PENDING_CHANGED = 0x1000005B,
    UI_MSG_SKILL_ACTIVE_CHANGED = 0x1000005C,
    UI_MSG_SKILL_RECHARGE_STARTED = 0x1000005D,
    UI_MSG_SKILL_HOTKEY_CHANGED = 0x1000005E,
};

GmSkUsableHereProc s_usableHere;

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

bool IDisabled(uint32_t agent, unsigned hotKey)
{
    return CharCliHotKeyIsDisabled(agent, hotKey) != 0;
}

bool IPending(uint32_t agent, unsigned hotKey)
{
    return CharCliHotKeyIsPending(agent, hotKey) != 0;
}

bool IActive(uint32_t agent, unsigned hotKey)
{
    return CharCliHotKeyIsActive(agent, hotKey) != 0;
}

void IUse(uint32_t agent, unsigned hotKey)
{
    CharCliSkillUseHotKey(agent, hotKey, AvSelectGetTarget(), 0);
}

uint32_t IDeckSeed()
{
    return PrefGetValue(PREF_DECK_SEED);
}

void IPostChat(const uint16_t* coded, unsigned channel)
{
    ChatLogAdd(coded, channel);
}

const GmSkBarWorld CHAR_CLI_WORLD = {
    IMapKind,
    CharCliAgentGetControlled,
    IIsHero,
    CharCliSkillGetHotKeyState,
    CharCliHotKeySet,
    CharCliHotKeySwap,
    CharCliSkillGetCopies,
    IHeroUnlocked,
    CharCliHotKeyGetAdrenaline,
    IDisabled,
    IPending,
    IActive,
    CharCliHotKeyGetRecharge,
    IUse,
    CharCliHotKeyUse,
    CharCliHotKeyCancel,
    CharCliSendMsg25,
    MissionCliGetMission,
    IDeckSeed,
    IPostChat,
};

const GmSkBarWorld* s_skWorld = &CHAR_CLI_WORLD;

bool IUsableHere(uint32_t skill)
{
    return !skill || !s_usableHere || s_usableHere(skill);
}

class CGmSkillSlot : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const uint32_t* words = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case SKILL_SLOT_MSG_SET_AGENT: SetAgent((uint32_t)wparam); return true;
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
                return true;
            }
            case UI_MSG_SKILL_ADRENALINE_GAIN:
                if (Mine(words))
                    Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, (uintptr_t)&words[1]);
                return true;
            case UI_MSG_SKILL_ADRENALINE_CHANGED:
                if (Mine(words))
                    SendAdrenaline();
                return true;
            case UI_MSG_SKILL_DISABLED_CHANGED:
                if (Mine(words) && words[1] == m_hotKey)
                {
                    Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_HOTKEY_MARK, words[2] != 0);
                    UpdateTip();
                }
                return true;
            case UI_MSG_SKILL_PENDING_CHANGED:
                if (MineSkill(words))
                    Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING, words[3] != 0);
                return true;
            case UI_MSG_SKILL_ACTIVE_CHANGED:
                if (MineSkill(words))
                    Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, words[3] != 0);
                return true;
            case UI_MSG_SKILL_RECHARGE_STARTED:
                if (MineSkill(words))
                    Image(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&words[3]);
                return true;
            case UI_MSG_SKILL_HOTKEY_CHANGED: OnSkillBarMsg(words); return true;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == PREF_NO_BAR_TIPS)
                    UpdateTip();
                return true;
            case UI_MSG_DECK_BUILDER_DARKEN: SetDarkened(wparam != 0); return true;
            case UI_MSG_HINT_HIGHLIGHT:
                if (wparam == 6 + m_hotKey && m_agentId && m_agentId == GmSkGetWorld().controlledAgent())
                    Image(GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        m_hotKey = (uint32_t)createParam;
        ASSERT_TEXT(m_hotKey < CHAR_SKILL_HOTKEYS_SHOWN, "m_hotKey < CHAR_SKILL_HOTKEYS");
        const unsigned image = FrameCreate(m_frameId, IMAGE_STYLES, SKILL_SLOT_CHILD_IMAGE,
                                           GmCtlSkImageProc, 0, nullptr);
        if (image)
        {
            FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
            FrameSetDepth(image, 0);
        }
        Refresh();
        PlaceTip();
        UpdateKeyLabel();
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameGamepadSetFlags(m_frameId, SLOT_GAMEPAD_FLAGS, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_KEY_REMAP);
        if (DeckBuilderButton())
            FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_OVER_CHANGED);
        // The hot-key change (the character client's skill-bar broadcast) reaches a slot under a
        // bar through the bar, which passes it on to its eight slots at once.
        const unsigned parent = FrameGetParent(m_frameId);
        m_underBar = parent && FrameHasClass(parent, GmSkBarProc) &&
                     FrameSendMsg(parent, SKILL_BAR_MSG_ADD_SLOT, m_hotKey, (uintptr_t)(UiCtlInstance*)this) == 1;
        for (uint32_t msg = UI_MSG_SKILL_ADRENALINE_GAIN; msg < UI_MSG_SKILL_HOTKEY_CHANGED; ++msg)
            FrameRegisterMsg(m_frameId, msg);
        if (!m_underBar)
            FrameRegisterMsg(m_frameId, UI_MSG_SKILL_HOTKEY_CHANGED);
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_DECK_BUILDER_DARKEN);
        FrameRegisterMsg(m_frameId, UI_MSG_HINT_HIGHLIGHT);
    }

    void OnFrameDestroy() override
    {
        if (m_underBar)
            if (const unsigned parent = FrameGetParent(m_frameId))
                FrameSendMsg(parent, SKILL_BAR_MSG_REMOVE_SLOT, m_hotKey, (uintptr_t)(UiCtlInstance*)this);
    }

    // The hot key of this slot's agent changed: read it again; a new skill on a game map flashes.
    void OnSkillBarMsg(const uint32_t* words)
    {
        if (!Mine(words))
            return;
        const uint32_t before = m_skillId;
        Refresh(); // reads the hot key once
        if (m_skillId && m_skillId != before && GmSkGetWorld().mapKind() == MISSION_MAP_GAME)
            Image(GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
    }

    void OnFrameKeyRemap() override { UpdateKeyLabel(); }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != FRAME_MOUSE_BUTTON_LEFT)
            return;
        ReadHotKey();
        const GmSkBarWorld& world = GmSkGetWorld();
        const bool hero = m_agentId && world.isHero(m_agentId);
        if (hero && m_skillId)
        {
            uint32_t suppressing = 0;
            FrameBroadcastMsg(UI_MSG_QUERY_SUPPRESSING_ACTIONS, (uintptr_t)&suppressing, 0);
            if (suppressing)
            {
                world.heroToggle(m_agentId, m_hotKey);
                return;
            }
        }
        if (DeckBuilderButton())
        {
            const uint32_t record[1] = {m_agentId};
            FrameBroadcastMsg(UI_MSG_OPEN_DECK_BUILDER, (uintptr_t)record, 0);
            return;
        }
        if (FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE))
        {
            if (!m_skillId)
                return;
            if (world.mapKind() == MISSION_MAP_GAME)
            {
                if (m_agentId == world.controlledAgent())
                    world.use(m_agentId, m_hotKey);
                else if (hero)
                {
                    if (world.active(m_agentId, m_hotKey))
                        world.heroCancel(m_agentId, m_hotKey);
                    else
                        world.heroUse(m_agentId, m_hotKey, AvSelectGetTarget());
                }
                return;
            }
        }
        if (!m_skillId)
            return;
        const GmSkillDrag drag = {m_skillId, m_agentId, m_hotKey};
        FrameDragStart(m_frameId, FRAME_MOUSE_BUTTON_LEFT, 0, MOUSE_OP_DRAG_SKILL, &drag, sizeof(drag));
    }

    void OnFrameMouseHover(bool entered) override
    {
        if (DeckBuilderButton())
            return;
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, entered && m_skillId);
    }

    void MouseOverChanged(unsigned frameUnder)
    {
        const unsigned parent = FrameGetParent(m_frameId);
        const bool over = frameUnder && (frameUnder == parent || FrameIsAncestor(parent, frameUnder));
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, over);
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
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, accept);
        if (msg.acceptance)
            *(int32_t*)msg.acceptance = accept ? DROP_EFFECT_ACCEPT : 0;
    }

    void DragLeave() { Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, 0); }

    void Drop(const FrameDragMsg& msg)
    {
        // Drops of another kind are not the slot's.
        if (msg.kind != MOUSE_OP_DRAG_SKILL || !msg.data)
            return;
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED, 0);
        const GmSkillDrag& drag = *(const GmSkillDrag*)msg.data;
        if (!drag.skillId || !drag.agentId || drag.hotKeyIndex > CHAR_SKILL_HOTKEYS_SHOWN ||
            drag.agentId != m_agentId)
            return;
        ReadHotKey();
        if (drag.skillId == m_skillId)
            return;
        const GmSkBarWorld& world = GmSkGetWorld();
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

private:
    bool DeckBuilderButton() const
    {
        return FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) != 0;
    }

    bool Mine(const uint32_t* words) const { return words && m_agentId && words[0] == m_agentId; }

    bool MineSkill(const uint32_t* words) const
    {
        return Mine(words) && m_skillId && words[1] == m_skillId && words[2] == m_skillCopy;
    }

    void Image(uint32_t msg, uintptr_t wparam)
    {
        if (const unsigned image = FrameGetChild(m_frameId, SKILL_SLOT_CHILD_IMAGE))
            FrameSendMsg(image, msg, wparam, 0);
    }

    void SetAgent(uint32_t agent)
    {
        if (agent == m_agentId)
            return;
        m_agentId = agent;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
        Refresh();
        UpdateKeyLabel();
        uint32_t darken = 0;
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_QUERY_DARKEN, (uintptr_t)&darken, 0);
        SetDarkened(darken != 0);
    }

    // The character client's word for the hot key now, which may run ahead of its broadcast.
    void ReadHotKey()
    {
        m_skillId = m_skillCopy = 0;
        if (m_agentId)
            GmSkGetWorld().getHotKey(m_agentId, m_hotKey, &m_skillId, &m_skillCopy);
        if (m_skillId >= SKILLS)
        {
            LogMsg(LOG_ERROR, "Skill slot: hot key %u holds skill %u", m_hotKey, m_skillId);
            m_skillId = m_skillCopy = 0;
        }
    }

    void SendAdrenaline()
    {
        if (m_skillId && GmSkGetWorld().mapKind() == MISSION_MAP_GAME)
        {
            const GmSkImageAdrenaline a = {GmSkGetWorld().adrenaline(m_agentId, m_hotKey),
                                           ConstSkillGetData(m_skillId)->adrenaline};
            Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&a);
        }
        else
            Image(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0);
    }

    void Refresh()
    {
        ReadHotKey();
        const GmSkBarWorld& world = GmSkGetWorld();
        const bool has = m_skillId != 0;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillId);
        SendAdrenaline();
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_HOTKEY_MARK, has && world.disabled(m_agentId, m_hotKey));
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING, has && world.pending(m_agentId, m_hotKey));
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, has && world.active(m_agentId, m_hotKey));
        const GmSkImageTime recharge = GmSkSlotRecharge(
            has ? world.rechargeMs(m_agentId, m_hotKey) : 0, has ? ConstSkillGetData(m_skillId)->recharge : 0);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge);
        Image(GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, !IUsableHere(m_skillId));
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_OVERLAY_FLAG,
              FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE) && has &&
                  world.mapKind() == MISSION_MAP_GAME);
        UpdateTip();
    }

    void UpdateKeyLabel()
    {
        const bool label = FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_USABLE) &&
                           !FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_NO_KEY_LABEL) && m_agentId &&
                           m_agentId == GmSkGetWorld().controlledAgent();
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_ACTION, label ? KEY_USE_SKILL_FIRST + m_hotKey : 0);
    }

    void UpdateTip()
    {
        if (!m_skillId || (PrefGetFlag(PREF_NO_BAR_TIPS) && !FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_ALWAYS_TIP)))
        {
            FrameClearTip(m_frameId);
            return;
        }
        uint32_t flags = 0;
        const GmSkBarWorld& world = GmSkGetWorld();
        if (m_agentId && world.isHero(m_agentId))
            flags = world.disabled(m_agentId, m_hotKey) ? GM_TIP_SKILL_FLAG_SHOW_ENABLE_AI_HINT
                                                         : GM_TIP_SKILL_FLAG_SHOW_KEY_HINT;
        const GmTipSkillCreate record = {m_skillId, flags, 0, m_agentId, 0};
        FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&record, sizeof(record));
        PlaceTip();
    }

    void PlaceTip()
    {
        if (m_modeEdge >= SKILL_BAR_MODE_EDGES || m_modeType >= SKILL_BAR_MODE_TYPES)
            return;
        const GmSkBarLayout& row = *GmSkBarGetLayout(m_modeType, m_modeEdge);
        FrameSetTipPosition(m_frameId, row.tipFlags, row.tipValue, &row.tipOffset);
    }

    void SetDarkened(bool darken)
    {
        darken = darken && DeckBuilderButton();
        if (darken == m_darkened)
            return;
        m_darkened = darken;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, darken);
        const unsigned darkener = FrameGetChild(m_frameId, SKILL_SLOT_CHILD_DARKENER);
        if (!darken)
        {
            ASSERT_TEXT(darkener, "darkenerFrameId");
            FrameDestroy(darkener);
            return;
        }
        ASSERT_TEXT(!darkener, "!darkenerFrameId");
        const unsigned made = FrameCreate(m_frameId, DARKENER_STYLES, SKILL_SLOT_CHILD_DARKENER,
                                          GmSkSlotDarkenerProc, 0, nullptr);
        if (made)
        {
            FrameSetMouseFlags(made, 0, 0xFFFFFFFF);
            FrameSetDepth(made, 2);
        }
    }

    uint32_t m_agentId = 0;
    uint32_t m_hotKey = 0;
    bool m_darkened = false;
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

uintptr_t GmSkSlotDarkenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT && wparam)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 0x1)
            UiAddSolidQuad(hdr.frameId, paint.client, DARKENER_COLOR, 0);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void GmSkSetWorld(const GmSkBarWorld* world)
{
    if (!world)
    {
        s_skWorld = &CHAR_CLI_WORLD;
        return;
    }
    // A world that leaves entries out gets quiet ones: nothing shown, nothing used.
    static GmSkBarWorld s_filled;
    s_filled = *world;
    if (!s_filled.adrenaline)
        s_filled.adrenaline = [](uint32_t, unsigned) { return 0u; };
    if (!s_filled.disabled)
        s_filled.disabled = [](uint32_t, unsigned) { return false; };
    if (!s_filled.pending)
        s_filled.pending = [](uint32_t, unsigned) { return false; };
    if (!s_filled.active)
        s_filled.active = [](uint32_t, unsigned) { return false; };
    if (!s_filled.rechargeMs)
        s_filled.rechargeMs = [](uint32_t, unsigned) { return 0u; };
    if (!s_filled.use)
        s_filled.use = [](uint32_t, unsigned) {};
    if (!s_filled.heroUse)
        s_filled.heroUse = [](uint32_t, unsigned, uint32_t) {};
    if (!s_filled.heroCancel)
        s_filled.heroCancel = [](uint32_t, unsigned) {};
    if (!s_filled.heroToggle)
        s_filled.heroToggle = [](uint32_t, unsigned) {};
    if (!s_filled.mission)
        s_filled.mission = [] { return 0u; };
    if (!s_filled.deckSeed)
        s_filled.deckSeed = [] { return 0u; };
    if (!s_filled.postChat)
        s_filled.postChat = [](const uint16_t*, unsigned) {};
    s_skWorld = &s_filled;
}

const GmSkBarWorld& GmSkGetWorld()
{
    return *s_skWorld;
}

void GmSkSetUsableHereProc(GmSkUsableHereProc proc)
{
    s_usableHere = proc;
}

GmSkImageTime GmSkSlotRecharge(uint32_t remainingMs, uint32_t skillRechargeSeconds)
{
    if (!remainingMs)
        return {0, 0};
    if (remainingMs == RECHARGE_ENDLESS)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return {inf, inf};
    }
    const float remaining = (float)remainingMs / 1000;
    float total = skillRechargeSeconds == RECHARGE_ENDLESS ? remaining : (float)skillRechargeSeconds;
    if (total < remaining)
        total = remaining;
    return {remaining, total};
}

uint32_t GmSkSlotCopiesAllowed(uint32_t agent, uint32_t skill)
{
    const GmSkBarWorld& world = GmSkGetWorld();
    if (agent == world.controlledAgent())
    {
        uint32_t copies = world.copiesOwned(skill);
        const uint32_t mission = world.mission();
        if (ConstSealedDeckIsDeckMission(mission))
        {
            const ConstSkillData* row = ConstSkillGetData(skill);
            const bool elite = (row->flags & SKILL_FLAG_ELITE) != 0;
            const uint32_t seed = world.deckSeed();
            if (seed && (ConstSealedDeckContains(skill, seed, row->profession, elite) ||
                         ConstSealedDeckContains(skill, seed, 0, elite)))
                copies = 1;
        }
        if (mission >= FREE_DECK_MISSION_FIRST && mission <= FREE_DECK_MISSION_LAST)
            copies = 1;
        return copies;
    }
    if (world.isHero(agent))
    {
        if (!world.heroUnlocked(skill))
        {
            LogMsg(LOG_ERROR, "Skill slot: skill %u is not unlocked for heroes", skill);
            return 0;
        }
        return 1;
    }
    return 0;
}

bool GmSkSlotPlaceSkill(uint32_t agent, unsigned hotKey, uint32_t skill)
{
    const GmSkBarWorld& world = GmSkGetWorld();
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

    const uint32_t copies = GmSkSlotCopiesAllowed(agent, skill);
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
            {
                world.setHotKey(agent, k, 0, 0);
                const uint32_t removed = bar[k];
                if (removed && (ConstSkillGetData(removed)->flags & SKILL_FLAG_LIMITED))
                    world.postChat(TextEncodeStringArgs(SKILL_SLOT_LIMITED_TEXT,
                                                        (unsigned)TEXT_PARAM_CODED_FIRST,
                                                        TextEncodeString(ConstSkillGetData(removed)->name), 0u),
                                   SKILL_SLOT_CHAT_CHANNEL);
            }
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
    else if (hdr.msgId == FRAME_MSG_DRAG_TARGET && !wparam && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<CGmSkillSlot>(hdr)->DragLeave();
    else if (hdr.msgId == FRAME_MSG_MOUSE_OVER_CHANGED && hdr.param && *hdr.param && wparam &&
             FrameTestStyles(hdr.frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        UiCtlInstance::Ptr<CGmSkillSlot>(hdr)->MouseOverChanged(*(const uint32_t*)wparam);
    return UiCtlInstance::FrameProc<CGmSkillSlot>(hdr, wparam, lparam);
}
