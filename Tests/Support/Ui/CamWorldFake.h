// A fake world for the game camera: a height field (flat, a ramp or anything the test sets) on a
// map rectangle, its terrain profile and 96-unit height grid made from that field, an optional
// sight wall, and agents that stand where the test puts them. Install with Install(), and the
// destructor restores the real world.
#pragma once

#include "Engine/Map/Services/MapTileGrid.h"
#include "Vy/Ui/Camera/GmCamWorld.h"
#include "Vy/Ui/Camera/GmWalk.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct CamWorldFake
{
    struct Agent
    {
        Vec3 position;
        Vec2 direction;
        float height = 100;
        uint32_t team = 0;
        uint32_t kindMask = 0x08;
        uint32_t viewFlags = 0;
        uint32_t stat = 0;
        uint8_t alpha = 255;
    };

    // z of the ground at (x, y); flat at 0 unless a test sets it.
    std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
    // A wall x = wallX blocks sight lines that cross it (none when NaN).
    float wallX = NAN;
    // A profile the test gives exactly, instead of one sampled from the ground.
    std::vector<Vec3> profile;
    bool useProfile = false;
    Rect rect = {-3072, -3072, 3072, 3072};
    std::map<uint32_t, Agent> agents;
    uint32_t controlled = 0;
    Vec2 heading = {1, 0};
    bool hidden = false;
    bool headingRecent = false;
    bool followsPlayer = false;
    uint32_t mission = 0;
    float randomValue = 0.75f;
    unsigned randomCalls = 0; // each call answers randomValue, then steps it on by 0.1 (mod 1)
    unsigned terrainBudget = 0;
    std::vector<std::string> chat;
    // The cinematic's camera.
    Vec3 cineEye = {0, 0, -100}, cineTarget = {100, 0, -100};
    float cineFov = 1.0f;
    uint32_t cineFlags = 0;
    std::map<uint32_t, Vec2> markers;

    MapTileGrid<float> grid;

    CamWorldFake() { s_self = this; }
    ~CamWorldFake()
    {
        GmCamWorldSetForTests(nullptr);
        grid.Free();
        s_self = nullptr;
    }

    // Fills the 96-unit height grid from `ground` (64 x 64 cells over the map rectangle) and
    // installs the table.
    void Install()
    {
        grid.Free();
        grid.Init(64, 64);
        for (uint32_t r = 0; r <= 64; ++r)
            for (uint32_t c = 0; c <= 64; ++c)
                grid.Cell(c, r) = ground(rect.x0 + 96.0f * c, rect.y1 - 96.0f * r);
        static const GmCamWorld table = {
            [](uint32_t a) { return s_self->agents.count(a) != 0; },
            [](uint32_t a) { return s_self->agents.at(a).position; },
            [](uint32_t a) { return s_self->agents.at(a).direction; },
            [](uint32_t a) { return s_self->agents.at(a).height; },
            [](uint32_t a)
            { return s_self->agents.count(a) ? s_self->agents.at(a).viewFlags : 0u; },
            [](uint32_t a) { return s_self->agents.count(a) ? s_self->agents.at(a).stat : 0u; },
            [](uint32_t a) { return s_self->agents.count(a) ? s_self->agents.at(a).team : 0u; },
            [](const Rect* r, uint32_t mask, TArray<uint32_t>* out)
            {
                for (const auto& [id, agent] : s_self->agents)
                    if ((agent.kindMask & mask) &&
                        (!r || (agent.position.x >= r->x0 && agent.position.x <= r->x1 &&
                                agent.position.y >= r->y0 && agent.position.y <= r->y1)))
                        out->Add(id);
            },
            []() { return s_self->controlled; },
            [](uint32_t a, uint8_t alpha)
            {
                if (s_self->agents.count(a))
                    s_self->agents[a].alpha = alpha;
            },
            []() { return s_self->heading; },
            [](const Vec2& d) { s_self->heading = d; },
            [](bool h) { s_self->hidden = h; },
            [](unsigned) { return s_self->headingRecent; },
            [](uint32_t m, Vec2* out)
            {
                if (!s_self->markers.count(m))
                    return false;
                *out = s_self->markers[m];
                return true;
            },
            [](const Vec2& p) { return s_self->ground(p.x, p.y); },
            [](const Vec3& a, const Vec3& b, float* fraction)
            {
                const float w = s_self->wallX;
                if (std::isnan(w) || (a.x - w) * (b.x - w) >= 0)
                    return false;
                *fraction = (w - a.x) / (b.x - a.x);
                return true;
            },
            [](const Vec2& start, const Vec2& end, TArray<Vec3>* points)
            {
                points->SetCount(0);
                if (s_self->useProfile)
                {
                    for (const Vec3& p : s_self->profile)
                        points->Add(p);
                    return points->Count() >= 2;
                }
                for (int i = 0; i <= 32; ++i)
                {
                    const float t = i / 32.0f;
                    const float x = start.x + (end.x - start.x) * t,
                                y = start.y + (end.y - start.y) * t;
                    points->Add({x, y, s_self->ground(x, y)});
                }
                return true;
            },
            []() { return s_self->rect; },
            []() {
                return MapTileRect{0, 0, 65, 65};
            },
            [](const MapTileRect& r, MapHeightCursor* cursor)
            {
                *cursor = MapHeightCursor();
                cursor->grid = &s_self->grid;
                cursor->x0 = r.x0, cursor->y0 = r.y0;
                cursor->columns = r.x1 - r.x0, cursor->rows = r.y1 - r.y0;
                return true;
            },
            [](unsigned budget) { s_self->terrainBudget = budget; },
            []() { return s_self->mission; },
            []() { return s_self->followsPlayer; },
            []()
            {
                ++s_self->randomCalls;
                const float v = s_self->randomValue;
                s_self->randomValue = std::fmod(v + 0.1f, 1.0f);
                return v;
            },
            [](float, Vec3* eye, Vec3* target, float* fov, uint32_t* flags)
            {
                *eye = s_self->cineEye, *target = s_self->cineTarget, *fov = s_self->cineFov,
                *flags = s_self->cineFlags;
            },
            [](const char* text) { s_self->chat.push_back(text); },
        };
        GmCamWorldSetForTests(&table);
    }

    Agent& AddAgent(uint32_t id, const Vec3& position, const Vec2& direction = {1, 0})
    {
        Agent& a = agents[id];
        a.position = position;
        a.direction = direction;
        return a;
    }

    static inline CamWorldFake* s_self = nullptr;
};

