// The character build windows: the attributes window (AttribFrameProc: the shown agent's doll,
// name, professions and experience, the player's badges, and the account, faction and title
// pages), the attribute list that
// spends and refunds attribute points (AttribListProc, given its agent with control message 84)
// and the rules they show by, which are pure functions the tests read as tables.
//
// Every line is read again from the character and mission clients when one of their messages
// arrives; the windows keep only the agent they show. What they read and ask goes through
// AttribWorld, which tests replace. An agent whose attributes the server never sent shows no
// rows and no points (nothing asks the character client about it).
//
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Vy/Char/CharCli.h"

// ---- The attributes window ---------------------------------------------------------------------

enum : uint32_t
{
    ATTRIB_CHILD_BUILD = 0, // the attribute list of the shown agent; the mobile HUD's build chooser
    ATTRIB_CHILD_BUILD_PROFESSION = 1, // mobile HUD: the build profession line and template menu
    ATTRIB_CHILD_BUILD_ATTRIBS = 2,    // mobile HUD: the build attribute panel
    ATTRIB_CHILD_STATS = 3, // the experience panel
    ATTRIB_CHILD_DOLL = 4,
    ATTRIB_CHILD_TABS = 5,
    ATTRIB_CHILD_NAME = 6,
    ATTRIB_CHILD_BADGE = 7, // the player's badges
    ATTRIB_CHILD_PROFESSIONS = 8,
    ATTRIB_CHILD_TEMPLATES = 9, // the skill template menu (the desktop's)

    ATTRIB_TAB_ACCOUNT = 0,
    ATTRIB_TAB_FACTIONS = 1,
    ATTRIB_TAB_TITLES = 2,
    ATTRIB_TAB_BUILD = 3,
    ATTRIB_TAB_NONE = 4,

    // The experience panel's children.
    ATTRIB_STATS_CHILD_BAR = 0,
    ATTRIB_STATS_CHILD_LEVEL = 1,
    ATTRIB_STATS_CHILD_POINTS = 2,

    ATTRIB_MSG_PROFESSIONS_CHANGED = 0x1000001D, // the agent by value
    ATTRIB_MSG_BUILD_AGENT = 0x10000190,         // the agent by value
    ATTRIB_MSG_PLAYER_BADGE = 0x10000067,        // -> {player id, -, badge word}
};

uintptr_t AttribFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribStatsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribFactionsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribAccountProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t AttribTitlesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The build frame (a GmDeckBuilderCreate record) that the mobile HUD's window makes its build
// panels and build tab of, registered at start-up; without one they are left out.
void AttribSetBuildFrameProc(FrameProc proc);

// The tab a new window selects: the one last chosen, none yet (ATTRIB_TAB_NONE) giving the build
// tab on the mobile HUD and the faction tab elsewhere, and the build tab only on the mobile HUD.
uint32_t AttribFirstTab(uint32_t lastTab, bool mobile);
// The tab the player chose last (ATTRIB_TAB_NONE at start); outlives the window.
uint32_t AttribGetLastTab();
void AttribResetForTests();

// The experience bar of a level's range [start, end]; end -1 is the last level, a full bar.
struct AttribBar
{
    uint32_t max, value;
};
AttribBar AttribExperienceBar(uint32_t experience, int64_t start, int64_t end);

// ---- The attribute list ------------------------------------------------------------------------

enum : uint32_t
{
    ATTRIB_LIST_CHILD_VIEW = 0,
    ATTRIB_ROW_CHILD_DEC = 0,
    ATTRIB_ROW_CHILD_INC = 1,
    ATTRIB_ROW_CHILD_LEVEL = 2,
    ATTRIB_ROW_CHILD_NAME = 3,
    ATTRIB_LIST_MSG_SET_AGENT = 84,
};

// The list's scrolling view is framed, unless the list frame has style 0x1000, and each level
// display is boxed: the skin has no framed-border style of their own, so both wear its nearest
// one, the panel border art (UiCtlPanelFrameProc without class flags).
uintptr_t AttribListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The row frame of an attribute in a list (0: none).
unsigned AttribListGetRow(unsigned list, unsigned attrib);

