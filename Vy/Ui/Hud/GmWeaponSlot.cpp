// The weapon set slot and its indicator variant.
#include "Vy/Ui/Hud/GmWeaponSlot.h"
#include "Vy/Ui/Hud/GmTipItem.h"
#include "Vy/Ui/Hud/HudWorld.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiIcon.h"
#include "Vy/Ui/UiRoot.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace
{

// Draws one weapon set as a textured two-part model and turns mouse, drag and item messages into
// requests to select or fill that set. ISlotProc picks out the messages with slot-specific
// handling and leaves the rest to the frame procedure of the base class. The instance caches the
// set's weapons, its active state and its scale; a change drops handles or clears the content, and
// the next OnFramePaint builds and poses the model. OnFrameTick afterwards moves only the pose
// until the scale reaches its target. Slots share one counted background texture, which has to be
// acquired before a set material is built for that material to include it.
constexpr unsigned MAX_LAYERS = 6;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t LAYER_FLAGS_FRONT = 2432, LAYER_FLAGS_BACK = 2458;
constexpr float ANIMATION_RATE = 2;
constexpr float INDICATOR_SCALE = 0.9f;
constexpr uint32_t DRAG_KIND_ITEM = 5;
constexpr int32_t DROP_EFFECT_EQUIP = 6;
constexpr unsigned KEY_GRID_COLUMNS = 5;
constexpr uint32_t UI_MSG_ITEM_UPDATED = 0x10000177;

// Texture-transform slots of the model.
enum : int32_t
{
    TT_BACK_LEFT,
    TT_BACK_RIGHT,
    TT_SECOND_WEAPON,
    TT_FIRST_WEAPON,
    TT_KEY_CAP,
};

// The HUD world's item-client sets and controlled character, as the weapon bar reads them.
const GmWeaponSlotWorld HUD_WORLD = {
    [] { return HudWorldGet().activeSet(); },
    [](unsigned set, uint32_t pair[2]) { HudWorldGet().setWeapons(set, pair); },
    [] { return HudWorldGet().playerAgent(); },
};
// Never null: GmWeaponSlotSetWorld puts HUD_WORLD back when given null, so the slot code calls
// through it without a check.
const GmWeaponSlotWorld* s_world = &HUD_WORLD;

// Owned by the use count below and not by a slot: BuildMaterials puts it in two layers of a set
// material but leaves this handle open, unlike the icon handles.
HGrTexture s_bgTex;
unsigned s_bgUses;

struct IVertex
{
    float x, y, z, u, v;
};

// Corner 0 is the origin and v runs against y: y = 0 takes v = 1 and y = size takes v = 0. The two
// triangles, 0-2-1 and 1-2-3, share the edge between corners 1 and 2. The caller owns the returned
// geoset; BuildModel closes it once the model is made.
HGrGeoset IQuad(float size)
{
    const IVertex v[4] = {{0, 0, 0, 0, 1}, {size, 0, 0, 1, 1}, {0, size, 0, 0, 0}, {size, size, 0, 1, 0}};
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), v, 6, INDICES, 0);
}

// Both variants run this code, told apart by m_indicator: a plain slot keeps the set it was
// created with and animates its scale, while the indicator replaces m_set when the active set
// changes and stays at INDICATOR_SCALE. The set material can outlive the model: DropModel leaves
// it alone, so a resize rebuilds the geometry without fetching the icons again.
class CGmWeaponSlot : public UiCtlInstance
{
public:
    explicit CGmWeaponSlot(bool indicator = false) : m_indicator(indicator) {}

