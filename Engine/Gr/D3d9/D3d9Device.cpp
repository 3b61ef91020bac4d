// The device's life: creation on an EGL context, the back buffer and depth surface, the lost
// state and reset, scenes, present, render targets, viewport, clear and the small state calls.
#include "Engine/Gr/D3d9/D3d9Local.h"

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gles3/Gles3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{

// Core OpenGL ES 3 has no anisotropy parameter. It comes with GL_EXT_texture_filter_anisotropic,
// so Create sets it on a sampler only after finding that extension and a maximum above 1.
constexpr GLenum GL_TEXTURE_MAX_ANISOTROPY_EXT = 0x84FE;

// Asks the driver for its extension names one by one and compares each whole name, so a name that
// merely begins with the wanted one does not match. It needs a current context, which is why
// Create calls it only after eglMakeCurrent has succeeded.
bool IHasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const char* e = (const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i))
            if (!strcmp(e, name))
                return true;
    return false;
}

} // namespace

// Makes no EGL or GL call. Create does that work, because it can fail and has an HRESULT to say so
// with. The adapter number is used as an index without a check, so the caller must pass a valid
// one.
CD3dDevice::CD3dDevice(CD3d9* d3d, uint32_t adapter, uint32_t behavior)
    : CD3dObject(this, "device", static_cast<IDirect3DDevice9*>(this)), m_d3d(d3d),
      m_adapterOrdinal(adapter), m_adapter(d3d->m_adapters[adapter]), m_behavior(behavior)
{
    // Taking the present loss serial makes a new device start out as not lost. A device counts as
    // lost once its serial differs from the shared one, and the failure paths of Reset bring that
    // about on purpose by storing the serial minus one.
    m_lostSerial = ID3dLostSerial();
}

namespace
{
// The device whose context the layer last found or made current on this thread, while its scene
// lasts: its draws need not ask EGL again (a question that costs a system call).
thread_local const CD3dDevice* t_sceneCurrent = nullptr;
} // namespace

// Must run before GL work that may follow another context's use of this thread. Outside a scene it
// asks EGL each time and switches only if another context is current. Inside a scene the first
// call leaves its answer in t_sceneCurrent, and later calls return at once.
void CD3dDevice::MakeCurrent()
{
    if (m_inScene && t_sceneCurrent == this)
        return;
    if (m_context != EGL_NO_CONTEXT && eglGetCurrentContext() != m_context)
        eglMakeCurrent(m_display, m_surface, m_surface, m_context);
    // Outside a scene the note is cleared rather than set, so a device can skip the EGL query only
    // between BeginScene and EndScene.
    t_sceneCurrent = m_inScene ? this : nullptr;
}

