// Written by Tools/PrefGen/MakePrefTables.py; do not edit. The generator makes the same
// rows from the same notes.

#include "Vy/Pref/PrConstLocal.h"

namespace
{

constexpr uint32_t ENUM_VALUES_0[] = {0, 1, 2};
constexpr uint32_t ENUM_VALUES_1[] = {0, 1, 2, 3, 4};
constexpr uint32_t ENUM_VALUES_2[] = {0, 1, 2, 3};
constexpr uint32_t ENUM_VALUES_3[] = {0, 1, 2, 3};
constexpr uint32_t ENUM_VALUES_4[] = {0, 1, 2, 3, 4};
constexpr uint32_t ENUM_VALUES_5[] = {0, 1, 2, 3, 4};
constexpr uint32_t ENUM_VALUES_6[] = {(uint32_t)-1, 0, 1, 2, 3, 4};
constexpr uint32_t ENUM_VALUES_7[] = {0, 1, 2, 3};

} // namespace

const PrefEnumInfo g_prEnumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", arrsize(ENUM_VALUES_0), ENUM_VALUES_0, 7, PREF_LOCATION_LOCAL},
    {u"MultiSample", arrsize(ENUM_VALUES_1), ENUM_VALUES_1, 3, PREF_LOCATION_LOCAL},
    {u"Reflections", arrsize(ENUM_VALUES_2), ENUM_VALUES_2, 0, PREF_LOCATION_LOCAL},
    {u"ShaderQuality", arrsize(ENUM_VALUES_3), ENUM_VALUES_3, 6, PREF_LOCATION_LOCAL},
    {u"ShadowQuality", arrsize(ENUM_VALUES_4), ENUM_VALUES_4, 2, PREF_LOCATION_LOCAL},
    {u"TerrainQuality", arrsize(ENUM_VALUES_5), ENUM_VALUES_5, 1, PREF_LOCATION_LOCAL},
    {u"UiScale", arrsize(ENUM_VALUES_6), ENUM_VALUES_6, 5, PREF_LOCATION_LOCAL},
    {u"FpsLimit", arrsize(ENUM_VALUES_7), ENUM_VALUES_7, 8, PREF_LOCATION_LOCAL},
};

const PrefDefault g_prEnumDefault[PREF_ENUMS] = {
    {PREF_DEFAULT_NUMBER, 0u}, // 0
    {PREF_DEFAULT_NUMBER, 0u}, // 1
    {PREF_DEFAULT_DETECT, 0}, // 2
    {PREF_DEFAULT_NUMBER, 3u}, // 3
    {PREF_DEFAULT_DETECT, 0}, // 4
    {PREF_DEFAULT_DETECT, 0}, // 5
    {PREF_DEFAULT_NUMBER, 0u}, // 6
    {PREF_DEFAULT_NUMBER, 0u}, // 7
};

const PrefStringInfo g_prStringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, PREF_LOCATION_LOCAL},
    {u"SlotOrder", PREF_STRING_CASE, nullptr, 1, PREF_LOCATION_ACCT},
    {u"SecurityCharacterName", PREF_STRING_CASE, nullptr, 2, PREF_LOCATION_LOCAL},
};

