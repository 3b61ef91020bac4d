// The cinematic effects overlay.
#include "Vy/Ui/Hud/GmCinematic.h"

#include "Vy/Ui/Hud/HudLabel.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiRoot.h"

#include "Vy/Cinematic/CiScript.h"
#include "Vy/Cinematic/CinematicCli.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Shared by the bar material and the fade material, so both kinds of overlay image are built with
// the same flags.
constexpr uint32_t CINE_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t CINE_BLACK = 0xFF000000;
constexpr uint32_t CINE_BLACK_BLEND = 7;
constexpr uint32_t CINE_TIMER_SUBTITLE = 0;
// 5000 seconds is over 83 minutes, so in practice the intro caption does not run out by itself:
// End removes it, going by m_intro.
constexpr float CINE_INTRO_SECONDS = 5000;
constexpr float CINE_END_FADE_SECONDS = 0.5f;

// The key is registered with one set of flags and accepted with another value: OnFrameKeyDown
// takes it only when its modifiers equal CINE_BAR_KEY_STATE exactly.
constexpr uint32_t CINE_BAR_KEY = 66, CINE_BAR_KEY_FLAGS = 41, CINE_BAR_KEY_STATE = 6;
constexpr uint32_t CINE_SKIP_KEY = 302;
constexpr uint32_t CINE_SKIP_ICON_LAYER = 4;
// The skip button is framed and Escape presses it (cancel, framed face, 4:5 caption room). The
// cancel style's Escape lives with the button, which lives from a cinematic's start to its end:
// outside a cinematic Escape stays the game view's.
constexpr uint32_t CINE_SKIP_CLASS_STYLES = CTLBTN_STYLE_CANCEL | CTLBTN_STYLE_NO_INDICATOR | CTLBTN_STYLE_ASPECT_4_5;
// Pins the combined value of the three button styles, so a change to one of those constants that
// alters it stops the build here instead of changing how the button looks or reacts.
static_assert(CINE_SKIP_CLASS_STYLES == 0x442000);

// Both hooks are shared by all overlays and skip buttons. They are read at the moment of use, so a
// change takes effect at the next press or paint, and null selects the default.
void (*s_skipProc)() = nullptr;
bool (*s_gamepadActive)() = nullptr;

bool ICineGamepad()
{
    return s_gamepadActive ? s_gamepadActive() : FrameGamepadIsActive();
}

// Laid straight over the payload of GM_CINE_MSG_VOTES, so the order and width of the two fields
// must stay as the sender writes them.
struct IVotes
{
    uint32_t votes, total;
};

// A caption message with its text pointers cast to the type the label takes. The pointers are
// borrowed from the message; a null subtitle is allowed, a null title is not.
struct ICaption
{
    const uint16_t* title;
    const uint16_t* subtitle;
    uint32_t ms;
};

// A null text fails like a malformed one and is logged. Callers with an optional text must
// therefore test for null first, as the caption message does for its subtitle.
bool ICodedOk(const uint16_t* text, const char* what)
{
    if (text && TextValidateCoded(text))
        return true;
    LogMsg(LOG_ERROR, "Cinematic overlay: a %s that is no coded text is not shown", what);
    return false;
}

