// The item image control and its waiting placeholder.
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmTipItem.h"

#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiIcon.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

namespace
{

constexpr int32_t TEX_OP = 7;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E2;
constexpr uint32_t ART_TEXTURE_FLAGS = 0x30;
constexpr uint32_t ICON_LAYER_FLAGS = 0x19A;
constexpr uint32_t TINT_PREF = 88;
// Scales the frame height to the unit in which the quads are laid out. A control 54 high gives 54
// x 10/9 = 60, so a quad corner at 0.5 lands at 30.
constexpr float HEIGHT_SCALE = 1.1111112f;
constexpr uint32_t WAIT_STYLES = 0x80;
constexpr float WAIT_POLL_SECONDS = 0.1f;
constexpr float WAIT_FADE_SECONDS = 0.75f;

// These values index both s_materials and MATERIAL_ROWS, so a new entry needs its row at the same
// position. MATERIALS is the count, and also marks the icon's slot in MODEL_MATERIAL.
enum : unsigned
{
    MAT_FRAME,      // A
    MAT_GLYPH,      // B
    MAT_KEYS,       // C
    MAT_SUBSTITUTE, // D
    MAT_BADGE,      // E
    MAT_OVERLAY,    // F
    MAT_DIGITS,     // G
    MATERIALS
};

enum : unsigned
{
    MODEL_FRAME,
    MODEL_KEY,
    MODEL_ICON,
    MODEL_OVERLAY,
    MODEL_BADGE_GLYPH,
    MODEL_BADGE_PICTURE,
    // The digits take this index and the three after it, 6 to 9, which fills GM_ITEM_MODELS
    // exactly and matches the four digits GmItemImageDigits can return at most.
    MODEL_DIGIT_FIRST,
};

const GmItemAtlas FRAME_ATLAS = {128, 128, 52, 64};
const GmItemAtlas KEY_ATLAS = {128, 128, 24, 24};
const GmItemAtlas DIGIT_ATLAS = {128, 64, 20, 20};

struct IMaterialRow
{
    uint32_t art;
    uint32_t layerFlags;
};

// One row per MAT_ value, in the same order. The glyph art appears twice because the badge glyph
// and the digits draw from one texture with different layer flags.
const IMaterialRow MATERIAL_ROWS[MATERIALS] = {
    {GM_ITEM_ART_FRAME, 0x99A},   {GM_ITEM_ART_GLYPHS, 0x19A},     {GM_ITEM_ART_KEYS, 0x99A},
    {GM_ITEM_ART_SUBSTITUTE, 0x19A}, {GM_ITEM_ART_BADGE, 0x19A},   {GM_ITEM_ART_OVERLAY, 0x99A},
    {GM_ITEM_ART_GLYPHS, 0x99A},
};

// The material of each model other than the icon's.
const unsigned MODEL_MATERIAL[GM_ITEM_MODELS] = {MAT_FRAME,   MAT_KEYS,   MATERIALS,  MAT_OVERLAY,
                                                 MAT_GLYPH,   MAT_BADGE,  MAT_DIGITS, MAT_DIGITS,
                                                 MAT_DIGITS,  MAT_DIGITS};

// Shared by every item image control: made in IClassInit, closed in IClassShutdown. A control may
// pass these handles to a model, but must duplicate one before keeping it as its own.
HGrGeoset s_iconGeosets[GM_ITEM_MODELS];
HGrMaterial s_materials[MATERIALS];
// Belongs to the waiting control's class, not the item image's, so its lifetime follows the class
// messages in GmCtlItemWaitProc.
HFrameImageList s_waitImages;

// Makes a one-layer material over the texture. The caller still owns its texture handle and closes
// it after the call.
HGrMaterial IMaterialOver(HGrTexture texture, uint32_t layerFlags)
{
    return GrMaterialCreate(1, &texture, &TEX_OP, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
}

void IClassInit()
{
    for (unsigned i = 0; i < MATERIALS; ++i)
    {
        char16_t name[UI_ART_NAME_CHARS];
        const HGrTexture texture = GrTextureCreateFromFile(UiArtName(MATERIAL_ROWS[i].art, name),
                                                           ART_TEXTURE_FLAGS);
        ASSERT_TEXT(texture, "texture");
        s_materials[i] = IMaterialOver(texture, MATERIAL_ROWS[i].layerFlags);
        HandleClose(texture);
    }
    // Two triangles, 0-2-1 and 1-2-3, that share the edge between vertices 1 and 2. This relies on
    // GmItemImageQuad's order: both corners at y0 first, then both at y1.
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    for (unsigned i = 0; i < GM_ITEM_MODELS; ++i)
    {
        // A slot that is already filled means the class was initialised twice without a shutdown
        // between; overwriting it would leak the geoset.
        ASSERT_TEXT(!s_iconGeosets[i], "!sm_iconGeosets[modelIndex]");
        GmItemVertex vertices[4];
        GmItemImageQuad(i, vertices);
        // The quads never change after this. A control picks an atlas cell by shifting the texture
        // transform of its own model, so one geoset per model index serves all controls.
        s_iconGeosets[i] = GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), vertices,
                                          6, INDICES, 0);
    }
}