const PrefValueInfo g_prValueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, PREF_LOCATION_ACCT, nullptr, PrConstGetMapping},
    {u"ChatState", 0, 16, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"ChatTab", 0, 14, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 29, PREF_LOCATION_ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 30, PREF_LOCATION_ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, PREF_LOCATION_ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, PREF_LOCATION_ACCT, nullptr, nullptr},
    {u"FloaterScale", PREF_VALUE_CHECK, 21, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"FullscreenGamma", 0, 15, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"InventoryBag", PREF_VALUE_CHECK, 12, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"Language", PREF_VALUE_CHECK, 0, PREF_LOCATION_LOCAL, PrConstClampLanguage, nullptr},
    {u"LanguageAudio", PREF_VALUE_CHECK, 20, PREF_LOCATION_LOCAL, PrConstClampAudioLanguage, nullptr},
    {u"LastDevice", 0, 13, PREF_LOCATION_LOCAL, nullptr, nullptr},
    {u"Refresh", 0, 1, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"ScreenSizeX", 0, 2, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"ScreenSizeY", 0, 3, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"SkillListFilterRarity", 0, 24, PREF_LOCATION_ACCT, nullptr, PrConstGetMapping},
    {u"SkillListSortMethod", 0, 25, PREF_LOCATION_ACCT, nullptr, PrConstGetMapping},
    {u"SkillListViewMode", 0, 26, PREF_LOCATION_ACCT, nullptr, PrConstGetMapping},
    {u"SoundQuality", PREF_VALUE_CHECK, 17, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"StorageBagPage", 0, 23, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"Territory", 0, 22, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"TextureLod", 0, 4, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"TexFilterMode", 0, 28, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"VolBackground", PREF_VALUE_CHECK, 9, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"VolDialog", PREF_VALUE_CHECK, 18, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"VolEffect", PREF_VALUE_CHECK, 10, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"VolMusic", PREF_VALUE_CHECK, 11, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"VolUi", PREF_VALUE_CHECK, 19, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"Vote", 0, 33, PREF_LOCATION_ACCT, PrConstClampRange, nullptr},
    {u"WindowPosX", 0, 5, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"WindowPosY", 0, 6, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"WindowSizeX", 0, 7, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"WindowSizeY", 0, 8, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"SealedSeed", 0, 34, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"SealedCount", 0, 35, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"CameraFov", 0, 36, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"CameraRotationSpeed", 0, 37, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"ScreenBorderless", 0, 38, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"VolMaster", PREF_VALUE_CHECK, 39, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"ClockMode", PREF_VALUE_CHECK, 40, PREF_LOCATION_ACCT, PrConstClampRange, nullptr},
    {u"MobileUiScale", PREF_VALUE_CHECK, 41, PREF_LOCATION_LOCAL, PrConstClampMobileUiScale, nullptr},
    {u"GamepadCursorSpeed", PREF_VALUE_CHECK, 42, PREF_LOCATION_LOCAL, PrConstClampRange, nullptr},
    {u"LastLoginMethod", 0, 43, PREF_LOCATION_LOCAL, nullptr, PrConstGetMapping},
    {u"PregameScene", 0, 44, PREF_LOCATION_LOCAL, nullptr, PrConstGetMapping},
};

const PrefDefault g_prValueDefault[PREF_VALUES] = {
    {PREF_DEFAULT_FIRST_MAPPING, 0}, // 0
    {PREF_DEFAULT_NUMBER, 0u}, // 1
    {PREF_DEFAULT_NUMBER, 0u}, // 2
    {PREF_DEFAULT_NUMBER, 18u}, // 3
    {PREF_DEFAULT_NUMBER, 7u}, // 4
    {PREF_DEFAULT_NUMBER, 18u}, // 5
    {PREF_DEFAULT_NUMBER, 7u}, // 6
    {PREF_DEFAULT_NUMBER, 50u}, // 7
    {PREF_DEFAULT_NUMBER, 0u}, // 8
    {PREF_DEFAULT_NUMBER, 1u}, // 9
    {PREF_DEFAULT_USER_LANGUAGE, 0}, // 10
    {PREF_DEFAULT_USER_LANGUAGE, 0}, // 11
    {PREF_DEFAULT_NUMBER, 0u}, // 12
    {PREF_DEFAULT_NUMBER, 0u}, // 13
    {PREF_DEFAULT_NUMBER, 1024u}, // 14
    {PREF_DEFAULT_NUMBER, 768u}, // 15
    {PREF_DEFAULT_FIRST_MAPPING, 0}, // 16
    {PREF_DEFAULT_FIRST_MAPPING, 0}, // 17
    {PREF_DEFAULT_FIRST_MAPPING, 0}, // 18
    {PREF_DEFAULT_NUMBER, 2u}, // 19
    {PREF_DEFAULT_NUMBER, 0u}, // 20
    {PREF_DEFAULT_NUMBER, 0u}, // 21
    {PREF_DEFAULT_DETECT, 0}, // 22
    {PREF_DEFAULT_NUMBER, 0u}, // 23
    {PREF_DEFAULT_NUMBER, 75u}, // 24
    {PREF_DEFAULT_NUMBER, 75u}, // 25
    {PREF_DEFAULT_NUMBER, 75u}, // 26
    {PREF_DEFAULT_NUMBER, 75u}, // 27
    {PREF_DEFAULT_NUMBER, 75u}, // 28
    {PREF_DEFAULT_NUMBER, 0u}, // 29
    {PREF_DEFAULT_NUMBER, 0u}, // 30
    {PREF_DEFAULT_NUMBER, 0u}, // 31
    {PREF_DEFAULT_NUMBER, 1024u}, // 32
    {PREF_DEFAULT_NUMBER, 768u}, // 33
    {PREF_DEFAULT_NUMBER, 0u}, // 34
    {PREF_DEFAULT_NUMBER, 0u}, // 35
    {PREF_DEFAULT_NUMBER, 75u}, // 36
    {PREF_DEFAULT_NUMBER, 100u}, // 37
    {PREF_DEFAULT_NUMBER, 2u}, // 38
    {PREF_DEFAULT_NUMBER, 100u}, // 39
    {PREF_DEFAULT_NUMBER, 0u}, // 40
    {PREF_DEFAULT_NUMBER, 2u}, // 41
    {PREF_DEFAULT_NUMBER, 0u}, // 42
    {PREF_DEFAULT_NUMBER, 0u}, // 43
    {PREF_DEFAULT_NUMBER, 3u}, // 44
};

