// The body step's panels: the body-scale slider beside the character and the equipment colours.
#include "Vy/Ui/Create/CrBody.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/UiStart.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Base/Rtl/Handle.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrLocal.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPregame.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t CR_SLIDER_SOUND = 175332, CR_COLOR_SOUND = 175330;

} // namespace

namespace
{

// Messages that the colour panel sends to its slots. The numbers matter per receiver: 85 is also
// BODY_MSG_TRACK, which goes to a different panel.
constexpr uint32_t SLOT_MSG_COLOR = 84;
constexpr uint32_t SLOT_MSG_ITEM = 85;
constexpr uint32_t SLOT_MSG_REFRESH = 86;
constexpr uint32_t SLOT_MSG_PROFESSION = 87; // wparam the profession
constexpr uint32_t UI_MSG_MISSION_PHASE = 0x10000110;
constexpr unsigned COLOR_SLOTS = 5;
// Opacity of the slots that are not in focus.
constexpr float SLOT_DIM = 0.1f;
constexpr float SLOT_FADE = 0.25f;
// The index is both the equipment slot and the child code; the label of slot n is child n + 5.
const char16_t* const s_slotName[COLOR_SLOTS] = {u"Head", u"Torso", u"Legs", u"Hands", u"Feet"};
const char16_t* const s_labelName[COLOR_SLOTS] = {u"HeadLabel", u"TorsoLabel", u"LegsLabel", u"HandsLabel",
                                                   u"FeetLabel"};
const uint32_t s_slotLabel[COLOR_SLOTS] = {385, 386, 387, 388, 389};

// Professions whose head slot offers no colours; it is asked about both the character and the
// equipped item.
bool INoHelmProfession(uint32_t profession)
{
    return profession == 6 || profession == 9;
}

// ---- Body scale -------------------------------------------------------------------------------

constexpr uint32_t STRIP_ART = 164461, MARKER_ART = 164463; // 64 x 64 each
constexpr float STRIP_ART_SIDE = 64, STRIP_END = 16;
// Below this opacity OnFramePrepare places the slider again even if the character has not moved.
constexpr float SLIDER_FAINT = 0.2f;
constexpr Rect MARKER_MARGINS = {1, 3, 1, 3};
constexpr uint32_t TRACK_ART = 164459; // 64 x 64
constexpr uint32_t BODY_MSG_TRACK = 85; // from the slider: wparam a duplicate of the track model
constexpr uint32_t BODY_MSG_TRACK_FOR_TESTS = 0x7F00;
constexpr uint32_t TRACK_ELEMENT = 1;
// The material made in ITrackClassProc and the transform set in Sway must name the same slot, or
// the sway would not reach the texture.
constexpr unsigned TRACK_TRANSFORM_SLOT = 0;
constexpr uint32_t TRACK_MATERIAL_FLAGS = 0x20003E0; // as the kit's own quads

// The slider's track as a model of its own art, whose texture the panel sways: the model is drawn
// over the track element and a duplicate handed to the panel.
uintptr_t ITrackClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Just the track element is replaced; other elements and messages continue to the slider's
    // skin.
    if (hdr.msgId != FRAME_MSG_ELEMENT || ((const FrameElementMsg*)wparam)->element != TRACK_ELEMENT)
        return FrameDefProc(hdr, wparam, lparam);
    const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
    char16_t name[UI_ART_NAME_CHARS];
    const HGrTexture texture = GrTextureCreateFromFile(UiArtName(TRACK_ART, name), UI_ART_FLAGS);
    const int32_t op = UI_ART_OP;
    const uint32_t flags = UI_ART_FLAGS;
    const int32_t transform = TRACK_TRANSFORM_SLOT;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, &transform, TRACK_MATERIAL_FLAGS, 0);
    // Top and bottom are swapped because frames count y upward and the art's rows run downward.
    const Rect uv = {0, 1, 1, 0};
    const HGrModel model = UiModelQuads(1, &e.rect, &uv, material);
    // Closed before the model is checked, so the early return leaves no handle open.
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    if (!model)
        return 0;
    UiAddModels(hdr.frameId, 1, &model, e.layer);
    // The sender may ask for the model through the data pointer; it receives a reference of its
    // own.
    if (HGrModel* out = (HGrModel*)e.data)
        *out = HandleDuplicate(model);
    if (const unsigned panel = FrameGetParent(hdr.frameId))
    {
        // This duplicate belongs to the panel, which closes it when a newer track arrives or when
        // it is destroyed. The local handle is closed separately below.
        const HGrModel handed = HandleDuplicate(model);
        FrameSendMsg(panel, BODY_MSG_TRACK, (uintptr_t)&handed, 0);
    }
    HandleClose(model);
    return 0;
}