    ~CGmWeaponSlot() override { DropModel(); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        // For the two equip messages wparam points to words, with the set number in word 1. For
        // UI_MSG_ITEM_UPDATED it is a plain item id, so words must not be read there.
        const uint32_t* words = (const uint32_t*)wparam;
        switch (hdr.msgId)
        {
            case ITEM_MSG_EQUIP_SET_ACTIVE:
                if (!words)
                    return true;
                if (m_indicator)
                {
                    // m_set has to change before ReadWeapons, which reads by it, and before the
                    // comparison below, which then comes out true for the indicator.
                    m_set = words[1];
                    ReadWeapons();
                }
                SetActive(words[1] == m_set);
                return true;
            case ITEM_MSG_EQUIP_SET:
                if (words && words[1] == m_set)
                {
                    ReadWeapons();
                    UpdateTip();
                }
                return true;
            case UI_MSG_ITEM_UPDATED:
                // Zero marks an empty weapon place in m_weapons, so without the first test an id
                // of 0 would match a set with a free place and drop its material for nothing.
                if (wparam && (wparam == m_weapons[0] || wparam == m_weapons[1]))
                    DropMaterial();
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        if (m_indicator)
        {
            m_set = s_world->activeSet();
            m_scale = INDICATOR_SCALE;
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        }
        else
        {
            m_set = (uint32_t)createParam;
            FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
            const Vec2 origin = {0, 0};
            FrameSetTipPosition(m_frameId, 10, 3, &origin);
            FrameRegisterMsg(m_frameId, FRAME_MSG_KEY_REMAP);
            FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_ACTIVE);
        }
        ReadWeapons();
        m_active = s_world->activeSet() == m_set;
        if (!m_indicator)
        {
            // Starts right at the target scale, so a new slot shows its state at once and needs no
            // tick.
            m_scale = m_active ? 1.0f : GM_WEAPON_SLOT_INACTIVE_SCALE;
            UpdateTip();
            UpdateKey();
        }
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SET_ACTIVE);
        FrameRegisterMsg(m_frameId, ITEM_MSG_EQUIP_SET);
        FrameRegisterMsg(m_frameId, UI_MSG_ITEM_UPDATED);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 0x10))
            return;
        if (paint.clientWidth != m_size.x || paint.clientHeight != m_size.y)
            DropModel();
        // Kept for Pose, which also runs from OnFrameTick, where no paint message gives the size.
        m_size = {paint.clientWidth, paint.clientHeight};
        if (!m_indicator)
        {
            // The content build reads the set again: a slot made before the player's inventory
            // came, whose set became active without a change of the active set, shows it now.
            ReadWeapons(false);
            m_active = s_world->activeSet() == m_set;
            m_scale = m_active ? 1.0f : GM_WEAPON_SLOT_INACTIVE_SCALE;
        }
        // Can leave m_model empty, for example when the set has no weapons and no background is
        // loaded; nothing is added to the frame then.
        BuildModel();
        if (!m_model)
            return;
        FrameSetDepth(m_frameId, m_active ? 1 : 0);
        Pose();
        UiAddModels(m_frameId, 1, &m_model, 4);
    }

    void OnFrameTick(const FrameMsgUpdateTick& tick) override
    {
        m_scale = GmWeaponSlotStepScale(m_scale, m_active, tick.step);
        Pose();
        // Exact comparison works because GmWeaponSlotStepScale clamps to the very constants
        // compared here, so the last step lands on the target and the tick is given up. A full
        // change takes 0.25 / 2 = 0.125 seconds.
        if (m_scale == (m_active ? 1.0f : GM_WEAPON_SLOT_INACTIVE_SCALE))
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void OnFrameKeyRemap() override { UpdateKey(); }
    // A gamepad taken up or put down: the key cap shows the set's key only without one.
    void OnGamepadActive()
    {
        if (!m_indicator)
            UpdateKey();
    }

    void OnFrameMouseDown(const FrameMouseMsg& mouse) override
    {
        // Only a request: m_active stays as it is here and follows from ITEM_MSG_EQUIP_SET_ACTIVE
        // or the next content build.
        if (!m_indicator && mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            FrameNotifyParent(m_frameId, GM_WEAPON_SLOT_NOTIFY_SELECT, m_set, 0);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        m_fit = std::min(layout.clientWidth, layout.clientHeight) / GM_WEAPON_SLOT_DESIGN;
    }

    // Reads the dragged item's id through msg.data and wants bit 0 or bit 1 in its equip slot
    // mask: a mask of 0x6 passes by bit 1, 0x4 does not. DragOver and Drop both use this test, so
    // they judge an item alike. The id may be written even when the result is false.
    static bool Equippable(const FrameDragMsg& msg, uint32_t* item)
    {
        if (msg.kind != DRAG_KIND_ITEM || !msg.data)
            return false;
        *item = *(const uint32_t*)msg.data;
        return *item && ItemCliIsEquippable(*item) && (ItemCliGetEquipSlotMask(*item) & 0x3);
    }

    void DragOver(const FrameDragMsg& msg)
    {
        uint32_t item = 0;
        if (!m_indicator && msg.acceptance && Equippable(msg, &item))
            *(int32_t*)msg.acceptance = DROP_EFFECT_EQUIP;
    }

    void Drop(const FrameDragMsg& msg)
    {
        uint32_t item = 0;
        if (m_indicator || !Equippable(msg, &item))
            return;
        // The broadcast below names an item and an agent but no set, so this slot's set has to be
        // the active one first. The second check relies on the parent switching the set before the
        // notification returns; if it has not, the drop is given up and nothing goes into another
        // set.
        if (s_world->activeSet() != m_set)
        {
            FrameNotifyParent(m_frameId, GM_WEAPON_SLOT_NOTIFY_SELECT, m_set, 0);
            if (s_world->activeSet() != m_set)
                return;
        }
        const uint32_t record[2] = {item, s_world->controlledAgent()};
        FrameBroadcastMsg(UI_MSG_USE_ITEM_ON_AGENT, (uintptr_t)record, 0);
    }

    // Only narrows a hit: a point outside the shown square goes from 1 to 0, and a miss never
    // becomes a hit. In an inactive 52 x 52 slot the outer 6.5 units on each side stop counting.
    void HitTest(FrameMsgHitTest* test) const
    {
        if (test->result == 1 && !GmWeaponSlotHit(test->point, test->size.x, test->size.y, m_scale))
            test->result = 0;
    }

private:
    // The set's weapons; a change drops the set material (and clears the content, unless the
    // content is being built).
    void ReadWeapons(bool clear = true)
    {
        // Stays {0, 0} when m_set is out of range, as its initial value is, so such a slot reads
        // as an empty set.
        uint32_t pair[2] = {0, 0};
        if (m_set < ITEM_PLAYER_EQUIP_SETS)
            s_world->weapons(m_set, pair);
        if (pair[0] == m_weapons[0] && pair[1] == m_weapons[1])
            return;
        m_weapons[0] = pair[0];
        m_weapons[1] = pair[1];
        if (clear)
        {
            DropMaterial();
            return;
        }
        // During a paint the content must stay, so only the handles go, and BuildModel, which
        // OnFramePaint calls next, creates them again. The tip is updated here because the paint
        // path does not do it; the plain slot's other callers run UpdateTip themselves after
        // ReadWeapons.
        HandleCloseSafe(m_setMaterial);
        m_setMaterial = {};
        DropModel();
        UpdateTip();
    }

    // A plain slot changes its depth at once but leaves m_scale to OnFrameTick, which steps from
    // wherever the scale is, so a flip halfway simply reverses the motion. The indicator has no
    // animation and clears its content to be rebuilt.
    void SetActive(bool active)
    {
        m_active = active;
        if (m_indicator)
        {
            FrameClearContent(m_frameId);
            return;
        }
        FrameSetDepth(m_frameId, active ? 1 : 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    void UpdateTip()
    {
        const uint32_t count = (m_weapons[0] != 0) + (m_weapons[1] != 0);
        if (!count)
            FrameClearTip(m_frameId);
        else if (count == 1)
        {
            // A lone weapon may sit in either place: {0, 57} gives a tip for 57.
            const GmTipItemCreate record = {m_weapons[0] ? m_weapons[0] : m_weapons[1], 255};
            FrameSetTip(m_frameId, 0, GmTipItemProc, (uintptr_t)&record, sizeof(record));
        }
        else
        {
            const GmTipItemCompareCreate record = {m_weapons[0], m_weapons[1], 255};
            FrameSetTip(m_frameId, 0, GmTipItemCompareProc, (uintptr_t)&record, sizeof(record));
        }
    }

    // A failed lookup and an active gamepad both give key 0, which maps to the blank cell.
    // Clearing the content is enough to show a new key, since Pose selects the cell by texture
    // transform and the key material is the same for each cell.
    void UpdateKey()
    {
        HFrameImageList list = {};
        unsigned cell = 0;
        uint32_t key = 0, kind = 0;
        if (!UiInputGetHotkeyIcon(GM_WEAPON_SLOT_KEY_ACTION_FIRST + m_set, &list, &cell, &key, &kind))
            key = 0;
        if (FrameGamepadIsActive())
            key = 0;
        const unsigned keyCell = GmWeaponSlotKeyCell(key);
        if (keyCell == m_keyCell)
            return;
        m_keyCell = keyCell;
        FrameClearContent(m_frameId);
    }

    // The model was created with the old material and BuildModel returns early while a model
    // exists, so dropping the material alone would leave the old icons on show.
    void DropMaterial()
    {
        HandleCloseSafe(m_setMaterial);
        m_setMaterial = {};
        if (m_model)
            DropModel();
        FrameClearContent(m_frameId);
    }

    void DropModel()
    {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_keyMaterial);
        m_model = {};
        m_keyMaterial = {};
    }

    void BuildMaterials()
    {
        if (!m_setMaterial)
        {
            HGrTexture textures[MAX_LAYERS] = {};
            int32_t ops[MAX_LAYERS], transforms[MAX_LAYERS];
            uint32_t flags[MAX_LAYERS];
            unsigned n = 0;
            // Stores the transform slot beside the texture, so Pose can address a layer by its TT_
            // value whatever index the layer ends up at. An empty texture is accepted here and
            // taken out by the loop further down.
            const auto add = [&](HGrTexture texture, uint32_t layerFlags, int32_t transform) {
                ASSERT_TEXT(n < MAX_LAYERS, "numLayers <= MAX_LAYERS");
                textures[n] = texture;
                ops[n] = UI_ART_OP;
                flags[n] = layerFlags;
                transforms[n] = transform;
                ++n;
            };
            if (s_bgTex)
            {
                add(s_bgTex, LAYER_FLAGS_FRONT, TT_BACK_LEFT);
                add(s_bgTex, LAYER_FLAGS_BACK, TT_BACK_RIGHT);
            }
            HGrTexture icons[2] = {};
            // Layer order counts: weapon 1 goes in ahead of weapon 0, which makes weapon 0 the
            // last layer.
            if (m_weapons[1])
                add(icons[1] = UiIconGetItem(m_weapons[1]), LAYER_FLAGS_FRONT, TT_SECOND_WEAPON);
            if (m_weapons[0])
                add(icons[0] = UiIconGetItem(m_weapons[0]), LAYER_FLAGS_FRONT, TT_FIRST_WEAPON);
            // Closes the gaps left by textures that did not load, keeping the order. With two
            // background layers, no icon for weapon 1 and one for weapon 0, the entry at index 3
            // moves to index 2 and used ends at 3.
            unsigned used = 0;
            for (unsigned i = 0; i < n; ++i)
                if (textures[i])
                {
                    textures[used] = textures[i];
                    ops[used] = ops[i];
                    flags[used] = flags[i];
                    transforms[used] = transforms[i];
                    ++used;
                }
            if (used)
                m_setMaterial =
                    GrMaterialCreate(used, textures, ops, flags, nullptr, transforms, MATERIAL_FLAGS, 0);
            // Runs on each path, also when no layer was left. The background is not among the
            // icons because its use count owns it.
            for (HGrTexture icon : icons)
                HandleCloseSafe(icon);
        }
        if (!m_keyMaterial)
        {
            char16_t name[UI_ART_NAME_CHARS];
            const HGrTexture texture = GrTextureCreateFromFile(UiArtName(GM_WEAPON_SLOT_ART_KEY_CAP, name), 48);
            const int32_t op = UI_ART_OP, transform = TT_KEY_CAP;
            const uint32_t layerFlags = LAYER_FLAGS_FRONT;
            m_keyMaterial = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, &transform, MATERIAL_FLAGS, 0);
            HandleClose(texture);
        }
    }

    void BuildModel()
    {
        BuildMaterials();
        // An existing model is reused by later paints; its callers must drop it first if the size
        // or the materials changed.
        if (m_model || !m_setMaterial || !m_keyMaterial)
            return;
        // The index pairs a geoset with its material: 0 is the 52-unit square of the set, 1 the
        // 24-unit key cap. The loop below closes both geosets even if only one was created.
        const HGrGeoset geosets[2] = {IQuad(GM_WEAPON_SLOT_DESIGN), IQuad(24)};
        const HGrMaterial materials[2] = {m_setMaterial, m_keyMaterial};
        if (geosets[0] && geosets[1])
            m_model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
        for (HGrGeoset g : geosets)
            HandleCloseSafe(g);
        if (m_model)
            GrModelSetLayer(m_model, 6);
    }

    void Pose()
    {
        if (!m_model)
            return;
        const float s = m_indicator ? INDICATOR_SCALE : m_scale;
        const float w = m_size.x, h = m_size.y;
        const float fit = std::min(w, h) / GM_WEAPON_SLOT_DESIGN;
        // Written as a negated comparison so that a NaN is turned away along with a zero or
        // negative size.
        if (!(fit > 0))
            return;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // The fit brings the 52-unit quad to the frame's size. In a 52 x 52 frame at s = 0.75 the
        // square is 39 wide and starts at 0.25 * 52 / 2 = 6.5, which keeps it centred.
        GrTransformTranslate(GR_TRANSFORM_WORLD, {(1 - s) * w / 2, (1 - s) * h / 2, 0});
        GrTransformScale(GR_TRANSFORM_WORLD, s * fit);
        GrModelSetTransform(m_model, 0);
        const uint8_t alpha = m_indicator ? 255 : GmWeaponSlotAlpha(s);
        GrModelSetColor(m_model, (uint32_t)alpha << 24 | 0xFFFFFF);

        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Both background layers halve u, so each spreads half the texture's width over the
        // square; the shift by 1 in the second moves it on to the other half.
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, 1, 1});
        GrModelSetTextureTransform(m_model, TT_BACK_LEFT);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, {0.5f, 1, 1});
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {1, 0, 0});
        GrModelSetTextureTransform(m_model, TT_BACK_RIGHT);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(m_model, TT_SECOND_WEAPON);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        // Only a pair shifts the first icon, by 0.09375 of the texture's width, which is 4.875
        // units on the 52-unit square. A lone weapon keeps the identity transform.
        if (m_weapons[0] && m_weapons[1])
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-0.09375f, 0, 0});
        GrModelSetTextureTransform(m_model, TT_FIRST_WEAPON);
        // OnFrameCreate looks up no key for the indicator, so m_keyCell holds no usable cell there
        // and the blank one is used.
        const unsigned cell = m_indicator ? GM_WEAPON_SLOT_BLANK_CELL : m_keyCell;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {(float)(cell % KEY_GRID_COLUMNS) + 0.0390625f,
                                                    (float)(cell / KEY_GRID_COLUMNS) + 0.0390625f, 0});
        GrTransformScale(GR_TRANSFORM_TEXTURE, 0.1875f);
        GrModelSetTextureTransform(m_model, TT_KEY_CAP);
    }

    bool m_indicator;
    Vec2 m_size = {0, 0};
    uint32_t m_set = ITEM_PLAYER_EQUIP_SETS;
    bool m_active = false;
    float m_fit = 1;
    float m_scale = GM_WEAPON_SLOT_INACTIVE_SCALE;
    HGrModel m_model = {};
    HGrMaterial m_setMaterial = {};
    HGrMaterial m_keyMaterial = {};
    uint32_t m_weapons[2] = {};
    // Starts one past the blank cell, a value GmWeaponSlotKeyCell cannot return, so the first
    // UpdateKey always sees a change.
    unsigned m_keyCell = GM_WEAPON_SLOT_BLANK_CELL + 1;
};