// Builds the device in a fixed order: display, configuration, context, surface, then the GL
// objects, the back buffer and depth surface, and last the default state. A failure returns at
// once with the members made so far still set. Free looks at the display, context and surface one
// by one, so it can take down a partly built device.
HRESULT CD3dDevice::Create(const D3DPRESENT_PARAMETERS& params)
{
    // This acquire is paired with the GlEglRelease in Free, which runs only when m_display is set.
    m_display = GlEglAcquire();
    if (m_display == EGL_NO_DISPLAY)
        return D3DERR_NOTAVAILABLE;
    const GlSurfaceSeam* seam = GlEglSeam();
    const EGLint attribs[] = {EGL_SURFACE_TYPE,
                              seam->surfaceBit,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES3_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_NONE};
    EGLint count = 0;
    // The bound API is per thread and decides what kind of context eglCreateContext makes, so it
    // is set before the context is created.
    eglBindAPI(EGL_OPENGL_ES_API);
    if (!eglChooseConfig(m_display, attribs, &m_config, 1, &count) || count != 1)
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: no EGL configuration, error 0x%04x",
               (unsigned)eglGetError());
        return D3DERR_NOTAVAILABLE;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, contextAttribs);
    // A window of 0 means the surface has no window behind it. Present reads m_window to choose
    // between a blit with a swap and a plain flush.
    m_window = seam->usesWindow ? params.hDeviceWindow : 0;
    t_sceneCurrent = nullptr; // another context becomes current
    // The surface needs a size of at least 1 by 1, but a windowed caller may pass zeros. Those
    // become 1 here, and the real size is asked from the surface further down.
    if (m_context != EGL_NO_CONTEXT)
        m_surface = seam->createSurface(m_display, m_config, m_window,
                                        (int)std::max(params.BackBufferWidth, 1u),
                                        (int)std::max(params.BackBufferHeight, 1u));
    if (m_context == EGL_NO_CONTEXT || m_surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(m_display, m_surface, m_surface, m_context))
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: no EGL context or surface, error 0x%04x",
               (unsigned)eglGetError());
        return D3DERR_NOTAVAILABLE;
    }
    // The answer is handed to the rest of the layer before any surface or texture is made on this
    // device.
    ID3dSetHaveS3tc(IHasExtension("GL_EXT_texture_compression_s3tc"));
    float maxAnisotropy = 1.0f;
    if (IHasExtension("GL_EXT_texture_filter_anisotropic"))
        glGetFloatv(0x84FF, &maxAnisotropy);

    // These objects live as long as the context, survive a Reset and are deleted in Free. There
    // are separate framebuffers for drawing and reading, so attaching a surface to read leaves the
    // attachments of the draw framebuffer alone.
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenFramebuffers(1, &m_drawFbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenFramebuffers(1, &m_blitFbo);
    glGenBuffers(1, &m_upBuffer);
    glGenBuffers(1, &m_block);
    // What a stage without a texture samples: opaque white, so that untextured geometry shows its
    // vertex colour through the default stage states.
    glGenTextures(1, &m_white);
    glBindTexture(GL_TEXTURE_2D, m_white);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, 0);
    // One sampler object is bound to each unit for good. A bound sampler object overrides the
    // sampling parameters of the texture on that unit, so sampler state stays with the unit, as
    // Direct3D 9 has it, and not with the texture.
    glGenSamplers(D3D_MAX_SAMPLERS, m_samplers);
    for (uint32_t unit = 0; unit < D3D_MAX_SAMPLERS; ++unit)
    {
        glBindSampler(unit, m_samplers[unit]);
        if (maxAnisotropy <= 1.0f)
            continue;
        glSamplerParameterf(m_samplers[unit], GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_block);
    glFrontFace(GL_CCW);
    // Rows are packed without padding. With GL's default alignment of 4, a row of 5 bytes would be
    // taken to occupy 8, and each row after the first would be read from the wrong place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    m_params = params;
    if (m_params.BackBufferFormat == D3DFMT_UNKNOWN)
        m_params.BackBufferFormat = m_adapter.desktop.Format;
    // A count of 0 means one back buffer in Direct3D 9, so the stored parameters say 1.
    if (!m_params.BackBufferCount)
        m_params.BackBufferCount = 1;
    // In windowed mode a zero width or height means the size of the window. Each is replaced on
    // its own: 0 by 600 on a surface of 800 by 700 becomes 800 by 600.
    if (m_params.Windowed && (!m_params.BackBufferWidth || !m_params.BackBufferHeight))
    {
        EGLint width = 1, height = 1;
        eglQuerySurface(m_display, m_surface, EGL_WIDTH, &width);
        eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &height);
        if (!m_params.BackBufferWidth)
            m_params.BackBufferWidth = (uint32_t)std::max(width, 1);
        if (!m_params.BackBufferHeight)
            m_params.BackBufferHeight = (uint32_t)std::max(height, 1);
    }
    m_stageShaders = std::make_unique<CDdiTssCache>(this, 0);
    const HRESULT made = MakeSurfaces();
    if (made != D3D_OK)
        return made;
    // Comes after MakeSurfaces because it binds m_backBuffer and m_autoDepth and sizes the
    // viewport from the final parameters.
    ResetState();
    return D3D_OK;
}

