// Resources: textures and cube textures with their level surfaces, render-target, depth and
// system-memory surfaces, vertex and index buffers; their creation, locks, uploads and copies.
#include "Engine/Gr/D3d9/D3d9Local.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace
{

// Halves the size once for each level and stops at 1, so the short side of a 256 x 64 texture
// stays 1 from level 6 on (64 >> 6 = 1, 64 >> 7 = 0, raised to 1) while the long side still
// shrinks.
uint32_t ILevelSize(uint32_t size, uint32_t level)
{
    return std::max<uint32_t>(size >> level, 1);
}

// Length of the full mip chain down to 1 x 1. The OR has the same highest bit as the larger side,
// so the larger side alone decides the count.
uint32_t IMaxLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    // For 256 x 64 the OR is 320; 320 >> 8 is still 1 and 320 >> 9 is 0, so the loop ends with 9
    // levels, 256 down to 1.
    while ((width | height) >> levels)
        ++levels;
    return levels;
}

// Accepts only rectangles with at least one texel. The sign tests on left and top come first, and
// since right and bottom are larger than those, the casts to unsigned cannot turn a negative edge
// into a huge one.
bool IRectInside(const RECT& r, uint32_t width, uint32_t height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           (uint32_t)r.right <= width && (uint32_t)r.bottom <= height;
}

// Grows a dirty rectangle to the bounding box of both, which can cover texels that did not change:
// (0, 0, 4, 4) with (8, 8, 12, 12) gives (0, 0, 12, 12).
void IUnion(RECT* into, const RECT& r)
{
    // An empty rectangle is replaced, not merged. The cleared state is (0, 0, 0, 0), and merging
    // with it would stretch each result to the top left corner.
    if (into->left >= into->right)
    {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

// Sample count handed to GL. The non-maskable type is an enumerator of value 1 and stands for 4
// samples here; the other types are their own sample count. Type 0 gives 0, so callers must treat
// "no multisampling" apart.
GLsizei ISamples(uint32_t multiSample)
{
    return multiSample == D3DMULTISAMPLE_NONMASKABLE ? 4 : (GLsizei)multiSample;
}

} // namespace

// ---- Textures ----------------------------------------------------------------------------------

uint64_t CD3dTextureBase::Bytes() const
{
    // Works from pitch and rows, not from the stored bits, so it also gives the size of textures
    // that keep no system copy. The sum is 64-bit because the levels of a large texture can pass
    // 32 bits together.
    uint64_t bytes = 0;
    for (const D3dLevel& level : m_levels)
        bytes += (uint64_t)level.pitch * level.rows;
    return bytes;
}

// Lays out the levels, charges video memory and creates the GL texture. The arguments must have
// passed CreateTextureObject, since the format pointer is used here without a check. On failure
// the name and the charge stay in their members, where Free finds them.
HRESULT CD3dTextureBase::Init(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                              uint32_t format, uint32_t pool)
{
    m_width = width;
    m_height = height;
    // Zero levels asks for the full chain.
    m_levelCount = levels ? levels : IMaxLevels(width, height);
    m_usage = usage;
    m_pool = pool;
    m_format = ID3dFormat(format);
    m_rendered = IsRenderTarget();
    // Managed, system-memory and scratch textures keep their texels in l.bits, and so do dynamic
    // ones in the default pool. A plain default-pool texture has none, which is how Lock
    // recognises that it cannot be locked.
    const bool systemCopy = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    // Faces lie one after another, each with its full chain of levels; m_surfaces uses the same
    // layout.
    m_levels.resize((size_t)Faces() * m_levelCount);
    for (uint32_t face = 0; face < Faces(); ++face)
        for (uint32_t level = 0; level < m_levelCount; ++level)
        {
            D3dLevel& l = Level(face, level);
            l.width = ILevelSize(width, level);
            l.height = ILevelSize(height, level);
            l.pitch = ID3dPitch(*m_format, l.width);
            l.rows = ID3dRows(*m_format, l.height);
            if (systemCopy)
                l.bits.assign((size_t)l.pitch * l.rows, 0);
            // Everything counts as changed until uploaded or copied once.
            l.dirty = {0, 0, (int32_t)l.width, (int32_t)l.height};
        }
    m_hasDirty = true;
    m_surfaces.assign(m_levels.size(), nullptr);
    // These pools live in system memory alone: no GL name is made and no video memory is charged.
    // Upload checks m_name for this reason.
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH)
        return D3D_OK;
    if (pool == D3DPOOL_DEFAULT)
    {
        if (!ID3dVideoMemoryTake(Bytes()))
            return D3DERR_OUTOFVIDEOMEMORY;
        // Recorded only once the budget has granted it, so Free gives back exactly what was taken.
        // Managed textures are not charged.
        m_charged = Bytes();
    }
    m_device->MakeCurrent();
    // GL keeps errors until they are read. Old ones are drained first, so that the check after
    // glTexStorage2D reports on this allocation and not on an earlier call.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glGenTextures(1, &m_name);
    glBindTexture(Target(), m_name);
    // Storage is immutable: size, format and level count are fixed from here on, and later writes
    // go through the sub-image calls in Upload.
    glTexStorage2D(Target(), (GLsizei)m_levelCount, m_format->internalFormat, (GLsizei)width,
                   (GLsizei)height);
    if (glGetError() != GL_NO_ERROR)
    {
        LogMsg(LOG_ERROR, "Direct3D 9 layer: texture storage of %u x %u, format %u refused", width,
               height, format);
        return E_OUTOFMEMORY;
    }
    // Ends sampling at the last level that exists.
    glTexParameteri(Target(), GL_TEXTURE_MAX_LEVEL, (GLint)m_levelCount - 1);
    const GLenum* swizzle = m_format->swizzle;
    static const GLenum s_identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    // A colour render target is filled by drawing, in GL's own channel order, so the format's
    // swizzle for uploaded texels must not be applied when it is sampled. Upload passes m_rendered
    // to the conversion for the same reason.
    if (m_rendered && !m_format->depth)
        swizzle = s_identity;
    static const GLenum s_names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G,
                                      GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    // For formats marked opaque the alpha channel reads as one, whatever the storage holds there;
    // this applies to render targets too.
    for (int i = 0; i < 4; ++i)
        glTexParameteri(Target(), s_names[i],
                        (GLint)(i == 3 && m_format->opaque ? GL_ONE : swizzle[i]));
    // Render targets and depth textures have nothing to upload.
    if (IsRenderTarget() || IsDepth())
    {
        m_hasDirty = false;
        for (D3dLevel& l : m_levels)
            l.dirty = {0, 0, 0, 0};
    }
    return D3D_OK;
}

