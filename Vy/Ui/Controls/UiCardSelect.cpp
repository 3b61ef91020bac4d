// The card selector: its cards, path, camera, input and drawing.
#include "Vy/Ui/Controls/UiCardSelect.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Ui/Controls/UiCardModel.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiLanguage.h"
#include "Vy/Ui/UiStart.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Half a turn for UiCardPathLayout, which spreads the path points over it; PlaceCard also uses
// half of it to lay a card flat before its fade.
constexpr float PI = 3.14159265f;
constexpr float FADE_SECONDS = 0.2f;
// In path units, where 1 is the whole path. Below this gap between offset and target the wheel and
// the side scrolling may take over the offset; above it they would cancel a scroll that Select
// started.
constexpr float SETTLED = 0.001f;
constexpr float SCROLL_SMOOTH_TIME = 0.2f;
// On the -1 to 1 range of the mouse, so the outer eighth of the frame's width on each side
// scrolls.
constexpr float EDGE = 0.75f;
// Path positions run from 0 to 1. Gamepad focus uses only cards inside this band, and Select
// scrolls a card until it lies inside it.
constexpr float FOCUS_MIN = 0.1f;
constexpr float FOCUS_MAX = 0.9f;
constexpr float INNER_SCALE = 0.875f;
constexpr float HIT_SLOPE = 0.01f;
constexpr float BORDER_SCROLL = 0.5f;
constexpr float CAMERA_Z = -1.303225f;
// The value cancels out in RayDirection and Project, because HalfWidth grows by the same factor;
// only the field of view decides what is visible.
constexpr float PROJECTION_DISTANCE = 100;
constexpr float CAPTION_TEXT_SIZE = 64;
constexpr uint32_t CAPTION_DISABLED_COLOR = 0xFFA0A0A0;
constexpr uint32_t CAPTION_COLOR = 0xFFFFFFFF;
constexpr uint32_t CAPTION_LANGUAGE_VERTICAL = 7;
constexpr uint32_t KEY_LEFT_FIRST = 28; // 28, 29 step back; 30, 31 forward
constexpr uint32_t KEY_LAST = 31;
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t GAMEPAD_FLAGS = 184;
constexpr float GAMEPAD_MARGIN = -40;
constexpr uint32_t MOUSE_FLAGS = 64;
constexpr uint32_t ART_CARD = 164307;
constexpr uint32_t ART_BORDER = 164397;
constexpr uint32_t BORDER_TEXTURE_FLAGS = 32;
constexpr uint32_t BORDER_LAYER_FLAGS = 768;
constexpr uint32_t SOUND_HOVER = 175324;
constexpr uint32_t SOUND_APPEAR = 175326;
constexpr uint32_t SOUND_SELECT = 175330;

// The shared card body: built with the first card, released with the last.
unsigned s_cardCount;
// Shared by the cards of every selector, not of one. Each card gets a clone of it, so only Add and
// IReleaseCard may touch the count and the handle, and they must stay paired.
HGrModel s_cardModel;

// The returned handle is closed at once, as nothing here stops or follows a sound once it has been
// started.
void IPlaySound(uint32_t fileId)
{
    char16_t name[UI_ART_NAME_CHARS];
    HandleCloseSafe(UiPlaySound(UiArtName(fileId, name), false));
}

HGrTexture IArtTexture(uint32_t fileId, uint32_t flags)
{
    char16_t name[UI_ART_NAME_CHARS];
    return GrTextureCreateFromFile(UiArtName(fileId, name), flags);
}

// Builds the body from a mesh with two texture layers: the card art is loaded first and the
// computed glow is added to it. The local references are dropped at the end on success and failure
// alike, so the caller has only the returned model to close.
HGrModel ICreateCardModel()
{
    std::vector<UiCardBodyVertex> vertices;
    std::vector<uint16_t> indices;
    UiCardBodyMesh(&vertices, &indices);
    const HGrGeoset geoset = GrGeosetCreate((unsigned)vertices.size(), UI_CARD_BODY_FVF, vertices.data(),
                                            (unsigned)indices.size(), indices.data(), 0);
    uint32_t glow[UI_CARD_GLOW_SIDE * UI_CARD_GLOW_SIDE];
    UiCardGlowTexels(glow);
    void* bits[1] = {glow};
    HGrTexture textures[2] = {IArtTexture(ART_CARD, 0),
                              GrTextureCreate(bits, GR_FORMAT_ARGB8888, {UI_CARD_GLOW_SIDE, UI_CARD_GLOW_SIDE}, 1, 0)};
    const int32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_ADD};
    const HGrMaterial material =
        GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
    HGrModel model;
    // Without a geoset or a material the model stays null. Add then gives the card no body, and
    // such a card can't be hovered.
    if (geoset && material)
        model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    for (HGrTexture& t : textures)
        HandleCloseSafe(t);
    HandleCloseSafe(material);
    HandleCloseSafe(geoset);
    return model;
}

// The material is borrowed: the caller still has to close its own reference. The result is null
// when the geoset can't be made.
HGrModel IQuadModel(unsigned vertexCount, const UiCardQuadVertex* vertices, unsigned indexCount,
                    const uint16_t* indices, HGrMaterial material)
{
    const HGrGeoset geoset =
        GrGeosetCreate(vertexCount, UI_CARD_QUAD_FVF, vertices, indexCount, indices, 0);
    HGrModel model;
    if (geoset)
        model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleCloseSafe(geoset);
    return model;
}

// The face's material: the owner's, or plain white while it gave none. A new reference.
HGrMaterial IFaceMaterial(HGrMaterial face)
{
    return face ? HandleDuplicate(face) : UiSolidMaterial(0xFFFFFFFF);
}

// A caption goes through three stages: the coded words are kept as given, the frame decodes them
// into text, and LayOutCaption turns the text into models. Keeping the earlier stages lets a scale
// change restart from the words and a resize restart from the text.
struct ICaption
{
    // Ends with a zero once a caption was set, so a size of 1 means an empty caption and a size
    // above 1 means there is something to decode.
    std::vector<uint16_t> coded;
    std::u16string text;
    // True only when the text was laid out one character a line. It can be false on a card with
    // UI_CARD_FLAG_VERTICAL, whose line PlaceCard then turns instead.
    bool vertical = false;
    TArray<HGrModel> models{8};
    Vec2 centre = {0, 0}; // of the laid-out text, in text units
    float fit = 1;        // the shrink that brings a line wider than the caption box into it
};