void IClassShutdown()
{
    for (HGrGeoset& geoset : s_iconGeosets)
    {
        ASSERT_TEXT(geoset, "sm_iconGeosets[i]");
        HandleClose(geoset);
        geoset = {};
    }
    for (HGrMaterial& material : s_materials)
    {
        HandleCloseSafe(material);
        material = {};
    }
}

// The picture file and flags of an item of a kind (0 file for none).
uint32_t IPictureFile(uint32_t itemId, uint32_t type, uint32_t* flags)
{
    *flags = 0;
    // Ordinary items are looked up in the client's item data and may be absent; the two PvP kinds
    // are indexes into constant tables, checked against the table's count first. Any kind other
    // than the first two takes the unlock path, so callers have to reject unknown kinds
    // themselves.
    switch (type)
    {
        case GM_ITEM_KIND_ITEM:
            if (const ItemCliData* data = ItemCliGetData(itemId))
            {
                *flags = data->flags;
                return data->fileId;
            }
            return 0;
        case GM_ITEM_KIND_PVP_ITEM:
            if (const ConstItemPvpItem* row =
                    itemId < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(itemId) : nullptr)
            {
                *flags = row->itemFlags;
                return row->fileId;
            }
            return 0;
        default:
            if (const ConstItemPvpUnlock* row =
                    itemId < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(itemId) : nullptr)
            {
                *flags = row->itemFlags;
                return row->fileId;
            }
            return 0;
    }
}

// The flags that choose the background's tint.
uint32_t ITintFlags(uint32_t itemId, uint32_t type)
{
    // Unlocks get the tint of an item with no flags, even though their table row does carry item
    // flags.
    if (type == GM_ITEM_KIND_PVP_UNLOCK)
        return 0;
    uint32_t flags;
    // The returned file does not matter here. For an unknown item the flags are still defined,
    // since IPictureFile zeroes them before its lookup.
    IPictureFile(itemId, type, &flags);
    return flags;
}

// Shifts a model's texture coordinates by (u, v). The texture transform is shared state, so it is
// reset first; otherwise the shift of the model handled before would add to this one.
void ITranslateTexture(HGrModel model, float u, float v)
{
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {u, v, 0});
    GrModelSetTextureTransform(model, 0);
}

// What Draw hands to the waiting child on creation. In Draw's copy the material is borrowed from
// the control; in the child's m_record it is a duplicate that the child owns.
struct IWaitRecord
{
    uint32_t itemId;
    HGrMaterial material;
    uint32_t type;
};

