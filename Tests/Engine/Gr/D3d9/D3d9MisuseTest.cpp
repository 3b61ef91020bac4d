// Wrong calls to the layer, each answered D3DERR_INVALIDCALL with one error line naming it, as a
// debug runtime would: objects used after their last release, locks not undone, draws outside a
// scene, states out of range, resources in the wrong pool.
#include "Tests/Engine/Gr/D3d9/D3d9LayerFixture.h"

#include "Base/Rtl/Log.h"

#include <functional>
#include <string>

namespace
{

// Keeps the low byte of each UTF-16 unit, which is exact for ASCII text such as the expected
// lines. The text must end in a zero unit.
std::string INarrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

} // namespace

class D3d9MisuseTest : public D3d9LayerTest
{
protected:
    // Makes a one-level 8 x 8 texture that the caller must release, since TearDown expects no live
    // objects. The defaults give a correct managed texture; a case passes another pool or usage to
    // set up its wrong call.
    IDirect3DTexture9* Texture(uint32_t pool = D3DPOOL_MANAGED, uint32_t usage = 0)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(8, 8, 1, usage, D3DFMT_A8R8G8B8, pool, &texture, nullptr),
                  D3D_OK);
        return texture;
    }
    IDirect3DVertexBuffer9* Buffer(uint32_t bytes = 64)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        return buffer;
    }
};

// Runs a table of small calls, each of which must make exactly one mistake. A case cleans up after
// itself with correct calls, because a second mistake would raise the count by 2 and add a second
// log line.
TEST_F(D3d9MisuseTest, EveryWrongCallIsRefusedWithItsLine)
{
    // Keeps TearDown from reporting the misuse this test causes on purpose.
    m_expectMisuse = true;
    IDirect3DDevice9* d = m_device;
    struct Case
    {
        // The expected log text after the common prefix "Direct3D 9 misuse: "; it also labels a
        // failed check.
        const char* line;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"LockRect: texture used after its last release",
         [&]
         {
             IDirect3DTexture9* texture = Texture();
             // This drops the single reference, so the LockRect below reaches the layer through a
             // pointer whose object has already ended.
             texture->Release();
             D3DLOCKED_RECT locked;
             return texture->LockRect(0, &locked, nullptr, 0);
         }},
        {"LockRect: level 0 is already locked",
         [&]
         {
             IDirect3DTexture9* texture = Texture();
             D3DLOCKED_RECT locked;
             texture->LockRect(0, &locked, nullptr, 0);
             const HRESULT again = texture->LockRect(0, &locked, nullptr, 0);
             // The first lock is still in force after the refused second one, so one UnlockRect is
             // correct here and adds no misuse of its own.
             texture->UnlockRect(0);
             texture->Release();
             return again;
         }},
        {"UnlockRect: level 0 is not locked",
         [&]
         {
             IDirect3DTexture9* texture = Texture();
             const HRESULT result = texture->UnlockRect(0);
             texture->Release();
             return result;
         }},
        {"Lock: the vertex buffer is already locked",
         [&]
         {
             IDirect3DVertexBuffer9* buffer = Buffer();
             void* data = nullptr;
             buffer->Lock(0, 0, &data, 0);
             const HRESULT again = buffer->Lock(0, 0, &data, 0);
             buffer->Unlock();
             buffer->Release();
             return again;
         }},
        {"DrawPrimitive outside BeginScene/EndScene",
         [&] { return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1); }},
        {"EndScene without BeginScene", [&] { return d->EndScene(); }},
        {"BeginScene inside BeginScene/EndScene",
         [&]
         {
             d->BeginScene();
             const HRESULT again = d->BeginScene();
             d->EndScene();
             return again;
         }},
        {"Present inside BeginScene/EndScene",
         [&]
         {
             // The scene stays open across the refused Present, so EndScene is still the right
             // call to close it. An open scene left behind would upset the cases that follow.
             d->BeginScene();
             const HRESULT result = d->Present(nullptr, nullptr, 0, nullptr);
             d->EndScene();
             return result;
         }},
        {"DrawPrimitive from a locked vertex buffer",
         [&]
         {
             // D3DFVF_XYZRHW is 4 floats, 16 bytes a vertex, so 3 * 16 bytes hold the one triangle
             // drawn. With format, stream and scene in order, the lock is the one thing wrong.
             IDirect3DVertexBuffer9* buffer = Buffer(3 * 16);
             void* data = nullptr;
             buffer->Lock(0, 0, &data, 0);
             d->SetFVF(D3DFVF_XYZRHW);
             d->SetStreamSource(0, buffer, 0, 16);
             d->BeginScene();
             const HRESULT result = d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
             d->EndScene();
             // The buffer is taken off the stream before it is unlocked and released, so that no
             // later case draws from it.
             d->SetStreamSource(0, nullptr, 0, 0);
             buffer->Unlock();
             buffer->Release();
             return result;
         }},
        {"SetRenderState: value 9 out of range for state 23",
         [&] { return d->SetRenderState(D3DRS_ZFUNC, 9); }},
        {"SetRenderState: 300 is not a render state", [&] { return d->SetRenderState(300, 0); }},
        {"SetSamplerState: sampler 20",
         [&] { return d->SetSamplerState(20, D3DSAMP_MAGFILTER, D3DTEXF_POINT); }},
        {"SetVertexShaderConstantF: registers 250 to 259 of 256",
         [&]
         {
             // Ten registers of 4 floats need 40 values, so the array itself is large enough. The
             // fault lies in the range: 250 + 10 - 1 = 259, while the last register is 255.
             float values[40] = {};
             return d->SetVertexShaderConstantF(250, values, 10);
         }},
        {"SetTexture: a system-memory texture cannot be sampled",
         [&]
         {
             IDirect3DTexture9* texture = Texture(D3DPOOL_SYSTEMMEM);
             const HRESULT result = d->SetTexture(0, texture);
             texture->Release();
             return result;
         }},
        {"CreateTexture: a dynamic texture in the managed pool",
         [&]
         {
             // Creation is refused, so there is no texture to release.
             IDirect3DTexture9* texture = nullptr;
             return d->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr);
         }},
        {"Reset while 1 default-pool resources live (first: texture)",
         [&]
         {
             // A default-pool resource has to be gone before Reset. The parameters are the ones
             // the device was made with, which leaves this texture as the reason for the refusal.
             IDirect3DTexture9* target = Texture(D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
             D3DPRESENT_PARAMETERS params = Params();
             const HRESULT result = d->Reset(&params);
             target->Release();
             return result;
         }},
    };
    for (const Case& c : cases)
    {
        // A new queue for each case, opened before the call, holds the lines of that case alone.
        LogQueue* log = LogQueueCreate(0);
        const unsigned before = D3d9LayerMisuseCount();
        EXPECT_EQ(c.call(), D3DERR_INVALIDCALL) << c.line;
        EXPECT_EQ(D3d9LayerMisuseCount(), before + 1) << c.line;
        int severity = 0;
        const char16_t* text = LogQueueRead(log, &severity);
        // Stops here when no line was written, because INarrow reads through the pointer.
        ASSERT_NE(text, nullptr) << c.line;
        EXPECT_EQ(INarrow(text), std::string("Direct3D 9 misuse: ") + c.line);
        EXPECT_EQ(severity, LOG_ERROR);
        // A second read must find nothing: one mistake, one line.
        EXPECT_EQ(LogQueueRead(log, &severity), nullptr) << c.line;
        LogQueueDestroy(log);
    }
}
