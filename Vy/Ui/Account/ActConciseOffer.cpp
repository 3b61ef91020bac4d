// The concise skill text offer.
#include "Vy/Ui/Account/ActConciseOffer.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/GameView/GmApi.h"

#include <algorithm>

namespace
{

constexpr uint32_t CONCISE_CLASS_STYLES = 0x30;
constexpr uint32_t CONCISE_BUTTON_STYLES = 0x40300;
constexpr uint32_t CONCISE_TEXT_STYLES = 0x300;
constexpr uint32_t CONCISE_TEXT_USE_CONCISE = 81865;
constexpr uint32_t CONCISE_TEXT_KEEP_FULL = 81866;
constexpr uint32_t CONCISE_TEXT_EXPLANATION = 81867;
constexpr uint32_t CONCISE_TEXT_EXAMPLE_CONCISE = 81868;
constexpr uint32_t CONCISE_TEXT_EXAMPLE_FULL = 81869;
constexpr uint32_t CONCISE_PLACE_TEXT = 0x130;
constexpr uint32_t CONCISE_PLACE_BUTTON = 0x112;
constexpr float CONCISE_MIN_TEXT_WIDTH = 400;
// A height large enough that it does not limit the text being measured.
constexpr float CONCISE_UNBOUNDED = 100000;

// The example skill's name and one of its descriptions.
const uint16_t* IExample(uint32_t text, bool concise)
{
    const ConstSkillData* row = ConstSkillGetData(ACT_CONCISE_SKILL);
    const uint16_t* description = GmApiSkillDescription(ACT_CONCISE_SKILL, concise);
    // Parameter ids alternate with their values and 0 ends the list: the first coded parameter is
    // the skill's name, the next its description.
    return TextEncodeStringArgs(text, (unsigned)TEXT_PARAM_CODED_FIRST, TextEncodeString(row->name),
                                (unsigned)TEXT_PARAM_CODED_FIRST + 1, description, 0u);
}

class CActConciseOffer : public CtlInstance<CActConciseOffer>
{
public:
    // Or-ed in, so styles already set for the class stay.
    static void OnClassCreate(FrameClassCreateMsg& msg) { *msg.styles |= CONCISE_CLASS_STYLES; }

    // Creates the five children that Layout and ActConciseOfferMeasure later look up by code; both
    // count on them being there.
    void OnCreate(uintptr_t)
    {
        UiCtlBtnCreate(m_frameId, CONCISE_BUTTON_STYLES, ACT_CONCISE_BTN_CONCISE, CONCISE_TEXT_USE_CONCISE, nullptr);
        UiCtlBtnCreate(m_frameId, CONCISE_BUTTON_STYLES, ACT_CONCISE_BTN_FULL, CONCISE_TEXT_KEEP_FULL, nullptr);
        Text(ACT_CONCISE_EXPLANATION, TextEncodeString(CONCISE_TEXT_EXPLANATION));
        Text(ACT_CONCISE_EXAMPLE_CONCISE, IExample(CONCISE_TEXT_EXAMPLE_CONCISE, true));
        Text(ACT_CONCISE_EXAMPLE_FULL, IExample(CONCISE_TEXT_EXAMPLE_FULL, false));
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, 0);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = ActConciseOfferMeasure(m_frameId); }

    // Returns false for every message, the handled ones included.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
            Layout(*(const FrameMsgLayout*)wparam);
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // Both codes are checked because other children may notify too, and Choose would read
            // any other code as the full form.
            if (n.notifyId == CTLBTN_NOTIFY_CLICK &&
                (n.childCode == ACT_CONCISE_BTN_CONCISE || n.childCode == ACT_CONCISE_BTN_FULL))
                Choose(n.childCode == ACT_CONCISE_BTN_CONCISE);
        }
        return false;
    }

