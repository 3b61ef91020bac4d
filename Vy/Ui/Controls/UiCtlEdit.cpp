// Edit box and input-method skins: the box, caret, selection and language indicator, the edit
// classes windows create, the auto-complete popup, the labelled edit and the input-method
// windows.
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

constexpr uint32_t ART_EDIT_FOCUS = 134717;
constexpr uint32_t ART_EDIT = 134716;
constexpr uint32_t ART_IME_LANGUAGES = 8959;
constexpr uint32_t ART_AUTO_POPUP = 142998;
constexpr uint32_t ART_IME_PUSHED = 134698;
constexpr uint32_t ART_IME_HOVER = 134696;
constexpr uint32_t ART_IME_GLOW = 157942;

constexpr uint32_t EDIT_CARET_COLOR = 0xFFF0F0F0;
constexpr uint32_t EDIT_SELECTION_COLOR = 0x60A096DC;
constexpr unsigned EDIT_IME_IMAGES = 49; // 7 x 7 cells of 17 x 17 in the 128 x 128 art
constexpr uint32_t EDIT_CAPS_TIP_STRING = 42;
constexpr uint32_t EDIT_ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT;

// Element numbers of the engine edit.
enum : uint32_t
{
    EDIT_ELEMENT_BOX = 0,
    EDIT_ELEMENT_CARET = 1,
    EDIT_ELEMENT_IME = 12,
    EDIT_ELEMENT_SELECTION = 13,
};

// These handles are shared by the edits that use this skin. They are made when the class is set up
// and released when it shuts down, not per frame.
HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
HFrameImageList s_editImeImages;
// The input-method mode of the focused edit, as its last mode message gave it.
uint32_t s_editImeLanguage = 0;
uint32_t s_editImeState = 0;

void IEditBoxElement(const FrameMsgHdr& hdr, const FrameElementMsg& e)
{
    const unsigned id = hdr.frameId;
    switch (e.element)
    {
        case EDIT_ELEMENT_BOX:
        {
            // The focus art needs both the focus and an answer of 0 to message 84; an edit that
            // answers otherwise keeps the plain box even when focused.
            const bool writable = CtlGetMsg84(id) == 0;
            UiAddNineGrid(id, e.rect, FrameHasFocus(id) && writable ? ART_EDIT_FOCUS : ART_EDIT,
                          {32, 16}, UI_ART_OP, UI_ART_FLAGS, e.layer);
            break;
        }
        case EDIT_ELEMENT_CARET:
            UiAddMaterialQuad(id, e.rect, s_editCaretMaterial, EDIT_CARET_COLOR, e.layer);
            break;
        case EDIT_ELEMENT_SELECTION:
            UiAddMaterialQuad(id, e.rect, s_editSelectionMaterial, EDIT_SELECTION_COLOR, e.layer);
            break;
        case EDIT_ELEMENT_IME:
        {
            // The stored mode belongs to the focused edit, so any other edit would show a state
            // that is not its own.
            if (!FrameHasFocus(id))
                break;
            const int image = UiCtlEditImeImage(s_editImeLanguage, s_editImeState);
            // The image number can be -1 for no indicator, and it can also be a language number
            // taken over unchecked. Both ends are tested so that the list is never asked for a
            // cell it does not have.
            if (image >= 0 && (unsigned)image < EDIT_IME_IMAGES)
                UiAddImage(id, e.rect, s_editImeImages, (unsigned)image, e.layer);
            break;
        }
        default:
            break;
    }
}

// Must name the same elements as the switch in IEditBoxElement. One listed only here would be
// taken from the engine edit and then not drawn at all.
bool IIsEditBoxElement(uint32_t element)
{
    return element == EDIT_ELEMENT_BOX || element == EDIT_ELEMENT_CARET ||
           element == EDIT_ELEMENT_IME || element == EDIT_ELEMENT_SELECTION;
}

// Base names for the classes below.
uintptr_t IEditBase(const FrameMsgHdr& hdr, uintptr_t wparam, FrameProc base)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        ((FrameClassCreateMsg*)wparam)->baseProc = base;
    return 0;
}

// The input-method page buttons: the navigation buttons are page buttons with tighter margins.
uintptr_t IImeNavButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        return IEditBase(hdr, wparam, UiCtlImePageButtonProc);
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        // Both sets of insets add up to 8 on each axis, so pushing the button moves its content by
        // 2 toward x1 and y0 without changing its size.
        const bool pushed = CtlGetMsg87(hdr.frameId) != 0;
        *(Rect*)lparam = pushed ? Rect{6, 2, 2, 6} : Rect{4, 4, 4, 4};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The candidate counter: a text control with effects 17.