// The movement input with nobody to move: no controlled agent, no ground under the pointer, and
// every request to the character client dropped.
inline const GmWalkWorld& WalkWorldQuiet()
{
    static const GmWalkWorld s_world = {
        []() { return 1000u; },
        [](uint32_t) { return 0u; },
        [](uint32_t) { return false; },
        [](uint32_t) { return Vec2{0, 0}; },
        [](uint32_t) { return true; },
        []() { return Vec2{1, 0}; },
        []() { return Vec3{1, 0, 0}; },
        [](const Vec2&, Vec3*, uint32_t*) { return false; },
        [](uint32_t) { return false; },
        []() { return 45.0f; },
        [](const Vec2&, float, int, int, bool) {},
        [](const GmWalkPoint&) {},
        [](float) {},
        []() {},
        [](const Vec2&) {},
        [](const GmWalkPoint&) {},
        [](unsigned, Vec2*) { return false; },
        [](const Vec3&) {},
        [](const Vec2&) {},
    };
    return s_world;
}

// The quiet movement input of a character heading along +x under a camera looking along +y, whose
// aim directions go to `aims` (emptied first), for the tests of the stick's steering.
inline const GmWalkWorld& WalkWorldRecordingAims(std::vector<Vec2>* aims)
{
    static std::vector<Vec2>* s_aims;
    s_aims = aims;
    aims->clear();
    static const GmWalkWorld s_world = []
    {
        GmWalkWorld world = WalkWorldQuiet();
        world.heading = []() { return Vec2{1, 0}; };
        world.viewVector = []() { return Vec3{0, 1, 0}; };
        world.setAimDirection = [](const Vec2& d) { s_aims->push_back(d); };
        return world;
    }();
    return s_world;
}
