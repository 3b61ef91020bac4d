// The skill progress control and its art flashes.
#include "Vy/Ui/Controls/GmCtlSkProgress.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"

#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlSlider.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

constexpr uint32_t BAR_STYLES = 256;
// Width over height from which the bar goes beside the icon instead of above or below it.
constexpr float WIDE_ASPECT = 1.2f;
constexpr uint32_t BAR_SKIN_PLAIN = 0, BAR_SKIN_EFFECT = 2, BAR_SKIN_RUNNING = 3;
constexpr uint32_t BAR_MSG_SET_LABEL = 90;
constexpr uint32_t NOTIFY_CLICK = 5, NOTIFY_OWNER_CLICK = 8;

// What Flash needs for one kind of flash. The child code doubles as its identity: a new flash
// replaces a running one with the same code, while different codes can overlap.
struct IFlashRow
{
    uint32_t child;
    uint32_t art;
    float fadeIn, opacity, fadeOut;
    int32_t depth;
};

const IFlashRow FLASH_EFFECT = {GM_SKPROGRESS_CHILD_FLASH_EFFECT, 155927, 0.2f, 0.8f, 1.1f, 4};
const IFlashRow FLASH_STOP = {GM_SKPROGRESS_CHILD_FLASH_STOP, 155929, 0.2f, 1.0f, 0.7f, 3};
const IFlashRow FLASH_STOP_GLOW = {GM_SKPROGRESS_CHILD_FLASH_STOP_GLOW, 155931, 1.3f, 0.7f, 2.5f, 2};

// Passed by address as the create parameter; the art frame copies what it needs later while it is
// being created, so the struct may live on the caller's stack.
struct IArtCreate
{
    uint32_t art;
    float fadeIn, opacity, fadeOut;
};

// A piece of art that runs by itself: creation starts the fade in, a timer set to the same length
// starts the fade out, and that fade destroys the frame. Its creator need not clean it up.
class CGmSkProgressArt : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const IArtCreate* create = (const IArtCreate*)createParam;
        ASSERT_TEXT(create, "msg.createParam");
        ASSERT_TEXT(create->art, "createParam.artworkStaticFilename");
        m_art = create->art;
        m_fadeOut = create->fadeOut;
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameFadeOpacity(m_frameId, 0, create->opacity, create->fadeIn, FRAME_FADE_FROM_SOURCE);
        // An infinite fade out means no timer, so the art stays at its opacity until something
        // else destroys it.
        if (!std::isinf(m_fadeOut))
            FrameSetTimer(m_frameId, 0, create->fadeIn);
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        // Starts from the opacity reached so far, so there is no jump if the fade in isn't quite
        // at its target when the timer fires.
        if (timer.timerId == 0)
            FrameFadeOpacity(m_frameId, FrameGetOpacity(m_frameId), 0, m_fadeOut, FRAME_FADE_DESTROY);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & 0x20)
            UiAddNineGridRect(m_frameId, paint.client, {8, 4, 8, 4}, m_art, {16, 16}, UI_ART_OP,
                              UI_ART_FLAGS, 5);
    }

private:
    uint32_t m_art = 0;
    float m_fadeOut = 0;
};