// Makes the back buffer and, if asked for, the depth surface from m_params, so the format and size
// must already be settled. If the depth surface fails, the back buffer stays in m_backBuffer.
// Reset then drops it with ReleaseSurfaces.
HRESULT CD3dDevice::MakeSurfaces()
{
    CD3dSurface* back = nullptr;
    HRESULT result = CreateSurface(
        D3D_SURFACE_TARGET, m_params.BackBufferWidth, m_params.BackBufferHeight,
        m_params.BackBufferFormat, D3DPOOL_DEFAULT, m_params.MultiSampleType,
        m_params.MultiSampleQuality, (m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0,
        &back, "CreateDevice");
    if (result != D3D_OK)
        return result;
    m_backBuffer = back;
    if (m_params.EnableAutoDepthStencil)
    {
        CD3dSurface* depth = nullptr;
        // Size and multisampling are the same as the back buffer's, since GL calls a framebuffer
        // incomplete when its attachments differ in sample count.
        result = CreateSurface(D3D_SURFACE_DEPTH, m_params.BackBufferWidth,
                               m_params.BackBufferHeight, m_params.AutoDepthStencilFormat,
                               D3DPOOL_DEFAULT, m_params.MultiSampleType,
                               m_params.MultiSampleQuality, false, &depth, "CreateDevice");
        if (result != D3D_OK)
            return result;
        m_autoDepth = depth;
    }
    return D3D_OK;
}

// The list holds the addresses of the members, so the members themselves become null. A second
// call, or one after a half finished MakeSurfaces, then finds nothing more to do.
void CD3dDevice::ReleaseSurfaces()
{
    for (CD3dSurface** surface : std::initializer_list<CD3dSurface**>{&m_backBuffer, &m_autoDepth})
        if (*surface)
        {
            (*surface)->Kill();
            *surface = nullptr;
        }
}

// Puts the whole device into its Direct3D 9 starting state and forgets what the layer believes
// about GL's state. Create and Reset call it once the surfaces exist, and Free calls it to drop
// the device's references to bound objects. It calls glUseProgram, so the context must be current.
void CD3dDevice::ResetState()
{
    // Only values other than zero are listed, since m_rs is cleared first. Render states are raw
    // 32-bit words, so a float state holds the bits of its float: 0x3F800000 in D3DRS_FOGEND is
    // 1.0.
    static const struct
    {
        uint32_t state, value;
    } s_defaults[] = {
        {D3DRS_ZENABLE, 1},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, 2},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_LASTPIXEL, 1},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_FOGDENSITY, 0x3F800000},
        {D3DRS_FOGEND, 0x3F800000},
        {D3DRS_STENCILFAIL, 1},
        {D3DRS_STENCILZFAIL, 1},
        {D3DRS_STENCILPASS, 1},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_CLIPPING, 1},
        {D3DRS_LIGHTING, 1},
        {D3DRS_COLORVERTEX, 1},
        {D3DRS_LOCALVIEWER, 1},
        {D3DRS_DIFFUSEMATERIALSOURCE, 1},
        {D3DRS_POINTSIZE, 0x3F800000},
        {D3DRS_MULTISAMPLEANTIALIAS, 1},
        {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_BLENDOP, 1},
        {190, 0xF},
        {191, 0xF},
        {192, 0xF},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFF},
        {207, D3DBLEND_ONE},
        {208, D3DBLEND_ZERO},
        {D3DRS_BLENDOPALPHA, 1},
        {186, 1},
        {187, 1},
        {188, 1},
        {189, D3DCMP_ALWAYS},
        {178, 0x3F800000},
        {179, 0x3F800000},
        {182, 0x3F800000},
        {166, 0x42800000},
    };
    memset(m_rs, 0, sizeof(m_rs));
    for (const auto& d : s_defaults)
        m_rs[d.state] = d.value;
    // Overrides the table's entry: depth testing starts on only if the device made its own depth
    // surface.
    m_rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? 1 : 0;
    for (uint32_t s = 0; s < D3D_MAX_SAMPLERS; ++s)
    {
        memset(m_samp[s], 0, sizeof(m_samp[s]));
        m_samp[s][D3DSAMP_ADDRESSU] = m_samp[s][D3DSAMP_ADDRESSV] = m_samp[s][D3DSAMP_ADDRESSW] =
            D3DTADDRESS_WRAP;
        m_samp[s][D3DSAMP_MAGFILTER] = m_samp[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m_samp[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        m_samp[s][D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s)
    {
        memset(m_tss[s], 0, sizeof(m_tss[s]));
        // Stage 0 multiplies the texture with the current colour and takes alpha from the texture
        // alone. The later stages start disabled, so by default only one texture takes part.
        m_tss[s][D3DTSS_COLOROP] = s ? D3DTOP_DISABLE : D3DTOP_MODULATE;
        m_tss[s][D3DTSS_COLORARG1] = m_tss[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_tss[s][D3DTSS_COLORARG2] = m_tss[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        m_tss[s][D3DTSS_ALPHAOP] = s ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
        // Each stage starts with the texture coordinate set of its own number: stage 2 reads set
        // 2.
        m_tss[s][D3DTSS_TEXCOORDINDEX] = s;
        m_tss[s][D3DTSS_COLORARG0] = m_tss[s][D3DTSS_ALPHAARG0] = m_tss[s][D3DTSS_RESULTARG] =
            D3DTA_CURRENT;
    }
    // Bound objects are let go through Bind, not by clearing the pointers, because a binding holds
    // a reference. For the same reason the stream's buffer is unbound before m_stream is
    // overwritten as a whole.
    for (CD3dTextureBase*& texture : m_textures)
        Bind(&texture, nullptr);
    Bind(&m_vs, nullptr);
    Bind(&m_ps, nullptr);
    Bind(&m_decl, nullptr);
    Bind(&m_stream.buffer, nullptr);
    Bind(&m_indices, nullptr);
    m_stream = Stream();
    m_fvf = 0;
    // From here the target and depth surface hold a second reference from the device, besides the
    // one from their creation. Reset counts on this when it compares m_refs.
    Bind(&m_target, m_backBuffer);
    Bind(&m_depth, m_autoDepth);
    m_viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
    memset(m_vsConst, 0, sizeof(m_vsConst));
    memset(m_psConst, 0, sizeof(m_psConst));
    // Each constant register is stamped with a serial newer than any given before, so the zeroed
    // constants count as changed.
    ++m_constSerial;
    for (uint64_t& s : m_vsSerial)
        s = m_constSerial;
    for (uint64_t& s : m_psSerial)
        s = m_constSerial;
    // Everything is marked for applying again, and the cached program, textures, targets and
    // vertex attributes are forgotten, so that no later step is skipped on the strength of old
    // knowledge.
    m_dirty = DIRTY_ALL;
    m_samplerDirty = 0xFFFF;
    m_gl.valid = false;
    m_program = nullptr;
    m_glProgram = 0;
    glUseProgram(0);
    memset(m_boundTextures, 0, sizeof(m_boundTextures));
    memset(m_boundTargets, 0, sizeof(m_boundTargets));
    m_attribBuffer = 0;
    // All bits set is used as a base and layout that no real vertex setup is expected to have, so
    // the first comparison fails. Zero would not do, as it is a valid base.
    m_attribBase = ~(uintptr_t)0;
    m_attribLayout = 0xFFFFFFFF;
    m_inScene = false;
}

// Tears the device down from the outside in: bindings, leftover objects, surfaces, programs, GL
// names, context, display. GL names can be deleted only while the context is current, so that part
// comes before eglMakeCurrent with no context.
void CD3dDevice::Free()
{
    MakeCurrent();
    ResetState();
    // ResetState has just bound the back buffer and depth surface again, so these two references
    // are dropped separately.
    for (CD3dSurface** surface : std::initializer_list<CD3dSurface**>{&m_target, &m_depth})
        Bind(surface, nullptr);
    std::vector<CD3dObject*> left;
    // Collects the objects the caller failed to release. The device's own two surfaces are left
    // out, and so are texture levels, which belong to a texture. Gathering them first keeps the
    // Kill loop from walking the live list while objects are leaving it.
    for (CD3dObject* object : ID3dLiveOf(this))
    {
        const CD3dSurface* surface = dynamic_cast<const CD3dSurface*>(object);
        if (object != m_backBuffer && object != m_autoDepth &&
            !(surface && surface->m_kind == D3D_SURFACE_LEVEL))
            left.push_back(object);
    }
    if (!left.empty())
        ID3dMisuse("device released while %u of its objects live (first: %s)",
                   (unsigned)left.size(), left[0]->m_what);
    for (CD3dObject* object : left)
        object->Kill();
    ReleaseSurfaces();
    m_stageShaders.reset();
    for (auto& entry : m_programs)
        glDeleteProgram(entry.second.program);
    m_programs.clear();
    if (m_ffVertex)
        glDeleteShader(m_ffVertex);
    if (m_context != EGL_NO_CONTEXT)
    {
        glDeleteSamplers(D3D_MAX_SAMPLERS, m_samplers);
        glDeleteBuffers(1, &m_upBuffer);
        glDeleteBuffers(1, &m_block);
        glDeleteTextures(1, &m_white);
        glDeleteFramebuffers(1, &m_drawFbo);
        glDeleteFramebuffers(1, &m_readFbo);
        glDeleteFramebuffers(1, &m_blitFbo);
        glDeleteVertexArrays(1, &m_vao);
    }
    if (m_display != EGL_NO_DISPLAY)
    {
        // The note must not outlive the context, or a later device at the same address could be
        // taken for current.
        t_sceneCurrent = nullptr;
        // A context or surface that is still current is only marked for deletion by EGL, so both
        // are let go before they are destroyed.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
        GlEglRelease();
    }
    m_surface = EGL_NO_SURFACE;
    m_context = EGL_NO_CONTEXT;
    m_display = EGL_NO_DISPLAY;
    // Only a device that was counted gives back its count and its reference. The count goes down
    // first, because the Release may end the object that holds it.
    if (m_counted)
    {
        --m_d3d->m_devices;
        m_d3d->Release();
    }
    m_counted = false;
}

uint32_t CD3dDevice::AddRef()
{
    return Ref();
}
uint32_t CD3dDevice::Release()
{
    return Unref();
}

// Tells a lost device when it may be reset. While the shared counter is above zero each call takes
// one off and answers D3DERR_DEVICELOST. With a counter of 2, two calls say lost and the third
// says D3DERR_DEVICENOTRESET.
HRESULT CD3dDevice::TestCooperativeLevel()
{
    D3D_LIVE("TestCooperativeLevel");
    HRESULT failure;
    // ID3dCall may answer in place of the method: when it returns true, the call ends with the
    // result it put into failure. The other entry points begin in the same way.
    if (ID3dCall(D3D9_CALL_TEST_COOPERATIVE_LEVEL, &failure))
        return failure;
    if (!Lost())
        return D3D_OK;
    unsigned* tests = ID3dLostTests();
    if (*tests)
    {
        --*tests;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT CD3dDevice::EvictManagedResources()
{
    D3D_LIVE("EvictManagedResources");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    return D3D_OK;
}

HRESULT CD3dDevice::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode)
{
    D3D_LIVE("GetDisplayMode");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (swapChain || !mode)
        return ID3dMisuse("GetDisplayMode: swap chain %u", swapChain);
    // A window shares the desktop's mode. In full screen the mode is that of the back buffer, with
    // 60 Hz reported when the caller left the refresh rate at 0.
    if (m_params.Windowed)
        *mode = m_adapter.desktop;
    else
        *mode = {m_params.BackBufferWidth, m_params.BackBufferHeight,
                 m_params.FullScreen_RefreshRateInHz ? m_params.FullScreen_RefreshRateInHz : 60,
                 m_params.BackBufferFormat};
    return D3D_OK;
}

HRESULT CD3dDevice::SetDialogBoxMode(int32_t enable)
{
    D3D_LIVE("SetDialogBoxMode");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (enable && !(m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
        return ID3dMisuse("SetDialogBoxMode: the back buffer is not lockable");
    m_dialogBoxMode = enable != 0;
    return D3D_OK;
}

// Replaces the surfaces and the state while keeping the context, so programs and managed resources
// survive. All checks on the caller come first and leave the surfaces untouched. Once the old ones
// are gone, a failure marks the device as lost, and the caller has to try again.
HRESULT CD3dDevice::Reset(D3DPRESENT_PARAMETERS* params)
{
    D3D_LIVE("Reset");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_RESET, &failure))
    {
        m_lostSerial = ID3dLostSerial() - 1; // a failed reset leaves the device lost
        return failure;
    }
    if (!params)
        return ID3dMisuse("Reset: no parameters");
    if (m_inScene)
        return ID3dMisuse("Reset inside BeginScene/EndScene");
    unsigned* notResettable = ID3dLostTests();
    // Uses the same counter as TestCooperativeLevel, so a Reset that comes too early also takes
    // one off it.
    if (Lost() && *notResettable)
    {
        --*notResettable;
        return D3DERR_DEVICELOST;
    }
    unsigned alive = 0;
    const char* first = nullptr;
    // Direct3D 9 demands that default-pool resources be released before a reset. Textures and
    // buffers are judged by their pool, surfaces by their kind. A texture level is not counted,
    // since its texture already is.
    for (CD3dObject* object : ID3dLiveOf(this))
    {
        if (object == m_backBuffer || object == m_autoDepth)
            continue;
        bool defaultPool = false;
        if (CD3dTextureBase* texture = dynamic_cast<CD3dTextureBase*>(object))
            defaultPool = texture->m_pool == D3DPOOL_DEFAULT;
        else if (CD3dSurface* surface = dynamic_cast<CD3dSurface*>(object))
            defaultPool =
                surface->m_kind == D3D_SURFACE_TARGET || surface->m_kind == D3D_SURFACE_DEPTH;
        else if (CD3dBuffer* buffer = dynamic_cast<CD3dBuffer*>(object))
            defaultPool = buffer->m_pool == D3DPOOL_DEFAULT;
        if (defaultPool && !first)
            first = object->m_what;
        alive += defaultPool;
    }
    if (alive)
        return ID3dMisuse("Reset while %u default-pool resources live (first: %s)", alive, first);
    const uint32_t held = (m_target == m_backBuffer) + (m_depth == m_autoDepth && m_autoDepth);
    // The device holds one reference from creation and one more if the back buffer is the current
    // target. With both, 2 is allowed; a caller that kept the result of GetBackBuffer makes it 3,
    // and the reset is refused.
    if (m_backBuffer && m_backBuffer->m_refs > 1 + (m_target == m_backBuffer ? 1u : 0u))
        return ID3dMisuse("Reset while the back buffer is still referenced");
    if (m_autoDepth && m_autoDepth->m_refs > 1 + (m_depth == m_autoDepth ? 1u : 0u))
        return ID3dMisuse("Reset while the depth surface is still referenced");
    (void)held;
    // Called before the check because the new parameters are judged against m_adapter.
    D3d9LayerFollowScreen(&m_adapter);
    const HRESULT checked = ID3dCheckPresent(m_adapter, *params, "Reset");
    if (checked != D3D_OK)
    {
        m_lostSerial = ID3dLostSerial() - 1;
        return checked;
    }
    MakeCurrent();
    // The bindings go before ReleaseSurfaces, so that m_target and m_depth do not point at killed
    // surfaces if a later step fails.
    Bind(&m_target, nullptr);
    Bind(&m_depth, nullptr);
    ReleaseSurfaces();
    D3DPRESENT_PARAMETERS p = *params;
    // A null window means that the device stays with the one it had.
    if (!p.hDeviceWindow)
        p.hDeviceWindow = m_params.hDeviceWindow;
    const GlSurfaceSeam* seam = GlEglSeam();
    const uintptr_t window = seam->usesWindow ? p.hDeviceWindow : 0;
    // A window surface is kept while the window stays the same. Without windows the size was fixed
    // at creation, so a new surface is made on every reset.
    if (window != m_window || !seam->usesWindow)
    {
        // The old surface is let go and destroyed before the new one is made, as EGL destroys a
        // current surface only later and allows one window surface per window.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(m_display, m_surface);
        m_window = window;
        m_surface =
            seam->createSurface(m_display, m_config, m_window, (int)std::max(p.BackBufferWidth, 1u),
                                (int)std::max(p.BackBufferHeight, 1u));
        if (m_surface == EGL_NO_SURFACE ||
            !eglMakeCurrent(m_display, m_surface, m_surface, m_context))
        {
            LogMsg(LOG_ERROR, "Direct3D 9 layer: reset found no surface, error 0x%04x",
                   (unsigned)eglGetError());
            m_lostSerial = ID3dLostSerial() - 1;
            return D3DERR_NOTAVAILABLE;
        }
    }
    m_params = p;
    if (m_params.BackBufferFormat == D3DFMT_UNKNOWN)
        m_params.BackBufferFormat = m_adapter.desktop.Format;
    if (!m_params.BackBufferCount)
        m_params.BackBufferCount = 1;
    // Reads the size only after the surface is settled, since a new window can have another size
    // than the old one.
    if (!m_params.BackBufferWidth || !m_params.BackBufferHeight)
    {
        EGLint width = 1, height = 1;
        eglQuerySurface(m_display, m_surface, EGL_WIDTH, &width);
        eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &height);
        m_params.BackBufferWidth =
            m_params.BackBufferWidth ? m_params.BackBufferWidth : (uint32_t)std::max(width, 1);
        m_params.BackBufferHeight =
            m_params.BackBufferHeight ? m_params.BackBufferHeight : (uint32_t)std::max(height, 1);
    }
    const HRESULT made = MakeSurfaces();
    if (made != D3D_OK)
    {
        ReleaseSurfaces();
        m_lostSerial = ID3dLostSerial() - 1;
        return made;
    }
    ResetState();
    // Only here, after every step has worked, does the device stop being lost. The caller then
    // gets the parameters back with the defaults and sizes filled in.
    m_lostSerial = ID3dLostSerial();
    *params = m_params;
    return D3D_OK;
}

// Copies the back buffer to the window and swaps. Misuse is reported before the lost state is
// looked at, so a wrong call shows up on a lost device too.
HRESULT CD3dDevice::Present(const RECT* source, const RECT* dest, uintptr_t window,
                            const void* dirty)
{
    D3D_LIVE("Present");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_PRESENT, &failure))
        return failure;
    if (source || dest || window || dirty)
        return ID3dMisuse("Present: rectangles, windows and regions are not offered");
    if (m_inScene)
        return ID3dMisuse("Present inside BeginScene/EndScene");
    if (Lost())
        return D3DERR_DEVICELOST;
    MakeCurrent();
    // A window whose X server went away shows nothing more; the loss ends the program.
    if (m_window && !OsX11IsDisplayLost())
    {
        // The back buffer's top row goes to the window's top: GL's window rows run upwards.
        EGLint width = 1, height = 1;
        eglQuerySurface(m_display, m_surface, EGL_WIDTH, &width);
        eglQuerySurface(m_display, m_surface, EGL_HEIGHT, &height);
        AttachForRead(m_backBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const GLint w = (GLint)m_backBuffer->m_width, h = (GLint)m_backBuffer->m_height;
        // The target's vertical corners are swapped, height first and 0 second, which turns the
        // picture over: source row 0 lands in the top row of the window. A back buffer of 640 by
        // 480 in a window of 1280 by 960 is stretched with linear filtering; equal sizes are
        // copied exactly.
        glBlitFramebuffer(0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                          w == width && h == height ? GL_NEAREST : GL_LINEAR);
        GlEglSwap(m_display, m_surface);
        // The blit left GL's window framebuffer bound for drawing, so the next draw or clear has
        // to bind m_drawFbo again.
        m_dirty |= DIRTY_FRAMEBUFFER;
    }
    else if (!m_window)
        glFlush();
    return D3D_OK;
}

HRESULT CD3dDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                  IDirect3DSurface9** surface)
{
    D3D_LIVE("GetBackBuffer");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (!surface || swapChain || index || type != D3DBACKBUFFER_TYPE_MONO)
        return ID3dMisuse("GetBackBuffer: swap chain %u, buffer %u, type %u", swapChain, index,
                          type);
    *surface = nullptr;
    if (!m_backBuffer)
        return ID3dMisuse("GetBackBuffer: the device has no back buffer after a failed reset");
    // The caller gets a reference of its own and must release it, or the next Reset is refused.
    m_backBuffer->Ref();
    *surface = m_backBuffer;
    return D3D_OK;
}

void CD3dDevice::SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp)
{
    // The method returns nothing, so the check for a dead device is written out here, and a wrong
    // argument shows only in the misuse report. The accepted ramp is copied whole for
    // GetGammaRamp.
    if (Dead())
    {
        UsedDead("SetGammaRamp");
        return;
    }
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return;
    if (swapChain || flags > 1 || !ramp)
    {
        ID3dMisuse("SetGammaRamp: swap chain %u, flags %u", swapChain, flags);
        return;
    }
    m_gamma = *ramp;
}

void CD3dDevice::GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp)
{
    if (Dead())
    {
        UsedDead("GetGammaRamp");
        return;
    }
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return;
    if (swapChain || !ramp)
    {
        ID3dMisuse("GetGammaRamp: swap chain %u", swapChain);
        return;
    }
    *ramp = m_gamma;
}

