// Books: a book item of the player's inventory read page by page. The pages are separate page
// items that the player puts into the book; the server keeps which pages a book holds (the book's
// page mask) and the texts of every page.
//
//   BkContext   the shown book: its item, its row of the book table, its kind and page mask
//   BkUtil      page facts every view reads (owned, loose page item, texts, definition)
//   BkArt       the books' art files, loaded per book kind, and the page corner
//   BkTurn      the page-turning book's turn: page zones, grab and release, the spring
//   BkMainProc  the book window (the game view's child "Book"); BkFeedProc opens it when the
//               item client says a book was opened
//   BkBookProc  the page-turning book (kind 0): two sheets, each a spread of a left and a right
//               page half or the two halves of the contents
//   BkOpeningProc  the opening book (kind 1): a model that opens onto the highest page it holds,
//               or onto the page slot a loose page is put in through
//   BkBoardProc the page board (kind 2): every page a slot in a grid
//   BkSingleProc the single sheet (kind 3): the text of page 1
//
// Page definitions come from the book's row: page number k (from 0) is the k-th file id of the
// row's page list, the id of its picture (0: none). A loose page item carries the value
// BkPageItemValue(book, k). Every page may be taken out and shows its picture full size; a page
// whose definition has no picture shows its slot empty.
//
// Bad server data never asserts: an item that is not a book, a book of an unknown kind and a
// page mask naming more pages than the book has are logged and open no book.
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned BK_PAGE_TOC = 0;   // the contents page
constexpr unsigned BK_PAGES_MAX = 18; // pages that take part in the contents and page requests
constexpr unsigned BK_KINDS = 4;      // page-turning, opening, board, single sheet
constexpr uint32_t BK_NO_BOOK = 33;   // the book table's "none"
constexpr uint32_t BK_TEXT_NONE = 100298;

enum : uint32_t
{
    BK_PAGE_FLAG_UI_TEXTURE = 0x1, // the picture is a UI texture, not an archive texture
    BK_PAGE_FLAG_SMALL = 0x2,      // the picture is shown 64 by 64
    BK_PAGE_FLAG_TAKE_OUT = 0x4,   // the page may be taken out of the book
    BK_BOOK_FLAG_ACTION = 0x2,     // the book offers its own action button
};

struct BkPageDef
{
    uint32_t itemValue;
    uint32_t pageNumber;
    uint32_t flags;
    uint32_t fileId;
};

// The value a loose page item of page `pageNumber` of `book` carries.
uint32_t BkPageItemValue(uint32_t book, unsigned pageNumber);
// False when the book has no such page.
bool BkPageDefGet(uint32_t book, unsigned pageNumber, BkPageDef* out);

// ---- The shown book -----------------------------------------------------------------------------

struct BkContext
{
    uint32_t item;
    uint32_t book; // BK_NO_BOOK at creation
    uint32_t flags;
    uint32_t picture;
    uint32_t description;
    uint32_t kind; // BK_KINDS at creation
    uint32_t pageCount;
    uint32_t pageMask; // bit k: page k + 1 is in the book
};

void BkContextCreate();
void BkContextDestroy();
BkContext* BkContextGet();
bool BkContextExists();
// Fills the context from the item's book; false (logged, the context untouched) when the item is
// no book, its book is of an unknown kind or its page mask names more pages than the book has.
bool BkContextFill(uint32_t item);

// ---- Page facts
// -----------------------------------------------------------------------------------

struct BkPageInfo
{
    unsigned page;
    uint32_t looseItem; // a loose page item of the page in the inventory, 0 none
    bool owned;
    const uint16_t* title; // coded texts, null when absent
    const uint16_t* missingTitle;
    const uint16_t* body;
    const uint16_t* fourth;
    bool hasDef; // false for the contents page
    BkPageDef def;
};

// False (logged, the record cleared) for a page past the book.
bool BkUtilGetPageInfo(unsigned page, BkPageInfo* out);
const uint16_t* BkUtilGetPageTitle(const BkPageInfo& info);
const uint16_t* BkUtilGetBookName();
int BkUtilGetPageFromItem(uint32_t item); // -1 when the item is no page of the shown book
uint32_t BkUtilGetLoosePageItem(unsigned page);
unsigned BkUtilGetPageDefCount();

// ---- Art ----------------------------------------------------------------------------------------

constexpr unsigned BK_ART_FILES = 11;
struct BkArtRow
{
    uint32_t fileId;
    uint16_t width, height;
    uint32_t kinds; // bit k: loaded for book kind k
};
extern const BkArtRow BK_ART[BK_ART_FILES];

void BkArtLoad(uint32_t kind);
void BkArtFree();
uint32_t BkArtKind(); // the kind whose art is loaded, BK_KINDS none
bool BkArtIsLoaded(unsigned file);
// Draws `source` (texels from the art's top-left corner) of art file `file` over `rect`; a file
// the shown kind did not load draws nothing and is logged. Mirrored left to right on request.
void BkArtDraw(unsigned frameId, unsigned file, const Rect& rect, const Vec2& source,
               unsigned layer, bool mirrored = false);
// Any art file by id: `size` texels at `origin` (from the top-left corner) of a `dims` texture.
void BkArtDrawFile(unsigned frameId, uint32_t fileId, const Vec2& dims, const Vec2& origin, const Vec2& size,
                   const Rect& rect, unsigned layer, bool mirrored = false);
// The 64-by-64 page corner at a bottom corner of `rect`.
void BkArtDrawCorner(unsigned frameId, bool leftSide, const Rect& rect, unsigned layer);

// ---- The page-turning book's turn
// ------------------------------------------------------------------