// Releases what Init acquired. A dead device skips the GL deletion, because there is no context to
// make current, but the video memory charge is returned either way. Name and charge are reset, so
// a second call finds nothing left to release.
void CD3dTextureBase::Free()
{
    // Level surfaces point back at this texture without owning it, so they are killed before its
    // levels go.
    for (CD3dSurface* surface : m_surfaces)
        if (surface)
            surface->Kill();
    if (m_name && m_device && !m_device->Dead())
    {
        m_device->MakeCurrent();
        glDeleteTextures(1, &m_name);
    }
    m_name = 0;
    ID3dVideoMemoryGive(m_charged);
    m_charged = 0;
    // Swapping with an empty vector frees the memory at once; clear() would keep the capacity.
    std::vector<D3dLevel>().swap(m_levels);
}

// Adds to the area waiting for Flush or UpdateTexture. The rectangle is in texels of that level,
// not of level 0.
void CD3dTextureBase::MarkDirty(uint32_t face, uint32_t level, const RECT& rect)
{
    IUnion(&Level(face, level).dirty, rect);
    m_hasDirty = true;
}

// Sends one rectangle of a level to GL, from the level's own copy or from bits given by the
// caller. Given bits are read with this texture's pitch, so they must have the same format and
// size, which UpdateTexture checks beforehand. Without texels or without a GL name it does
// nothing.
void CD3dTextureBase::Upload(uint32_t face, uint32_t level, const RECT& rect,
                             const std::vector<uint8_t>* bits)
{
    D3dLevel& l = Level(face, level);
    const std::vector<uint8_t>& from = bits ? *bits : l.bits;
    if (from.empty() || !m_name)
        return;
    const D3dFormat& f = *m_format;
    RECT r = rect;
    // Compressed texels can be sent only as whole 4 x 4 blocks, so the rectangle grows outward to
    // block borders. In a 10-wide level, columns 5 to 10 become 4 to 12, since the last block
    // reaches past the level's edge.
    if (f.blockBytes)
    {
        r.left &= ~3;
        r.top &= ~3;
        r.right = std::min<int32_t>((r.right + 3) & ~3, (int32_t)((l.width + 3) & ~3u));
        r.bottom = std::min<int32_t>((r.bottom + 3) & ~3, (int32_t)((l.height + 3) & ~3u));
    }
    const uint32_t width = (uint32_t)(r.right - r.left), height = (uint32_t)(r.bottom - r.top);
    // Compressed data stores one row of bytes for four rows of texels, so texel row 8 is data row
    // 2.
    const uint32_t row = (uint32_t)(f.blockBytes ? r.top / 4 : r.top);
    const uint32_t rows = f.blockBytes ? (height + 3) / 4 : height;
    const uint8_t* source = from.data() + (size_t)row * l.pitch + ID3dPitch(f, (uint32_t)r.left);
    std::vector<uint8_t> converted;
    uint32_t pitch = 0;
    ID3dConvertToGl(f, m_rendered, source, l.pitch, width, rows, &converted, &pitch);
    // GL numbers the cube faces consecutively from positive X, in the same order as Direct3D, so
    // the face index can be added directly.
    const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    m_device->MakeCurrent();
    glBindTexture(Target(), m_name);
    // The data covers whole blocks, but GL wants the size cut at the level's edge: for columns 4
    // to 12 of a 10-wide level, 8 columns are converted and 6 are declared. A size that is no
    // multiple of 4 is allowed there only because it ends at the edge.
    const uint32_t uploadWidth = std::min(width, l.width - (uint32_t)r.left);
    const uint32_t uploadHeight = std::min(height, l.height - (uint32_t)r.top);
    if (f.blockBytes)
        glCompressedTexSubImage2D(target, (GLint)level, r.left, r.top, (GLsizei)uploadWidth,
                                  (GLsizei)uploadHeight, f.internalFormat,
                                  (GLsizei)converted.size(), converted.data());
    else
        glTexSubImage2D(target, (GLint)level, r.left, r.top, (GLsizei)uploadWidth,
                        (GLsizei)uploadHeight, f.glFormat, f.glType, converted.data());
}

// Brings the GL texture up to date with the system copy, one dirty rectangle per level. Lock and
// Unlock do no GL work themselves, so several locks between two flushes cost one upload per level.
void CD3dTextureBase::Flush()
{
    if (!m_hasDirty)
        return;
    m_hasDirty = false;
    if (!m_name)
        return;
    for (uint32_t face = 0; face < Faces(); ++face)
        for (uint32_t level = 0; level < m_levelCount; ++level)
        {
            D3dLevel& l = Level(face, level);
            // A locked level may still be written through the pointer its caller holds, so its
            // upload waits for a flush after the unlock.
            if (l.dirty.left >= l.dirty.right || l.locked)
            {
                // Keeps the texture marked while a locked level has changes; otherwise the next
                // Flush would return at once and those changes would not reach GL.
                m_hasDirty |= l.locked && l.dirty.left < l.dirty.right;
                continue;
            }
            Upload(face, level, l.dirty);
            l.dirty = {0, 0, 0, 0};
        }
}

