// The play-style choice.
#include "Vy/Ui/Controls/UiPlayStyle.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"

namespace
{

// Builds the play-style screen: back and next buttons, a title banner and a card control with two
// cards, the first one selected. The card control keeps the selection; this class asks for it only
// when the choice is confirmed. Next and a silent selecting notification from the cards both lead
// to Confirm, which reports the selected index to the parent. Back reports its own notification
// instead.
constexpr uint32_t BACK_STYLES = 0x42000;
constexpr uint32_t NEXT_STYLES = 0x44000;
constexpr uint32_t TITLE_STYLES = 0x24000;
constexpr uint32_t CARDS_STYLES = 128;
constexpr uint32_t BACK_TEXT = 27;
constexpr uint32_t NEXT_TEXT = 28;
constexpr uint32_t TITLE_TEXT = 379;
constexpr int32_t CARDS_TEXT_STYLE = 9;
constexpr uint32_t CARD_TEXTURE_FLAGS = 64;
constexpr uint32_t CLICKED = 7;
constexpr unsigned HEADER_LAYER = 0;

struct ICardSpec
{
    uint32_t textureFile;
    uint32_t caption;
};
// The position in this table is the card's index: it addresses the caption, and it is the number
// the parent receives as the choice.
constexpr ICardSpec CARDS[] = {{164471, 380}, {164473, 382}};

class CUiPlayStyle : public UiCtlInstance
{
public:
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // Bit 0x1 is the mask for HEADER_LAYER 0; the two have to change together.
        if (paint.layers & 0x1)
            UiArtAddHeader(m_frameId, paint.clientWidth, HEADER_LAYER);
    }

    void OnFrameCreate(uintptr_t) override
    {
        const CtlBtnCreateParam back = {TextEncodeString(BACK_TEXT)};
        FrameCreate(m_frameId, BACK_STYLES, UI_PLAY_STYLE_CHILD_BACK, UiCtlBtnFrameProc,
                    (uintptr_t)&back, u"Back");
        const CtlBtnCreateParam next = {TextEncodeString(NEXT_TEXT)};
        FrameCreate(m_frameId, NEXT_STYLES, UI_PLAY_STYLE_CHILD_NEXT, UiCtlBtnFrameProc,
                    (uintptr_t)&next, u"Next");
        const unsigned title =
            FrameCreate(m_frameId, TITLE_STYLES, UI_PLAY_STYLE_CHILD_TITLE, UiCtlBannerFrameProc,
                        (uintptr_t)TextEncodeString(TITLE_TEXT), u"Title");
        FrameSetDepth(title, 1);
        const UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0, 1.0f, 4};
        const unsigned cards = FrameCreate(m_frameId, CARDS_STYLES, UI_PLAY_STYLE_CHILD_CARDS,
                                           UiCardSelectFrameProc, (uintptr_t)&params, nullptr);
        FrameSetDepth(cards, -1);
        FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
        // The count is written out, so a further entry in CARDS needs this limit raised too.
        for (uint32_t i = 0; i < 2; ++i)
        {
            const UiCardAdd add = {1, UiCardFaceFromArt(CARDS[i].textureFile, CARD_TEXTURE_FLAGS), {0, 0, 1, 1}};
            FrameSendMsg(cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
            // Our handle to the face is released only after the add message has returned; closing
            // it sooner would pass the card control a dead handle.
            HandleCloseSafe(add.face);
            // The caption names its card by index, so the card must have been added first.
            const UiCardCaption caption = {i, 0, TextEncodeString(CARDS[i].caption)};
            FrameSendMsg(cards, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
        }
        // Selects the first card once both exist, so that Next has a choice to report from the
        // start.
        FrameSendMsg(cards, UI_CARD_MSG_SELECT, 0, 0);
        FrameApplyForm(m_frameId, u"CharCreate-PvpPvm");
        FrameSetFocus(m_frameId);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        switch (n.childCode)
        {
            case UI_PLAY_STYLE_CHILD_CARDS:
                // Only a change record marked silent confirms at once; other selecting
                // notifications do nothing here and the choice waits for Next. The pointer is
                // tested before it is read.
                if (n.notifyId == UI_CARD_NOTIFY_SELECTING && n.wparam &&
                    ((const UiCardSelectChange*)n.wparam)->silent)
                    Confirm();
                break;
            case UI_PLAY_STYLE_CHILD_BACK:
                if (n.notifyId == CLICKED)
                {
                    // The screen is disabled before the parent hears of it, so a second click
                    // cannot send the notification again.
                    FrameEnable(m_frameId, false);
                    FrameNotifyParent(m_frameId, UI_PLAY_STYLE_NOTIFY_BACK, 0, 0);
                }
                break;
            case UI_PLAY_STYLE_CHILD_NEXT:
                if (n.notifyId == CLICKED)
                    Confirm();
                break;
            default:
                break;
        }
    }

    void OnFrameShow(bool shown) override
    {
        // Each showing restarts the cards' fade; hiding does nothing.
        if (shown)
            if (const unsigned cards = FrameGetChild(m_frameId, UI_PLAY_STYLE_CHILD_CARDS))
                FrameSendMsg(cards, UI_CARD_MSG_RESTART_FADE, 0, 0);
    }

private:
    void Confirm()
    {
        // Stays -1 if the card control is missing. The cast to uintptr_t extends the sign, so the
        // parent has to convert the value back to int32_t to see -1.
        int32_t selected = -1;
        if (const unsigned cards = FrameGetChild(m_frameId, UI_PLAY_STYLE_CHILD_CARDS))
            FrameSendMsg(cards, UI_CARD_MSG_GET_SELECTED, 0, (uintptr_t)&selected);
        FrameNotifyParent(m_frameId, UI_PLAY_STYLE_NOTIFY_CHOSEN, (uintptr_t)selected, 0);
    }
};

} // namespace

uintptr_t UiPlayStyleFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiPlayStyle>(hdr, wparam, lparam);
}