// The child frames are the overlay's state: whether bars, fade, button or subtitle are up is
// answered by looking the child up by its code, never by a flag kept beside it. Only m_intro is
// remembered, because End needs to know how the cinematic began. Methods that add, remove or
// resize children end with a layout request, since OnFrameLayout is where their rects are set.
class CCinematicEffects : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        // With this style the overlay is black from its creation: a fade of 0 seconds is at full
        // opacity at once.
        if (FrameTestStyles(m_frameId, 0x1000))
            Fade(0, CINE_BLACK, CINE_BLACK_BLEND);
        RegisterBarKey();
        // These messages are sent game-wide, not to this frame, so each one that OnControlMsg
        // handles has to be registered here. A new case there needs an entry in this list too.
        for (uint32_t msg : {GM_CINE_MSG_VOTES, GM_CINE_MSG_START, GM_CINE_MSG_SUBTITLE,
                             GM_CINE_MSG_CAPTION, GM_CINE_MSG_BARS, GM_CINE_MSG_END,
                             GM_CINE_MSG_SKIP_OFF, GM_CINE_MSG_FADE_OUT, GM_CINE_MSG_FADE,
                             GM_CINE_MSG_BAR_KEY})
            FrameRegisterMsg(m_frameId, msg);
    }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        // The player flag is asked again at the press, because it may have changed since the key
        // was registered. The bar at y = 0 stands for the pair when deciding which way to toggle.
        if (key.key == CINE_BAR_KEY && key.modifiers == CINE_BAR_KEY_STATE && HudWorldGet().playerFlag4())
            Bars(!Child(GM_CINE_CHILD_BAR_BOTTOM));
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case GM_CINE_MSG_VOTES:
                // Messages that carry a pointer are ignored when it is null, but still count as
                // handled.
                if (wparam)
                    Votes(*(const IVotes*)wparam);
                return true;
            case GM_CINE_MSG_START: Start((uint32_t)wparam); return true;
            case GM_CINE_MSG_SUBTITLE:
                if (wparam)
                {
                    const CinematicTextMsg& m = *(const CinematicTextMsg*)wparam;
                    Subtitle((const uint16_t*)m.text, m.ms);
                }
                return true;
            case GM_CINE_MSG_CAPTION:
                if (wparam)
                {
                    const CinematicTextPairMsg& m = *(const CinematicTextPairMsg*)wparam;
                    const ICaption c = {(const uint16_t*)m.text1, (const uint16_t*)m.text2, m.value};
                    // The title must be valid, the subtitle only if there is one; one bad text
                    // drops the whole caption. The time arrives in milliseconds, so 2500 becomes
                    // 2.5 seconds.
                    if (ICodedOk(c.title, "caption") && (!c.subtitle || ICodedOk(c.subtitle, "caption")))
                        Caption(c.title, c.subtitle, (float)c.ms / 1000);
                }
                return true;
            case GM_CINE_MSG_BARS: Bars(wparam != 0); return true;
            case GM_CINE_MSG_END: End(); return true;
            case GM_CINE_MSG_BAR_KEY:
                // Keys are dropped first, then registered only if the player flag holds now. That
                // way the key is not registered twice, and a flag that has gone leaves no key
                // behind.
                FrameUnregisterAllKeys(m_frameId);
                RegisterBarKey();
                return true;
            case GM_CINE_MSG_SKIP_OFF:
                // The button is only disabled and keeps its place; End or the next Start destroys
                // it.
                if (const unsigned skip = FrameGetChild(m_frameId, GM_CINE_CHILD_SKIP))
                    FrameEnable(skip, false);
                return true;
            case GM_CINE_MSG_FADE_OUT:
                // The duration is passed by pointer to a float. The fade image destroys itself
                // when it reaches opacity 0, so a later Fade makes a new one.
                if (const unsigned fade = FrameGetChild(m_frameId, GM_CINE_CHILD_FADE); fade && wparam)
                    FrameFadeOpacity(fade, 1, 0, *(const float*)wparam, FRAME_FADE_DESTROY);
                return true;
            case GM_CINE_MSG_FADE:
                if (wparam)
                {
                    const CinematicFadeMsg& m = *(const CinematicFadeMsg*)wparam;
                    Fade(m.seconds, m.color, m.mode);
                }
                return true;
            default: return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != GM_CINE_CHILD_SKIP || n.notifyId != 7)
            return;
        // Disabled before the request goes out, so a second press cannot ask again. Start makes a
        // new button, which is why the next cinematic can be skipped as well.
        FrameEnable(n.childId, false);
        (s_skipProc ? s_skipProc : CinematicCliRequestSkip)();
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        // The timer is ended together with the subtitle it belongs to, so it cannot fire later and
        // remove a newer one.
        if (t.timerId != CINE_TIMER_SUBTITLE)
            return;
        DestroyChild(GM_CINE_CHILD_SUBTITLE);
        FrameKillTimer(m_frameId, CINE_TIMER_SUBTITLE);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        m->result = {m->availableWidth, m->availableHeight};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // Here y = 0 is the lower edge. The bar height comes from the screen's size, not the
        // client area's, so it agrees with what GmCinematicBarMargins tells other screens. The
        // caption has no rect set here.
        const float W = l.clientWidth, H = l.clientHeight;
        const float b = GmCinematicBarMargins().y0;
        if (const unsigned bar = FrameGetChild(m_frameId, GM_CINE_CHILD_BAR_BOTTOM))
            FrameSetRect(bar, {0, 0}, {W, b});
        if (const unsigned bar = FrameGetChild(m_frameId, GM_CINE_CHILD_BAR_TOP))
            FrameSetRect(bar, {0, H - b}, {W, b});
        if (const unsigned fade = FrameGetChild(m_frameId, GM_CINE_CHILD_FADE))
            FrameSetRect(fade, {0, 0}, {W, H});
        if (const unsigned skip = FrameGetChild(m_frameId, GM_CINE_CHILD_SKIP))
        {
            // The button sits at the right end of the lower bar and may measure itself no taller
            // than the bar.
            const Vec2 s = FrameMeasure(skip, {W, b});
            FrameSetRect(skip, {W - s.x, 0}, s);
        }
        if (const unsigned count = FrameGetChild(m_frameId, GM_CINE_CHILD_SKIP_COUNT))
        {
            const Vec2 s = FrameMeasure(count, {W, b});
            // Centred in the upper bar. With H = 1080 and b = 67.5 the middle of the text lies at
            // 1080 - 33.75 = 1046.25.
            FrameSetRect(count, {(W - s.x) / 2, H - b / 2 - s.y / 2}, s);
        }
        if (const unsigned subtitle = FrameGetChild(m_frameId, GM_CINE_CHILD_SUBTITLE))
        {
            // Limited to four fifths of the width, 1536 of 1920, and centred in the lower bar,
            // which leaves a tenth free at each side.
            const Vec2 s = FrameMeasure(subtitle, {0.8f * W, b});
            FrameSetRect(subtitle, {(W - s.x) / 2, b / 2 - s.y / 2}, s);
        }
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void RegisterBarKey()
    {
        if (HudWorldGet().playerFlag4())
            FrameRegisterKey(m_frameId, CINE_BAR_KEY, CINE_BAR_KEY_FLAGS);
    }

    void DestroyChild(uint32_t code)
    {
        if (const unsigned child = Child(code))
            FrameDestroy(child);
    }

    // Returns 0 when the frame could not be made, which callers must check. Mouse flags are
    // cleared so that a bar or a full-screen fade does not take the mouse.
    unsigned MakeImage(uint32_t code, uint32_t styles, int32_t depth)
    {
        const unsigned image = FrameCreate(m_frameId, styles, code, CtlImgProc, 0, nullptr);
        if (image)
        {
            FrameSetDepth(image, depth);
            FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
        }
        return image;
    }

    // Both bars are made and destroyed together. Asking for bars that are already up changes
    // nothing, so Start may call this whether or not they were turned on before.
    void Bars(bool on)
    {
        const unsigned bottom = Child(GM_CINE_CHILD_BAR_BOTTOM);
        if (on)
        {
            if (bottom)
                return;
            if (const unsigned stray = Child(GM_CINE_CHILD_BAR_TOP))
            {
                LogMsg(LOG_ERROR, "Cinematic overlay: a lower bar without its upper one; made again");
                FrameDestroy(stray);
            }
            // One material serves both bars; the local handle is closed only after each of them
            // has been given it.
            const HGrMaterial black = GrMaterialCreateSolidColorEx(&CINE_BLACK, CINE_MATERIAL_FLAGS, 0);
            for (uint32_t code : {GM_CINE_CHILD_BAR_BOTTOM, GM_CINE_CHILD_BAR_TOP})
                if (const unsigned bar = MakeImage(code, 0x100, 1))
                    CtlImgSetMaterial(bar, black, {1, 1}, {1, 1}, {0, 0});
            HandleCloseSafe(black);
        }
        else if (bottom)
        {
            FrameDestroy(bottom);
            if (const unsigned top = Child(GM_CINE_CHILD_BAR_TOP))
                FrameDestroy(top);
            else
                LogMsg(LOG_ERROR, "Cinematic overlay: an upper bar without its lower one");
        }
        FrameRequestLayout(m_frameId);
    }

    void Start(uint32_t intro)
    {
        // A start while one runs (an end this overlay never heard): the new one replaces it.
        if (Child(GM_CINE_CHILD_SKIP) || Child(GM_CINE_CHILD_SKIP_COUNT))
        {
            LogMsg(LOG_ERROR, "Cinematic overlay: a cinematic starts while one runs; it replaces it");
            DestroyChild(GM_CINE_CHILD_SKIP);
            DestroyChild(GM_CINE_CHILD_SKIP_COUNT);
        }
        // The button's create parameter is a local, valid only during the FrameCreate call below.
        const CtlBtnCreateParam param = {TextEncodeString(GM_CINE_TEXT_SKIP)};
        if (const unsigned skip = FrameCreate(m_frameId, 0x100, GM_CINE_CHILD_SKIP, GmCinematicSkipButtonProc,
                                              (uintptr_t)&param, nullptr))
            FrameSetDepth(skip, 2);
        if (const unsigned count =
                FrameCreate(m_frameId, 0x101, GM_CINE_CHILD_SKIP_COUNT, CtlTextProc, 0, nullptr))
        {
            FrameSetDepth(count, 2);
            // Hidden until Votes reports at least one vote.
            FrameShow(count, false);
        }
        Bars(true);
        // Only intro flag 0 blackens the screen and shows the intro caption; with other values the
        // picture stays visible between the bars.
        if (intro == 0)
        {
            Fade(0, CINE_BLACK, CINE_BLACK_BLEND);
            Caption(TextEncodeString(GM_CINE_TEXT_INTRO_TITLE),
                    TextEncodeString(GM_CINE_TEXT_INTRO_SUB), CINE_INTRO_SECONDS);
        }
        // Kept for End, which removes the caption only if the intro put it up.
        m_intro = intro;
        FrameRequestLayout(m_frameId);
    }

    void End()
    {
        // An end of a cinematic whose start came before this overlay was made: what is there goes.
        if (!Child(GM_CINE_CHILD_SKIP) || !Child(GM_CINE_CHILD_SKIP_COUNT))
            LogMsg(LOG_ERROR, "Cinematic overlay: a cinematic ends that did not start here");
        // Every step from here on copes with a child that is not there, so an end without a start
        // still clears whatever is up.
        DestroyChild(GM_CINE_CHILD_SKIP);
        DestroyChild(GM_CINE_CHILD_SKIP_COUNT);
        Bars(false);
        DestroyChild(GM_CINE_CHILD_SUBTITLE);
        FrameKillTimer(m_frameId, CINE_TIMER_SUBTITLE);
        // The colour is not cut off but fades out over half a second, after which the image
        // destroys itself.
        if (const unsigned fade = Child(GM_CINE_CHILD_FADE))
            FrameFadeOpacity(fade, 1, 0, CINE_END_FADE_SECONDS, FRAME_FADE_DESTROY);
        // A caption from a cinematic without the intro keeps its own duration and may outlast the
        // end.
        if (m_intro == 0)
            DestroyChild(GM_CINE_CHILD_CAPTION);
    }

    void Votes(const IVotes& v)
    {
        const unsigned count = Child(GM_CINE_CHILD_SKIP_COUNT);
        if (!count)
            return;
        // Zero votes hide the count instead of showing a zero. The layout request below centres
        // the text again, as its width changes with the numbers.
        FrameShow(count, v.votes != 0);
        if (v.votes)
            CtlTextSetCodedText(count, TextEncodeStringArgs(GM_CINE_TEXT_VOTES, TEXT_PARAM_NUMBER_FIRST, v.votes,
                                                            TEXT_PARAM_NUMBER_FIRST + 1, v.total, 0));
        FrameRequestLayout(m_frameId);
    }

    void Subtitle(const uint16_t* text, uint32_t ms)
    {
        // The old subtitle and its timer go before the new text is checked. An invalid text
        // therefore clears the line, and the old deadline cannot cut the new subtitle short.
        DestroyChild(GM_CINE_CHILD_SUBTITLE);
        FrameKillTimer(m_frameId, CINE_TIMER_SUBTITLE);
        if (!ICodedOk(text, "subtitle"))
            return;
        const unsigned subtitle =
            FrameCreate(m_frameId, 0x100, GM_CINE_CHILD_SUBTITLE, CtlTextMlProc, 0, nullptr);
        if (!subtitle)
            return;
        FrameSetDepth(subtitle, 2);
        FrameSetTextStyle(subtitle, 11);
        FrameSendMsg(subtitle, 94, 16, 0);
        CtlTextMlSetCodedText(subtitle, text);
        // The timer belongs to the overlay, not to the subtitle frame, so OnFrameTimer can destroy
        // that frame.
        FrameSetTimer(m_frameId, CINE_TIMER_SUBTITLE, (float)ms / 1000);
        FrameRequestLayout(m_frameId);
    }

    // The depths run from the fade at -1 over the caption at 0 and the bars at 1 to the button,
    // count and subtitle at 2. This order keeps the intro caption readable on the black screen, so
    // a new child needs a depth that fits it.
    void Caption(const uint16_t* title, const uint16_t* subtitle, float seconds)
    {
        const GmLabelRequest request = {title, subtitle, 0, seconds, 0xFFFFFFFF};
        if (const unsigned label = GmLabelShow(m_frameId, GM_CINE_CHILD_CAPTION, request))
            FrameSetDepth(label, 0);
    }

    // Reuses the fade image if there is one and only changes its colour and blend. Whatever the
    // duration, the end state is full opacity; taking the colour away again is the work of
    // GM_CINE_MSG_FADE_OUT or End.
    void Fade(float seconds, uint32_t argb, uint32_t blend)
    {
        unsigned fade = Child(GM_CINE_CHILD_FADE);
        if (!fade)
        {
            fade = MakeImage(GM_CINE_CHILD_FADE, 0x80, -1);
            if (!fade)
                return;
            // A new image starts invisible, so the colour does not flash up before the fade
            // begins.
            FrameSetOpacity(fade, 0);
        }
        // The colour becomes a solid texture because the blend mode is given per texture when the
        // material is created. Both handles are closed once the image has its material.
        const HGrTexture texture = GrTextureCreateSolidColor(&argb);
        const int32_t op = (int32_t)blend;
        const HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, CINE_MATERIAL_FLAGS, 0);
        CtlImgSetMaterial(fade, material, {1, 1}, {1, 1}, {0, 0});
        HandleCloseSafe(material);
        HandleCloseSafe(texture);
        // A running time ramps from 0 to 1. Zero or less sets opacity 1 directly and then gives
        // the frame a fade that also ends at 1.
        if (seconds > 0)
            FrameFadeOpacity(fade, 0, 1, seconds, 0);
        else
        {
            FrameSetOpacity(fade, 1);
            FrameFadeOpacity(fade, 1, 1, seconds, FRAME_FADE_FROM_SOURCE);
        }
        FrameRequestLayout(m_frameId);
    }

    // Starts as a value other than 0, so an end without a start here leaves a caption alone.
    uint32_t m_intro = 1;
};

} // namespace