// Most messages just store state and clear the frame's content; the pictures are put together in
// Draw at the next paint. Models are created when first needed and kept, apart from the icon's,
// which depends on the item.
class CGmItemImage : public UiCtlInstance
{
public:
    // Closes what the control holds itself. The geosets and materials shared by the class stay
    // open for the other controls.
    ~CGmItemImage() override
    {
        for (HGrModel& model : m_models)
            HandleCloseSafe(model);
        HandleCloseSafe(m_material);
    }

    // Returns true for a message handled here. The getters set their result and return at once;
    // the setters break out of the switch to the shared result of 0. An unknown id returns false
    // with the result untouched.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case GM_ITEM_IMAGE_MSG_GET_ITEM:
                *result = m_itemId;
                return true;
            case GM_ITEM_IMAGE_MSG_GET_STACK_COUNT:
                *result = StackCount();
                return true;
            case GM_ITEM_IMAGE_MSG_SET_STACK_COUNT:
                // The override stays in force until another message replaces it, also across
                // SetItem; GM_ITEM_STACK_NONE returns to the item's own quantity. The tip is
                // renewed because its procedure and record depend on whether an override is set.
                m_stackCountOverride = (uint32_t)wparam;
                ASSERT_TEXT(m_stackCountOverride <= GM_ITEM_STACK_SIZE_MAX ||
                                m_stackCountOverride == GM_ITEM_STACK_NONE,
                            "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || "
                            "m_stackCountOverride == (unsigned)-1");
                UpdateTip();
                break;
            case GM_ITEM_IMAGE_MSG_SET_FLAGS:
                // Replaces the whole flag word, so the sender must include the flags that are to
                // stay set.
                m_flags = (uint32_t)wparam;
                FrameClearContent(m_frameId);
                break;
            case GM_ITEM_IMAGE_MSG_SET_KEY:
                m_key = (uint32_t)wparam;
                FrameClearContent(m_frameId);
                break;
            case GM_ITEM_IMAGE_MSG_SET_ITEM:
                SetItem((const GmItemImageItem*)wparam);
                break;
            case GM_ITEM_IMAGE_MSG_SET_SIZE:
            {
                const Vec2* size = (const Vec2*)wparam;
                ASSERT_TEXT(size, "data");
                m_width = size->x;
                m_height = size->y;
                // OnFrameMeasure reports the stored size, so the parent has to lay out again
                // before the new size takes effect.
                FrameRequestParentLayout(m_frameId);
                break;
            }
            default:
                return false;
        }
        *result = 0;
        return true;
    }

    void OnFrameCreate(uintptr_t createParam) override
    {
        // Without a record the defaults stand: no item and no kind. The values are taken without
        // SetItem's checks, so a record with a nonzero item must name a kind below
        // GM_CTL_ITEM_TYPES, or GmCtlItemImageFileReady asserts during Draw.
        if (const GmItemImageCreate* create = (const GmItemImageCreate*)createParam)
        {
            m_flags = create->flags;
            m_data = create->data;
            m_itemId = create->itemId;
            m_type = create->type;
        }
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & 0x20)
            Draw(paint.clientHeight);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // The waiting child reports that the picture file has arrived. The redraw makes Draw fetch
        // the icon again in place of the one it had before.
        if (notify.notifyId == GM_ITEM_IMAGE_NOTIFY_READY)
            FrameClearContent(m_frameId);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // The placeholder exists only while a picture is awaited, so it may be missing here; when
        // present it covers the whole client area.
        if (const unsigned wait = FrameGetChild(m_frameId, GM_ITEM_IMAGE_CHILD_WAIT))
            FrameSetRect(wait, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {m_width, m_height}; }

