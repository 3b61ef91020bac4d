// Harness of the map layers' tests: the interface fixture on the recording back end, a frame for
// the layer's viewport (200 x 200), and a fake game: mission 7 whose area is the map rectangle
// (0, 0)-(64, 64), its world rectangle 6144 world units square (96 a map unit), an explored grid
// the test sets, and the map zoom.
#pragma once

#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Map/GmMapViewport.h"
#include "Vy/Ui/Map/View/GmMapView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace maptest
{

struct ILayerGame
{
    GmMapMissionRow row{};
    bool observer = false;
    uint32_t missionFlags = 0;
    uint32_t mapKind = MISSION_MAP_GAME;
    float zoom = 1;
    CharMapDims dims{0, 0};
    std::vector<uint32_t> bits;
    std::vector<uint32_t> visited{1u << 7}; // mission 7
    std::optional<GuildCliLocation> owner;  // the alliance holding the location of its key
};
inline ILayerGame* s_layerGame = nullptr;

inline const GmMapWorld kLayerGame = {
    [](uint32_t mission, GmMapMissionRow* out) {
        *out = s_layerGame->row;
        return mission == 7;
    },
    [](unsigned) -> uint32_t { return MISSIONS; },
    [] { return s_layerGame->mapKind; },
    []() -> uint32_t { return 1; },
    []() -> uint32_t { return 7; },
    [] { return s_layerGame->missionFlags; },
    [] { return s_layerGame->observer; },
    [] { return CharBitSet{s_layerGame->visited.data(), (unsigned)s_layerGame->visited.size()}; },
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return 0; },
    [] { return s_layerGame->dims; },
    [] { return CharBitSet{s_layerGame->bits.data(), (unsigned)s_layerGame->bits.size()}; },
    [] { return Rect{0, 0, 6144, 6144}; },
    [](uint32_t key) -> const GuildCliLocation* {
        return s_layerGame->owner && s_layerGame->owner->key == key ? &*s_layerGame->owner : nullptr;
    },
};

// A map view without chunk tile files and drawing nothing: for tests of the frames, not the picture.
inline const MapChunkFiles kNoChunkFiles = {
    [](uint32_t, uint32_t, uint32_t) -> void* { return nullptr; },
    [](void*) { return true; },
    [](void*) { return HGrTexture(); },
    [](void*) {},
    [](HGrMaterial) { return true; },
    [] { return MapExploredGrid{nullptr, 0, 0, 0}; },
};
inline const GmMapViewEnv kNoChunksEnv = {&kNoChunkFiles, nullptr, [](unsigned, const HGrModel*) {}};

inline const GmMapViewWorld kLayerView = {
    [] { return s_layerGame->zoom; },
    [](float zoom) { s_layerGame->zoom = zoom; },
    [](uint32_t) { return GmMapRect{0, 0, 64, 64}; },
    [](Vec2*) { return false; },
    []() -> uint32_t { return 0; },
    [](uint32_t, CharMarker*) { return 0; },
    [](uint32_t) { return Rect{0, 0, 200, 200}; },
};

class MapLayerFixture : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_layerGame = &m_game;
        m_game.row.world = 1;
        m_game.row.successor = MISSIONS;
        m_game.row.gameRect = {0, 0, 64, 64};
        GmMapSetWorld(&kLayerGame);
        GmMapViewportSetWorld(&kLayerView);
        m_frame = At(FrameDefProc, {0, 0, 200, 200});
        InContext([this] {
            m_viewport = std::make_unique<GmMapViewportZoomable>(m_frame);
            m_viewport->SetFrameSize(200, 200);
            m_viewport->SetCenter({32, 32}, true);
        });
    }
    void TearDown() override
    {
        InContext([this] { m_viewport.reset(); });
        GmMapViewportSetWorld(nullptr);
        GmMapSetWorld(nullptr);
        s_layerGame = nullptr;
        UiFixture::TearDown();
    }
    // Runs in the interface context at the next step, and steps.
    void InContext(const std::function<void()>& run)
    {
        evtest::IRunInContext(run);
        Step();
    }
    ILayerGame& ViewFake() { return m_game; }
    GmMapViewport& Viewport() { return *m_viewport; }
    // Cells of 32 map units, row by row.
    void SetExplored(uint32_t x, uint32_t y, const std::vector<bool>& cells)
    {
        m_game.dims = {x, y};
        m_game.bits.assign((cells.size() + 31) / 32, 0);
        for (size_t k = 0; k < cells.size(); ++k)
            if (cells[k])
                m_game.bits[k / 32] |= 1u << (k % 32);
    }
    // The frame point (-1..1, y up) over a map point, at the viewport's centre and zoom.
    Vec2 FramePointOf(Vec2 map) const
    {
        const float half = 100 / m_game.zoom;
        const Vec2 c = m_viewport->Center();
        return {(map.x - c.x) / half, -(map.y - c.y) / half};
    }

    ILayerGame m_game;
    unsigned m_frame = 0;
    std::unique_ptr<GmMapViewport> m_viewport;
};

} // namespace maptest