HRESULT CD3dDevice::BeginScene()
{
    D3D_LIVE("BeginScene");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_BEGIN_SCENE, &failure))
        return failure;
    if (m_inScene)
        return ID3dMisuse("BeginScene inside BeginScene/EndScene");
    // Set before MakeCurrent, which notes the context in t_sceneCurrent only when a scene is open.
    m_inScene = true;
    // The context is checked once for the scene: no one else draws on this thread inside it.
    t_sceneCurrent = nullptr;
    MakeCurrent();
    return D3D_OK;
}

HRESULT CD3dDevice::EndScene()
{
    D3D_LIVE("EndScene");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_END_SCENE, &failure))
        return failure;
    if (!m_inScene)
        return ID3dMisuse("EndScene without BeginScene");
    m_inScene = false;
    // The note is cleared only if it is this device's own; another device on the thread may have
    // its scene open.
    if (t_sceneCurrent == this)
        t_sceneCurrent = nullptr;
    // The scene closes on a lost device as well, so BeginScene and EndScene stay paired; only the
    // GL work is left out.
    if (!Lost())
    {
        MakeCurrent();
        glFlush();
    }
    return D3D_OK;
}

void CD3dDevice::TargetSize(uint32_t* width, uint32_t* height) const
{
    *width = m_target ? m_target->m_width : 0;
    *height = m_target ? m_target->m_height : 0;
}

