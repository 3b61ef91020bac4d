// The character doll's frame class: its composite, equipment, input and render.
#include "Vy/Ui/Hud/GmDoll.h"

#include "Vy/Ui/Hud/GmDollBackdrop.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/UiCharModel.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kDollClassFlag = 0x40;
// The appearance field that ISetLook masks out to tell a change of body size from other changes of
// look.
constexpr unsigned kFieldBodyScale = 5;
constexpr uint32_t kKindPlayer = 6, kKindAlt = 7;
// Mouse flag words for the four pairings of turning and zooming; ISetInput picks one and clears
// the bits outside it.
constexpr uint32_t kMouseRotate = 85, kMouseStill = 81, kMouseRotateZoom = 119, kMouseZoom = 115;
constexpr uint32_t kRotateCursorArt = 122693;
// Factors on mouse amounts: a captured move of 100 units turns the yaw by 0.2, a horizontal scroll
// of 100 by 0.5, and a zoom step of 100 units is 0.1.
constexpr float kMoveYaw = 0.002f, kDragYaw = 0.005f, kZoomStep = 0.001f;
constexpr unsigned kLights = 2;
constexpr float kLightBoost = 1.5f;
constexpr float kBackdropPhaseRate = 0.1f, kBackdropPhaseWrap = 4096;
constexpr float kBackdropEyeDistance = 220.22021f, kBackdropFar = 48000;
// The shifts have opposite signs, so the two texture layers slide against each other: at phase 10
// they stand at 4 and -6.
constexpr float kLayerShift[2] = {0.4f, -0.6f}, kLayerScale[2] = {6.141414f, 3.878788f};
constexpr unsigned kHeadSlot = 4, kCostumeSlot = 7, kCostumeHeadSlot = 8;

// One row per directional light. The colours are handed on as byte pointers, and a and b go to
// GmDollLightDirection with the current yaw, so the lights are aimed anew as the doll turns.
struct IDollLight
{
    uint32_t color;
    float intensity;
    uint32_t secondary;
    float secondaryIntensity;
    float a, b;
};
const IDollLight s_dollLights[kLights] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.2538660f, 0.5077320f},
    {0xFF7DCDFF, 0.3232320f, 0, 0, 0, 0},
};

// State of one doll frame, made in ICreate, reached through the frame's param word and freed in
// IDestroy. Control messages record what the doll should wear and show; the composite is built
// late, by the first message that needs one, and is then dressed from these records. IRender steps
// the camera and draws.
struct IDoll
{
    unsigned frame = 0;
    uint32_t styles = 0;
    uint32_t look = 0;
    // Owned copy of the override message's data; null when there is none.
    CompositeTabard* override = nullptr;
    // The address of the sender's HComposite, kept as a number and not copied. It is read again at
    // each dressing, so the handle must stay in place until another value is sent.
    uintptr_t second = 0;
    uint32_t flags = 0;
    // Together these tell three states apart: both empty means nothing is built, both set means
    // the doll built its own (basic is a duplicate of player), and basic alone means a composite
    // was handed in.
    HComposite basic, player;
    HModel model;
    uint32_t partMask = 0;
    // Once supplied is true nothing here resets it. readySeen goes back to false with each new
    // composite, so that its first ready frame is noticed.
    bool supplied = false, readySeen = false, rotate = true;
    // What each slot should hold. These outlive the composite, so a new one can be dressed from
    // them.
    uint32_t items[GM_DOLL_SLOTS] = {}, dyes[GM_DOLL_SLOTS] = {};
    // The composite items put on the player composite (message 97: item, a, b) since it was made.
    std::vector<std::array<uint32_t, 3>> composed;
    GmDollCamera camera = {};
    // A preset asked for before its point could be found, with its second word. There is room for
    // one: a later request replaces it.
    uint32_t pendingPreset = GM_DOLL_PRESET_NONE, pendingWord = 0;
    // Time left during which the model is updated with zero elapsed time.
    float freeze = 0;
    HGrLightZone zone;
    HGrLight lights[kLights];
    Vec2 size = {};
    GmDollBackdrop* backdrop = nullptr;
    // Scratch list for model updates, emptied after each use so that no model handles linger in it
    // between frames.
    TArray<HGrModel> draw{64};
};

// The live dolls, for the tests' look at their state.
std::vector<IDoll*> s_dolls;

// Null before ICreate has run and after IDestroy, which zeroes the param word; callers have to
// test for it.
IDoll* IDollOf(const FrameMsgHdr& hdr)
{
    return hdr.param ? (IDoll*)*hdr.param : nullptr;
}

bool IHandedOver(const IDoll* d)
{
    return d->basic && !d->player;
}

