// Cursors: each frame may carry its own cursor art; the one shown is the art of the frame under
// the mouse, else one of six system cursors. The render device draws it as its hardware cursor
// when it can, else a software cursor model is drawn over the interface. A show counter hides
// and shows it. The frame that follows the mouse while something is dragged lives here too.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Event/Event.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cmath>
#include <limits>
#include <new>

// The cursor picture of one frame or one system slot. Once texture is set it stays the same object
// until IFreeArt: new pictures are blitted into it, so the material built over it stays valid. The
// struct owns texture and material; IFreeArt closes both, and heap instances are then given to
// MemFree.
struct FrameCursorArt
{
    int32_t hotX, hotY;   // the pixel of the 32 x 32 art on the mouse, from its top-left corner
    HGrMaterial material; // made by the software cursor on first use
    HGrTexture texture;   // the art's own (modifiable) texture
    uint32_t dirty;       // the device cursor must be set again
    uint32_t isDefault;   // a copy of the arrow: the gamepad overlay shows no cursor texture
    char16_t artFile[FRAME_CURSOR_FILE_CHARS];     // FrameSetCursorArt's file, else empty
    char16_t pictureFile[FRAME_CURSOR_FILE_CHARS]; // the file laid over it since, else empty
    const void* pictureObject;                     // the texture laid over it since (identity)
};