HRESULT CD3dDevice::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface)
{
    D3D_LIVE("SetRenderTarget");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_RENDER_TARGET, &failure))
        return failure;
    // Unlike the depth surface, target 0 cannot be unbound: a null surface is refused below.
    // ApplyFramebuffer relies on this and reads m_target without a check.
    if (index)
        return ID3dMisuse("SetRenderTarget: target %u (the adapter draws into one)", index);
    HRESULT error;
    CD3dSurface* target = ID3dArg<CD3dSurface>(surface, this, "SetRenderTarget", &error);
    if (error != D3D_OK)
        return error;
    if (!target)
        return ID3dMisuse("SetRenderTarget: no surface for target 0");
    if (!target->CanRender())
        return ID3dMisuse("SetRenderTarget: the surface is not a render target");
    Bind(&m_target, target);
    // As in Direct3D 9, a new target sets the viewport to its full size, so a caller who wants a
    // smaller one must set it after the target.
    m_viewport = {0, 0, target->m_width, target->m_height, 0.0f, 1.0f};
    m_dirty |= DIRTY_FRAMEBUFFER | DIRTY_VIEWPORT;
    return D3D_OK;
}

HRESULT CD3dDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    D3D_LIVE("SetDepthStencilSurface");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_DEPTH_STENCIL, &failure))
        return failure;
    HRESULT error;
    CD3dSurface* depth = ID3dArg<CD3dSurface>(surface, this, "SetDepthStencilSurface", &error);
    if (error != D3D_OK)
        return error;
    // Null is allowed here and takes the depth surface away. After that, Clear refuses the depth
    // and stencil flags.
    if (depth && !depth->m_format->depth)
        return ID3dMisuse("SetDepthStencilSurface: the surface is not a depth surface");
    Bind(&m_depth, depth);
    m_dirty |= DIRTY_FRAMEBUFFER | DIRTY_STATES;
    return D3D_OK;
}

