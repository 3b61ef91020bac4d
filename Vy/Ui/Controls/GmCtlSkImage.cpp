// The skill image control, its class resources, its requirement evaluation and the shared icon
// cache.
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/GmCtlTextureCache.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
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

// Tested in a skill row's flags; it selects the second geoset of each pair in GmSkImageGeoset.
constexpr uint32_t SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t ICON_MATERIAL_FLAGS = 0x20003E2;
constexpr uint32_t ICON_LAYER_FLAGS = 0x19A;
constexpr uint32_t FALLBACK_COLOR = 0xC0404040;
constexpr uint32_t PREF_HD_UI = 97;
constexpr uint32_t DEVICE_CAPS_METRIC = 19;
constexpr unsigned ICON_CACHE_TRIM_LIMIT = 100;
constexpr uint32_t CHILD_STYLES = 128;
constexpr uint32_t KEY_CAP_STYLES = 256;

// Game-wide messages the control follows.
constexpr uint32_t UI_MSG_AGENT_VIEW_CHANGED = 0x10000009;
constexpr uint32_t UI_MSG_COMBO_STAGE_CHANGED = 0x1000000A;
constexpr uint32_t UI_MSG_TARGET_CHANGED = 0x10000020;
constexpr uint32_t UI_MSG_BAG_ITEM_ADDED = 0x100000EF;
constexpr uint32_t UI_MSG_BAG_ITEM_REMOVED = 0x100000F2;
// Registered for the warning style alone. A message added here also needs a case in OnControlMsg,
// or it is never passed to WorldChanged.
const uint32_t WARN_MSGS[] = {UI_MSG_AGENT_VIEW_CHANGED, UI_MSG_COMBO_STAGE_CHANGED,
                              UI_MSG_TARGET_CHANGED, UI_MSG_BAG_ITEM_ADDED, UI_MSG_BAG_ITEM_REMOVED};

// Indexed by geoset, giving the cell in the four-column frames texture. Geoset 8, used when there
// is no skill, takes cell 0; geoset 0 takes cell 4.
const unsigned FRAMES_CELL[GM_SKIMG_GEOSETS] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};

// ---- The world's default answers --------------------------------------------------------------

uint32_t IComboStage(uint32_t agent)
{
    // Stage 0 satisfies no link in GmSkImageEvaluate, so a null agent counts as having none.
    return agent ? AvGetComboStage(agent) : 0;
}

bool IIsValid(uint32_t agent)
{
    return AvValidate(agent);
}

bool IIsObserver()
{
    return MissionCliIsObserver() != 0;
}

uint32_t IInventoryOf(uint32_t agent)
{
    // An inventory is given for the controlled agent alone. Another agent yields 0, which
    // IWeaponTypeOf turns into weapon type 0.
    return agent && agent == CharCliAgentGetControlled() ? ItemCliGetPlayerInventoryId() : 0;
}

uint32_t IWeaponTypeOf(uint32_t inventory)
{
    if (!inventory)
        return 0;
    const uint32_t item = ItemCliGetEquippedItem(inventory, 0, nullptr);
    return item ? ItemCliGetType(item) : 0;
}

// The entries are positional and must stay in the field order of GmSkImageWorld.
const GmSkImageWorld GAME_WORLD = {AvSelectGetTarget, IIsValid,      AvGetAllegiance,
                                   IComboStage,       AvGetFlags,    CharCliAgentGetControlled,
                                   IIsObserver,       IInventoryOf,  IWeaponTypeOf};

// Never null: GmSkImageSetWorld puts GAME_WORLD back when given null, so readers dereference it
// without a test.
const GmSkImageWorld* s_world = &GAME_WORLD;

// ---- Class resources ---------------------------------------------------------------------------

CGmCtlTextureCache* s_iconTextureCache;
// The cache exists exactly while this count is above zero. Class init holds one reference; other
// users may hold theirs through SkillImageIconCacheAcquire.
uint32_t s_iconTextureCacheReferenceCount;
// This and the handles below are shared by the controls of the class, made in IClassInit and
// closed in IClassShutdown. A control must not close them itself.
HGrTexture s_framesTexture;
HGrTexture s_desaturationFallbackTexture;
HGrMaterial s_emptySkillMaterial;
HGrMaterial s_emptySkillDesaturatedMaterial;
HGrGeoset s_iconGeosets[GM_SKIMG_GEOSETS];

// The caller owns the returned material and keeps its own icon handle. The frames texture must
// already be loaded, and the fallback texture too when desaturated.
HGrMaterial IIconMaterial(HGrTexture icon, bool desaturated)
{
    const uint32_t flags[3] = {ICON_LAYER_FLAGS, ICON_LAYER_FLAGS, ICON_LAYER_FLAGS};
    if (desaturated)
    {
        // Icon, its grey veil, then the frame blended over by its own alpha.
        const HGrTexture textures[3] = {icon, s_desaturationFallbackTexture, s_framesTexture};
        const int32_t ops[3] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND, GR_TEXOP_BLEND};
        // The icon and its veil use the first coordinate pair of GmSkImageQuad, the frame the
        // second, which selects its cell.
        const int32_t sets[3] = {0, 0, 1};
        return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, ICON_MATERIAL_FLAGS, 0);
    }
    const HGrTexture textures[2] = {icon, s_framesTexture};
    const int32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND};
    const int32_t sets[2] = {0, 1};
    return GrMaterialCreate(2, textures, ops, flags, sets, nullptr, ICON_MATERIAL_FLAGS, 0);
}

