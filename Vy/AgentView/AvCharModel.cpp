// The character's composite model: building and rebuilding it from the character client's data or
// the class, the cape, team colour and glow, the transformation model and the preview clone.
#include "Vy/AgentView/AvChar.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvCharLocal.h"
#include "Vy/AgentView/AvEye.h"
#include "Vy/AgentView/AvUtil.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Pref/Pref.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr unsigned kDetailPref = 82;
constexpr uint32_t kDefaultTint = 43;
constexpr uint32_t kTeamMission = 0x40000;
constexpr unsigned kTintLayer = 10;
constexpr uint32_t kIdleEmoteClassFlag = 0x200;
constexpr float kScaleLow = 0.05f, kScaleHigh = 20.0f;

// Entry 2 of the composite record may name a model file: linked at its own key when it is there
// at once. True when it was.
bool ILinkEntryModel(HModel model, uint32_t fileId)
{
    if (!model || !fileId)
        return false;
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    HModel linked = ModelCreateFromFile(name, Vec3{0, 0, 0}, 0, nullptr);
    if (!linked)
        return false;
    const bool loaded = ModelIsLoaded(linked);
    if (loaded)
        ModelLink(model, ModelGetLinkKey(linked), linked, 0);
    HandleClose(linked);
    return loaded;
}

// A monster class the character client describes with a model file.
bool IMonsterClass(uint32_t classId, const uint32_t* classData)
{
    // All three must hold: class data is there, its first word is not 0, and the base bits of the
    // id are those of monsters.
    return classData && classData[0] && (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE;
}

} // namespace

// NaN is caught first because std::clamp would hand it through. The limits are moved one float
// step inwards, so the result lies strictly between 0.05 and 20: a scale of 25 becomes the float
// just below 20.
float AvCharClampScale(float scale)
{
    if (std::isnan(scale))
        return 1.0f;
    return std::clamp(scale, std::nextafter(kScaleLow, kScaleHigh), std::nextafter(kScaleHigh, kScaleLow));
}