HRESULT CD3dDevice::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    D3D_LIVE("GetDepthStencilSurface");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (!surface)
        return ID3dMisuse("GetDepthStencilSurface: no place for the surface");
    *surface = nullptr;
    // Having no depth surface is a normal answer, not misuse, and the caller's pointer is already
    // null by then.
    if (!m_depth)
        return D3DERR_NOTFOUND;
    m_depth->Ref();
    *surface = m_depth;
    return D3D_OK;
}

HRESULT CD3dDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    D3D_LIVE("SetViewport");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_SET_VIEWPORT, &failure))
        return failure;
    if (!viewport)
        return ID3dMisuse("SetViewport: no viewport");
    uint32_t width, height;
    TargetSize(&width, &height);
    const D3DVIEWPORT9& v = *viewport;
    // The sums are made in 64 bits, because in 32 bits an X of 0xFFFFFFFF with a width of 2 would
    // wrap to 1 and pass. The depth tests are written as negated ranges so that NaN fails too.
    // Without a target the size is 0 by 0, and every viewport is refused.
    if (!v.Width || !v.Height || (uint64_t)v.X + v.Width > width ||
        (uint64_t)v.Y + v.Height > height || !(v.MinZ >= 0.0f && v.MinZ <= 1.0f) ||
        !(v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
        return ID3dMisuse(
            "SetViewport: (%u, %u) %u x %u, depth %g to %g outside the %u x %u target", v.X, v.Y,
            v.Width, v.Height, (double)v.MinZ, (double)v.MaxZ, width, height);
    m_viewport = v;
    m_dirty |= DIRTY_VIEWPORT;
    return D3D_OK;
}

HRESULT CD3dDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    D3D_LIVE("GetViewport");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (!viewport)
        return ID3dMisuse("GetViewport: no place for the viewport");
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT CD3dDevice::SetMaterial(const D3DMATERIAL9* material)
{
    D3D_LIVE("SetMaterial");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (!material)
        return ID3dMisuse("SetMaterial: no material");
    m_material = *material;
    return D3D_OK;
}

HRESULT CD3dDevice::SetClipPlane(uint32_t index, const float* plane)
{
    D3D_LIVE("SetClipPlane");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    // The index has to lie within what the adapter reports and also within the array that is
    // written here.
    if (index >= m_adapter.caps.MaxUserClipPlanes || index >= D3D_MAX_CLIP_PLANES || !plane)
        return ID3dMisuse("SetClipPlane: plane %u of %u", index, m_adapter.caps.MaxUserClipPlanes);
    memcpy(m_clipPlanes[index], plane, sizeof(m_clipPlanes[index]));
    LOG_ONCE(LOG_ERROR, "Direct3D 9 layer: user clip planes are kept but not drawn");
    return D3D_OK;
}

// Attaches m_target and m_depth to the draw framebuffer. Each is either a level of a texture or a
// renderbuffer, and the two need different GL calls. It runs when DIRTY_FRAMEBUFFER is set, and
// needs a target.
void CD3dDevice::ApplyFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    CD3dSurface* target = m_target;
    if (target->m_kind == D3D_SURFACE_LEVEL)
    {
        const CD3dTextureBase* texture = target->m_texture;
        // GL numbers the six cube faces in a row from positive X, in the same order as Direct3D:
        // face 3 gives negative Y.
        const GLenum face =
            texture->m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + target->m_face : GL_TEXTURE_2D;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture->m_name,
                               (GLint)target->m_level);
    }
    else
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  target->m_renderbuffer);
    }
    // Depth and stencil are both detached first. Otherwise, going from a depth surface with
    // stencil to one without would replace only the depth part and leave the old stencil attached.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (CD3dSurface* depth = m_depth)
    {
        // Only these two formats carry stencil, so only they go to the combined attachment point.
        // Clear tests for the same two.
        const GLenum point =
            depth->m_format->format == D3DFMT_D24S8 || depth->m_format->format == D3DFMT_INTZ
                ? GL_DEPTH_STENCIL_ATTACHMENT
                : GL_DEPTH_ATTACHMENT;
        if (depth->m_kind == D3D_SURFACE_LEVEL)
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, depth->m_texture->m_name,
                                   (GLint)depth->m_level);
        else
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER,
                                      depth->m_renderbuffer);
    }
    m_dirty &= ~DIRTY_FRAMEBUFFER;
}