void IClassInit()
{
    // The order matters: the empty icon comes from the cache, and IIconMaterial reads the fallback
    // and frames textures, so all three must exist before the empty materials are made.
    SkillImageIconCacheAcquire();
    ASSERT_TEXT(!s_desaturationFallbackTexture, "!sm_desaturationFallbackTexture");
    s_desaturationFallbackTexture = GrTextureCreateSolidColor(&FALLBACK_COLOR);
    ASSERT_TEXT(!s_framesTexture, "!sm_framesTexture");
    char16_t name[UI_ART_NAME_CHARS];
    s_framesTexture = GrTextureCreateFromFile(UiArtName(GM_SKIMG_ART_FRAMES, name), 48);
    // The resize is skipped just when bit 0x8000 is set and 0x200 clear: 0x8000 skips it, while
    // 0x8200 and 0 both ask for it.
    if ((GrDeviceGetMetric(HGrDevice(), DEVICE_CAPS_METRIC) & 0x8200) != 0x8000)
    {
        const GmCtlTextureResize resize = {15, 64, 64};
        GmCtlTextureCacheSetResize(s_iconTextureCache, &resize);
    }
    HGrTexture empty = {};
    // This takes a cache reference kept until IClassShutdown, and also a texture handle, which is
    // closed once both empty materials are made.
    GmCtlTextureCacheAcquire(s_iconTextureCache, GM_SKIMG_ART_EMPTY, &empty);
    ASSERT_TEXT(!s_emptySkillMaterial, "!sm_emptySkillMaterial");
    ASSERT_TEXT(!s_emptySkillDesaturatedMaterial, "!sm_emptySkillDesaturatedMaterial");
    s_emptySkillDesaturatedMaterial = IIconMaterial(empty, true);
    s_emptySkillMaterial = IIconMaterial(empty, false);
    HandleClose(empty);
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    // One quad is built per frame variant, and controls pick theirs by the index from
    // GmSkImageGeoset. Nothing in it depends on a control's size, as painting scales the unit
    // square.
    for (unsigned i = 0; i < GM_SKIMG_GEOSETS; ++i)
    {
        ASSERT_TEXT(!s_iconGeosets[i], "!sm_iconGeosets[geosetIndex]");
        GmSkImageVertex vertices[4];
        GmSkImageQuad(i, vertices);
        s_iconGeosets[i] = GrGeosetCreate(
            4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORDS(2)), vertices, 6, INDICES, 0);
    }
}

void IClassShutdown()
{
    HandleCloseSafe(s_desaturationFallbackTexture);
    // Handles are cleared as well as closed, because IClassInit asserts that they are empty if the
    // class is set up again.
    s_desaturationFallbackTexture = {};
    // Balances the acquire in IClassInit. It must come before the final
    // SkillImageIconCacheRelease, which may destroy the cache.
    GmCtlTextureCacheRelease(s_iconTextureCache, GM_SKIMG_ART_EMPTY);
    HandleCloseSafe(s_emptySkillMaterial);
    HandleCloseSafe(s_emptySkillDesaturatedMaterial);
    s_emptySkillMaterial = {};
    s_emptySkillDesaturatedMaterial = {};
    ASSERT_TEXT(s_framesTexture, "sm_framesTexture");
    HandleClose(s_framesTexture);
    s_framesTexture = {};
    for (HGrGeoset& geoset : s_iconGeosets)
    {
        ASSERT_TEXT(geoset, "sm_iconGeosets[index]");
        HandleClose(geoset);
        geoset = {};
    }
    SkillImageIconCacheRelease();
}

// ---- The control -------------------------------------------------------------------------------

class CGmSkImage : public UiCtlInstance
{
public:
    ~CGmSkImage() override
    {
        // The model and material go first, then the cache reference taken by TakeIcon. The id is 0
        // when no reference is held.
        CloseModel();
        if (m_skillIconFileId)
            GmCtlTextureCacheRelease(s_iconTextureCache, m_skillIconFileId);
    }