// The marker beside the slider: nine-grid art over its frame, fixed margins.
uintptr_t ISliderMarkerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            // Drawn on the lowest layer alone; requests for other layers add nothing.
            if (paint.layers & 1)
                UiAddNineGrid(hdr.frameId, {0, 0, paint.clientWidth, paint.clientHeight}, MARKER_ART,
                              {STRIP_ART_SIDE, STRIP_ART_SIDE}, UI_ART_OP, UI_ART_FLAGS, 0);
            break;
        }
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = MARKER_MARGINS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The body-scale panel, with label (child 0), slider (1) and marker (2). Each prepare step asks
// the owner frame for the character's extent on screen, moves the children along with it and
// advances the sway of the track. Slider moves go to the context, and appearance, sex or
// profession messages bring the context's value back to the slider.
class CCrBodyScale : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        const unsigned label = FrameCreate(m_frameId, 0, 0, UiCtlTextFrameProc, 0, u"Label");
        CtlTextSetCodedText(label, TextEncodeString(418));
        FrameSetTextStyle(label, 8);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, CR_LABEL_COLOR, 0);
        FrameSetMouseFlags(label, 0, FRAME_MOUSE_ALL);
        // Sixteen positions, from -8 to 7. The value is signed, which the casts in SetSlider and
        // OnFrameNotify preserve.
        const CtlSliderRange range = {-8, 7};
        const unsigned slider =
            FrameCreate(m_frameId, CTL_SLIDER_STYLE_VERTICAL, 1, UiCtlSliderFrameProc, (uintptr_t)&range, u"ScaleSlider");
        // Added on top of the slider's own procedure so it sees the track element first.
        FrameAddClass(slider, ITrackClassProc, 0);
        FrameSetMouseFlags(FrameCreate(m_frameId, 0, 2, ISliderMarkerProc, 0, u"SliderMarker"), 0, FRAME_MOUSE_ALL);
        SetSlider();
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceBodyScale");
        for (uint32_t msg : {(uint32_t)CR_MSG_APPEARANCE, (uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_PROFESSION})
            FrameRegisterMsg(m_frameId, msg);
        // Drives OnFramePrepare, where following the character and the sway take place.
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    }

    // Gives back the last track handed over; the handle is null if the slider never drew one.
    ~CCrBodyScale() override { HandleCloseSafe(m_track); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == BODY_MSG_TRACK)
        {
            // The panel owns the newest track model.
            HandleCloseSafe(m_track);
            // Takes over the duplicate made by ITrackClassProc without duplicating it again.
            m_track = wparam ? *(const HGrModel*)wparam : HGrModel();
            // Applied at once, so a newly drawn track carries the current sway before the next
            // prepare step.
            Sway();
            return true;
        }
        if (hdr.msgId == BODY_MSG_TRACK_FOR_TESTS)
        {
            *(CrBodyTrack*)wparam = {m_track, m_elapsed};
            return true;
        }
        if (hdr.msgId != CR_MSG_APPEARANCE && hdr.msgId != CR_MSG_SEX && hdr.msgId != CR_MSG_PROFESSION)
            return false;
        SetSlider();
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Both notifications carry the slider's position in wparam and are treated alike.
        if (n.childCode == 1 && (n.notifyId == FRAME_NOTIFY_EX + 1 || n.notifyId == FRAME_NOTIFY_EX + 2))
        {
            CrContextSetAppearanceField(m_context, CR_FIELD_BODY_SCALE, (int32_t)n.wparam);
            CrPlaySound(CR_SLIDER_SOUND);
        }
    }

    void OnFrameShow(bool shown) override
    {
        if (shown)
            FrameFadeOpacity(m_frameId, 0, 1, 1.0f, 4);
    }

    void OnFramePrepare(float elapsed) override
    {
        // Without an owner frame the span stays {0, 0}, which CrBodySpanOffScreen counts as off
        // screen, so the slider is hidden.
        float span[2] = {0, 0};
        if (const unsigned owner = CrContextGetOwnerFrame(m_context))
            FrameSendMsg(owner, UI_PREGAME_MSG_CREATE_GET_SCREEN_SPAN, 0, (uintptr_t)span);
        const unsigned slider = FrameGetChild(m_frameId, 1);
        if (CrBodySpanOffScreen(span[0], span[1]))
        {
            // Fades out once, on the step where the character leaves the screen; m_onScreen then
            // keeps the fade from restarting on each step.
            if (m_onScreen && slider)
                FrameFadeOpacity(slider, 1, 0, 1.0f, 0);
            m_onScreen = false;
        }
        else
        {
            // Place must run before m_onScreen is set, since it reads the old value to decide
            // whether the slider fades in.
            if (!m_onScreen || CrBodySpanMoved(m_span, span) || (slider && FrameGetOpacity(slider) < SLIDER_FAINT))
                Place(span);
            m_onScreen = true;
            // Kept for the next comparison and for OnFrameLayout, which places the children again
            // without asking the owner.
            m_span[0] = span[0];
            m_span[1] = span[1];
        }
        m_elapsed += elapsed;
        Sway();
    }

    // The panel's strip behind the slider: end pieces of 16 at its bottom and top, the middle
    // stretched between them.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        const unsigned slider = FrameGetChild(m_frameId, 1);
        if (!(paint.layers & 1) || !slider)
            return;
        // The slider's rectangle is shifted by the panel's own origin, because the art is added in
        // panel coordinates.
        const Rect r = FrameGetClientRect(slider), own = FrameGetClientRect(m_frameId);
        const float x0 = r.x0 - own.x0, x1 = r.x1 - own.x0, y0 = r.y0 - own.y0, y1 = r.y1 - own.y0;
        // Below 32 units the two end pieces would overlap, so nothing is drawn.
        if (y1 - y0 < 2 * STRIP_END)
            return;
        const Vec2 art = {STRIP_ART_SIDE, STRIP_ART_SIDE};
        // Frames count y upward; the art's rows downward: its last rows are the bottom end.
        UiAddArt(m_frameId, {x0, y0, x1, y0 + STRIP_END}, STRIP_ART, art, {1, STRIP_ART_SIDE - 1 - STRIP_END},
                 {STRIP_ART_SIDE - 2, STRIP_END}, UI_ART_OP, UI_ART_FLAGS, 0);
        // The art is cut into three bands that meet without a gap: rows 1 to 17 for the top, 17 to
        // 47 for this middle piece and 47 to 63 for the bottom. Only the middle is stretched. One
        // pixel is left out at each outer edge, which makes the source 62 wide.
        UiAddArt(m_frameId, {x0, y0 + STRIP_END, x1, y1 - STRIP_END}, STRIP_ART, art, {1, 1 + STRIP_END},
                 {STRIP_ART_SIDE - 2, STRIP_ART_SIDE - 2 - 2 * STRIP_END}, UI_ART_OP, UI_ART_FLAGS, 0);
        UiAddArt(m_frameId, {x0, y1 - STRIP_END, x1, y1}, STRIP_ART, art, {1, 1}, {STRIP_ART_SIDE - 2, STRIP_END},
                 UI_ART_OP, UI_ART_FLAGS, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Place converts the span with this size, so it has to be stored before the call.
        m_size = Vec2{layout.clientWidth, layout.clientHeight};
        if (m_onScreen)
            Place(m_span);
    }

