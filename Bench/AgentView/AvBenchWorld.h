// The agent-view benchmarks' fake world: agents standing and walking where the benchmark puts them
// (index = agent id), over the ground the benchmark gives, inside its map rectangle, with every
// visibility cell lit or none. The benchmark fills BenchAgents(), then installs
// BenchWorld(shape) with AvWorldSetForTests.
#pragma once

#include "Engine/Map/MapData.h"
#include "Vy/AgentView/AvWorld.h"

#include <vector>

namespace avbench
{

struct BenchAgent
{
    float x, y;
    Vec2 velocity;
};

struct BenchWorldShape
{
    float (*ground)(float x, float y); // altitude (z) at a point
    Rect rect;
    bool allVisible; // every visibility cell lit, else no visibility bits
};

inline std::vector<BenchAgent>& BenchAgents()
{
    static std::vector<BenchAgent> s_agents;
    return s_agents;
}

// Every bit of the visibility bitmap set.
inline const uint32_t* BenchAllVisible()
{
    static const std::vector<uint32_t> s_bits(4096, 0xFFFFFFFFu);
    return s_bits.data();
}

inline const AvWorld* BenchWorld(const BenchWorldShape& shape)
{
    static BenchWorldShape s_shape;
    s_shape = shape;
    static const AvWorld s_world = {
        [](uint32_t agent, float* x, float* y, uint32_t* plane) {
            *x = BenchAgents()[agent].x;
            *y = BenchAgents()[agent].y;
            *plane = 0;
        },
        [](uint32_t) { return Vec2{1, 0}; },
        [](uint32_t agent) { return BenchAgents()[agent].velocity; },
        [](uint32_t agent) { return agent < BenchAgents().size(); },
        [](const MapPoint& p, float, float* altitude, Vec3* normal) {
            *altitude = s_shape.ground(p.x, p.y);
            if (normal)
                *normal = {0, 0, -1};
            return true;
        },
        [](const MapPoint& p, float) { return s_shape.ground(p.x, p.y); },
        [](const Vec3&, const Vec3&, float*) { return false; },
        []() { return s_shape.rect; },
        [](unsigned, unsigned) -> const uint32_t* { return s_shape.allVisible ? BenchAllVisible() : nullptr; },
        []() { return -1000.0f; },
        [](const Vec2&, const Vec2&, TArray<Vec3>*) { return false; },
        [](const MapPoint&) { return 0u; },
        []() { return 0u; }, // no kind of water: no splash or wake
    };
    return &s_world;
}

} // namespace avbench