    // Returns true for the messages it handles and false for the rest. Handled messages leave the
    // result at 0; answers go out through lparam.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GM_CTL_SKILL_IMAGE_MSG_FLASH:
                // A flash that is still running is not restarted. Its frame ends itself, after
                // which the next message makes a new one.
                if (!FrameGetChild(m_frameId, GM_SKIMG_CHILD_FLASH))
                    MakeChild(GM_SKIMG_CHILD_FLASH);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL:
            {
                GmSkImageDragModel* out = (GmSkImageDragModel*)lparam;
                ASSERT_TEXT(out, "iconModel");
                // The model may not exist before the first paint, so it is built here. The
                // receiver gets a clone, which stays usable when CloseModel drops this control's
                // own, or an empty handle if building failed.
                BuildModel();
                out->model = m_model ? GrModelClone(m_model) : HGrModel();
                out->rect = {0, 0, 1.0f, 1.0f};
                return true;
            }
            case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
                if ((uint32_t)wparam != m_agentId)
                {
                    m_agentId = (uint32_t)wparam;
                    EvaluateRequirements();
                }
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE:
            {
                const GmSkImageAdrenaline* a = (const GmSkImageAdrenaline*)wparam;
                // Null reads as 0 of 0 and removes the child, as does a full charge. Since value <
                // needed, needed is at least 1 and the division below cannot be by zero: 3 of 6
                // gives a fill of 0.5.
                const uint32_t value = a ? a->value : 0, needed = a ? a->needed : 0;
                bool changed = false;
                if (value < needed)
                {
                    // Asked before ChildOrMake, after which the child would be found either way. A
                    // mere change of fill leaves the overlays alone.
                    changed = !FrameGetChild(m_frameId, GM_SKIMG_CHILD_ADRENALINE);
                    const unsigned child = ChildOrMake(GM_SKIMG_CHILD_ADRENALINE);
                    const float fill = (float)value / (float)needed;
                    FrameSendMsg(child, GM_SKEFFECT_MSG_84, (uintptr_t)&fill, 0);
                }
                else
                    changed = DestroyChild(GM_SKIMG_CHILD_ADRENALINE);
                if (changed)
                    EvaluateOverlays();
                return true;
            }
            case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
                ASSERT_TEXT(wparam, "Clearing the adrenaline timer on a skill image is currently not supported.");
                // Without an adrenaline child the timer is dropped, not remembered for a child
                // made later.
                if (const unsigned child = FrameGetChild(m_frameId, GM_SKIMG_CHILD_ADRENALINE))
                    FrameSendMsg(child, GM_SKEFFECT_MSG_85, wparam, 0);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_HOTKEY_MARK:
                ShowChild(GM_SKIMG_CHILD_HOTKEY_MARK, wparam != 0);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
                // wparam is reduced to a bool first, so 1 followed by 2 is no change.
                if ((wparam != 0) != m_desaturated)
                {
                    m_desaturated = wparam != 0;
                    // The veil is part of the material, so the material must be rebuilt; clearing
                    // layer 0x20 makes OnFramePaint draw the new one.
                    CloseModel();
                    FrameClearContentLayers(m_frameId, 0x20);
                }
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS:
            {
                const GmSkImageTime* t = (const GmSkImageTime*)wparam;
                const GmSkImageTime time = t ? *t : GmSkImageTime{0, 0};
                // Null or no time left removes the child. EvaluateOverlays does not look at the
                // progress child, so it is not called here.
                if (time.remaining > 0)
                {
                    const unsigned child = ChildOrMake(GM_SKIMG_CHILD_PROGRESS);
                    const uint32_t tint = Tint();
                    FrameSendMsg(child, GM_SKEFFECT_MSG_84, (uintptr_t)&tint, 0);
                    FrameSendMsg(child, GM_SKEFFECT_MSG_85, (uintptr_t)&time, 0);
                }
                else
                    DestroyChild(GM_SKIMG_CHILD_PROGRESS);
                return true;
            }
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED:
                // ShowChild tells whether the child came or went; a repeated message changes
                // nothing and skips the evaluation.
                if (ShowChild(GM_SKIMG_CHILD_DIMMED, wparam != 0))
                    EvaluateOverlays();
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_CHOSEN:
                // The result is ignored because EvaluateOverlays does not consult this child. The
                // same holds for the hotkey mark, highlight, active and selected children.
                ShowChild(GM_SKIMG_CHILD_CHOSEN, wparam != 0);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_ACTION:
            {
                const uint32_t action = (uint32_t)wparam;
                ASSERT_TEXT((action >= CONST_KEY_FIRST && action < CONST_KEY_TERM) || action == 0,
                            "(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0");
                // Action 0 removes the key cap. The valid range is half open, so CONST_KEY_TERM
                // itself is refused.
                if (!action)
                    DestroyChild(GM_SKIMG_CHILD_KEY_CAP);
                else
                    FrameSendMsg(ChildOrMake(GM_SKIMG_CHILD_KEY_CAP), GM_SKEFFECT_MSG_84, action, 0);
                return true;
            }
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT:
                ShowChild(GM_SKIMG_CHILD_HIGHLIGHT, wparam != 0);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING:
                if (ShowChild(GM_SKIMG_CHILD_PENDING, wparam != 0))
                    EvaluateOverlays();
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE:
                ShowChild(GM_SKIMG_CHILD_ACTIVE, wparam != 0);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE:
            {
                const GmSkImageTime* t = (const GmSkImageTime*)wparam;
                const GmSkImageTime time = t ? *t : GmSkImageTime{0, 0};
                if (time.remaining > 0)
                {
                    // Remembered before ChildOrMake, since only a clock's appearance can alter
                    // what else shows; later times just update the existing clock.
                    const bool made = !FrameGetChild(m_frameId, GM_SKIMG_CHILD_RECHARGE);
                    const unsigned child = ChildOrMake(GM_SKIMG_CHILD_RECHARGE);
                    if (made)
                        EvaluateOverlays();
                    FrameSendMsg(child, GM_SKEFFECT_MSG_84, (uintptr_t)&time, 0);
                }
                else if (DestroyChild(GM_SKIMG_CHILD_RECHARGE))
                    EvaluateOverlays();
                return true;
            }
            case GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED:
                ShowChild(GM_SKIMG_CHILD_SELECTED, wparam != 0);
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_OVERLAY_FLAG:
                // The raw value is stored and compared, though EvaluateOverlays tests only for
                // non-zero: going from 1 to 2 re-evaluates but shows the same.
                if ((uint32_t)wparam != m_overlayFlag)
                {
                    m_overlayFlag = (uint32_t)wparam;
                    EvaluateOverlays();
                }
                return true;
            case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
                SetSkill((uint32_t)wparam);
                return true;
            case PREF_MSG_FLAG_CHANGED:
                if (wparam == PREF_HD_UI && m_skillId)
                {
                    // The icon's file can depend on this preference, so the id is looked up again.
                    // An unchanged id keeps the current texture and model.
                    const uint32_t fileId = UiSkillGetIconFileId(m_skillId, true);
                    if (fileId != m_skillIconFileId)
                    {
                        // DropIcon must run first: it releases the reference by the old id, which
                        // TakeIcon overwrites.
                        DropIcon();
                        TakeIcon(fileId);
                    }
                }
                return true;
            case UI_MSG_AGENT_VIEW_CHANGED:
            case UI_MSG_COMBO_STAGE_CHANGED:
            case UI_MSG_TARGET_CHANGED:
            case UI_MSG_BAG_ITEM_ADDED:
            case UI_MSG_BAG_ITEM_REMOVED:
                WorldChanged(hdr.msgId, (const uint32_t*)wparam);
                return true;
            default: return false;
        }
    }

    void OnFrameCreate(uintptr_t) override
    {
        EvaluateRequirements();
        // Without this style the control does not follow the world, and WorldChanged asserts the
        // style.
        if (FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS))
            for (uint32_t msg : WARN_MSGS)
                FrameRegisterMsg(m_frameId, msg);
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        // The same layer bit that a new icon or a desaturation change clears, which is how those
        // changes reach the screen.
        if (!(paint.layers & 0x20))
            return;
        BuildModel();
        if (m_model)
        {
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            // The quad spans 0 to 1 on both axes, so the client size is the whole scale: 64 x 48
            // stretches it to 64 by 48 units.
            GrTransformScaleVector(GR_TRANSFORM_WORLD, {paint.clientWidth, paint.clientHeight, 1});
            GrModelSetTransform(m_model, 0);
            UiAddModels(m_frameId, 1, &m_model, 5);
        }
        // Asked on each paint while the icon's file is not in the archive and no marker exists
        // yet. The marker gets the file id as its create parameter, and DropIcon removes it.
        if (m_skillIconFileId && !FrameGetChild(m_frameId, GM_SKIMG_CHILD_PENDING_FILE) &&
            !FileIdExists(HArchive(), m_skillIconFileId, 0))
            MakeChild(GM_SKIMG_CHILD_PENDING_FILE, m_skillIconFileId);
    }

    void OnFrameNotify(const FrameNotifyMsg& notify) override
    {
        // The clock reports its own end, with no SET_RECHARGE message needed. Once it is gone, a
        // pending child it had kept hidden can show.
        if (notify.childCode == GM_SKIMG_CHILD_RECHARGE && notify.notifyId == GM_SKEFFECT_NOTIFY_DONE)
        {
            DestroyChild(GM_SKIMG_CHILD_RECHARGE);
            EvaluateOverlays();
        }
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (const unsigned keyCap = FrameGetChild(m_frameId, GM_SKIMG_CHILD_KEY_CAP))
        {
            Rect margins = {0, 0, layout.clientWidth, layout.clientHeight};
            FramePlaceInMargins(keyCap, 9, &margins, nullptr);
        }
    }

