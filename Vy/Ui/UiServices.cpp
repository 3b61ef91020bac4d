// The interface's small services: the frame-rate cap, the preferred district, skill icons,
// interface sounds.
#include "Vy/Ui/UiStart.h"

#include "Base/Rtl/Err.h"
#include "Engine/Sound/Snd.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/Gm.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/UiGame.h"

#include "Engine/Event/Event.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Param/Param.h"
#include "Vy/Ui/UiLocal.h"
#include "Vy/Pref/Pref.h"

namespace
{

constexpr unsigned UI_FPS_CEILING = 400;
constexpr unsigned UI_FPS_FLOOR = 15;
constexpr unsigned UI_REFRESH_DEFAULT = 60;
constexpr uint32_t UI_DEVICE_METRIC_REFRESH = 22;
constexpr unsigned UI_PREF_VALUE_DISTRICT_LANGUAGE = 3;
constexpr unsigned UI_PREF_VALUE_DISTRICT_TERRITORY = 4;
constexpr unsigned UI_PREF_FLAG_HD_UI = 97;
constexpr int32_t UI_TERRITORIES = 7;
constexpr uint32_t UI_DISTRICT_LANGUAGES = 11;
constexpr uint32_t UI_MISSION_TYPE_INTERNATIONAL = 19;
constexpr uint32_t UI_SOUND_FLAGS = 0x2042;
constexpr uint32_t UI_SOUND_FLAG_EXTRA = 0x20;

// A territory offers a language when GmTerritoryGetLanguage gives the same one back; another
// answer is its substitute. The range test comes first, so a stored value of 11 or more never
// reaches that call.
bool ILanguageOffered(int32_t territory, uint32_t language)
{
    return language < UI_DISTRICT_LANGUAGES && GmTerritoryGetLanguage(territory, language) == language;
}

} // namespace

// An fps of 0 asks for no particular limit and starts from the ceiling. The preference, the range
// of 15 to 400, vertical sync and the parameter then act in that order. The return value is the
// cap that was set, where 0 leaves the pacing to the display.
unsigned UiSetFrameRateLimit(unsigned fps)
{
    unsigned cap = fps ? fps : UI_FPS_CEILING;
    const bool device = GrDeviceExists();
    unsigned refresh = device ? GrDeviceGetMetric(HGrDevice(), UI_DEVICE_METRIC_REFRESH) : 0;
    if (!refresh)
        refresh = UI_REFRESH_DEFAULT;
    switch (PrefGetEnum(UI_PREF_ENUM_FPS_LIMIT))
    {
        // The preference can only lower the cap: for 45 asked, choice 1 gives 30 and choice 2
        // keeps 45. Choice 3 on a 144 Hz display turns an unlimited request into 144.
        case 1: cap = cap >= 30 ? 30 : cap; break;
        case 2: cap = cap >= 60 ? 60 : cap; break;
        case 3: cap = cap >= refresh ? refresh : cap; break;
        default: break;
    }
    if (!cap || cap > UI_FPS_CEILING)
        cap = UI_FPS_CEILING;
    if (cap < UI_FPS_FLOOR)
        cap = UI_FPS_FLOOR;
    // With vertical sync the display paces the frames.
    if (device && cap >= refresh && GrDeviceGetMetric(HGrDevice(), GR_METRIC_VSYNC))
        cap = 0;
    // Applied last, so a non-zero parameter overrides the preference, the range and vertical sync:
    // 1000 is set as 1000.
    if (const unsigned forced = ParamGetValue(PARAM_FPS))
        cap = forced;
    EventSetFrameRateCap(cap);
    return cap;
}

void UiGetPreferredDistrict(uint32_t mission, int32_t* territory, uint32_t* language)
{
    ASSERT_TEXT(mission != UI_MISSION_NONE, "MISSIONS != mission");
    ASSERT_TEXT(territory, "preferredTerritory");
    ASSERT_TEXT(language, "preferredLanguage");
    int32_t t = (int32_t)PrefGetValue(UI_PREF_VALUE_DISTRICT_TERRITORY);
    uint32_t l = PrefGetValue(UI_PREF_VALUE_DISTRICT_LANGUAGE);
    // A stored value of 7 or more stands for no usable choice; the client's territory is tried,
    // then the account's. The comparison is signed, so negative values are kept as they are.
    if (t >= UI_TERRITORIES)
    {
        t = (int32_t)NetGameClientGetTerritory();
        if (t >= UI_TERRITORIES)
            t = (int32_t)NetGameClientGetAccountTerritory();
    }
    // The stored language gives way to the current district's, and that to the territory's own
    // substitute for it.
    if (!ILanguageOffered(t, l))
    {
        l = MissionCliGetDistrictLanguage();
        if (!ILanguageOffered(t, l))
            l = GmTerritoryGetLanguage(t, l);
    }
    const ConstMissionClientData* data = ConstMissionGetClientData(mission);
    // This overrides even a stored choice. The language is asked for again because it depends on
    // the territory.
    if (data && data->mapType == UI_MISSION_TYPE_INTERNATIONAL &&
        GmTerritoriesMatch((int32_t)NetGameClientGetAccountTerritory(), GM_TERRITORY_INTERNATIONAL))
    {
        t = GM_TERRITORY_INTERNATIONAL;
        l = GmTerritoryGetLanguage(t, l);
    }
    *territory = t;
    *language = l;
}

uint32_t UiSkillGetIconFileId(uint32_t skill, bool highDetail)
{
    const ConstSkillData* data = ConstSkillGetData(skill);
    if (!data)
        return 0;
    uint32_t icon = data->icon;
    if (MissionCliIsRegionType5or6() && data->iconRegional)
        icon = data->iconRegional;
    // The large icon wins over the regional one as well, but only when the caller, the feature,
    // the preference and the skill's data all allow it.
    if (highDetail && FeatureIsEnabled(FEATURE_HD_UI) && PrefGetFlag(UI_PREF_FLAG_HD_UI) && data->iconLarge)
        return data->iconLarge;
    return icon;
}

void UiPrefGetEnumList(unsigned, const uint32_t** list, unsigned* count)
{
    *list = nullptr;
    *count = 0;
}

namespace
{
UiSoundHook s_soundHook;
} // namespace

// A hook takes the place of playback: the sound system is not called and the caller gets an empty
// handle.
HSound UiPlaySound(const char16_t* name, bool flag)
{
    if (s_soundHook)
    {
        s_soundHook(name, flag);
        return HSound();
    }
    return SndPlay(name, UI_SOUND_FLAGS | (flag ? UI_SOUND_FLAG_EXTRA : 0));
}

// Null brings real playback back.
void UiSetSoundHookForTests(UiSoundHook hook)
{
    s_soundHook = hook;
}
