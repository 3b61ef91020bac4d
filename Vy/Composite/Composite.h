// Composite models: characters dressed in their equipment. A player's model is put together from a
// skeleton chosen by race, sex and profession, eight body components chosen by the packed
// appearance word (face, hair, four body parts, the emblem) and eight item components for the
// armour worn; each component adds one geometry part and blits up to four textures into the
// model's three composite textures. Weapons and other non-composite items hang as linked models at
// four attach points. A monster is one model file, optionally with one geometry part.
//
// Handles: every composite is reached through an HComposite (access key 'comp'); player-only
// operations check the kind and log and ignore a monster's handle. Creation returns a new handle
// (the caller closes it); the object lives while a handle or the current-composite reference
// holds it. Operations that take 0 act on the current composite (CompositeSetCurrent).
//
// Nothing is drawn differently until CompositePump, called once per interface frame by every
// scene that shows composites, has run the changed composites' updates: geometry rebuilt, textures
// blitted, links attached. A composite whose full-resolution textures are still downloading stays
// queued and swaps them in as they arrive.
//
// Content problems are logged and survived (items refused, parts missing, fallback models and
// textures); missing assets for a race, sex and profession are substituted by the nearest that has
// them. Programming errors (null out-records, slots of 9 or more) assert.
//
// Threads: the interface thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"
#include "Vy/Composite/CompositeSummary.h"
#include "Vy/Const/ConstSmall.h" // COMPOSITE_COMPONENTS, MODEL_NUM_TEX_BLITIDS

#include <vector>

template <typename T>
class TArray;

constexpr unsigned COMPOSITE_SLOTS = 9; // the item client's equip slots; 7 costume body, 8 costume head
constexpr unsigned COMPOSITE_LINKS = 4;
constexpr uint32_t COMPOSITE_ITEM_CUSTOM_COLOR = 0x20000000;
// A player model's texture slots: 0-2 the blit textures, 4 the reflection cube (the current map's
// global cube map, else the stock cube of archive file 296939).
constexpr unsigned COMPOSITE_CUBE_SLOT = 4;
constexpr uint32_t COMPOSITE_CUBE_FILE_ID = 296939;

// Creation flags of a player composite.
enum : uint32_t
{
    COMPOSITE_CREATE_ALT_SKELETON = 0x1, // the alternative skeleton list
    COMPOSITE_CREATE_FULL_DETAIL = 0x2,
    COMPOSITE_CREATE_LOADED_LINKS = 0x4, // only linked models that are already loaded
};

enum : unsigned
{
    COMPOSITE_RES_FULL = 0,
    COMPOSITE_RES_HALF = 1,
};

// A guild cape: colours are packed guild colour bytes; shape < 9, pattern < 32, emblem < 174,
// finish 1-13 (0 none). A field out of range is logged and drawn as none.
struct CompositeTabard
{
    uint32_t backgroundColor;
    uint32_t patternColor;
    uint32_t emblemColor;
    uint32_t shape;
    uint32_t pattern;
    uint32_t emblem;
    uint32_t finish;
};
static_assert(sizeof(CompositeTabard) == 28);

// ---- Module ----------------------------------------------------------------------------------

// Loads the composite data file (archive file 13290); false when it is missing or corrupt (then
// removed from the archive so that the next start fetches it), and the caller ends the program.
bool CompositeLoadData();
// Empties the texture caches and drops the current composite.
void CompositeReleaseAll();
void CompositePump();
void CompositeSetCurrent(HComposite composite);

// ---- Creation ---------------------------------------------------------------------------------
// outModel (may be null) receives a second handle to the composite's model, which the caller
// closes; outScale (may be null) the model's uniform scale. When no race, sex and profession has
// assets (no composite data), the player is logged and made without geometry: every call on it is
// safe and it takes no parts.

HComposite CompositeCreatePlayer(uint32_t createFlags, unsigned resolution, uint32_t appearance, const Vec3& position,
                                 HModel* outModel, float* outScale);
HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t geometryFileId, const Vec3& position,
                                  HModel* outModel, float* outScale);
// A monster agent's model: its class's model file with the agent's composite parts, the class
// skin (shared by every agent of the class once made) hue-shifted by the agent's tint, and the
// tint's scale.
HComposite CompositeCreateFromAgent(uint32_t agentId, uint32_t classId, const Vec3& position, HModel* outModel,
                                    float* outScale);
// One composite item alone (a mannequin's, a gadget's): a model, not a composite.
HModel CompositeCreateItemModel(uint32_t itemId, const Vec3& position);

// ---- Operations -------------------------------------------------------------------------------

HModel CompositeGetModel(HComposite composite);
void CompositeSetSlotItem(HComposite composite, unsigned slot, uint32_t itemId, uint32_t dye);
uint32_t CompositeGetSlotItem(HComposite composite, unsigned slot);
// The model linked for the slot's item (a new handle) or null; second picks the second hand's
// model of an item that uses both.
HModel CompositeGetSlotLinkModel(HComposite composite, unsigned slot, int second);
uint32_t CompositeGetSlotFlags(HComposite composite, unsigned slot);
void CompositeSetItem(HComposite composite, uint32_t compositeItemId, uint32_t dye, uint32_t tint);
void CompositeClearItems(HComposite composite);
// 1 when applied in place; 0 when race, sex or profession changed and the caller must build a new
// composite.
int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* outScale);
void CompositeSetVisibility(HComposite composite, uint32_t baseSet, uint32_t baseClear, uint32_t itemSet,
                            uint32_t itemClear);
