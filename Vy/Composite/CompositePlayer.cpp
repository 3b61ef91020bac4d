// The player composite: a skeleton by race, sex and profession, eight body components chosen by
// the appearance word and eight item components for the armour worn, blitted into the model's
// composite textures by Update.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/Model.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Composite/CompositeLocal.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSmall.h"

#include <cstring>

namespace
{
// Rows 0 to 2 of the data file. IHasAssets asserts race below this, and the constructor's search
// wraps at it.
constexpr unsigned kRaces = 3;
// One past the last component index, so the callers' check against COMPOSITE_COMPONENTS rejects
// it.
constexpr unsigned kNoComponent = 8;
// Marks a component whose item put no geometry in the part list. Real indexes stay below 16, the
// size of that list.
constexpr uint8_t kNoPart = 255;
// Middle of the height range by profession; IHeightScale spreads 0.08 to each side of it.
constexpr float s_scaleBase[CHAR_PROFESSIONS] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};
// Compared with the file id in slot 7; while worn, components 0, 1 and 2 are hidden, both body and
// item.
constexpr uint32_t kCostumeBodyHidesHead = 2801;
// Compared with the file id in slot 8; a match hides component 0 only.
constexpr uint32_t s_hatsHidingFace[] = {2784, 2795, 2804, 3548, 3668};

// SetAppearance turns each number into bit 1 << field, and its masks 0x58, 0x83 and 6 are written
// for this numbering. Renumbering a field means changing those masks too.
enum : unsigned
{
    FIELD_FACE = 0,
    FIELD_HAIR_COLOR = 1,
    FIELD_HAIR_STYLE = 2,
    FIELD_PROFESSION = 3,
    FIELD_RACE = 4,
    FIELD_HEIGHT = 5,
    FIELD_SEX = 6,
    FIELD_SKIN = 7,
};

uint32_t IField(unsigned field, uint32_t word)
{
    return CharDataAppearanceGet(field, word);
}

bool IHatHidesFace(uint32_t fileId)
{
    for (uint32_t id : s_hatsHidingFace)
        if (id == fileId)
            return true;
    return false;
}

// The geometry of a body item for a sex: file 0 or file 5.
uint32_t ISexFile(uint32_t id, unsigned sex)
{
    // An id that names no record, 0 included, gives 0, so the result of IFirst can be passed in
    // unchecked.
    const CompositeItemRecord* r = CompositeDataFindItem(id);
    return r ? r->file[sex == 1 ? COMPOSITE_FILE_GEOMETRY_SET1 : COMPOSITE_FILE_GEOMETRY_SET0] : 0;
}

// Answers 0 for an empty list. Id 0 is never valid, so the value cannot be mistaken for an item.
uint16_t IFirst(unsigned list, unsigned row, unsigned profession)
{
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(list, row, profession, &count);
    return count ? ids[0] : 0;
}