const PrefValueRange g_prValueRange[PREF_VALUES] = {
    {0, 0, 0}, // 0
    {0, 0, 0}, // 1
    {0, 0, 0}, // 2
    {0, 0, 0}, // 3
    {0, 0, 0}, // 4
    {0, 0, 0}, // 5
    {0, 0, 0}, // 6
    {1, 0, 100u}, // 7
    {1, 0, 229376u}, // 8
    {1, 0, 5u}, // 9
    {0, 0, 0}, // 10
    {0, 0, 0}, // 11
    {0, 0, 0}, // 12
    {0, 0, 0}, // 13
    {1, 640, 0xFFFFFFFFu}, // 14
    {1, 480, 0xFFFFFFFFu}, // 15
    {0, 0, 0}, // 16
    {0, 0, 0}, // 17
    {0, 0, 0}, // 18
    {1, 0, 4u}, // 19
    {1, 0, 14u}, // 20
    {1, 0, 6u}, // 21
    {1, 0, 2u}, // 22
    {0, 0, 0}, // 23
    {1, 0, 100u}, // 24
    {1, 0, 100u}, // 25
    {1, 0, 100u}, // 26
    {1, 0, 100u}, // 27
    {1, 0, 100u}, // 28
    {0, 0, 0}, // 29
    {1, 0, 2147483647u}, // 30
    {1, 0, 2147483647u}, // 31
    {1, 20, 0xFFFFFFFFu}, // 32
    {1, 20, 0xFFFFFFFFu}, // 33
    {0, 0, 0}, // 34
    {0, 0, 0}, // 35
    {1, 50, 100u}, // 36
    {1, 25, 175u}, // 37
    {0, 0, 0}, // 38
    {0, 0, 0}, // 39
    {1, 0, 2u}, // 40
    {0, 0, 0}, // 41
    {0, 0, 0}, // 42
    {0, 0, 0}, // 43
    {0, 0, 0}, // 44
};

