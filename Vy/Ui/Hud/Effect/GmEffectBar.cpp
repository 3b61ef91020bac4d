// The effect bar: its agent, its icons by the character client's messages, their order and
// layout.
#include "Vy/Ui/Hud/Effect/GmEffectLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Hud/GmEffectFloater.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <vector>

void GmEffectPopIn(unsigned icon, uint32_t imageCode, uint32_t floaterCode, int32_t depth, HGrModel model,
                   const Rect& rect)
{
    // No picture yet (its file still loading): nothing to pop in.
    if (!model || FrameGetChild(icon, floaterCode))
    {
        HandleCloseSafe(model);
        return;
    }
    if (const unsigned image = FrameGetChild(icon, imageCode))
        FrameShow(image, false);
    GmFloaterCreate create;
    GmFloaterMonitorCreate(model, rect, FrameTestStyles(icon, GM_EFFECT_ICON_STYLE_SMALL) != 0, &create);
    const unsigned floater =
        FrameCreate(icon, 0x1080, floaterCode, GmEffectFloaterProc, (uintptr_t)&create, nullptr);
    HandleCloseSafe(model);
    if (!floater)
        return;
    FrameSetMouseFlags(floater, 0, 0xFFFFFFFF);
    FrameSetDepth(floater, depth);
    const Rect client = FrameGetClientRect(icon);
    FrameSetRect(floater, {0, 0}, {client.x1 - client.x0, client.y1 - client.y0});
}

void GmEffectPopInDone(unsigned icon, uint32_t imageCode, uint32_t floaterCode)
{
    if (const unsigned image = FrameGetChild(icon, imageCode))
        FrameShow(image, true);
    if (const unsigned floater = FrameGetChild(icon, floaterCode))
        FrameDestroy(floater);
}

void GmEffectPlaceTip(unsigned icon, uint32_t positionFlags)
{
    uint32_t flags = 0, value = 0;
    GmEffectGetTipPlacement(positionFlags, &flags, &value);
    const Vec2 anchor = {0, 0};
    FrameSetTipPosition(icon, flags, value, &anchor);
}

void GmEffectFillChildren(unsigned icon, float width, float height)
{
    for (unsigned child = FrameGetRelative(icon, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(icon, FRAME_REL_NEXT_SIBLING, child))
        FrameSetRect(child, {0, 0}, {width, height});
}

namespace
{

bool IIsIcon(uint32_t code)
{
    return code >= GM_EFFECT_CODE_MISSION && code < GM_EFFECT_CODE_UPKEEP_TERM;
}

class CGmEffect : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        const bool upkeepBar = FrameTestStyles(m_frameId, GM_EFFECT_STYLE_UPKEEP) != 0;
        switch (hdr.msgId)
        {
            case GM_EFFECT_MSG_SET_AGENT: SetAgent((uint32_t)wparam); return true;
            case GM_EFFECT_MSG_SET_ICON_SIZE:
                if (wparam && *(const float*)wparam != m_iconSize)
                {
                    m_iconSize = *(const float*)wparam;
                    FrameRequestLayout(m_frameId);
                    FrameRequestParentLayout(m_frameId);
                }
                return true;
            case GM_EFFECT_UI_COUNTER:
                if (wparam && !upkeepBar && m_agentId && ((const uint32_t*)wparam)[0] == m_agentId)
                    UpdateCounter();
                return true;
            case GM_EFFECT_UI_MORALE:
                if (wparam && !upkeepBar && m_agentId && ((const uint32_t*)wparam)[0] == m_agentId)
                    UpdateMorale();
                return true;
            case GM_EFFECT_UI_BUFF_ADDED:
            {
                const uintptr_t* words = (const uintptr_t*)wparam;
                if (words && words[1] && !upkeepBar && m_agentId && words[0] == m_agentId)
                    AddSkillEffect(*(const BuffTarget*)words[1]);
                return true;
            }
            case GM_EFFECT_UI_UPKEEP_ADDED:
            {
                const uintptr_t* words = (const uintptr_t*)wparam;
                if (words && words[1] && upkeepBar && m_agentId && words[0] == m_agentId)
                    AddUpkeep((const BuffSource*)words[1]);
                return true;
            }
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_COUNTER);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_MORALE);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_BUFF_ADDED);
        FrameRegisterMsg(m_frameId, GM_EFFECT_UI_UPKEEP_ADDED);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        if (!IIsIcon(notify.childCode))
            return;
        if (notify.notifyId == GM_EFFECT_NOTIFY_CHANGED)
            Activate(notify.childId, notify.childCode);
        else if (notify.notifyId == GM_EFFECT_NOTIFY_GONE)
        {
            FrameDestroy(notify.childId);
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        if (FrameTestStyles(m_frameId, GM_EFFECT_STYLE_FILL))
            msg->result = {msg->availableWidth, msg->availableHeight};
        else
            msg->result = GmEffectMeasureIcons(msg->availableWidth, msg->availableHeight, m_iconSize, IconCount());
    }

    // The screen-position flags from where the bar lies: the layout starts in the screen's
    // nearest corner and the icons' tooltips open towards the middle.
    void OnFramePlace(const FrameMsgMoved&) override
    {
        const Rect outer = FrameGetOuterRect(m_frameId);
        const Vec2 screen = FrameGetScreenDims();
        const uint32_t flags =
            GmEffectPositionFlags({(outer.x0 + outer.x1) / 2, (outer.y0 + outer.y1) / 2},
                                  {outer.x1 - outer.x0, outer.y1 - outer.y0}, {0, 0, screen.x, screen.y});
        if (flags == m_positionFlags)
            return;
        m_positionFlags = flags;
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            if (IIsIcon(FrameGetChildCode(child)))
                FrameSendMsg(child, GM_EFFECT_ICON_MSG_PLACEMENT, m_positionFlags, 0);
        FrameRequestLayout(m_frameId);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        std::vector<unsigned> icons;
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            if (IIsIcon(FrameGetChildCode(child)))
                icons.push_back(child);
        std::vector<Rect> rects;
        GmEffectLayoutIcons(layout.clientWidth, layout.clientHeight, m_iconSize, m_positionFlags,
                        (unsigned)icons.size(), &rects);
        for (size_t i = 0; i < icons.size(); ++i)
            FrameSetRect(icons[i], {rects[i].x0, rects[i].y0},
                         {rects[i].x1 - rects[i].x0, rects[i].y1 - rects[i].y0});
    }

