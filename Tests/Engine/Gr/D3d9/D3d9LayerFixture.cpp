/*
 * Brings up a Direct3D 9 device on the layer for each test and checks on the way out that nothing
 * leaked and no call was misused. SetUp picks the pbuffer surface, resets the layer, creates the
 * device and notes the misuse count; TearDown compares that count, releases the device before the
 * interface and expects no live objects. In between, a test can fill a texture with SceneTexture,
 * draw, and fetch the picture with ReadBack. Both helpers swap red and blue, because Direct3D
 * keeps these 32-bit formats as B, G, R in memory.
 */
#include "Tests/Engine/Gr/D3d9/D3d9LayerFixture.h"

#include "Engine/Gr/Gles3/Gles3.h"
#include "Tests/Support/Gles/GlesScenes.h"

#include <cstring>

void D3d9LayerTest::SetUp()
{
    GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
    D3d9LayerResetForTests();
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    D3DPRESENT_PARAMETERS params = Params();
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &m_device),
              D3D_OK);
    // Taken after the device exists, so TearDown judges just the calls made from here on.
    m_misuseBefore = D3d9LayerMisuseCount();
}

void D3d9LayerTest::TearDown()
{
    if (!m_expectMisuse)
    {
        EXPECT_EQ(D3d9LayerMisuseCount(), m_misuseBefore) << "the test misused the layer";
    }
    // TearDown also runs when an assertion in SetUp failed, so either pointer may still be null.
    if (m_device)
    {
        EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d)
    {
        EXPECT_EQ(m_d3d->Release(), 0u);
    }
    EXPECT_EQ(D3d9LayerLiveObjects(), 0u);
    D3d9LayerResetForTests();
}

D3DPRESENT_PARAMETERS D3d9LayerTest::Params() const
{
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

RgbImage D3d9LayerTest::ReadBack()
{
    RgbImage image;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    // EXPECT is used throughout because the ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source,
    // hence the description of the back buffer.
    EXPECT_EQ(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                    D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    EXPECT_EQ(m_device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    image.width = desc.Width;
    image.height = desc.Height;
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x)
        {
            // Rows are Pitch bytes apart, which may be more than 4 * Width, so the address is
            // worked out per row. The bytes lie as B, G, R, X; taking 2, 1, 0 gives RGB.
            const uint8_t* p = (const uint8_t*)locked.pBits + (size_t)y * locked.Pitch + 4 * x;
            image.rgb.insert(image.rgb.end(), {p[2], p[1], p[0]});
        }
    copy->UnlockRect();
    copy->Release();
    back->Release();
    return image;
}

IDirect3DTexture9* D3d9LayerTest::SceneTexture()
{
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(m_device->CreateTexture(GLES_SCENE_TEXTURE, GLES_SCENE_TEXTURE, 1, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const std::vector<uint8_t> texels = GlesSceneTexels();
    for (unsigned y = 0; y < GLES_SCENE_TEXTURE; ++y)
        for (unsigned x = 0; x < GLES_SCENE_TEXTURE; ++x)
        {
            const uint8_t* rgba = &texels[4 * (y * GLES_SCENE_TEXTURE + x)];
            uint8_t* bgra = (uint8_t*)locked.pBits + (size_t)y * locked.Pitch + 4 * x;
            bgra[0] = rgba[2];
            bgra[1] = rgba[1];
            bgra[2] = rgba[0];
            bgra[3] = rgba[3];
        }
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    return texture;
}