// Hands out a pointer into the level's system copy. The checks come before the first change, so a
// refused lock leaves the level as it was. The pointer stays good because m_levels and the bits
// keep their size until Free.
HRESULT CD3dTextureBase::Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked,
                              const RECT* rect, uint32_t flags, const char* call)
{
    HRESULT failure;
    // The failure asked for is returned before anything is touched, as in the other calls counted
    // this way.
    if (ID3dCall(D3D9_CALL_LOCK, &failure))
        return failure;
    if (face >= Faces() || level >= m_levelCount || !locked)
        return ID3dMisuse("%s: face %u, level %u of %u", call, face, level, m_levelCount);
    D3dLevel& l = Level(face, level);
    if (l.locked)
        return ID3dMisuse("%s: level %u is already locked", call, level);
    if (l.bits.empty())
        return ID3dMisuse("%s: the texture is not lockable (pool %u, usage 0x%x)", call, m_pool,
                          m_usage);
    if (flags & ~(uint32_t)(D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE |
                            D3DLOCK_DISCARD))
        return ID3dMisuse("%s: lock flags 0x%x", call, flags);
    if ((flags & D3DLOCK_DISCARD) && !(m_usage & D3DUSAGE_DYNAMIC))
        return ID3dMisuse("%s: discard on a texture that is not dynamic", call);
    RECT r = {0, 0, (int32_t)l.width, (int32_t)l.height};
    if (rect)
    {
        if (!IRectInside(*rect, l.width, l.height))
            return ID3dMisuse("%s: rectangle (%d, %d, %d, %d) outside the %u x %u level", call,
                              rect->left, rect->top, rect->right, rect->bottom, l.width, l.height);
        // Only the top left corner must lie on a block border; Upload rounds the right and bottom
        // edges outward by itself.
        if (m_format->blockBytes && ((rect->left | rect->top) & 3))
            return ID3dMisuse("%s: a compressed level locked off its blocks", call);
        r = *rect;
    }
    const uint32_t row = m_format->blockBytes ? (uint32_t)r.top / 4 : (uint32_t)r.top;
    locked->Pitch = (int32_t)l.pitch;
    // The pitch is that of the whole level even for a partial lock. With a pitch of 1024 and 4
    // bytes per texel, a lock at (16, 8) starts at byte 8 * 1024 + 64 = 8256.
    locked->pBits = l.bits.data() + (size_t)row * l.pitch + ID3dPitch(*m_format, (uint32_t)r.left);
    l.locked = true;
    l.lockFlags = flags;
    // The area is marked at lock time, when the rectangle is known; Unlock receives none.
    // Read-only locks and locks without dirty update mark nothing, so what is written under them
    // is not uploaded on their account.
    if (!(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)))
        MarkDirty(face, level, r);
    return D3D_OK;
}

// Ends the lock and nothing more. The area marked by Lock is picked up by the next Flush, or by
// UpdateTexture when this texture is its source.
HRESULT CD3dTextureBase::Unlock(uint32_t face, uint32_t level, const char* call)
{
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (face >= Faces() || level >= m_levelCount)
        return ID3dMisuse("%s: face %u, level %u of %u", call, face, level, m_levelCount);
    D3dLevel& l = Level(face, level);
    if (!l.locked)
        return ID3dMisuse("%s: level %u is not locked", call, level);
    l.locked = false;
    return D3D_OK;
}

// Makes the surface of a level on first request and keeps it in m_surfaces, so asking again gives
// the same object for as long as the texture lives.
HRESULT CD3dTextureBase::Surface(uint32_t face, uint32_t level, IDirect3DSurface9** out,
                                 const char* call)
{
    if (!out || face >= Faces() || level >= m_levelCount)
        return ID3dMisuse("%s: face %u, level %u of %u", call, face, level, m_levelCount);
    // A reference to the slot, so that the assignment below stores the new surface in the table.
    // With 9 levels, face 2 and level 3 use slot 2 * 9 + 3 = 21.
    CD3dSurface*& surface = m_surfaces[face * m_levelCount + level];
    if (!surface)
    {
        surface = new CD3dSurface(m_device, D3D_SURFACE_LEVEL);
        surface->m_refs = 0; // its references are its texture's
        surface->m_texture = this;
        surface->m_face = face;
        surface->m_level = level;
        surface->m_width = Level(face, level).width;
        surface->m_height = Level(face, level).height;
        surface->m_format = m_format;
        surface->m_pool = m_pool;
        surface->m_usage = m_usage;
    }
    // Raises both the surface's count and the texture's, so a caller that holds just the surface
    // keeps the texture alive.
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

CD3dTextureBase* ID3dTextureArg(IDirect3DBaseTexture9* texture, CD3dDevice* device,
                                const char* call, HRESULT* error)
{
    return ID3dArg<CD3dTextureBase>(texture, device, call, error);
}

// Reads face 0 for cube textures as well, since Init gives the faces equal level sizes.
static HRESULT ILevelDesc(CD3dTextureBase* t, uint32_t level, D3DSURFACE_DESC* desc,
                          const char* call)
{
    if (level >= t->m_levelCount || !desc)
        return ID3dMisuse("%s: level %u of %u", call, level, t->m_levelCount);
    *desc = {t->m_format->format,      D3DRTYPE_SURFACE,         t->m_usage, t->m_pool, 0, 0,
             t->Level(0, level).width, t->Level(0, level).height};
    return D3D_OK;
}

// Sets the most detailed level that may be sampled and returns the previous one. It works on
// managed textures only; for other pools it changes nothing and returns 0.
static uint32_t ISetLod(CD3dTextureBase* t, uint32_t lod)
{
    HRESULT unused;
    (void)ID3dCall(D3D9_CALL_SET_LOD, &unused); // counted; a failure asked for has no effect
    const uint32_t old = t->m_lod;
    if (t->m_pool != D3DPOOL_MANAGED)
        return 0;
    // Too large a value is limited to the smallest level, so a 9-level texture takes at most 8.
    // The base level thus stays within the storage.
    t->m_lod = std::min(lod, t->m_levelCount - 1);
    if (t->m_name && t->m_lod != old)
    {
        t->m_device->MakeCurrent();
        glBindTexture(t->Target(), t->m_name);
        glTexParameteri(t->Target(), GL_TEXTURE_BASE_LEVEL, (GLint)t->m_lod);
    }
    return old;
}

uint32_t CD3dTexture::AddRef()
{
    return Ref();
}
uint32_t CD3dTexture::Release()
{
    return Unref();
}
uint32_t CD3dTexture::SetPriority(uint32_t priority)
{
    // The result is a number and not an HRESULT, so use after the end is reported through UsedDead
    // and answered with 0. SetLOD does the same.
    if (Dead())
        return UsedDead("SetPriority"), 0;
    // The priority is stored for the caller to read back; nothing here acts on it.
    const uint32_t old = m_priority;
    m_priority = priority;
    return old;
}
void CD3dTexture::PreLoad()
{
    if (Dead())
        UsedDead("PreLoad");
    else
        Flush();
}
uint32_t CD3dTexture::SetLOD(uint32_t lod)
{
    if (Dead())
        return UsedDead("SetLOD"), 0;
    return ISetLod(this, lod);
}
HRESULT CD3dTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc)
{
    D3D_LIVE("GetLevelDesc");
    return ILevelDesc(this, level, desc, "GetLevelDesc");
}
HRESULT CD3dTexture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface)
{
    D3D_LIVE("GetSurfaceLevel");
    return Surface(0, level, surface, "GetSurfaceLevel");
}
HRESULT CD3dTexture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                              uint32_t flags)
{
    D3D_LIVE("LockRect");
    return Lock(0, level, locked, rect, flags, "LockRect");
}
HRESULT CD3dTexture::UnlockRect(uint32_t level)
{
    D3D_LIVE("UnlockRect");
    return Unlock(0, level, "UnlockRect");
}
// Marks an area given in level 0 texels as changed in each level, for writes made under
// D3DLOCK_NO_DIRTY_UPDATE. Null marks everything.
HRESULT CD3dTexture::AddDirtyRect(const RECT* rect)
{
    D3D_LIVE("AddDirtyRect");
    if (rect && !IRectInside(*rect, m_width, m_height))
        return ID3dMisuse("AddDirtyRect: rectangle (%d, %d, %d, %d) outside the %u x %u texture",
                          rect->left, rect->top, rect->right, rect->bottom, m_width, m_height);
    for (uint32_t level = 0; level < m_levelCount; ++level)
    {
        const D3dLevel& l = Level(0, level);
        RECT r = {0, 0, (int32_t)l.width, (int32_t)l.height};
        // Left and top round down, right and bottom round up, so a texel partly touched counts as
        // changed. Columns 3 to 5 of a 16-wide texture become 3 >> 1 = 1 to ((5 - 1) >> 1) + 1 = 3
        // in level 1.
        if (rect)
            r = {rect->left >> level, rect->top >> level,
                 std::min((int32_t)l.width, ((rect->right - 1) >> level) + 1),
                 std::min((int32_t)l.height, ((rect->bottom - 1) >> level) + 1)};
        MarkDirty(0, level, r);
    }
    return D3D_OK;
}