const PrefFlagInfo g_prFlagInfo[PREF_FLAGS] = {
    {nullptr, 72, PREF_LOCATION_ACCT}, // 0
    {nullptr, 73, PREF_LOCATION_ACCT}, // 1
    {nullptr, 17, PREF_LOCATION_ACCT}, // 2
    {nullptr, 16, PREF_LOCATION_ACCT}, // 3
    {nullptr, 31, PREF_LOCATION_ACCT}, // 4
    {nullptr, 35, PREF_LOCATION_ACCT}, // 5
    {nullptr, 18, PREF_LOCATION_ACCT}, // 6
    {nullptr, 19, PREF_LOCATION_ACCT}, // 7
    {nullptr, 20, PREF_LOCATION_ACCT}, // 8
    {nullptr, 21, PREF_LOCATION_ACCT}, // 9
    {nullptr, 22, PREF_LOCATION_ACCT}, // 10
    {nullptr, 36, PREF_LOCATION_CHAR}, // 11
    {nullptr, 58, PREF_LOCATION_CHAR}, // 12
    {nullptr, 10, PREF_LOCATION_CHAR}, // 13
    {nullptr, 11, PREF_LOCATION_CHAR}, // 14
    {nullptr, 12, PREF_LOCATION_CHAR}, // 15
    {nullptr, 13, PREF_LOCATION_CHAR}, // 16
    {nullptr, 48, PREF_LOCATION_ACCT}, // 17
    {nullptr, 76, PREF_LOCATION_ACCT}, // 18
    {u"LanguageAudioMatchText", 49, PREF_LOCATION_LOCAL}, // 19
    {u"AutoHideUi", 40, PREF_LOCATION_LOCAL}, // 20
    {nullptr, 9, PREF_LOCATION_ACCT}, // 21
    {nullptr, 5, PREF_LOCATION_ACCT}, // 22
    {nullptr, 3, PREF_LOCATION_ACCT}, // 23
    {nullptr, 47, PREF_LOCATION_ACCT}, // 24
    {nullptr, 38, PREF_LOCATION_ACCT}, // 25
    {nullptr, 37, PREF_LOCATION_ACCT}, // 26
    {nullptr, 63, PREF_LOCATION_ACCT}, // 27
    {nullptr, 64, PREF_LOCATION_ACCT}, // 28
    {nullptr, 65, PREF_LOCATION_ACCT}, // 29
    {nullptr, 66, PREF_LOCATION_ACCT}, // 30
    {nullptr, 67, PREF_LOCATION_ACCT}, // 31
    {nullptr, 68, PREF_LOCATION_ACCT}, // 32
    {nullptr, 69, PREF_LOCATION_ACCT}, // 33
    {nullptr, 70, PREF_LOCATION_ACCT}, // 34
    {nullptr, 71, PREF_LOCATION_ACCT}, // 35
    {nullptr, 30, PREF_LOCATION_ACCT}, // 36
    {nullptr, 79, PREF_LOCATION_ACCT}, // 37
    {nullptr, 53, PREF_LOCATION_ACCT}, // 38
    {nullptr, 54, PREF_LOCATION_ACCT}, // 39
    {nullptr, 55, PREF_LOCATION_ACCT}, // 40
    {nullptr, 56, PREF_LOCATION_ACCT}, // 41
    {nullptr, 57, PREF_LOCATION_ACCT}, // 42
    {nullptr, 52, PREF_LOCATION_ACCT}, // 43
    {u"PostProcess", 1, PREF_LOCATION_LOCAL}, // 44
    {u"EmailAddress", 15, PREF_LOCATION_LOCAL}, // 45
    {u"Windowed", 2, PREF_LOCATION_LOCAL}, // 46
    {nullptr, 4, PREF_LOCATION_ACCT}, // 47
    {nullptr, 6, PREF_LOCATION_CHAR}, // 48
    {nullptr, 7, PREF_LOCATION_CHAR}, // 49
    {nullptr, 77, PREF_LOCATION_ACCT}, // 50
    {nullptr, 43, PREF_LOCATION_ACCT}, // 51
    {nullptr, 42, PREF_LOCATION_ACCT}, // 52
    {nullptr, 50, PREF_LOCATION_ACCT}, // 53
    {u"SoundEax", 34, PREF_LOCATION_LOCAL}, // 54
    {u"SoundGlobalFocus", 39, PREF_LOCATION_LOCAL}, // 55
    {u"SoundHardware3d", 33, PREF_LOCATION_LOCAL}, // 56
    {nullptr, 60, PREF_LOCATION_ACCT}, // 57
    {nullptr, 75, PREF_LOCATION_ACCT}, // 58
    {nullptr, 14, PREF_LOCATION_ACCT}, // 59
    {nullptr, 78, PREF_LOCATION_ACCT}, // 60
    {nullptr, 25, PREF_LOCATION_ACCT}, // 61
    {nullptr, 26, PREF_LOCATION_ACCT}, // 62
    {nullptr, 27, PREF_LOCATION_ACCT}, // 63
    {nullptr, 28, PREF_LOCATION_ACCT}, // 64
    {u"VerticalSync", 29, PREF_LOCATION_LOCAL}, // 65
    {nullptr, 8, PREF_LOCATION_ACCT}, // 66
    {u"WarnOnUrlLaunchGeneric", 61, PREF_LOCATION_LOCAL}, // 67
    {u"WarnOnUrlLaunchWiki", 62, PREF_LOCATION_LOCAL}, // 68
    {nullptr, 41, PREF_LOCATION_ACCT}, // 69
    {nullptr, 74, PREF_LOCATION_ACCT}, // 70
    {u"MarketplaceDelistWarning", 80, PREF_LOCATION_LOCAL}, // 71
    {u"MarketplaceOverdraftWarning", 81, PREF_LOCATION_LOCAL}, // 72
    {u"SealedC0", 82, PREF_LOCATION_LOCAL}, // 73
    {u"SealedC1", 83, PREF_LOCATION_LOCAL}, // 74
    {u"SealedC2", 84, PREF_LOCATION_LOCAL}, // 75
    {u"SealedC3", 85, PREF_LOCATION_LOCAL}, // 76
    {u"SealedC4", 86, PREF_LOCATION_LOCAL}, // 77
    {u"SoundOptimizeStereo", 87, PREF_LOCATION_LOCAL}, // 78
    {nullptr, 88, PREF_LOCATION_ACCT}, // 79
    {u"PortalAuth", 89, PREF_LOCATION_LOCAL}, // 80
    {u"DisablePortal", 90, PREF_LOCATION_LOCAL}, // 81
    {u"PlayerResolution", 91, PREF_LOCATION_LOCAL}, // 82
    {u"WindowedFullscreen", 92, PREF_LOCATION_LOCAL}, // 83
    {u"NoLod", 93, PREF_LOCATION_LOCAL}, // 84
    {nullptr, 94, PREF_LOCATION_ACCT}, // 85
    {nullptr, 95, PREF_LOCATION_ACCT}, // 86
    {nullptr, 96, PREF_LOCATION_ACCT}, // 87
    {nullptr, 97, PREF_LOCATION_ACCT}, // 88
    {nullptr, 98, PREF_LOCATION_ACCT}, // 89
    {nullptr, 99, PREF_LOCATION_ACCT}, // 90
    {nullptr, 100, PREF_LOCATION_ACCT}, // 91
    {nullptr, 101, PREF_LOCATION_ACCT}, // 92
    {u"EnableGamepad", 102, PREF_LOCATION_LOCAL}, // 93
    {u"DpiScaling", 103, PREF_LOCATION_LOCAL}, // 94
    {u"SavePassword", 104, PREF_LOCATION_LOCAL}, // 95
    {u"SuppressUnlinkedAccount", 105, PREF_LOCATION_LOCAL}, // 96
    {u"HdUi", 106, PREF_LOCATION_LOCAL}, // 97
    {u"PostProcBloomHD", 109, PREF_LOCATION_LOCAL}, // 98
    {u"PostProcFXAA", 107, PREF_LOCATION_LOCAL}, // 99
    {u"PostProcSSAO", 108, PREF_LOCATION_LOCAL}, // 100
    {u"GamepadAdvancedTargeting", 110, PREF_LOCATION_LOCAL}, // 101
    {u"GamepadAdvancedTargetingDynamicMode", 111, PREF_LOCATION_LOCAL}, // 102
    {u"DialogPinning", 112, PREF_LOCATION_LOCAL}, // 103
    {u"PlatformAutoLogin", 113, PREF_LOCATION_LOCAL}, // 104
    {u"StartMenuDragging", 114, PREF_LOCATION_LOCAL}, // 105
    {u"SoundSoftware3d", 115, PREF_LOCATION_LOCAL}, // 106
    {u"HideAccountName", 116, PREF_LOCATION_LOCAL}, // 107
};