private:
    uint32_t StackCount() const
    {
        // An override wins even when it is 0. Without one, just an ordinary item has a quantity;
        // an empty control and the PvP kinds count 0, for which no digits are drawn.
        if (m_stackCountOverride != GM_ITEM_STACK_NONE)
            return m_stackCountOverride;
        return m_itemId && m_type == GM_ITEM_KIND_ITEM ? ItemCliGetQuantity(m_itemId) : 0;
    }

    void SetItem(const GmItemImageItem* item)
    {
        ASSERT_TEXT(item, "data");
        m_data = item->data;
        m_itemId = item->itemId;
        m_type = item->type;
        // A PvP item without a picture file, or an unlock id past the end of its table, turns the
        // control empty. An ordinary item without data, or an unlock inside the table without a
        // file, is kept.
        if (m_itemId && (m_type == GM_ITEM_KIND_PVP_ITEM ||
                         (m_type == GM_ITEM_KIND_PVP_UNLOCK && m_itemId >= ITEM_PVP_UNLOCK_COUNT)))
        {
            uint32_t flags;
            if (!IPictureFile(m_itemId, m_type, &flags))
                m_itemId = 0;
        }
        // Later steps index by kind or assert on it, and IPictureFile would treat an unknown kind
        // as an unlock, so such an item is logged and dropped here.
        if (m_itemId && m_type >= GM_CTL_ITEM_TYPES)
        {
            LogMsg(LOG_ERROR, "Item image: item %u of no kind (%u)", m_itemId, m_type);
            m_itemId = 0;
        }
        FrameClearContent(m_frameId);
        // The old placeholder polls for the previous item's file. Draw makes no new one while a
        // child exists, so leaving it would keep the new item from getting its own.
        if (const unsigned wait = FrameGetChild(m_frameId, GM_ITEM_IMAGE_CHILD_WAIT))
            FrameDestroy(wait);
        UpdateTip();
    }

    void UpdateTip()
    {
        if (m_flags & (GM_ITEM_IMAGE_FADED | GM_ITEM_IMAGE_NO_TIP))
            return;
        if (!m_itemId)
        {
            FrameClearTip(m_frameId);
            return;
        }
        // An overridden count has to travel in the tip's record, because the item's own quantity
        // would differ from what the control shows. PvP kinds take the plain record even with an
        // override.
        if (m_type == GM_ITEM_KIND_ITEM && m_stackCountOverride != GM_ITEM_STACK_NONE)
        {
            const GmTipItemExtraCreate record = {m_itemId, m_stackCountOverride, 255};
            FrameSetTip(m_frameId, 0x1000, GmTipItemExtraProc, (uintptr_t)&record, sizeof(record));
        }
        else
        {
            const GmTipItemCreate record = {m_itemId, 255};
            const ::FrameProc proc = m_type == GM_ITEM_KIND_PVP_ITEM    ? GmTipItemPvpProc
                                   : m_type == GM_ITEM_KIND_PVP_UNLOCK ? GmTipItemAccountProc
                                                                       : GmTipItemProc;
            FrameSetTip(m_frameId, 0x1000, proc, (uintptr_t)&record, sizeof(record));
        }
        const bool side = (m_flags & GM_ITEM_IMAGE_TIP_SIDE) != 0;
        const Vec2 origin = {0, 0};
        FrameSetTipPosition(m_frameId, side ? 10 : 12, side ? 5 : 3, &origin);
    }

    // Pairs the shared quad of this index with a material. The result may be null; BuildModels
    // then tries again at the next draw and the drawing code skips the slot.
    HGrModel MakeModel(unsigned index, HGrMaterial material)
    {
        const HGrModel model = GrModelCreate(1, &s_iconGeosets[index], &material, nullptr, nullptr);
        if (model)
            GrModelSetLayer(model, 6);
        return model;
    }

    // The icon's material: the substitute picture, or the item's icon from the cache.
    HGrMaterial MakeIconMaterial()
    {
        // Every path returns a handle the control owns. The substitute is duplicated because Draw
        // and the destructor close m_material, which would otherwise release the class's own
        // material.
        if (m_flags & GM_ITEM_IMAGE_SUBSTITUTE)
            return HandleDuplicate(s_materials[MAT_SUBSTITUTE]);
        HGrTexture texture = {};
        switch (m_type)
        {
            case GM_ITEM_KIND_ITEM: texture = UiIconGetItem(m_itemId); break;
            case GM_ITEM_KIND_PVP_ITEM: texture = UiIconGetPvpItem(m_itemId, m_data); break;
            default: texture = UiIconGetUnlock(m_itemId); break;
        }
        if (!texture)
        {
            LogMsg(LOG_ERROR, "Item image: no icon for item %u of kind %u", m_itemId, m_type);
            return HandleDuplicate(s_materials[MAT_SUBSTITUTE]);
        }
        const HGrMaterial material = IMaterialOver(texture, ICON_LAYER_FLAGS);
        HandleClose(texture);
        return material;
    }

    void BuildModels()
    {
        if (!m_models[MODEL_FRAME])
            m_models[MODEL_FRAME] = MakeModel(MODEL_FRAME, s_materials[MAT_FRAME]);
        // An empty slot shows at most its background and overlay, so the other models wait until
        // there is an item. Once made they are kept, also after the item is gone.
        if (!m_itemId)
        {
            if (!m_models[MODEL_OVERLAY])
                m_models[MODEL_OVERLAY] = MakeModel(MODEL_OVERLAY, s_materials[MAT_OVERLAY]);
            return;
        }
        if (!m_material)
            m_material = MakeIconMaterial();
        // Starts at 1 because the frame model is handled above. The icon must take m_material: its
        // MODEL_MATERIAL entry is MATERIALS, one past the end of s_materials.
        for (unsigned i = 1; i < GM_ITEM_MODELS; ++i)
            if (!m_models[i])
                m_models[i] = MakeModel(
                    i, i == MODEL_ICON ? m_material : s_materials[MODEL_MATERIAL[i]]);
    }

    // Adds one model to the frame's content and skips one that could not be made. Draw uses layer
    // 1 for the background, 2 for the icon, 4 for the overlay, 5 for badge and key label and 6 for
    // digits.
    void Add(unsigned index, unsigned layer)
    {
        if (m_models[index])
            UiAddModels(m_frameId, 1, &m_models[index], layer);
    }

    void Draw(float frameHeight)
    {
        // The icon is thrown away on each draw because the item, the substitute flag or the cached
        // picture may have changed since. The model goes with the material, as it was built over
        // the old one.
        HandleCloseSafe(m_material);
        m_material = {};
        HandleCloseSafe(m_models[MODEL_ICON]);
        m_models[MODEL_ICON] = {};
        BuildModels();

        // Both axes use the height, so the picture keeps its proportions whatever the frame's
        // width. The scale is set anew on every model, since kept models still carry that of the
        // last draw.
        const float s = frameHeight * HEIGHT_SCALE;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleVector(GR_TRANSFORM_WORLD, {s, s, 1});
        for (HGrModel model : m_models)
            if (model)
                GrModelSetTransform(model, 0);

        const int background = GmItemImageBackgroundCell(m_flags);
        if (background >= 0 && m_models[MODEL_FRAME])
        {
            Vec2 pixel;
            Rect uv;
            // The cell's texture origin becomes the model's shift. The half-texel inset keeps
            // neighbouring cells from bleeding in: for cell 0 of this 128-wide art, u starts at
            // 0.5 / 128, about 0.0039. The pixel origin is not needed here.
            GmItemImageCellUv(FRAME_ATLAS, (unsigned)background, &pixel, &uv);
            ITranslateTexture(m_models[MODEL_FRAME], uv.x0, uv.y0);
            uint32_t tint = 0xFFFFFFFF;
            // White leaves the picture's colours as they are. A tint needs an item, background
            // cell 0 and the player's preference, all three.
            if (m_itemId && background == 0 && PrefGetFlag(TINT_PREF))
                tint = GmItemImageTint(ITintFlags(m_itemId, m_type));
            GrModelSetColor(m_models[MODEL_FRAME], tint);
            Add(MODEL_FRAME, 1);
        }
        if (m_models[MODEL_OVERLAY])
        {
            Vec2 pixel;
            Rect uv;
            GmItemImageCellUv(FRAME_ATLAS, GmItemImageOverlayCell(m_flags), &pixel, &uv);
            ITranslateTexture(m_models[MODEL_OVERLAY], uv.x0, uv.y0);
            Add(MODEL_OVERLAY, 4);
        }
        // Background and overlay are drawn for an empty slot too; everything below needs an item,
        // and GmCtlItemImageFileReady asserts one.
        if (!m_itemId)
            return;

        if (m_models[MODEL_ICON])
        {
            GrModelSetColor(m_models[MODEL_ICON],
                            (m_flags & GM_ITEM_IMAGE_FADED) ? 0xC0FFFFFF : 0xFFFFFFFF);
            Add(MODEL_ICON, 2);
        }
        // One badge at most: with both flags set, the picture wins over the glyph.
        if (m_flags & GM_ITEM_IMAGE_BADGE_PICTURE)
            Add(MODEL_BADGE_PICTURE, 5);
        else if (m_flags & GM_ITEM_IMAGE_BADGE_GLYPH)
            Add(MODEL_BADGE_GLYPH, 5);

        // Key 0 means no label and is not looked up; a code without a cell gives -1 and draws
        // nothing either.
        const int keyCell = m_key ? GmItemImageKeyCell(m_key) : -1;
        if (keyCell >= 0 && m_models[MODEL_KEY])
        {
            Vec2 pixel;
            Rect uv;
            GmItemImageCellUv(KEY_ATLAS, (unsigned)keyCell, &pixel, &uv);
            ITranslateTexture(m_models[MODEL_KEY], uv.x0, uv.y0);
            Add(MODEL_KEY, 5);
        }

        if (m_flags & GM_ITEM_IMAGE_STACK_COUNT)
        {
            uint8_t digits[4];
            // A count of 25 gives the digits 2 and 5 and n = 2, drawn with models 6 and 7. A count
            // of 0 or 1 gives n = 0, so single items show no number.
            const unsigned n = GmItemImageDigits(StackCount(), digits);
            for (unsigned i = 0; i < n; ++i)
            {
                HGrModel model = m_models[MODEL_DIGIT_FIRST + i];
                if (!model)
                    continue;
                Rect uv;
                // The digit itself is the cell index, so the atlas must hold 0 to 9 as its first
                // ten cells. This rect has no half-texel inset, unlike the other atlases' cells.
                GmItemImageCellRect(DIGIT_ATLAS, digits[i], &uv);
                ITranslateTexture(model, uv.x0, uv.y0);
                Add(MODEL_DIGIT_FIRST + i, 6);
            }
        }

        // The child is tested first, so no archive lookup is made while a placeholder is already
        // waiting. The material is tested because the child asserts that it gets one.
        if (!FrameGetChild(m_frameId, GM_ITEM_IMAGE_CHILD_WAIT) &&
            !GmCtlItemImageFileReady(m_itemId, m_type) && m_material)
        {
            // This record lives on the stack and its material is closed at the next draw, so the
            // child copies the fields and duplicates the handle when it is created.
            const IWaitRecord record = {m_itemId, m_material, m_type};
            const unsigned wait = FrameCreate(m_frameId, WAIT_STYLES, GM_ITEM_IMAGE_CHILD_WAIT,
                                              GmCtlItemWaitProc, (uintptr_t)&record, nullptr);
            if (wait)
            {
                FrameSetDepth(wait, 1);
                FrameSetMouseFlags(wait, 0, 0xFFFFFFFF);
            }
        }
    }

    uint32_t m_flags = 0;
    uint32_t m_key = 0;
    HGrMaterial m_material = {};
    // Indexed by the MODEL_ values; an empty slot is one not yet needed or one whose creation
    // failed.
    HGrModel m_models[GM_ITEM_MODELS] = {};
    uint32_t m_itemId = 0;
    float m_width = 1;
    float m_height = 1;
    uint32_t m_data = 0;
    uint32_t m_stackCountOverride = GM_ITEM_STACK_NONE;
    uint32_t m_type = GM_CTL_ITEM_TYPES;
};