// The card owns its handles, and IReleaseCard is what closes them. Dropping a card from m_cards
// without that call would also leave the shared body count too high.
struct ICard
{
    uint32_t flags = 0;
    HGrModel body;
    HGrModel face;
    HGrMaterial faceMaterial;
    Rect faceRect = {0, 0, 0, 0};
    HGrModel border;
    // Starts small, so a new card grows while it fades in. OnFramePrepare damps it towards 1, 1.1
    // when highlighted or 1.2 when selected.
    float scale = 0.1f; // smoothed towards its target
    float scaleVelocity = 0;
    float borderAngle = 0;
    ICaption caption;
};

// A card's fade-in: it takes `time` seconds from `start` to `target`.
struct IFade
{
    float time;
    float start;
    float target;
};

// Emptying the array matters as much as closing the handles, since drawing and placing go through
// it. The coded words and the text stay, so the caption can be laid out again.
void IReleaseCaption(ICaption* caption)
{
    for (HGrModel& m : caption->models)
        HandleCloseSafe(m);
    caption->models.SetCount(0);
}

// Call it exactly once for each card that Add made, because it takes one off the count that Add
// raised.
void IReleaseCard(ICard* card)
{
    IReleaseCaption(&card->caption);
    HandleCloseSafe(card->body);
    HandleCloseSafe(card->face);
    HandleCloseSafe(card->faceMaterial);
    HandleCloseSafe(card->border);
    *card = ICard();
    ASSERT(s_cardCount);
    // With two selectors of five cards each the count is 10. Clearing one leaves 5 and the shared
    // body stays; clearing the other reaches 0 and closes it, and the next Add builds it anew.
    if (!--s_cardCount)
    {
        HandleCloseSafe(s_cardModel);
        s_cardModel = HGrModel();
    }
}

Vec3 ISub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Messages and input only change state: cards, selection, mouse and target offset. OnFramePrepare
// turns that state into fades, scroll and model transforms, and OnFrameRender3d draws what the
// last prepare marked as on the path. A card is known by its index, which is the same in m_cards,
// m_fades and m_fadeValues.
class CUiCardSelect : public UiCtlInstance
{
public:
    // The cards must go through Clear here, or the count of the shared body would never come back
    // to zero.
    ~CUiCardSelect() override { Clear(); }

    // Returns whether the message was handled. Inputs come in wparam, as a value or as a pointer
    // to a struct, and answers are written through lparam.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case UI_CARD_MSG_ADD:
                Add(*(const UiCardAdd*)wparam);
                return true;
            case UI_CARD_MSG_CLEAR:
                Clear();
                return true;
            case UI_CARD_MSG_DISABLE:
                Disable((uint32_t)wparam);
                return true;
            case UI_CARD_MSG_ENABLE:
                if (wparam < m_cards.size())
                    m_cards[wparam].flags |= UI_CARD_FLAG_SELECTABLE;
                return true;
            case UI_CARD_MSG_GET_SELECTED:
                *(int32_t*)lparam = m_selected;
                return true;
            case UI_CARD_MSG_IS_ON_PATH:
            {
                // Geometry only: a card that hasn't begun its fade counts as on the path here,
                // while UI_CARD_FLAG_ON_PATH, which decides drawing, also wants a fade value above
                // 0.
                const float t = UiCardPathPosition((unsigned)wparam, Count(), Places(), m_offset);
                *(uint32_t*)lparam = t >= 0 && t <= 1 ? 1 : 0;
                return true;
            }
            case UI_CARD_MSG_RESTART_FADE:
                // Clearing UI_CARD_FLAG_FADING lets each card play its appearing sound again.
                // Selection, scroll offset and scales are left alone.
                for (unsigned i = 0; i < m_cards.size(); ++i)
                {
                    m_fades[i].start = 0;
                    m_fades[i].target = 1;
                    m_fadeValues[i] = 0;
                    m_cards[i].flags &= ~UI_CARD_FLAG_FADING;
                }
                m_seconds = 0;
                m_fadeState = 0;
                return true;
            case UI_CARD_MSG_SELECT:
                // The owner asked for this change itself, so it gets no notification and has no
                // chance to veto.
                Select((int32_t)wparam, false, false);
                return true;
            case UI_CARD_MSG_SET_MATERIAL:
            {
                const UiCardMaterial& m = *(const UiCardMaterial*)wparam;
                ASSERT_TEXT(m.index < m_cards.size(), "msg.index < m_cards.Count()");
                ICard& card = m_cards[m.index];
                // The card holds its own reference to the material, so the previous one is
                // released before the new one is stored. A null material is kept as null and shows
                // as plain white.
                HandleCloseSafe(card.faceMaterial);
                card.faceMaterial = m.material ? HandleDuplicate(m.material) : HGrMaterial();
                if (card.face)
                {
                    const HGrMaterial shown = IFaceMaterial(card.faceMaterial);
                    GrModelSetMaterial(card.face, 0, shown);
                    // IFaceMaterial handed out a new reference even for plain white, so it has to
                    // be closed here in both cases.
                    HandleClose(shown);
                }
                return true;
            }
            case UI_CARD_MSG_SET_CAPTION:
            {
                const UiCardCaption& c = *(const UiCardCaption*)wparam;
                ASSERT_TEXT(c.index < m_cards.size(), "msg.index < m_cards.Count()");
                ICard& card = m_cards[c.index];
                card.flags = (card.flags & ~UI_CARD_FLAG_VERTICAL) | ((c.flags & 1) ? UI_CARD_FLAG_VERTICAL : 0);
                card.caption.coded.clear();
                // A null pointer is taken as an empty caption. The terminating zero isn't copied
                // by the loop and is added after it.
                for (const uint16_t* w = c.coded; w && *w; ++w)
                    card.caption.coded.push_back(*w);
                card.caption.coded.push_back(0);
                // The old text and models go before the decode is asked for, so a card never shows
                // its previous caption while waiting. The card index travels as the key and comes
                // back in OnFrameTextReady.
                card.caption.text.clear();
                IReleaseCaption(&card.caption);
                FrameDecodeCodedText(m_frameId, card.caption.coded.data(), c.index);
                return true;
            }
            default:
                return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        if (createParam)
            m_params = *(const UiCardSelectParams*)createParam;
        // One less than this number is both the count of path points and the divisor in
        // UiCardPathPosition, so a value of 1 would divide by zero.
        ASSERT_TEXT(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
        const float hw = m_params.cardWidth / 2, hh = m_params.cardHeight / 2;
        m_cardRect = {-hw, -hh, hw, hh};
        m_innerRect = {-hw * INNER_SCALE, -hh * INNER_SCALE, hw * INNER_SCALE, hh * INNER_SCALE};
        // Gives the path, the field of view and the caption box usable values before the first
        // real size arrives. It reads m_innerRect, which therefore has to be set first.
        Layout(1, 1);
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        for (uint32_t key = KEY_LEFT_FIRST; key <= KEY_LAST; ++key)
            FrameRegisterKey(m_frameId, key, KEY_FLAGS);
        FrameGamepadSetFlags(m_frameId, GAMEPAD_FLAGS, 0);
        FrameGamepadSetNavMargin(m_frameId, GAMEPAD_MARGIN);
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    }