private:
    // Depends on the skill and the typed frame style, so SetSkill sends it again to a progress
    // child that is already there.
    uint32_t Tint() const
    {
        return GmSkImageTint(m_skillId, FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME));
    }

    // Empties both handles, the state in which BuildModel makes them anew. It must run whenever
    // the icon, the desaturation or the skill's frame changes.
    void CloseModel()
    {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_material);
        m_model = {};
        m_material = {};
    }

    void BuildModel()
    {
        // Only what is missing is built, so repeated paints reuse the same handles. If the
        // material could not be made, the model is left out and the next call tries again.
        if (!m_material)
        {
            // Without an icon the control takes a duplicate of the shared empty material, so that
            // CloseModel can close its handle like any other and leave the shared one open.
            if (m_skillIconFileId)
            {
                HGrTexture icon = {};
                // The entry was acquired by TakeIcon. This handle is needed just until the
                // material is made.
                GmCtlTextureCacheGet(s_iconTextureCache, m_skillIconFileId, &icon);
                m_material = IIconMaterial(icon, m_desaturated);
                HandleClose(icon);
            }
            else
                m_material = HandleDuplicate(m_desaturated ? s_emptySkillDesaturatedMaterial
                                                           : s_emptySkillMaterial);
        }
        if (!m_model && m_material)
        {
            // The frame variant is fixed when the model is built, which is why a new skill has to
            // go through CloseModel even if its icon were the same.
            const unsigned geoset = GmSkImageGeoset(
                m_skillId, FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME));
            m_model = GrModelCreate(1, &s_iconGeosets[geoset], &m_material, nullptr, nullptr);
            if (m_model)
                GrModelSetLayer(m_model, 6);
        }
    }

    // Undoes all that hangs on the current icon: model, painted layer, missing-file marker and
    // cache reference. The id is zeroed so that the destructor does not release it a second time.
    void DropIcon()
    {
        CloseModel();
        FrameClearContentLayers(m_frameId, 0x20);
        DestroyChild(GM_SKIMG_CHILD_PENDING_FILE);
        if (m_skillIconFileId)
        {
            GmCtlTextureCacheRelease(s_iconTextureCache, m_skillIconFileId);
            m_skillIconFileId = 0;
        }
    }

    void TakeIcon(uint32_t fileId)
    {
        // The id stays 0, as DropIcon ran before. BuildModel then shows the empty icon, still
        // inside the frame that belongs to the skill.
        if (!fileId)
        {
            LogMsg(LOG_ERROR, "Skill image: skill %u has no icon file", m_skillId);
            return;
        }
        m_skillIconFileId = fileId;
        GmCtlTextureCacheAcquire(s_iconTextureCache, fileId, nullptr);
    }

    void SetSkill(uint32_t skill)
    {
        ASSERT_TEXT(skill < SKILLS, "skillId < SKILLS");
        // Setting the same skill again keeps its model and cache reference.
        if (skill == m_skillId)
            return;
        // Stored before the calls below, because TakeIcon's log line, Tint and
        // EvaluateRequirements all read it.
        m_skillId = skill;
        DropIcon();
        if (skill)
            TakeIcon(UiSkillGetIconFileId(skill, true));
        if (const unsigned progress = FrameGetChild(m_frameId, GM_SKIMG_CHILD_PROGRESS))
        {
            const uint32_t tint = Tint();
            FrameSendMsg(progress, GM_SKEFFECT_MSG_84, (uintptr_t)&tint, 0);
        }
        EvaluateRequirements();
    }

    void WorldChanged(uint32_t msg, const uint32_t* words)
    {
        ASSERT_TEXT(FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS),
                    "FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
        const GmSkImageWorld& world = GmSkImageGetWorld();
        switch (msg)
        {
            case UI_MSG_AGENT_VIEW_CHANGED:
                // Requirements look at the target alone, so a change in another agent's view is
                // ignored.
                if (words && words[0] == world.target())
                    EvaluateRequirements();
                break;
            case UI_MSG_BAG_ITEM_ADDED:
            case UI_MSG_BAG_ITEM_REMOVED:
                // The first word must be the inventory of this control's agent and the third 0.
                // With no agent there is no weapon requirement to check.
                if (words && m_agentId && words[0] == world.inventoryOf(m_agentId) && words[2] == 0)
                    EvaluateRequirements();
                break;
            // A new target or combo stage re-evaluates without looking at the message's words.
            default: EvaluateRequirements(); break;
        }
    }

    void EvaluateRequirements()
    {
        // The marks are computed afresh each time from the skill, the agent and the world, so no
        // earlier result needs to be undone.
        const GmSkImageMarks marks = GmSkImageEvaluate(
            m_skillId, m_agentId,
            FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS));
        // The requirements child exists only while at least one mark is to be shown, so an empty
        // result removes it.
        if (marks.provided == GM_SKIMG_COMBO_NONE && marks.required == GM_SKIMG_COMBO_NONE &&
            marks.weapon == GM_SKIMG_WEAPON_NONE)
        {
            if (DestroyChild(GM_SKIMG_CHILD_REQUIREMENTS))
                EvaluateOverlays();
            return;
        }
        const unsigned child = ChildOrMake(GM_SKIMG_CHILD_REQUIREMENTS);
        // The child answers through this word. It starts at 0, so without an answer the overlays
        // stay as they are.
        uint32_t changed = 0;
        FrameSendMsg(child, GM_SKEFFECT_MSG_85, (uintptr_t)&marks, (uintptr_t)&changed);
        if (changed)
            EvaluateOverlays();
    }

    // The overlays follow from which children exist, the requirement markers' failure and the
    // overlay flag alone: callers re-evaluate only when one of those changed.
    void EvaluateOverlays()
    {
        // The mask collects what is in effect: 0x2 dimmed, 0x8 clock, 0x4 pending, 0x1 adrenaline,
        // 0x10 failed requirement. Earlier tests outrank later ones, so the order of the blocks is
        // the priority.
        uint32_t mask = 0;
        if (FrameGetChild(m_frameId, GM_SKIMG_CHILD_DIMMED))
            mask = 0x2;
        if (const unsigned clock = FrameGetChild(m_frameId, GM_SKIMG_CHILD_RECHARGE))
        {
            // Hidden, not destroyed: the clock can reappear when the dimming goes, without being
            // made again.
            FrameShow(clock, mask == 0);
            if (mask == 0)
                mask = 0x8;
        }
        if (const unsigned pending = FrameGetChild(m_frameId, GM_SKIMG_CHILD_PENDING))
        {
            // Dimming or a clock hides it. With clock and pending both present, the mask is 0x8
            // here and the clock alone shows.
            FrameShow(pending, mask == 0);
            if (mask == 0)
                mask = 0x4;
        }
        if (const unsigned adrenaline = FrameGetChild(m_frameId, GM_SKIMG_CHILD_ADRENALINE))
        {
            // Adrenaline may share the icon with the clock but not with dimming or pending: 0x8 &
            // ~0x8 is 0 and shows it, giving 0x9, while 0x2 or 0x4 hides it.
            const bool show = (mask & ~0x8u) == 0;
            FrameShow(adrenaline, show);
            if (show)
                mask |= 0x1;
        }
        if (const unsigned marks = FrameGetChild(m_frameId, GM_SKIMG_CHILD_REQUIREMENTS))
        {
            // The child is asked for its failure state; its mere existence is not enough, since it
            // also shows marks that are met.
            uint32_t failed = 0;
            FrameSendMsg(marks, GM_SKEFFECT_MSG_84, (uintptr_t)&failed, 0);
            if (failed)
                mask |= 0x10;
        }
        // The flag has the lowest rank and shows only when nothing above has set a bit, a failed
        // requirement included.
        ShowChild(GM_SKIMG_CHILD_OVERLAY_FLAG, m_overlayFlag != 0 && mask == 0);
    }

    unsigned MakeChild(uint32_t code, uintptr_t param = 0);

    // Gives 0 when the child is absent and cannot be made.
    unsigned ChildOrMake(uint32_t code)
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child ? child : MakeChild(code);
    }

    // Whether there was a child to destroy.
    bool DestroyChild(uint32_t code)
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        if (child)
            FrameDestroy(child);
        return child != 0;
    }

    // Whether the child came or went.
    bool ShowChild(uint32_t code, bool show)
    {
        // Hiding means destroying, so a child shown again starts anew, unlike those
        // EvaluateOverlays hides through FrameShow.
        if (!show)
            return DestroyChild(code);
        if (FrameGetChild(m_frameId, code))
            return false;
        MakeChild(code);
        return true;
    }

    bool m_desaturated = false;
    // Null until BuildModel needs it. The control owns this handle even when it stands for a
    // shared empty material.
    HGrMaterial m_material = {};
    HGrModel m_model = {};
    uint32_t m_skillId = 0;
    // Non-zero exactly while this control holds a cache reference for that file, whether or not a
    // model has been built.
    uint32_t m_skillIconFileId = 0;
    uint32_t m_overlayFlag = 0;
    // Zero means no agent; GmSkImageEvaluate then checks neither the target's link nor the weapon.
    uint32_t m_agentId = 0;
};

