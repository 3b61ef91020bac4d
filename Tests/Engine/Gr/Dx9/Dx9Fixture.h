// A device of the Direct3D 9 back end on the Direct3D 9 layer, drawing into a pbuffer: the fake
// core of the OpenGL ES 3 back end's tests (GlesFixture.h) with textures offered as A8R8G8B8, the
// commands sent through Dx9DdiExecute. Every test ends with no misuse reported by the layer (unless
// it expects some) and no object of the layer left alive.
#pragma once

#include "Engine/Gr/D3d9/D3d9Layer.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

class Dx9DeviceTest : public GlesDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    unsigned Execute(uint32_t bytes, const void* records) override
    {
        return Dx9DdiExecute(0, bytes, records);
    }

    bool m_expectMisuse = false;
};