// Polls with a timer that it sets again after each miss. Once the file is there it sets no further
// timer, starts its fade and tells the parent, so the notice goes out once.
class CGmItemWait : public UiCtlInstance
{
public:
    ~CGmItemWait() override { HandleCloseSafe(m_record.material); }

    void OnFrameCreate(uintptr_t createParam) override
    {
        const IWaitRecord* record = (const IWaitRecord*)createParam;
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->itemId, "m_itemId");
        ASSERT_TEXT(record->type < GM_CTL_ITEM_TYPES, "m_type < GM_CTL_ITEM_TYPES");
        ASSERT_TEXT(record->material, "m_material");
        // The duplicate gives the placeholder its own hold on the material, released in the
        // destructor, whatever the parent does with its handle meanwhile.
        m_record = {record->itemId, HandleDuplicate(record->material), record->type};
        FrameSetTimer(m_frameId, 0, WAIT_POLL_SECONDS);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // The picture is always 56 x 56 from the client's top left corner, the cell size of the
        // image list, and does not scale with the control.
        if ((paint.layers & 0x1) && s_waitImages)
            UiAddImage(m_frameId, {paint.client.x0, paint.client.y0, paint.client.x0 + 56,
                                   paint.client.y0 + 56},
                       s_waitImages, 0, 0);
    }

    void OnFrameTimer(const FrameMsgTimer& timer) override
    {
        if (timer.timerId != 0)
            return;
        if (!GmCtlItemImageFileReady(m_record.itemId, m_record.type))
        {
            FrameSetTimer(m_frameId, 0, WAIT_POLL_SECONDS);
            return;
        }
        FrameFadeOpacity(m_frameId, 1.0f, 0.0f, WAIT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        FrameNotifyParent(m_frameId, GM_ITEM_IMAGE_NOTIFY_READY, 0, 0);
    }

private:
    IWaitRecord m_record = {0, {}, GM_CTL_ITEM_TYPES};
};

} // namespace

