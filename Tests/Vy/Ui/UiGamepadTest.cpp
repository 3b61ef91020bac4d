// The gamepad settings file: keys read over their defaults, a missing file keeps what was read
// before and says which file failed, and the speed preference converts both ways.
#include "Tests/Support/GameSession.h"
#include "Tests/Support/TestSupport.h"

#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiStart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace
{

// Each char becomes one UTF-16 unit without decoding, which is right for ASCII paths only.
std::u16string IWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void IWriteUtf16(const std::string& path, const std::u16string& text)
{
    // In text mode Windows would put a 0x0D byte before each 0x0A and shift the two-byte units
    // after it.
    std::ofstream out(path, std::ios::binary);
    const char16_t bom = 0xFEFF;
    out.write((const char*)&bom, 2);
    // The length is in bytes, two per unit, in the same byte order as the mark.
    out.write((const char*)text.data(), (std::streamsize)(text.size() * 2));
}

TEST(UiGamepadSettings, FileKeysOverDefaultsAndAMissingFileKeepsThem)
{
    GameSession session({});
    PrefResetForTests();
    TempDir dir;
    const std::string path = dir.File("gamepad.ini");
    IWriteUtf16(path, u"GamepadCursorDiameter=60\r\nGamepadCursorSpeeds=2,4,6\r\nGamepadAutorunCancelAngle=60\r\n"
                      u"GamepadCursorXDeadzone=0.1\r\n");
    UiLoadGamepadSettings(IWide(path).c_str());
    const UiGamepadSettings& g = UiGamepadGetSettings();
    EXPECT_EQ(g.cursorDiameter, 60u);
    EXPECT_FLOAT_EQ(g.cursorSpeeds[2], 6);
    // The default is the middle one of the three speeds 2, 4, 6.
    EXPECT_FLOAT_EQ(UiGamepadGetDefaultCursorSpeed(), 4);
    // The file gives degrees, the setting holds the cosine: cos 60° = 0.5.
    EXPECT_NEAR(g.autorunCancelCos, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(g.deadZoneX, 0.1f);
    // Keys the file does not name keep their defaults.
    EXPECT_FLOAT_EQ(g.deadZoneY, 0.05f);
    EXPECT_EQ(g.cursorOverlaySize, 14u);
    EXPECT_FLOAT_EQ(g.flickTimeout, 0.3f);
    // Read only to clear the count, so that the one line expected below belongs to the missing
    // file.
    session.ErrorLines();

    UiLoadGamepadSettings(IWide(dir.File("missing.ini")).c_str());
    EXPECT_EQ(UiGamepadGetSettings().cursorDiameter, 60u);
    EXPECT_EQ(session.ErrorLines(), 1u);
}

TEST(UiGamepadSettings, SpeedPreferenceBothWays)
{
    // A preference is a hundred times the speed plus one: 2.5 gives 250 + 1 = 251.
    const struct
    {
        uint32_t pref;
        float speed;
    } cases[] = {{1, 0}, {101, 1}, {51, 0.5f}, {251, 2.5f}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(UiGamepadSpeedFromPref(c.pref), c.speed) << c.pref;
        EXPECT_EQ(UiGamepadPrefFromSpeed(c.speed), c.pref) << c.pref;
    }
    EXPECT_EQ(UiGamepadPrefFromSpeed(0.504f), 51u) << "rounded to the nearest hundredth";
}

} // namespace