private:
    const GmEffectWorld& World() const { return GmEffectWorldGet(); }

    unsigned IconCount() const
    {
        unsigned count = 0;
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            count += IIsIcon(FrameGetChildCode(child));
        return count;
    }

    void SetAgent(uint32_t agent)
    {
        if (agent == m_agentId)
            return;
        FrameDestroyChildren(m_frameId);
        m_agentId = agent;
        if (!agent)
            return;
        const GmEffectWorld& world = World();
        unsigned cursor = 0;
        if (FrameTestStyles(m_frameId, GM_EFFECT_STYLE_UPKEEP))
        {
            while (const BuffSource* source = world.enumUpkeeps(agent, &cursor))
                AddUpkeep(source);
            return;
        }
        UpdateCounter();
        UpdateMorale();
        while (const BuffTarget* buff = world.enumEffects(agent, &cursor))
            AddSkillEffect(*buff);
    }

    void UpdateCounter()
    {
        if (World().counter(m_agentId) && !FrameGetChild(m_frameId, GM_EFFECT_CODE_COUNTER))
        {
            const uint32_t create = m_agentId;
            CreateIcon(GM_EFFECT_CODE_COUNTER, GmEffectCounterIconProc, (uintptr_t)&create);
        }
    }

    void UpdateMorale()
    {
        if (World().morale(m_agentId) != 100 && !FrameGetChild(m_frameId, GM_EFFECT_CODE_MORALE))
        {
            const uint32_t create = m_agentId;
            CreateIcon(GM_EFFECT_CODE_MORALE, GmEffectMoraleIconProc, (uintptr_t)&create);
        }
    }

    // Server records: a skill outside the table or past the icons' codes is dropped.
    void AddSkillEffect(const BuffTarget& buff)
    {
        uint32_t type = 0;
        if (!buff.skill || buff.skill >= GM_EFFECT_CODE_SKILL_TERM - GM_EFFECT_CODE_SKILL_FIRST ||
            !World().skillType(buff.skill, &type))
        {
            LogMsg(LOG_ERROR, "GmEffect: effect of unknown skill %u (buff %u) on agent %u dropped", buff.skill,
                   buff.buffId, m_agentId);
            return;
        }
        if (buff.skill == GM_EFFECT_MISSION_SKILL)
        {
            if (!FrameGetChild(m_frameId, GM_EFFECT_CODE_MISSION))
            {
                const uint32_t create = m_agentId;
                CreateIcon(GM_EFFECT_CODE_MISSION, GmEffectMissionIconProc, (uintptr_t)&create);
            }
        }
        else if (!FrameGetChild(m_frameId, GM_EFFECT_CODE_SKILL_FIRST + buff.skill))
        {
            const GmEffectSkillIconCreate create = {m_agentId, buff.skill};
            if (const unsigned icon =
                    CreateIcon(GM_EFFECT_CODE_SKILL_FIRST + buff.skill, GmEffectSkillIconProc, (uintptr_t)&create))
                FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ADD_BUFF, (uintptr_t)&buff, 0);
        }
        if (type != 8)
            World().helpGuideAddSkill(buff.skill);
    }

    void AddUpkeep(const BuffSource* source)
    {
        uint32_t type = 0;
        if (!source->buffId || source->buffId >= GM_EFFECT_CODE_UPKEEP_TERM - GM_EFFECT_CODE_UPKEEP_FIRST ||
            !World().skillType(source->skill, &type))
        {
            LogMsg(LOG_ERROR, "GmEffect: upkeep %u of skill %u by agent %u dropped", source->buffId, source->skill,
                   m_agentId);
            return;
        }
        const uint32_t code = GM_EFFECT_CODE_UPKEEP_FIRST + source->buffId;
        if (FrameGetChild(m_frameId, code))
        {
            LogMsg(LOG_ERROR, "GmEffect: upkeep %u of agent %u shown already", source->buffId, m_agentId);
            return;
        }
        const GmEffectUpkeepIconCreate create = {m_agentId, source};
        CreateIcon(code, GmEffectUpkeepIconProc, (uintptr_t)&create);
    }

    unsigned CreateIcon(uint32_t code, ::FrameProc proc, uintptr_t param)
    {
        ASSERT_TEXT(!FrameGetChild(m_frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
        const uint32_t styles = FrameTestStyles(m_frameId, GM_EFFECT_STYLE_SMALL_ICONS) ? 0x1300 : 0x300;
        const unsigned icon = FrameCreate(m_frameId, styles, code, proc, param, nullptr);
        if (!icon)
            return 0;
        FrameSetDepth(icon, (int32_t)m_depth++);
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_PLACEMENT, m_positionFlags, 0);
        FrameSetUserData(icon, GM_EFFECT_GROUP_UNSORTED);
        FrameReorder(icon, 1, 0);
        Activate(icon, code);
        return icon;
    }

    uint32_t GroupOf(uint32_t code)
    {
        switch (code)
        {
            case GM_EFFECT_CODE_MISSION: return 0;
            case GM_EFFECT_CODE_MORALE: return 1;
            case GM_EFFECT_CODE_COUNTER: return 2;
            default: break;
        }
        if (code >= GM_EFFECT_CODE_UPKEEP_FIRST)
            return 3;
        const uint32_t skill = code - GM_EFFECT_CODE_SKILL_FIRST;
        uint32_t type = 0;
        World().skillType(skill, &type);
        const uint32_t group = GmEffectSkillTypeGroup(type);
        if (group == GM_EFFECT_GROUP_UNSORTED)
            LogMsg(LOG_ERROR,
                   "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. "
                   "(Skill: %u) \n PLEASE REPORT THIS ERROR IN THE FORUMS!",
                   type, skill);
        return group;
    }

    // Sorts the icon in after every icon of its group, then plays its pop-in on top.
    void Activate(unsigned icon, uint32_t code)
    {
        bool changed = false;
        uint32_t group = (uint32_t)FrameGetUserData(icon);
        if (group == GM_EFFECT_GROUP_UNSORTED)
        {
            group = GroupOf(code);
            FrameSetUserData(icon, group);
            changed = true;
        }
        unsigned before = 0;
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            if (child != icon && FrameGetChildCode(child) < GM_EFFECT_CODE_UPKEEP_TERM &&
                (uint32_t)FrameGetUserData(child) > group)
            {
                before = child;
                break;
            }
        if (before != FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, icon))
        {
            FrameReorder(icon, 1, before);
            FrameRequestLayout(m_frameId);
        }
        else if (!changed)
            return;
        FrameSendMsg(icon, GM_EFFECT_ICON_MSG_ACTIVATE, 0, 0);
        FrameSetDepth(icon, (int32_t)m_depth++);
    }

    uint32_t m_agentId = 0;
    float m_iconSize = GM_EFFECT_DEFAULT_ICON_SIZE;
    uint32_t m_depth = 0;
    uint32_t m_positionFlags = 0;
};

} // namespace

uintptr_t GmEffectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmEffect>(hdr, wparam, lparam);
}