uint32_t CD3dCubeTexture::AddRef()
{
    return Ref();
}
uint32_t CD3dCubeTexture::Release()
{
    return Unref();
}
uint32_t CD3dCubeTexture::SetPriority(uint32_t priority)
{
    if (Dead())
        return UsedDead("SetPriority"), 0;
    const uint32_t old = m_priority;
    m_priority = priority;
    return old;
}
void CD3dCubeTexture::PreLoad()
{
    if (Dead())
        UsedDead("PreLoad");
    else
        Flush();
}
uint32_t CD3dCubeTexture::SetLOD(uint32_t lod)
{
    if (Dead())
        return UsedDead("SetLOD"), 0;
    return ISetLod(this, lod);
}
HRESULT CD3dCubeTexture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc)
{
    D3D_LIVE("GetLevelDesc");
    return ILevelDesc(this, level, desc, "GetLevelDesc");
}
HRESULT CD3dCubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level,
                                           IDirect3DSurface9** surface)
{
    D3D_LIVE("GetCubeMapSurface");
    return Surface(face, level, surface, "GetCubeMapSurface");
}
HRESULT CD3dCubeTexture::LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked,
                                  const RECT* rect, uint32_t flags)
{
    D3D_LIVE("LockRect");
    return Lock(face, level, locked, rect, flags, "LockRect");
}
HRESULT CD3dCubeTexture::UnlockRect(uint32_t face, uint32_t level)
{
    D3D_LIVE("UnlockRect");
    return Unlock(face, level, "UnlockRect");
}

// ---- Surfaces ----------------------------------------------------------------------------------

bool CD3dSurface::CanRender() const
{
    // Stand-alone targets can be drawn to, and levels if their texture was created as a render
    // target. Depth and system-memory surfaces give false, which keeps them out of StretchRect.
    if (m_kind == D3D_SURFACE_TARGET)
        return true;
    return m_kind == D3D_SURFACE_LEVEL && m_texture->IsRenderTarget();
}

D3DSURFACE_DESC CD3dSurface::Desc() const
{
    return {m_format->format, D3DRTYPE_SURFACE, m_usage, m_pool,
            m_multiSample,    m_quality,        m_width, m_height};
}

uint32_t CD3dSurface::AddRef()
{
    // Stand-alone surfaces have a lifetime of their own and use the common count. A level surface
    // counts twice: in m_refs for the value returned, and in its texture, which decides when both
    // go away.
    if (m_kind != D3D_SURFACE_LEVEL)
        return Ref();
    if (Dead())
        return UsedDead("AddRef"), 0;
    m_texture->Ref();
    return ++m_refs;
}

uint32_t CD3dSurface::Release()
{
    if (m_kind != D3D_SURFACE_LEVEL)
        return Unref();
    if (Dead())
        return UsedDead("Release"), 0;
    // Without this test the count would wrap below zero, and the Unref below would take away a
    // reference that belongs to someone else.
    if (!m_refs)
    {
        ID3dMisuse("surface released more often than referenced");
        return 0;
    }
    // Read into a local first, because the Unref may destroy this object and its members with it.
    const uint32_t left = --m_refs;
    m_texture->Unref(); // the last reference of the texture takes this surface with it
    return left;
}

HRESULT CD3dSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    D3D_LIVE("GetDesc");
    if (!desc)
        return ID3dMisuse("GetDesc: no place for the description");
    *desc = Desc();
    return D3D_OK;
}