void ILogAssets(bool log, const char* what, unsigned race, unsigned sex, unsigned profession)
{
    if (log)
        LogMsg(LOG_PERF, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
}

// Tests whether a player can be built from this combination, stopping at the first thing missing.
// The later steps depend on it: IHairColor and ISkinColor assert that a palette has entries, and
// InitAppearance takes the first id of each body list.
bool IHasAssets(uint32_t flags, unsigned race, unsigned sex, unsigned profession, bool log)
{
    ASSERT_TEXT(race < kRaces, "race < CHAR_APPEARANCE_RACES");
    ASSERT_TEXT(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "prof < CHAR_PROFESSIONS");
    const unsigned skeletonList = (flags & COMPOSITE_CREATE_ALT_SKELETON) ? COMPOSITE_LIST_SKELETON_ALT
                                                                           : COMPOSITE_LIST_SKELETON;
    const uint16_t skeleton = IFirst(skeletonList, race, profession);
    // The comma expression logs first and then answers false; the same form is used by the checks
    // below.
    if (!skeleton || !ISexFile(skeleton, sex))
        return ILogAssets(log, "Missing skeleton", race, sex, profession), false;
    if (!IFirst(sex ? COMPOSITE_LIST_FACES_SEX1 : COMPOSITE_LIST_FACES_SEX0, race, profession))
        return ILogAssets(log, "Missing face", race, sex, profession), false;
    if (!IFirst(sex ? COMPOSITE_LIST_HAIR_SEX1 : COMPOSITE_LIST_HAIR_SEX0, race, profession))
        return ILogAssets(log, "Missing hair", race, sex, profession), false;
    unsigned count = 0;
    if (!ConstColorSkinGetPalette(race, sex, profession, &count) || !count)
        return ILogAssets(log, "Missing skin color", race, sex, profession), false;
    count = 0;
    if (!ConstColorHairGetPalette(race, sex, profession, &count) || !count)
        return ILogAssets(log, "Missing hair color", race, sex, profession), false;
    // Lists 3 to 6 are the body parts. Each needs both a first id and a geometry for this sex,
    // since a record may carry files for one sex only.
    for (unsigned list : {3u, 4u, 5u, 6u})
    {
        const uint16_t id = IFirst(list, race, profession);
        if (!id)
            return ILogAssets(log, "Missing base composite", race, sex, profession), false;
        if (!ISexFile(id, sex))
            return ILogAssets(log, "Missing base geometry", race, sex, profession), false;
    }
    return true;
}

// Maps the 16 height values evenly onto a range 0.16 wide. With base 1.0 and sex 0 the range is
// 0.92 to 1.08: raw 8 is height -8 and gives 0.92, raw 0 gives 0.92 + 8 * 0.16 / 15 = about 1.005,
// raw 7 gives 1.08. For sex 1 all of these are 0.06 lower.
float IHeightScale(uint32_t appearance, unsigned sex, unsigned profession)
{
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < arrsize(s_scaleBase)");
    float low = s_scaleBase[profession] - 0.08f, high = s_scaleBase[profession] + 0.08f;
    if (sex == 1)
    {
        low -= 0.06f;
        high -= 0.06f;
    }
    const uint32_t raw = IField(FIELD_HEIGHT, appearance);
    // Raw 15 becomes -1 and raw 8 becomes -8, so height + 8 below runs from 0 to 15.
    const int height = raw >= 8 ? (int)raw - 16 : (int)raw; // signed 4 bits
    return low + (float)(height + 8) * (high - low) / 15.0f;
}

// The id at index (modulo the list's length) of a list; 0, logged, when the data file left the
// list empty: the part is built without it.
uint16_t IListPick(unsigned type, unsigned row, unsigned profession, unsigned index, const char* what)
{
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(type, row, profession, &count);
    if (count)
        return ids[index % count];
    LogMsg(LOG_ERROR, "Composite: no %s in row %u for profession %u; built without it", what, row, profession);
    return 0;
}

// The face value counts through the faces of rows 0, 1 and 2 in turn, and the row it lands in
// replaces the race. With counts 5 and 3 in the first two rows, value 6 is row 1, index 1. A value
// past all three rows keeps the race's row and is wrapped to the list's length by IListPick.
uint16_t IFace(uint32_t appearance, unsigned race, unsigned sex, unsigned profession)
{
    unsigned v = IField(FIELD_FACE, appearance);
    const unsigned c0 = ConstCharGetAppearanceCount(0, 0, profession, sex);
    const unsigned c1 = ConstCharGetAppearanceCount(0, 1, profession, sex);
    const unsigned c2 = ConstCharGetAppearanceCount(0, 2, profession, sex);
    unsigned row = race;
    if (v < c0)
        row = 0;
    else if (v < c0 + c1)
        row = 1, v -= c0;
    else if (v < c0 + c1 + c2)
        row = 2, v -= c0 + c1;
    return IListPick(sex ? COMPOSITE_LIST_FACES_SEX1 : COMPOSITE_LIST_FACES_SEX0, row, profession, v, "face");
}

// The row comes from the mapping of the style value, not from the race, so a hair style may be
// taken from another row than the body.
uint16_t IHair(uint32_t appearance, unsigned sex, unsigned profession)
{
    unsigned row = 0, index = 0;
    ConstCharMapSecondStyleChoice(IField(FIELD_HAIR_STYLE, appearance), profession, sex, &row, &index);
    return IListPick(sex ? COMPOSITE_LIST_HAIR_SEX1 : COMPOSITE_LIST_HAIR_SEX0, row, profession, index, "hair");
}

// The mapping chooses the palette's row as well as the index, and the index wraps at the palette's
// length. An empty palette asserts, so this must not be called for a composite without assets.
ConstDyeEntry IHairColor(uint32_t appearance, unsigned sex, unsigned profession)
{
    unsigned row = 0, index = 0, count = 0;
    ConstCharMapHairColorChoice(IField(FIELD_HAIR_COLOR, appearance), profession, &row, &index);
    const ConstDyeEntry* palette = ConstColorHairGetPalette(row, sex, profession, &count);
    ASSERT_TEXT(palette && count, "count");
    return palette[index % count];
}

ConstDyeEntry ISkinColor(uint32_t appearance, unsigned sex, unsigned profession)
{
    unsigned row = 0, index = 0, count = 0;
    ConstCharMapSkinColorChoice(IField(FIELD_SKIN, appearance), profession, &row, &index);
    const ConstDyeEntry* palette = ConstColorSkinGetPalette(row, sex, profession, &count);
    ASSERT_TEXT(palette && count, "count");
    return palette[index % count];
}

// Class numbers have 10 bits but only those below 20 are looked up; the rest answer kNoComponent,
// which callers must test before indexing or shifting by the result.
unsigned IComponentOf(const CompositeItemRecord& r)
{
    const unsigned cls = CompositeItemClass(r);
    return cls < 20 ? ConstCompositeGetComponent(cls) : kNoComponent;
}
} // namespace