// Where the character stands, for the rank buttons.
struct AttribPlace
{
    bool outpost;
    bool stateFlag1;   // the mission client's state flag 1
    bool noRaiseHere;  // the current mission's flags have 0x40000
};
struct AttribButtonState
{
    bool shown, enabled;
    int32_t caption; // the number the button shows
};
// kind 0 lowers, 1 raises.
AttribButtonState AttribRankButton(unsigned kind, const CharAttrib& entry, int32_t pointsAvail, const AttribPlace& place);
// How a rank button looks: its art's image (state + 4 x kind; states 0 normal, 1 under the mouse
// or focused, 2 pressed, 3 disabled) and its caption's colour and shift from the square's centre.
struct AttribRankLook
{
    unsigned image;
    uint32_t captionColor;
    float dx, dy;
};
AttribRankLook AttribRankButtonLook(unsigned kind, bool enabled, bool underMouse, bool focused, bool pressed);
// The rank buttons' art: eight 32 x 32 images in a 128 x 64 texture, normal, lit, pressed and
// disabled of the decrease button in the first row, of the increase button in the second.
constexpr uint32_t ATTRIB_RANK_ART = 918720;
constexpr unsigned ATTRIB_RANK_ART_CELL = 32, ATTRIB_RANK_ART_WIDTH = 128, ATTRIB_RANK_ART_HEIGHT = 64;

// The faction page's icons by faction, each 32 x 32 art drawn whole.
constexpr uint32_t ATTRIB_FACTION_ICONS[4] = {918722, 918724, 918726, 918728};
constexpr float ATTRIB_FACTION_ICON_SIDE = 32;

// The level's number and colour: red below the allocated rank, blue above it.
uint32_t AttribLevelColor(const CharAttrib& entry);
constexpr uint32_t ATTRIB_COLOR_BELOW = 0xFFE65046, ATTRIB_COLOR_ABOVE = 0xFF4BB3F6, ATTRIB_COLOR_EVEN = 0xFFF0F0F0;

// ---- Factions and titles -------------------------------------------------------------------------

// Rows 0, 1 and 3 of the faction page show only in a region whose client data's second word is 2
// or once one of the totals (stats 2, 4, 6) is not 0; row 2 always shows, first.
bool AttribFactionsShowAll(uint32_t regionWord, uint32_t stat2, uint32_t stat4, uint32_t stat6);

// What the title order reads of one title.
struct AttribTitleKey
{
    bool lastTier;
    uint32_t tierMax;  // the current tier's maximum (0: no named rank)
    bool tenths;       // the title's points are counted in tenths
    uint32_t points, tierStart, nextTierPoints;
};
// True when title a goes after title b.
bool AttribTitleGoesAfter(const AttribTitleKey& a, const AttribTitleKey& b);
// The title's progress as a bar.
AttribBar AttribTitleBar(const AttribTitleKey& key);

// ---- What the windows read and ask -----------------------------------------------------------

struct AttribWorld
{
    uint32_t (*controlled)();
    bool (*hasAttribs)(uint32_t agent);
    const CharAttrib* (*attrib)(uint32_t agent, unsigned attrib);
    const CharAttrib* (*attribEnum)(uint32_t agent, unsigned* cursor);
    int32_t (*pointsAvail)(uint32_t agent);
    void (*increase)(uint32_t agent, unsigned attrib);
    void (*decrease)(uint32_t agent, unsigned attrib);
    AttribPlace (*place)();
    uint32_t (*stat)(unsigned stat);
    uint32_t (*factionMax)(unsigned faction);
    uint32_t (*regionWord)(); // the current mission's client data, second word
    uint32_t (*primary)(uint32_t agent);
    uint32_t (*secondary)(uint32_t agent);
    const uint16_t* (*agentName)(uint32_t agent); // coded
    const uint16_t* (*playerName)();              // coded: the local player's
    const CharAcctNameData* (*account)();
    uint32_t (*titleEnum)(unsigned* cursor);
    const CharTitle* (*title)(uint32_t index);       // null: not defined
    const CharTitleTier* (*tier)(uint32_t tier);     // null: not defined
    uint32_t (*displayedTitle)();                    // the local player's displayed tier
    uint32_t (*playerId)();                          // the local player's
    uint32_t (*playerBadge)();                       // the local player's badge word
    const uint16_t* (*titlePointsFormat)(uint32_t title); // literal; null: none
    const uint16_t* (*titleTierFormat)(uint32_t title);   // literal; null: none
    void (*showTitle)(uint32_t title);               // asks the server to display the title
    void (*hideTitle)();                             // asks it to display none
};
const AttribWorld& AttribWorldGet();
void AttribSetWorldForTests(const AttribWorld* world);