HRESULT CD3dSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags)
{
    D3D_LIVE("LockRect");
    // Passed on before ID3dCall, because the texture's Lock makes that call itself; doing it here
    // too would count one lock twice.
    if (m_kind == D3D_SURFACE_LEVEL)
        return m_texture->Lock(m_face, m_level, locked, rect, flags, "LockRect");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_LOCK, &failure))
        return failure;
    if (!locked)
        return ID3dMisuse("LockRect: no place for the lock");
    // For stand-alone surfaces the flags are not looked at; the lock covers the same bytes
    // whatever they say.
    if (m_locked)
        return ID3dMisuse("LockRect: the surface is already locked");
    if (m_kind == D3D_SURFACE_DEPTH || (m_kind == D3D_SURFACE_TARGET && !m_lockable))
        return ID3dMisuse("LockRect: the surface is not lockable");
    if (rect && !IRectInside(*rect, m_width, m_height))
        return ID3dMisuse("LockRect: rectangle (%d, %d, %d, %d) outside the %u x %u surface",
                          rect->left, rect->top, rect->right, rect->bottom, m_width, m_height);
    if (m_kind == D3D_SURFACE_TARGET)
    {
        // A lockable render target is read when locked; what is written there is not drawn back.
        m_pitch = ID3dPitch(*m_format, m_width);
        // The zeros are what the caller sees if the device is lost or the target cannot be
        // attached for reading; the lock succeeds all the same.
        m_bits.assign((size_t)m_pitch * m_height, 0);
        if (!m_device->Lost())
        {
            m_device->MakeCurrent();
            if (m_device->AttachForRead(this))
            {
                // The whole target is read even for a partial lock, so the pointer arithmetic
                // below is the same as for system-memory surfaces. Four bytes per texel also keep
                // the rows free of padding at GL's default pack alignment of 4.
                std::vector<uint8_t> rgba((size_t)m_width * m_height * 4);
                glReadPixels(0, 0, (GLsizei)m_width, (GLsizei)m_height, GL_RGBA, GL_UNSIGNED_BYTE,
                             rgba.data());
                ID3dConvertFromGl(*m_format, rgba.data(), m_width, m_height, m_bits.data(),
                                  m_pitch);
            }
        }
    }
    const RECT r = rect ? *rect : RECT{0, 0, (int32_t)m_width, (int32_t)m_height};
    locked->Pitch = (int32_t)m_pitch;
    locked->pBits =
        m_bits.data() + (size_t)r.top * m_pitch + ID3dPitch(*m_format, (uint32_t)r.left);
    m_locked = true;
    return D3D_OK;
}

HRESULT CD3dSurface::UnlockRect()
{
    D3D_LIVE("UnlockRect");
    if (m_kind == D3D_SURFACE_LEVEL)
        return m_texture->Unlock(m_face, m_level, "UnlockRect");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (!m_locked)
        return ID3dMisuse("UnlockRect: the surface is not locked");
    m_locked = false;
    return D3D_OK;
}

// Same rules as for textures: a dead device skips the GL call, and the charge is returned in
// either case.
void CD3dSurface::Free()
{
    if (m_renderbuffer && m_device && !m_device->Dead())
    {
        m_device->MakeCurrent();
        glDeleteRenderbuffers(1, &m_renderbuffer);
    }
    m_renderbuffer = 0;
    ID3dVideoMemoryGive(m_charged);
    m_charged = 0;
    std::vector<uint8_t>().swap(m_bits);
}

// ---- Buffers -----------------------------------------------------------------------------------

uint32_t CD3dBuffer::AddRef()
{
    return Ref();
}
uint32_t CD3dBuffer::Release()
{
    return Unref();
}

// Hands out a pointer into the system copy that buffers keep in every pool. The locked range is
// remembered so that Unlock can send just those bytes. One lock at a time is allowed.
HRESULT CD3dBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    D3D_LIVE("Lock");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_LOCK, &failure))
        return failure;
    if (!data)
        return ID3dMisuse("Lock: no place for the pointer");
    *data = nullptr;
    if (m_locked)
        return ID3dMisuse("Lock: the %s is already locked", m_what);
    // Discard and no-overwrite are checked but change nothing further: the same memory is handed
    // out, and the old contents are still in it.
    if (flags &
        ~(uint32_t)(D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD))
        return ID3dMisuse("Lock: flags 0x%x", flags);
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_usage & D3DUSAGE_DYNAMIC))
        return ID3dMisuse("Lock: discard or no-overwrite on a %s that is not dynamic", m_what);
    if ((flags & D3DLOCK_READONLY) && (m_usage & D3DUSAGE_WRITEONLY))
        return ID3dMisuse("Lock: reading a write-only %s", m_what);
    // Offset 0 with size 0 means the whole buffer. Size 0 at another offset is refused by the next
    // check.
    if (!size && !offset)
        size = m_length;
    // The sum is made in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits and
    // pass as inside.
    if ((uint64_t)offset + size > m_length || !size)
        return ID3dMisuse("Lock: bytes %u to %u of a %u-byte %s", offset, offset + size, m_length,
                          m_what);
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    *data = m_bits.data() + offset;
    return D3D_OK;
}

HRESULT CD3dBuffer::Unlock()
{
    D3D_LIVE("Unlock");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_OTHER, &failure))
        return failure;
    if (!m_locked)
        return ID3dMisuse("Unlock: the %s is not locked", m_what);
    m_locked = false;
    // The upload happens right here, unlike with textures, and covers the locked range whether or
    // not it was written. A read-only lock sends nothing, so writes made under one stay in the
    // system copy.
    if (!(m_lockFlags & D3DLOCK_READONLY) && m_name)
    {
        m_device->MakeCurrent();
        // The copy target is not part of the vertex array state, so uploading here does not
        // disturb the index buffer bound for drawing.
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
        glBufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockSize,
                        m_bits.data() + m_lockOffset);
    }
    return D3D_OK;
}

void CD3dBuffer::Free()
{
    if (m_name && m_device && !m_device->Dead())
    {
        m_device->MakeCurrent();
        glDeleteBuffers(1, &m_name);
    }
    m_name = 0;
    ID3dVideoMemoryGive(m_charged);
    m_charged = 0;
    std::vector<uint8_t>().swap(m_bits);
}

// ---- Creation ----------------------------------------------------------------------------------