uintptr_t IImeCounterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        return IEditBase(hdr, wparam, CtlTextProc);
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSendMsg(hdr.frameId, CTLTEXT_MSG_SET_EFFECTS, 17, 0);
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- The labelled edit ------------------------------------------------------------------------

class CUiLabeledEdit : public CtlInstance<CUiLabeledEdit>
{
public:
    // Builds the edit with the caller's styles and, next to it, the caption. The caption is
    // created even when no text is given, so its messages still have a target.
    void OnCreate(uintptr_t createParam)
    {
        const UiCtlLabeledEditCreate* create = (const UiCtlLabeledEditCreate*)createParam;
        ASSERT_TEXT(create, "msg.createParam");
        FrameCreate(m_frameId, create->editStyles | EDIT_ITEM_STYLES, UI_LABELED_EDIT_CHILD_EDIT,
                    UiCtlEditFrameProc, 0, nullptr);
        const unsigned caption = FrameCreate(
            m_frameId, EDIT_ITEM_STYLES, UI_LABELED_EDIT_CHILD_CAPTION, CtlTextMlProc, 0, nullptr);
        // Without a caption the edit still works: layout, measuring and messages each allow for a
        // missing child.
        if (!caption)
            return;
        FrameSendMsg(caption, 94, 16, 0);
        // The caption gives up its mouse flags.
        FrameSetMouseFlags(caption, 0, 0xFFFFFFFF);
        if (create->codedCaption)
            CtlTextMlSetCodedText(caption, create->codedCaption);
    }

    // Returning true ends the message with the given result, and false lets the usual handling go
    // on. The children are looked up afresh for each message, so one that has been destroyed shows
    // up as 0 and not as a stale id.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        const unsigned edit = FrameGetChild(m_frameId, UI_LABELED_EDIT_CHILD_EDIT);
        const unsigned caption = FrameGetChild(m_frameId, UI_LABELED_EDIT_CHILD_CAPTION);
        switch (hdr.msgId)
        {
            case FRAME_MSG_ENABLE:
                if (edit)
                    FrameEnable(edit, wparam != 0);
                return false;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // Notifications 7 to 12 of the inner edit are passed on as if this control had
                // sent them, so an owner can listen to it as it would to a plain edit. Other
                // numbers stay inside.
                if (n.childCode == UI_LABELED_EDIT_CHILD_EDIT && n.notifyId >= 7 &&
                    n.notifyId <= 12)
                    FrameNotifyParent(m_frameId, n.notifyId, n.wparam, n.lparam);
                return false;
            }
            case FRAME_MSG_LAYOUT:
                Arrange(*(const FrameMsgLayout*)wparam, edit, caption);
                return false;
            case UI_LABELED_EDIT_MSG_CAPTION_SIZE:
                // The size is the caption's natural one, without a width limit, and zero when
                // there is no caption.
                ASSERT_TEXT(lparam, "size");
                *(Vec2*)lparam = caption ? FrameMeasureUnbounded(caption) : Vec2{0, 0};
                *result = 0;
                return true;
            case UI_LABELED_EDIT_MSG_CAPTION_COLOR:
                if (caption)
                    FrameSendMsg(caption, 92, wparam, 0);
                *result = 0;
                return true;
            default:
                // Messages from FRAME_MSG_EX up to 95 go straight to the inner edit, and its
                // answer is returned. That lets callers treat this control as an edit. The
                // control's own messages are matched first, and numbers above 95 are not
                // forwarded.
                if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId <= 95)
                {
                    *result = edit ? FrameSendMsg(edit, hdr.msgId, wparam, lparam) : 0;
                    return true;
                }
                return false;
        }
    }

    // Takes the full width offered and the height of the taller child. Both children are measured
    // against the whole space, not against what the other would leave over.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        const unsigned edit = FrameGetChild(m_frameId, UI_LABELED_EDIT_CHILD_EDIT);
        const unsigned caption = FrameGetChild(m_frameId, UI_LABELED_EDIT_CHILD_CAPTION);
        const Vec2 available = {msg->availableWidth, msg->availableHeight};
        const float he = edit ? FrameMeasure(edit, available).y : 0;
        const float hc = caption ? FrameMeasure(caption, available).y : 0;
        msg->result = {msg->availableWidth, std::max(he, hc)};
    }

