// The item image control (GmCtlItemImageProc): one item's picture wherever the game shows an
// item (bag and equipment slots, merchant rows, trade, templates, colour slots). It draws the
// item's icon inside a frame picture, with an optional corner badge, a key label, a stack count
// and the tint of special items, carries the item tooltip (GmTip.h), and covers an icon whose
// picture file is not yet in the archive with a placeholder child (GmCtlItemWaitProc) that polls
// every 0.1 s and fades out over 0.75 s once the file is there.
//
// Every quad is a model of its own over class-wide geosets and materials (made on the class's
// first registration, released with it); a control owns its ten models and its icon material,
// and remakes the icon material and the icon model on every content draw. Sizes scale from the
// frame height at draw time: positions are in units of the height x 10/9.
//
// Create record (optional): GmItemImageCreate. Control messages GM_ITEM_IMAGE_MSG_*.
//
// Stack counts are 16-bit on the wire: a count above 9999 shows 9999. Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/MathTypes.h"

enum : uint32_t
{
    GM_ITEM_KIND_ITEM = 0,
    GM_ITEM_KIND_PVP_ITEM = 1,
    GM_ITEM_KIND_PVP_UNLOCK = 2,
    GM_CTL_ITEM_TYPES = 3, // also "no kind"
};

// Display flags.
enum : uint32_t
{
    GM_ITEM_IMAGE_NO_BACKGROUND_A = 0x1,
    GM_ITEM_IMAGE_NO_BACKGROUND_B = 0x2,
    GM_ITEM_IMAGE_CELL_3 = 0x4,
    GM_ITEM_IMAGE_FADED = 0x8, // overlay cell 2, icon alpha 192, no tooltip
    GM_ITEM_IMAGE_STACK_COUNT = 0x20,
    GM_ITEM_IMAGE_BADGE_GLYPH = 0x40,
    GM_ITEM_IMAGE_BADGE_PICTURE = 0x80,
    GM_ITEM_IMAGE_TIP_SIDE = 0x100,
    GM_ITEM_IMAGE_SUBSTITUTE = 0x200,
    GM_ITEM_IMAGE_NO_TIP = 0x400,
    GM_ITEM_IMAGE_OVERLAY_1 = 0x800,
    GM_ITEM_IMAGE_BACKGROUND_2 = 0x1000,
};

// Control messages.
enum : uint32_t
{
    GM_ITEM_IMAGE_MSG_GET_ITEM = 84,
    GM_ITEM_IMAGE_MSG_GET_STACK_COUNT = 85,
    GM_ITEM_IMAGE_MSG_SET_STACK_COUNT = 86, // wparam count (<= 250) or GM_ITEM_STACK_NONE
    GM_ITEM_IMAGE_MSG_SET_FLAGS = 87,
    GM_ITEM_IMAGE_MSG_SET_KEY = 88,
    GM_ITEM_IMAGE_MSG_SET_ITEM = 89, // wparam -> GmItemImageItem
    GM_ITEM_IMAGE_MSG_SET_SIZE = 90, // wparam -> Vec2 {width, height}
};

constexpr uint32_t GM_ITEM_STACK_NONE = 0xFFFFFFFF;
constexpr uint32_t GM_ITEM_STACK_SIZE_MAX = 250;
constexpr uint32_t GM_ITEM_STACK_SHOWN_MAX = 9999;
constexpr uint32_t GM_ITEM_IMAGE_CHILD_WAIT = 0;
constexpr uint32_t GM_ITEM_IMAGE_NOTIFY_READY = 7; // the waiting child to its control
constexpr unsigned GM_ITEM_MODELS = 10;

// Art of the class (archive file ids).
enum : uint32_t
{
    GM_ITEM_ART_FRAME = 108152,
    GM_ITEM_ART_GLYPHS = 107278,
    GM_ITEM_ART_KEYS = 143031,
    GM_ITEM_ART_SUBSTITUTE = 197730,
    GM_ITEM_ART_BADGE = 337391,
    GM_ITEM_ART_OVERLAY = 108154,
    GM_ITEM_ART_WAIT = 257172,
};

struct GmItemImageCreate
{
    uint32_t flags;
    uint32_t data; // passed to the PvP item icon lookup (its colour variant)
    uint32_t itemId;
    uint32_t type;
};

struct GmItemImageItem
{
    uint32_t data;
    uint32_t itemId;
    uint32_t type;
};

uintptr_t GmCtlItemImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlItemWaitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Geometry (pure; the control's draw and the tests use them) ------------------------------

// An atlas of art W x H cut into cells w x h, numbered row by row.
struct GmItemAtlas
{
    float artWidth, artHeight;
    float cellWidth, cellHeight;
};

// The cell's pixel origin and its texture rect inset by half a texel on every side. The index
// must lie within the atlas (asserted).
void GmItemImageCellUv(const GmItemAtlas& atlas, unsigned index, Vec2* pixel, Rect* uv);
// The same cell without the inset.
void GmItemImageCellRect(const GmItemAtlas& atlas, unsigned index, Rect* uv);

// One vertex of an icon quad: position (x, y, 0) and one texture coordinate pair.
struct GmItemVertex
{
    float x, y, z, u, v;
};

// The four vertices of model `index` (< GM_ITEM_MODELS): (x0, y0 | s0, t1), (x1, y0 | s1, t1),
// (x0, y1 | s0, t0), (x1, y1 | s1, t0), in units of the frame height x 10/9.
void GmItemImageQuad(unsigned index, GmItemVertex out[4]);

// The digits a stack count shows, most significant first: none for 0 and 1, the count's own
// digits up to 9999 and 9999 above it. Returns how many (0 to 4).
unsigned GmItemImageDigits(uint32_t count, uint8_t digits[4]);

// The tint of the frame background for an item's flags (ARGB).
uint32_t GmItemImageTint(uint32_t itemFlags);

// The key-label cell of a key code; -1 for no label.
int GmItemImageKeyCell(uint32_t keyCode);

// The background and overlay cells of the display flags; -1 for no background.
int GmItemImageBackgroundCell(uint32_t flags);
unsigned GmItemImageOverlayCell(uint32_t flags);

// Whether the picture file of an item of a kind is in the archive.
bool GmCtlItemImageFileReady(uint32_t itemId, uint32_t type);