// Settles race, sex and profession first, because the skeleton, the scale and the parts all depend
// on them. m_appearance keeps the word as given even when another combination is substituted, so
// code that needs the combination in use must read m_race, m_sex and m_profession. A resolution
// other than 0 or 1 becomes 0.
CICompositePlayer::CICompositePlayer(uint32_t createFlags, unsigned resolution, uint32_t appearance,
                                     const Vec3& position, float* outScale)
    : m_appearance(appearance), m_createFlags(createFlags), m_resolution(resolution < 2 ? resolution : 0)
{
    unsigned race = IField(FIELD_RACE, appearance), sex = IField(FIELD_SEX, appearance);
    unsigned profession = IField(FIELD_PROFESSION, appearance);
    if (race >= kRaces || profession >= CHAR_PROFESSIONS)
    {
        LogMsg(LOG_ERROR, "Composite: appearance %#x names race %u, profession %u; starting from 0", appearance, race,
               profession);
        race = race < kRaces ? race : 0;
        profession = profession < CHAR_PROFESSIONS ? profession : 0;
    }
    // Substitute the nearest combination that has assets, race first, then sex, then profession.
    const unsigned race0 = race, sex0 = sex, profession0 = profession;
    // Only the first combination tried logs what it lacks. Afterwards a false value also tells
    // that a substitution took place.
    bool log = true;
    while (!IHasAssets(createFlags, race, sex, profession, log))
    {
        log = false;
        // The three values turn like an odometer, race fastest. From race 1, sex 0 the order is
        // races 1, 2, 0 with sex 0, then 1, 2, 0 with sex 1, then the next profession. Each wheel
        // moves the next one only on returning to its start, so every combination is tried once
        // and a failed search ends on the starting values.
        race = (race + 1) % kRaces;
        if (race != race0)
            continue;
        sex = 1 - sex;
        if (sex != sex0)
            continue;
        profession = (profession + 1) % CHAR_PROFESSIONS;
        if (profession == profession0)
        {
            m_empty = true;
            break;
        }
    }
    if (m_empty)
        LogMsg(LOG_ERROR, "Composite: Failed to find any composite assets [race %u, sex %u, profession %u]", race, sex,
               profession);
    else if (!log)
        LogMsg(LOG_PERF, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", race, sex, profession);
    m_race = race;
    m_sex = sex;
    m_profession = profession;

    const unsigned skeletonList = (createFlags & COMPOSITE_CREATE_ALT_SKELETON) ? COMPOSITE_LIST_SKELETON_ALT
                                                                                 : COMPOSITE_LIST_SKELETON;
    // Without assets the composite keeps a model without geometry and takes no parts.
    const uint32_t skeleton = m_empty ? 0 : ISexFile(IFirst(skeletonList, m_race, m_profession), m_sex);
    const uint32_t modelFlags = MODEL_FLAG_MTL_100 | ((createFlags & COMPOSITE_CREATE_FULL_DETAIL) ? 0x10 : 0);
    m_model = ICompositeCreateModel(skeleton, m_resolution, position, modelFlags);
    // Uses the sex and profession settled above, which may differ from those in the word.
    const float scale = IHeightScale(appearance, m_sex, m_profession);
    ModelSetScale(m_model, scale);
    if (outScale)
        *outScale = scale;
    // Skipped without assets, since the colour lookups in it assert on a missing palette.
    if (!m_empty)
        InitAppearance();
    // Nothing has been blitted yet. Both change masks start at 0xFFFF, so the first Update builds
    // and textures every component.
    QueueUpdate();
}

// Releases the items before the body, last component first. Each component's own destructor calls
// Clear again afterwards, so Clear has to accept a component that is already empty.
CICompositePlayer::~CICompositePlayer()
{
    for (unsigned i = COMPOSITE_COMPONENTS; i-- > 0;)
        m_componentItem[i].Clear();
    for (unsigned i = COMPOSITE_COMPONENTS; i-- > 0;)
        m_componentBase[i].Clear();
}

// pendingBit is the component's bit in m_pendingMask, by which Update polls it for arriving
// textures. With 0 the load is not asked about placeholders and the mask stays as it is.
void CICompositePlayer::LoadBase(unsigned component, uint32_t id, uint32_t pendingBit)
{
    if (!id)
    {
        m_componentBase[component].Clear(); // the data file left its list empty (logged)
        return;
    }
    bool pending = false;
    m_componentBase[component].Load(id, m_sex, m_resolution, pendingBit ? &pending : nullptr);
    if (pending)
        m_pendingMask |= pendingBit;
}

// Fills the body components from the appearance word. The face takes the hair colour on texture 0
// and the skin colour on texture 2, the hair only the former and the body parts only the latter.
// Component 1 gets no body part here, and component 7 is left to SetTabard.
void CICompositePlayer::InitAppearance()
{
    const ConstDyeEntry hair = IHairColor(m_appearance, m_sex, m_profession);
    const ConstDyeEntry skin = ISkinColor(m_appearance, m_sex, m_profession);
    LoadBase(0, IFace(m_appearance, m_race, m_sex, m_profession), 0x01);
    m_componentBase[0].SetAdjust(hair);
    m_componentBase[0].SetAdjustSecond(skin);
    LoadBase(2, IHair(m_appearance, m_sex, m_profession), 0x04);
    m_componentBase[2].SetAdjust(hair);
    // Components 3, 4, 5 and 6 take lists 3, 5, 6 and 4.
    const unsigned lists[4] = {3, 5, 6, 4};
    for (unsigned c = 3; c <= 6; ++c)
    {
        LoadBase(c, IFirst(lists[c - 3], m_race, m_profession), 1u << c);
        m_componentBase[c].SetAdjustSecond(skin);
    }
}

// Marks components for both new geometry and new texture. It queues an update even when changed is
// 0.
void CICompositePlayer::MarkChanged(uint32_t changed)
{
    m_rebuildMask |= (uint16_t)changed;
    m_retextureMask |= (uint16_t)changed;
    QueueUpdate();
}

// Applies a new word in place, redoing only what the differing fields touch. Answers false, with
// the composite unchanged, when race, sex or profession differ, because the skeleton was chosen by
// them; the caller then needs a new composite.
bool CICompositePlayer::SetAppearance(uint32_t appearance, float* outScale)
{
    ASSERT(m_model);
    // Filled in before the early returns, so the caller gets the current scale even when the
    // answer is false.
    if (outScale)
        *outScale = ModelGetScale(m_model);
    uint32_t changed = 0;
    for (unsigned field = 0; field < 8; ++field)
        if (IField(field, appearance) != IField(field, m_appearance))
            changed |= 1u << field;
    if (!changed)
        return true;
    // Bits 3, 4 and 6: profession, race and sex. The comparison is between words, so a composite
    // built from a substituted combination still accepts changes to the word it was given.
    if (changed & 0x58)
        return false;
    const float scale = IHeightScale(appearance, m_sex, m_profession);
    if (changed & (1u << FIELD_HEIGHT))
        ModelSetScale(m_model, scale);
    if (outScale)
        *outScale = scale;
    // Without assets only the word and the scale are taken; the colour lookups below would assert.
    if (m_empty)
    {
        m_appearance = appearance;
        return true;
    }
    const ConstDyeEntry hair = IHairColor(appearance, m_sex, m_profession);
    const ConstDyeEntry skin = ISkinColor(appearance, m_sex, m_profession);
    if (changed & (1u << FIELD_SKIN))
    {
        for (unsigned c : {0u, 3u, 4u, 5u, 6u})
            if (m_componentBase[c].m_id)
                m_componentBase[c].SetAdjustSecond(skin);
        // Everything is blitted again, items included, because Update draws an item over the body
        // part of the same component.
        m_retextureMask = 0xFFFF;
    }
    // Bits 0, 1 and 7: the face component shows face, hair colour and skin, so any of them reloads
    // it. Only a new face changes geometry. A change of hair colour alone gives changed = 2, which
    // enters this block and the next and marks texture bits 1 and 4 without asking for a rebuild.
    if (changed & 0x83)
    {
        LoadBase(0, IFace(appearance, m_race, m_sex, m_profession), 0);
        m_componentBase[0].SetAdjust(hair);
        m_componentBase[0].SetAdjustSecond(skin);
        m_retextureMask |= 1;
        if (changed & 1)
            m_rebuildMask |= 1;
    }
    // Bits 1 and 2: hair colour and style. Only the style needs new geometry.
    if (changed & 6)
    {
        LoadBase(2, IHair(appearance, m_sex, m_profession), 0);
        m_componentBase[2].SetAdjust(hair);
        m_retextureMask |= 4;
        if (changed & 4)
            m_rebuildMask |= 4;
    }
    // A change of height alone marks nothing here, as ModelSetScale has already applied it.
    if (m_retextureMask)
        QueueUpdate();
    m_appearance = appearance;
    return true;
}

// Puts a composite item on the component its class maps to. An unknown id, another profession's
// item, a DEV item or a class without a component is logged and refused before anything is
// changed. Giving the same id again reloads nothing and only applies the dye and blits anew, which
// is how RefreshSlot recolours a worn item.
void CICompositePlayer::SetItem(uint32_t id, uint32_t dye, uint32_t flags, uint32_t tint)
{
    if (m_empty)
        return;
    const CompositeItemRecord* r = ICompositeFindItem(id, "CICompositePlayer::SetItem()");
    if (!r)
        return;
    if (CompositeItemProfession(*r) != m_profession)
    {
        LogMsg(LOG_ERROR, "Composite item %u is not compatible with character profession %u", id, m_profession);
        return;
    }
    if (r->header & COMPOSITE_ITEM_DEV)
    {
        LogMsg(LOG_ERROR, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build", id);
        return;
    }
    const unsigned c = IComponentOf(*r);
    if (c >= COMPOSITE_COMPONENTS)
    {
        LogMsg(LOG_ERROR, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    CICompositeComponent& component = m_componentItem[c];
    // Kept as given, undecoded, so that CopyLook can repeat the call on another composite.
    // Recorded only after the checks, so it names accepted items only.
    m_itemDressing[c] = {id, dye, flags, tint};
    if (component.m_id != id)
    {
        bool pending = false;
        component.Load(id, m_sex, m_resolution, &pending);
        if (pending)
            m_pendingMask |= 1u << c;
        // New geometry is needed only for a new id; the texture bit is set further down in either
        // case, as the dye may have changed.
        m_rebuildMask |= (uint16_t)(1u << c);
    }
    if (!ConstItemColorIsDefault(dye, flags))
    {
        ConstDyeRecord record;
        ConstItemColorDecode(dye, flags, tint, &record);
        component.SetDye(record);
    }
    if (m_profession >= 1)
    {
        // This set hides components 0, 1 and 2 (mask 7), while the hat sets below hide component 0
        // alone (mask 1). SetItem only hides; LoadSlot and RemoveItem are what show the components
        // again.
        if (ConstCostumeFindBodySet(id, m_profession) == 15)
            SetVisibility(0, 7, 0, 7);
        const unsigned hat = ConstCostumeFindHatSet(id, m_profession);
        if (hat == 10 || hat == 12 || hat == 13 || hat == 16 || hat == 17)
            SetVisibility(0, 1, 0, 1);
    }
    m_retextureMask |= (uint16_t)(1u << c);
    QueueUpdate();
}

// Reads the slot's data to learn what is being taken off, so the slot must still hold the outgoing
// item when this is called.
void CICompositePlayer::RemoveItem(unsigned slot)
{
    const ItemCliData& data = GetSlotItemData(slot);
    // Slots 7 and 8 only change visibility here. The order matters: first what the removed costume
    // hid is shown, then what the other slot's costume hides is hidden again. Taking off the body
    // costume while a listed hat is worn shows components 0 to 2 and then hides 0.
    if (slot == 7)
    {
        if (data.fileId == kCostumeBodyHidesHead)
            SetVisibility(7, 0, 7, 0);
        if (IHatHidesFace(GetSlotItemData(8).fileId))
            SetVisibility(0, 1, 0, 1);
        return;
    }
    // The mirror case: the hat's component 0 comes back, unless the body costume still in slot 7
    // hides all three.
    if (slot == 8)
    {
        if (IHatHidesFace(data.fileId))
            SetVisibility(1, 0, 1, 0);
        if (GetSlotItemData(7).fileId == kCostumeBodyHidesHead)
            SetVisibility(0, 7, 0, 7);
        return;
    }
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
    {
        CICompositeBase::RemoveItem(slot);
        return;
    }
    const CompositeItemRecord* r = ICompositeFindItem(data.fileId, "CICompositePlayer::RemoveItem()");
    const unsigned c = r ? IComponentOf(*r) : kNoComponent;
    if (c >= COMPOSITE_COMPONENTS)
    {
        LogMsg(LOG_ERROR, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", data.fileId);
        return;
    }
    uint32_t changed = 1u << c;
    m_componentItem[c].Clear();
    // Components 1 and 2 go together.
    if (c == 2 || c == 1)
    {
        // Removing either one clears both, so the mask becomes 2 | 4 = 6.
        const unsigned other = c == 2 ? 1 : 2;
        m_componentItem[other].Clear();
        changed |= 1u << other;
    }
    MarkChanged(changed);
}

// Brings the composite in line with what a slot now holds. Slots 7 and 8 settle visibility from
// both costume slots together, other composite items go through SetItem, and the rest is left to
// the base class.
void CICompositePlayer::LoadSlot(unsigned slot)
{
    const ItemCliData& data = GetSlotItemData(slot);
    if (slot == 8)
    {
        // Whatever items components 1 and 2 held are dropped when slot 8 is loaded; 6 is the mask
        // of the two.
        m_componentItem[1].Clear();
        m_componentItem[2].Clear();
        MarkChanged(6);
        // The body costume takes precedence: with it, components 0 to 2 are hidden whatever the
        // hat. Otherwise all three are shown first, which undoes an earlier costume, and then a
        // listed hat hides component 0.
        if (GetSlotItemData(7).fileId == kCostumeBodyHidesHead)
            SetVisibility(0, 7, 0, 7);
        else
        {
            SetVisibility(7, 0, 7, 0);
            if (IHatHidesFace(data.fileId))
                SetVisibility(0, 1, 0, 1);
        }
        return;
    }
    // Same outcome as for slot 8 with the roles exchanged: the new data is the body costume and
    // the hat is read from its slot.
    if (slot == 7)
    {
        if (data.fileId == kCostumeBodyHidesHead)
            SetVisibility(0, 7, 0, 7);
        else
        {
            SetVisibility(7, 0, 7, 0);
            if (IHatHidesFace(GetSlotItemData(8).fileId))
                SetVisibility(0, 1, 0, 1);
        }
        return;
    }
    if (!data.fileId)
    {
        LogMsg(LOG_ERROR, "Composite: equip slot %u holds an item without a file", slot);
        return;
    }
    // For a composite item the file id is the composite item id and fileIdExt serves as the tint.
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dye, data.flags, data.fileIdExt);
    else
        CICompositeBase::LoadSlot(slot);
}

// Slots 7 and 8 go to the base class even when they hold a composite item.
void CICompositePlayer::RefreshSlot(unsigned slot)
{
    const ItemCliData& data = GetSlotItemData(slot);
    if ((data.flags & ITEM_FLAG_COMPOSITE) && slot != 7 && slot != 8)
        SetItem(data.fileId, data.dye, data.flags, data.fileIdExt);
    else
        CICompositeBase::RefreshSlot(slot);
}

// Answers the model's flags for the geometry part this slot's item supplied. Update records the
// part's index and ModelSetGeometryFileIds gets m_partFlags, so the answer describes the last
// build and is 0 before the first.
uint32_t CICompositePlayer::GetItemClassFlags(unsigned slot)
{
    const ItemCliData& data = GetSlotItemData(slot);
    if (!GetSlotItem(slot) && !data.fileId)
        return 0;
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        return CICompositeBase::GetItemClassFlags(slot);
    const CompositeItemRecord* r = ICompositeFindItem(data.fileId, "CICompositePlayer::GetItemClassFlags()");
    const unsigned c = r ? IComponentOf(*r) : kNoComponent;
    if (c >= COMPOSITE_COMPONENTS)
    {
        LogMsg(LOG_ERROR, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.",
               data.fileId);
        return 0;
    }
    const uint8_t index = m_componentClassIndex[c];
    // An item that is hidden or has no geometry supplied no part and so has no flags.
    return index == kNoPart ? 0 : m_partFlags[index];
}

// Clears before it sets, so a bit given in both ends up shown. The exclusive or marks only
// components whose visibility really changed: clearing 7 from 0xFFFF leaves 0xFFF8 and marks 7,
// and doing it again marks nothing.
void CICompositePlayer::SetVisibility(uint32_t baseSet, uint32_t baseClear, uint32_t itemSet, uint32_t itemClear)
{
    const uint16_t oldItem = m_showItem, oldBase = m_showBase;
    m_showItem = (uint16_t)((m_showItem & ~itemClear) | itemSet);
    m_showBase = (uint16_t)((m_showBase & ~baseClear) | baseSet);
    MarkChanged((uint32_t)(oldItem ^ m_showItem) | (uint32_t)(oldBase ^ m_showBase));
}

// Draws the tabard into the model's own emblem texture, passes the team colour to the model and
// puts the row's first emblem item on body component 7. Without an emblem list or an emblem
// texture it logs and changes nothing.
void CICompositePlayer::SetTabard(uint32_t teamColorId, const CompositeTabard* tabard)
{
    unsigned count = 0;
    const uint16_t* emblems = CompositeDataGetList(COMPOSITE_LIST_EMBLEMS, m_race, m_profession, &count);
    if (!count)
    {
        LogMsg(LOG_ERROR, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture, mask;
    // Both handles must be closed on every path out. The mask may be null, hence HandleCloseSafe.
    ModelGetTexture(m_model, 2, &texture, &mask);
    if (!texture)
    {
        LogMsg(LOG_ERROR, "Composite: emblem texture not found in model for profession %u", m_profession);
        HandleCloseSafe(mask);
        return;
    }
    if (teamColorId || tabard)
        ICompositeRenderTabard(texture, m_resolution, teamColorId, tabard);
    HandleClose(texture);
    HandleCloseSafe(mask);
    if (teamColorId)
    {
        uint32_t argb = 0;
        ConstColorGetArgb(&argb, teamColorId);
        // Red, green and blue scaled to 0 to 1, alpha dropped: 0xFF804000 gives about 0.502,
        // 0.251, 0, 0.
        const float param[4] = {(float)((argb >> 16) & 0xFF) / 255, (float)((argb >> 8) & 0xFF) / 255,
                                (float)(argb & 0xFF) / 255, 0};
        ModelSetParam(m_model, 3, param);
    }
    // Read before LoadBase replaces it; the same emblem again then needs only a new blit, not new
    // geometry.
    const uint32_t old = m_componentBase[7].m_id;
    LoadBase(7, emblems[0], 0);
    m_retextureMask |= 0x80;
    if (old != emblems[0])
        m_rebuildMask |= 0x80;
    QueueUpdate();
}

// Marks every component, so that body parts an item had replaced return to the model. Visibility
// and the recorded dressings stay as they are.
void CICompositePlayer::ClearItems()
{
    for (CICompositeComponent& c : m_componentItem)
        c.Clear();
    m_rebuildMask = m_retextureMask = 0xFFFF;
    QueueUpdate();
}

bool CICompositePlayer::CopyLook(const CICompositePlayer& from)
{
    // Without this, ClearItems below would strip the very items about to be copied.
    if (&from == this)
        return true;
    // The only step that can refuse, so it comes before the items are touched.
    if (!SetAppearance(from.m_appearance, nullptr))
        return false;
    ClearItems();
    // What the other one still wears, dressed as it was given (a component that another item
    // cleared meanwhile no longer holds the item its dressing names).
    for (unsigned c = 0; c < COMPOSITE_COMPONENTS; ++c)
    {
        const ItemDressing& d = from.m_itemDressing[c];
        if (from.m_componentItem[c].m_id && from.m_componentItem[c].m_id == d.id)
            SetItem(d.id, d.dye, d.flags, d.tint);
    }
    return true;
}

void CICompositePlayer::ClearEmblem()
{
    m_componentBase[7].Clear();
    MarkChanged(0x80);
}

// Brings the model up to date in three steps: poll components waiting for full-resolution
// textures, collect the geometry parts while blitting marked components, then hand the parts to
// the model. Answers true once no placeholder remains.
bool CICompositePlayer::Update()
{
    // If one of the three is redrawn the others must be too, or its blit would cover theirs: mask
    // 4 becomes 7.
    if (m_retextureMask & 7)
        m_retextureMask |= 7; // components 0-2 share texture regions
    const bool rv = CICompositeBase::Update();
    ASSERT(rv);
    for (unsigned i = 0; i < 32; ++i)
    {
        if (!(m_pendingMask & (1u << i)))
            continue;
        ASSERT_TEXT(i < COMPOSITE_COMPONENTS, "component < arrsize(m_componentBase)");
        // One bit stands for both the body part and the item of a component. Both are refreshed on
        // each pass, and the bit is dropped only when neither has placeholders left; the component
        // is then rebuilt and blitted with the final textures.
        const bool basePending = m_componentBase[i].RefreshTextures();
        const bool itemPending = m_componentItem[i].RefreshTextures();
        if (!basePending && !itemPending)
        {
            m_pendingMask &= ~(1u << i);
            m_rebuildMask |= (uint16_t)(1u << i);
            m_retextureMask |= (uint16_t)(1u << i);
        }
    }
    if (!m_rebuildMask && !m_retextureMask)
        return m_pendingMask == 0;

    // Room for the worst case: eight components, each with a body part and an overlay item.
    uint32_t parts[16];
    unsigned n = 0;
    // The part list is collected afresh on each pass that gets this far, even for textures alone,
    // so the indexes are refilled with it.
    for (uint8_t& index : m_componentClassIndex)
        index = kNoPart;
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i)
    {
        const CICompositeComponent& base = m_componentBase[i];
        const CICompositeComponent& item = m_componentItem[i];
        const bool showBase = (m_showBase & (1u << i)) && base.m_id;
        const bool showItem = (m_showItem & (1u << i)) && item.m_id;
        bool itemOverlay = false;
        // Asked before the body part is handled, because whether the item is an overlay decides if
        // the body geometry stays.
        const uint32_t itemGeometry = showItem ? item.GetGeometry(&itemOverlay) : 0;
        const bool retexture = (m_retextureMask & (1u << i)) != 0;
        if (showBase)
        {
            bool overlay = false;
            const uint32_t geometry = base.GetGeometry(&overlay);
            // A full item geometry replaces the body's, an overlay joins it. With body 100 and
            // item 200 the parts are 200 alone, or 100 and 200 for an overlay.
            if (geometry && !(itemGeometry && !itemOverlay))
                parts[n++] = geometry;
            // Blitted even when the item's geometry replaces the body's, and before the item,
            // whose texture goes on top.
            if (retexture)
                base.Apply(m_model, m_profession, m_sex, i, m_resolution);
        }
        if (showItem)
        {
            if (itemGeometry)
            {
                m_componentClassIndex[i] = (uint8_t)n;
                parts[n++] = itemGeometry;
            }
            if (retexture)
                item.Apply(m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    // With no parts collected, the model keeps the geometry it had.
    if (n && m_rebuildMask)
    {
        ModelSetGeometryFileIds(m_model, n, parts, m_partFlags);
        memcpy(m_parts, parts, n * sizeof(uint32_t));
        m_partCount = n;
    }
    m_rebuildMask = m_retextureMask = 0;
    return m_pendingMask == 0;
}

// Links are accepted at once unless the composite was created to take loaded models only.
bool CICompositePlayer::AcceptLink(HModel model)
{
    return (m_createFlags & COMPOSITE_CREATE_LOADED_LINKS) ? ModelIsLoaded(model) : true;
}

// Lists the composite items in slots 4, 2, 6, 3 and 5, in that order and without gaps. Entries
// from count on are not written.
void CICompositePlayer::GetSummary(CompositeSummary* summary) const
{
    summary->appearance = m_appearance;
    unsigned count = 0;
    for (unsigned slot : {4u, 2u, 6u, 3u, 5u})
    {
        const ItemCliData& data = m_slotItemData[slot];
        if (!data.fileId || !(data.flags & ITEM_FLAG_COMPOSITE))
            continue;
        summary->itemIds[count] = data.fileId;
        summary->dyeColors[count] = data.dye;
        // Without the custom colour flag the tint is 0; with it, fileIdExt, or 43 where that is 0.
        summary->dyeTints[count] = (data.flags & COMPOSITE_ITEM_CUSTOM_COLOR) ? (data.fileIdExt ? data.fileIdExt : 43) : 0;
        ++count;
    }
    summary->count = count;
}

// Answers 0, logged, for an unknown id, a body part or a record without a fitting geometry. A null
// player counts as sex 0.
uint32_t CICompositePlayer::GetCompositeGeometry(uint32_t id, const CICompositePlayer* player)
{
    const CompositeItemRecord* r = ICompositeFindItem(id, "CICompositePlayer::GetCompositeGeometry()");
    if (!r)
        return 0;
    if (CompositeItemClass(*r) < COMPOSITE_CLASS_FIRST_ITEM)
    {
        LogMsg(LOG_ERROR, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    uint32_t file = r->file[COMPOSITE_FILE_GEOMETRY_NEUTRAL];
    if (!file)
        file = r->file[player && player->m_sex == 1 ? COMPOSITE_FILE_GEOMETRY_SET1 : COMPOSITE_FILE_GEOMETRY_SET0];
    if (!file)
        LogMsg(LOG_ERROR, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.", id);
    return file;
}

// Makes a standalone model of one item. A sex-neutral geometry is loaded directly; otherwise the
// item is put on a skeleton of its own profession and textured through a temporary component, as a
// player's would be.
HModel CICompositePlayer::CreateItemModel(uint32_t itemId, const Vec3& position)
{
    ASSERT(itemId);
    const ItemCliData* data = ICompositeItemData(itemId);
    ASSERT_TEXT(data && (data->flags & ITEM_FLAG_COMPOSITE), "ItemCliGetData(itemId).flags & ITEM_FLAG_COMPOSITE");
    const uint32_t id = data->fileId;
    const CompositeItemRecord* r = ICompositeFindItem(id, "CICompositePlayer::CreateItemModel()");
    const char* failure = nullptr;
    if (r && CompositeItemClass(*r) < COMPOSITE_CLASS_FIRST_ITEM)
        LogMsg(LOG_ERROR, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
    else if (r && r->file[COMPOSITE_FILE_GEOMETRY_NEUTRAL])
    {
        char16_t path[8];
        ICompositePath(r->file[COMPOSITE_FILE_GEOMETRY_NEUTRAL], path);
        return ModelCreate(path, {0, 0, 0});
    }
    else if (r)
    {
        const CICompositePlayer* player = ICompositeCurrentPlayer();
        unsigned sex = player && player->m_sex == 1 ? 1 : 0;
        uint32_t geometry = ISexFile(id, sex);
        // An item made for one sex only is shown on the other. The switched sex then also selects
        // the skeleton, the textures and the blit.
        if (!geometry)
        {
            sex = 1 - sex;
            geometry = ISexFile(id, sex);
        }
        const unsigned p = CompositeItemProfession(*r);
        // Chapters count from 1 and rows from 0, so chapter 2 reads row 1; chapter 0 falls back to
        // row 0. The profession has 4 bits and can exceed the table, in which case no skeleton is
        // found.
        const uint32_t chapter = p < CHAR_PROFESSIONS ? ConstCharGetProfessionChapter(p) : 0;
        const uint32_t skeleton = p < CHAR_PROFESSIONS
                                      ? ISexFile(IFirst(COMPOSITE_LIST_SKELETON, chapter ? chapter - 1 : 0, p), sex)
                                      : 0;
        if (!geometry)
            failure = "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.";
        else if (!skeleton)
            failure = "Composite: Failed to find skeleton for composite item %u";
        else
        {
            HModel model = ICompositeCreateModel(skeleton, COMPOSITE_RES_HALF, position, MODEL_FLAG_NO_FILE_BLITS);
            ModelSetGeometryFileIds(model, 1, &geometry, nullptr);
            // Needed only for the blit; its destructor clears it on return. No pending flag is
            // asked for, as nothing polls this component later.
            CICompositeComponent component;
            component.Load(id, sex, COMPOSITE_RES_HALF, nullptr);
            if (!ConstItemColorIsDefault(data->dye, data->flags))
            {
                ConstDyeRecord dye;
                ConstItemColorDecode(data->dye, data->flags, data->fileIdExt, &dye);
                component.SetDye(dye);
            }
            const unsigned c = IComponentOf(*r);
            if (c < COMPOSITE_COMPONENTS)
                component.Apply(model, p, sex, c, COMPOSITE_RES_HALF);
            return model;
        }
        LogMsg(LOG_ERROR, failure, id);
    }
    // Reached by an unknown id, a body part, or a missing geometry or skeleton, each logged by
    // now.
    return ModelCreate(u"", {0, 0, 0});
}
