// The credits frame: chooser and roll modes.
#include "Vy/Ui/Controls/UiCredits.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <cfloat>

namespace
{

constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t LIST_STYLES = 0x100;
constexpr uint32_t CHAPTERS_STYLES = 0x100;
constexpr uint32_t PLACE_CHAPTERS = 0x130;
constexpr uint32_t PLACE_VIEW = 0x60;
constexpr uint32_t DROP_LIST_MSG_SELECT = 95;
constexpr uint32_t DROP_LIST_NOTIFY_CHANGED = 7;

// One hook serves every credits frame. It is null until UiCreditsSetChapterProc runs, so
// ShowChapter tests it before the call.
UiCreditsChapterProc s_chapterProc;

// The mode is read from the frame's style wherever it matters and is not stored here. The three
// fields at the end serve roll mode alone: Layout sets where the roll ends, and Roll moves towards
// that point on each update tick.
class CUiCredits : public CtlInstance<CUiCredits>
{
public:
    void OnCreate(uintptr_t)
    {
        if (FrameTestStyles(m_frameId, UI_CREDITS_STYLE_CHOOSER))
        {
            // The view makes the category list as its own page, so here the list is not a direct
            // child of this frame. ListFrame hides that difference.
            const CtlViewCreate view = {0, CtlFrameListProc, 0};
            FrameCreate(m_frameId, VIEW_STYLES, UI_CREDITS_CHILD_LIST, UiCtlViewFrameProc,
                        (uintptr_t)&view, nullptr);
            const unsigned chapters = FrameCreate(m_frameId, CHAPTERS_STYLES, UI_CREDITS_CHILD_CHAPTERS,
                                                  UiCtlDropListFrameProc, 0, nullptr);
            // Item values are the chapter numbers from 1, while positions in the drop list count
            // from 0: chapter 3 is item 2. ShowChapter relies on the items being added in this
            // order without gaps.
            for (unsigned chapter = 1; chapter <= UI_CREDITS_CHAPTERS; ++chapter)
                CtlDropListAddItem(chapters, TextEncodeString(ConstChapterGetNameTextId(chapter)),
                                   chapter);
            // Leaving here means the update tick is not registered, so a chooser neither scrolls
            // by itself nor destroys itself.
            return;
        }
        const unsigned list =
            FrameCreate(m_frameId, LIST_STYLES, UI_CREDITS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The clock must be read before the first tick. Starting from 0, the first step would span
        // the clock's whole reading: 3,600,000 ms would move the list 57,600 units at once and end
        // the roll.
        m_lastTime = TimeGetMs();
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // The notification carries the item's position, which is turned back into the
                // chapter number stored as its value.
                if (n.childCode == UI_CREDITS_CHILD_CHAPTERS &&
                    n.notifyId == DROP_LIST_NOTIFY_CHANGED)
                    ShowChapter((unsigned)CtlDropListGetItemValue(n.childId, (uint32_t)n.wparam));
                return false;
            }
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                return false;
            case FRAME_MSG_UPDATE_TICK:
                Roll();
                return false;
            case UI_CREDITS_MSG_SHOW_CHAPTER:
                ShowChapter((unsigned)wparam);
                *result = 0;
                return true;
            default:
                return false;
        }
    }

private:
    void ShowChapter(unsigned chapter)
    {
        if (chapter < 1 || chapter > UI_CREDITS_CHAPTERS)
        {
            LogMsg(LOG_ERROR, "Credits: no chapter %u", chapter);
            return;
        }
        // Roll mode has no drop list and skips this step. Otherwise the selection is sent only if
        // it differs, so a choice made in the drop list itself is not sent back to it. The range
        // check above keeps chapter - 1 from wrapping below 0.
        if (const unsigned chapters = FrameGetChild(m_frameId, UI_CREDITS_CHILD_CHAPTERS))
            if (CtlDropListGetSelection(chapters) != chapter - 1)
                FrameSendMsg(chapters, DROP_LIST_MSG_SELECT, chapter - 1, 0);
        const unsigned list = ListFrame();
        // Nothing here empties the list, so removing an earlier chapter's rows is left to the
        // procedure.
        if (list && s_chapterProc)
            s_chapterProc(list, chapter);
    }

    // The category list: the roll's child, or the chooser view's content.
    unsigned ListFrame() const
    {
        const unsigned child = FrameGetChild(m_frameId, UI_CREDITS_CHILD_LIST);
        if (!child || !FrameTestStyles(m_frameId, UI_CREDITS_STYLE_CHOOSER))
            return child;
        return CtlViewGetPageFrame(child);
    }

    void Layout(const FrameMsgLayout& layout)
    {
        if (FrameTestStyles(m_frameId, UI_CREDITS_STYLE_CHOOSER))
        {
            // Both placements get this same rectangle by address, the drop list first. Keep that
            // order.
            Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
            if (const unsigned chapters = FrameGetChild(m_frameId, UI_CREDITS_CHILD_CHAPTERS))
                FramePlaceInMargins(chapters, PLACE_CHAPTERS, &margins, nullptr);
            if (const unsigned view = FrameGetChild(m_frameId, UI_CREDITS_CHILD_LIST))
                FramePlaceInMargins(view, PLACE_VIEW, &margins, nullptr);
            return;
        }
        const unsigned list = FrameGetChild(m_frameId, UI_CREDITS_CHILD_LIST);
        if (!list)
            return;
        // Measured at the client's width with no limit on height, so size.y is the full length of
        // the roll.
        const Vec2 size = FrameMeasure(list, {layout.clientWidth, FLT_MAX});
        // y counts up, so the list starts wholly below the frame with its top at the lower edge.
        // It has gone by after rising its own height plus the client's: 400 and 1000 units give an
        // end of 1400, or 87.5 seconds.
        FrameSetRect(list, {0, -size.y}, size);
        m_scrollEnd = layout.clientHeight + size.y;
    }

    void Roll()
    {
        const uint32_t now = TimeGetMs();
        const uint32_t elapsed = now - m_lastTime; // a wrapped clock still steps forward
        m_lastTime = now;
        // The step follows elapsed time and not the number of ticks: 50 ms adds 50 * 16 / 1000 =
        // 0.8 units.
        m_scrollPos += (float)elapsed * UI_CREDITS_SPEED / 1000.0f;
        // Destroying the frame must stay the last act of this path, with no member touched after
        // it.
        if (m_scrollEnd < m_scrollPos)
            FrameDestroy(m_frameId);
        else
            FrameSetOffset(m_frameId, {0, m_scrollPos});
    }

    uint32_t m_lastTime = 0;
    float m_scrollPos = 0;
    // Stays 0 until the first roll layout. A tick that moved the list before then would already
    // count as past the end.
    float m_scrollEnd = 0;
};

} // namespace

// Replaces any earlier procedure. Lists already filled keep their rows until ShowChapter next runs
// for them.
void UiCreditsSetChapterProc(UiCreditsChapterProc proc)
{
    s_chapterProc = proc;
}

uintptr_t UiCreditsFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CtlInstance<CUiCredits>::FrameProc(hdr, wparam, lparam);
}