    void OnFrameKeyDown(const FrameKeyMsg& key) override
    {
        if (key.key < KEY_LEFT_FIRST || key.key > KEY_LAST || m_cards.empty())
            return;
        const int step = key.key >= 30 ? 1 : -1;
        const int n = (int)Count();
        // With nothing selected the walk starts just outside the row. With five cards a forward
        // key starts at 4 and tries 0 first, and a backward key starts at 0 and tries 4 first.
        int at = m_selected >= 0 ? m_selected : (step > 0 ? n - 1 : 0);
        for (int i = 0; i < n; ++i)
        {
            // Adding n keeps the remainder from going negative: from 0 a step back in five cards
            // gives (0 - 1 + 5) % 5 = 4. After n tries every card was looked at, the starting one
            // last, so the loop ends even when no card is selectable.
            at = (at + step + n) % n;
            if (m_cards[(unsigned)at].flags & UI_CARD_FLAG_SELECTABLE)
            {
                Select(at, false);
                return;
            }
        }
    }

    void OnFrameScale(uintptr_t) override
    {
        // Decodes from the stored words again; OnFrameTextReady then lays out each caption at the
        // new scale.
        for (unsigned i = 0; i < Count(); ++i)
            if (m_cards[i].caption.coded.size() > 1)
                FrameDecodeCodedText(m_frameId, m_cards[i].caption.coded.data(), i);
    }

    void OnFrameMouseHover(bool entered) override { m_mouseOver = entered; }