private:
    void Text(uint32_t code, const uint16_t* coded)
    {
        const unsigned text = FrameCreate(m_frameId, CONCISE_TEXT_STYLES, code, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetCodedText(text, coded);
    }

    // Stores the answer before telling the parent, so a parent that reads the preferences in its
    // handler finds the new choice and the offer no longer pending.
    void Choose(bool concise)
    {
        // Copied first because the parent's handler may destroy the frame and this object with it;
        // after the notification no member may be touched.
        const unsigned frame = m_frameId;
        PrefSetFlag(ACT_CONCISE_PREF_CONCISE, concise ? 1 : 0);
        PrefSetFlag(ACT_CONCISE_PREF_PENDING, 0);
        FrameNotifyParent(frame, concise ? ACT_CONCISE_NOTIFY_CONCISE : ACT_CONCISE_NOTIFY_FULL, 0, 0);
        // The parent may have closed it already.
        if (FrameIsValid(frame))
            FrameDestroy(frame);
    }

    // From the top: the explanation, 2t, the full example, t, its button, 2t, the concise
    // example, t, its button (t the text height).
    void Layout(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, t = FrameGetTextHeight(m_frameId);
        const float textWidth = w;
        // Positions are counted from the bottom edge, so the walk starts at the full height and
        // goes down.
        float top = layout.clientHeight;
        // Places one child under the previous one, centred, and moves top down by its height and
        // gap. With w 500, top 300 and t 10, a button of 120 x 30 followed by 2t lands at (190,
        // 270) and leaves top at 250.
        const auto place = [&](uint32_t code, bool button, float gapAfter) {
            const unsigned child = FrameGetChild(m_frameId, code);
            const Vec2 size = button ? FrameMeasureUnbounded(child) : FrameMeasure(child, {textWidth, CONCISE_UNBOUNDED});
            // A button keeps its own width; a text gets the full client width.
            const float width = button ? size.x : w;
            FrameSetRectAnchored(child, {(w - width) / 2, top - size.y}, {width, size.y},
                                 button ? CONCISE_PLACE_BUTTON : CONCISE_PLACE_TEXT);
            top -= size.y + gapAfter;
        };
        place(ACT_CONCISE_EXPLANATION, false, 2 * t);
        place(ACT_CONCISE_EXAMPLE_FULL, false, t);
        place(ACT_CONCISE_BTN_FULL, true, 2 * t);
        place(ACT_CONCISE_EXAMPLE_CONCISE, false, t);
        // The last child needs no gap. The gaps add up to 2 + 1 + 2 + 1 = 6 text heights, the sum
        // ActConciseOfferMeasure starts from.
        place(ACT_CONCISE_BTN_CONCISE, true, 0);
    }

public:
    // The width the texts are measured at: the wider button, at least 400.
    static float ButtonsWidth(unsigned frame)
    {
        // Starting from the minimum keeps short captions from squeezing the texts: buttons of 120
        // and 150 give 400, while one of 450 gives 450.
        float width = CONCISE_MIN_TEXT_WIDTH;
        for (uint32_t code : {ACT_CONCISE_BTN_CONCISE, ACT_CONCISE_BTN_FULL})
            width = std::max(width, FrameMeasureUnbounded(FrameGetChild(frame, code)).x);
        return width;
    }
};

} // namespace

Vec2 ActConciseOfferMeasure(unsigned frameId)
{
    const float textWidth = CActConciseOffer::ButtonsWidth(frameId);
    const float t = FrameGetTextHeight(frameId);
    // Equal to the sum of the gaps in Layout; a changed gap there must be changed here too, or the
    // children no longer fit the height asked for.
    Vec2 size = {0, 6 * t};
    // Relies on the child codes being consecutive, with the two buttons first; a new child must
    // keep that order to be measured the right way.
    for (uint32_t code = ACT_CONCISE_BTN_CONCISE; code <= ACT_CONCISE_EXAMPLE_FULL; ++code)
    {
        const unsigned child = FrameGetChild(frameId, code);
        const bool button = code <= ACT_CONCISE_BTN_FULL;
        const Vec2 childSize = button ? FrameMeasureUnbounded(child) : FrameMeasure(child, {textWidth, CONCISE_UNBOUNDED});
        size.x = std::max(size.x, childSize.x);
        size.y += childSize.y;
    }
    // A text may measure narrower than the width it was given, so that width is applied as the
    // lower bound.
    size.x = std::max(size.x, textWidth);
    return size;
}

uintptr_t ActConciseOfferProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActConciseOffer::FrameProc(hdr, wparam, lparam);
}