struct IChildRow
{
    FrameProc proc;
    // Passed to FrameSetDepth; the table gives each child its own value from 0 to 14.
    int32_t depth;
};

// The child code is the index, so the rows must stay in the order of the GM_SKIMG_CHILD_* values.
// A row in the wrong place would create another effect under that code.
const IChildRow CHILD_ROWS[GM_SKIMG_CHILDREN] = {
    {GmCtlSkEffectHotkeyMarkProc, 8},  {GmCtlSkEffectAdrenalineProc, 3},
    {GmCtlSkCaptureProc, 14},          {GmCtlSkEffectProgressProc, 2},
    {GmCtlSkEffectDimmedProc, 11},     {GmCtlSkEffectChosenProc, 12},
    {GmCtlSkEffectKeyCapProc, 10},     {GmCtlSkEffectPendingFileProc, 0},
    {GmCtlSkEffectHighlightProc, 13},  {GmCtlSkEffectPendingProc, 6},
    {GmCtlSkEffectActiveProc, 9},      {GmCtlSkEffectOverlayFlagProc, 7},
    {GmCtlSkEffectClockProc, 4},       {GmCtlSkEffectRequirementsProc, 1},
    {GmCtlSkEffectSelectedProc, 5},
};

unsigned CGmSkImage::MakeChild(uint32_t code, uintptr_t param)
{
    // The code is not range checked, so it must be a GM_SKIMG_CHILD_* value. The lookup needs the
    // table, which is why the body stands below it and outside the class.
    const IChildRow& row = CHILD_ROWS[code];
    const unsigned child =
        FrameCreate(m_frameId, code == GM_SKIMG_CHILD_KEY_CAP ? KEY_CAP_STYLES : CHILD_STYLES,
                    code, row.proc, param, nullptr);
    if (child)
    {
        FrameSetDepth(child, row.depth);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    }
    return child;
}

} // namespace

