// What a user of the client's game window looks for in its pictures and in the realm's log: the
// window buttons in the corner, a scene rather than a few flat boxes, grass under the player's
// feet, a name on a card, a line of the realm's log. Shared by the journey test and the journey
// benchmark.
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
#include <cmath>
#include <cstdlib>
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

// The font's drawings (Tools/FntBuiltin/glyphs.txt): for each character 33 to 126 its line, then
// up to 9 rows of '#' ink and '.' (7 above the baseline, 2 below); lines starting "# " are
// comments. Empty when the file cannot be read.
inline std::vector<std::vector<std::string>> JourneyReadGlyphs(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(path);
    for (size_t at = 0; at < text.size();)
    {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.rfind("# ", 0) != 0)
            lines.push_back(line);
        at = end + 1;
    }
    std::vector<std::vector<std::string>> glyphs(127);
    size_t at = 0;
    for (int code = 33; code < 127; ++code)
    {
        if (at >= lines.size() || lines[at] != std::string(1, (char)code))
            return {};
        ++at;
        auto& rows = glyphs[(size_t)code];
        while (at < lines.size() && rows.size() < 9 && lines[at].find_first_not_of("#.") == std::string::npos &&
               (rows.empty() || lines[at].size() == rows[0].size()))
            rows.push_back(lines[at++]);
    }
    return glyphs;
}

// How alike a line of ink in a picture is to `name` drawn with the font's drawings: the
// drawings side by side (one empty column between letters, `space` for a space) stretched over
// the ink's box, each pixel the share of it that is ink, against the picture's darkest channel
// there; the normalised cross-correlation (1: the same picture up to brightness).
inline double JourneyInkLikeName(const RgbImage& shot, const JourneyBox& box,
                                 const std::vector<std::vector<std::string>>& glyphs, const std::string& name,
                                 unsigned space)
{
    std::vector<std::vector<int>> columns; // ink of each drawing column, top row first
    size_t rows = 7;
    for (char c : name)
        if (c > 32 && (unsigned char)c < 127)
            rows = std::max(rows, glyphs[(size_t)c].size());
    for (size_t k = 0; k < name.size(); ++k)
    {
        const char c = name[k];
        if (c == ' ' || (unsigned char)c > 126 || glyphs[(size_t)c].empty())
        {
            columns.insert(columns.end(), space, std::vector<int>(rows, 0));
            continue;
        }
        if (k && name[k - 1] != ' ')
            columns.emplace_back(rows, 0);
        const auto& g = glyphs[(size_t)c];
        for (size_t x = 0; x < g[0].size(); ++x)
        {
            std::vector<int> column(rows, 0);
            for (size_t y = 0; y < g.size(); ++y)
                column[y] = g[y][x] == '#';
            columns.push_back(column);
        }
    }
    const int w = box.Width(), h = box.Height();
    if (columns.empty() || w <= 0 || h <= 0)
        return 0;
    const double sx = (double)columns.size() / w, sy = (double)rows / h;
    std::vector<double> want, got;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            double ink = 0;
            for (size_t gx = (size_t)x0; gx < columns.size() && (double)gx < x1; ++gx)
                for (size_t gy = (size_t)y0; gy < rows && (double)gy < y1; ++gy)
                    ink += (std::min(x1, gx + 1.0) - std::max(x0, (double)gx)) *
                           (std::min(y1, gy + 1.0) - std::max(y0, (double)gy)) * columns[gx][gy];
            want.push_back(ink / (sx * sy));
            const uint8_t* p = &shot.rgb[((size_t)(box.y0 + y) * shot.width + (size_t)(box.x0 + x)) * 3];
            got.push_back(std::min({p[0], p[1], p[2]}) / 255.0);
        }
    double mw = 0, mg = 0;
    for (size_t i = 0; i < want.size(); ++i)
        mw += want[i], mg += got[i];
    mw /= (double)want.size();
    mg /= (double)got.size();
    double num = 0, dw = 0, dg = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        num += (want[i] - mw) * (got[i] - mg);
        dw += (want[i] - mw) * (want[i] - mw);
        dg += (got[i] - mg) * (got[i] - mg);
    }
    return dw > 0 && dg > 0 ? num / std::sqrt(dw * dg) : 0;
}