constexpr float BK_BOOK_WIDTH = 512, BK_BOOK_HEIGHT = 450;
constexpr unsigned BK_ZONE_NONE = 6;
enum : uint32_t
{
    BK_SOUND_SLOW = 332785, // a turn let go slowly or given up
    BK_SOUND_FLIP = 332789, // a quick flip, and each sheet of a short multi-sheet turn
    BK_SOUND_JUMP = 332791, // a jump of three pages or more
};
enum : uint32_t
{
    BK_DIR_BACK = 0,
    BK_DIR_FORWARD = 1,
    BK_DIR_NONE = 2,
};

using BkSoundProc = void (*)(uint32_t fileId);

struct BkTurn
{
    float timeConstant = 0.15f;
    float position = 0; // the fold: 512 not turned (on the right), 0 turned over to the left
    float target = 0;
    float velocity = 0;
    bool sheetSounds = false; // a flip sound for every sheet of a multi-sheet turn
    uint32_t direction = BK_DIR_NONE;
    unsigned grabbed = BK_ZONE_NONE;
    float grabX = 0, grabY = 0;
    uint32_t pressTime = 0;
    int turningPage = -1;
    int pageCount = 0;
    int pageFront = -1;
    int pageTarget = -1;
    BkSoundProc sound = nullptr;
};

// The page zone under a point of the book (y up from the bottom edge), BK_ZONE_NONE outside.
unsigned BkTurnZone(float x, float y);
// A left press: starts a turn when the zone allows one; false when ignored.
bool BkTurnPress(BkTurn* turn, float x, float y, uint32_t nowMs);
void BkTurnDrag(BkTurn* turn, float x);
void BkTurnRelease(BkTurn* turn, float x, float y, uint32_t nowMs);
// A page asked for by a button or the contents: at once, or turned over at most three sheets.
void BkTurnJump(BkTurn* turn, int page);
void BkTurnGoTo(BkTurn* turn, int page);
void BkTurnGoToFromContents(BkTurn* turn, int page);
// One tick: the spring, then the sheets stepping toward the target page.
void BkTurnTick(BkTurn* turn, float elapsed);

// One step of the critically damped spring the turn and the opening book move by; `snap` puts the
// position on the target once it is within one unit of it.
void BkSpringStep(float* position, float* velocity, float target, float timeConstant,
                  float elapsed, bool snap);

// Where a sheet's halves and shades go for a fold at `x`.
struct BkSheetPlace
{
    bool leftShown, rightShown, shadeShown;
    float leftX, leftWidth, rightX, rightWidth, rightShift;
    float shadeLeftX, shadeRightX, shadeWidth, shadeOpacity;
};
BkSheetPlace BkSheetGeometry(float x, bool front, uint32_t direction);

// ---- The opening book's animation ----------------------------------------------------------------

// The opening spring: position 0 closed, 1 open. A put-in or take-out closes the view (target 0)
// and, once the position has fallen below 0.1, opens it again on the other view.
struct BkOpening
{
    float timeConstant = 1.0f;
    float position = 1, target = 1, velocity = 0;
    bool open = true;
};
// Closes the view for a change of pages.
void BkOpeningRestart(BkOpening* opening);
// One tick; true when the view has just reopened (the caller shows the view the page state asks
// for). `viewsMatch`: the shown view is the one the page state asks for.
bool BkOpeningTick(BkOpening* opening, float elapsed, bool viewsMatch);

// Where the opening book's parts go in a frame of `width` by `height` for a spring position.
struct BkOpeningPlace
{
    bool sideShown;
    float sideX, sideWidth, sideHeight; // the side art, at y 20
    float viewX, viewY, viewWidth, viewHeight, contentShift;
    float closeX, closeY;
};
BkOpeningPlace BkOpeningGeometry(float position, float width, float height);
// The drop effect (3) of an item dragged over the opening book, 0 refused: a loose page of the
// shown book that is not in it, not the one already dropped (`dropped`), while the book holds no
// page.
int32_t BkOpeningDropCode(uint32_t item, uint32_t dropped);
// The same for the board: a loose page of the shown book that is not in it.
int32_t BkBoardDropCode(uint32_t item);
// The highest page a page mask holds (highest set bit + 1), 0 none.
unsigned BkHighestPage(uint32_t pageMask);

// ---- Frames -------------------------------------------------------------------------------------

constexpr uint32_t BK_WINDOW_CODE = 10; // the game view's child "Book"
constexpr uint32_t BK_FEED_CODE = 0x7E00BB01;
enum : uint32_t
{
    BK_MSG_OPEN = 84,    // window: wparam -> {book item, sound file}; book frame: first opening
    BK_MSG_REFRESH = 85, // book frame: the book was opened again
    BK_MSG_CHANGED = 86, // book frame: the inventory changed
    BK_MSG_DROP = 88,    // opening book and board: wparam a loose page item dropped on it
};
enum : uint32_t
{
    BK_NOTIFY_CLOSE = 7,
    BK_NOTIFY_ACTION = 8,
    BK_NOTIFY_TAKE_OUT = 9, // wparam page index
    BK_NOTIFY_PUT_IN = 10,  // wparam page index
};

uintptr_t BkMainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkFeedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkBookProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkOpeningProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkBoardProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t BkSingleProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The frame procedure of a book kind (BkBookProc for kind 0 and any other).
::FrameProc BkKindProc(uint32_t kind);

// The book frame's turn, for tests (null when the frame is no page-turning book).
BkTurn* BkBookGetTurn(unsigned bookFrame);
// Plays an interface sound by archive file id.
void BkPlaySound(uint32_t fileId);
// Tests replace the sounds the books play (null: the interface's own).
void BkSetSoundProcForTests(BkSoundProc proc);