HRESULT CD3dDevice::CreateTextureObject(CD3dTextureBase* texture, uint32_t width, uint32_t height,
                                        uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, const char* call)
{
    // Checks shared by flat and cube textures, made before the texture is touched. Init depends on
    // them for a known format, a size that is not zero and a level count that fits the size.
    const D3dFormat* f = ID3dFormat(format);
    if (!width || !height || width > m_adapter.caps.MaxTextureWidth ||
        height > m_adapter.caps.MaxTextureHeight)
        return ID3dMisuse("%s: %u x %u", call, width, height);
    if (!f || (f->blockBytes && !ID3dHaveS3tc()))
        return ID3dMisuse("%s: format %u is not offered (check it first)", call, format);
    if (usage & ~(uint32_t)(D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC))
        return ID3dMisuse("%s: usage 0x%x", call, usage);
    if (pool > D3DPOOL_SCRATCH)
        return ID3dMisuse("%s: pool %u", call, pool);
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return ID3dMisuse("%s: a render target or depth texture outside the default pool", call);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return ID3dMisuse("%s: a dynamic texture in the managed pool", call);
    if ((usage & D3DUSAGE_RENDERTARGET) && !f->renderTarget)
        return ID3dMisuse("%s: format %u cannot be a render target", call, format);
    // Depth usage and depth format must come together, one without the other is refused, and
    // D3DFMT_INTZ is the one depth format textures may have. Other depth formats go through
    // CreateDepthStencilSurface.
    if (((usage & D3DUSAGE_DEPTHSTENCIL) != 0) != (f->depth != 0) ||
        (f->depth && format != D3DFMT_INTZ))
        return ID3dMisuse("%s: format %u with usage 0x%x", call, format, usage);
    // Zero passes, since it asks for the full chain; 256 x 64 allows up to 9.
    if (levels > IMaxLevels(width, height))
        return ID3dMisuse("%s: %u levels for %u x %u", call, levels, width, height);
    return texture->Init(width, height, levels, usage, format, pool);
}

HRESULT CD3dDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, IDirect3DTexture9** texture,
                                  void* shared)
{
    D3D_LIVE("CreateTexture");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_TEXTURE, &failure))
        return failure;
    if (!texture || shared)
        return ID3dMisuse("CreateTexture: no place for the texture, or a shared handle");
    *texture = nullptr;
    CD3dTexture* made = new CD3dTexture(this);
    const HRESULT result =
        CreateTextureObject(made, width, height, levels, usage, format, pool, "CreateTexture");
    if (result != D3D_OK)
    {
        made->Kill();
        return result;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT CD3dDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool,
                                      IDirect3DCubeTexture9** texture, void* shared)
{
    D3D_LIVE("CreateCubeTexture");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_CUBE_TEXTURE, &failure))
        return failure;
    if (!texture || shared)
        return ID3dMisuse("CreateCubeTexture: no place for the texture, or a shared handle");
    *texture = nullptr;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return ID3dMisuse("CreateCubeTexture: a depth cube texture");
    CD3dCubeTexture* made = new CD3dCubeTexture(this);
    const HRESULT result =
        CreateTextureObject(made, edge, edge, levels, usage, format, pool, "CreateCubeTexture");
    if (result != D3D_OK)
    {
        made->Kill();
        return result;
    }
    *texture = made;
    return D3D_OK;
}

static HRESULT ICreateBuffer(CD3dDevice* device, bool vertex, uint32_t length, uint32_t usage,
                             uint32_t fvfOrFormat, uint32_t pool, CD3dBuffer** out,
                             const char* call)
{
    if (!length)
        return ID3dMisuse("%s: no bytes", call);
    if (usage & ~(uint32_t)(D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC))
        return ID3dMisuse("%s: usage 0x%x", call, usage);
    if (pool > D3DPOOL_SYSTEMMEM)
        return ID3dMisuse("%s: pool %u", call, pool);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return ID3dMisuse("%s: a dynamic buffer in the managed pool", call);
    if (!vertex && fvfOrFormat != D3DFMT_INDEX16 && fvfOrFormat != D3DFMT_INDEX32)
        return ID3dMisuse("%s: index format %u", call, fvfOrFormat);
    if (pool == D3DPOOL_DEFAULT && !ID3dVideoMemoryTake(length))
        return D3DERR_OUTOFVIDEOMEMORY;
    CD3dBuffer* made = new CD3dBuffer(device, vertex);
    made->m_length = length;
    made->m_usage = usage;
    made->m_pool = pool;
    made->m_fvfOrFormat = fvfOrFormat;
    made->m_charged = pool == D3DPOOL_DEFAULT ? length : 0;
    made->m_bits.assign(length, 0);
    device->MakeCurrent();
    glGenBuffers(1, &made->m_name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, made->m_name);
    glBufferData(GL_COPY_WRITE_BUFFER, length, made->m_bits.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    *out = made;
    return D3D_OK;
}

HRESULT CD3dDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared)
{
    D3D_LIVE("CreateVertexBuffer");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_VERTEX_BUFFER, &failure))
        return failure;
    if (!buffer || shared)
        return ID3dMisuse("CreateVertexBuffer: no place for the buffer, or a shared handle");
    *buffer = nullptr;
    CD3dBuffer* made = nullptr;
    const HRESULT result =
        ICreateBuffer(this, true, length, usage, fvf, pool, &made, "CreateVertexBuffer");
    if (result == D3D_OK)
        *buffer = made;
    return result;
}

HRESULT CD3dDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                      uint32_t pool, IDirect3DIndexBuffer9** buffer, void* shared)
{
    D3D_LIVE("CreateIndexBuffer");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_INDEX_BUFFER, &failure))
        return failure;
    if (!buffer || shared)
        return ID3dMisuse("CreateIndexBuffer: no place for the buffer, or a shared handle");
    *buffer = nullptr;
    CD3dBuffer* made = nullptr;
    const HRESULT result =
        ICreateBuffer(this, false, length, usage, format, pool, &made, "CreateIndexBuffer");
    if (result == D3D_OK)
        *buffer = made;
    return result;
}