// Gives the indicator a default-constructible type of its own, which lets ISlotProc serve both
// variants through its template argument.
class CGmWeaponIndicator : public CGmWeaponSlot
{
public:
    CGmWeaponIndicator() : CGmWeaponSlot(true) {}
};

template <typename T> uintptr_t ISlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Handled ahead of the block below because that block demands a nonzero wparam, which this
    // message does not need. The tests on hdr.param make sure an instance exists before Ptr is
    // used.
    if (hdr.msgId == FRAME_MSG_GAMEPAD_ACTIVE && hdr.param && *hdr.param)
        UiCtlInstance::Ptr<T>(hdr)->OnGamepadActive();
    if (hdr.param && *hdr.param && wparam)
    {
        T* slot = UiCtlInstance::Ptr<T>(hdr);
        switch (hdr.msgId)
        {
            case FRAME_MSG_DRAG_OVER: slot->DragOver(*(const FrameDragMsg*)wparam); break;
            case FRAME_MSG_DROP: slot->Drop(*(const FrameDragMsg*)wparam); break;
            case FRAME_MSG_HIT_TEST_CLIENT:
            {
                // The base procedure has to run first: HitTest corrects the result it left in the
                // message. Returning here keeps the procedure from running a second time.
                const uintptr_t result = UiCtlInstance::FrameProc<T>(hdr, wparam, lparam);
                slot->HitTest((FrameMsgHitTest*)wparam);
                return result;
            }
            default: break;
        }
    }
    return UiCtlInstance::FrameProc<T>(hdr, wparam, lparam);
}

} // namespace

