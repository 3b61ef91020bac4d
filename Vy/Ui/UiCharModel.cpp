#include "Vy/Ui/UiCharModel.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Item/ItemCli.h"

namespace
{
constexpr uint32_t kItemFillsBothHands = 0x200000;
constexpr unsigned kPreviewLights = 2;
constexpr unsigned kIdleTries = 12;
constexpr uint32_t kIdlePlay = 16, kIdlePlaySecond = 18;

struct PreviewLightRow
{
    uint8_t color[3];
    float intensity;
    Vec3 direction;
    uint8_t secondary[3];
};
const PreviewLightRow s_charLightTable[kPreviewLights] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0.0f, -1.0f, 0.0f}, {0, 0, 0}},
};

struct IdlePreference
{
    uint8_t itemType;
    char letters[kIdleTries + 1]; // seven letters, then zero characters: the plain idle
};
const IdlePreference s_idleSeqPrefs[] = {
    {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"}, {5, "bswuhcr"},  {6, "phbuscr"},
    {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"}, {28, "tsrcubh"}, {32, "dswtuhc"},
    {35, "yhcwsur"}, {36, "atrswch"},
};
const char s_idleSeqDefault[kIdleTries + 1] = "usthbcr";

uint32_t s_charLightRefCount;
HGrLightZone s_charLightZone;
HGrLight s_charLights[kPreviewLights];

// The letter's place in the alphabet from a = 0, k and v not counted.
uint32_t IIdleLetterCode(char letter)
{
    return (uint32_t)(letter - 'a') - (letter > 'k' ? 1 : 0) - (letter > 'v' ? 1 : 0);
}

const char* IIdlePreference(uint32_t itemId)
{
    if (const ItemCliData* data = itemId ? CompositeGetItemData(itemId) : nullptr)
        for (const IdlePreference& p : s_idleSeqPrefs)
            if (p.itemType == data->type)
                return p.letters;
    return s_idleSeqDefault;
}

uint32_t IValidItem(uint32_t itemId)
{
    return itemId && CompositeGetItemData(itemId) ? itemId : 0;
}
} // namespace

void UiCharModelLightAcquire()
{
    if (s_charLightRefCount++)
        return;
    s_charLightZone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    const float scale = ModelTexGetMode() ? 0.5f : 1.0f;
    for (unsigned i = 0; i < kPreviewLights; ++i)
    {
        const PreviewLightRow& row = s_charLightTable[i];
        s_charLights[i] = GrLightCreateInZone(s_charLightZone, GR_LIGHT_DIRECTIONAL, row.color, row.intensity * scale);
        GrLightSetSecondaryColor(s_charLights[i], row.secondary, scale);
        GrLightSetDirection(s_charLights[i], &row.direction, 0);
    }
}

void UiCharModelLightRelease()
{
    ASSERT_TEXT(s_charLightRefCount, "s_charLightRefCount");
    if (!s_charLightRefCount || --s_charLightRefCount)
        return;
    for (HGrLight& light : s_charLights)
    {
        HandleClose(light);
        light = HGrLight();
    }
    HandleClose(s_charLightZone);
    s_charLightZone = HGrLightZone();
}

void UiCharModelLightApply(unsigned count, const HGrModel* models)
{
    ASSERT_TEXT(s_charLightRefCount, "s_charLightRefCount");
    ASSERT_TEXT(count && models, "count && models");
    GrModelSetLightZone(count, models, s_charLightZone);
}

void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                        unsigned slot, uint32_t flags)
{
    const auto dye = [dyes](unsigned s) { return dyes ? dyes[s] : 0u; };
    if ((slot == 4 && (flags & UI_CHAR_MODEL_HIDE_HEAD)) || (slot == 7 && (flags & UI_CHAR_MODEL_HIDE_COSTUME)) ||
        (slot == 8 && (flags & UI_CHAR_MODEL_HIDE_COSTUME_HEAD)))
    {
        CompositeSetSlotItem(composite, slot, 0, 0);
        return;
    }
    if (slot >= 2)
    {
        CompositeSetSlotItem(composite, slot, IValidItem(items[slot]), dye(slot));
        return;
    }
    const uint32_t main = IValidItem(items[0]), off = IValidItem(items[1]);
    const int mode = (flags & UI_CHAR_MODEL_IDLE_SECOND_MODE) ? 1 : 0;
    if (main && (CompositeGetItemData(main)->flags & kItemFillsBothHands))
    {
        CompositeSetSlotItem(composite, 1, 0, 0);
        CompositeSetSlotItem(composite, 0, main, dye(0));
        UiCharModelPlayIdle(model, main, mode);
        return;
    }
    CompositeSetSlotItem(composite, 1, off, dye(1));
    CompositeSetSlotItem(composite, 0, main, dye(0));
    UiCharModelPlayIdle(model, slot == 1 && main ? main : IValidItem(items[slot]), mode);
}

void UiCharModelPlayIdle(HModel model, uint32_t itemId, int secondMode)
{
    ASSERT_TEXT(model, "model");
    const char* letters = IIdlePreference(itemId);
    uint32_t sequence = 0;
    for (unsigned i = 0; i < kIdleTries; ++i)
    {
        const uint32_t key = letters[i] ? UI_CHAR_IDLE_SEQ_BASE + IIdleLetterCode(letters[i]) : UI_CHAR_IDLE_SEQ_DEFAULT;
        uint32_t count = 0, first = 0;
        ModelGetSequenceRange(model, key, &count, &first);
        if (count)
        {
            sequence = first;
            break;
        }
    }
    ModelPlaySequence(model, sequence, secondMode ? kIdlePlaySecond : kIdlePlay);
}

void UiCharModelGetLightsForTests(HGrLightZone* zone, HGrLight* lights)
{
    *zone = s_charLightZone;
    for (unsigned i = 0; i < kPreviewLights; ++i)
        lights[i] = s_charLights[i];
}
