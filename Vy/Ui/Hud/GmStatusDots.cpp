// The agent status dots.
#include "Vy/Ui/Hud/GmStatusDots.h"

#include "Vy/AgentView/AvCharData.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Shows an agent's status as a row of small images, packed from the right. Five hidden children
// are created once: child 0 is the combo mark and children 1 to 4 are dots, each tied to a flag in
// this table. SetAgent reads the current state from the agent view, and broadcasts then update it
// through ShowDots and ShowCombo. Both show or hide children and ask for a new layout of the strip
// and its parent, because the measured width depends on how many are shown. The image lists belong
// to the class and must exist before a strip is created.
const uint32_t DOT_FLAGS[GM_STATUS_DOTS_CHILDREN] = {0, 0x80, 0x2, 0x800, 0x8000};

HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

class CGmStatusDots : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case GM_STATUS_DOTS_MSG_SET_AGENT: SetAgent((uint32_t)wparam); break;
            case UI_MSG_AGENT_STATUS:
            {
                const uint32_t* words = (const uint32_t*)wparam;
                // The words are the agent, its new flags and the bits that changed. A change
                // outside the four dot flags would alter nothing here, so it costs no layout.
                // Agent 0 never matches.
                if (words && words[0] == m_agent && m_agent && (words[2] & GM_STATUS_DOTS_FLAG_MASK))
                    ShowDots(words[1]);
                break;
            }
            case UI_MSG_AGENT_COMBO_CHANGED:
            {
                const uint32_t* words = (const uint32_t*)wparam;
                // Only the strip's own agent moves its mark.
                if (words && m_agent && words[0] == m_agent)
                    ShowCombo(words[1]);
                break;
            }
            // Unhandled messages return before the result is written, so the caller's value stays.
            default: return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        for (unsigned i = 0; i < GM_STATUS_DOTS_CHILDREN; ++i)
        {
            // Child 0 takes cell 0 of the combo list, and child i takes cell i - 1 of the dot
            // list, so child 3 shows cell 2. If the list is missing, the child is created without
            // an image.
            const CtlImageListRec rec = {i ? s_dotImageList : s_comboImageList, i ? i - 1 : 0};
            const unsigned child = FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, i, CtlImageListProc,
                                               rec.imageList ? (uintptr_t)&rec : 0, nullptr);
            if (child)
                FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        }
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_STATUS);
        FrameRegisterMsg(m_frameId, UI_MSG_AGENT_COMBO_CHANGED);
        // Comes after the loop because it shows and hides the children made there.
        SetAgent((uint32_t)createParam);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float s = std::min(GM_STATUS_DOT_SIZE, layout.clientHeight);
        const float y = (layout.clientHeight - s) / 2;
        // Starts at the right edge and steps left for each shown child, so hidden ones leave no
        // gap. In a 48 x 20 strip with children 0, 1 and 3 shown, the side is 16, y is 2, and they
        // land at x 32, 16 and 0.
        float x = layout.clientWidth;
        for (unsigned i = 0; i < GM_STATUS_DOTS_CHILDREN; ++i)
        {
            const unsigned child = FrameGetChild(m_frameId, i);
            if (!child || !FrameIsShown(child))
                continue;
            x -= s;
            FrameSetRect(child, {x, y}, {s, s});
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float s = std::min(GM_STATUS_DOT_SIZE, msg->availableHeight);
        unsigned shown = 0;
        for (unsigned i = 0; i < GM_STATUS_DOTS_CHILDREN; ++i)
            if (const unsigned child = FrameGetChild(m_frameId, i))
                shown += FrameIsShown(child) ? 1 : 0;
        // With nothing shown the width is 0, and the strip takes no room beside the name.
        msg->result = {s * (float)shown, s};
    }

private:
    void Show(unsigned code, bool show)
    {
        if (const unsigned child = FrameGetChild(m_frameId, code))
            FrameShow(child, show);
    }

    void Relayout()
    {
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    void SetAgent(uint32_t agent)
    {
        m_agent = agent;
        // An agent the view doesn't know is treated like no agent: the dots and the mark are
        // hidden, and its state is not read.
        const bool shown = agent && AvCharExists(agent);
        ShowDots(shown ? AvGetFlags(agent) : 0);
        ShowCombo(shown ? AvGetComboStage(agent) : 0);
    }

    void ShowDots(uint32_t flags)
    {
        // Starts at 1 because child 0 has no flag. Flags 0x82 show children 1 and 2 and hide 3 and
        // 4.
        for (unsigned i = 1; i < GM_STATUS_DOTS_CHILDREN; ++i)
            Show(i, (flags & DOT_FLAGS[i]) != 0);
        Relayout();
    }

    void ShowCombo(uint32_t state)
    {
        // A state outside 0 to 3 is logged and handled as 0, so the image index sent below stays
        // within the three marks.
        if (state >= CHAR_COMBO_STATES)
        {
            LogMsg(LOG_ERROR, "Status dots: agent %u has combo state %u", m_agent, state);
            state = 0;
        }
        if (state)
            if (const unsigned mark = FrameGetChild(m_frameId, 0))
                FrameSendMsg(mark, 86, state - 1, 0);
        Show(0, state != 0);
        Relayout();
    }

    uint32_t m_agent = 0;
};

} // namespace

uint32_t GmStatusDotFlag(unsigned child)
{
    // The combo mark gives 0 from the table, and an index past the last child gives 0 as well.
    return child < GM_STATUS_DOTS_CHILDREN ? DOT_FLAGS[child] : 0;
}

uintptr_t GmAgentStatusDotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // The lists must be empty here, which is why shutdown resets both handles after
            // closing them.
            ASSERT_TEXT(!s_dotImageList, "!s_dotImageList");
            ASSERT_TEXT(!s_comboImageList, "!s_comboImageList");
            s_dotImageList = UiImageListCreate(GM_STATUS_DOT_ART, 2, 7, 18, {16, 16}, {32, 32}, 4);
            s_comboImageList = UiImageListCreate(GM_STATUS_COMBO_ART, 15, 7, 18, {16, 16}, {32, 32}, 3);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            HandleCloseSafe(s_dotImageList);
            HandleCloseSafe(s_comboImageList);
            s_dotImageList = {};
            s_comboImageList = {};
            return 0;
        default: return UiCtlInstance::FrameProc<CGmStatusDots>(hdr, wparam, lparam);
    }
}