HRESULT CD3dDevice::CreateSurface(D3dSurfaceKind kind, uint32_t width, uint32_t height,
                                  uint32_t format, uint32_t pool, uint32_t multiSample,
                                  uint32_t quality, bool lockable, CD3dSurface** out,
                                  const char* call)
{
    const D3dFormat* f = ID3dFormat(format);
    if (!width || !height || width > 16384 || height > 16384)
        return ID3dMisuse("%s: %u x %u", call, width, height);
    if (!f || f->blockBytes)
        return ID3dMisuse("%s: format %u is not offered for surfaces", call, format);
    if (kind == D3D_SURFACE_TARGET && !f->renderTarget)
        return ID3dMisuse("%s: format %u cannot be a render target", call, format);
    if (kind == D3D_SURFACE_DEPTH && (!f->depth || format == D3DFMT_INTZ))
        return ID3dMisuse("%s: format %u is not a depth format", call, format);
    if (kind == D3D_SURFACE_DEPTH && ID3dDepthRefused(format))
        return D3DERR_NOTAVAILABLE;
    if (kind == D3D_SURFACE_SYSTEM && f->depth)
        return ID3dMisuse("%s: a depth format in system memory", call);
    if (multiSample > 16 || (multiSample && kind == D3D_SURFACE_SYSTEM))
        return ID3dMisuse("%s: multisample type %u", call, multiSample);
    if (multiSample && !(multiSample == D3DMULTISAMPLE_NONMASKABLE
                             ? quality < m_adapter.nonMaskableQualities
                             : (m_adapter.multiSampleMask >> multiSample) & 1))
        return D3DERR_NOTAVAILABLE;
    const uint64_t bytes = (uint64_t)width * height * f->bits / 8 *
                           (multiSample ? (uint64_t)ISamples(multiSample) : 1);
    if (kind != D3D_SURFACE_SYSTEM && !ID3dVideoMemoryTake(bytes))
        return D3DERR_OUTOFVIDEOMEMORY;
    CD3dSurface* made = new CD3dSurface(this, kind);
    made->m_width = width;
    made->m_height = height;
    made->m_format = f;
    made->m_pool = pool;
    made->m_multiSample = multiSample;
    made->m_quality = quality;
    made->m_lockable = lockable;
    made->m_usage = kind == D3D_SURFACE_TARGET  ? (uint32_t)D3DUSAGE_RENDERTARGET
                    : kind == D3D_SURFACE_DEPTH ? (uint32_t)D3DUSAGE_DEPTHSTENCIL
                                                : 0u;
    if (kind == D3D_SURFACE_SYSTEM)
    {
        made->m_pitch = ID3dPitch(*f, width);
        made->m_bits.assign((size_t)made->m_pitch * height, 0);
    }
    else
    {
        made->m_charged = bytes;
        MakeCurrent();
        glGenRenderbuffers(1, &made->m_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, made->m_renderbuffer);
        if (multiSample)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, ISamples(multiSample),
                                             f->internalFormat, (GLsizei)width, (GLsizei)height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, f->internalFormat, (GLsizei)width,
                                  (GLsizei)height);
    }
    *out = made;
    return D3D_OK;
}

HRESULT CD3dDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multiSample, uint32_t quality, int32_t lockable,
                                       IDirect3DSurface9** surface, void* shared)
{
    D3D_LIVE("CreateRenderTarget");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_RENDER_TARGET, &failure))
        return failure;
    if (!surface || shared)
        return ID3dMisuse("CreateRenderTarget: no place for the surface, or a shared handle");
    *surface = nullptr;
    if (lockable && multiSample)
        return ID3dMisuse("CreateRenderTarget: a lockable target cannot be multisampled");
    CD3dSurface* made = nullptr;
    const HRESULT result =
        CreateSurface(D3D_SURFACE_TARGET, width, height, format, D3DPOOL_DEFAULT, multiSample,
                      quality, lockable != 0, &made, "CreateRenderTarget");
    if (result == D3D_OK)
        *surface = made;
    return result;
}

HRESULT CD3dDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, uint32_t quality,
                                              int32_t discard, IDirect3DSurface9** surface,
                                              void* shared)
{
    D3D_LIVE("CreateDepthStencilSurface");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_DEPTH_STENCIL, &failure))
        return failure;
    if (!surface || shared)
        return ID3dMisuse(
            "CreateDepthStencilSurface: no place for the surface, or a shared handle");
    *surface = nullptr;
    CD3dSurface* made = nullptr;
    const HRESULT result =
        CreateSurface(D3D_SURFACE_DEPTH, width, height, format, D3DPOOL_DEFAULT, multiSample,
                      quality, false, &made, "CreateDepthStencilSurface");
    if (result == D3D_OK)
        *surface = made;
    return result;
}

HRESULT CD3dDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool, IDirect3DSurface9** surface,
                                                void* shared)
{
    D3D_LIVE("CreateOffscreenPlainSurface");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_CREATE_OFFSCREEN_PLAIN, &failure))
        return failure;
    if (!surface || shared)
        return ID3dMisuse(
            "CreateOffscreenPlainSurface: no place for the surface, or a shared handle");
    *surface = nullptr;
    if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
        return ID3dMisuse("CreateOffscreenPlainSurface: pool %u", pool);
    if (pool == D3DPOOL_DEFAULT)
    {
        LogMsg(LOG_ERROR,
               "Direct3D 9 layer: off-screen surfaces are offered in system memory only");
        return D3DERR_NOTAVAILABLE;
    }
    CD3dSurface* made = nullptr;
    const HRESULT result = CreateSurface(D3D_SURFACE_SYSTEM, width, height, format, pool, 0, 0,
                                         true, &made, "CreateOffscreenPlainSurface");
    if (result == D3D_OK)
        *surface = made;
    return result;
}

// ---- Copies ------------------------------------------------------------------------------------