    void OnFrameMouseMove(const FrameMouseMsg& mouse) override
    {
        // Only recorded here. The hit test runs in OnFramePrepare, because cards also move under a
        // mouse that stands still.
        m_mouse = {mouse.x, mouse.y};
        m_buttonHeld = mouse.buttonState != 0;
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        m_mouse = {mouse.x, mouse.y};
        // Clicks are tested against the faces, while hovering tests the bodies.
        const int hit = CardUnder(m_mouse, false);
        if (hit < 0)
            return;
        if (m_cards[(unsigned)hit].flags & UI_CARD_FLAG_SELECTABLE)
            Select(hit, (mouse.flags & (FRAME_MOUSE_FLAG_DOUBLE | FRAME_MOUSE_FLAG_GAMEPAD)) != 0);
        else
            FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_REFUSED, (uintptr_t)hit, 0);
    }

    void OnFrameMouseWheelH(const FrameMouseMsg& mouse) override
    {
        if (!m_mouseOver || !Settled())
            return;
        // The wheel message carries its amount as the bits of a float in the button field, so a
        // numeric conversion would give a wrong value.
        const float delta = std::bit_cast<float>(mouse.button);
        // The step shrinks as more cards are visible. An amount of 75 with five visible cards
        // gives 75 * -0.013333 / 5 = -0.2. The limits aren't applied here but in the next
        // OnFramePrepare.
        m_offset += delta * (-0.013333334f / (float)Places());
        m_target = m_offset;
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        m_pixels = {layout.clientWidth, layout.clientHeight};
        // An empty client keeps the last path, as the aspect would divide by zero. Normalised and
        // Aspect handle the empty size stored above.
        if (layout.clientWidth > 0 && layout.clientHeight > 0)
            Layout(layout.clientWidth, layout.clientHeight);
    }

    void OnFrameTextReady(const FrameMsgTextDecoded& msg) override
    {
        // The key is the card index given with the request, and the cards may have been cleared
        // before the answer came.
        if (msg.key >= m_cards.size())
            return;
        m_cards[msg.key].caption.text = msg.text ? msg.text : u"";
        LayOutCaption(msg.key);
    }

    void OnFrameFocusQuery(const Vec2& point, FrameGamepadPointMsg* answer) override
    {
        const Vec2 at = Normalised(point.x, point.y);
        // Only the horizontal distance counts, because the path points all have y 0 and the card
        // centres therefore project onto one line. With no card in the focus band the answer is
        // left untouched.
        float best = 1e30f;
        for (unsigned i = 0; i < Count(); ++i)
        {
            const float t = UiCardPathPosition(i, Count(), Places(), m_offset);
            if (t < FOCUS_MIN || t > FOCUS_MAX)
                continue;
            const Vec2 p = Project(UiCardPathEvaluate(m_points.data(), (unsigned)m_points.size(), t));
            if (std::fabs(p.x - at.x) < best)
            {
                best = std::fabs(p.x - at.x);
                const Vec2 pixel = FrameNormalizedToPixel(m_frameId, p);
                answer->x = pixel.x;
                answer->y = pixel.y;
                answer->handled = 1;
            }
        }
    }

    // Frame message 20: the gamepad cursor steps to the nearest card beyond it.
    bool OnGamepadNavigate(const FrameGamepadNavigateMsg& msg)
    {
        if (msg.direction.x == 0 && msg.direction.y == 0)
            return false;
        const Vec2 at = Normalised(msg.point.x, msg.point.y);
        // The card under the cursor is left out by its index. Otherwise a cursor left of its
        // card's centre would step right onto the same card.
        const int under = CardUnder(at, true);
        const float dir = msg.direction.x < 0 ? -1.0f : 1.0f;
        int best = -1;
        float bestDistance = 1e30f;
        Vec2 bestPoint = {0, 0};
        for (unsigned i = 0; i < Count(); ++i)
        {
            const float t = UiCardPathPosition(i, Count(), Places(), m_offset);
            if (t < FOCUS_MIN || t > FOCUS_MAX || (int)i == under)
                continue;
            const Vec2 p = Project(UiCardPathEvaluate(m_points.data(), (unsigned)m_points.size(), t));
            // Positive means further in the pushed direction. With the cursor at 0.2, a push to
            // the left and a card at -0.1 this is (-0.1 - 0.2) * -1 = 0.3, while a card at 0.5
            // gives -0.3 and is skipped.
            const float beyond = (p.x - at.x) * dir;
            if (beyond > 0 && beyond < bestDistance)
            {
                bestDistance = beyond;
                best = (int)i;
                bestPoint = p;
            }
        }
        if (best < 0)
            return false;
        FrameGamepadSetCursorPos(FrameMapPoint(m_frameId, FrameNormalizedToPixel(m_frameId, bestPoint), 0));
        return true;
    }

    // The order matters: fades and scroll come first because they decide where each card is, then
    // PlaceCard sets the model transforms, and only then is the mouse ray tested against them.
    void OnFramePrepare(float dt) override
    {
        const unsigned n = Count();
        // The first two calls after a start or restart only raise the state, and the clock runs
        // from the third. Time that passed before the cards were first prepared therefore doesn't
        // eat into the fade.
        if (m_fadeState < 2)
            ++m_fadeState;
        else
            m_seconds += dt;
        for (unsigned i = 0; i < n; ++i)
        {
            ICard& card = m_cards[i];
            if (m_fadeState == 2 && m_seconds > UiCardFadeStart(i, n))
            {
                // The flag marks that the fade has begun and stays set after it ends, so the sound
                // plays once for each card until the fade is restarted.
                if (!(card.flags & UI_CARD_FLAG_FADING))
                {
                    card.flags |= UI_CARD_FLAG_FADING;
                    IPlaySound(SOUND_APPEAR);
                }
                // Grows by dt over the fade's length: with 0.2 seconds a frame of 0.05 seconds
                // adds 0.25, so four such frames complete it.
                m_fadeValues[i] = std::min(m_fades[i].target, m_fadeValues[i] + dt / m_fades[i].time);
            }
        }
        // Scrolling by the mouse near the frame's sides.
        if (m_mouseOver && Settled() && std::fabs(m_mouse.x) > EDGE)
        {
            // Runs from 0 at the edge of the zone to 1 at the frame's side, and its square sets
            // the speed. With five visible cards, x = 0.875 gives 0.25 * 8 / 5 = 0.4 path lengths
            // a second and x = 1 gives 1.6.
            const float e = (std::fabs(m_mouse.x) - EDGE) * 4;
            const float step = e * e * 8 / (float)Places() * dt;
            m_offset += m_mouse.x < 0 ? step : -step;
            // Target and offset move together, so the spring has nothing to pull back and Settled
            // stays true for the next frame.
            m_target = m_offset;
        }
        UiSpring scroll = {SCROLL_SMOOTH_TIME, m_offset, m_target, m_velocity};
        UiSmoothDampStep(&scroll, dt);
        m_offset = UiCardClampOffset(scroll.current, n, Places());
        // The target needs the limit too: left outside the range it could never be reached,
        // Settled would stay false, and the wheel and side scrolling would stop working.
        m_target = UiCardClampOffset(m_target, n, Places());
        m_velocity = scroll.velocity;

        SetCamera();
        const Vec3 origin = {0, 0, CAMERA_Z};
        const Vec3 ray = RayDirection(m_mouse);
        for (unsigned i = 0; i < n; ++i)
        {
            ICard& card = m_cards[i];
            const float t = UiCardPathPosition(i, n, Places(), m_offset);
            const bool onPath = t >= 0 && t <= 1;
            // This flag is what OnFrameRender3d goes by. A card whose fade is still 0 lies edge-on
            // and is kept out of the drawing.
            if (onPath && m_fadeValues[i] > 0)
                card.flags |= UI_CARD_FLAG_ON_PATH;
            else
                card.flags &= ~UI_CARD_FLAG_ON_PATH;
            // Selected wins over highlighted. The highlight read here is the one from the previous
            // prepare, since it is updated further down.
            const float target = (card.flags & UI_CARD_FLAG_SELECTED)      ? 1.2f
                                 : (card.flags & UI_CARD_FLAG_HIGHLIGHTED) ? 1.1f
                                                                           : 1.0f;
            UiSpring s = {SCROLL_SMOOTH_TIME, card.scale, target, card.scaleVelocity};
            UiSmoothDampStep(&s, dt);
            card.scale = s.current;
            card.scaleVelocity = s.velocity;
            // A texture offset kept below 1; at 0.5 a second it comes round every two seconds.
            card.borderAngle = std::fmod(card.borderAngle + BORDER_SCROLL * dt, 1.0f);
            // UiCardPathEvaluate accepts only 0 to 1, so a card outside must leave the loop before
            // it is placed.
            if (!onPath)
                continue;
            PlaceCard(card, t, m_fadeValues[i]);
            float distance = 1e30f;
            const bool hit = m_mouseOver && card.body &&
                             GrModelIntersectRay(card.body, &origin, &ray, HIT_SLOPE, &distance, 0);
            // The selected card counts as lit without the mouse, so moving the mouse away doesn't
            // drop its highlight.
            const bool lit = hit || (int)i == m_selected;

            // Acts only on a change, so the parent hears once when a card lights up and once when
            // it goes dark, not at every frame.
            if (lit != ((card.flags & UI_CARD_FLAG_HIGHLIGHTED) != 0))
            {
                card.flags ^= UI_CARD_FLAG_HIGHLIGHTED;
                FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_HOVER, lit ? 1 : 0, i);
                // State 1 is the first prepare after a start or restart; a card selected
                // beforehand lights up then without a hover sound.
                if (m_fadeState != 1)
                    IPlaySound(SOUND_HOVER);
                // Dragging with a button held selects the cards it passes over. Being inside the
                // change test, it fires on entering a card and not again while the mouse rests
                // there.
                if (lit && hit && m_buttonHeld && (int)i != m_selected &&
                    (card.flags & UI_CARD_FLAG_SELECTABLE))
                    Select((int)i, false);
            }
        }
        RestoreCamera();
    }

    void OnFrameRender3d(uintptr_t) override
    {
        m_drawList.SetCount(0);
        for (unsigned i = 0; i < Count(); ++i)
        {
            const ICard& card = m_cards[i];
            // Relies on the flags and transforms left by the last OnFramePrepare; nothing is
            // placed here.
            if (!(card.flags & UI_CARD_FLAG_ON_PATH))
                continue;
            if (card.face)
                m_drawList.Add(card.face);
            for (HGrModel m : card.caption.models)
                m_drawList.Add(m);
            if ((int)i == m_selected && card.border)
                m_drawList.Add(card.border);
            if (card.body)
                m_drawList.Add(card.body);
        }
        if (!m_drawList.Count())
            return;
        SetCamera();
        GrModelUpdateFrustums(m_drawList.Count(), m_drawList.Ptr());
        const HGrDevice device;
        const uint32_t zero = 0;
        // Depth left by whatever was drawn before in this area would otherwise hide parts of the
        // cards.
        GrDeviceClear(device, GR_CLEAR_DEPTH, &zero);
        GrDeviceDrawModels(device, m_drawList.Count(), m_drawList.Ptr(), 0);
        RestoreCamera();
    }