private:
    // The track's texture sways from side to side with the elapsed time.
    void Sway()
    {
        // No track exists until the slider has drawn its first one.
        if (!m_track)
            return;
        // The push and pop put back the texture transform that was current before, so other
        // drawing does not inherit the sway.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {CrBodyTrackSway(m_elapsed), 0, 0});
        GrModelSetTextureTransform(m_track, TRACK_TRANSFORM_SLOT);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }

    void SetSlider()
    {
        // The scale may be negative, so it is sign-extended through intptr_t before it travels as
        // an unsigned parameter.
        if (const unsigned slider = FrameGetChild(m_frameId, 1))
            FrameSendMsg(slider, 85, (uintptr_t)(intptr_t)CrContextGetBodyScale(m_context), 0);
    }

    // Turns the span, where -1 is the bottom and 1 the top of the screen, into panel units and
    // lays out the children. With a panel of 400 x 600 and a span of {0.5, -0.5}, y0 = 150, y1 =
    // 450 and h = 200: the slider sits at (0, 102) with size 200 x 332, the marker at (168, 118)
    // with size 32 x 300, and the label at (56, 232).
    void Place(const float span[2])
    {
        const unsigned slider = FrameGetChild(m_frameId, 1);
        if (!slider)
            return;
        if (!m_onScreen)
            FrameFadeOpacity(slider, 0, 1, 1.0f, 0);
        const float y0 = (span[1] + 1) / 2 * m_size.y, y1 = (span[0] + 1) / 2 * m_size.y;
        const float h = m_size.x / 2;
        FrameSetRect(slider, Vec2{0, y0 - 48}, Vec2{h, y1 - y0 + 32});
        if (const unsigned marker = FrameGetChild(m_frameId, 2))
            FrameSetRect(marker, Vec2{h - 32, y0 - 32}, Vec2{32, y1 - y0});
        if (const unsigned label = FrameGetChild(m_frameId, 0))
            FrameMoveTo(label, Vec2{h - 144, y0 + 82});
        FrameClearContent(m_frameId); // the strip follows the slider
    }

    CrContext* m_context = nullptr;
    // Top and bottom of the character at the last visible step, in the order the owner reports
    // them.
    float m_span[2] = {1, 1};
    float m_elapsed = 0;
    // Owned; replaced each time the slider draws its track.
    HGrModel m_track;
    // True while the slider counts as visible; Place fades it in when this is still false.
    bool m_onScreen = false;
    Vec2 m_size = {};
};

// ---- Swatch grid ------------------------------------------------------------------------------

// A swatch cell's look over the skin's check box: its colour (RGB) rides in the class flags, its
// scale in the class's own slot. The scale grows toward the whole cell while the swatch is
// checked, pressed, under the mouse or focused, and shrinks back otherwise; a checked or pressed
// swatch shows the animated selection frame over it and stands above its neighbours.
struct ISwatch
{
    UiSpring scale;
};

constexpr uint32_t SWATCH_CHILD_SELECTION = 0;
constexpr float SWATCH_GROWTH_TIME = 0.075f; // seconds the growth takes, about