const PrefDefault g_prFlagDefault[PREF_FLAGS] = {
    {PREF_DEFAULT_NUMBER, 0u}, // 0
    {PREF_DEFAULT_NUMBER, 0u}, // 1
    {PREF_DEFAULT_NUMBER, 0u}, // 2
    {PREF_DEFAULT_NUMBER, 0u}, // 3
    {PREF_DEFAULT_NUMBER, 0u}, // 4
    {PREF_DEFAULT_NUMBER, 0u}, // 5
    {PREF_DEFAULT_NUMBER, 0u}, // 6
    {PREF_DEFAULT_NUMBER, 0u}, // 7
    {PREF_DEFAULT_NUMBER, 0u}, // 8
    {PREF_DEFAULT_NUMBER, 0u}, // 9
    {PREF_DEFAULT_NUMBER, 0u}, // 10
    {PREF_DEFAULT_NUMBER, 1u}, // 11
    {PREF_DEFAULT_NUMBER, 1u}, // 12
    {PREF_DEFAULT_NUMBER, 1u}, // 13
    {PREF_DEFAULT_NUMBER, 1u}, // 14
    {PREF_DEFAULT_NUMBER, 1u}, // 15
    {PREF_DEFAULT_NUMBER, 1u}, // 16
    {PREF_DEFAULT_NUMBER, 0u}, // 17
    {PREF_DEFAULT_NUMBER, 1u}, // 18
    {PREF_DEFAULT_NUMBER, 1u}, // 19
    {PREF_DEFAULT_NUMBER, 0u}, // 20
    {PREF_DEFAULT_NUMBER, 1u}, // 21
    {PREF_DEFAULT_NUMBER, 0u}, // 22
    {PREF_DEFAULT_NUMBER, 1u}, // 23
    {PREF_DEFAULT_NUMBER, 1u}, // 24
    {PREF_DEFAULT_NUMBER, 0u}, // 25
    {PREF_DEFAULT_NUMBER, 0u}, // 26
    {PREF_DEFAULT_NUMBER, 0u}, // 27
    {PREF_DEFAULT_NUMBER, 0u}, // 28
    {PREF_DEFAULT_NUMBER, 0u}, // 29
    {PREF_DEFAULT_NUMBER, 0u}, // 30
    {PREF_DEFAULT_NUMBER, 0u}, // 31
    {PREF_DEFAULT_NUMBER, 0u}, // 32
    {PREF_DEFAULT_NUMBER, 0u}, // 33
    {PREF_DEFAULT_NUMBER, 0u}, // 34
    {PREF_DEFAULT_NUMBER, 0u}, // 35
    {PREF_DEFAULT_NUMBER, 0u}, // 36
    {PREF_DEFAULT_NUMBER, 0u}, // 37
    {PREF_DEFAULT_NUMBER, 0u}, // 38
    {PREF_DEFAULT_NUMBER, 0u}, // 39
    {PREF_DEFAULT_NUMBER, 0u}, // 40
    {PREF_DEFAULT_NUMBER, 0u}, // 41
    {PREF_DEFAULT_NUMBER, 0u}, // 42
    {PREF_DEFAULT_NUMBER, 0u}, // 43
    {PREF_DEFAULT_DETECT, 0}, // 44
    {PREF_DEFAULT_NUMBER, 1u}, // 45
    {PREF_DEFAULT_NUMBER, 1u}, // 46
    {PREF_DEFAULT_NUMBER, 1u}, // 47
    {PREF_DEFAULT_NUMBER, 1u}, // 48
    {PREF_DEFAULT_NUMBER, 0u}, // 49
    {PREF_DEFAULT_NUMBER, 1u}, // 50
    {PREF_DEFAULT_NUMBER, 0u}, // 51
    {PREF_DEFAULT_NUMBER, 0u}, // 52
    {PREF_DEFAULT_NUMBER, 0u}, // 53
    {PREF_DEFAULT_NUMBER, 0u}, // 54
    {PREF_DEFAULT_NUMBER, 0u}, // 55
    {PREF_DEFAULT_NUMBER, 0u}, // 56
    {PREF_DEFAULT_NUMBER, 1u}, // 57
    {PREF_DEFAULT_NUMBER, 1u}, // 58
    {PREF_DEFAULT_NUMBER, 1u}, // 59
    {PREF_DEFAULT_NUMBER, 0u}, // 60
    {PREF_DEFAULT_NUMBER, 1u}, // 61
    {PREF_DEFAULT_NUMBER, 1u}, // 62
    {PREF_DEFAULT_NUMBER, 1u}, // 63
    {PREF_DEFAULT_NUMBER, 1u}, // 64
    {PREF_DEFAULT_NUMBER, 1u}, // 65
    {PREF_DEFAULT_NUMBER, 0u}, // 66
    {PREF_DEFAULT_NUMBER, 1u}, // 67
    {PREF_DEFAULT_NUMBER, 1u}, // 68
    {PREF_DEFAULT_NUMBER, 0u}, // 69
    {PREF_DEFAULT_NUMBER, 1u}, // 70
    {PREF_DEFAULT_NUMBER, 1u}, // 71
    {PREF_DEFAULT_NUMBER, 1u}, // 72
    {PREF_DEFAULT_NUMBER, 1u}, // 73
    {PREF_DEFAULT_NUMBER, 1u}, // 74
    {PREF_DEFAULT_NUMBER, 1u}, // 75
    {PREF_DEFAULT_NUMBER, 1u}, // 76
    {PREF_DEFAULT_NUMBER, 1u}, // 77
    {PREF_DEFAULT_NUMBER, 0u}, // 78
    {PREF_DEFAULT_NUMBER, 1u}, // 79
    {PREF_DEFAULT_NUMBER, 0u}, // 80
    {PREF_DEFAULT_NUMBER, 0u}, // 81
    {PREF_DEFAULT_NUMBER, 0u}, // 82
    {PREF_DEFAULT_NUMBER, 0u}, // 83
    {PREF_DEFAULT_NUMBER, 0u}, // 84
    {PREF_DEFAULT_NUMBER, 0u}, // 85
    {PREF_DEFAULT_NUMBER, 0u}, // 86
    {PREF_DEFAULT_NUMBER, 0u}, // 87
    {PREF_DEFAULT_NUMBER, 0u}, // 88
    {PREF_DEFAULT_NUMBER, 0u}, // 89
    {PREF_DEFAULT_NUMBER, 0u}, // 90
    {PREF_DEFAULT_NUMBER, 0u}, // 91
    {PREF_DEFAULT_NUMBER, 0u}, // 92
    {PREF_DEFAULT_NUMBER, 0u}, // 93
    {PREF_DEFAULT_NUMBER, 1u}, // 94
    {PREF_DEFAULT_NUMBER, 0u}, // 95
    {PREF_DEFAULT_NUMBER, 0u}, // 96
    {PREF_DEFAULT_NUMBER, 1u}, // 97
    {PREF_DEFAULT_NUMBER, 1u}, // 98
    {PREF_DEFAULT_NUMBER, 0u}, // 99
    {PREF_DEFAULT_NUMBER, 1u}, // 100
    {PREF_DEFAULT_NUMBER, 0u}, // 101
    {PREF_DEFAULT_NUMBER, 0u}, // 102
    {PREF_DEFAULT_NUMBER, 1u}, // 103
    {PREF_DEFAULT_NUMBER, 0u}, // 104
    {PREF_DEFAULT_NUMBER, 0u}, // 105
    {PREF_DEFAULT_NUMBER, 1u}, // 106
    {PREF_DEFAULT_NUMBER, 0u}, // 107
};

