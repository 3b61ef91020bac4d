// Which images a location tag on the world map stacks: chosen from the location's kind, its
// world's art style, the character's completion of it, the party's option flag (the mode), the
// tag's display state and whether the pointer is over it. Each image is a token; the tag keeps
// one image child per token and touches only the children whose token changed.
//
// Also the table of the 58 location image lists (art file, list parameters, layout) the tokens
// of kind GM_MAP_TOKEN_LIST index. Pure functions; no state.
#pragma once

#include <cstdint>
#include <vector>

enum : uint32_t
{
    GM_MAP_TOKEN_FACTION_BACKGROUND = 0,
    GM_MAP_TOKEN_FACTION_EMBLEM = 1,
    GM_MAP_TOKEN_DEFAULT = 2, // the placeholder square
    GM_MAP_TOKEN_LIST = 3,    // an image of a location image list
};

constexpr unsigned LOCATION_IMAGE_LISTS = 58;
constexpr unsigned LOCATION_IMAGE_LAYOUTS = 23;

struct GmMapImageToken
{
    uint32_t type;
    uint32_t list;  // below LOCATION_IMAGE_LISTS for GM_MAP_TOKEN_LIST, else LOCATION_IMAGE_LISTS
    uint32_t image; // the image of the list, or the hovered flag
    uint32_t pulse;
    bool operator==(const GmMapImageToken&) const = default;
};

// What the choice reads of the game, gathered by the tag.
struct GmMapTagState
{
    uint32_t mission;
    uint32_t world;
    uint32_t kind;         // the location's kind
    uint32_t flags;        // the mission row's flags
    uint32_t display;      // 0 normal, 1 alternate
    bool hovered;
    bool mode;             // the party's option flag
    bool completed;        // the mission's bit in the first set of the mode's pair
    bool partnered;        // its bit in the partner set
    uint32_t completion;   // 0 to 3, of the mode's pair
    bool mapFlag;          // its bit in the character's map flag set
    uint32_t regionKind;
};

enum : uint32_t
{
    GM_MAP_TAG_PORT = 0x10000,
    GM_MAP_TAG_SPECIAL = 0x8000000,
};

void GmMapTagTokens(const GmMapTagState& state, std::vector<GmMapImageToken>* tokens);
// The location has no completion yet (the "new" marker pulses over it).
bool GmMapTagIsNew(const GmMapTagState& state);

struct GmMapImageLayout
{
    uint32_t artWidth, artHeight, imageWidth, imageHeight, imageCount;
    uint32_t marginLeft, marginBottom, marginRight, marginTop;
    uint32_t hotX, hotY;
};
struct GmMapImageListRow
{
    uint32_t file, kind, second, layout;
    bool single; // the image size is the art size; one image
};
extern const GmMapImageLayout kGmMapImageLayouts[LOCATION_IMAGE_LAYOUTS];
extern const GmMapImageListRow kGmMapImageLists[LOCATION_IMAGE_LISTS];
