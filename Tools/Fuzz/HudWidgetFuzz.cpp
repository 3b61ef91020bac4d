// libFuzzer target of the HUD's widgets: the input is a script of operations that feed them what
// a game session may bring: stack quantities and key codes into the item image's digits and cells,
// effect strips of any size and icon count, effect durations and frame times into the blinking,
// floater tracks, skill-bar spaces, and skills, hot keys, copies and agent ids into the placing of
// skills on a fake bar. Every answer must stay in its range: digits 0-9, at most four of them,
// finite non-negative sizes, hot keys and skills the tables know.
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Hud/GmEffectFloater.h"
#include "Vy/Ui/Hud/GmEffectGeometry.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

struct IHudReader : FuzzBytes
{
    // A frame size or time: finite, from 0 to about 4096 in steps of 1/16.
    float Size() { return (float)(Word() & 0xFFFF) / 16.0f; }
};

void ICheck(bool ok)
{
    if (!ok)
        abort();
}

void ICheckSize(float v)
{
    ICheck(std::isfinite(v) && v >= 0);
}

struct IHudBar
{
    uint32_t skills[8];
    uint32_t copies[8];
    uint32_t owned;
    uint32_t controlled;
    uint32_t hero;
    bool unlocked;
};

IHudBar s_bar;

const GmSkBarWorld HUD_FUZZ_WORLD = {
    [] { return (uint32_t)MISSION_MAP_OUTPOST; },
    [] { return s_bar.controlled; },
    [](uint32_t agent) { return agent == s_bar.hero; },
    [](uint32_t, unsigned k, uint32_t* skill, uint32_t* copy) {
        ICheck(k < 8);
        *skill = s_bar.skills[k];
        *copy = s_bar.copies[k];
    },
    [](uint32_t, unsigned k, uint32_t skill, uint32_t copy) {
        ICheck(k < 8 && skill < SKILLS && copy < 32);
        s_bar.skills[k] = skill;
        s_bar.copies[k] = copy;
    },
    [](uint32_t, unsigned a, unsigned b) { ICheck(a < 8 && b < 8); },
    [](uint32_t) { return s_bar.owned; },
    [](uint32_t) { return s_bar.unlocked; },
};

void IDigits(IHudReader& in)
{
    uint8_t digits[4] = {};
    const uint32_t count = in.Word() >> (in.Byte() & 31);
    const unsigned n = GmItemImageDigits(count, digits);
    ICheck(n <= 4);
    for (unsigned i = 0; i < n; ++i)
        ICheck(digits[i] <= 9);
    const int cell = GmItemImageKeyCell(in.Word());
    ICheck(cell >= -1 && cell < 25);
    GmItemImageTint(in.Word());
    const uint32_t flags = in.Word();
    const int background = GmItemImageBackgroundCell(flags);
    ICheck(background >= -1 && background < 4);
    ICheck(GmItemImageOverlayCell(flags) < 4);
}

void IStrip(IHudReader& in)
{
    const float w = in.Size(), h = in.Size(), limit = 1 + in.Size();
    const unsigned n = in.Byte();
    const Vec2 size = GmEffectMeasureIcons(w, h, limit, n);
    ICheckSize(size.x);
    ICheckSize(size.y);
    std::vector<Rect> rects;
    GmEffectLayoutIcons(w, h, limit, in.Byte() & 7, n, &rects);
    ICheck(rects.size() == n);
    for (const Rect& r : rects)
        ICheck(std::isfinite(r.x0) && std::isfinite(r.y1) && r.x1 >= r.x0 && r.y1 >= r.y0);
}

void IBlink(IHudReader& in)
{
    GmEffectBlink blink;
    for (unsigned steps = in.Byte(); steps-- && in.More();)
    {
        if (in.Byte() & 1)
            blink.Start(in.Size() * 4);
        else
            blink.Tick(in.Size() / 64);
        ICheck(blink.opacity == 1.0f || blink.opacity == 0.25f);
        ICheck(std::isfinite(blink.nextBlink));
    }
}

void IFloater(IHudReader& in)
{
    GmFloaterKey keys[8];
    const unsigned count = 1 + (in.Byte() & 7);
    for (unsigned i = 0; i < count; ++i)
        keys[i] = {in.Size() / 64, in.Byte(), in.Size() - 2048};
    GmFloaterTrack track;
    track.Load(keys, count);
    ICheckSize(track.Length());
    for (int probe = 0; probe < 4; ++probe)
        ICheck(std::isfinite(track.Evaluate(in.Size() / 64).x));
}

void IGrid(IHudReader& in)
{
    const uint8_t flags = in.Byte();
    const float w = in.Size(), h = in.Size();
    const GmSkBarGrid grid = GmSkBarCalcGrid(w, h, flags & 1, flags & 2);
    ICheck(grid.columns * grid.rows == 8);
    ICheckSize(grid.cell);
    Rect rects[8];
    GmSkBarSlotRects(grid, h, flags & 2, rects);
    for (const Rect& r : rects)
        ICheck(std::isfinite(r.x0) && std::isfinite(r.y0) && r.x1 >= r.x0);
}

void IPlace(IHudReader& in)
{
    for (unsigned k = 0; k < 8; ++k)
    {
        s_bar.skills[k] = in.Word() % (SKILLS + 3); // a few past the table, as a server may send
        s_bar.copies[k] = in.Byte() & 15;
    }
    s_bar.owned = in.Byte() & 15;
    s_bar.controlled = in.Byte() & 3;
    s_bar.hero = in.Byte() & 3;
    s_bar.unlocked = in.Byte() & 1;
    const uint32_t agent = in.Byte() & 3;
    const unsigned hotKey = in.Byte() % 10; // 8 and 9 are no hot keys
    const uint32_t skill = in.Word() % (SKILLS + 8);
    GmSkSlotPlaceSkill(agent, hotKey, skill);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_started = [] {
        ConstStartup();
        GmSkSetWorld(&HUD_FUZZ_WORLD);
        return true;
    }();
    (void)s_started;
    IHudReader in{{data, size}};
    while (in.More())
        switch (in.Byte() % 6)
        {
            case 0: IDigits(in); break;
            case 1: IStrip(in); break;
            case 2: IBlink(in); break;
            case 3: IFloater(in); break;
            case 4: IGrid(in); break;
            default: IPlace(in); break;
        }
    return 0;
}
