// What a user of the client's game window looks for in its pictures and in the realm's log: the
// window buttons in the corner, a scene rather than a few flat boxes, grass under the player's
// feet, a line of the realm's log. Shared by the journey test and the journey benchmark.
#pragma once

#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/XvfbUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A box of one colour in a picture: its bounds (x1, y1 exclusive), empty when absent.
struct JourneyBox
{
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < 0; }
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};

inline JourneyBox JourneyFindColor(const RgbImage& image, uint32_t argb)
{
    JourneyBox box;
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x)
        {
            const uint8_t* p = &image.rgb[((size_t)y * image.width + x) * 3];
            if (((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]) != (argb & 0xFFFFFF))
                continue;
            box.x0 = std::min(box.x0, (int)x);
            box.y0 = std::min(box.y0, (int)y);
            box.x1 = std::max(box.x1, (int)x + 1);
            box.y1 = std::max(box.y1, (int)y + 1);
        }
    return box;
}

// The window's picture below the window buttons' rows.
constexpr unsigned kJourneyTextTop = 32;

// The realm's log of the run in `root` so far, in bytes: where later lines start.
inline size_t RealmLogSize(const std::string& root)
{
    return ReadFileBytes(root + "/realm.log").size();
}

// Waits up to 90 s for a line holding `text` in the realm's log of the run in `root` (from byte
// `from` on); false when it does not come or the run ended.
inline bool AwaitRealmLogLine(const std::string& root, const std::string& text,
                              const std::atomic<bool>& ended,
                              std::chrono::seconds wait = std::chrono::seconds(90), size_t from = 0)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!ended && std::chrono::steady_clock::now() < deadline)
    {
        if (ReadFileBytes(root + "/realm.log").find(text, from) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The window buttons minimise, restore and exit, each found by the outline of the normal cell of
// its pair in the buttons' art (exit 0, restore 2, minimise 4). Empty when not all show.
inline std::vector<JourneyBox> JourneyWindowButtons(const RgbImage& shot)
{
    std::vector<JourneyBox> boxes;
    for (unsigned cell : {4u, 2u, 0u})
    {
        const JourneyBox box = JourneyFindColor(shot, uicontent::RootButtonOutline(cell));
        if (box.Empty())
            return {};
        boxes.push_back(box);
    }
    return boxes;
}

// A picture that shows something: below the window buttons' rows, more than a hundred colours
// (a screen of one backdrop and a few flat boxes has fewer).
inline ::testing::AssertionResult JourneyShowsAScene(const RgbImage& shot)
{
    std::set<uint32_t> colours;
    for (unsigned y = kJourneyTextTop; y < shot.height; ++y)
        for (unsigned x = 0; x < shot.width; ++x)
        {
            const uint8_t* p = &shot.rgb[((size_t)y * shot.width + x) * 3];
            colours.insert((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
        }
    if (colours.size() > 100)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "only " << colours.size() << " colours show";
}

// The ground under the player's feet, below the middle of the window where the camera looks
// over the character's shoulder: its mean colour leans to green (grass, as the maps draw their
// ground), not white (a terrain drawn without its tile).
inline ::testing::AssertionResult JourneyGrassUnderFoot(const RgbImage& shot)
{
    double sum[3] = {};
    size_t n = 0;
    for (unsigned y = shot.height * 70 / 100; y < shot.height * 82 / 100; ++y)
        for (unsigned x = shot.width * 35 / 100; x < shot.width * 65 / 100; ++x, ++n)
            for (unsigned c = 0; c < 3; ++c)
                sum[c] += shot.rgb[((size_t)y * shot.width + x) * 3 + c];
    if (!n)
        return ::testing::AssertionFailure() << "no picture";
    const double r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
    if (g > r + 10 && g > b + 10 && g < 200)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the ground under the feet is " << r << ", " << g << ", " << b;
}

// The login as a user types it into the login screen of `window`: the pointer over the window
// (the keyboard follows it), the account, Tab, the password and Enter.
inline void JourneyTypeLogin(XvfbUser& screen, const XvfbUser::Shown& window, const char* account,
                             const char* password)
{
    screen.Point(window, window.width / 2, window.height / 2);
    screen.Type(account);
    screen.Key(XK_Tab);
    screen.Type(password);
    screen.Key(XK_Return);
}