// Runs on each update tick and polls the state instead of waiting for events. It picks the target
// scale, matches the selection frame to the state and lets the spring move one step.
void ISwatchUpdate(unsigned frameId, ISwatch* swatch, float step)
{
    const bool selected = CtlGetMsg86(frameId) || CtlGetMsg87(frameId);
    const bool highlight = selected || FrameIsUnderMouse(frameId) || FrameHasFocus(frameId);
    swatch->scale.target = highlight ? 1.0f : GM_COLOR_PICK_SCALE;
    // Visibility and depth change together and only when the state has changed, so a resting
    // swatch costs no frame calls here.
    if (const unsigned selection = FrameGetChild(frameId, SWATCH_CHILD_SELECTION);
        selection && FrameIsShown(selection) != selected)
    {
        FrameShow(selection, selected);
        FrameSetDepth(frameId, selected ? 1 : 0);
    }
    // The cell is redrawn just on ticks where the spring reports a change; a settled swatch keeps
    // its painted content.
    if (UiSmoothDampSettle(&swatch->scale, step, 0.001f))
        FrameClearContent(frameId);
}

uintptr_t ISwatchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    ISwatch* swatch = hdr.param ? (ISwatch*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!swatch, "!obj");
            *hdr.param = (uintptr_t) new ISwatch{{SWATCH_GROWTH_TIME, GM_COLOR_PICK_SCALE, GM_COLOR_PICK_SCALE, 0}};
            // Hover and focus are read on the tick, so without this registration the swatch would
            // never grow or shrink.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE_TICK);
            const unsigned selection = FrameCreate(hdr.frameId, 0, SWATCH_CHILD_SELECTION,
                                                   UiCtlAnimSelectionFrameProc, 0, u"Selection");
            FrameSetMouseFlags(selection, 0, FRAME_MOUSE_ALL);
            FrameShow(selection, false);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete swatch;
            *hdr.param = 0;
            break;
        case FRAME_MSG_UPDATE_TICK:
            if (swatch)
                ISwatchUpdate(hdr.frameId, swatch, ((const FrameMsgUpdateTick*)wparam)->step);
            break;
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            // The selection frame covers the whole cell, whatever the current scale of the swatch
            // is.
            if (const unsigned selection = FrameGetChild(hdr.frameId, SWATCH_CHILD_SELECTION))
                FrameSetRect(selection, Vec2{0, 0}, Vec2{layout.clientWidth, layout.clientHeight});
            break;
        }
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                return 0; // no check mark
            const float scale = swatch ? swatch->scale.current : GM_COLOR_PICK_SCALE;
            const GmColorPickSwatch look = GmColorPickSwatchRects(e.rect, scale);
            // The colour was stored in the low 24 bits of the class flags by CGmColorPick::Build;
            // alpha is forced to opaque.
            const uint32_t argb = 0xFF000000u | (hdr.flags & 0xFFFFFFu);
            // The frame's ring, and the colour inside it (the two never overlap).
            const unsigned frame = swatch && swatch->scale.target >= 1 ? GM_COLOR_PICK_FRAME_HIGHLIGHT : GM_COLOR_PICK_FRAME;
            // The art is a row of four 32 x 32 pictures, and the frame number picks the column:
            // number 2 would start at x = 64.
            UiAddArt(hdr.frameId, look.frame, GM_COLOR_PICK_ART, {128, 32}, {(float)frame * 32, 0}, {32, 32},
                     UI_ART_OP, UI_ART_FLAGS, e.layer);
            UiAddSolidQuad(hdr.frameId, look.color, argb, e.layer);
            return 0;
        }
        // Answered without drawing, so the check box skin adds no text to the swatch.
        case CTLBTN_MSG_DRAW_CAPTION:
            return 0;
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A grid of check boxes that behaves as a single choice. Child codes equal colour indices, so a
// click, the selection and the parent's notification share one number. The count is fixed at
// creation; later messages may change the colours and the selection but not the number of cells.
class CGmColorPick : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        const GmColorPickParam& param = *(const GmColorPickParam*)createParam;
        m_count = param.count < GM_COLOR_PICK_MAX ? param.count : GM_COLOR_PICK_MAX;
        // At least one row, because the layout and the measure divide by this value.
        m_rows = param.rows ? param.rows : 1;
        m_kind = param.kind;
        for (unsigned i = 0; i < m_count; ++i)
        {
            const unsigned cell = FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, i, UiCtlBtnFrameProc, 0, nullptr);
            FrameAddClass(cell, ISwatchProc, 0);
        }
        // Needs the cells to exist, since it writes a colour into each of them.
        Build(param.colors, param.selected);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            // The selected index, or -1 for none, which a caller has to read back as a signed
            // value.
            case GM_COLOR_PICK_MSG_GET:
                *result = (uintptr_t)(intptr_t)m_selected;
                return true;
            case GM_COLOR_PICK_MSG_SELECT:
                Select((int32_t)wparam);
                return true;
            // The array must hold at least as many colours as the grid has cells, because Build
            // reads one for each.
            case GM_COLOR_PICK_MSG_SET:
                Build((const uint32_t*)wparam, (int32_t)lparam);
                return true;
            default:
                return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // A click checks or unchecks the cell's box first, then clicks: the click alone selects
        // (the selected cell checked again) and tells the parent, once.
        if (n.childCode >= m_count || n.notifyId != CTLBTN_NOTIFY_CLICK)
            return;
        Select((int32_t)n.childCode);
        FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, n.childCode, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Rounded up so a partly filled last row still fits: 8 cells in 2 rows give 4 per row, and
        // so do 7. An empty grid gives 0 and leaves before the division below.
        const unsigned perRow = (m_count + m_rows - 1) / m_rows;
        if (!perRow)
            return;
        const GmColorPickCell cell = GmColorPickLayout(m_count, m_rows, layout.clientWidth, layout.clientHeight);
        for (unsigned i = 0; i < m_count; ++i)
        {
            const float x = (float)(i % perRow) * cell.side;
            // Row 0 belongs at the top while y counts upward, so rows are measured down from the
            // height. With 4 per row, a side of 30 and a height of 60, cell 5 lands at x = 30, y =
            // 0.
            const float y = layout.clientHeight - (float)(i / perRow + 1) * cell.side;
            FrameSetRect(FrameGetChild(m_frameId, i), Vec2{x, y}, Vec2{cell.side, cell.side});
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const unsigned perRow = (m_count + m_rows - 1) / m_rows;
        // Asks for 32 units per cell, so 8 cells in 2 rows want 128 x 64.
        measure->result = Vec2{(float)perRow * 32, (float)m_rows * 32};
    }