namespace
{

constexpr unsigned CURSOR_SIDE = 32;
// Every cursor texture here is created modifiable, because later picture changes are blits into
// the existing texture.
constexpr uint32_t CURSOR_TEXTURE_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t CURSOR_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t CURSOR_MATERIAL_SORT = 11;
constexpr uint32_t CAPS_HARDWARE_CURSOR = 0x40;
constexpr uint32_t BLT_FROM_CALLER = 1;
// Infinity marks that no mouse position is known; users test it with isfinite before multiplying
// by the screen size.
constexpr float CURSOR_NO_POSITION = std::numeric_limits<float>::infinity();
// Frames draw their content at depth 1, the depth at which FrameSetOrtho maps the screen; the
// model goes there too (at depth 0 it would lie on the projection's eye and draw nothing).
constexpr float CURSOR_DEPTH = 1;

// The built-in arrow, 21 pixels high with its tip on the top-left pixel: 'X' black outline, '.'
// white fill, anything else transparent.
const char* const ARROW[] = {
    "X",           "XX",           "X.X",          "X..X",       "X...X",
    "X....X",      "X.....X",      "X......X",     "X.......X",  "X........X",
    "X.........X", "X..........X", "X......XXXXX", "X...X..X",   "X..XX..X",
    "X.X  X..X",   "XX   X..X",    "X     X..X",   "      X..X", "       X..X",
    "        XX",
};

// The cache owns both members: the name is a StrDup copy and the texture is the cache's reference.
// IRelease frees them.
struct ICachedArt
{
    char16_t* name;
    HGrTexture texture;
};

// State shared by all frames' cursor components. The textures and the software model live from the
// first CFrameCursor to the last, while the counter, position and system index outlast that and
// are reset by IFrameCursorShutdown.
struct IFrameCursorState
{
    FrameCursorArt sysArt[FRAME_CURSORS] = {};
    // Points into sysArt or at a component's heap art and owns neither, so it must be moved
    // elsewhere before that art is freed.
    FrameCursorArt* activeArt = nullptr;
    // The component whose frame has the mouse, or null. It may be set while activeArt is the arrow
    // in sysArt, when that frame has no art of its own.
    CFrameCursor* owner = nullptr;
    uint32_t systemIndex = FRAME_CURSOR_ARROW;
    // The cursor is shown while this is 0 or more. Shows are not capped: from 0, one show gives 1,
    // and then two hides are needed to reach -1.
    int32_t showCounter = 0;
    // Whether this handle is set decides the path: with a model the cursor is drawn by
    // FrameCursorDraw, without one it goes to the device through the art's dirty flag.
    HGrModel swModel;
    Vec2 swOffset = {};
    unsigned cursorCount = 0;
    TArray<ICachedArt> artCache{8};
    unsigned dragFrame = 0;
    Vec2 dragOffset = {};
    // Mouse position as fractions of the screen; multiplied by IFrameScreenSize it gives frame
    // units.
    Vec2 position = {CURSOR_NO_POSITION, CURSOR_NO_POSITION};
    // Set while the mouse lock holds one hide of showCounter, so that the lock takes and returns
    // exactly one.
    bool hiddenForLock = false;
};

// A function-local static is built on the first call, so a CFrameCursor constructed at any time
// finds the state ready.
IFrameCursorState& ICursors()
{
    static IFrameCursorState s_cursors;
    return s_cursors;
}

// One DXT1 block of the arrow: colour 0 black, colour 1 white (so index 3 is transparent).
void IArrowBlock(uint8_t* block, unsigned bx, unsigned by)
{
    // DXT1 reads a block as three colours plus transparency only when colour 0 is not greater than
    // colour 1. Swapping black and white would select the four-colour mode, where index 3 is
    // opaque.
    const uint16_t black = 0x0000, white = 0xFFFF;
    block[0] = (uint8_t)black;
    block[1] = (uint8_t)(black >> 8);
    block[2] = (uint8_t)white;
    block[3] = (uint8_t)(white >> 8);
    uint32_t indices = 0;
    for (unsigned py = 0; py < 4; ++py)
        for (unsigned px = 0; px < 4; ++px)
        {
            const unsigned x = bx * 4 + px, y = by * 4 + py;
            char c = ' ';
            // The art has 21 rows of unequal length, so both bounds are tested; texels past a
            // row's end or below the last row stay blank and become transparent.
            if (y < arrsize(ARROW) && x < StrLenAnsi(ARROW[y]))
                c = ARROW[y][x];
            const uint32_t index = c == 'X' ? 0 : c == '.' ? 1 : 3;
            // Two bits per texel, row by row from the lowest bit. In block (0, 0), row 2 is "X.X"
            // and a blank, indices 0, 1, 0, 3, which makes byte 2 of the index word 0xC4.
            indices |= index << (2 * (py * 4 + px));
        }
    for (unsigned i = 0; i < 4; ++i)
        block[4 + i] = (uint8_t)(indices >> (8 * i));
}

HGrTexture ICreateArrow()
{
    const Coord2u dims = {CURSOR_SIDE, CURSOR_SIDE};
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    uint8_t* block = (uint8_t*)bits[0];
    // 8 by 8 blocks of 8 bytes, in rows from the top, fill the single 512-byte level.
    for (unsigned by = 0; by < CURSOR_SIDE / 4; ++by)
        for (unsigned bx = 0; bx < CURSOR_SIDE / 4; ++bx, block += 8)
            IArrowBlock(block, bx, by);
    const HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_DXT1, dims, 1, CURSOR_TEXTURE_FLAGS);
    MemFree(bits);
    return texture;
}

// Finds the file's texture by name, ignoring case, or loads and records it. The handle returned is
// the cache's own reference, so callers copy from it and must not close it.
HGrTexture ICachedTexture(const char16_t* filename)
{
    ASSERT_TEXT(filename, "filename");
    IFrameCursorState& s = ICursors();
    for (const ICachedArt& entry : s.artCache)
        if (!StrCmpI(entry.name, filename))
            return entry.texture;
    const HGrTexture texture = GrTextureCreateFromFile(filename, CURSOR_TEXTURE_FLAGS);
    s.artCache.Add({StrDup(filename), texture});
    return texture;
}

// Builds the material on first use, which only the software cursor needs. The art must already
// have its texture, since the material is bound to it from then on.
HGrMaterial IMaterial(FrameCursorArt* art)
{
    if (!art->material)
    {
        const int32_t op = GR_TEXOP_BLEND;
        art->material = GrMaterialCreate(1, &art->texture, &op, nullptr, nullptr, nullptr,
                                         CURSOR_MATERIAL_FLAGS, CURSOR_MATERIAL_SORT);
    }
    return art->material;
}