void CD3dDevice::ApplyViewport()
{
    // The rectangle is passed on without turning it over: row 0 of a target stands for Direct3D's
    // top row, and only Present flips the picture for the window.
    glViewport((GLint)m_viewport.X, (GLint)m_viewport.Y, (GLsizei)m_viewport.Width,
               (GLsizei)m_viewport.Height);
    glDepthRangef(m_viewport.MinZ, m_viewport.MaxZ);
    m_dirty &= ~DIRTY_VIEWPORT;
}

// Binds m_readFbo for reading and attaches the surface's colour image to it. False means that the
// surface cannot be read this way: a texture with no GL name, a depth texture, or a surface that
// is neither a level nor a target. The read framebuffer stays bound even then, and the draw
// binding is not touched.
bool CD3dDevice::AttachForRead(CD3dSurface* surface)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    if (surface->m_kind == D3D_SURFACE_LEVEL)
    {
        const CD3dTextureBase* texture = surface->m_texture;
        if (!texture->m_name || texture->m_format->depth)
            return false;
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                               texture->m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->m_face
                                               : GL_TEXTURE_2D,
                               texture->m_name, (GLint)surface->m_level);
        return true;
    }
    if (surface->m_kind != D3D_SURFACE_TARGET)
        return false;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              surface->m_renderbuffer);
    return true;
}