// ---- Geometry and colours ---------------------------------------------------------------------

unsigned GmSkImageGeoset(uint32_t skillId, bool typedFrame)
{
    // Skill 0 or one out of range has no row and takes the plain geoset 8.
    const ConstSkillData* row = skillId && skillId < SKILLS ? ConstSkillGetData(skillId) : nullptr;
    if (!row)
        return 8;
    // Each frame kind occupies two neighbouring geosets, the elite one second.
    const unsigned e = (row->flags & SKILL_FLAG_ELITE) ? 1 : 0;
    if (!typedFrame)
        return 8 + e;
    // Profession matters for type 6 alone: profession 10 with the elite flag gives 10 + 1 = 11,
    // any other profession 2 + 1 = 3.
    switch (row->type)
    {
        case 8: return 0 + e;
        case 6: return (row->profession == 10 ? 10 : 2) + e;
        case 4: return 4 + e;
        default: return 6 + e;
    }
}

unsigned GmSkImageFramesCell(unsigned geoset)
{
    // Guards the table read below, so a bad index stops here and not as a wrong cell.
    ASSERT_TEXT(geoset < GM_SKIMG_GEOSETS, "sm_iconGeosets[index]");
    return FRAMES_CELL[geoset];
}

uint32_t GmSkImageTint(uint32_t skillId, bool typedFrame)
{
    const ConstSkillData* row = skillId && skillId < SKILLS ? ConstSkillGetData(skillId) : nullptr;
    // No skill leaves the progress child untinted, with white in every channel.
    if (!row)
        return 0xFFFFFFFF;
    if (!typedFrame)
        return 0xFFC3C1BB;
    // The cases follow the same types as GmSkImageGeoset, and a new frame kind belongs in both.
    // The elite flag does not alter the tint.
    switch (row->type)
    {
        case 4: return 0xFFE93DB5;
        case 6: return row->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
        case 8: return 0xFFDFB13E;
        default: return 0xFF4E9C49;
    }
}