bool CAvChar::IsPlayerChar() const
{
    return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

// The scale a composite gave its model, kept inside the range a model is drawn at.
static float ICheckedScale(CAvChar* view, float scale)
{
    const float checked = AvCharClampScale(scale);
    // NaN differs from every number, so a scale that was NaN and became 1 is logged as well.
    if (checked != scale)
        AvLog(2, u"(AgentId=%d) composite scale %g clamped to %g", view->m_agentId, (double)scale,
              (double)checked);
    return checked;
}

// Picks a source for the model, drops the old composite and animation set, and makes new ones.
// Items worn in the slots, costumes and the bundle are not put back here: RebuildModel saves them
// before the call and restores them after it.
void CAvChar::BuildComposite()
{
    if (!m_agentId)
        return; // the placeholder has no model
    // Done first, while the old model and animation set still give the bones the objects hang on.
    DetachAllLinkObjects(true, AV_CHAR_LINK_NONE);
    CompositeAgentRecord record;
    const bool known = CompositeGetAgentRecord(m_agentId, &record);
    const uint32_t* classData = CompositeGetClassData(m_classId);
    enum
    {
        NONE,
        RECORD,
        CLASS_APPEARANCE,
        CLASS
    } from = NONE;
    // The agent's own record comes first. A player class without an appearance there falls back on
    // the class data, and a monster needs both a record and class data.
    if (known && record.appearance)
        from = RECORD;
    else if (IsPlayerChar() && classData)
        from = CLASS_APPEARANCE;
    else if (known && IMonsterClass(m_classId, classData))
        from = CLASS;
    if (from == NONE)
    {
        // The class the server named is not one the character client knows, or has no model
        // file: no model.
        AvLog(2, u"(AgentId=%d) no composite for class 0x%x", m_agentId, m_classId);
        // The old composite and animation set have not been touched yet and stay in use. Only the
        // link objects are gone.
        return;
    }

    const bool self = m_charFlags & AV_CHAR_FLAG_PLAYER_SELF;
    // A detail of 2 means not yet decided. It becomes 0, full resolution, for the player's own
    // char, on map kind 1 or with the preference set, and otherwise 1, half resolution.
    if (m_detail == 2)
        m_detail = self || AvMapGetKind() == 1 || PrefGetFlag(kDetailPref) ? 0 : 1;
    if (m_animSet)
        AvCharAnimSetRelease(m_animSet);
    m_animSet = nullptr;
    HandleCloseSafe(m_composite);
    m_composite = {};

    const uint32_t flags = self ? (uint32_t)COMPOSITE_CREATE_FULL_DETAIL : 0u;
    const unsigned resolution = m_detail == 0 ? COMPOSITE_RES_FULL : COMPOSITE_RES_HALF;
    HModel model{};
    float scale = 1.0f;
    if (from == RECORD)
    {
        m_composite = CompositeCreatePlayer(flags, resolution, record.appearance, m_position, &model, &scale);
        for (unsigned entry = 0; entry < COMPOSITE_AGENT_ENTRIES; ++entry)
        {
            const uint32_t d = record.fileId[entry];
            // Entry 2 is done if its file could be linked as a model. If not, it is passed on as
            // an item like the others.
            if (!d || (entry == 2 && ILinkEntryModel(model, d)))
                continue;
            // The low 16 bits are the item value and the high 16 bits the tint: 0x00050123 gives
            // 0x123 with tint 5, and 0x00000123 gives 0x123 with the default 43.
            CompositeSetItem(m_composite, d & 0xFFFF, record.dye[entry], (d >> 16) ? d >> 16 : kDefaultTint);
        }
    }
    else if (from == CLASS_APPEARANCE)
    {
        m_composite = CompositeCreatePlayer(flags, resolution, classData[CHAR_CLASS_WORD_APPEARANCE], m_position,
                                            &model, &scale);
    }
    else
    {
        m_composite = CompositeCreateFromAgent(m_agentId, m_classId, m_position, &model, &scale);
    }

    // While the char is transformed, the rebuilt model stays in the background: the view keeps the
    // transformation's model and, further down, its scale.
    if (!m_transformComposite)
        SetModel(model);
    // This set belongs to the char's own model. A transformation keeps its set apart in
    // m_animSetOverride.
    m_animSet = model ? AvCharAnimSetGetOrCreate(model, ClassFlags() & kIdleEmoteClassFlag) : nullptr;
    HandleCloseSafe(model);
    if (IsPlayerChar() && m_playerId && (AvMapGetMissionType() == 3 || AvMapGetMissionType() == 19))
        AttachLinkObject(AV_CHAR_LINK_MISSION, 0, AV_CHAR_MISSION_LINK_FILE, 1.0f,
                         AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
    if (self)
        CompositeSetCurrent(m_composite);
    if (!m_transformComposite)
        SetScale(ICheckedScale(this, scale), true);
}

void CAvChar::UpdateDetail()
{
    if (!m_playerId || !m_composite)
        return;
    const uint32_t now = TimeGetMs();
    // The stamp is shared by all views. Once one of them has rebuilt, the others that ask within
    // the same millisecond are put off to a later call, so a changed preference does not rebuild
    // them all together.
    if (now == AvCharS().detailStamp)
        return;
    const int32_t wanted =
        (m_charFlags & AV_CHAR_FLAG_PLAYER_SELF) || PrefGetFlag(kDetailPref) || AvMapGetKind() == 1 ? 0 : 1;
    if (wanted == m_detail)
        return;
    AvCharS().detailStamp = now;
    // Set before the rebuild, because BuildComposite takes the resolution from it.
    m_detail = wanted;
    RebuildModel();
}

void CAvChar::RebuildModel()
{
    if (!m_agentId)
        return;
    uint32_t items[COMPOSITE_SLOTS] = {};
    // Read before BuildComposite closes this composite. Without one, the slots are restored as
    // empty.
    if (m_composite)
        for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot)
            items[slot] = CompositeGetSlotItem(m_composite, slot);
    BuildComposite();
    // SetSlotItem is used rather than EquipItem, so the recorded weapons and the stance stay as
    // they are. The costumes have to follow this loop, since they empty hand slots that it fills.
    for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot)
        SetSlotItem(slot, items[slot]);
    RefreshCape();
    // What hung on the old model's bones hangs on the new one's.
    if (m_dataVisible.status & AV_CHAR_STATUS_COSTUME)
        ApplyCostume();
    else if (m_dataVisible.status & AV_CHAR_STATUS_WEAPON_COSTUME)
        ApplyWeaponCostume();
    if (m_dataVisible.status & CHAR_STATUS_LINKED_MODEL)
        AttachLinkObject(AV_CHAR_LINK_STATUS, 0, AV_CHAR_STATUS_LINK_FILE, 1.0f,
                         AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
    ReattachBundle();
    // The weapons are taken up again for the stance; a dead body stays lying.
    PlayAnimation(IsDead() ? GetRestAnimation() : 6);
}

void CAvChar::RefreshCape()
{
    if (!(m_flags & AV_VIEW_FLAG_MODEL_PICK))
        return; // the model is not ready
    const uint32_t missionFlags = AvMapGetMissionFlags();
    uint32_t color = m_data ? m_data->teamColor : 0;
    // A team colour counts only on missions with the team flag, and there it is shown even if the
    // cape is switched off.
    const bool team = (missionFlags & kTeamMission) && color;
    if (!team && (m_charFlags & AV_CHAR_FLAG_NO_CAPE))
        color = 0;
    const bool shown = team || !(m_charFlags & AV_CHAR_FLAG_NO_CAPE);
    if (IsPlayerChar())
    {
        if (m_composite)
        {
            // Cleared in any case, so a hidden cape needs nothing more and a shown one starts
            // afresh.
            CompositeClearEmblem(m_composite);
            if (shown)
            {
                const uint32_t teamColor = (missionFlags & kTeamMission) ? color : 0;
                const uint32_t* emblem = m_data && m_data->guild ? GuildCliGetGuildEmblem(m_data->guild) : nullptr;
                if (emblem)
                {
                    CompositeTabard tabard;
                    // The emblem is read as seven words. The assertion stops the build if the
                    // structure grows, as the copy would then read past them.
                    static_assert(sizeof tabard == 7 * sizeof(uint32_t));
                    std::memcpy(&tabard, emblem, sizeof tabard);
                    CompositeSetTabard(m_composite, &tabard, teamColor);
                }
                else if (teamColor)
                {
                    CompositeSetTeamColor(m_composite, teamColor);
                }
            }
        }
    }
    else if (m_model)
    {
        if (color && (missionFlags & kTeamMission))
        {
            // The flag records that the layer is already on the model, so repeated refreshes
            // change only its colour and do not add it again.
            if (!(m_charFlags & AV_CHAR_FLAG_TINT))
                ModelAddTexId(m_model, kTintLayer);
            m_charFlags |= AV_CHAR_FLAG_TINT;
            uint32_t argb = 0;
            ConstColorGetArgb(&argb, color);
            // The colour is 0xAARRGGBB: 0x80FF4000 becomes red 1.0, green about 0.25, blue 0 and
            // alpha about 0.5.
            const float rgba[4] = {(float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                                   (float)(argb & 0xFF) / 255.0f, (float)(argb >> 24) / 255.0f};
            ModelSetParam(m_model, 0, rgba);
        }
        else if ((m_charFlags & AV_CHAR_FLAG_TINT) && !(m_charFlags & AV_CHAR_FLAG_GLOW))
        {
            // The glow uses the same layer, so the layer is removed only when no glow has been
            // set.
            ModelRemoveTexId(m_model, kTintLayer);
            m_charFlags &= ~AV_CHAR_FLAG_TINT;
        }
    }
    if (IsLabelVisible())
        RefreshLabel(m_flags, m_flags, true);
}

void CAvChar::ShowCape(bool show)
{
    const bool hidden = m_charFlags & AV_CHAR_FLAG_NO_CAPE;
    // The two flags have opposite senses: if they differ, the cape is already as asked. Past this
    // test the toggle below is always the right change.
    if (hidden != show)
        return;
    m_charFlags ^= AV_CHAR_FLAG_NO_CAPE;
    RefreshCape();
}

void CAvChar::SetGlow(uint32_t glow)
{
    const ConstGlowRow* row = glow < CONST_GLOWS ? ConstGlowGet(glow) : nullptr;
    if (!row)
    {
        AvLog(2, u"(AgentId=%d) glow %u refused", m_agentId, glow);
        return;
    }
    if (!m_model)
        return;
    // The glow flag keeps RefreshCape from taking the layer away when there is no team colour.
    m_charFlags |= (uint32_t)AV_CHAR_FLAG_TINT | (uint32_t)AV_CHAR_FLAG_GLOW;
    ModelAddTexId(m_model, kTintLayer);
    // The row's colour is 0xRRGGBB; the parameter is {R, G, B, A}.
    const float rgba[4] = {(float)((row->color >> 16) & 0xFF) / 255.0f, (float)((row->color >> 8) & 0xFF) / 255.0f,
                           (float)(row->color & 0xFF) / 255.0f, 1.0f};
    ModelSetParam(m_model, 0, rgba);
}

// Puts a second composite and animation set in front of the char's own, which stay untouched for
// Untransform to return to. It may be called on a char already transformed: the earlier
// transformation is released on the way.
void CAvChar::Transform(uint32_t classId)
{
    if (!m_agentId)
        return;
    if (!IMonsterClass(classId, CompositeGetClassData(classId)))
    {
        AvLog(2, u"(AgentId=%d) transformation into class 0x%x refused", m_agentId, classId);
        return;
    }
    CompositeAgentRecord record;
    // Only the presence of a record matters here, its contents are not used. Without one the char
    // stays as it is.
    if (!CompositeGetAgentRecord(m_agentId, &record))
        return;
    m_transformClassId = classId;
    // Comes before the override set is released and the model replaced, since removing an object
    // looks up its bone in them.
    DetachAllLinkObjects(true, AV_CHAR_LINK_NONE);
    if (m_animSetOverride)
        AvCharAnimSetRelease(m_animSetOverride);
    m_animSetOverride = nullptr;
    HandleCloseSafe(m_transformComposite);
    m_transformComposite = {};
    // The flash layer sits on the model about to be replaced, so it is removed while m_model still
    // points to that one.
    if ((m_charFlags & AV_CHAR_FLAG_HIT_FLASH) && m_model)
        ModelRemoveTexId(m_model, AV_CHAR_HIT_FLASH_TEX_LAYER);
    m_charFlags &= ~AV_CHAR_FLAG_HIT_FLASH;

    HModel model{};
    float scale = 1.0f;
    m_transformComposite = CompositeCreateFromAgent(m_agentId, classId, m_position, &model, &scale);
    SetModel(model);
    m_animSetOverride = model ? AvCharAnimSetGetOrCreate(model, ClassFlags() & kIdleEmoteClassFlag) : nullptr;
    HandleCloseSafe(model);
    m_transformed = true;
    SetScale(ICheckedScale(this, scale), true);
    // The new composite starts without the char's items, and only the two hands are carried over
    // to it.
    CompositeSetSlotItem(m_transformComposite, 0, m_weaponItem, 0);
    CompositeSetSlotItem(m_transformComposite, 1, m_offhandItem, 0);
    uint32_t id = 0;
    int32_t index = 0;
    // Animation 15 is played only if the new model's set has it for the current stance. Otherwise
    // the char goes straight to idle.
    if (AvCharAnimLookup(AnimSet(), m_model, m_stance, 15, &id, &index))
        PlayAnimation(15);
    else
        PlayAnimation(GetIdleAnimation());
    // Both may be called whatever the status: without their flags they put the real items back,
    // and the weapon costume gives way to the full costume.
    ApplyCostume();
    ApplyWeaponCostume();
    ReattachBundle();
}

void CAvChar::Untransform()
{
    if (!m_transformComposite && !m_animSetOverride)
        return; // not transformed
    DetachAllLinkObjects(true, AV_CHAR_LINK_NONE);
    if (m_animSetOverride)
        AvCharAnimSetRelease(m_animSetOverride);
    m_animSetOverride = nullptr;
    HandleCloseSafe(m_transformComposite);
    m_transformComposite = {};
    m_transformed = false;
    m_transformClassId = 0;
    if (!m_composite)
    {
        // A view whose own composite could not be made has nothing to go back to.
        AvLog(2, u"(AgentId=%d) untransformed without a composite", m_agentId);
        SetModel({});
        return;
    }
    // The char's own composite was kept all along, so its model is taken up again without a
    // rebuild. The handle fetched here is closed once the view has the model.
    HModel model = CompositeGetModel(m_composite);
    SetModel(model);
    HandleCloseSafe(model);
    if (m_playerId && (AvMapGetMissionType() == 3 || AvMapGetMissionType() == 19))
        AttachLinkObject(AV_CHAR_LINK_MISSION, 0, AV_CHAR_MISSION_LINK_FILE, 1.0f,
                         AV_CHAR_LINK_ATTACH_REUSE | AV_CHAR_LINK_ATTACH_UNLOADED);
    // No composite is created on this path to report a scale, so it is read back from the model.
    SetScale(m_model ? ModelGetScale(m_model) : 1.0f, false);
    PlayAnimation(GetIdleAnimation());
    ApplyCostume();
    ApplyWeaponCostume();
    ReattachBundle();
}

// Makes a separate model at the origin for the caller, who gets both handles, as the view keeps
// neither. The outputs are emptied first, so each early return leaves them null.
void CAvChar::CloneModel(HModel* model, HComposite* composite) const
{
    *model = {};
    *composite = {};
    if (!m_agentId)
        return;
    const Vec3 origin = {0, 0, 0};
    // A transformed char is cloned in its transformed shape, whatever its own class is.
    if (m_transformClassId)
    {
        *composite = CompositeCreateFromAgent(m_agentId, m_transformClassId, origin, model, nullptr);
    }
    else if (IsPlayerChar())
    {
        const uint32_t* classData = CompositeGetClassData(m_classId);
        if (!classData)
            return;
        *composite = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, classData[CHAR_CLASS_WORD_APPEARANCE], origin, model,
                                           nullptr);
        // The clone is made from the class's appearance, and the items worn are then copied slot
        // by slot from the char's composite.
        if (m_composite)
            for (unsigned slot = 0; slot < COMPOSITE_SLOTS; ++slot)
                CompositeSetSlotItem(*composite, slot, CompositeGetSlotItem(m_composite, slot), 0);
    }
    else if (IMonsterClass(m_classId, CompositeGetClassData(m_classId)))
    {
        CompositeAgentRecord record;
        if (!CompositeGetAgentRecord(m_agentId, &record))
            return;
        *composite = CompositeCreateFromAgent(m_agentId, m_classId, origin, model, nullptr);
    }
    if (*model)
        ModelPlaySequenceById(*model, MdlSeqId{AV_CHAR_SEQ_CLONE_POSE}, 0);
}

void CAvChar::PlayModelSequence(uint32_t id, bool loop)
{
    // The call without looping passes 12, which is 4 with bit 8 added.
    if (m_model)
        ModelPlaySequenceByIdEx(m_model, id, 1.0f, loop ? 4 : 12);
}

void CAvChar::StopModelSequence(uint32_t id)
{
    if (m_model)
        ModelStopSequenceById(m_model, id);
}

void CAvChar::SetModelSequenceParam(uint32_t id, float value)
{
    // The value set is the weight of the sequence.
    if (m_model)
        ModelSetSequenceWeightById(m_model, id, value);
}