private:
    // Places the caption at the x0 edge, leaves a gap of half a text height, and gives the edit
    // the remaining width. Without a caption there is no gap and the edit starts at 0.
    void Arrange(const FrameMsgLayout& layout, unsigned edit, unsigned caption)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        const float he = edit ? FrameMeasure(edit, {w, h}).y : 0;
        const float hc = caption ? FrameMeasure(caption, {w, h}).y : 0;
        Rect margins = {0, 0, w, h};
        if (caption)
        {
            // Working on a copy keeps the raised caption from moving the edit. Only the used width
            // is carried back, through x0.
            Rect captionMargins = margins;
            // Both children are set against the y1 edge, so a lower caption is moved in by half
            // the difference to line up with the middle of the edit. With an edit of 24 and a
            // caption of 16 it moves by 4, and both centres lie 12 from the edge. A taller caption
            // is left at the edge.
            if (he > hc)
                captionMargins.y1 -= (he - hc) / 2;
            FramePlaceInMargins(caption, FRAME_MARGIN_X0 | FRAME_MARGIN_Y1 | FRAME_MARGIN_CONSUME_X,
                                &captionMargins, nullptr);
            margins.x0 = captionMargins.x0;
            FrameMarginsConsume(FrameGetTextHeight(m_frameId) * 0.5f, FRAME_MARGIN_X0, &margins);
        }
        if (edit)
            FramePlaceInMargins(edit, FRAME_MARGIN_Y1 | FRAME_MARGIN_FILL_X, &margins, nullptr);
    }
};

} // namespace

// Picks the cell of the language art for an input-method mode, or -1 when no indicator should be
// drawn. The result is not limited to the number of cells; IEditBoxElement checks that.
int UiCtlEditImeImage(uint32_t language, uint32_t state)
{
    if (language == 0 || language == UI_IME_LANG_HIDDEN)
        return -1;
    // The upper 16 bits of the state hold the sub-mode, and it takes precedence over the plain
    // language image.
    const uint32_t subMode = state >> 16;
    if (subMode)
    {
        // A sub-mode belongs to the two Chinese languages; an input method reporting one for
        // another language shows no indicator rather than a wrong one.
        if (language != UI_IME_LANG_CHT && language != UI_IME_LANG_CHS)
        {
            LogMsg(LOG_ERROR, "Input-method sub-mode %u for language %u ignored", subMode,
                   language);
            return -1;
        }
        // Each of the two languages has its own run of cells. Sub-mode 2 gives image 4 + 2 = 6 for
        // UI_IME_LANG_CHT and 15 + 2 = 17 for UI_IME_LANG_CHS.
        return (int)(subMode + (language == UI_IME_LANG_CHT ? 4 : 15));
    }
    // With no sub-mode, a zero state shows image 0 whatever the language, and any other state
    // shows the language's own image.
    return state ? (int)language : 0;
}