// The software model's offset puts the centre of the hot-spot pixel on the mouse.
Vec2 ISwOffset(const FrameCursorArt* art)
{
    const float side = CURSOR_SIDE * IFramePixelSize();
    // The quad's origin is its bottom-left corner and y runs up, while the hot spot counts from
    // the top left. 1/64 of the side is half a pixel: hot spot (0, 0) gives -0.5 pixel in x and
    // -31.5 in y, putting the centre of the top-left pixel on the mouse.
    return {-((float)art->hotX / CURSOR_SIDE + 1.0f / 64) * side,
            -(1 - (float)art->hotY / CURSOR_SIDE - 1.0f / 64) * side};
}

// Moves the software model to the stored mouse position. It does nothing without a model or a
// finite position, so callers need not test either.
void ISwPlace()
{
    IFrameCursorState& s = ICursors();
    if (!s.swModel || !std::isfinite(s.position.x) || !std::isfinite(s.position.y))
        return;
    const Vec2 screen = IFrameScreenSize();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD,
                         {s.position.x * screen.x + s.swOffset.x,
                          s.position.y * screen.y + s.swOffset.y, CURSOR_DEPTH});
    GrModelSetTransform(s.swModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Shows the art on the software model, which must exist. The offset is set before ISwPlace because
// the placement reads it; arts may have different hot spots.
void ISwShowArt(FrameCursorArt* art)
{
    IFrameCursorState& s = ICursors();
    GrModelSetMaterial(s.swModel, 0, IMaterial(art));
    s.swOffset = ISwOffset(art);
    ISwPlace();
}

// A quad of 32 screen pixels with the arrow's material.
void ISwMake()
{
    IFrameCursorState& s = ICursors();
    struct Vertex
    {
        float x, y, z, u, v;
    };
    const float side = CURSOR_SIDE * IFramePixelSize();
    // Texture v runs down while y runs up, so the bottom corners take v 1 and the top corners v 0.
    const Vertex vertices[4] = {
        {0, 0, 0, 0, 1}, {side, 0, 0, 1, 1}, {side, side, 0, 1, 0}, {0, side, 0, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const HGrGeoset geoset =
        GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
    const HGrMaterial material = IMaterial(&s.sysArt[FRAME_CURSOR_ARROW]);
    // The new model has the arrow's material and no position yet; the caller must follow with
    // IActivate or ISwShowArt to give it the active art and its offset.
    s.swModel = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // Only the geoset's creation reference is dropped here. The material belongs to the arrow's
    // art and is closed by IFreeArt.
    HandleClose(geoset);
}

void ISwDestroy()
{
    IFrameCursorState& s = ICursors();
    if (s.swModel)
        HandleClose(s.swModel);
    s.swModel = HGrModel();
}

// Makes the art the one shown. Activating the art already active does nothing, so code that
// changes the active art's picture or hot spot must refresh the model or set dirty itself.
void IActivate(FrameCursorArt* art)
{
    IFrameCursorState& s = ICursors();
    ASSERT_TEXT(art, "s_activeArt");
    if (art == s.activeArt)
        return;
    s.activeArt = art;
    if (s.swModel)
        ISwShowArt(art);
    else
        art->dirty = 1;
    FrameGamepadSetCursorTexture(art->isDefault ? HGrTexture() : art->texture);
}

// Copies the source art's picture into the art (its own texture, or an instance of the source's
// when it has none yet) with the hot spot and the default flag.
void ICopyArt(FrameCursorArt* art, const FrameCursorArt& source)
{
    // Blitting instead of replacing the handle keeps an existing material bound to the right
    // texture.
    if (art->texture)
        GrTextureBlt(art->texture, {0, 0}, source.texture, 0);
    else
        art->texture = GrTextureCreateInstance(source.texture);
    art->hotX = source.hotX;
    art->hotY = source.hotY;
    art->isDefault = source.isDefault;
    art->dirty = 1;
    // The file names and object described the old picture, so they are cleared with it; otherwise
    // FrameGetOwnCursor would report art that is no longer there.
    art->artFile[0] = art->pictureFile[0] = 0;
    art->pictureObject = nullptr;
}

void IFreeArt(FrameCursorArt* art)
{
    HandleCloseSafe(art->texture);
    HandleCloseSafe(art->material);
    art->texture = HGrTexture();
    art->material = HGrMaterial();
}

// Returns a zeroed art with no texture; the caller has to fill it with ICopyArt or a texture
// instance before it is activated.
FrameCursorArt* INewArt()
{
    return new (MemAlloc(sizeof(FrameCursorArt), MEM_FLAG_ZERO, __FILE__, __LINE__))
        FrameCursorArt{};
}

void IStartup()
{
    IFrameCursorState& s = ICursors();
    const HGrTexture arrow = ICreateArrow();
    for (FrameCursorArt& art : s.sysArt)
    {
        art = {};
        art.texture = GrTextureCreateInstance(arrow);
        art.dirty = 1;
        art.isDefault = 1;
    }
    HandleClose(arrow);
    uint32_t caps = 0;
    GrDeviceGetAdapterIdentifier(GR_INTERFACE_DEFAULT, 0, 0, nullptr, &caps, nullptr);
    // The choice between hardware and software cursor is made here, once per startup; later code
    // only tests swModel.
    if (!(caps & CAPS_HARDWARE_CURSOR))
        ISwMake();
    // Cleared first so that IActivate cannot take its early return and skip the first display of
    // the system cursor.
    s.activeArt = nullptr;
    IActivate(&s.sysArt[s.systemIndex]);
    s.owner = nullptr;
}

// Runs when the last component is gone. The model goes before the arts whose materials it uses,
// and the cache is emptied so that a later IStartup begins afresh.
void IRelease()
{
    IFrameCursorState& s = ICursors();
    ISwDestroy();
    for (FrameCursorArt& art : s.sysArt)
        IFreeArt(&art);
    for (ICachedArt& entry : s.artCache)
    {
        MemFree(entry.name);
        HandleClose(entry.texture);
    }
    s.artCache.SetCount(0);
    s.activeArt = nullptr;
    s.owner = nullptr;
}

void IMouseLock(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    uint32_t ended;
    MemCopy(&ended, data, sizeof(ended));
    // The OS hides the pointer while it is held; the cursor drawn here follows suit.
    IFrameCursorState& s = ICursors();
    // The payload is nonzero when the lock ends. Testing hiddenForLock makes repeated events of
    // the same kind harmless to the show counter: two lock starts still hide only once.
    if (!ended && !s.hiddenForLock)
    {
        s.hiddenForLock = true;
        FrameShowCursor(false);
    }
    else if (ended && s.hiddenForLock)
    {
        s.hiddenForLock = false;
        FrameShowCursor(true);
    }
}

} // namespace

// ---- Component --------------------------------------------------------------------------------

CFrameCursor::CFrameCursor()
{
    // The first component creates the shared textures and, if needed, the software model; the
    // destructor of the last one releases them.
    if (++ICursors().cursorCount == 1)
        IStartup();
}

CFrameCursor::~CFrameCursor()
{
    IFrameCursorState& s = ICursors();
    ASSERT_TEXT(s.cursorCount, "s_cursorCount");
    // The shown cursor is switched to the system art before this component's art is freed, since
    // activeArt would otherwise point at released memory.
    if (s.owner == this)
    {
        s.owner = nullptr;
        IActivate(&s.sysArt[s.systemIndex]);
    }
    if (art)
    {
        if (s.activeArt == art)
            IActivate(&s.sysArt[s.systemIndex]);
        IFreeArt(art);
        MemFree(art);
    }
    // Last on purpose: the IActivate calls above still use the system arts that IRelease frees.
    if (--s.cursorCount == 0)
        IRelease();
}

// ---- Public -----------------------------------------------------------------------------------

void FrameSetCursor(unsigned frameId, uint32_t cursor)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    IFrameCursorState& s = ICursors();
    CFrameCursor& component = frame->cursor;
    // Tells a new art from a reused one. With the mouse on the frame, a new art must be activated
    // in place of the arrow, while a reused one is already active and only its software model
    // needs refreshing; the device follows the dirty flag.
    const bool had = component.art != nullptr;
    if (!had)
        component.art = INewArt();
    ICopyArt(component.art, s.sysArt[cursor]);
    // Overrides the flag ICopyArt took over, because all six system arts start as arrow copies
    // with isDefault set, whatever cursor they stand for.
    component.art->isDefault = cursor == FRAME_CURSOR_ARROW ? 1 : 0;
    if (s.owner == &component && !had)
        IActivate(component.art);
    else if (component.art == s.activeArt && s.swModel)
        ISwShowArt(component.art);
}

// Lays a picture over the frame's cursor while keeping its hot spot. The file name is given only
// for pictures loaded by name; otherwise the texture's identity is recorded.
static void ISetCursorPicture(unsigned frameId, HGrTexture texture, const char16_t* filename)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(texture, "texture");
    IFrameCursorState& s = ICursors();
    CFrameCursor& component = frame->cursor;
    const bool had = component.art != nullptr;
    if (!had)
    {
        component.art = INewArt();
        // A frame without art starts from the arrow, which supplies the texture to blit into and
        // the hot spot.
        ICopyArt(component.art, s.sysArt[FRAME_CURSOR_ARROW]);
    }
    FrameCursorArt* art = component.art;
    ASSERT_TEXT(art->texture, "m_texture");
    GrTextureBlt(art->texture, {0, 0}, texture, BLT_FROM_CALLER);
    StrCopy(art->pictureFile, filename ? filename : u"", FRAME_CURSOR_FILE_CHARS);
    // The raw object serves for comparison only; no reference is kept, so it must not be used to
    // reach the texture.
    art->pictureObject = filename ? nullptr : HandleGetObject(texture);
    art->isDefault = 0; // no longer a copy of the arrow
    art->dirty = 1;
    // A reused art is already active, so only the gamepad overlay is told. The software model
    // draws the same texture with the same hot spot and needs no call.
    if (s.owner == &component && !had)
        IActivate(art);
    else if (s.owner == &component)
        FrameGamepadSetCursorTexture(art->texture);
}