private:
    // Each cell takes its colour; then the selection.
    void Build(const uint32_t* colors, int32_t selected)
    {
        // A missing array is logged and the grid keeps its earlier colours and selection.
        if (!colors)
        {
            LogMsg(LOG_ERROR, "Colour pick: no colours");
            return;
        }
        for (unsigned i = 0; i < m_count; ++i)
        {
            const unsigned cell = FrameGetChild(m_frameId, i);
            const uint32_t rgb = GmColorPickSwatchArgb(m_kind, colors[i]) & 0xFFFFFFu;
            // Clears the old colour bits before the new ones are set; otherwise red 0xFF0000
            // followed by green 0x00FF00 would leave 0xFFFF00.
            FrameSetClassFlags(cell, ISwatchProc, 0, 0xFFFFFFu);
            FrameSetClassFlags(cell, ISwatchProc, rgb, 0);
            FrameClearContent(cell);
        }
        Select(selected);
    }

    // Moves the check mark to one cell; -1 or an index past the end selects none. Choosing the
    // selected cell again clears and sets it, which leaves it checked even after the click has
    // toggled its box.
    void Select(int32_t index)
    {
        if (index >= (int32_t)m_count)
            index = -1;
        if (m_selected >= 0)
            FrameSendMsg(FrameGetChild(m_frameId, (uint32_t)m_selected), CTLBTN_MSG_SET_CHECKED, 0, 0);
        m_selected = index;
        if (index >= 0)
            FrameSendMsg(FrameGetChild(m_frameId, (uint32_t)index), CTLBTN_MSG_SET_CHECKED, 1, 0);
    }

    unsigned m_count = 0;
    unsigned m_rows = 1;
    uint32_t m_kind = 0;
    int32_t m_selected = -1;
};

// ---- Equipment colours ------------------------------------------------------------------------

const uint32_t s_dyes[8] = {9, 2, 3, 4, 5, 6, 7, 8};

// Finds the swatch index of a colour, or -1 if it is not a starter colour. The index travels back
// through ConstItemColorGetStarter when a swatch is picked, so s_dyes has to list the colours in
// that same order or the swatch shown and the colour applied would differ.
int32_t IDyeIndex(uint32_t color)
{
    for (int32_t i = 0; i < 8; ++i)
        if (ConstItemColorGetStarter((unsigned)i) == color)
            return i;
    return -1;
}

