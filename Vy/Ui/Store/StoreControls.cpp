// The small controls every store page uses: the image button, the panel and hover skins.
#include "Vy/Ui/Store/StorePages.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// ---- Image button -------------------------------------------------------------------------------

// The five image lists, by the button's style: four 64 x 64 cells in 128 x 128 art each (normal,
// lit, selected, glow).
constexpr uint32_t s_imageButtonArts[5] = {200541, 200542, 200543, 200544, 200547};
// Shared by the buttons and indexed by IImageButtonList; created and closed in
// StoreImageButtonProc.
HFrameImageList s_imageButtonLists[5];
// Counts class inits against shutdowns, so the lists are created on the first and closed on the
// last.
unsigned s_imageButtonClasses = 0;

constexpr float IMAGE_BUTTON_GLOW_TIME = 0.5f;
constexpr uint32_t IMAGE_BUTTON_DISABLED = 0x8f8f8f8f;

// The tests are ordered: when several style bits are set, the first match decides. Without any of
// them the button takes list 3.
unsigned IImageButtonList(uint32_t styles)
{
    if (styles & STORE_IMAGE_BUTTON_LEFT)
        return 0;
    if (styles & STORE_IMAGE_BUTTON_LEFT_ALT)
        return 4;
    if (styles & STORE_IMAGE_BUTTON_RIGHT_2)
        return 2;
    if (styles & STORE_IMAGE_BUTTON_RIGHT_1)
        return 1;
    return 3;
}

// Decides more than the picture's side: the caption's text style and the use of the selected cell
// depend on it too.
bool IImageButtonAtLeft(uint32_t styles)
{
    return (styles & (STORE_IMAGE_BUTTON_LEFT | STORE_IMAGE_BUTTON_LEFT_ALT)) != 0;
}

