// The skill effect icon (every instance of one skill on the bar's agent, its timer, blinking and
// dimming) and the upkeep icon (one enchantment the agent keeps up).
#include "Vy/Ui/Hud/Effect/GmEffectLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Hud/GmEffectFloater.h"
#include "Vy/Ui/Hud/GmTipSkill.h"
#include "Vy/Ui/Hud/GmUpkeepTip.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"

namespace
{

constexpr uint32_t SKILL_IMAGE_STYLES = 4224;
constexpr uint32_t SKILL_CALL_BY_KIND = 2854; // called out as kind 8, not by its skill
constexpr uint32_t SELECT_FLAGS = 6;          // due to a click, without interacting
constexpr uint32_t SELECT_FLAG_DOUBLE = 1;

class CGmEffectSkillIcon : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_EFFECT_ICON_MSG_ACTIVATE: PopIn(); return true;
            case GM_EFFECT_ICON_MSG_PLACEMENT: GmEffectPlaceTip(m_frameId, (uint32_t)wparam); return true;
            case GM_EFFECT_ICON_MSG_ADD_BUFF:
            {
                const BuffTarget* buff = (const BuffTarget*)wparam;
                ASSERT_TEXT(buff && buff->skill == m_skillId, "targetBuff.skill == m_skillId");
                AddBuff(*buff);
                return true;
            }
            case GM_EFFECT_UI_BUFF_ADDED:
            {
                const uintptr_t* words = (const uintptr_t*)wparam;
                if (words && words[1] && words[0] == m_agentId && ((const BuffTarget*)words[1])->skill == m_skillId)
                    AddBuff(*(const BuffTarget*)words[1]);
                return true;
            }
            case GM_EFFECT_UI_BUFF_CHANGED:
            {
                struct IChanged
                {
                    uint32_t buffId, level;
                    float duration;
                };
                const IChanged* changed = (const IChanged*)wparam;
                if (changed && m_instances.SetLevel(changed->buffId, changed->level))
                {
                    StartTimer(changed->duration);
                    UpdateTopLevel();
                    FrameNotifyParent(m_frameId, GM_EFFECT_NOTIFY_CHANGED, 0, 0);
                }
                return true;
            }
            case GM_EFFECT_UI_BUFF_REMOVED:
                if (m_instances.Remove((uint32_t)wparam))
                {
                    UpdateTopLevel();
                    if (m_instances.Empty())
                        FrameNotifyParent(m_frameId, GM_EFFECT_NOTIFY_GONE, 0, 0);
                }
                return true;
            case GM_EFFECT_UI_PREF_FLAG:
                if (wparam == GM_EFFECT_PREF_NO_TIPS)
                    UpdateTip();
                (void)lparam;
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const GmEffectSkillIconCreate* create = (const GmEffectSkillIconCreate*)createParam;
        ASSERT_TEXT(create && create->agent, "m_agentId");
        ASSERT_TEXT(create->skill, "m_skillId");
        m_agentId = create->agent;
        m_skillId = create->skill;
        const unsigned image =
            FrameCreate(m_frameId, SKILL_IMAGE_STYLES, GM_EFFECT_SKILL_CHILD_IMAGE, GmCtlSkImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillId, 0);
        UpdateTip();
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_BUFF_ADDED);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_BUFF_CHANGED);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_BUFF_REMOVED);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_PREF_FLAG);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        GmEffectFillChildren(m_frameId, layout.clientWidth, layout.clientHeight);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        if (notify.childCode == GM_EFFECT_SKILL_CHILD_FLOATER && notify.notifyId == GM_FLOATER_NOTIFY_DONE)
            GmEffectPopInDone(m_frameId, GM_EFFECT_SKILL_CHILD_IMAGE, GM_EFFECT_SKILL_CHILD_FLOATER);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        if (m_blink.Tick(tick.step))
            FrameSetOpacity(Image(), m_blink.opacity);
        if (!m_blink.ticking)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != 0)
            return;
        const GmEffectWorld& world = GmEffectWorldGet();
        // The newest instance whose agent is still there.
        const auto& entries = m_instances.Entries();
        for (size_t i = entries.size(); i--;)
            if (entries[i].source && world.agentExists(entries[i].source))
            {
                const uintptr_t select[2] = {SELECT_FLAGS | ((mouse.flags & 1) ? SELECT_FLAG_DOUBLE : 0),
                                             entries[i].source};
                FrameBroadcastMsg(GM_EFFECT_UI_SELECT_AGENT, (uintptr_t)select, 0);
                break;
            }
        if (!world.callKeyDown())
            return;
        if (m_skillId == SKILL_CALL_BY_KIND)
            world.sendCall(8, m_agentId);
        else
            world.sendSkillCall(m_agentId, m_skillId);
    }

    const GmEffectInstances& Instances() const { return m_instances; }