void GmWeaponSlotSetWorld(const GmWeaponSlotWorld* world)
{
    // Keeps the pointer and makes no copy, so the caller's world must stay alive until it is
    // replaced. Existing slots keep their cached weapons until they next read the set.
    s_world = world ? world : &HUD_WORLD;
}

void GmWeaponSlotAcquireBackground()
{
    // Only the first user loads the texture. The count rises even if loading fails, so each
    // acquire still needs its release, and BuildMaterials leaves the background layers out while
    // the handle is empty.
    if (s_bgUses++ == 0)
    {
        ASSERT_TEXT(!s_bgTex, "!s_bgTex");
        char16_t name[UI_ART_NAME_CHARS];
        s_bgTex = GrTextureCreateFromFile(UiArtName(GM_WEAPON_SLOT_ART_BACKGROUND, name), 16);
    }
}

void GmWeaponSlotReleaseBackground()
{
    ASSERT_TEXT(s_bgUses, "s_bgTex");
    // The last release empties the handle as well, which the assertion in the next first acquire
    // depends on.
    if (--s_bgUses == 0)
    {
        HandleCloseSafe(s_bgTex);
        s_bgTex = {};
    }
}

float GmWeaponSlotGetStep()
{
    return 0.75f;
}

// The ranges do not overlap, so the order of the tests is free: '5' is 53 and gives 4, 100 also
// gives 4, and 43 gives 21. A key of 0 falls through to the blank cell.
unsigned GmWeaponSlotKeyCell(uint32_t key)
{
    if (key >= '1' && key <= '9')
        return key - '1';
    if (key >= 96 && key <= 104)
        return key - 96;
    if (key == '0' || key == 95)
        return 9;
    if (key >= 32 && key <= 43)
        return key - 22;
    return GM_WEAPON_SLOT_BLANK_CELL;
}