// Returns the doll to the nothing-built state. Items, dyes, look, flags and part mask stay for the
// next composite, while the composed list goes, since it describes the player composite being
// closed.
void IDropComposite(IDoll* d)
{
    HandleCloseSafe(d->basic);
    HandleCloseSafe(d->player);
    HandleCloseSafe(d->model);
    d->basic = HComposite();
    d->player = HComposite();
    d->model = HModel();
    d->draw.SetCount(0);
    d->composed.clear();
}

// Records the slot first and then dresses, so equipment sent before there is a composite is kept
// until IApplySlots runs. With the fixed equipment style the call neither records nor dresses.
void ISetSlot(IDoll* d, unsigned slot, uint32_t item, uint32_t dye, bool immediate)
{
    if (d->styles & GM_DOLL_STYLE_FIXED_EQUIPMENT)
        return;
    d->items[slot] = item;
    d->dyes[slot] = dye;
    if (!d->basic)
        return;
    ASSERT_TEXT(d->model, "m_model");
    uint32_t items[GM_DOLL_SLOTS];
    // A handed-over composite is told of slots 0 and 1 only; the others go as empty, though
    // d->items still remembers them for a composite of the doll's own.
    for (unsigned i = 0; i < GM_DOLL_SLOTS; ++i)
        items[i] = IHandedOver(d) && i > 1 ? 0 : d->items[i];
    uint32_t flags = immediate ? (uint32_t)UI_CHAR_MODEL_IDLE_SECOND_MODE : 0u;
    // The hide bits are worked out from d->flags on each call, which is why ISetFlags can bring a
    // change into effect by setting a slot to what it already holds.
    if (d->flags & GM_DOLL_FLAG_SLOT_4)
        flags |= UI_CHAR_MODEL_HIDE_HEAD;
    if (d->flags & GM_DOLL_FLAG_SLOT_7)
        flags |= UI_CHAR_MODEL_HIDE_COSTUME;
    if (d->flags & GM_DOLL_FLAG_SLOT_8)
        flags |= UI_CHAR_MODEL_HIDE_COSTUME_HEAD;
    UiCharModelSetSlot(d->basic, d->model, items, d->dyes, slot, flags);
}

// Dresses a new composite from the recorded slots. An item that ItemCliValidate rejects is struck
// from the record too, so later dressings do not try it again.
void IApplySlots(IDoll* d)
{
    for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
    {
        if (d->items[slot] && !ItemCliValidate(d->items[slot]))
            d->items[slot] = 0;
        ISetSlot(d, slot, d->items[slot], d->dyes[slot], false);
    }
    // The fit needs the loaded model's extents. The scale is GM_DOLL_FIT_SPAN over the height, so
    // a model twice as tall gets half the scale; a zero span leaves the scale alone and avoids
    // dividing by zero.
    if (d->model && (d->styles & GM_DOLL_STYLE_FIT_HEIGHT) && ModelIsLoaded(d->model))
    {
        float radius = 0, top = 0, bottom = 0;
        ModelGetCylinder(d->model, d->supplied ? 1 : 0, &radius, &top, &bottom);
        const float span = top - bottom;
        if (span != 0)
            ModelSetScale(d->model, GM_DOLL_FIT_SPAN / span);
    }
    // Slot 0 is set once more after the rest, and this is the one call that passes the immediate
    // flag.
    ISetSlot(d, 0, d->items[0], d->dyes[0], true);
}

// Re-dressing: the composite's basic look under flag bit 0; else the override (over the second
// source's look when there is one); else the second source's look; else the basic look.
void IApplyLook(IDoll* d)
{
    // The second source is read through the sender's pointer at this moment. If
    // CompositeShowSecond reports failure, the last branch falls back to the basic look.
    ASSERT_TEXT(d->player, "m_compositePlayer");
    const HComposite* second = (const HComposite*)d->second;
    if (d->flags & GM_DOLL_FLAG_BASIC_LOOK)
        CompositeShowBasic(d->player);
    else if (d->override)
        CompositeShowOverride(d->player, d->override, second ? *second : HComposite());
    else if (!second || !CompositeShowSecond(d->player, *second))
        CompositeShowBasic(d->player);
}

// A change of look (flag bit 0, the override, the second source) re-dresses, and the doll's own
// dressing goes on again over the new look: the composite items it was given and its equipment.
void IRedress(IDoll* d)
{
    // The look has to come first, because the composed items and the equipment are laid over it.
    IApplyLook(d);
    for (const std::array<uint32_t, 3>& item : d->composed)
        CompositeSetItem(d->player, item[0], item[2], item[1]);
    // A slot given the item it holds changes nothing, so each is emptied and given it again.
    if (d->basic)
        for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
            if (const uint32_t item = d->items[slot])
            {
                // The dye is copied out beforehand because emptying the slot writes 0 over both
                // d->items and d->dyes.
                const uint32_t dye = d->dyes[slot];
                ISetSlot(d, slot, 0, 0, false);
                ISetSlot(d, slot, item, dye, false);
            }
}