void FrameSetCursorTexture(unsigned frameId, HGrTexture texture)
{
    ISetCursorPicture(frameId, texture, nullptr);
}

void FrameSetCursorFile(unsigned frameId, const char16_t* filename)
{
    ASSERT_TEXT(filename, "filename");
    ISetCursorPicture(frameId, ICachedTexture(filename), filename);
}

void FrameSetCursorArt(unsigned frameId, const char16_t* filename, FrameCursorHotSpot hotSpot)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(filename, "filename");
    IFrameCursorState& s = ICursors();
    CFrameCursor& component = frame->cursor;
    if (!component.art)
        component.art = INewArt();
    FrameCursorArt* art = component.art;
    const HGrTexture texture = ICachedTexture(filename);
    if (art->texture)
        GrTextureBlt(art->texture, {0, 0}, texture, 0);
    else
        art->texture = GrTextureCreateInstance(texture);
    art->hotX = hotSpot.x;
    art->hotY = hotSpot.y;
    art->dirty = 1;
    // The base art replaces whatever was laid over it, so the name is recorded and the two overlay
    // fields below are cleared.
    StrCopy(art->artFile, filename, FRAME_CURSOR_FILE_CHARS);
    art->pictureFile[0] = 0;
    art->pictureObject = nullptr;
    // IActivate below returns early for the art already active, so its new picture and hot spot
    // are passed on here.
    if (art == s.activeArt)
    {
        FrameGamepadSetCursorTexture(art->texture);
        if (s.swModel)
            ISwShowArt(art);
    }
    // Unlike the other setters, this shows the art at once without asking whether the frame has
    // the mouse; the next FrameCursorSetFocus decides again.
    IActivate(art);
    s.owner = &component;
}