// Needs a nonzero item and a known kind. An item without a picture file counts as not ready, the
// same as one whose file has not arrived.
bool GmCtlItemImageFileReady(uint32_t itemId, uint32_t type)
{
    ASSERT_TEXT(itemId && type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
    uint32_t flags;
    uint32_t fileId = IPictureFile(itemId, type, &flags);
    // For a composite item the file id names a composite rather than the file to look for, so it
    // is exchanged for that of its geometry; if that yields 0, the item is not ready.
    if (fileId && (flags & ITEM_FLAG_COMPOSITE))
        fileId = CompositeGetItemGeometry(fileId);
    return fileId && FileIdExists(HArchive(), fileId, 0);
}

uintptr_t GmCtlItemImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Class messages concern the shared geosets and materials and no single control, so they are
    // handled before the dispatch to an instance.
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT: IClassInit(); return 0;
        case FRAME_MSG_CLASS_SHUTDOWN: IClassShutdown(); return 0;
        default: return UiCtlInstance::FrameProc<CGmItemImage>(hdr, wparam, lparam);
    }
}

uintptr_t GmCtlItemWaitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
        {
            // The list is made once for the class; a second initialisation without a shutdown
            // would leak the first list.
            ASSERT_TEXT(!s_waitImages, "!sm_imageList");
            s_waitImages = UiImageListCreate(GM_ITEM_ART_WAIT, 19, TEX_OP, ICON_LAYER_FLAGS,
                                             {56, 56}, {64, 64}, 1);
            return 0;
        }
        case FRAME_MSG_CLASS_SHUTDOWN:
            ASSERT_TEXT(s_waitImages, "sm_imageList");
            HandleClose(s_waitImages);
            s_waitImages = {};
            return 0;
        default: return UiCtlInstance::FrameProc<CGmItemWait>(hdr, wparam, lparam);
    }
}