private:
    unsigned Count() const { return (unsigned)m_cards.size(); }
    unsigned Places() const { return m_params.visibleCards; }
    bool Settled() const { return std::fabs(m_offset - m_target) < SETTLED; }

    // A point of the frame's client (gamepad messages) on the -1 to 1 range the mouse messages
    // of a frame with a viewport already use.
    Vec2 Normalised(float x, float y) const
    {
        // Without a size the centre is returned instead of dividing by zero.
        if (m_pixels.x <= 0 || m_pixels.y <= 0)
            return {0, 0};
        return {x / m_pixels.x * 2 - 1, y / m_pixels.y * 2 - 1};
    }

    float Aspect() const { return m_pixels.x > 0 && m_pixels.y > 0 ? m_pixels.x / m_pixels.y : 1; }
    // The field of view is the horizontal one. At 1.308997 radians, or 75 degrees, this is 100 *
    // tan(37.5 degrees), about 76.7; callers divide by the aspect for the half height.
    float HalfWidth() const { return PROJECTION_DISTANCE * std::tan(m_fieldOfView / 2); }

    // The camera looks from CAMERA_Z toward the origin with y up; its axes are the world's.
    void SetCamera()
    {
        // A camera of its own, whatever another viewport (the pregame's scene) left current.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        // Both matrices are saved, so each SetCamera needs exactly one RestoreCamera, on early
        // returns too.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, CAMERA_Z}, {0, 0, 0}, {0, 1, 0});
        const float hw = HalfWidth(), hh = hw / Aspect();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, {-hw, -hh, hw, hh}, PROJECTION_DISTANCE);
    }

    void RestoreCamera()
    {
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

    Vec3 RayDirection(const Vec2& at) const
    {
        const float hw = HalfWidth(), hh = hw / Aspect();
        // Goes through the same projection rectangle as SetCamera, so the ray passes through what
        // is seen at that point. The centre of the frame gives {0, 0, 1}.
        const Vec3 d = {at.x * hw / PROJECTION_DISTANCE, at.y * hh / PROJECTION_DISTANCE, 1};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return {d.x / length, d.y / length, d.z / length};
    }

    // A world point on the -1 to 1 range of the frame.
    Vec2 Project(const Vec3& p) const
    {
        // A point at or behind the camera has no projection and is answered with the centre. At z
        // = 0 with a 75 degree field of view, x = 1 gives 1 / 1.303225 * 100 / 76.7, about 1, the
        // right side of the frame.
        const float depth = p.z - CAMERA_Z;
        if (depth <= 0)
            return {0, 0};
        const float hw = HalfWidth(), hh = hw / Aspect();
        return {p.x / depth * PROJECTION_DISTANCE / hw, p.y / depth * PROJECTION_DISTANCE / hh};
    }

    // The lowest-index card on the path whose model the ray from the frame point hits; with
    // `focusBand` only cards within 0.1-0.9.
    int CardUnder(const Vec2& at, bool focusBand)
    {
        SetCamera();
        const Vec3 origin = {0, 0, CAMERA_Z};
        const Vec3 ray = RayDirection(at);
        int found = -1;
        for (unsigned i = 0; i < Count() && found < 0; ++i)
        {
            const float t = UiCardPathPosition(i, Count(), Places(), m_offset);
            const float low = focusBand ? FOCUS_MIN : 0, high = focusBand ? FOCUS_MAX : 1;
            if (t < low || t > high)
                continue;
            float distance = 1e30f;
            // The body serves the gamepad and the face serves clicks. Both are tested where
            // PlaceCard last put them, and a card lacking that model is passed over.
            const HGrModel model = focusBand ? m_cards[i].body : m_cards[i].face;
            if (model && GrModelIntersectRay(model, &origin, &ray, HIT_SLOPE, &distance, 0))
                found = (int)i;
        }
        RestoreCamera();
        return found;
    }

    void Layout(float width, float height)
    {
        m_points.resize(Places() - 1);
        // Sets the field of view, which Project needs below along with the new m_pixels; both must
        // be in place before the caption box is measured.
        UiCardPathLayout(m_params, width / height, m_points.data(), &m_fieldOfView);
        // The caption box: the inner rect's projected size at the path's depth in text units.
        m_pixels = {width, height};
        const float z = m_params.depth;
        const Vec2 lt = Project({m_innerRect.x0, m_innerRect.y1, z});
        const Vec2 rt = Project({m_innerRect.x1, m_innerRect.y1, z});
        const Vec2 lb = Project({m_innerRect.x0, m_innerRect.y0, z});
        const float divisor = m_params.captionScale > 0 ? m_params.captionScale : 1;
        // The projected range is 2 wide, hence the halving. A rect 0.3 wide in a frame of 1000
        // gives 0.3 / 2 * 1000 = 150, and a caption scale of 2 makes that 75 text units, so the
        // text comes out twice as large.
        m_captionBox = {std::fabs(rt.x - lt.x) / 2 * width / divisor, std::fabs(lb.y - lt.y) / 2 * height / divisor};
        const float iw = m_innerRect.x1 - m_innerRect.x0, ih = m_innerRect.y1 - m_innerRect.y0;
        // World units for one text unit, so that text filling the box fills the inner rect. An
        // empty box gives 0, and LayOutCaption then builds nothing.
        m_textScale = {m_captionBox.x > 0 ? iw / m_captionBox.x : 0, m_captionBox.y > 0 ? ih / m_captionBox.y : 0};
        for (unsigned i = 0; i < Count(); ++i)
            if (!m_cards[i].caption.text.empty())
                LayOutCaption(i);
    }

    void LayOutCaption(unsigned index)
    {
        ICard& card = m_cards[index];
        // Released before the early return, so an emptied text or box also removes the old models.
        IReleaseCaption(&card.caption);
        if (card.caption.text.empty() || m_captionBox.x <= 0 || m_captionBox.y <= 0)
            return;
        const bool vertical = (card.flags & UI_CARD_FLAG_VERTICAL) &&
                              UiLanguageGetShown(UI_LANGUAGE_USE_TEXT) == CAPTION_LANGUAGE_VERTICAL;
        std::u16string text = card.caption.text;
        if (vertical)
        {
            // Puts a line break between the characters but none at the ends: "AB" becomes "A", a
            // break, then "B".
            std::u16string lines;
            for (char16_t ch : text)
            {
                if (!lines.empty())
                    lines += u'\n';
                lines += ch;
            }
            text = lines;
        }
        const uint32_t color = (card.flags & UI_CARD_FLAG_SELECTABLE) ? CAPTION_COLOR : CAPTION_DISABLED_COLOR;
        // A horizontal caption is one whole line, however long: laid out unbroken, then shrunk
        // into the box when wider (a name cut to the letters that fit the card reads as another).
        const float lineWidth = std::max(m_captionBox.x, CAPTION_TEXT_SIZE * 2 * (float)text.size());
        // The unbroken line gets room for 128 units a character, twice the text size: ten
        // characters lay out in 1280 units even if the box is only 150 wide.
        const Rect box = vertical ? Rect{0, 0, CAPTION_TEXT_SIZE, m_captionBox.y} : Rect{0, 0, lineWidth, m_captionBox.y};
        Rect bounds = {0, 0, 0, 0};
        FrameTextParams params = {};
        params.flags = FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_HEIGHT;
        params.bounds = &bounds;
        params.height = CAPTION_TEXT_SIZE;
        FrameLayoutText(m_frameId, text.c_str(), (unsigned)text.size(), box,
                        FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER | (vertical ? 0 : FRAME_TEXT_SINGLE_LINE),
                        FRAME_TEXT_STYLE_DEFAULT, 0, color, &params, &card.caption.models);
        // Taken from the measured bounds and not from the layout box, so PlaceCard can put the
        // middle of the visible text on the middle of the card.
        card.caption.centre = {(bounds.x0 + bounds.x1) / 2, (bounds.y0 + bounds.y1) / 2};
        card.caption.vertical = vertical;
        const float width = bounds.x1 - bounds.x0, height = bounds.y1 - bounds.y0;
        // The line runs across the card, or along its height when turned (a vertical card's
        // caption in other languages) or set one character a line.
        const bool alongHeight = vertical || (card.flags & UI_CARD_FLAG_VERTICAL);
        const float length = vertical ? height : width, room = alongHeight ? m_captionBox.y : m_captionBox.x;
        card.caption.fit = length > room ? room / length : 1;
    }

    // The card's models at its place on the path: position, facing along the path's tangent, the
    // tip of the fade and the smoothed scale.
    void PlaceCard(ICard& card, float t, float fade)
    {
        // Each transform is applied inside the one before it, so a vertex is first scaled, then
        // tipped, then turned to the path and last moved to its place. Reordering the calls would
        // swing the card around the wrong point.
        const unsigned count = (unsigned)m_points.size();
        const Vec3 at = UiCardPathEvaluate(m_points.data(), count, t);
        const float dt = 0.001f;
        // The tangent comes from two samples around t. At the ends one of them is held at 0 or 1,
        // which keeps it in the accepted range and leaves a one-sided difference.
        const Vec3 ahead = UiCardPathEvaluate(m_points.data(), count, std::min(1.0f, t + dt));
        const Vec3 behind = UiCardPathEvaluate(m_points.data(), count, std::max(0.0f, t - dt));
        Vec3 tangent = ISub(ahead, behind);
        const float length = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        // A path of a single point has no direction; the card then keeps the world's axes instead
        // of dividing by zero.
        if (length >= 1e-8f)
        {
            tangent = {tangent.x / length, tangent.y / length, tangent.z / length};
            // Columns: the tangent, up, and tangent x up (toward +z, away from the camera).
            const Vec3 up = {0, 1, 0};
            // For a tangent of {1, 0, 0} this is {0, 0, 1} and the card isn't turned at all. The
            // path points share y = 0, so the tangent is level and the three axes stay at right
            // angles.
            const Vec3 back = {tangent.y * up.z - tangent.z * up.y, tangent.z * up.x - tangent.x * up.z,
                               tangent.x * up.y - tangent.y * up.x};
            const float row0[4] = {tangent.x, up.x, back.x, 0};
            const float row1[4] = {tangent.y, up.y, back.y, 0};
            const float row2[4] = {tangent.z, up.z, back.z, 0};
            GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
        }
        // A fade of 0 gives -PI / 2, the card lying flat and seen edge-on; 0.5 gives -PI / 4, and
        // 1 gives 0, upright.
        const float tip = fade * PI / 2 - PI / 2;
        if (tip != 0)
            GrTransformRotate(GR_TRANSFORM_WORLD, tip, {1, 0, 0});
        // The floor keeps the matrix from collapsing to nothing should the spring bring the scale
        // to zero or below.
        GrTransformScale(GR_TRANSFORM_WORLD, std::max(card.scale, 0.001f));
        if (card.face)
            GrModelSetTransform(card.face, 0);
        if (card.border)
        {
            GrModelSetTransform(card.border, 0);
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            // The texture offset must be current when it is stored in the border model. Only the
            // border's second strip has a layer that follows it.
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-card.borderAngle, 0, 0});
            GrModelSetTextureTransform(card.border, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
        if (card.caption.models.Count())
        {
            // Saved because the body below still needs the card's own transform, without the
            // caption's shift and scale.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, UI_CARD_BORDER_DEPTH});
            const float fit = card.caption.fit;
            if (card.caption.vertical || !(card.flags & UI_CARD_FLAG_VERTICAL))
                GrTransformScaleVector(GR_TRANSFORM_WORLD, {m_textScale.x * fit, m_textScale.y * fit, 1});
            else
            {
                // A vertical caption in other languages: the line turned by a quarter.
                GrTransformRotate(GR_TRANSFORM_WORLD, -PI / 2, {0, 0, 1});
                // The axes' scales are swapped because, after the quarter turn, the line's length
                // runs along the card's height.
                GrTransformScaleVector(GR_TRANSFORM_WORLD, {m_textScale.y * fit, m_textScale.x * fit, 1});
            }
            GrTransformTranslate(GR_TRANSFORM_WORLD, {-card.caption.centre.x, -card.caption.centre.y, 0});
            for (HGrModel m : card.caption.models)
                GrModelSetTransform(m, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
        if (card.body)
        {
            // The shared body mesh has a fixed size and is stretched to this selector's cards.
            // This has to come last, as the stretch stays in the world transform and would distort
            // the face, border and caption too.
            const float sx = m_params.cardWidth / (2 * UI_CARD_BODY_HALF_WIDTH);
            const float sy = m_params.cardHeight / (2 * UI_CARD_BODY_HALF_HEIGHT);
            GrTransformScaleVector(GR_TRANSFORM_WORLD, {sx, sy, 1});
            GrModelSetTransform(card.body, 0);
        }
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }

    void Add(const UiCardAdd& add)
    {
        // Counted before anything is created, even if the body fails to build, so that
        // IReleaseCard can always take one off. The build is tried only when the count leaves
        // zero.
        if (!s_cardCount++)
            s_cardModel = ICreateCardModel();
        ICard card;
        card.flags = add.selectable ? UI_CARD_FLAG_SELECTABLE : 0;
        card.faceMaterial = add.face ? HandleDuplicate(add.face) : HGrMaterial();
        card.faceRect = add.faceRect;
        // The face over the inner rect, the owner's rect giving its part of it.
        const float iw = m_innerRect.x1 - m_innerRect.x0, ih = m_innerRect.y1 - m_innerRect.y0;
        // The owner's rect is in fractions of the inner rect. With a card width of 0.39 that rect
        // is 0.34125 wide from -0.170625, so a fraction of 0.5 lands on 0, the middle.
        const Rect face = {m_innerRect.x0 + add.faceRect.x0 * iw, m_innerRect.y0 + add.faceRect.y0 * ih,
                           m_innerRect.x0 + add.faceRect.x1 * iw, m_innerRect.y0 + add.faceRect.y1 * ih};
        UiCardQuadVertex quad[4];
        uint16_t quadIndices[6];
        UiCardFaceQuad(face, quad, quadIndices);
        const HGrMaterial shown = IFaceMaterial(card.faceMaterial);
        card.face = IQuadModel(4, quad, 6, quadIndices, shown);
        HandleClose(shown);
        card.border = CreateBorder(face);
        // Each card needs a model of its own, because the transform is stored in the model.
        if (s_cardModel)
            card.body = GrModelClone(s_cardModel);
        m_cards.push_back(std::move(card));
        // The three vectors must grow together, as the same index is used in all of them.
        m_fades.push_back({FADE_SECONDS, 0, 1});
        m_fadeValues.push_back(0);
        ASSERT_TEXT(m_fades.size() == m_cards.size(), "m_fadeIn.Count() == m_cards.Count()");
    }

    // Builds two strips of the same art with one material each. Only the second strip's layer has
    // the transform flag, so it alone moves with borderAngle while the first stands still.
    HGrModel CreateBorder(const Rect& face)
    {
        const HGrTexture texture = IArtTexture(ART_BORDER, BORDER_TEXTURE_FLAGS);
        HGrGeoset geosets[2];
        HGrMaterial materials[2];
        const int32_t op = GR_TEXOP_BLEND;
        for (unsigned strip = 0; strip < 2; ++strip)
        {
            UiCardQuadVertex vertices[10];
            uint16_t indices[24];
            UiCardBorderStrip(face, strip, vertices, indices);
            geosets[strip] = GrGeosetCreate(10, UI_CARD_QUAD_FVF, vertices, 24, indices, 0);
            const uint32_t flags = BORDER_LAYER_FLAGS | (strip ? (uint32_t)GR_TEXFLAG_TRANSFORM : 0u);
            materials[strip] = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0);
        }
        HGrModel model;
        // The border needs all four parts. Otherwise it stays null, and placing and drawing skip
        // it.
        if (geosets[0] && geosets[1] && materials[0] && materials[1])
            model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
        for (unsigned i = 0; i < 2; ++i)
        {
            HandleCloseSafe(geosets[i]);
            HandleCloseSafe(materials[i]);
        }
        HandleCloseSafe(texture);
        return model;
    }

    void Clear()
    {
        for (ICard& card : m_cards)
            IReleaseCard(&card);
        m_cards.clear();
        m_fades.clear();
        m_fadeValues.clear();
        // The old index would point at nothing. The scroll offset and the fade clock are kept, so
        // cards added later don't wait for a new start unless the fade is restarted.
        m_selected = -1;
    }

    void Disable(uint32_t index)
    {
        if (index >= m_cards.size())
            return;
        m_cards[index].flags &= ~UI_CARD_FLAG_SELECTABLE;
        if (m_selected != (int32_t)index)
            return;
        const unsigned n = Count();
        // Looks to the right first and wraps round: disabling card 2 of 4 tries 3, 0 and 1. If
        // none can be chosen, or the parent vetoes, the disabled card stays selected.
        for (unsigned step = 1; step < n; ++step)
        {
            const unsigned at = (index + step) % n;
            if (m_cards[at].flags & UI_CARD_FLAG_SELECTABLE)
            {
                Select((int32_t)at, false);
                return;
            }
        }
    }

    // The owner's own selection (notify false) asks nobody.
    void Select(int32_t index, bool silent, bool notify = true)
    {
        // An index outside the cards is ignored, so passing -1 doesn't remove a selection.
        if (index < 0 || (unsigned)index >= m_cards.size())
            return;
        IPlaySound(SOUND_SELECT);
        const int32_t old = m_selected;
        // Set before the parent is told, so a parent that asks for the selection while handling
        // the notice already gets the new index. A veto puts the old one back.
        m_selected = index;
        // The silent argument does nothing but reach the parent in this struct; the sound and the
        // notice don't depend on it.
        UiCardSelectChange change = {silent ? 1u : 0u, (uint32_t)index, 0};
        if (notify)
            FrameNotifyParent(m_frameId, UI_CARD_NOTIFY_SELECTING, (uintptr_t)&change, 0);
        if (change.veto)
        {
            m_selected = old;
            return;
        }
        // Clearing every card first keeps the flag on one card at most. It runs only after the
        // veto check, so a refused change leaves the flags as they were.
        for (ICard& card : m_cards)
            card.flags &= ~UI_CARD_FLAG_SELECTED;
        m_cards[(unsigned)index].flags |= UI_CARD_FLAG_SELECTED;
        // Into view: the card comes back to the edge of the focus band it left.
        const float t = UiCardPathPosition((unsigned)index, Count(), Places(), m_target);
        if (t > FOCUS_MAX)
            m_target -= t - FOCUS_MAX;
        else if (t < FOCUS_MIN)
            m_target += FOCUS_MIN - t;
        m_target = UiCardClampOffset(m_target, Count(), Places());
    }

    UiCardSelectParams m_params = {0.39f, 0.39f, 0, 0, 1, 5};
    Rect m_cardRect = {0, 0, 0, 0};
    Rect m_innerRect = {0, 0, 0, 0};
    std::vector<ICard> m_cards;
    std::vector<IFade> m_fades;
    // How far each card has risen, from 0 to 1; PlaceCard turns it into the tilt.
    std::vector<float> m_fadeValues;
    float m_fieldOfView = 1.308997f;
    Vec2 m_pixels = {0, 0};
    Vec2 m_mouse = {0, 0};
    bool m_mouseOver = false;
    bool m_buttonHeld = false;
    int32_t m_selected = -1;
    // The scroll in path units, 0 when the row is centred. A larger value moves the cards to the
    // right.
    float m_offset = 0;
    float m_target = 0;
    float m_velocity = 0;
    std::vector<Vec3> m_points;
    float m_seconds = 0;
    unsigned m_fadeState = 0;
    Vec2 m_captionBox = {0, 0};
    Vec2 m_textScale = {0, 0};
    TArray<HGrModel> m_drawList{16};
};

} // namespace