void GmSkImageQuad(unsigned geoset, GmSkImageVertex out[4])
{
    const unsigned cell = GmSkImageFramesCell(geoset);
    // Cells are 56 pixels square, four to a row. Cell 5 has column 1 and row 1, so it starts at
    // (56, 56).
    const float px0 = 56.0f * (float)(cell % 4), py0 = 56.0f * (float)(cell / 4);
    // The texture is 256 wide, so 1/512 is half a texel. The inset keeps filtering from picking up
    // the neighbouring cell: for cell 5, u runs from 0.2207 to 0.4355.
    const float u0 = px0 / 256 + 1.0f / 512, u1 = (px0 + 56) / 256 - 1.0f / 512;
    const float vTop = py0 / 256 + 1.0f / 512, vBottom = (py0 + 56) / 256 - 1.0f / 512;
    for (unsigned i = 0; i < 4; ++i)
    {
        // i counts the corners as (0,0), (1,0), (0,1), (1,1) with y upwards, while v grows
        // downwards, so y = 1 takes the smaller v. The icon's coordinates leave out a sixteenth at
        // each edge: 4 pixels of a 64 pixel icon.
        const float x = (float)(i & 1), y = (float)(i >> 1);
        out[i] = {x,
                  y,
                  0,
                  x ? 0.9375f : 0.0625f,
                  y ? 0.0625f : 0.9375f,
                  x ? u1 : u0,
                  y ? vTop : vBottom};
    }
}

// ---- Requirements ------------------------------------------------------------------------------

void GmSkImageSetWorld(const GmSkImageWorld* world)
{
    // The pointer is kept, not the table's content, so a given world must outlive its use. Null
    // returns to the game's answers.
    s_world = world ? world : &GAME_WORLD;
}

const GmSkImageWorld& GmSkImageGetWorld()
{
    return *s_world;
}