// Character selection's first card carries `name` as its caption, read from the picture: the
// cards' captions are the white lines (every channel 200 or more) between three quarters and
// nine tenths of the height, one from the next 16 or more empty columns apart; the leftmost, its
// box where every channel is at least 128, must look more like `name` in the font's drawings
// than like any of `others` (the realm's other characters), and like it at all (0.4). The
// captions are small (about ten pixels high): this tells names apart, not single letters.
inline ::testing::AssertionResult JourneyFirstCardReads(const RgbImage& shot, const std::string& glyphsPath,
                                                        const std::string& name,
                                                        const std::vector<std::string>& others)
{
    const auto glyphs = JourneyReadGlyphs(glyphsPath);
    if (glyphs.empty())
        return ::testing::AssertionFailure() << "cannot read the font's drawings " << glyphsPath;
    const auto at = [&](int x, int y, int least) {
        const uint8_t* p = &shot.rgb[((size_t)y * shot.width + (size_t)x) * 3];
        return std::min({p[0], p[1], p[2]}) >= least;
    };
    const int top = (int)shot.height * 3 / 4, bottom = (int)shot.height * 9 / 10, width = (int)shot.width;
    // The leftmost caption's columns and rows of white.
    JourneyBox caption;
    int gapFrom = -1;
    for (int x = 0; x < width; ++x)
    {
        bool ink = false;
        for (int y = top; y < bottom; ++y)
            if (at(x, y, 200))
            {
                ink = true;
                caption.y0 = std::min(caption.y0, y);
                caption.y1 = std::max(caption.y1, y + 1);
            }
        if (ink)
        {
            caption.x0 = std::min(caption.x0, x);
            caption.x1 = x + 1;
            gapFrom = -1;
        }
        else if (!caption.Empty() && (gapFrom < 0 ? (gapFrom = x) : gapFrom) + 16 <= x)
            break;
    }
    if (caption.Empty())
        return ::testing::AssertionFailure() << "no caption shows on the cards";
    // Its box with the letters' softened edges.
    JourneyBox box;
    for (int y = std::max(top, caption.y0 - 3); y < std::min(bottom, caption.y1 + 3); ++y)
        for (int x = std::max(0, caption.x0 - 3); x < std::min(width, caption.x1 + 3); ++x)
            if (at(x, y, 128))
            {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
    const auto like = [&](const std::string& candidate) {
        double best = -1;
        for (unsigned space = 2; space <= 4; ++space)
            best = std::max(best, JourneyInkLikeName(shot, box, glyphs, candidate, space));
        return best;
    };
    const double mine = like(name);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (mine < 0.4)
        result = ::testing::AssertionFailure();
    for (const std::string& other : others)
        if (like(other) >= mine)
            result = ::testing::AssertionFailure();
    result << "the first card's caption (" << box.x0 << ", " << box.y0 << ", " << box.Width() << " x "
           << box.Height() << ") looks like \"" << name << "\" by " << mine;
    for (const std::string& other : others)
        result << ", like \"" << other << "\" by " << like(other);
    return result;
}

// How alike the ink in `box` is to `text` in the font's drawings, the best over the widths of a
// space.
inline double JourneyInkLike(const RgbImage& shot, const JourneyBox& box,
                             const std::vector<std::vector<std::string>>& glyphs, const std::string& text)
{
    double best = -1;
    for (unsigned space = 2; space <= 4; ++space)
        best = std::max(best, JourneyInkLikeName(shot, box, glyphs, text, space));
    return best;
}

// One of `lines` (boxes of ink in `shot`) reads `text`: it looks like it in the font's drawings
// (0.4 at least) and more than like any of `others` (lines that could show there instead).
inline ::testing::AssertionResult JourneyALineReads(const RgbImage& shot, const std::vector<JourneyBox>& lines,
                                                    const std::vector<std::vector<std::string>>& glyphs,
                                                    const std::string& text, const std::vector<std::string>& others)
{
    std::string seen;
    for (const JourneyBox& line : lines)
    {
        const double like = JourneyInkLike(shot, line, glyphs, text);
        seen += " (" + std::to_string(line.x0) + ", " + std::to_string(line.y0) + ") " + std::to_string(like);
        bool best = like >= 0.4;
        for (const std::string& other : others)
            best = best && JourneyInkLike(shot, line, glyphs, other) < like;
        if (best)
            return ::testing::AssertionSuccess() << "\"" << text << "\" reads at (" << line.x0 << ", " << line.y0
                                                 << ") by " << like;
    }
    return ::testing::AssertionFailure() << "no line reads \"" << text << "\" among " << lines.size() << ":" << seen;
}

// The lines of ink in the part of `shot` from x0 to x1 and y0 to y1 (pixels `ink` picks): rows
// with ink joined where they are at most three rows apart, each as the box of its ink.
template <typename Ink>
std::vector<JourneyBox> JourneyInkLines(const RgbImage& shot, int x0, int y0, int x1, int y1, const Ink& ink)
{
    std::vector<JourneyBox> lines;
    JourneyBox line;
    int lastInk = -10;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            if (!ink(&shot.rgb[((size_t)y * shot.width + (size_t)x) * 3]))
                continue;
            if (y - lastInk > 4 && !line.Empty())
            {
                lines.push_back(line);
                line = {};
            }
            lastInk = y;
            line.x0 = std::min(line.x0, x);
            line.x1 = std::max(line.x1, x + 1);
            line.y0 = std::min(line.y0, y);
            line.y1 = std::max(line.y1, y + 1);
        }
    if (!line.Empty())
        lines.push_back(line);
    return lines;
}