// Neighbours lie 1 / (visibleCards - 1) apart and the row is centred on 0.5. With five visible and
// three cards they sit at 0.25, 0.5 and 0.75. Results below 0 or above 1 are off the path.
// visibleCards must be at least 2.
float UiCardPathPosition(unsigned index, unsigned count, unsigned visibleCards, float offset)
{
    const float span = (float)(visibleCards - 1);
    return 0.5f - (float)(count ? count - 1 : 0) * 0.5f / span + (float)index / span + offset;
}

float UiCardClampOffset(float offset, unsigned count, unsigned visibleCards)
{
    // With five visible and nine cards the limit is (4 - 0.5) / 4 = 0.875, which lets the first
    // card come in as far as position 0.375.
    const float limit = ((float)(count ? count - 1 : 0) * 0.5f - ((float)visibleCards * 0.5f - 2)) /
                        (float)(visibleCards - 1);
    // A row of visibleCards - 2 cards or fewer doesn't scroll: with five visible, three cards stay
    // centred and four may move by 0.25 either way.
    if (limit >= 0 && visibleCards - 2 < count)
        return std::clamp(offset, -limit, limit);
    return 0;
}

// Spreads the starts evenly over half a second: five cards begin at 0, 0.125, 0.25, 0.375 and 0.5.
// A single card begins at 0, which also avoids dividing by zero.
float UiCardFadeStart(unsigned index, unsigned count)
{
    return count > 1 ? 0.5f * (float)index / (float)(count - 1) : 0;
}