// A picture with a caption that reports clicks to its parent. Hover and enabled state are asked of
// the frame when needed, while selection and glow are kept here and changed by messages. Painting
// reads that state, so a change to the picture must be followed by FrameClearContent to become
// visible.
class CStoreImageButton : public UiCtlInstance
{
public:
    // The creation parameter is a string id, with 0 giving an empty caption. The caption becomes
    // child 0, the index by which layout, measuring and recolouring find it.
    void OnFrameCreate(uintptr_t text) override
    {
        const unsigned caption =
            FrameCreate(m_frameId, 0x300, 0, UiCtlTextFrameProc, text ? (uintptr_t)TextEncodeString((uint32_t)text) : 0,
                        u"Text");
        if (IImageButtonAtLeft(Styles()))
            FrameSetTextStyle(caption, 7);
        // The caption gives up the mouse so that a press on the text counts as a press on the
        // button.
        FrameSetMouseFlags(caption, 0, FRAME_MOUSE_ALL);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_LEFT, 0);
        Recolor();
    }

    void OnFrameDestroy() override { ReleaseGlow(); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        (void)lparam;
        *result = 0;
        switch (hdr.msgId)
        {
            case STORE_IMAGE_BUTTON_MSG_CLICK:
                Click();
                return true;
            case STORE_IMAGE_BUTTON_MSG_GLOW:
                SetGlowing(wparam != 0);
                return true;
            case STORE_IMAGE_BUTTON_MSG_SELECT:
                // Unlike a click, this neither notifies the parent nor plays a sound, so a parent
                // can set the selection from its own handler.
                m_selected = wparam != 0;
                FrameClearContent(m_frameId);
                return true;
            case STORE_IMAGE_BUTTON_MSG_GET_GLOW:
                if (lparam)
                    *(float*)lparam = m_glowing ? m_glow.current : -1.0f;
                return true;
            default:
                return false;
        }
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        if (mouse.button == 0)
            Click();
    }

    void OnFrameMouseHover(bool) override
    {
        // Hover changes both parts: the caption's colour and the picture's cell.
        Recolor();
        FrameClearContent(m_frameId);
    }

    void OnFrameEnable(bool) override { Recolor(); }

    // Runs the pulse while the button glows, changing just the model's alpha, so the frame needs
    // no repaint for it.
    void OnFramePrepare(float dt) override
    {
        if (!m_glowing)
            return;
        // The pulse turns at 0.9 and 0.1 instead of 1 and 0 because a damped value slows down as
        // it nears its target and would linger there.
        UiSmoothDampStep(&m_glow, dt);
        // A pulse between 0.1 and 0.9 of full alpha.
        if (m_glow.target == 1 && m_glow.current > 0.9f)
            m_glow.target = 0;
        else if (m_glow.target == 0 && m_glow.current < 0.1f)
            m_glow.target = 1;
        // The clamp holds any overshoot inside 0-255 before the cast, where an out-of-range float
        // would be undefined. A pulse of 0.9 gives alpha 229.
        if (m_glowModel)
            GrModelSetAlpha(m_glowModel, (uint8_t)std::clamp(m_glow.current * 255.0f, 0.0f, 255.0f));
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const uint32_t styles = Styles();
        const HFrameImageList list = s_imageButtonLists[IImageButtonList(styles)];
        if (!list)
            return;
        const Rect square = Square(paint.clientWidth, paint.clientHeight);
        // Bit 2 asks for the glow and bit 1 for the picture. Each is rebuilt only when its own bit
        // is set.
        if (paint.layers & 2)
        {
            // The glow: cell 3 over the same square, its alpha following the pulse.
            ReleaseGlowModel();
            // The previous model was released just above, so repainting does not leak its handle.
            // The new one gets the current alpha at once instead of waiting for the next prepare
            // step.
            if (m_glowing)
            {
                UiAddImage(m_frameId, square, list, 3, 1, &m_glowModel);
                if (m_glowModel)
                    GrModelSetAlpha(m_glowModel, (uint8_t)std::clamp(m_glow.current * 255.0f, 0.0f, 255.0f));
            }
        }
        if (!(paint.layers & 1))
            return;
        const bool enabled = FrameIsEnabled(m_frameId);
        // A disabled button keeps the normal cell and is tinted below. Otherwise hover goes before
        // selection, and selection shows only on buttons with the picture at the left.
        unsigned cell = 0;
        if (enabled && FrameIsUnderMouse(m_frameId))
            cell = 1;
        else if (enabled && m_selected && IImageButtonAtLeft(styles))
            cell = 2;
        HGrModel model;
        // The model handle is requested only when it has to be tinted, and it is closed again
        // right after.
        UiAddImage(m_frameId, square, list, cell, 0, enabled ? nullptr : &model);
        if (!enabled && model)
        {
            GrModelSetColor(model, IMAGE_BUTTON_DISABLED);
            HandleClose(model);
        }
    }

    // The picture's square (as wide as the frame is high) at its edge, the text in the rest.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // In a 200 x 32 button the picture takes 32 and the caption 168, starting at x 32 or 0. A
        // caption 20 high is centred at y 6.
        const float side = layout.clientHeight;
        const float rest = std::max(0.0f, layout.clientWidth - side);
        const float x = IImageButtonAtLeft(Styles()) ? side : 0;
        if (const unsigned text = FrameGetChild(m_frameId, 0))
        {
            const float height = std::min(layout.clientHeight, FrameMeasure(text, {rest, 0}).y);
            FrameSetRect(text, {x, (layout.clientHeight - height) / 2}, {rest, height});
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const unsigned text = FrameGetChild(m_frameId, 0);
        const Vec2 size = text ? FrameMeasure(text, {0, 0}) : Vec2{0, 0};
        // A usable available height is taken as it is; zero or a huge value counts as no limit.
        // Text of 80 x 20 without a limit then gives 112 x 32, the extra width being the picture's
        // square.
        const float height = measure->availableHeight > 0 && measure->availableHeight < 1e5f
                                 ? measure->availableHeight
                                 : std::max(size.y, 32.0f);
        measure->result = {size.x + height, height};
    }