void FrameClearCursor(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    IFrameCursorState& s = ICursors();
    CFrameCursor& component = frame->cursor;
    FrameCursorArt* art = component.art;
    if (!art)
        return;
    // Falls back to the arrow, as FrameCursorSetFocus does for a frame without art, and before the
    // art is freed. The owner is left as it was, so art given to the frame later is shown
    // immediately.
    if (s.owner == &component || s.activeArt == art)
        IActivate(&s.sysArt[FRAME_CURSOR_ARROW]);
    component.art = nullptr;
    IFreeArt(art);
    MemFree(art);
}

// Returns false and leaves out untouched when the frame has no cursor of its own.
bool FrameGetOwnCursor(unsigned frameId, FrameOwnCursor* out)
{
    const FrameCursorArt* art = IFrameGet(frameId)->cursor.art;
    if (!art)
        return false;
    StrCopy(out->art, art->artFile, FRAME_CURSOR_FILE_CHARS);
    StrCopy(out->pictureFile, art->pictureFile, FRAME_CURSOR_FILE_CHARS);
    out->pictureObject = art->pictureObject;
    out->hotSpot = {art->hotX, art->hotY};
    return true;
}

// Changes one system slot. Frames that took a copy with FrameSetCursor earlier keep the picture
// they copied.
void FrameSetSystemCursorFile(uint32_t cursor, const char16_t* filename, FrameCursorHotSpot hotSpot)
{
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERT_TEXT(filename, "filename");
    IFrameCursorState& s = ICursors();
    FrameCursorArt& art = s.sysArt[cursor];
    const HGrTexture texture = ICachedTexture(filename);
    if (art.texture)
        GrTextureBlt(art.texture, {0, 0}, texture, 0);
    else
        art.texture = GrTextureCreateInstance(texture);
    art.hotX = hotSpot.x;
    art.hotY = hotSpot.y;
    art.dirty = 1;
    if (&art == s.activeArt && s.swModel)
        ISwShowArt(&art);
}

