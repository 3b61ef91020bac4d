// Optional client features, each switched by a named flag of the game server's configuration
// with a default for as long as the server has not named it. The mission client keeps no server
// configuration yet, so every feature answers its default.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    FEATURE_CAMERA_FOLLOWS_PLAYER = 0,
    FEATURE_GAMEPAD = 1,
    FEATURE_GAMEPAD_AUTO_TARGET_SWITCHING = 2,
    FEATURE_MOBILE_HUD = 3,
    FEATURE_ON_SCREEN_KEYBOARD = 4,
    FEATURE_LARGEST_FONTS = 5,
    FEATURE_PLATFORM_NATIVE_LOGIN = 6,
    FEATURE_HD_UI = 7,
    FEATURE_ADVANCED_POST_PROCESSING = 8,
    FEATURES = 9,
};

// 1 or 0; the feature must be below FEATURES.
int FeatureIsEnabled(unsigned feature);
// The configuration name of a feature.
const char* FeatureGetName(unsigned feature);