// One equipment slot, with the item's icon (child 1) and its swatches (child 2); the head slot
// also has a check box for showing the head piece (child 0). It holds no context: the colour panel
// sends it items and colours, and it passes choices up as notifications.
class CCrItemColorSlot : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // The create parameter is the slot number itself, not a pointer to it.
        m_slot = (unsigned)createParam;
        ASSERT_TEXT(m_slot < CR_EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
        const GmItemImageCreate icon = {GM_ITEM_IMAGE_NO_BACKGROUND_B, 0, 0, 0};
        FrameSetMouseFlags(FrameCreate(m_frameId, 0, 1, GmCtlItemImageProc, (uintptr_t)&icon, u"ItemIcon"), 0,
                           FRAME_MOUSE_ALL);
        // Eight dyes in two rows with nothing selected; the colour panel sends the actual choice
        // right after creation.
        const GmColorPickParam param = {s_dyes, 0, 0, 8, 2, -1};
        FrameCreate(m_frameId, 0, 2, GmCtlColorPickProc, (uintptr_t)&param, u"Colors");
        if (m_slot == 0)
        {
            const CtlBtnCreateParam show = {TextEncodeString(409)};
            FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX, 0, UiCtlBtnFrameProc, (uintptr_t)&show, u"ShowHead");
            FrameApplyForm(m_frameId, u"CharCreate-ItemColorPickHead");
        }
        else
            FrameApplyForm(m_frameId, u"CharCreate-ItemColorPick");
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_PHASE);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case SLOT_MSG_COLOR:
                // A colour outside the starter set becomes -1, which clears the selection.
                FrameSendMsg(FrameGetChild(m_frameId, 2), GM_COLOR_PICK_MSG_SELECT,
                             (uintptr_t)(intptr_t)IDyeIndex((uint32_t)wparam), 0);
                return true;
            case SLOT_MSG_ITEM:
                Item((uint32_t)wparam);
                return true;
            case SLOT_MSG_REFRESH:
                // The item's icon again (its look follows the sex and the dye).
                if (const unsigned icon = FrameGetChild(m_frameId, 1))
                {
                    // Sends the remembered item again, so SLOT_MSG_ITEM must arrive before a
                    // refresh that should show a new item.
                    const GmItemImageItem shown = {0, m_item, 0};
                    FrameSendMsg(icon, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&shown, 0);
                }
                return true;
            case UI_MSG_MISSION_PHASE:
                // Empties the slot; item 0 also brings the swatches back unless the profession
                // rules them out in the form.
                Item(0);
                return true;
            case SLOT_MSG_PROFESSION:
                // The head slot of the professions without helm colours keeps the no-helm form.
                m_noHelmProfession = m_slot == 0 && INoHelmProfession((uint32_t)wparam);
                // The character's profession was stored just above, so either it or the item's
                // profession can select the no-helm form.
                ApplyForm(m_item && m_slot == 0 && INoHelmProfession(ItemCliGetProfession(m_item)));
                return true;
            default:
                return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == 2 && n.notifyId == FRAME_NOTIFY_EX)
        {
            // The pair lives on the stack, so the parent has to read it during the notification,
            // as CCrItemColor does.
            const uint32_t pick[2] = {m_slot, (uint32_t)n.wparam};
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX + 1, (uintptr_t)pick, 0);
            // Picking a head colour also switches the head piece on: the box is checked and the
            // parent is told with the value 1, after it has received the colour.
            if (m_slot == 0)
            {
                FrameSendMsg(FrameGetChild(m_frameId, 0), CTLBTN_MSG_SET_CHECKED, 1, 0);
                FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, 1, 0);
            }
        }
        else if (n.childCode == 0 && (n.notifyId == CTLBTN_NOTIFY_CHECKED || n.notifyId == CTLBTN_NOTIFY_CHECKED + 1))
            FrameNotifyParent(m_frameId, FRAME_NOTIFY_EX, n.notifyId == CTLBTN_NOTIFY_CHECKED, 0);
    }

    unsigned m_slot = 0;

private:
    // Shows the item, hides the swatches if it is a head piece of a no-helm profession, and picks
    // the matching form. Item 0 means an empty slot and skips the profession lookup.
    void Item(uint32_t item)
    {
        m_item = item;
        const unsigned icon = FrameGetChild(m_frameId, 1);
        ASSERT_TEXT(icon, "itemIcon");
        const GmItemImageItem shown = {0, item, 0};
        FrameSendMsg(icon, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&shown, 0);
        const unsigned colors = FrameGetChild(m_frameId, 2);
        const bool noHelm = m_slot == 0 && item && INoHelmProfession(ItemCliGetProfession(item));
        FrameShow(colors, !noHelm);
        ApplyForm(noHelm);
        if (const unsigned parent = FrameGetParent(m_frameId))
            FrameRequestLayout(parent);
    }

    // The no-helm form goes first, whether the item or the character's profession asks for it;
    // then the head slot's form with its check box, then the common one.
    void ApplyForm(bool noHelmItem)
    {
        FrameApplyForm(m_frameId, noHelmItem || m_noHelmProfession ? u"CharCreate-ItemColorNoHelmColor"
                                  : m_slot == 0                     ? u"CharCreate-ItemColorPickHead"
                                                                    : u"CharCreate-ItemColorPick");
    }

    uint32_t m_item = 0;
    // Remembered from SLOT_MSG_PROFESSION so that later item changes keep the no-helm form.
    bool m_noHelmProfession = false;
};

uintptr_t ISlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrItemColorSlot>(hdr, wparam, lparam);
}