void FrameShowCursor(bool show)
{
    IFrameCursorState& s = ICursors();
    const bool wasShown = s.showCounter >= 0;
    s.showCounter += show ? 1 : -1;
    // The software cursor needs no device call, as FrameCursorDraw tests the counter itself.
    if (s.swModel || show == wasShown)
        return;
    if (show)
    {
        // Only marks the art; FrameCursorUpdateDevice sets it on the device once the counter
        // allows.
        if (s.activeArt)
            s.activeArt->dirty = 1;
    }
    else if (const HGrDevice device = IFrameGetDevice())
        GrDeviceSetCursor(device, HGrTexture(), 0, 0);
    IFrameBroadcast(FRAME_MSG_CURSOR_SHOW, show ? 1 : 0, 0);
}

bool FrameIsCursorShown()
{
    return ICursors().showCounter >= 0;
}

unsigned FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, uintptr_t createParam,
                              const Vec2& size, const Vec2& offset)
{
    IFrameCursorState& s = ICursors();
    ASSERT_TEXT(frameProc && !s.dragFrame, "frameProc && !s_dragFrame");
    const unsigned id = FrameCreateObject(IFrameRoot(), styles | FRAME_STYLE_POPUP,
                                          FRAME_CHILD_DRAG, frameProc, createParam, nullptr);
    // The id is recorded only if the frame still exists after creation; otherwise the drag state
    // stays empty and 0 is returned.
    if (!IFrameValidate(id))
        return 0;
    s.dragFrame = id;
    s.dragOffset = offset;
    FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
    const Vec2 screen = IFrameScreenSize();
    // An unknown position counts as 0. With x at 0.5 on a screen 800 units wide and an offset of
    // 10, the frame's left edge is placed at 390.
    const Vec2 mouse = {std::isfinite(s.position.x) ? s.position.x * screen.x : 0,
                        std::isfinite(s.position.y) ? s.position.y * screen.y : 0};
    FrameSetRectAnchored(id, {mouse.x - offset.x, mouse.y - offset.y}, size,
                         FRAME_PLACE_X0 | FRAME_PLACE_Y0);
    return id;
}