float GmCinematicBarHeight(float width, float height)
{
    // For 1600 by 1200 the picture is 864.9 high, the band 335.1 and each bar 167.6. For 1920 by
    // 1080 the band is only 42.2, so the lower limit of 135 applies and each bar is 67.5. On wider
    // screens the band turns negative, and the same limit catches it.
    float band = height - width / 1.85f;
    band = std::min(band, 0.5f * height);
    band = std::max(band, 0.125f * height);
    return band / 2;
}

Rect GmCinematicBarMargins()
{
    // Read anew at each call, so a changed screen size counts from the next layout on.
    const Vec2 screen = FrameGetScreenDims();
    const float bar = GmCinematicBarHeight(screen.x, screen.y);
    return {0, bar, 0, bar};
}

uintptr_t GmCinematicSkipButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            // Naming the game's button as the base makes FrameDefProc below reach it, so this
            // procedure handles only what differs. The styles are added to those the creator asked
            // for.
            FrameClassCreateMsg& create = *(FrameClassCreateMsg*)wparam;
            create.baseProc = UiCtlBtnFrameProc;
            *create.styles |= CINE_SKIP_CLASS_STYLES;
            return 0;
        }
        case FRAME_MSG_CREATE:
        {
            // The base button is created first, then the key is registered on the finished frame.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameRegisterKey(hdr.frameId, CINE_SKIP_KEY, 0);
            return result;
        }
        case FRAME_MSG_KEY_DOWN:
            if (wparam && ((const FrameKeyMsg*)wparam)->key == CINE_SKIP_KEY)
            {
                // The key goes through the button's own click message, so the overlay hears of it
                // the same way as for a mouse press. Other keys are left to the base.
                FrameSendMsg(hdr.frameId, CTLBTN_MSG_CLICK, 0, 0);
                return 0;
            }
            break;
        case FRAME_MSG_PAINT:
        {
            // The base paints first; the icon is added to its content afterwards.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            HFrameImageList list = {};
            unsigned cell = 0;
            uint32_t key = 0, kind = 0;
            // 0x10 is 1 << CINE_SKIP_ICON_LAYER, so the icon is added only when its layer is
            // painted. The gamepad is asked at each paint, not remembered.
            if ((paint.layers & 0x10) && ICineGamepad() && UiInputGetHotkeyIcon(CINE_SKIP_KEY, &list, &cell, &key, &kind))
            {
                // The key's icon to the left of the button, a quarter larger than its height.
                const float h = paint.clientHeight, side = 1.25f * h;
                // A button 40 high gets an icon of side 50, from x = -100 to -50 and y = -5 to 45.
                // It lies outside the button's own rect, one icon width away from it.
                UiAddImage(hdr.frameId, {-2 * side, (h - side) / 2, -side, (h + side) / 2}, list, cell,
                           CINE_SKIP_ICON_LAYER);
            }
            return result;
        }
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void GmCinematicSetGamepadProc(bool (*active)())
{
    s_gamepadActive = active;
}

uintptr_t GmCinematicEffectsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCinematicEffects>(hdr, wparam, lparam);
}

void GmCinematicSetSkipProc(void (*skip)())
{
    s_skipProc = skip;
}
