/*
 * Lets the player pick one of two captioned cards and reports the pick to the parent as index 0 or
 * 1. Creation builds the card control, the title and the Back and Next buttons, then applies the
 * form. After that only notifications drive it: a card's default action reports at once, while
 * Next asks the card control for its selection. The panel stores no choice itself, so the card
 * control is the one place that holds it.
 */
#include "Vy/Ui/Pregame/UiChKindChoice.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"

namespace
{

constexpr uint32_t KIND_CLICKED = 7;
constexpr uint32_t KIND_TITLE_TEXT = 379;
constexpr uint32_t KIND_CARD_TEXT[2] = {380, 382};
constexpr uint32_t KIND_BACK_TEXT = 27, KIND_NEXT_TEXT = 28;
constexpr int32_t KIND_CARD_TEXT_STYLE = 9;
// Framed game buttons, as the selection screen's.
constexpr uint32_t KIND_BUTTON_STYLES = UI_BTN_STYLE_FRAMED | CTLBTN_STYLE_ASPECT_4_5;

class CUiChKindChoice : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const UiCardSelectParams params = {0.4f, 0.8f, -0.2f, 0.0f, 1.0f, 4};
        const unsigned cards =
            FrameCreate(m_frameId, 0x80, UI_CH_KIND_CHILD_CARDS, UiCardSelectFrameProc, (uintptr_t)&params, u"Cards");
        FrameSetTextStyle(cards, KIND_CARD_TEXT_STYLE);
        for (uint32_t i = 0; i < 2; ++i)
        {
            const UiCardAdd add = {1, HGrMaterial(), {0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
            // The caption is addressed by card index, so each card is added just before its
            // caption is set, and i must match the order of adding.
            const UiCardCaption caption = {i, 0, TextEncodeString(KIND_CARD_TEXT[i])};
            FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
        }
        // Card 0 is selected from the start, so Next has a choice to report even if the player
        // touches no card.
        FrameSendMsg(cards, UI_CARD_MSG_SELECT, 0, 0);
        const unsigned title = FrameCreate(m_frameId, 0, UI_CH_KIND_CHILD_TITLE, UiCtlTextFrameProc, 0, u"Title");
        CtlTextSetCodedText(title, TextEncodeString(KIND_TITLE_TEXT));
        const CtlBtnCreateParam back = {TextEncodeString(KIND_BACK_TEXT)};
        FrameCreate(m_frameId, KIND_BUTTON_STYLES, UI_CH_KIND_CHILD_BACK, UiCtlBtnFrameProc, (uintptr_t)&back, u"Back");
        const CtlBtnCreateParam next = {TextEncodeString(KIND_NEXT_TEXT)};
        FrameCreate(m_frameId, KIND_BUTTON_STYLES, UI_CH_KIND_CHILD_NEXT, UiCtlBtnFrameProc, (uintptr_t)&next, u"Next");
        // Applied last, when all four children exist.
        FrameApplyForm(m_frameId, u"CharCreate-PvpPvm");
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case UI_CH_KIND_CHILD_CARDS:
                // A card chosen with its default action goes on at once.
                if (n.notifyId == UI_CARD_NOTIFY_SELECTING && n.wparam)
                {
                    const UiCardSelectChange& change = *(const UiCardSelectChange*)n.wparam;
                    // A change without the silent flag only moves the selection and is not
                    // reported; the index test keeps the parent from getting anything but 0 or 1.
                    if (change.silent && change.index < 2)
                        FrameNotifyParent(m_frameId, UI_CH_KIND_NOTIFY_CHOSEN, change.index, 0);
                }
                return;
            case UI_CH_KIND_CHILD_BACK:
                if (n.notifyId == KIND_CLICKED)
                {
                    // Disabled before the parent is told, so that a second click does not send
                    // Back again.
                    FrameEnable(m_frameId, false);
                    FrameNotifyParent(m_frameId, UI_CH_KIND_NOTIFY_BACK, 0, 0);
                }
                return;
            case UI_CH_KIND_CHILD_NEXT:
                if (n.notifyId == KIND_CLICKED)
                {
                    // Stays -1 if the control writes no answer.
                    int32_t selected = -1;
                    FrameSendMsg(FrameGetChild(m_frameId, UI_CH_KIND_CHILD_CARDS), UI_CARD_MSG_GET_SELECTED, 0,
                                 (uintptr_t)&selected);
                    // Any value other than 1, including -1, is reported as 0, the card selected at
                    // creation.
                    FrameNotifyParent(m_frameId, UI_CH_KIND_NOTIFY_CHOSEN, selected == 1 ? 1 : 0, 0);
                }
                return;
            default:
                return;
        }
    }
};

} // namespace

uintptr_t UiCharKindChoiceProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChKindChoice>(hdr, wparam, lparam);
}