// Clears the chosen buffers inside the viewport, once for each rectangle, or once for the whole
// viewport when there are none. The arguments are checked even on a lost device, which then
// reports success without drawing.
HRESULT CD3dDevice::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color,
                          float z, uint32_t stencil)
{
    D3D_LIVE("Clear");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CLEAR, &failure))
        return failure;
    if (!flags || (flags & ~(uint32_t)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return ID3dMisuse("Clear: flags 0x%x", flags);
    if (count && !rects)
        return ID3dMisuse("Clear: %u rectangles given as null", count);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth)
        return ID3dMisuse("Clear: depth or stencil without a depth surface");
    if ((flags & D3DCLEAR_STENCIL) && m_depth->m_format->format != D3DFMT_D24S8 &&
        m_depth->m_format->format != D3DFMT_INTZ)
        return ID3dMisuse("Clear: stencil on a depth surface without stencil");
    // Written as a negated range so that NaN is refused as well.
    if (!(z >= 0.0f && z <= 1.0f))
        return ID3dMisuse("Clear: depth %g outside 0 to 1", (double)z);
    if (Lost())
        return D3D_OK;
    MakeCurrent();
    // glClear works on the bound framebuffer, so a changed target must be attached first. The
    // clear may come before any draw has done so.
    if (m_dirty & DIRTY_FRAMEBUFFER)
        ApplyFramebuffer();
    if (m_dirty & DIRTY_VIEWPORT)
        ApplyViewport();
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        // The colour is packed as alpha, red, green, blue from the top byte down. 0x80FF4000 gives
        // red 1.0, green 64/255 or about 0.25, blue 0 and alpha 128/255 or about 0.5.
        glClearColor((float)((color >> 16) & 0xFF) / 255.0f, (float)((color >> 8) & 0xFF) / 255.0f,
                     (float)(color & 0xFF) / 255.0f, (float)(color >> 24) / 255.0f);
        // glClear obeys the write masks, while a Direct3D clear ignores the render states for
        // them. So the mask of each buffer to be cleared is opened first, here and in the two
        // blocks below.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        glClearDepthf(z);
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        glClearStencil((GLint)stencil);
        glStencilMask(0xFFFFFFFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // glClear takes no rectangle; the scissor box is what limits it.
    glEnable(GL_SCISSOR_TEST);
    const D3DVIEWPORT9& v = m_viewport;
    const D3DRECT whole = {(int32_t)v.X, (int32_t)v.Y, (int32_t)(v.X + v.Width),
                           (int32_t)(v.Y + v.Height)};
    // With a count of 0 the loop still runs once and uses the whole viewport.
    for (uint32_t i = 0; i < std::max(count, 1u); ++i)
    {
        const D3DRECT& r = count ? rects[i] : whole;
        // Each rectangle is cut to the viewport. In one of 640 by 480 at the origin, the rectangle
        // (600, 400) to (700, 500) becomes (600, 400) to (640, 480), a scissor box of 40 by 80.
        // One that lies fully outside is skipped, as its width or height would not be positive.
        const int32_t x1 = std::max(r.x1, whole.x1), y1 = std::max(r.y1, whole.y1);
        const int32_t x2 = std::min(r.x2, whole.x2), y2 = std::min(r.y2, whole.y2);
        if (x1 >= x2 || y1 >= y2)
            continue;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(bits);
    }
    glDisable(GL_SCISSOR_TEST);
    m_gl.valid = false; // masks and scissor as the states want them again
    m_dirty |= DIRTY_STATES;
    return D3D_OK;
}