uint8_t GmWeaponSlotAlpha(float scale)
{
    // The quarter between 0.75 and 1 is stretched to the full byte: 0.875 gives 0.125 * 4 * 255 =
    // 127.5, cut to 127. The clamp has to come before the cast, as a float outside the byte's
    // range must not be converted.
    const float a = (scale - GM_WEAPON_SLOT_INACTIVE_SCALE) * 4 * 255;
    return (uint8_t)std::clamp(a, 0.0f, 255.0f);
}

float GmWeaponSlotStepScale(float scale, bool active, float dt)
{
    // From 0.75 towards active, dt = 0.05 gives 0.85, while dt = 1 stops at 1. The clamp also
    // makes a long frame harmless to the scale.
    return active ? std::min(1.0f, scale + ANIMATION_RATE * dt)
                  : std::max(GM_WEAPON_SLOT_INACTIVE_SCALE, scale - ANIMATION_RATE * dt);
}

bool GmWeaponSlotHit(const Vec2& point, float w, float h, float scale)
{
    // A 52 x 52 slot at 0.75 gives a side of 39 and an origin of 6.5. The left and top edges count
    // as inside, the right and bottom ones do not.
    const float side = std::min(w, h) * scale; // the design size fitted, then shown
    const float x0 = (w - side) / 2, y0 = (h - side) / 2;
    return point.x >= x0 && point.x < x0 + side && point.y >= y0 && point.y < y0 + side;
}

uintptr_t GmWeaponSlotProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ISlotProc<CGmWeaponSlot>(hdr, wparam, lparam);
}

uintptr_t GmWeaponSetIndicatorProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return ISlotProc<CGmWeaponIndicator>(hdr, wparam, lparam);
}
