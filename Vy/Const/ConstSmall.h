// Short tables read by one or two windows or the composite models: observer texts, tournament
// tickets, guild services, emblems and capes, the composite texture layout, glow colours, NPC
// marks, auras, carried props, built-in manifests, user agreements, the credits board and streak
// classes.
#pragma once

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstText.h"

constexpr unsigned CONST_OBSERVE_CATEGORIES = 10;
constexpr unsigned CONST_TOURNAMENT_TICKETS = 32;
constexpr unsigned GUILD_SERVICES = 15;
constexpr unsigned CONST_GUILD_EMBLEMS = 174;
constexpr unsigned CONST_GUILD_VALID_EMBLEMS = 172;
constexpr unsigned CONST_GUILD_SHAPES = 9;
constexpr unsigned CONST_GUILD_PATTERNS = 32;
constexpr unsigned MODEL_NUM_TEX_BLITIDS = 6;
constexpr unsigned COMPOSITE_COMPONENTS = 8;
constexpr unsigned CONST_COMPOSITE_TYPES = 20;
constexpr unsigned CONST_GLOWS = 11;
constexpr unsigned CONST_NPC_BANGS = 8;
constexpr unsigned CONST_AURAS = 44;
constexpr unsigned CONST_MANIFESTS = 3;
constexpr uint32_t CONST_MANIFEST_PROGRAM_FILE_ID = 386862;
constexpr unsigned CONST_EULA_TERRITORIES = 7;
constexpr unsigned CONST_FEAT_DATA = 13;
constexpr unsigned CONST_FEAT_ROWS = 209;
constexpr unsigned CONST_STREAK_CLASSES = 22;
constexpr unsigned CONST_STREAK_SOUNDS = 22;

struct ConstObserveMatch
{
    uint32_t kind;
    uint32_t value1;
    uint32_t value2;
};

struct ConstGuildShape
{
    uint32_t fileId[2];
};

struct ConstCompositeRect
{
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct ConstCompositeDims
{
    uint32_t width;
    uint32_t height;
};

struct ConstGlowRow
{
    uint32_t id;
    uint32_t color; // 0xRRGGBB
};

struct ConstNpcBangRow
{
    uint32_t id;
    uint32_t modelFileId[3];
};

// A prop a character carries (a bundle): its prop index, then the model file for a class without
// the flags 0x40 and 0x80, for class flag 0x40, and for class flag 0x80.
struct ConstNpcPropRow
{
    uint32_t id;
    uint32_t modelFileId[3];
};

struct ConstAuraRow
{
    uint32_t id;
    uint32_t modelFileId;
    uint32_t unread;
};

struct ConstEulaRow
{
    uint32_t territory;
    uint32_t value;
    ConstArchiveName file[CONST_TXTEMB_VARIANTS];
};

struct ConstFeatData
{
    uint32_t id;
    uint32_t value;
    uint32_t name;
    uint32_t maximum;
};

// The credits board: {category, heading, title, single-column names, two-column names} text
// ids, sorted by category.
struct ConstFeatRow
{
    uint32_t key;
    uint32_t heading;
    uint32_t title;
    uint32_t names1;
    uint32_t names2;
};

// A ribbon trail's look: segments over its whole duration, seconds a segment takes to fade, the
// archive file of its texture (0: a plain colour), the colour adjustment and the full alpha.
struct ConstStreakClass
{
    uint32_t segments;
    float fadeTime;
    uint32_t textureFileId;
    int8_t hue, saturation, value;
    uint8_t alpha;
};
static_assert(sizeof(ConstStreakClass) == 16);

uint32_t ConstObserveGetCategoryName(unsigned category);
uint32_t ConstObserveGetTypeName(unsigned type);
const uint16_t* ConstObserveFormatMatch(const ConstObserveMatch* match);
uint32_t ConstTournamentGetTicketName(unsigned ticketType);
// The wording of a tournament's format (its round kind: 0 to 4, any other the generic wording)
// as a coded text with number 1 = the tournament's rounds and number 2 = its round; the words
// of the observer's match texts.
const uint16_t* ConstTournamentGetFormatText(uint32_t format, uint32_t rounds, uint32_t round);

void ConstGuildGetService(unsigned service, uint32_t* cost, uint32_t* second);
unsigned ConstGuildGetEmblemCount();
unsigned ConstGuildGetValidEmblemCount();
uint32_t ConstGuildGetEmblem(unsigned index); // entry 0 from 174 on
unsigned ConstGuildGetShapeCount();
const ConstGuildShape* ConstGuildGetShape(unsigned index); // entry 0 from 9 on
unsigned ConstGuildGetPatternCount();
uint32_t ConstGuildGetPattern(unsigned index); // a default from 32 on

// The component's rectangles of a blit texture of (profession, sex); needs ConstStartup.
const ConstCompositeRect* ConstCompositeGetRects(unsigned profession, unsigned sex, unsigned blitId,
                                                 unsigned component, unsigned* count);
uint32_t ConstCompositeGetComponent(unsigned type);
ConstCompositeDims ConstCompositeGetDims(unsigned blitId);
uint32_t ConstCompositeGetFormat(unsigned blitId);

const ConstGlowRow* ConstGlowGet(unsigned index);
const ConstNpcBangRow* ConstNpcBangGet(unsigned index);
const ConstAuraRow* ConstAuraGetData(unsigned index);
// The carried prop's row; null for an index the table has no row for (the content ships few props).
const ConstNpcPropRow* ConstNpcPropGetData(unsigned index);
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count);
uint32_t ConstManifestGetValue();
const ConstEulaRow* ConstEulaGet(unsigned territory);

const ConstFeatData* ConstFeatGetData(unsigned index);
// The next row of the key (cursor 0 starts with a search); null when the key's rows are done.
const ConstFeatRow* ConstFeatFindNext(uint32_t key, unsigned* cursor);

const ConstStreakClass* ConstStreakGetClass(unsigned index);
void ConstStreakGetSound(unsigned index, uint32_t* first, uint32_t* second);
constexpr unsigned CONST_MUSIC_CUES = 23;
// The music state and value a cue index names; asserts on an index past the table.
void ConstMusicGetCue(unsigned index, int32_t* state, uint32_t* value);