void FrameDestroyDragFrame()
{
    IFrameCursorState& s = ICursors();
    const unsigned id = s.dragFrame;
    // Cleared before the close, so that code run while the frame closes no longer finds a drag
    // frame and may create a new one.
    s.dragFrame = 0;
    if (IFrameValidate(id))
        FrameClose(id);
}

// ---- Internal ---------------------------------------------------------------------------------

void FrameCursorSetFocus(FrameObject* focus)
{
    IFrameCursorState& s = ICursors();
    // No frame under the mouse gives the chosen system cursor; a frame gives its own art, or the
    // arrow if it has none.
    FrameCursorArt* art = !focus              ? &s.sysArt[s.systemIndex]
                          : focus->cursor.art ? focus->cursor.art
                                              : &s.sysArt[FRAME_CURSOR_ARROW];
    IActivate(art);
    s.owner = focus ? &focus->cursor : nullptr;
}

void FrameSetSystemCursor(uint32_t cursor)
{
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    IFrameCursorState& s = ICursors();
    s.systemIndex = cursor;
    // While a frame has the mouse only the index changes; the cursor appears when
    // FrameCursorSetFocus is next called with null.
    if (!s.owner)
        IActivate(&s.sysArt[cursor]);
}

void FrameCursorMove(const Vec2& pos)
{
    IFrameCursorState& s = ICursors();
    // Stored even when it is not finite, which stops the software cursor from being drawn; the
    // drag frame then stays where it was.
    s.position = pos;
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y))
        return;
    ISwPlace();
    if (IFrameValidate(s.dragFrame))
    {
        const Vec2 screen = IFrameScreenSize();
        FrameMoveTo(s.dragFrame,
                    {pos.x * screen.x - s.dragOffset.x, pos.y * screen.y - s.dragOffset.y});
    }
}

bool FrameCursorIsDragFrame(const FrameObject* frame)
{
    return frame && IFrameId(frame) == ICursors().dragFrame;
}

// Hands the active art to the device if it has changed. While the cursor is hidden or there is no
// device, dirty stays set, so the change is applied by a later call.
void FrameCursorUpdateDevice()
{
    IFrameCursorState& s = ICursors();
    FrameCursorArt* art = s.activeArt;
    const HGrDevice device = IFrameGetDevice();
    if (s.swModel || s.showCounter < 0 || !art || !art->dirty || !device)
        return;
    GrDeviceSetCursor(device, art->texture, art->hotX, art->hotY);
    art->dirty = 0;
}

void FrameCursorDraw()
{
    IFrameCursorState& s = ICursors();
    const HGrDevice device = IFrameGetDevice();
    if (!s.swModel || s.showCounter < 0 || !device || !std::isfinite(s.position.x))
        return;
    const Vec2 screen = IFrameScreenSize();
    FrameSetOrtho({0, 0, screen.x, screen.y});
    GrModelUpdateFrustum(s.swModel);
    GrDeviceDrawModels(device, 1, &s.swModel, 1);
}

// Rebuilds the software quad, whose size is fixed at creation from the pixel size, and then
// restores the active art and position. With a hardware cursor it does nothing.
void FrameCursorDeviceReset()
{
    IFrameCursorState& s = ICursors();
    if (!s.swModel)
        return;
    ISwDestroy();
    ISwMake();
    if (s.activeArt)
        ISwShowArt(s.activeArt);
}

void IFrameCursorScreenChanged()
{
    FrameCursorDeviceReset();
}

void IFrameCursorRegisterHandlers()
{
    EventRegisterHandler(EVENT_MOUSE_LOCK, IMouseLock, 0);
}

// Resets the values that IRelease leaves alone. Textures and model are not touched here; they go
// with the last CFrameCursor.
void IFrameCursorShutdown()
{
    IFrameCursorState& s = ICursors();
    s.dragFrame = 0;
    s.showCounter = 0;
    s.systemIndex = FRAME_CURSOR_ARROW;
    s.hiddenForLock = false;
    s.position = {CURSOR_NO_POSITION, CURSOR_NO_POSITION};
}