// A set bit in partMask means hidden, so the complement is passed: a mask of 0x5 goes out as
// 0xFFFFFFFA.
void IHideParts(IDoll* d)
{
    CompositeSetVisibility(d->player, ~d->partMask, 0xFFFFFFFFu, ~d->partMask, 0xFFFFFFFFu);
}

// Makes the doll's own composite from the stored look and dresses it. It must start from the
// nothing-built state, so callers drop the old composite first.
void IBuildComposite(IDoll* d)
{
    ASSERT_TEXT(!d->basic, "!m_compositeBasic");
    ASSERT_TEXT(!d->player, "!m_compositePlayer");
    ASSERT_TEXT(!d->model, "!m_model");
    // A look of 0 counts as not yet given and is replaced by one with just the profession field
    // set, to 1.
    const uint32_t word = d->look ? d->look : CharDataAppearanceMake(CHAR_APPEARANCE_PROFESSION, 1);
    d->player = CompositeCreatePlayer(d->styles & GM_DOLL_STYLE_ALT_KIND ? kKindAlt : kKindPlayer, COMPOSITE_RES_FULL,
                                      word, {0, 0, 0}, &d->model, nullptr);
    if (!d->player)
    {
        // On failure all three handles are left empty, so the next message that needs the player
        // composite tries again.
        LogMsg(LOG_ERROR, "Doll: no composite for appearance %08X", word);
        HandleCloseSafe(d->model);
        d->model = HModel();
        return;
    }
    IApplyLook(d);
    if (d->partMask)
        IHideParts(d);
    // ISetSlot does nothing but record while basic is empty, so the duplicate has to exist before
    // IApplySlots is called. From here on IHandedOver is false.
    d->basic = HandleDuplicate(d->player);
    d->readySeen = false;
    IApplySlots(d);
}

// The messages that need the player composite: true when there is one to act on.
bool INeedPlayer(IDoll* d)
{
    // A handed-over composite has basic set, so nothing is built beside it and the answer is
    // false: messages that act on the player composite then leave it alone.
    if (!d->basic && !d->player && !d->model)
        IBuildComposite(d);
    return (bool)d->player;
}

// Swaps in a composite handed by the sender, holding a duplicate of its handle. With none handed,
// a doll that wore a handed one builds its own at once; otherwise the doll is left empty until a
// message needs a composite.
void IUseComposite(IDoll* d, const HComposite* handed, bool supplied)
{
    // Asked before the drop, which clears the handles that the answer depends on.
    const bool wasHanded = IHandedOver(d);
    IDropComposite(d);
    if (supplied)
        d->supplied = true;
    d->camera.supplied = d->supplied;
    if (handed && *handed)
    {
        d->basic = HandleDuplicate(*handed);
        d->model = CompositeGetModel(d->basic);
        d->readySeen = false;
        IApplySlots(d);
    }
    else if (wasHanded)
        IBuildComposite(d);
}

// Finds the camera point of a preset on the current model. It returns false and leaves out
// untouched for a preset out of range or a model that is absent or not loaded.
bool IFindPoint(IDoll* d, unsigned preset, GmDollPoint* out)
{
    if (preset >= GM_DOLL_PRESETS || !d->model || !ModelIsLoaded(d->model))
        return false;
    // An unposed model gets an update of zero time, so its points can be read without moving the
    // animation on. The models this collects are not wanted and are dropped.
    if (!ModelIsPosed(d->model))
    {
        ModelUpdate(d->model, 0, &d->draw, 0);
        d->draw.SetCount(0);
    }
    *out = GmDollPresetPoint(preset, GmDollModelPointSource(d->model, preset), d->camera.yaw.current);
    return true;
}

// Moves the camera to a preset, or holds the request when the point cannot be found yet; IRender
// takes it up on the composite's first ready frame.
void ISelectPreset(IDoll* d, uint32_t preset, uint32_t word)
{
    GmDollPoint found;
    if (!IFindPoint(d, preset, &found))
    {
        d->pendingPreset = preset;
        d->pendingWord = word;
        return;
    }
    GmDollCameraSelect(&d->camera, preset, found, word != 0);
}

// Does nothing without a zoom preset. While the model is not ready the camera is given a null
// point and the style's target height.
void IZoom(IDoll* d, float step)
{
    if (d->camera.zoomPreset == GM_DOLL_PRESET_NONE)
        return;
    GmDollPoint found;
    const bool has = IFindPoint(d, d->camera.zoomPreset, &found);
    GmDollCameraZoom(&d->camera, step, has ? &found : nullptr, GmDollTargetHeight(d->styles));
}