// Works in four steps: the link the skill gives, the link it needs, the weapon it needs, then the
// style's filter. The world is reached only through GmSkImageGetWorld, so a replaced table changes
// the answers. A skill without a row gives no marks and no failure.
GmSkImageMarks GmSkImageEvaluate(uint32_t skillId, uint32_t agentId, bool warnStyle)
{
    const GmSkImageWorld& world = GmSkImageGetWorld();
    const ConstSkillData* row = skillId && skillId < SKILLS ? ConstSkillGetData(skillId) : nullptr;
    GmSkImageMarks marks = {GM_SKIMG_COMBO_NONE, GM_SKIMG_COMBO_NONE, GM_SKIMG_WEAPON_NONE, 0};

    // 1. The link the skill provides.
    if (row)
    {
        // Links 1 and 2 keep their number and 3 becomes 0. Any other value falls back on the type:
        // type 6 without a link of its own gives 3, an unlisted type 6.
        switch (row->comboLink)
        {
            case 1: marks.provided = 1; break;
            case 2: marks.provided = 2; break;
            case 3: marks.provided = 0; break;
            default:
                marks.provided = row->type == 4 ? 4 : row->type == 6 ? 3 : row->type == 25 ? 5 : 6;
                break;
        }
    }

    // 2. The link it requires of the target.
    bool comboFailed = false;
    // Only the low five bits take part; higher ones would otherwise count as requirements that
    // nothing can satisfy.
    const uint32_t required = row ? row->requirement & 0x1F : 0;
    // Links are checked for the controlled agent alone, because the target asked about below is
    // the player's.
    if (row && agentId && agentId == world.controlled() && required)
    {
        static const struct
        {
            uint32_t bit, link;
        } ORDER[] = {{0x2, 1}, {0x4, 2}, {0x1, 0}, {0x8, 3}, {0x10, 4}};
        // One mark is shown even if several bits are set, and the table's order decides: 0x6 shows
        // link 1. The failure test below still covers all the bits.
        for (const auto& o : ORDER)
            if (required & o.bit)
            {
                marks.required = o.link;
                break;
            }
        // Starts empty, so a missing or invalid target fails every requirement.
        uint32_t satisfied = 0;
        const uint32_t target = world.target();
        if (target && world.valid(target))
        {
            const uint32_t allegiance = world.allegiance(target);
            // Other allegiances satisfy nothing, whatever their stage or flags.
            if (allegiance == 2 || allegiance == 3)
            {
                // The stages map to the same bits as in ORDER: stage 3 answers 0x1, which is shown
                // as link 0.
                switch (world.comboStage(target))
                {
                    case 3: satisfied |= 0x1; break;
                    case 1: satisfied |= 0x2; break;
                    case 2: satisfied |= 0x4; break;
                    default: break;
                }
                const uint32_t flags = world.agentFlags(target);
                if (flags & 0x80)
                    satisfied |= 0x8;
                if (flags & 0x800)
                    satisfied |= 0x10;
            }
        }
        // Every required bit must be met. Required 0x9 against a target in stage 3 with flag 0x80
        // leaves 0 and passes; without the flag 0x8 is left and it fails.
        comboFailed = (required & ~satisfied) != 0;
    }

    // 3. The weapon it requires of its agent.
    bool weaponFailed = false;
    const uint32_t mask = row ? row->weaponType & 0xFF : 0;
    if (agentId && row && mask)
    {
        // The two complete groups are tried before single bits, which would otherwise win: 0xB9
        // gives the group mark 4, while 0x09 falls through to the table and gives 0.
        if ((mask & 0xB9) == 0xB9)
            marks.weapon = 4;
        else if ((mask & 0x46) == 0x46)
            marks.weapon = 5;
        else
        {
            // Bit 0x04 has no entry of its own. A mask of just 0x04 leaves the weapon mark at
            // none, which also skips the check below.
            static const struct
            {
                uint32_t bit, weapon;
            } ORDER[] = {{0x01, 0}, {0x02, 1}, {0x08, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
            for (const auto& o : ORDER)
                if (mask & o.bit)
                {
                    marks.weapon = o.weapon;
                    break;
                }
        }
        // An observer is not held to the weapon, so weaponFailed stays false.
        if (marks.weapon != GM_SKIMG_WEAPON_NONE && !world.observer())
        {
            uint32_t bit = 0;
            // Translates the item type in hand into the skill's mask bits; 22 and 26 share one. No
            // weapon, or a type not listed, leaves 0 and fails.
            switch (world.weaponTypeOf(world.inventoryOf(agentId)))
            {
                case 2: bit = 0x01; break;
                case 5: bit = 0x02; break;
                case 22:
                case 26: bit = 0x04; break;
                case 32: bit = 0x08; break;
                case 15: bit = 0x10; break;
                case 35: bit = 0x20; break;
                case 36: bit = 0x40; break;
                case 27: bit = 0x80; break;
                default: break;
            }
            // One match is enough, unlike the links: mask 0xB9 with item type 35 gives 0x20 and
            // passes.
            weaponFailed = (mask & bit) == 0;
        }
    }

    // 4. The warning style marks only what is unmet.
    if (warnStyle)
    {
        // The provided link is left as it is, since it is no requirement and cannot be unmet.
        if (!comboFailed)
            marks.required = GM_SKIMG_COMBO_NONE;
        if (!weaponFailed)
            marks.weapon = GM_SKIMG_WEAPON_NONE;
        marks.failed = comboFailed || weaponFailed;
    }
    else
    {
        // Without the warning style the required link stays visible whether met or not, but the
        // weapon is dropped and no failure is reported to the overlays.
        marks.weapon = GM_SKIMG_WEAPON_NONE;
        marks.failed = 0;
    }
    return marks;
}

// ---- The icon cache ----------------------------------------------------------------------------

void SkillImageIconCacheAcquire()
{
    // The first reference creates the cache. Each call needs one matching
    // SkillImageIconCacheRelease.
    if (s_iconTextureCacheReferenceCount++ == 0)
    {
        ASSERT_TEXT(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
        s_iconTextureCache = GmCtlTextureCacheCreate();
    }
}

void SkillImageIconCacheRelease()
{
    ASSERT_TEXT(s_iconTextureCacheReferenceCount, "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    // The last release destroys the cache, so icons must be released before it; IClassShutdown
    // keeps to this order. The assertion above stops an unmatched call before the unsigned count
    // can wrap.
    if (--s_iconTextureCacheReferenceCount == 0)
    {
        ASSERT_TEXT(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
        GmCtlTextureCacheDestroy(s_iconTextureCache);
        s_iconTextureCache = nullptr;
    }
}

void SkillImageIconCachePreload(unsigned count, const uint32_t* fileIds)
{
    // The caller must hold a cache reference first. A null list is accepted when count is 0, and
    // zero ids within a list are skipped.
    ASSERT_TEXT(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    ASSERT_TEXT(!count || fileIds, "iconFileIdFirst");
    for (unsigned i = 0; i < count; ++i)
        if (fileIds[i])
            GmCtlTextureCacheTouch(s_iconTextureCache, fileIds[i]);
}

void SkillImageIconCacheTrim()
{
    // Unlike the preload, this may be called while no cache exists and then does nothing.
    if (s_iconTextureCache)
        GmCtlTextureCacheTrim(s_iconTextureCache, ICON_CACHE_TRIM_LIMIT);
}

CGmCtlTextureCache* SkillImageIconCacheGet()
{
    // Lends the pointer without adding a reference. It is null before the first acquire and must
    // not be kept past the last release.
    return s_iconTextureCache;
}

HGrModel SkillImageCreateQuadModel(const Rect& textureRect, HGrMaterial material, const Vec2& origin,
                                   const Vec2& size)
{
    // The material stays the caller's to close, and so is the returned model, which is empty if
    // creation failed.
    ASSERT_TEXT(material, "material");
    struct IVertex
    {
        float x, y, z, u, v;
    };
    // Positions grow upwards and texture rows downwards, so the corner at origin takes y1: with
    // the rectangle {0, 0, 1, 1}, vertex 0 maps to (0, 1) and vertex 3 to (1, 0).
    const IVertex vertices[4] = {
        {origin.x, origin.y, 0, textureRect.x0, textureRect.y1},
        {origin.x + size.x, origin.y, 0, textureRect.x1, textureRect.y1},
        {origin.x, origin.y + size.y, 0, textureRect.x0, textureRect.y0},
        {origin.x + size.x, origin.y + size.y, 0, textureRect.x1, textureRect.y0},
    };
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    const HGrGeoset geoset =
        GrGeosetCreate(4, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), vertices, 6, INDICES, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // This function's handle is no longer needed once the model is made; the tolerant close also
    // covers a geoset that was never created.
    HandleCloseSafe(geoset);
    if (model)
        GrModelSetLayer(model, 6);
    return model;
}

uintptr_t GmCtlSkImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The class messages concern the shared resources, not a single control, so they are answered
    // here and never reach a CGmSkImage object.
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT: IClassInit(); return 0;
        case FRAME_MSG_CLASS_SHUTDOWN: IClassShutdown(); return 0;
        default: return UiCtlInstance::FrameProc<CGmSkImage>(hdr, wparam, lparam);
    }
}