const PrefWindowInfo g_prWindowInfo[PREF_WINDOWS] = {
    {nullptr, 49, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 0
    {nullptr, 50, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 1
    {nullptr, 55, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 2
    {nullptr, 44, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 3
    {nullptr, 3, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 4
    {nullptr, 58, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 5
    {nullptr, 103, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 6
    {nullptr, 0, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 7
    {nullptr, 77, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 8
    {nullptr, 78, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 9
    {nullptr, 7, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 10
    {nullptr, 82, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 11
    {nullptr, 5, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 12
    {nullptr, 48, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 13
    {nullptr, 104, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 14
    {nullptr, 56, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 15
    {nullptr, 76, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 16
    {nullptr, 54, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 17
    {nullptr, 53, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 18
    {nullptr, 105, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 19
    {nullptr, 57, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 20
    {nullptr, 59, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 21
    {nullptr, 10, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 22
    {nullptr, 6, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 23
    {nullptr, 60, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 24
    {nullptr, 4, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 25
    {nullptr, 45, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 26
    {nullptr, 61, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 27
    {nullptr, 29, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 28
    {nullptr, 62, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 29
    {nullptr, 11, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 30
    {nullptr, 13, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 31
    {nullptr, 12, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 32
    {nullptr, 8, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 33
    {nullptr, 63, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 34
    {nullptr, 106, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 35
    {nullptr, 9, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 36
    {nullptr, 1, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 37
    {nullptr, 14, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 38
    {nullptr, 15, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 39
    {nullptr, 28, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 40
    {nullptr, 18, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 41
    {nullptr, 19, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 42
    {nullptr, 20, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 43
    {nullptr, 90, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 44
    {nullptr, 21, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 45
    {nullptr, 22, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 46
    {nullptr, 23, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 47
    {nullptr, 47, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 48
    {nullptr, 24, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 49
    {nullptr, 25, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 50
    {nullptr, 80, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 51
    {nullptr, 26, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 52
    {nullptr, 27, PREF_LOCATION_ACCT, PREF_WINDOW_OPEN}, // 53
    {nullptr, 68, PREF_LOCATION_ACCT, 0}, // 54
    {nullptr, 69, PREF_LOCATION_ACCT, 0}, // 55
    {nullptr, 70, PREF_LOCATION_ACCT, 0}, // 56
    {nullptr, 31, PREF_LOCATION_ACCT, 0}, // 57
    {nullptr, 17, PREF_LOCATION_ACCT, 0}, // 58
    {nullptr, 39, PREF_LOCATION_ACCT, 0}, // 59
    {nullptr, 81, PREF_LOCATION_ACCT, 0}, // 60
    {nullptr, 32, PREF_LOCATION_ACCT, 0}, // 61
    {nullptr, 33, PREF_LOCATION_ACCT, 0}, // 62
    {nullptr, 93, PREF_LOCATION_ACCT, 0}, // 63
    {nullptr, 89, PREF_LOCATION_ACCT, 0}, // 64
    {nullptr, 34, PREF_LOCATION_ACCT, 0}, // 65
    {nullptr, 42, PREF_LOCATION_ACCT, 0}, // 66
    {nullptr, 35, PREF_LOCATION_ACCT, 0}, // 67
    {nullptr, 46, PREF_LOCATION_ACCT, 0}, // 68
    {nullptr, 36, PREF_LOCATION_ACCT, 0}, // 69
    {nullptr, 91, PREF_LOCATION_ACCT, 0}, // 70
    {nullptr, 51, PREF_LOCATION_ACCT, 0}, // 71
    {nullptr, 65, PREF_LOCATION_ACCT, 0}, // 72
    {nullptr, 66, PREF_LOCATION_LOCAL, 0}, // 73
    {nullptr, 85, PREF_LOCATION_ACCT, 0}, // 74
    {nullptr, 30, PREF_LOCATION_ACCT, 0}, // 75
    {nullptr, 16, PREF_LOCATION_ACCT, 0}, // 76
    {nullptr, 84, PREF_LOCATION_ACCT, 0}, // 77
    {nullptr, 86, PREF_LOCATION_ACCT, 0}, // 78
    {nullptr, 87, PREF_LOCATION_ACCT, 0}, // 79
    {nullptr, 88, PREF_LOCATION_ACCT, 0}, // 80
    {nullptr, 79, PREF_LOCATION_ACCT, 0}, // 81
    {nullptr, 37, PREF_LOCATION_ACCT, 0}, // 82
    {nullptr, 64, PREF_LOCATION_ACCT, 0}, // 83
    {nullptr, 38, PREF_LOCATION_ACCT, 0}, // 84
    {nullptr, 92, PREF_LOCATION_ACCT, 0}, // 85
    {nullptr, 52, PREF_LOCATION_ACCT, 0}, // 86
    {nullptr, 83, PREF_LOCATION_ACCT, 0}, // 87
    {nullptr, 71, PREF_LOCATION_ACCT, 0}, // 88
    {nullptr, 72, PREF_LOCATION_ACCT, 0}, // 89
    {nullptr, 73, PREF_LOCATION_ACCT, 0}, // 90
    {nullptr, 74, PREF_LOCATION_ACCT, 0}, // 91
    {nullptr, 75, PREF_LOCATION_ACCT, 0}, // 92
    {nullptr, 40, PREF_LOCATION_ACCT, 0}, // 93
    {nullptr, 67, PREF_LOCATION_ACCT, 0}, // 94
    {nullptr, 43, PREF_LOCATION_ACCT, 0}, // 95
    {nullptr, 94, PREF_LOCATION_CHAR, 0}, // 96
    {nullptr, 95, PREF_LOCATION_ACCT, 0}, // 97
    {nullptr, 96, PREF_LOCATION_ACCT, 0}, // 98
    {nullptr, 97, PREF_LOCATION_ACCT, 0}, // 99
    {nullptr, 98, PREF_LOCATION_ACCT, 0}, // 100
    {nullptr, 99, PREF_LOCATION_ACCT, 0}, // 101
    {nullptr, 100, PREF_LOCATION_ACCT, 0}, // 102
    {nullptr, 101, PREF_LOCATION_ACCT, 0}, // 103
    {nullptr, 102, PREF_LOCATION_ACCT, 0}, // 104
};