void IReframe(IDoll* d)
{
    if (d->camera.zoomPreset == GM_DOLL_PRESET_NONE)
        return;
    GmDollPoint found;
    const bool has = IFindPoint(d, d->camera.zoomPreset, &found);
    GmDollCameraReframe(&d->camera, has ? &found : nullptr, GmDollTargetHeight(d->styles));
}

// Stores the new look and brings the composite in line with it: built if there is none, changed in
// place if CompositeSetAppearance accepts the word, otherwise dropped and rebuilt.
void ISetLook(IDoll* d, uint32_t word)
{
    const uint32_t old = d->look;
    d->look = word;
    // A handed-over composite keeps its own look; the word waits for the time the doll builds one
    // itself.
    if (IHandedOver(d))
        return;
    if (!d->basic && !d->player && !d->model)
        IBuildComposite(d);
    else if (d->player && !CompositeSetAppearance(d->player, word, nullptr))
    {
        IDropComposite(d);
        IBuildComposite(d);
    }
    // A field made from all ones serves as the mask of that field's bits.
    const uint32_t scaleMask = CharDataAppearanceMake(kFieldBodyScale, 0xFFFFFFFFu);
    const uint32_t professionMask = CharDataAppearanceMake(CHAR_APPEARANCE_PROFESSION, 0xFFFFFFFFu);
    // Only the body size changed, with the profession the same, so the figure is reframed at once.
    // The zero-time update comes first so that the framing point is taken at the new size.
    if (((old ^ word) & scaleMask) && !((old ^ word) & professionMask) && d->model && ModelIsLoaded(d->model))
    {
        d->draw.SetCount(0);
        ModelUpdate(d->model, 0, &d->draw, MODEL_UPDATE_HIDE_CLOUDS);
        d->draw.SetCount(0);
        IReframe(d);
        // Copying the targets into the current values makes the camera jump, leaving no distance
        // to travel while the body has already changed size.
        d->camera.fov.current = d->camera.fov.target;
        for (unsigned i = 0; i < 3; ++i)
            d->camera.target.current[i] = d->camera.target.target[i];
    }
}

// Clears before it sets, so a bit named in both words ends up set. Flags 0x3 with clear 0x1 and
// set 0x4 become 0x6, and the changed bits are 0x5.
void ISetFlags(IDoll* d, uint32_t clear, uint32_t set)
{
    const uint32_t old = d->flags;
    d->flags = (d->flags & ~clear) | set;
    const uint32_t changed = old ^ d->flags;
    if (!changed)
        return;
    // INeedPlayer stands second so that a composite is built here only when the basic look bit
    // changed.
    if ((changed & GM_DOLL_FLAG_BASIC_LOOK) && INeedPlayer(d))
        IRedress(d);
    // Pairs each hide flag with the slot it affects, so only slots whose flag changed are set
    // again.
    const struct
    {
        uint32_t bit;
        unsigned slot;
    } redress[3] = {{GM_DOLL_FLAG_SLOT_4, kHeadSlot}, {GM_DOLL_FLAG_SLOT_7, kCostumeSlot}, {GM_DOLL_FLAG_SLOT_8, kCostumeHeadSlot}};
    for (const auto& r : redress)
        if ((changed & r.bit) && d->basic)
            ISetSlot(d, r.slot, d->items[r.slot], d->dyes[r.slot], false);
}

// Takes three words: whether dragging turns the doll, whether the rotate cursor is shown, and the
// zoom preset. A preset out of range turns zooming off.
void ISetInput(IDoll* d, const uint32_t* words)
{
    d->rotate = words[0] != 0;
    d->camera.zoomPreset = words[2] < GM_DOLL_PRESETS ? words[2] : GM_DOLL_PRESET_NONE;
    const bool zoom = d->camera.zoomPreset != GM_DOLL_PRESET_NONE;
    const uint32_t mouse = zoom ? (d->rotate ? kMouseRotateZoom : kMouseZoom) : (d->rotate ? kMouseRotate : kMouseStill);
    // Sets the chosen bits and clears all others, so nothing remains from the previous mode.
    FrameSetMouseFlags(d->frame, mouse, ~mouse);
    if (words[1])
    {
        char16_t name[UI_ART_NAME_CHARS];
        FrameSetCursorArt(d->frame, UiArtName(kRotateCursorArt, name), {16, 16});
    }
    else
        FrameClearCursor(d->frame);
}