// The panel of five slots, between the creation context and the slot controls. Messages about
// items, sex or profession are turned into slot messages; notifications from the slots are written
// back to the context as a colour or as the show-head flag.
class CCrItemColor : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        for (unsigned slot = 0; slot < COLOR_SLOTS; ++slot)
        {
            const unsigned frame = FrameCreate(m_frameId, 0, slot, ISlotProc, slot, s_slotName[slot]);
            const unsigned label = FrameCreate(m_frameId, 0, slot + 5, UiCtlTextFrameProc, 0, s_labelName[slot]);
            CtlTextSetCodedText(label, TextEncodeString(s_slotLabel[slot]));
            FrameSetTextStyle(label, 8);
            FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, CR_LABEL_COLOR, 0);
            // Forwarded after the frame has its children: the colour selects a swatch, then the
            // item sets the icon and the form.
            FrameSendMsg(frame, SLOT_MSG_COLOR, CrContextGetSlotColor(m_context, slot), 0);
            FrameSendMsg(frame, SLOT_MSG_ITEM, CrSlotGetEquippedItem(slot), 0);
        }
        Opacity();
        for (uint32_t msg : {(uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_SLOT_ITEM, (uint32_t)CR_MSG_PROFESSION,
                             (uint32_t)FRAME_MSG_MOUSE_FOCUS})
            FrameRegisterMsg(m_frameId, msg);
        GroupForm();
    }

    // The frame under the mouse changed: the slot that is or holds it shows fully, the others
    // faintly.
    void Focus(unsigned frame)
    {
        // COLOR_SLOTS stands for no slot, since valid numbers end at 4.
        unsigned under = COLOR_SLOTS;
        for (unsigned slot = 0; slot < COLOR_SLOTS; ++slot)
        {
            const unsigned child = FrameGetChild(m_frameId, slot);
            if (child && (child == frame || FrameIsAncestor(child, frame)))
                under = slot;
        }
        // When the mouse is over something that is not a slot, the last highlight stays as it is.
        if (under == COLOR_SLOTS)
            return;
        for (unsigned slot = 0; slot < COLOR_SLOTS; ++slot)
        {
            const unsigned child = FrameGetChild(m_frameId, slot);
            if (slot == under)
                FrameFadeOpacity(child, SLOT_DIM, 1.0f, SLOT_FADE, 0);
            else
                FrameFadeOpacity(child, 1.0f, SLOT_DIM, SLOT_FADE, 0);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CR_MSG_SLOT_ITEM:
                // Slots beyond the five shown here are accepted but change nothing.
                if (wparam < COLOR_SLOTS)
                {
                    const unsigned frame = FrameGetChild(m_frameId, (uint32_t)wparam);
                    FrameSendMsg(frame, SLOT_MSG_ITEM, CrSlotGetEquippedItem((unsigned)wparam), 0);
                    FrameSendMsg(frame, SLOT_MSG_COLOR, CrContextGetSlotColor(m_context, (unsigned)wparam), 0);
                    // Must follow the item message: the slot refreshes the icon from the item it
                    // has stored.
                    FrameSendMsg(frame, SLOT_MSG_REFRESH, 0, 0);
                }
                return true;
            case CR_MSG_SEX:
                for (unsigned slot = 0; slot < COLOR_SLOTS; ++slot)
                    FrameSendMsg(FrameGetChild(m_frameId, slot), SLOT_MSG_REFRESH, 0, 0);
                return true;
            case CR_MSG_PROFESSION:
                for (unsigned slot = 0; slot < COLOR_SLOTS; ++slot)
                {
                    const unsigned frame = FrameGetChild(m_frameId, slot);
                    // A slot with nothing equipped gets no item or colour message, yet the
                    // profession and refresh messages below still reach it.
                    if (const uint32_t item = CrSlotGetEquippedItem(slot))
                    {
                        FrameSendMsg(frame, SLOT_MSG_ITEM, item, 0);
                        FrameSendMsg(frame, SLOT_MSG_COLOR, CrContextGetSlotColor(m_context, slot), 0);
                    }
                    FrameSendMsg(frame, SLOT_MSG_PROFESSION, CrContextGetProfession(m_context), 0);
                    FrameSendMsg(frame, SLOT_MSG_REFRESH, 0, 0);
                }
                Opacity();
                GroupForm();
                return true;
            default:
                return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Child codes 5 to 9 are the labels; their notifications are ignored.
        if (n.childCode >= COLOR_SLOTS)
            return;
        // Keeps the sound to the body step; the context is updated in other states too.
        if (CrContextGetState(m_context) == CR_STATE_BODY)
            CrPlaySound(CR_COLOR_SOUND);
        if (n.notifyId == FRAME_NOTIFY_EX)
        {
            if (n.wparam)
                CrContextSetFlags(m_context, CR_FLAG_SHOW_HEAD);
            else
                CrContextClearFlags(m_context, CR_FLAG_SHOW_HEAD);
        }
        else if (n.notifyId == FRAME_NOTIFY_EX + 1 && n.wparam)
        {
            const uint32_t* pick = (const uint32_t*)n.wparam;
            // Both numbers are checked before use, because the slot and swatch indices arrive
            // through an untyped pointer. The swatch index is then translated into the actual
            // colour number.
            if (pick[0] < COLOR_SLOTS && pick[1] < 8)
                CrContextSetSlotColor(m_context, pick[0], ConstItemColorGetStarter(pick[1]));
        }
    }

private:
    // Sets the starting highlight: torso (slot 1) for profession 6, head (slot 0) otherwise. Start
    // and end values are equal and the time is 0, so no fade is visible.
    void Opacity()
    {
        const unsigned active = CrContextGetProfession(m_context) == 6 ? 1 : 0;
        for (unsigned slot = 0; slot < COLOR_SLOTS; ++slot)
            FrameFadeOpacity(FrameGetChild(m_frameId, slot), slot == active ? 1.0f : SLOT_DIM,
                             slot == active ? 1.0f : SLOT_DIM, 0, 0);
    }

    // The form for the whole group follows the character's profession alone; each slot chooses its
    // own form.
    void GroupForm()
    {
        FrameApplyForm(m_frameId, INoHelmProfession(CrContextGetProfession(m_context))
                                      ? u"CharCreate-ItemColorGroupNoHelmColor"
                                      : u"CharCreate-ItemColorGroup");
    }

    CrContext* m_context = nullptr;
};

} // namespace