unsigned UiCardPathLayout(const UiCardSelectParams& params, float aspect, Vec3* points,
                          float* fieldOfView)
{
    const float b = params.cardHeight * 1.2f;
    float p;
    // Two units across show 2 / aspect units of height at z = 0. If the card with a fifth to spare
    // fits, that width is used. An aspect of 2 shows 1, enough for a card 0.39 high, which needs
    // 0.468.
    if (2 / aspect > b)
    {
        p = 2;
        *fieldOfView = 1.308997f;
    }
    else
    {
        // For very wide frames the width grows until the height fits. An aspect of 5 with a need
        // of 0.468 gives 2.34 units. The factor is 1 / (2 * 1.303225), from the camera's distance,
        // so it must change together with CAMERA_Z.
        p = aspect * b;
        *fieldOfView = 2 * std::atan(aspect * b * 0.3836635f);
    }
    const unsigned m = params.visibleCards - 1;
    // Half the visible width plus half a card, so with a depthOffset of 0 a card at either end of
    // the path lies just outside the frame.
    const float f = params.cardWidth / 2 + p / 2;
    for (unsigned k = 0; k < m; ++k)
    {
        // With a single point the angle is 0 (the published formula divides by zero there).
        const float angle = m > 1 ? (float)k / (float)(m - 1) * PI : 0;
        // The points follow half an ellipse from left to right. With five visible cards the four
        // angles are 0, 60, 120 and 180 degrees and x is -f, -f / 2, f / 2 and f; z is depthOffset
        // at both ends.
        points[k] = {-f * std::cos(angle), 0,
                     (params.depth - params.depthOffset) * f * std::sin(angle) + params.depthOffset};
    }
    return m;
}

