// The game view: the frame that shows the world while the player is in a map (child
// CONTROL_GAME_VIEW of the Game frame, created when the player entered the map and destroyed when
// the player leaves it). It parents every HUD element and game window, drives the camera and the
// movement input once a frame, turns the camera's eye, target and field of view into the view
// transform, draws the map and its agents, and hides its children by show type: a child is shown
// exactly when no show type hides it.
//
// At most one view exists; its state lives in this module's statics. What it asks of the
// platform, the clock, the game connection, the cinematic and the observer state goes through
// GmViewWorld, which tests replace. Server data never asserts: a cinematic field of view of 0 or
// an unusable view volume keeps the last good transform and is logged. Interface thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Engine/Frame/Frame.h"

struct PrefWindow;

// Child codes of the view (directly mapped codes 0..145 have a hide mask).
enum : uint32_t
{
    GM_VIEW_CHILD_CINEMATIC_FX = 1,
    GM_VIEW_CHILD_ERROR = 4,
    GM_VIEW_CHILD_PARTY_MESSAGE = 6, // the party's message box
    GM_VIEW_CHILD_COMPASS = 14,
    GM_VIEW_CHILD_DEV_SOUND = 17, // a game master's developer dialogs
    GM_VIEW_CHILD_DEV_TEXT = 18,
    GM_VIEW_CHILD_DIALOG_FIRST = 19, // floating window n is child 19 + n
    GM_VIEW_CHILD_INVENTORY = 36,
    GM_VIEW_CHILD_MOBILE_MENU = 92,
    GM_VIEW_CHILD_PARTY = 99,
    GM_VIEW_CHILD_SCORE_SUMMARY = 111,
    GM_VIEW_CHILD_TRADE_BUTTON = 124,
    GM_VIEW_CHILD_WORLD_MAP = 145,
    CONTROL_DIRECTLY_MAPPED_TERM = 146,
    CONTROL_PARTY_SPAWNED = 146,
    // Children the client's subsystems attach to the view for its whole life (their feeds of
    // game-wide messages): from this code on; a rebuild keeps them.
    GM_VIEW_RANGE_ATTACHED = 0x7E000000,
};

// Show types: the bits of a hide mask byte.
enum GmViewShowType : uint32_t
{
    GM_SHOW_GAME = 0,
    GM_SHOW_CINEMATIC = 1, // the whole HUD (codes 10..145) while a cinematic plays
    GM_SHOW_WORLD_MAP = 2, // codes 11..143 under the full-screen world map
    GM_SHOW_HUD_LAYOUT = 3,
    SHOW_TYPES = 4,
};

// s_viewFlags bits.
enum : uint32_t
{
    GM_VIEW_FLAG_HOVER_DIRTY = 0x1,
    GM_VIEW_FLAG_HOVER_HELD = 0x2, // an interface element holds the hover on its agent
    GM_VIEW_FLAG_ENTRY_LABEL_SHOWN = 0x10,
    GM_VIEW_FLAG_ENTRY_LABEL_WAITS = 0x20,
    GM_VIEW_FLAG_STATUS_LABEL_WAITS = 0x40,
    GM_VIEW_FLAG_NO_CLICK_INTERACT = 0x80,
    GM_VIEW_FLAG_CURSOR_VALID = 0x100,
    GM_VIEW_FLAG_CURSOR_LEFT = 0x200, // a drag took the cursor off the view
    GM_VIEW_FLAG_NO_CLICK_MOVE = 0x400,
    GM_VIEW_FLAG_GM_MAP_VIEW = 0x800,
    GM_VIEW_FLAG_ENVIRONMENT = 0x1000,
    GM_VIEW_FLAG_NAMES_A = 0x4000,
    GM_VIEW_FLAG_NAMES_B = 0x8000,
    GM_VIEW_FLAG_CONCISE_TOGGLE = 0x20000, // a game master holds the concise skill text key
    GM_VIEW_FLAG_AWAIT_CINEMATIC = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP = 0x80000,
};

constexpr uint32_t GM_VIEW_STYLES = 0x80;
constexpr int32_t GM_VIEW_DEPTH = -1;
constexpr float GM_VIEW_FAR = 48000.0f;
constexpr uint64_t GM_VIEW_SUSPEND_LIMIT = 50000000; // 5 s in 100-ns units
constexpr uint32_t GM_VIEW_SOUND_LEAVE = 265626;
constexpr uint32_t UI_MSG_GAME_LEAVE_VIEW = 0x1000009d;

