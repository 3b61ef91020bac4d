// A device of the Direct3D 9 layer on a pbuffer of the surfaceless platform, with helpers that
// draw the plain scenes of the OpenGL ES back end's golden pictures straight through the layer.
#pragma once

#include "Engine/Gr/D3d9/D3d9Layer.h"

#include "Tests/Support/Png.h"

#include <gtest/gtest.h>
#include <vector>

class D3d9LayerTest : public testing::Test
{
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    void SetUp() override;
    void TearDown() override;
    // A windowed device of kWidth x kHeight with a D24S8 depth buffer.
    D3DPRESENT_PARAMETERS Params() const;
    // The back buffer read back as RGB, top row first.
    RgbImage ReadBack();
    // The scene texture (GlesScenes.h) as an A8R8G8B8 managed texture.
    IDirect3DTexture9* SceneTexture();

    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    unsigned m_misuseBefore = 0;
    bool m_expectMisuse = false;
};