// Two zeros mean that no span was reported. Otherwise the character is off screen when it lies
// wholly above 1 or below -1: {1.2, 1.1} is off, while {0.5, -1.5} is partly visible and counts as
// on.
bool CrBodySpanOffScreen(float top, float bottom)
{
    return (top == 0 && bottom == 0) || top > 1 || bottom < -1;
}

// Adds the movement of both ends and compares it with a tenth of the last height. From {0.5, -0.5}
// the limit is 0.1: {0.56, -0.45} moves 0.11 and counts, {0.53, -0.47} moves 0.06 and does not.
bool CrBodySpanMoved(const float last[2], const float now[2])
{
    const float lastHeight = std::fabs(last[0] - last[1]);
    const float moved = std::fabs(now[0] - last[0]) + std::fabs(now[1] - last[1]);
    return moved > 0.1f * lastHeight;
}

GmColorPickCell GmColorPickLayout(unsigned count, unsigned rows, float width, float height)
{
    // Zero rows put every swatch in a single row, which also avoids dividing by zero.
    const unsigned perRow = rows ? (count + rows - 1) / rows : count;
    const float byWidth = perRow ? width / (float)perRow : width;
    return GmColorPickCell{height < byWidth ? height : byWidth};
}

// Places a square of the scaled size in the cell and cuts the ring off its inside. A 32 x 32 cell
// at scale 0.75 shows 24 units with an inset of 4, so the frame runs from 4 to 28. The clamp keeps
// a scale above 1 inside the cell, and rounding keeps the sizes whole.
GmColorPickSwatch GmColorPickSwatchRects(const Rect& cell, float scale)
{
    const float side = std::min(cell.x1 - cell.x0, cell.y1 - cell.y0);
    const float shown = std::round(side * std::clamp(scale, 0.0f, 1.0f));
    const float inset = std::floor((side - shown) / 2);
    const float ring = std::round(shown * GM_COLOR_PICK_RING / 32);
    const Rect frame = {cell.x0 + inset, cell.y0 + inset, cell.x0 + inset + shown, cell.y0 + inset + shown};
    return {frame, {frame.x0 + ring, frame.y0 + ring, frame.x1 - ring, frame.y1 - ring}};
}

// Finds what a dye looks like by running one pixel of the base colour through the dye's
// adjustment. A non-zero kind reads the number as a guild colour, where 0 is valid; kind 0 reads
// it as an item dye, where 0 is not. A number out of range is logged and gives the unchanged base
// colour.
uint32_t GmColorPickSwatchArgb(uint32_t kind, uint32_t color)
{
    ConstDyeRecord dye;
    if (kind && color < COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS)
        ConstColorDecodeGuild(color, &dye);
    else if (!kind && color && color < ITEM_COLORS)
        ConstItemColorDecode(color, ITEM_FLAG_INDEXED_DYE, 0, &dye);
    else
    {
        LogMsg(LOG_ERROR, "Colour pick: %s colour %u", kind ? "guild" : "item", color);
        return GM_COLOR_PICK_BASE_COLOR;
    }
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    // Brightness and contrast go into the matrix before hue and saturation; both calls work on the
    // same matrix, so their order is part of the result.
    ImgAdjMatrixBrightnessContrast(dye.brightness, dye.contrast, &matrix);
    ImgAdjMatrixHueSaturation(dye.hue, dye.saturation, dye.lightness, &matrix);
    uint32_t pixel = GM_COLOR_PICK_BASE_COLOR;
    void* levels[1] = {&pixel};
    ImgAdjApply(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, &matrix);
    // Alpha is set to opaque whatever the adjustment left there.
    return pixel | 0xFF000000u;
}

uintptr_t GmCtlColorPickProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CGmColorPick>(hdr, wparam, lparam);
}

uintptr_t CrBodyScaleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrBodyScale>(hdr, wparam, lparam);
}

// Mouse-focus changes are handed to Focus here, since OnControlMsg does not handle them; the
// message then takes the usual path as well. The slot is checked because the object may not exist
// yet, and the cast goes through UiCtlInstance, the type the slot holds.
uintptr_t CrItemColorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The broadcast carries {the frame now under the mouse, the one before}.
    if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS && hdr.param && *hdr.param && wparam)
        ((CCrItemColor*)(UiCtlInstance*)*hdr.param)->Focus(((const FrameMsgPair*)wparam)->a);
    return UiCtlInstance::FrameProc<CCrItemColor>(hdr, wparam, lparam);
}

// A sine with an amplitude of about 0.011 of the texture's width and a period of 2 * pi /
// 5.737337, about 1.095 units of elapsed time. It starts at 0 and peaks near 0.274.
float CrBodyTrackSway(float elapsed)
{
    return std::sin(elapsed * 5.737337f) * 0.011021f;
}

// Cleared first, so a frame that does not answer gives an empty result. The model handle is the
// panel's own and not a duplicate, so the caller must not close it.
CrBodyTrack CrBodyTrackForTests(unsigned panel)
{
    CrBodyTrack track = {};
    FrameSendMsg(panel, BODY_MSG_TRACK_FOR_TESTS, (uintptr_t)&track, 0);
    return track;
}