void ICreate(const FrameMsgHdr& hdr)
{
    IDoll* d = new IDoll;
    *hdr.param = (uintptr_t)d;
    d->frame = hdr.frameId;
    d->styles = hdr.styles;
    s_dolls.push_back(d);
    GmDollCameraInit(&d->camera);
    const float h = GmDollTargetHeight(hdr.styles);
    const Vec3 target = {0, 0, -h};
    // Current and target start equal, so the camera has no way to travel on the first frame. Up is
    // negative z here, which puts the point h above the origin.
    for (unsigned i = 0; i < 3; ++i)
        d->camera.target.current[i] = d->camera.target.target[i] = (&target.x)[i];
    d->zone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    for (unsigned i = 0; i < kLights; ++i)
        d->lights[i] = GrLightCreateInZone(d->zone, GR_LIGHT_DIRECTIONAL, (const uint8_t*)&s_dollLights[i].color,
                                           s_dollLights[i].intensity);
    if (hdr.styles & DOLL_STYLE_BACKGROUND)
        d->backdrop = GmDollBackdropCreate(hdr.styles & GM_DOLL_STYLE_BACKDROP_ALONE ? 1 : 0);
    FrameSetMouseFlags(hdr.frameId, kMouseRotate, 0);
    FrameSetClassFlags(hdr.frameId, GmDollProc, kDollClassFlag, 0);
}

// Undoes ICreate: lights before the zone they were made in, then the composite, backdrop and
// override. The doll leaves s_dolls before it is deleted, so the tests' search cannot reach a
// freed one.
void IDestroy(const FrameMsgHdr& hdr)
{
    IDoll* d = IDollOf(hdr);
    if (!d)
        return;
    for (HGrLight& light : d->lights)
        HandleCloseSafe(light);
    HandleCloseSafe(d->zone);
    IDropComposite(d);
    GmDollBackdropDestroy(d->backdrop);
    delete d->override;
    s_dolls.erase(std::find(s_dolls.begin(), s_dolls.end(), d));
    delete d;
    *hdr.param = 0;
}

void IStepBackdrop(IDoll* d, float dt)
{
    GmDollBackdrop* b = d->backdrop;
    GmDollBackdropStep(b, dt);
    // The phase is kept within kBackdropPhaseWrap so that it does not grow without end and lose
    // float precision; it moves on even while there is no model.
    b->phase = std::fmod(b->phase + dt * kBackdropPhaseRate, kBackdropPhaseWrap);
    if (!b->model)
        return;
    for (unsigned layer = 0; layer < 2; ++layer)
    {
        // Both layers are built in the same texture transform, so it is reset each time; otherwise
        // the second layer would add to the first one's shift and scale.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {kLayerShift[layer] * b->phase, 0, 0});
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {kLayerScale[layer], kLayerScale[layer], 1});
        GrModelSetTextureTransform(b->model, layer);
    }
    // Limits a channel to a byte: 300 gives 255, 12.7 gives 12, and negative values give 0. Alpha
    // runs from 0 to 1 instead, so 0.5 becomes 127.
    const auto channel = [](float v) { return (uint32_t)(v > 0 ? std::min(std::floor(v), 255.0f) : 0.0f); };
    const uint32_t alpha = (uint32_t)std::floor(std::clamp(b->alpha, 0.0f, 1.0f) * 255);
    GrModelSetColor(b->model, alpha << 24 | channel(b->channels[2]) << 16 | channel(b->channels[1]) << 8 |
                                  channel(b->channels[0]));
}

// Runs each frame because the directions depend on the yaw. The boost applies to the main colour
// alone: the first light's 0.347 becomes 0.5205, or 0.26025 when the texture mode is non-zero and
// q halves it.
void ISetLights(IDoll* d)
{
    const float q = ModelTexGetMode() ? 0.5f : 1.0f;
    for (unsigned i = 0; i < kLights; ++i)
    {
        const IDollLight& row = s_dollLights[i];
        GrLightSetColor(d->lights[i], (const uint8_t*)&row.color, row.intensity * kLightBoost * q);
        GrLightSetSecondaryColor(d->lights[i], (const uint8_t*)&row.secondary, row.secondaryIntensity * q);
        const Vec3 direction = GmDollLightDirection(d->camera.yaw.current, row.a, row.b);
        GrLightSetDirection(d->lights[i], &direction, 0);
    }
}

// The backdrop's own camera, its frustum, and the backdrop at the end of the list.
void IAppendBackdrop(IDoll* d)
{
    // This overwrites the view and projection set for the character, so it has to run after the
    // character's models have had their frustums updated.
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, kBackdropEyeDistance, 0}, {0, 0, 0}, {0, 0, -1});
    FrameSetPerspective(d->frame, GM_DOLL_FOV, kBackdropFar, 0);
    GrModelUpdateFrustums(1, &d->backdrop->model);
    d->draw.Add(d->backdrop->model);
}