// The interface's own ink in pictures of the window taken in turn with the interface shown and
// hidden (Ctrl+Shift+H): a pixel is the interface's where every shown picture stays within 16 of
// each channel of the first (the interface holds still while the world behind it may move) and
// every hidden picture differs from it by 32 or more in a channel (the world alone there looks
// otherwise). It keeps its colour from the first shown picture; every other pixel is black. A
// world that holds still shows nothing, nor one that moves unless it comes back to the same
// look in every shown picture and away from it in every hidden one. Without a hidden picture, or
// with pictures of another size than the first, it is all black.
inline RgbImage JourneyInterfaceInk(const std::vector<RgbImage>& shown, const std::vector<RgbImage>& hidden)
{
    if (shown.empty())
        return {};
    const RgbImage& first = shown[0];
    RgbImage ink{first.width, first.height, std::vector<uint8_t>(first.rgb.size(), 0)};
    for (const auto* pictures : {&shown, &hidden})
        for (const RgbImage& picture : *pictures)
            if (picture.width != first.width || picture.height != first.height ||
                picture.rgb.size() != first.rgb.size())
                return ink;
    const auto apart = [&](const RgbImage& picture, size_t i)
    {
        int most = 0;
        for (size_t c = i; c < i + 3; ++c)
            most = std::max(most, std::abs((int)first.rgb[c] - (int)picture.rgb[c]));
        return most;
    };
    for (size_t i = 0; i + 2 < first.rgb.size(); i += 3)
    {
        bool own = true;
        for (size_t k = 1; own && k < shown.size(); ++k)
            own = apart(shown[k], i) <= 16;
        for (size_t k = 0; own && k < hidden.size(); ++k)
            own = apart(hidden[k], i) >= 32;
        if (own && !hidden.empty())
            std::copy(&first.rgb[i], &first.rgb[i + 3], &ink.rgb[i]);
    }
    return ink;
}

// The chat log's lines in a picture of the interface's own ink (JourneyInterfaceInk): light ink
// (every channel 110 or more; the newest lines are light grey and fade as they age) in the
// window's bottom left, left of two fifths of the width, from three quarters to eleven twelfths
// of the height (above the edit line). In a picture of the whole window the world behind the log
// would count where it is light (a grey wolf standing there).
inline std::vector<JourneyBox> JourneyChatLogLines(const RgbImage& shot)
{
    return JourneyInkLines(shot, 0, (int)shot.height * 3 / 4, (int)shot.width * 2 / 5, (int)shot.height * 11 / 12,
                           [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) >= 110; });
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