uintptr_t UiCtlEditBoxFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // The three resources are made together, so testing one of them is enough to catch a
            // second set-up without a shutdown in between.
            ASSERT_TEXT(!s_editCaretMaterial, "!s_editCaretMaterial");
            s_editCaretMaterial = UiSolidMaterial(EDIT_CARET_COLOR);
            s_editSelectionMaterial = UiSolidMaterial(EDIT_SELECTION_COLOR);
            s_editImeImages = UiImageListCreate(ART_IME_LANGUAGES, 0, UI_ART_OP, 18, {17, 17},
                                                {128, 128}, EDIT_IME_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            for (HGrMaterial* m : {&s_editCaretMaterial, &s_editSelectionMaterial})
            {
                // Handles are closed only when set and emptied afterwards, so a repeated shutdown
                // does no harm and a later class init passes its assertion.
                if (*m)
                    HandleClose(*m);
                *m = HGrMaterial();
            }
            if (s_editImeImages)
                HandleClose(s_editImeImages);
            s_editImeImages = HFrameImageList();
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Elements this skin does not know go on to the engine edit. The known ones stop here,
            // so they are not drawn twice.
            if (!IIsEditBoxElement(e.element))
                break;
            IEditBoxElement(hdr, e);
            return 0;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {6, 3, 6, 3};
            return 0;
        case FRAME_MSG_ENABLE:
            // The text colour and the box depend on state that a change of enabling can affect, so
            // the content is dropped before the engine edit handles the message.
            FrameClearContent(hdr.frameId);
            break;
        case FRAME_MSG_IME_MODE:
        {
            // The mode is noted for the indicator and then passed on, because the engine edit
            // still has to act on it.
            const FrameMsgPair& mode = *(const FrameMsgPair*)wparam;
            s_editImeLanguage = mode.a;
            s_editImeState = mode.b;
            break;
        }
        case 93:
            UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, 0,
                          FrameIsEnabled(hdr.frameId) ? UI_COLOR_TEXT : UI_COLOR_TEXT_DISABLED,
                          FRAME_CONTENT_TEXT_LAYER);
            return 0;
        case 94:
            if (lparam)
                *(CtlEditCapsQuery*)lparam = {TextEncodeString(EDIT_CAPS_TIP_STRING),
                                              UiCtlTipFrameProc};
            return 0;
        case 95:
            // Names the classes for the child windows the engine edit creates itself: the
            // candidate list, the reading window and the scroll bar. This is how those windows get
            // their skins without the caller's help.
            ASSERT_TEXT(lparam, "param");
            *(CtlEditChildProcs*)lparam = {UiCtlImeCandFrameProc, UiCtlImeReadingFrameProc,
                                           UiCtlScrollFrameProc};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlEditFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        return IEditBase(hdr, wparam, CtlEditProc);
    // The behaviour comes from the base class and the look from a class added on creation. The
    // check keeps a frame that already carries the skin from getting it a second time.
    if (hdr.msgId == FRAME_MSG_CREATE && !FrameHasClass(hdr.frameId, UiCtlEditBoxFrameProc))
        FrameAddClass(hdr.frameId, UiCtlEditBoxFrameProc, 0);
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlAutoEditFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        return IEditBase(hdr, wparam, CtlEditAutoComplete);
    if (hdr.msgId == FRAME_MSG_CREATE && !FrameHasClass(hdr.frameId, UiCtlEditBoxFrameProc))
        FrameAddClass(hdr.frameId, UiCtlEditBoxFrameProc, 0);
    // Tells the auto-complete edit which classes to use for its rows and its popup. A null lparam
    // is left to the base class.
    if (hdr.msgId == 97 && lparam)
    {
        *(CtlEditAutoCompleteMetrics*)lparam = {
            UiCtlSelectableTextProc, UiCtlAutoEditPopupProc, 1, -1, 0, 0, 100};
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlSelectableTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            return IEditBase(hdr, wparam, CtlTextSelectable);
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {1, 0, 1, 2};
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // Bit 0x20 stands for layer 5, the layer the highlight is drawn on. The hover handler
            // clears just that layer, so moving the mouse over a row does not redraw its text.
            if (paint.layers & 0x20)
            {
                const bool selected = CtlTextSelectableIsSelected(hdr.frameId);
                const bool hovered = FrameIsUnderMouse(hdr.frameId);
                if (selected || hovered)
                    UiArtDrawHighlight(hdr.frameId, paint.client, 5, selected, hovered, nullptr);
            }
            break;
        }
        case FRAME_MSG_MOUSE_HOVER:
            FrameClearContentLayers(hdr.frameId, 0x20);
            break;
        case 94:
        case 95:
        {
            // Disabled wins over selected, so a selected but disabled row keeps the disabled
            // colour.
            const uint32_t color = !FrameIsEnabled(hdr.frameId) ? UI_COLOR_TEXT_DISABLED
                                   : CtlTextSelectableIsSelected(hdr.frameId)
                                       ? UI_COLOR_TEXT_HIGHLIGHT
                                       : UI_COLOR_TEXT;
            // The two text messages differ only in that 95 centres the line.
            const uint32_t flags = hdr.msgId == 94 ? FRAME_TEXT_SINGLE_LINE
                                                   : FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER;
            UiDrawTextMsg(hdr.frameId, *(const FrameTextMsg*)wparam, flags, color,
                          FRAME_CONTENT_TEXT_LAYER);
            return 0;
        }
        case 96:
            return 0; // the highlight border is this skin's background
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlAutoEditPopupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Opened low on the screen the popup sits above its edit: its art and margins turn over.
    auto flipped = [&]
    {
        const unsigned parent = FrameGetParent(hdr.frameId);
        if (!parent)
            return false;
        const Rect own = FrameGetOuterRect(hdr.frameId);
        const Rect other = FrameGetOuterRect(parent);
        // Each sum is twice a centre, so comparing them compares the centres without halving. A
        // popup from 100 to 200 gives 300 and an edit from 210 to 230 gives 440, so the popup
        // counts as flipped. Without a parent it never does.
        return own.y0 + own.y1 < other.y0 + other.y1;
    };
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            return IEditBase(hdr, wparam, UiCtlViewFrameProc);
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                break;
            // The swapped y0 and y1 are deliberate: the inverted rectangle is what mirrors the
            // art, so it must not be put back in order.
            const Rect r = flipped() ? Rect{e.rect.x0, e.rect.y1, e.rect.x1, e.rect.y0} : e.rect;
            UiAddNineGrid(hdr.frameId, r, ART_AUTO_POPUP, {32, 32}, UI_ART_OP, UI_ART_FLAGS,
                          e.layer);
            return 0;
        }
        // The smaller inset changes sides together with the art, so the content stays clear of the
        // same border either way.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = flipped() ? Rect{4, 2, 4, 4} : Rect{4, 4, 4, 2};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlImeCandFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            return IEditBase(hdr, wparam, CtlImeCand);
        case FRAME_MSG_CREATE:
            // The panel behind the candidates is a class added on creation, with the same guard
            // against adding it twice as in the edits.
            if (!FrameHasClass(hdr.frameId, UiCtlPanelFrameProc))
                FrameAddClass(hdr.frameId, UiCtlPanelFrameProc, UI_PANEL_ALT4);
            break;
        case 85:
            // The values are matched to the fields of CtlImeCandMetrics by position, so their
            // order must follow that structure.
            if (lparam)
                *(CtlImeCandMetrics*)lparam = {IImeNavButtonProc,
                                               IImeNavButtonProc,
                                               UiCtlSelectableTextProc,
                                               UiCtlScrollFrameProc,
                                               IImeCounterProc,
                                               2,
                                               3,
                                               6,
                                               16,
                                               60,
                                               24};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlImeReadingFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            return IEditBase(hdr, wparam, CtlImeReading);
        case FRAME_MSG_CREATE:
            if (!FrameHasClass(hdr.frameId, UiCtlPanelFrameProc))
                FrameAddClass(hdr.frameId, UiCtlPanelFrameProc, UI_PANEL_ALT4);
            break;
        case FRAME_MSG_ELEMENT:
            // Element 0 is answered without drawing, which keeps CtlImeReading from painting it;
            // its other elements are passed on.
            if (((const FrameElementMsg*)wparam)->element == 0)
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlImePageButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            return IEditBase(hdr, wparam, UiCtlBtnFrameProc);
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            // Pushed art comes before hover art, and an idle button draws nothing. Returning 0
            // even then keeps the base button from drawing its own background.
            if (e.element == 0)
            {
                if (CtlGetMsg87(hdr.frameId))
                    UiAddNineGrid(hdr.frameId, e.rect, ART_IME_PUSHED, {32, 32}, UI_ART_OP,
                                  UI_ART_FLAGS, 0);
                else if (FrameIsUnderMouse(hdr.frameId))
                    UiAddNineGrid(hdr.frameId, e.rect, ART_IME_HOVER, {32, 32}, UI_ART_OP,
                                  UI_ART_FLAGS, 0);
                return 0;
            }
            if (e.element == 1)
            {
                // The glow appears while message 86 answers non-zero. It uses a 32 x 32 cell that
                // starts at x 32 of the 64 x 64 art.
                if (CtlGetMsg86(hdr.frameId))
                    UiAddArt(hdr.frameId, e.rect, ART_IME_GLOW, {64, 64}, {32, 0}, {32, 32},
                             UI_ART_OP, UI_ART_FLAGS, 4);
                return 0;
            }
            break;
        }
        // Pushed or not, the insets add up to 20 on each axis, so the content moves by 2 and the
        // button keeps its size. IImeNavButtonProc replaces them with narrower ones that give the
        // same shift.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = CtlGetMsg87(hdr.frameId) ? Rect{12, 8, 8, 12} : Rect{10, 10, 10, 10};
            return 0;
        case CTLBTN_MSG_METRICS:
            if (lparam)
                *(CtlBtnMetrics*)lparam = {32, 32, 8, 0, 0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlLabeledEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiLabeledEdit::FrameProc(hdr, wparam, lparam);
}

Vec2 UiCtlLabeledEditGetCaptionSize(unsigned frameId)
{
    // Starts at zero so that a frame which does not answer the message yields an empty size.
    Vec2 size = {0, 0};
    FrameSendMsg(frameId, UI_LABELED_EDIT_MSG_CAPTION_SIZE, 0, (uintptr_t)&size);
    return size;
}