// What the view asks of the rest of the client; the real client by default.
struct GmViewWorld
{
    uint64_t (*fileTime)(); // 100-ns units
    bool (*steamDeck)();
    void (*disconnect)(uint32_t reason); // the game-server disconnect command
    bool (*observing)();
    bool (*cinematic)();
    uint32_t (*mapKind)(); // 0 outpost, 1 game map
    void (*frameDuties)(float dt); // downloads, texts, the game connection's flush time
    void (*agentViewStart)();      // the agent view lives as long as the view
    void (*agentViewStop)();
    void (*agentUpdate)(float dt);
    void (*agentModels)(float dt, TArray<HGrModel>* models); // the agents' models to draw
    uint32_t (*controlled)();      // the controlled character's agent
    uint32_t (*player)();          // the local player
    // Preferences: flags and the window records of the floating windows.
    bool (*prefFlag)(unsigned pref);
    bool (*windowIsOpen)(unsigned pref);
    void (*windowSetOpen)(unsigned pref, bool open);
    void (*windowGet)(unsigned pref, PrefWindow* window);
    void (*windowSet)(unsigned pref, const PrefWindow& window);
    uint32_t (*missionFlags)(); // the current mission's
    // The help guide hears of every map entered (not of type 14) with its kind.
    void (*helpGuideMission)(uint32_t mission, uint32_t mapKind);
    // The character client's message 32: an observer's camera no longer free.
    void (*observerCameraFixed)();
    void (*chatInMap)(bool inside); // the chat log's mark of the player inside a map
};
const GmViewWorld& GmViewWorldGet();
void GmViewWorldSetForTests(const GmViewWorld* world); // null: the real one

// The view's frame procedure; its create parameter points to the entry flags word (bit 0: an
// opening cinematic follows).
uintptr_t GmViewFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
unsigned GmViewGetFrame(); // 0 without a view
uint32_t GmViewIsMobileHud();
void GmViewSetMobileHud(bool on); // the HUD build's switch; never on for observers
void GmViewGetViewSize(float size[2]);
uint32_t GmViewGetFlags();
void GmViewSetFlag(uint32_t flag, bool on);
// What the view shows once on entering (GmHudPartFns::entryShow), unless shown already.
void GmViewShowEntry(unsigned view);
uint8_t GmViewGetShowMask(uint32_t code);
// Clears (show) or sets bit showType of the code's mask; an existing child is shown exactly when
// its mask became 0. Codes of 146 and more and show types of 4 and more assert.
void GmViewSetShowMask(unsigned view, uint32_t code, bool show, uint32_t showType);
// Show type 1 covers codes 10..145, show type 2 codes 11..143; others assert.
void GmViewShowHud(unsigned view, uint32_t showType, bool show);
int GmViewRemoveChild(unsigned view, uint32_t code);
void GmViewDestroyChildren(unsigned view, uint32_t code);
// rangeBegin + code for the agent-keyed child ranges from 0x01000000 (code below 0x01000000).
uint32_t GmViewCodeInRange(uint32_t rangeBegin, uint32_t code);
// The view transform: a look-at from eye to target with up (0, 0, -1), the frame's perspective
// with far 48000. A camera without a direction, not finite or with a field of view outside
// [0.001, pi) keeps the last good camera (logged); a view volume beyond +-1,000,000 leaves the
// view transform at identity for that call (logged).
void GmViewSetCamera(unsigned view, const Vec3& eye, const Vec3& target, float fov);
// The view's entry flags (bit 0: an opening cinematic follows), pointed to by its create
// parameter.
constexpr uint32_t GM_VIEW_ENTRY_CINEMATIC = 0x1;
// The eye, target and field of view the view last used.
void GmViewGetCamera(Vec3* eye, Vec3* target, float* fov);
// Builds the view afresh in place: every child but the attached ones is destroyed, the camera,
// the movement input and the agent texts start again and the view is made as at its creation
// (without an opening cinematic); the agent view goes on.
void GmViewRebuild(unsigned view);
void GmViewResetForTests();
