// The upkeep tooltip.
#include "Vy/Ui/Hud/GmUpkeepTip.h"

#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Shows three stacked lines of text for one upkeep effect. The caller's record is read and turned
// into text children during create and is not kept, so the lines do not follow later changes.
// Measuring adds up the heights of child codes 0 to 2 and layout hands out strips from the top in
// the same order, so code order is line order.
constexpr uint32_t UPKEEP_TEXT_STYLES = 0x300;
constexpr uint32_t UPKEEP_CLASS_FLAGS = 0x20;

// The coded text itself is the create parameter, with no record around it. If the child cannot be
// made, its line is left out and measuring and layout pass over it.
void IUpkeepText(unsigned tip, uint32_t code, const uint16_t* coded, uint32_t color)
{
    const unsigned text =
        FrameCreate(tip, UPKEEP_TEXT_STYLES, code, CtlTextProc, (uintptr_t)coded, nullptr);
    if (!text)
        return;
    FrameSetTextStyle(text, 0);
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, color, 0);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
}

void IUpkeepCreate(unsigned tip, const GmUpkeepTipCreate* create)
{
    ASSERT_TEXT(create, "msg.createParam");
    FrameSetMouseFlags(tip, 0, 0xFFFFFFFF);
    const uint16_t* skillName = nullptr;
    if (create->skillId < SKILLS)
        skillName = TextEncodeString(ConstSkillGetData(create->skillId)->name);
    else
    {
        LogMsg(LOG_ERROR, "Upkeep tooltip: no skill %u", create->skillId);
        skillName = TextEncodeString(1);
    }
    IUpkeepText(tip, GM_UPKEEP_TIP_CHILD_SKILL, skillName, GM_UPKEEP_TIP_SKILL_COLOR);
    // Agent 0 is settled before AvCharExists is asked, and the name is fetched only once a view is
    // known to exist.
    const uint16_t* target = create->targetAgent && AvCharExists(create->targetAgent)
                                 ? CharCliAgentGetName(create->targetAgent)
                                 : TextEncodeString(GM_UPKEEP_TIP_NO_TARGET);
    IUpkeepText(tip, GM_UPKEEP_TIP_CHILD_TARGET, target, 0xFFFFFFFF);
    IUpkeepText(tip, GM_UPKEEP_TIP_CHILD_CAPTION, TextEncodeString(GM_UPKEEP_TIP_CAPTION),
                0xFFFFFFFF);
}

void IUpkeepLayout(unsigned tip, const FrameMsgLayout& layout)
{
    // y grows upward, so lines are set from the client height down: a height of 60 with lines of
    // 20, 18 and 16 puts them at y 40, 22 and 6.
    float top = layout.clientHeight;
    for (uint32_t code = 0; code < 3; ++code)
        if (const unsigned child = FrameGetChild(tip, code))
        {
            const Vec2 size = FrameMeasure(child, {layout.clientWidth, std::max(0.0f, top)});
            FrameSetRect(child, {0, top - size.y}, {layout.clientWidth, size.y});
            top -= size.y;
        }
}

Vec2 IUpkeepMeasure(unsigned tip, const FrameMsgMeasure& msg)
{
    Vec2 total = {0, 0};
    for (uint32_t code = 0; code < 3; ++code)
        if (const unsigned child = FrameGetChild(tip, code))
        {
            // An offered height of 0 is passed on as 0, while a positive one shrinks by the lines
            // already counted. The floor keeps a used-up offer from becoming that 0: with 40
            // offered and two lines of 20, the third is offered 0.01.
            const Vec2 size = FrameMeasure(
                child, {msg.availableWidth, msg.availableHeight > 0
                                                ? std::max(0.01f, msg.availableHeight - total.y)
                                                : 0});
            total = {std::max(total.x, size.x), total.y + size.y};
        }
    return total;
}

} // namespace

uintptr_t GmUpkeepInfoProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = UiCtlTipFrameProc;
            msg->baseFlags |= UPKEEP_CLASS_FLAGS;
            return 0;
        }
        case FRAME_MSG_CREATE:
            IUpkeepCreate(hdr.frameId,
                          (const GmUpkeepTipCreate*)(wparam ? *(const uintptr_t*)wparam : 0));
            break;
        case FRAME_MSG_LAYOUT: IUpkeepLayout(hdr.frameId, *(const FrameMsgLayout*)wparam); break;
        case FRAME_MSG_MEASURE:
        {
            // Default handling goes first, so the summed size replaces whatever it stored, while
            // its return value is kept.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = IUpkeepMeasure(hdr.frameId, *msg);
            return result;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