// Draws one frame. The camera is stepped and aimed before the view is set, the view is set before
// the model update that fills the draw list, and that list must be filled before frustums and
// light zone are applied to it.
void IRender(IDoll* d, const FrameMsgRender3d& msg)
{
    const float dt = msg.elapsed;
    GmDollCameraStep(&d->camera, dt);
    if (d->backdrop)
        IStepBackdrop(d, dt);
    CompositePump();
    // Passes once per composite, on the first frame its model is both loaded and posed, and takes
    // up a preset that was waiting.
    if (!d->readySeen && d->model && ModelIsLoaded(d->model) && ModelIsPosed(d->model))
    {
        d->readySeen = true;
        if (d->pendingPreset != GM_DOLL_PRESET_NONE)
        {
            // The request is cleared before the call because ISelectPreset stores it again if the
            // point is still not found; clearing afterwards would lose it.
            const uint32_t preset = d->pendingPreset;
            d->pendingPreset = GM_DOLL_PRESET_NONE;
            ISelectPreset(d, preset, d->pendingWord);
        }
    }
    // Framing is repeated each frame so that it follows the model as its pose or size changes. The
    // fit preset writes current and target alike, so the camera stays on the point without easing.
    if (d->camera.zoomPreset != GM_DOLL_PRESET_NONE)
        IReframe(d);
    else if (d->camera.preset == GM_DOLL_PRESET_FIT)
    {
        GmDollPoint found;
        if (IFindPoint(d, GM_DOLL_PRESET_FIT, &found))
            for (unsigned i = 0; i < 3; ++i)
                d->camera.target.current[i] = d->camera.target.target[i] = (&found.point.x)[i];
    }

    // Both transforms are saved here and popped at the end, so the doll's cameras do not leak into
    // whatever is drawn next.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const Vec3 eye = GmDollCameraEye(d->camera);
    const Vec3 target = {d->camera.target.current[0], d->camera.target.current[1], d->camera.target.current[2]};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
    FrameSetPerspective(d->frame, d->camera.fov.current, GM_DOLL_FAR, 0);
    ISetLights(d);

    d->draw.SetCount(0);
    if (d->model)
    {
        Vec3 dir;
        MathVec3Sub(&dir, target, eye);
        ModelPushView();
        ModelSetView(eye.x, eye.y, eye.z, dir.x, dir.y, dir.z);
        float time = dt;
        // A frame that begins with any freeze left is frozen whole: with 0.1 left and frames of
        // 0.06, two frames stand still and the value ends at -0.02.
        if (d->freeze > 0)
        {
            d->freeze -= dt;
            time = 0;
        }
        // With every part hidden the update is skipped, so the list stays empty and no character
        // is drawn.
        if (d->partMask != 0xFFFFFFFFu)
            ModelUpdate(d->model, time, &d->draw, 0);
        ModelPopView();
        GrModelUpdateFrustums(d->draw.Count(), d->draw.Ptr());
        GrModelSetLightZone(d->draw.Count(), d->draw.Ptr(), d->zone);
    }

    const HGrDevice device;
    const uint32_t zero = 0, black = 0xFF000000u;
    GrDevicePushState(device);
    GrDeviceSetFog(device, &zero, 0, 0);
    GrDeviceSetDepthRange(device, 0, 1);
    const bool backdrop = d->backdrop && d->backdrop->model && !GrDeviceGetDebugMode(device) &&
                          (d->styles & DOLL_STYLE_BACKGROUND);
    // The colour is cleared only under this style; otherwise the picture already there stays
    // behind the doll.
    if (d->styles & GM_DOLL_STYLE_BACKDROP_ALONE)
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    // The ring first, on its own camera, then the character over it: the two cameras' depths
    // do not compare.
    const unsigned dolls = d->draw.Count();
    if (backdrop)
    {
        // The backdrop lands at index dolls, counted before it was added, so it can be drawn by
        // itself and the character's models as the first dolls entries.
        IAppendBackdrop(d);
        GrDeviceDrawModels(device, 1, &d->draw[dolls], 0);
    }
    GrDeviceClear(device, GR_CLEAR_DEPTH, &black);
    GrDeviceDrawModels(device, dolls, d->draw.Ptr(), 0);
    d->draw.SetCount(0);
    GrDevicePopState(device);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void IMouse(IDoll* d, uint32_t msgId, uintptr_t wparam)
{
    // Every message here but the hover one (whose word is the entered flag) carries a mouse record.
    const FrameMouseMsg* m = (const FrameMouseMsg*)wparam;
    switch (msgId)
    {
        case FRAME_MSG_MOUSE_DOWN:
            // Capture starts only for buttons 0 to 2 and when turning is allowed; the parent is
            // told of the press either way.
            if (m->button <= 2 && d->rotate)
                FrameBeginMouseCapture(m->button);
            FrameNotifyParent(d->frame, GM_DOLL_NOTIFY_MOUSE_DOWN, wparam, 0);
            break;
        case FRAME_MSG_MOUSE_HOVER: FrameNotifyParent(d->frame, GM_DOLL_NOTIFY_HOVER, wparam, 0); break;
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
            // Bit 0x2 of the button state stops the turning but not the zooming, so such a drag
            // only zooms.
            if (!(m->buttonState & 0x2))
            {
                // Current and target move by the same amount, so the doll follows the mouse at
                // once and any turn still under way keeps its remaining distance.
                d->camera.yaw.current -= m->x * kMoveYaw;
                d->camera.yaw.target -= m->x * kMoveYaw;
            }
            IZoom(d, m->y * kZoomStep);
            break;
        case FRAME_MSG_MOUSE_WHEEL: IZoom(d, FrameMouseMsgAmount(*m) * kZoomStep); break;
        case FRAME_MSG_MOUSE_HSCROLL:
        {
            const float x = FrameMouseMsgAmount(*m);
            d->camera.yaw.current -= x * kDragYaw;
            d->camera.yaw.target -= x * kDragYaw;
            break;
        }
        default: break;
    }
}

void IControl(IDoll* d, uint32_t msgId, uintptr_t wparam)
{
    // For most messages wparam points to the message's words. For the look and the part mask it is
    // the value itself, so words must not be read there.
    const uint32_t* words = (const uint32_t*)wparam;
    switch (msgId)
    {
        case GM_DOLL_CTL_FREEZE: d->freeze = *(const float*)wparam; break;
        case GM_DOLL_CTL_LOOK: ISetLook(d, (uint32_t)wparam); break;
        case GM_DOLL_CTL_TINT:
        {
            if (!(d->styles & DOLL_STYLE_BACKGROUND))
            {
                LogMsg(LOG_ERROR, "Doll: a tint for a frame without the backdrop style");
                break;
            }
            if (!d->backdrop)
                break;
            uint8_t tint[4];
            // The first word is taken as four separate bytes, and the second says how the tint is
            // to be applied.
            std::memcpy(tint, words, 4);
            GmDollBackdropSetTint(d->backdrop, tint, words[1] != 0);
            break;
        }
        case GM_DOLL_CTL_HIDE_PARTS:
            // The mask alone makes no composite: one made now would wear the default look only to
            // be rebuilt when the look arrives, and a screen of dolls (creation's pickers) would
            // queue every such figure's texture blits ahead of the ones shown, leaving them
            // empty for seconds. The composite made later takes the stored mask.
            if ((uint32_t)wparam != d->partMask)
            {
                d->partMask = (uint32_t)wparam;
                if (d->player)
                    IHideParts(d);
            }
            break;
        case GM_DOLL_CTL_COMPOSITE:
        case GM_DOLL_CTL_MODEL: IUseComposite(d, (const HComposite*)wparam, msgId == GM_DOLL_CTL_MODEL); break;
        case GM_DOLL_CTL_EQUIP:
            if (words[1] < GM_DOLL_SLOTS)
                ISetSlot(d, words[1], words[0], words[2], false);
            else
                LogMsg(LOG_ERROR, "Doll: equipment slot %u", words[1]);
            break;
        case GM_DOLL_CTL_INPUT: ISetInput(d, words); break;
        case GM_DOLL_CTL_ALPHA:
        {
            // Clamped before scaling, so the model's alpha stays within 0 to 255; 0.5 gives 127.
            const float alpha = std::clamp(*(const float*)wparam, 0.0f, 1.0f);
            if (d->model)
                ModelSetAlpha(d->model, (uint32_t)std::floor(alpha * 255));
            if (d->backdrop)
                d->backdrop->alpha = alpha;
            break;
        }
        case GM_DOLL_CTL_OVERRIDE:
            if (wparam)
            {
                // The block is allocated once and overwritten by later messages; the data is
                // copied, so the sender may release its own.
                if (!d->override)
                    d->override = new CompositeTabard;
                std::memcpy(d->override, (const void*)wparam, sizeof(CompositeTabard));
            }
            else
            {
                delete d->override;
                d->override = nullptr;
            }
            // The override is stored in any case, but under the basic look flag it would not show,
            // so re-dressing waits until that flag is cleared.
            if (INeedPlayer(d) && !(d->flags & GM_DOLL_FLAG_BASIC_LOOK))
                IRedress(d);
            break;
        case GM_DOLL_CTL_SECOND_LOOK:
            // Compares the pointer and not what it points to, so sending the same address again
            // does nothing.
            if (wparam != d->second)
            {
                d->second = wparam;
                if (INeedPlayer(d) && !(d->flags & GM_DOLL_FLAG_BASIC_LOOK))
                    IRedress(d);
            }
            break;
        case GM_DOLL_CTL_FLAGS: ISetFlags(d, words[0], words[1]); break;
        case GM_DOLL_CTL_PRESET: ISelectPreset(d, words[0], words[1]); break;
        case GM_DOLL_CTL_ITEM:
            // Item 0 and ids from the limit up are ignored. Accepted items are also listed in
            // message order, because a change of look covers them and IRedress has to put them on
            // again.
            if (INeedPlayer(d) && words[0] < GM_DOLL_PLAYER_ITEM_LIMIT && words[0])
            {
                CompositeSetItem(d->player, words[0], words[2], words[1]);
                d->composed.push_back({words[0], words[1], words[2]});
            }
            break;
        default: break;
    }
}

} // namespace

