// The layer draws the plain scenes of the OpenGL ES back end's golden pictures (drawn by a
// reference program with raw GLES, scripts/make-gles-goldens) through its interface alone: each
// channel within 2, at most 0.5 % of the pixels beyond.
#include "Tests/Engine/Gr/D3d9/D3d9LayerFixture.h"

#include "Tests/Support/Gles/GlesScenes.h"
#include "Tests/Support/Gr/D3dTokens.h"

#include <cstring>
#include <string>

namespace
{

using namespace d3dtok;

// vs_2_0: oPos = v0, oT0 = v1; ps_2_0: oC0 = texld(t0, s0).
const std::vector<uint32_t> s_layerVs = {0xFFFE0200,  I2(31, 2), 0x80000000u, D(1, 0), I2(31, 2),
                                         0x80000005u, D(1, 1),   I2(1, 2),    D(4, 0), S(1, 0),
                                         I2(1, 2),    D(6, 0),   S(1, 1),     0xFFFF};
// The word 2u << 27 declares s0 as a two-dimensional sampler. In ps_2_0 texld must write a
// temporary register, so the texel goes to r0 first and a mov then copies it to oC0.
const std::vector<uint32_t> s_layerPs = {
    0xFFFF0200, I2(31, 2), 0x80000000u, D(3, 0), I2(31, 2), 0x80000000u | 2u << 27,
    D(10, 0),   I2(66, 3), D(0, 0),     S(3, 0), S(10, 0),  I2(1, 2),
    D(8, 0),    S(0, 0),   0xFFFF};

std::string IGolden(unsigned scene)
{
    return std::string(VY_GLES_GOLDEN_DIR) + "/" + GlesSceneFile(scene);
}

} // namespace

// Builds the quad by hand from the shared scene data, draws it with the two token shaders and
// compares the back buffer with the golden picture. The vertex shader passes positions through
// unchanged, so the vertices must already be in clip space.
TEST_F(D3d9LayerTest, TranslatedShadersDrawTheTexturedQuadOfTheReference)
{
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(s_layerVs.data(), &vs), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(s_layerPs.data(), &ps), D3D_OK);
    IDirect3DTexture9* texture = SceneTexture();
    const std::vector<float> vertices = GlesSceneVertices();
    const std::vector<uint16_t> indices = GlesSceneIndices();
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer((uint32_t)vertices.size() * 4, D3DUSAGE_WRITEONLY, 0,
                                           D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer((uint32_t)indices.size() * 2, D3DUSAGE_WRITEONLY,
                                          D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer, so the copy below may fill it to its end.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, vertices.data(), vertices.size() * 4);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();

    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ASSERT_EQ(
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, GLES_SCENE_CLEAR, 1.0f, 0),
        D3D_OK);
    // 0x100 stands for one set of texture coordinates. Position (3 floats) and coordinates (2
    // floats) make 5 * 4 = 20 bytes, the stride given to SetStreamSource below; the two must
    // change together.
    m_device->SetFVF(D3DFVF_XYZ | 0x100);
    m_device->SetVertexShader(vs);
    m_device->SetPixelShader(ps);
    m_device->SetTexture(0, texture);
    m_device->SetStreamSource(0, vb, 0, 20);
    m_device->SetIndices(ib);
    // Two triangles over 4 vertices read 2 * 3 = 6 indices, starting at index 0.
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_TRUE(
        ImageMatchesGolden(ReadBack(), IGolden(GLES_SCENE_TEXTURED), "LayerTexturedQuad.png"));

    // Everything is unbound before it is released, so that the releases below can be the last ones
    // and must return 0.
    m_device->SetTexture(0, nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    m_device->SetVertexShader(nullptr);
    m_device->SetPixelShader(nullptr);
    // The cast gives the three pointers one common type for the list. Shaders do not derive from
    // IDirect3DResource9 and are therefore released on their own.
    for (auto* object :
         {(IDirect3DResource9*)texture, (IDirect3DResource9*)vb, (IDirect3DResource9*)ib})
        EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(ps->Release(), 0u);
}