// Joins a skill's icon, its progress bar and short flashes over the icon. Messages from the owner
// drive the bar and the flashes; children are looked up by code each time and skipped when absent,
// which is how the bar-only style works without an icon.
class CGmSkProgressCtl : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        const unsigned bar = FrameGetChild(m_frameId, GM_SKPROGRESS_CHILD_BAR);
        switch (hdr.msgId)
        {
            case SKILL_PROGRESS_MSG_COMPLETE:
            case SKILL_PROGRESS_MSG_COMPLETE_INSTANT:
                Flash(FLASH_EFFECT);
                if (bar)
                {
                    FrameSendMsg(bar, UI_PROGRESS_MSG_ACTION_SKIN, BAR_SKIN_EFFECT, 0);
                    FrameSendMsg(bar, UI_PROGRESS_MSG_PULSE1, 0, 0);
                    // The instant form doesn't wait for the bar to run out: the rate is set to 0
                    // first, so that nothing moves the bar after the two values are set. The plain
                    // form leaves the rate as it was.
                    if (hdr.msgId == SKILL_PROGRESS_MSG_COMPLETE_INSTANT)
                    {
                        CtlProgressSetRate(bar, 0);
                        FrameSendMsg(bar, 88, 1, 0);
                        FrameSendMsg(bar, 86, 1, 0);
                    }
                }
                return true;
            case SKILL_PROGRESS_MSG_INTERRUPT:
                if (bar)
                    CtlProgressSetRate(bar, 0);
                Flash(FLASH_STOP);
                // Both stop flashes run together, as they have different child codes; the glow
                // fades more slowly and has the lower depth value.
                Flash(FLASH_STOP_GLOW);
                if (bar)
                {
                    FrameSendMsg(bar, UI_PROGRESS_MSG_ACTION_SKIN, BAR_SKIN_PLAIN, 0);
                    FrameSendMsg(bar, UI_PROGRESS_MSG_PULSE0, 0, 0);
                }
                return true;
            case SKILL_PROGRESS_MSG_GET_SKILL:
                ASSERT_TEXT(lparam, "skillId");
                *(uint32_t*)lparam = m_skillId;
                return true;
            case SKILL_PROGRESS_MSG_SET_SKILL: SetSkill((uint32_t)wparam); return true;
            // wparam is the address of a float with the duration in seconds, read during the call.
            case SKILL_PROGRESS_MSG_START:
                ASSERT_TEXT(wparam, "ptr");
                if (bar)
                {
                    // Negative durations become 0, and so does NaN, because std::max keeps its
                    // first argument when the comparison fails.
                    const float seconds = std::max(0.0f, *(const float*)wparam);
                    // The range is in milliseconds, matching the rate of 1000 below: 2.5 seconds
                    // give 2500. Rounding up keeps a tiny positive duration from becoming 0, and
                    // the cap of 1e6 seconds gives 1e9, which still fits in 32 bits.
                    const float range = std::ceil(std::min(seconds, 1e6f) * 1000);
                    FrameSendMsg(bar, 88, (uint32_t)range, 0);
                    FrameSendMsg(bar, 86, 0, 0);
                    CtlProgressSetRate(bar, 1000);
                    FrameSendMsg(bar, UI_PROGRESS_MSG_ACTION_SKIN, BAR_SKIN_RUNNING, 0);
                }
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        if (!BarOnly())
        {
            const unsigned icon = FrameCreate(m_frameId, 0, GM_SKPROGRESS_CHILD_ICON, GmCtlSkImageProc, 0, nullptr);
            if (icon)
                FrameSetDepth(icon, 1);
        }
        const unsigned bar = FrameCreate(m_frameId, BAR_STYLES, GM_SKPROGRESS_CHILD_BAR,
                                         UiCtlProgressActionProc, 0, nullptr);
        if (bar)
        {
            FrameSetDepth(bar, 0);
            FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
            FrameSendMsg(bar, UI_PROGRESS_MSG_ACTION_SKIN, BAR_SKIN_RUNNING, 0);
        }
    }

    void OnFramePlace(const FrameMsgMoved&) override
    {
        const Rect r = FrameGetOuterRect(m_frameId);
        // Compares the control's centre with the middle of the screen: at a screen height of 768,
        // a centre at 100 counts as lower. A new layout is requested only when the half changes,
        // as moves within one half leave the arrangement alone.
        const bool lower = (r.y0 + r.y1) / 2 < FrameGetScreenDims().y / 2;
        if (lower != m_lowerHalf)
        {
            m_lowerHalf = lower;
            FrameRequestLayout(m_frameId);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const unsigned bar = FrameGetChild(m_frameId, GM_SKPROGRESS_CHILD_BAR);
        const float barHeight = bar ? FrameMeasureUnbounded(bar).y : 0;
        Rect icon, barRect;
        GmSkProgressLayout(layout.clientWidth, layout.clientHeight, barHeight, !BarOnly(), m_lowerHalf,
                           &icon, &barRect);
        if (const unsigned child = FrameGetChild(m_frameId, GM_SKPROGRESS_CHILD_ICON))
        {
            FrameSetRect(child, {icon.x0, icon.y0}, {icon.x1 - icon.x0, icon.y1 - icon.y0});
            const Vec2 origin = {0, 0};
            FrameSetTipPosition(child, 3, m_lowerHalf ? 3 : 10, &origin);
        }
        if (bar)
            FrameSetRect(bar, {barRect.x0, barRect.y0}, {barRect.x1 - barRect.x0, barRect.y1 - barRect.y0});
        // Relies on the flash codes being consecutive, with the effect first and the stop glow
        // last. Flashes get the icon's rectangle, so they cover it exactly.
        for (uint32_t code = GM_SKPROGRESS_CHILD_FLASH_EFFECT; code <= GM_SKPROGRESS_CHILD_FLASH_STOP_GLOW; ++code)
            if (const unsigned flash = FrameGetChild(m_frameId, code))
                FrameSetRect(flash, {icon.x0, icon.y0}, {icon.x1 - icon.x0, icon.y1 - icon.y0});
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // A click from any child reaches the parent under the owner's code, while the extended
        // notification passes through from the bar alone.
        if (notify.notifyId == NOTIFY_CLICK)
            FrameNotifyParent(m_frameId, NOTIFY_OWNER_CLICK, notify.wparam, notify.lparam);
        else if (notify.childCode == GM_SKPROGRESS_CHILD_BAR && notify.notifyId == FRAME_NOTIFY_EX)
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, notify.wparam, notify.lparam);
    }