HRESULT CD3dDevice::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest)
{
    D3D_LIVE("UpdateTexture");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_UPDATE_TEXTURE, &failure))
        return failure;
    HRESULT error;
    CD3dTextureBase* from = ID3dTextureArg(source, this, "UpdateTexture", &error);
    if (error != D3D_OK)
        return error;
    CD3dTextureBase* to = ID3dTextureArg(dest, this, "UpdateTexture", &error);
    if (error != D3D_OK)
        return error;
    if (!from || !to)
        return ID3dMisuse("UpdateTexture: a texture is missing");
    if (from->m_pool != D3DPOOL_SYSTEMMEM || to->m_pool != D3DPOOL_DEFAULT)
        return ID3dMisuse("UpdateTexture: from pool %u into pool %u", from->m_pool, to->m_pool);
    if (from->m_cube != to->m_cube || from->m_format != to->m_format ||
        from->m_width != to->m_width || from->m_height != to->m_height ||
        from->m_levelCount != to->m_levelCount)
        return ID3dMisuse("UpdateTexture: the textures differ in kind, format, size or levels");
    for (const D3dLevel& l : from->m_levels)
        if (l.locked)
            return ID3dMisuse("UpdateTexture: the source is locked");
    for (const D3dLevel& l : to->m_levels)
        if (l.locked)
            return ID3dMisuse("UpdateTexture: the destination is locked");
    if (!from->m_hasDirty)
        return D3D_OK;
    for (uint32_t face = 0; face < from->Faces(); ++face)
        for (uint32_t level = 0; level < from->m_levelCount; ++level)
        {
            D3dLevel& l = from->Level(face, level);
            if (l.dirty.left >= l.dirty.right)
                continue;
            D3dLevel& d = to->Level(face, level);
            to->Upload(face, level, l.dirty, &l.bits);
            if (!d.bits.empty())
                d.bits = l.bits;
            l.dirty = {0, 0, 0, 0};
        }
    from->m_hasDirty = false;
    return D3D_OK;
}

HRESULT CD3dDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest)
{
    D3D_LIVE("GetRenderTargetData");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_GET_RENDER_TARGET_DATA, &failure))
        return failure;
    HRESULT error;
    CD3dSurface* from = ID3dArg<CD3dSurface>(renderTarget, this, "GetRenderTargetData", &error);
    if (error != D3D_OK)
        return error;
    CD3dSurface* to = ID3dArg<CD3dSurface>(dest, this, "GetRenderTargetData", &error);
    if (error != D3D_OK)
        return error;
    if (!from || !to)
        return ID3dMisuse("GetRenderTargetData: a surface is missing");
    if (!from->CanRender() || from->m_multiSample)
        return ID3dMisuse(
            "GetRenderTargetData: the source is not a render target without multisampling");
    const bool systemLevel =
        to->m_kind == D3D_SURFACE_LEVEL && to->m_texture->m_pool == D3DPOOL_SYSTEMMEM;
    if (to->m_kind != D3D_SURFACE_SYSTEM && !systemLevel)
        return ID3dMisuse("GetRenderTargetData: the destination is not in system memory");
    if (from->m_width != to->m_width || from->m_height != to->m_height ||
        from->m_format != to->m_format)
        return ID3dMisuse("GetRenderTargetData: %u x %u format %u into %u x %u format %u",
                          from->m_width, from->m_height, from->m_format->format, to->m_width,
                          to->m_height, to->m_format->format);
    if (m_inScene)
        return ID3dMisuse("GetRenderTargetData inside BeginScene/EndScene");
    if (Lost())
        return D3DERR_DEVICELOST;
    MakeCurrent();
    if (!AttachForRead(from))
        return D3DERR_NOTAVAILABLE;
    std::vector<uint8_t> rgba((size_t)from->m_width * from->m_height * 4);
    glReadPixels(0, 0, (GLsizei)from->m_width, (GLsizei)from->m_height, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    uint8_t* bits;
    uint32_t pitch;
    if (systemLevel)
    {
        D3dLevel& l = to->m_texture->Level(to->m_face, to->m_level);
        bits = l.bits.data();
        pitch = l.pitch;
        to->m_texture->MarkDirty(to->m_face, to->m_level,
                                 {0, 0, (int32_t)l.width, (int32_t)l.height});
    }
    else
    {
        bits = to->m_bits.data();
        pitch = to->m_pitch;
    }
    ID3dConvertFromGl(*from->m_format, rgba.data(), from->m_width, from->m_height, bits, pitch);
    return D3D_OK;
}

HRESULT CD3dDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* dest, const RECT* destRect, uint32_t filter)
{
    D3D_LIVE("StretchRect");
    HRESULT failure;
    if (ID3dCall(D3D9_CALL_STRETCH_RECT, &failure))
        return failure;
    HRESULT error;
    CD3dSurface* from = ID3dArg<CD3dSurface>(source, this, "StretchRect", &error);
    if (error != D3D_OK)
        return error;
    CD3dSurface* to = ID3dArg<CD3dSurface>(dest, this, "StretchRect", &error);
    if (error != D3D_OK)
        return error;
    if (!from || !to || from == to)
        return ID3dMisuse("StretchRect: a surface is missing, or both are one");
    if (!from->CanRender() || !to->CanRender() || to->m_multiSample)
        return ID3dMisuse(
            "StretchRect: only between render targets (into one without multisampling)");
    if (filter > D3DTEXF_LINEAR)
        return ID3dMisuse("StretchRect: filter %u", filter);
    const RECT s =
        sourceRect ? *sourceRect : RECT{0, 0, (int32_t)from->m_width, (int32_t)from->m_height};
    const RECT d = destRect ? *destRect : RECT{0, 0, (int32_t)to->m_width, (int32_t)to->m_height};
    if (!IRectInside(s, from->m_width, from->m_height) ||
        !IRectInside(d, to->m_width, to->m_height))
        return ID3dMisuse("StretchRect: a rectangle outside its surface");
    if (from->m_multiSample &&
        (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top))
        return ID3dMisuse("StretchRect: a multisampled source must keep its size");
    if (m_inScene)
        return ID3dMisuse("StretchRect inside BeginScene/EndScene");
    if (Lost())
        return D3DERR_DEVICELOST;
    MakeCurrent();
    if (!AttachForRead(from))
        return D3DERR_NOTAVAILABLE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_blitFbo);
    if (to->m_kind == D3D_SURFACE_LEVEL)
    {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                               to->m_texture->m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + to->m_face
                                                     : GL_TEXTURE_2D,
                               to->m_texture->m_name, (GLint)to->m_level);
    }
    else
    {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  to->m_renderbuffer);
    }
    const bool same = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                      GL_COLOR_BUFFER_BIT,
                      filter == D3DTEXF_LINEAR && !same ? GL_LINEAR : GL_NEAREST);
    m_dirty |= DIRTY_FRAMEBUFFER;
    return D3D_OK;
}