private:
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFF); }

    Rect Square(float w, float h) const
    {
        // The smaller side keeps the picture square in a narrow frame: at 20 x 32 it covers y 12
        // to 32.
        const float side = std::min(w, h);
        const float x0 = IImageButtonAtLeft(Styles()) ? 0 : w - side;
        return {x0, h - side, x0 + side, h};
    }

    void Click()
    {
        // Set before the parent is told, so a parent that deselects the button in its handler is
        // not overruled afterwards.
        m_selected = true;
        FrameNotifyParent(m_frameId, 7, 0, 0);
        FrameClearContent(m_frameId);
        StorePlayClick();
    }

    void Recolor()
    {
        const unsigned text = FrameGetChild(m_frameId, 0);
        if (!text)
            return;
        uint32_t color = 0xffdcdcdc;
        // Disabled is tested first, so a disabled button under the mouse stays grey.
        if (!FrameIsEnabled(m_frameId))
            color = 0xff808080;
        else if (FrameIsUnderMouse(m_frameId))
            color = 0xffffffff;
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, color, 0);
    }

    void SetGlowing(bool glowing)
    {
        // Repeating the current state changes nothing, so a second request to glow does not
        // restart the pulse.
        if (glowing == m_glowing)
            return;
        m_glowing = glowing;
        if (glowing)
        {
            m_glow = {IMAGE_BUTTON_GLOW_TIME, 0, 1, 0};
            // Prepare messages are registered just for the time of the glow, leaving an idle
            // button without work per frame.
            FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        }
        else
            ReleaseGlow();
        FrameClearContent(m_frameId);
    }

    void ReleaseGlowModel()
    {
        if (m_glowModel)
            HandleClose(m_glowModel);
        // Emptying the handle after closing it lets this run again without a double close.
        m_glowModel = HGrModel();
    }

    // Stops the pulse and gives the model back; OnFrameDestroy relies on it for a button destroyed
    // while glowing.
    void ReleaseGlow()
    {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_PREPARE);
        ReleaseGlowModel();
    }

    UiSpring m_glow = {IMAGE_BUTTON_GLOW_TIME, 0, 0, 0};
    HGrModel m_glowModel;
    bool m_glowing = false;
    // Set by a click and by the select message, and cleared only by that message with 0.
    bool m_selected = false;
};

// ---- Skins --------------------------------------------------------------------------------------

constexpr uint32_t STORE_PANEL_ART = 200552, STORE_PANEL_ART_ALT = 200554;
constexpr uint32_t STORE_HOVER_ART = 296963;
constexpr float STORE_PANEL_MARGIN = 5.0f;

} // namespace

uintptr_t StoreImageButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            if (s_imageButtonClasses++ == 0)
                for (unsigned i = 0; i < 5; ++i)
                    s_imageButtonLists[i] =
                        UiImageListCreate(s_imageButtonArts[i], 0, UI_ART_OP, 18, {64, 64}, {128, 128}, 4);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            // The first test keeps the unsigned count from wrapping below 0.
            if (s_imageButtonClasses && --s_imageButtonClasses == 0)
                for (HFrameImageList& list : s_imageButtonLists)
                {
                    if (list)
                        HandleClose(list);
                    // Emptied so that OnFramePaint sees a missing list and draws nothing, and a
                    // later class init can fill it again.
                    list = HFrameImageList();
                }
            return 0;
        default:
            break;
    }
    return UiCtlInstance::FrameProc<CStoreImageButton>(hdr, wparam, lparam);
}

// Draws the panel background around a frame and keeps its content 5 units from the edges. Painting
// goes on to the default procedure, while the insets are answered here.
uintptr_t StorePanelSkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (paint.layers & 2)
            {
                const Rect& r = paint.outer;
                // The art reaches beyond the frame by a different amount on each side: an outer
                // rectangle of 100, 100 to 300, 200 is drawn from 87, 84 to 311, 226.
                const Rect grown = {r.x0 - 13, r.y0 - 16, r.x1 + 11, r.y1 + 26};
                UiAddNineGrid(hdr.frameId, grown, (hdr.flags & 1) ? STORE_PANEL_ART_ALT : STORE_PANEL_ART,
                              {128, 128}, UI_ART_OP, UI_ART_FLAGS, 1);
            }
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {STORE_PANEL_MARGIN, STORE_PANEL_MARGIN, STORE_PANEL_MARGIN, STORE_PANEL_MARGIN};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t StoreHoverSkinProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // The hover frame belongs to layer bit 0x20, which matches the 5 passed last below (1
            // << 5).
            if ((paint.layers & 0x20) && FrameIsUnderMouse(hdr.frameId))
            {
                const Rect& r = paint.outer;
                UiAddNineGrid(hdr.frameId, {r.x0 - 4, r.y0 - 4, r.x1 + 4, r.y1 + 4}, STORE_HOVER_ART, {32, 32},
                              14, 26, 5);
            }
            break;
        }
        case FRAME_MSG_MOUSE_HOVER:
            // Painting depends on the mouse being over the frame, so entering and leaving must
            // both discard the old content or the highlight would not follow.
            FrameClearContent(hdr.frameId);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