private:
    bool BarOnly() const { return FrameTestStyles(m_frameId, GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY) != 0; }

    // The range check comes before the skill is stored or its data read, so a bad id leaves the
    // old skill, icon and label in place. Skill 0 clears the label.
    void SetSkill(uint32_t skill)
    {
        if (skill == m_skillId)
            return;
        if (skill >= SKILLS)
        {
            LogMsg(LOG_ERROR, "Skill progress: no skill %u", skill);
            return;
        }
        m_skillId = skill;
        if (const unsigned icon = FrameGetChild(m_frameId, GM_SKPROGRESS_CHILD_ICON))
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
        if (const unsigned bar = FrameGetChild(m_frameId, GM_SKPROGRESS_CHILD_BAR))
            FrameSendMsg(bar, BAR_MSG_SET_LABEL,
                         skill ? (uintptr_t)TextEncodeString(ConstSkillGetData(skill)->name) : 0, 0);
    }

    void Flash(const IFlashRow& row)
    {
        if (BarOnly())
            return;
        // Destroying the running flash restarts the effect from its beginning and keeps the child
        // code unique under this control.
        if (const unsigned old = FrameGetChild(m_frameId, row.child))
            FrameDestroy(old);
        const IArtCreate create = {row.art, row.fadeIn, row.opacity, row.fadeOut};
        const unsigned flash = FrameCreate(m_frameId, 0, row.child, GmCtlSkProgressArtProc,
                                           (uintptr_t)&create, nullptr);
        if (flash)
        {
            FrameSetDepth(flash, row.depth);
            // The new frame gets its rectangle from OnFrameLayout, so without this request it
            // would not be placed over the icon.
            FrameRequestLayout(m_frameId);
        }
    }

    uint32_t m_skillId = 0;
    bool m_lowerHalf = false;
};

} // namespace

// The icon is a square of the smaller side m. With w 200, h 50 and a bar height of 20, m is 50 and
// the bar is {50, 15, 200, 35}, beside the icon and centred. With 50 by 50 and a bar height of 10
// it lies outside the client area, towards the middle of the screen: {0, 50, 50, 60} in the lower
// half, {0, -10, 50, 0} in the upper.
void GmSkProgressLayout(float w, float h, float barHeight, bool iconShown, bool lowerHalf, Rect* icon,
                        Rect* bar)
{
    const float m = iconShown ? std::min(w, h) : 0;
    *icon = {0, h - m, m, h};
    // The height is tested first to avoid dividing by 0; a control without height takes the
    // stacked arrangement.
    if (h > 0 && w / h >= WIDE_ASPECT)
    {
        // A bar taller than the control is cut to its height, so y can't become negative.
        const float bh = std::min(barHeight, h);
        const float y = (h - bh) / 2;
        *bar = {m, y, w, y + bh};
    }
    else if (!lowerHalf)
        *bar = {0, h - m - barHeight, m, h - m};
    else
        *bar = {0, h, m, h + barHeight};
}

uintptr_t GmCtlSkProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkProgressCtl>(hdr, wparam, lparam);
}

uintptr_t GmCtlSkProgressArtProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmSkProgressArt>(hdr, wparam, lparam);
}