void CompositeSetTabard(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId);
void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId);
void CompositeClearEmblem(HComposite composite);
// The looks a doll shows on a player composite (nothing on another kind). The basic look: the
// composite's appearance alone, without the items it was dressed in and without an emblem.
void CompositeShowBasic(HComposite composite);
// The second source's look: this composite takes the other player composite's appearance and the
// items it wears, dyed as they were given (its own items go). 0, with the look unchanged and a log
// line, when the other's appearance needs a composite of its own (race, sex or profession) or the
// other is not a player composite.
int CompositeShowSecond(HComposite composite, HComposite second);
// The override: the appearance (the second source's look when one is given and can be taken,
// else the composite's own without its items) dressed with the override record, the tabard its
// cape shows.
void CompositeShowOverride(HComposite composite, const CompositeTabard* override, HComposite second);
// 1 with the record filled; 0 with it zeroed when there is no composite.
int CompositeGetSummary(HComposite composite, CompositeSummary* summary);
// The model's geometry parts from the composite ids of a monster agent whose class asks for them
// (at most 8; more are logged and left out).
void CompositeSetAgentParts(HComposite composite, uint32_t agentId);

// ---- Composite items (no composite needed) ----------------------------------------------------

bool CompositeIsItem(uint32_t compositeItemId);
unsigned CompositeItemGetClass(uint32_t compositeItemId); // 20 for 0 or an unknown id
bool CompositeItemMatches(uint32_t compositeItemId, unsigned profession, unsigned itemClass);
uint32_t CompositeGetItemGeometry(uint32_t compositeItemId);
const uint16_t* CompositeGetList(unsigned listType, unsigned row, unsigned profession, unsigned* count);
// Appends the files of the items (duplicates kept); items marked DEV are left out.
void CompositeGetItemFileIds(unsigned count, const uint32_t* compositeItemIds, TArray<uint32_t>* files);
// Every item's files, textures by their half-resolution companion (id + 1): a mission's manifest.
void CompositeGetAllFileIds(TArray<uint32_t>* files);
// A map manifest's composite items: appends their files, and with allItems every item's first
// (the seam MissionCliSetCompositeFilesProc takes).
void CompositeAddManifestFiles(unsigned count, const uint32_t* compositeItemIds, bool allItems,
                               std::vector<uint32_t>* files);
// The item client's item changed (a dye): every composite wearing it dresses it afresh.
void CompositeRefreshItem(uint32_t itemId);

// The geometry files last given to the composite's model, in part order (tests and
// diagnostics); at most 16.
unsigned CompositeGetPartsForTests(HComposite composite, uint32_t* ids);
// Item data from the tests instead of the item client (null: the item client again).
struct ItemCliData;
// The data composites dress an item by: the item client's (or the tests'); null for no item.
const ItemCliData* CompositeGetItemData(uint32_t itemId);
using CompositeItemDataProc = const ItemCliData* (*)(uint32_t itemId);
// What composites ask the character client about an agent, from the tests instead (null: the
// character client again): its class data words and its composite ids one by one.
struct CompositeAgentProcs
{
    const uint32_t* (*classData)(uint32_t agentId);
    bool (*enumCompositeIds)(uint32_t agentId, unsigned* cursor, uint32_t* id);
    const uint32_t* (*classDataById)(uint32_t classId);
    // Byte 0 hue, 1 saturation, 2 value (signed), 3 scale percent; null: the character client's.
    uint32_t (*tint)(uint32_t agentId);
    // The agent's composite record (CompositeGetAgentRecord); null: every agent is known, with none.
    bool (*record)(uint32_t agentId, struct CompositeAgentRecord* out);
};
void CompositeSetAgentProcsForTests(const CompositeAgentProcs* procs);
// What a character agent is dressed by: its appearance word (0: it has none and is made from its
// class) and its five composite entries, a composite item id (low half) with its tint (high half,
// 0: the default) or, for entry 2, a model file, each with a dye. False when the character client
// has no character agent of that id.
constexpr unsigned COMPOSITE_AGENT_ENTRIES = 5;
struct CompositeAgentRecord
{
    uint32_t appearance;
    uint32_t fileId[COMPOSITE_AGENT_ENTRIES];
    uint32_t dye[COMPOSITE_AGENT_ENTRIES];
};
bool CompositeGetAgentRecord(uint32_t agentId, CompositeAgentRecord* out);
// The class data words composites are made from (CharCliGetClassData, or the tests' procs); null
// for a class the character client does not know, where CharCliGetClassData would assert.
const uint32_t* CompositeGetClassData(uint32_t classId);
void CompositeSetItemDataProcForTests(CompositeItemDataProc proc);

// ---- Textures ---------------------------------------------------------------------------------

// The 2-D picture of an item for the interface, which the caller closes: the picture of its model
// file (of the composite item's geometry with ITEM_FLAG_COMPOSITE), its mask's region dyed into a
// new 64 x 64 texture when a dye is given. A model without a picture gives the fallback picture;
// a composite item without geometry a white texture (both logged).
HGrTexture CompositeLoadUiTexture(uint32_t fileId);
HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags);
HGrTexture CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint32_t dye, uint32_t tint);
HGrTexture CompositeLoadItemUiTexture(uint32_t itemId);

// An empty modifiable cape texture: 256 x 128 at full resolution, 128 x 64 at half.
HGrTexture CompositeCreateTabardTexture(unsigned resolution);
void CompositeRenderTabard(HGrTexture texture, unsigned resolution, const CompositeTabard* tabard,
                           uint32_t teamColorId);
