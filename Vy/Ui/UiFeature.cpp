// The feature switches and their defaults.
#include "Vy/Ui/UiFeature.h"

#include "Base/Rtl/Err.h"

namespace
{

// Answers by index whether an optional feature is on and what its name is, from one constant
// table. The FEATURE_ constant is itself the row number, so the rows must keep the order of those
// constants.
struct IFeature
{
    const char* name;
    int defaultOn;
};
constexpr IFeature s_features[FEATURES] = {
    {"CameraFollowsPlayer", 0}, {"Gamepad", 1},   {"Gamepad Auto-Target Switching", 0},
    {"MobileHUD", 0},           {"OnScreenKeyboard", 1}, {"LargestFonts", 1},
    {"PlatformNativeLogin", 1}, {"HdUi", 1},      {"AdvancedPostProcessing", 1},
};

} // namespace

int FeatureIsEnabled(unsigned feature)
{
    ASSERT_TEXT(feature < FEATURES, "feature < FEATURES");
    return s_features[feature].defaultOn;
}

const char* FeatureGetName(unsigned feature)
{
    ASSERT_TEXT(feature < FEATURES, "feature < FEATURES");
    return s_features[feature].name;
}
