// What the agent-view GLES tests stand on: a fixture with an OpenGL ES 3 device of the picture's
// size, an archive and the shadow tests' empty map (AvShadowWorld.h), and the ground under the map
// overlays: flat at z = 0, a quad's ground two triangles over its corners, a circle's the square
// around it (its texture draws the round shape), no props. Header-only.
#pragma once

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Map/Overlay/MapOverlay.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesModel.h"
#include "Tests/Vy/AgentView/AvShadowWorld.h"

class AvGlesSceneTest : public GrGlesModelTest
{
protected:
    // From the test's SetUp, after GrGlesModelTest's.
    void StartScene(unsigned width, unsigned height)
    {
        OpenModelDevice(width, height);
        if (HasFatalFailure())
            return;
        m_map = AvShadowWorldStart();
        ASSERT_TRUE(m_map);
    }
    // From the test's TearDown, last: ends GrGlesModelTest too.
    void EndScene()
    {
        AvShadowWorldEnd(m_map);
        GrGlesModelTest::TearDown();
    }

    MapData* m_map = nullptr;
};

inline bool AvFlatQuad(void*, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* checksum)
{
    const Vec3 v[6] = {{corners[0].x, corners[0].y, 0}, {corners[1].x, corners[1].y, 0},
                       {corners[2].x, corners[2].y, 0}, {corners[0].x, corners[0].y, 0},
                       {corners[2].x, corners[2].y, 0}, {corners[3].x, corners[3].y, 0}};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreate(6, 1, v, 6, indices, 0);
    ++*checksum;
    return true;
}

inline bool AvFlatCircle(void* user, const Circle& c, HGrGeoset* geoset, uint32_t* checksum)
{
    // In the order the overlay gives a quad's corners (the winding the ground's faces keep).
    const Vec2 corners[4] = {{c.x - c.radius, c.y - c.radius}, {c.x - c.radius, c.y + c.radius},
                             {c.x + c.radius, c.y + c.radius}, {c.x + c.radius, c.y - c.radius}};
    return AvFlatQuad(user, corners, geoset, checksum);
}

inline bool AvFlatProp(void*, const MapOverlayPosition&, float, HGrGeoset*, uint32_t*)
{
    return false;
}

inline MapOverlayBuilders AvFlatGroundBuilders()
{
    return {nullptr, AvFlatProp, AvFlatCircle, AvFlatQuad};
}