// A Catmull-Rom curve, which passes through every point, so cards glide over the points without a
// kink.
Vec3 UiCardPathEvaluate(const Vec3* points, unsigned count, float t)
{
    ASSERT_TEXT(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    if (count == 1)
        return points[0];
    const float u = t * (float)(count - 1);
    // With four points, t = 0.5 gives u = 1.5: the segment from point 1 to point 2, halfway along.
    // At t = 1 both indices are 3 and s is 0, so the last point comes out exactly and nothing past
    // the end is read.
    const unsigned i0 = (unsigned)std::floor(u), i1 = (unsigned)std::ceil(u);
    ASSERT_TEXT(i0 < count, "i0 < count");
    ASSERT_TEXT(i1 < count, "i1 < count");
    // The segment's outer neighbours; at the ends of the path the end point stands in for the
    // missing one.
    const Vec3& p0 = points[i0 ? i0 - 1 : 0];
    const Vec3& p1 = points[i0];
    const Vec3& p2 = points[i1];
    const Vec3& p3 = points[std::min(i1 + 1, count - 1)];
    const float s = u - (float)i0;
    auto axis = [s](float a0, float a1, float a2, float a3) {
        const float A = (3 * a1 + a3 - a0 - 3 * a2) / 2;
        const float B = 2 * a2 + a0 - (5 * a1 + a3) / 2;
        const float C = (a2 - a0) / 2;
        return ((A * s + B) * s + C) * s + a1;
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y),
            axis(p0.z, p1.z, p2.z, p3.z)};
}

uintptr_t UiCardSelectFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            // The frame takes a viewport of its own: it draws its cards in 3D.
            *((FrameClassCreateMsg*)wparam)->styles |= FRAME_STYLE_VIEWPORT;
            return 0;
        case FRAME_MSG_GAMEPAD_NAVIGATE:
            // The instance is used only if its pointer is there. A step that finds no card falls
            // through to the common handler, as if it hadn't been looked at here.
            if (hdr.param && *hdr.param && wparam &&
                UiCtlInstance::Ptr<CUiCardSelect>(hdr)->OnGamepadNavigate(*(const FrameGamepadNavigateMsg*)wparam))
            {
                if (lparam)
                    *(uint32_t*)lparam = 1;
                return 0;
            }
            break;
        default:
            break;
    }
    return UiCtlInstance::FrameProc<CUiCardSelect>(hdr, wparam, lparam);
}


// The caller owns the returned material and closes it. The texture reference made here is dropped
// once the material has been created.
HGrMaterial UiCardFaceFromArt(uint32_t fileId, uint32_t textureFlags)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, textureFlags);
    const HGrMaterial material = UiCardFaceFromTexture(texture);
    HandleCloseSafe(texture);
    return material;
}

// The texture is only borrowed, and the caller still closes its own reference.
HGrMaterial UiCardFaceFromTexture(HGrTexture texture)
{
    const int32_t op = 0;
    return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
}