private:
    unsigned Image() const { return FrameGetChild(m_frameId, GM_EFFECT_SKILL_CHILD_IMAGE); }

    void PopIn()
    {
        GmSkImageDragModel picture = {};
        if (const unsigned image = Image())
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL, 0, (uintptr_t)&picture);
        GmEffectPopIn(m_frameId, GM_EFFECT_SKILL_CHILD_IMAGE, GM_EFFECT_SKILL_CHILD_FLOATER, 1, picture.model,
                      picture.rect);
    }

    void AddBuff(const BuffTarget& buff)
    {
        m_instances.Add(buff.buffId, buff.sourceAgent, buff.value);
        if (buff.duration > 0)
        {
            const uint32_t since = GmEffectWorldGet().timeMs() - buff.start; // wraps as the clock does
            const float remaining = buff.duration - (float)since / 1000;
            if (remaining > 0)
                StartTimer(remaining);
        }
        UpdateTopLevel();
        FrameNotifyParent(m_frameId, GM_EFFECT_NOTIFY_CHANGED, 0, 0);
    }

    void StartTimer(float seconds)
    {
        if (!m_blink.Start(seconds))
            return;
        const unsigned image = Image();
        FrameSetOpacity(image, 1);
        const GmSkImageTime time = {seconds, m_blink.total};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS, (uintptr_t)&time, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void UpdateTopLevel()
    {
        const uint32_t top = m_instances.TopLevel();
        if (top == m_topLevel)
            return;
        m_topLevel = top;
        UpdateTip();
    }

    void UpdateTip()
    {
        if (GmEffectWorldGet().prefFlag(GM_EFFECT_PREF_NO_TIPS))
        {
            FrameClearTip(m_frameId);
            return;
        }
        // Power type 2 reads the level, not the agent.
        const GmTipSkillCreate tip = {m_skillId, 0, 2, 0, m_topLevel};
        FrameSetTip(m_frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
    }

    GmEffectInstances m_instances;
    uint32_t m_agentId = 0;
    uint32_t m_skillId = 0;
    uint32_t m_topLevel = 0;
    GmEffectBlink m_blink;
};

class CGmEffectUpkeepIcon : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_EFFECT_ICON_MSG_ACTIVATE:
            {
                GmSkImageDragModel picture = {};
                if (const unsigned image = FrameGetChild(m_frameId, GM_EFFECT_UPKEEP_CHILD_IMAGE))
                    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL, 0, (uintptr_t)&picture);
                GmEffectPopIn(m_frameId, GM_EFFECT_UPKEEP_CHILD_IMAGE, GM_EFFECT_UPKEEP_CHILD_FLOATER, 1,
                              picture.model, picture.rect);
                return true;
            }
            case GM_EFFECT_ICON_MSG_PLACEMENT: GmEffectPlaceTip(m_frameId, (uint32_t)wparam); return true;
            case GM_EFFECT_UI_UPKEEP_REMOVED:
            {
                // Buff ids count per agent: the agent must be the one keeping this upkeep.
                const uint32_t* words = (const uint32_t*)wparam;
                if (words && words[0] == m_sourceAgentId && words[1] == m_source.buffId)
                    FrameNotifyParent(m_frameId, GM_EFFECT_NOTIFY_GONE, 0, 0);
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const GmEffectUpkeepIconCreate* create = (const GmEffectUpkeepIconCreate*)createParam;
        ASSERT_TEXT(create && create->agent && create->source, "m_sourceAgentId");
        ASSERT_TEXT(create->source->buffId, "m_sourceBuff.buffId");
        m_sourceAgentId = create->agent;
        m_source = *create->source;
        const unsigned image = FrameCreate(m_frameId, 128, GM_EFFECT_UPKEEP_CHILD_IMAGE, GmCtlSkImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        FrameSetDepth(image, 0);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_source.skill, 0);
        const GmUpkeepTipCreate tip = {m_source.buffId, m_source.skill, m_source.targetAgent};
        FrameSetTip(m_frameId, 0, GmUpkeepInfoProc, (uintptr_t)&tip, sizeof tip);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_UPKEEP_REMOVED);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        GmEffectFillChildren(m_frameId, layout.clientWidth, layout.clientHeight);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        if (notify.childCode == GM_EFFECT_UPKEEP_CHILD_FLOATER && notify.notifyId == GM_FLOATER_NOTIFY_DONE)
            GmEffectPopInDone(m_frameId, GM_EFFECT_UPKEEP_CHILD_IMAGE, GM_EFFECT_UPKEEP_CHILD_FLOATER);
    }

    void OnFrameMouseUp(const FrameMouseMsg& mouse) override
    {
        if (mouse.button != 0)
            return;
        const GmEffectWorld& world = GmEffectWorldGet();
        if (mouse.flags & 1)
        {
            world.sendUpkeepDrop(m_source.buffId);
            return;
        }
        if (m_source.targetAgent && world.agentExists(m_source.targetAgent))
            world.setTarget(m_source.targetAgent);
        if (world.callKeyDown())
            world.sendUpkeepCall(m_sourceAgentId, m_source.buffId);
    }

private:
    uint32_t m_sourceAgentId = 0;
    BuffSource m_source = {};
};

} // namespace

uintptr_t GmEffectSkillIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmEffectSkillIcon>(hdr, wparam, lparam);
}

uintptr_t GmEffectUpkeepIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmEffectUpkeepIcon>(hdr, wparam, lparam);
}