// Gathers from the model what GmDollPresetPoint needs to place the camera. The model should be
// loaded and posed first, as IFindPoint sees to.
GmDollPointSource GmDollModelPointSource(HModel model, unsigned preset)
{
    const GmDollPreset& row = GmDollGetPreset(preset);
    GmDollPointSource source = {};
    source.direction = {0, 1, 0};
    source.scale = ModelGetScale(model);
    source.framing = ModelGetBoundingSphere(model, 2, &source.framingPoint, &source.radius);
    // The point set is read when there is no bounding sphere or the preset's face field is set. An
    // empty set leaves the first point at zero and the direction at {0, 1, 0}.
    if (!source.framing || row.face)
    {
        TArray<Vec3> positions{4}, directions{4};
        ModelCollectPoints(model, row.pointSet, &positions, &directions);
        if (positions.Count())
            source.first = positions[0];
        if (directions.Count())
            source.direction = directions[0];
    }
    float radius = 0, bottom = 0;
    ModelGetCylinder(model, 1, &radius, &source.height, &bottom);
    return source;
}

// The doll's frame procedure. The doll is looked up before the switch and is null during creation,
// and every message goes on to FrameDefProc afterwards, handled or not.
uintptr_t GmDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    IDoll* d = IDollOf(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE: ICreate(hdr); break;
        case FRAME_MSG_DESTROY: IDestroy(hdr); break;
        case FRAME_MSG_MOUSE_DOWN:
        case FRAME_MSG_MOUSE_HOVER:
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
        case FRAME_MSG_MOUSE_WHEEL:
        case FRAME_MSG_MOUSE_HSCROLL:
            if (d && wparam)
                IMouse(d, hdr.msgId, wparam);
            break;
        case FRAME_MSG_RENDER_3D:
            if (d && wparam)
                IRender(d, *(const FrameMsgRender3d*)wparam);
            break;
        case FRAME_MSG_LAYOUT:
            if (d && wparam)
                d->size = {((const FrameMsgLayout*)wparam)->clientWidth, ((const FrameMsgLayout*)wparam)->clientHeight};
            break;
        default:
            // A zero wparam passes only for the messages listed, where zero is a value or means
            // none; the others read through the pointer and would crash on null.
            if (d && hdr.msgId >= GM_DOLL_CTL_FREEZE && hdr.msgId <= GM_DOLL_CTL_ITEM &&
                (wparam || hdr.msgId == GM_DOLL_CTL_LOOK || hdr.msgId == GM_DOLL_CTL_HIDE_PARTS ||
                 hdr.msgId == GM_DOLL_CTL_COMPOSITE || hdr.msgId == GM_DOLL_CTL_OVERRIDE ||
                 hdr.msgId == GM_DOLL_CTL_SECOND_LOOK))
                IControl(d, hdr.msgId, wparam);
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Copies out the state of the doll with this frame id. If there is none it returns false and
// leaves out as it was; fields for an absent override or backdrop keep their initial values.
bool GmDollGetStateForTests(unsigned frame, GmDollStateForTests* out)
{
    for (const IDoll* d : s_dolls)
        if (d->frame == frame)
        {
            *out = {};
            out->camera = d->camera;
            out->pendingPreset = d->pendingPreset;
            std::copy_n(d->items, GM_DOLL_SLOTS, out->items);
            std::copy_n(d->dyes, GM_DOLL_SLOTS, out->dyes);
            out->look = d->look;
            out->partMask = d->partMask;
            out->flags = d->flags;
            out->player = (bool)d->player;
            out->basic = (bool)d->basic;
            out->model = (bool)d->model;
            out->backdrop = d->backdrop != nullptr;
            out->tabard = d->override != nullptr;
            if (d->override)
                std::memcpy(out->tabardWords, d->override, sizeof(out->tabardWords));
            if (d->backdrop)
            {
                std::copy_n(d->backdrop->channels, 4, out->tint);
                out->backdropAlpha = d->backdrop->alpha;
            }
            return true;
        }
    return false;
}
