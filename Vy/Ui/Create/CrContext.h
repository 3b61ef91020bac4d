// The character being created: every choice of the creation screens (chapter, profession, sex,
// appearance word per race, sex and profession, equipment colours, mode flags) and the one place
// that changes them. The creation frame owns one; each step panel gets a pointer to it, reads it
// through the accessors and listens for the broadcasts (CR_MSG_*) its setters send.
//
// The creation scene on the game server holds a real character, so a profession or equipment
// colour is a request to the game server (game messages 96 and 132), answered by ordinary
// character and item updates. The context keeps at most one request out, spaces profession
// requests 50 ms apart and colour requests 500 ms after the last request or deferral (changes
// made faster collapse into one request per slot, sent by CrContextTick), and reports ready once
// the name is valid and nothing is pending. After the character exists (CrContextSetCreated)
// changes are only stored, never sent.
//
// The appearance word packs eight fields (CharCliAppearanceMake/Get); the body scale is 4-bit
// two's complement, -8 to 7. Choice indices of the pickers map to stored values through the
// constant tables: race 0 stores the index, the faces of all races are numbered one after the
// other, hair colour, hair style and skin colour go through the chapter lists.
//
// Bad indices from the panels (a property, slot, state or chapter 4) are the panels' mistakes and
// asserted. Interface thread only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned CREATE_STATES = 6;
constexpr unsigned CR_EQUIPMENT_SLOTS = 9;
constexpr unsigned CR_EQUIP_SLOT_NONE = 9;
constexpr unsigned CR_RACES = 3;
constexpr unsigned CR_PROFESSION_NONE = 11;
constexpr uint32_t CR_PROFESSION_MS = 50;
constexpr uint32_t CR_SLOT_MS = 500;

enum : uint32_t
{
    CR_STATE_CHAPTER_SELECTION = 0,
    CR_STATE_PROFESSION = 1,
    CR_STATE_SEX = 2,
    CR_STATE_APPEARANCE = 3,
    CR_STATE_BODY = 4,
    CR_STATE_NAME = 5,
};

// Appearance word fields.
enum : unsigned
{
    CR_FIELD_FACE = 0,
    CR_FIELD_HAIR_COLOR = 1,
    CR_FIELD_HAIR_STYLE = 2,
    CR_FIELD_PROFESSION = 3,
    CR_FIELD_RACE = 4,
    CR_FIELD_BODY_SCALE = 5,
    CR_FIELD_SEX = 6,
    CR_FIELD_SKIN_COLOR = 7,
};

enum : uint32_t
{
    CR_FLAG_SHOW_HEAD = 1u << 0,
    CR_FLAG_PVP = 1u << 1,
    CR_FLAG_MODE_A = 1u << 2,
    CR_FLAG_MODE_B = 1u << 3,
};

// Broadcasts to the creation panels (0x20000000 + n; the store's messages share the range).
enum : uint32_t
{
    CR_MSG_APPEARANCE = 0x20000000, // wparam: field
    CR_MSG_SEX = 0x20000001,
    CR_MSG_CHAPTER = 0x20000002,    // wparam: chapter
    CR_MSG_READY = 0x20000003,
    CR_MSG_SLOT_ITEM = 0x20000004,  // wparam: creation slot
    CR_MSG_FLAGS = 0x20000005,
    CR_MSG_PROFESSION = 0x20000006,
    CR_MSG_STATE = 0x20000008,
};

// Boolean preferences the context writes.
enum : unsigned
{
    CR_PREF_FLAG_13 = 13,
    CR_PREF_FLAG_PVP = 14,
    CR_PREF_FLAG_15 = 15,
    CR_PREF_FLAG_16 = 16,
};

// Everything the context asks of the world; tests put recorders in its place.
struct CrContextClients
{
    uint32_t (*now)();                                         // milliseconds, wrapping
    uint32_t (*random)();
    void (*requestProfession)(uint32_t chapter, uint32_t profession); // game message 96
    void (*setEquipColor)(uint32_t equipSlot, uint32_t color);        // game message 132
    uint32_t (*itemEquipSlot)(uint32_t item);
    uint32_t (*equippedItem)(unsigned equipSlot); // 0: none, not shown, or no inventory yet
    void (*broadcast)(uint32_t msg, uintptr_t wparam);
    void (*setFlagPref)(unsigned pref, uint32_t value);
    void (*setGender)(unsigned gender);
    void (*setMusic)(uint32_t key);
};
// Null restores the client's own (clock, random, character and item clients, frames,
// preferences, text and sound).
void CrContextSetClients(const CrContextClients* clients);

struct CrContext;

CrContext* CrContextCreate(unsigned ownerFrame);
void CrContextDestroy(CrContext* context);

void CrContextSetPve(CrContext* context);
void CrContextSetPvp(CrContext* context);
bool CrContextIsPvp(const CrContext* context);
uint32_t CrContextGetState(const CrContext* context);
void CrContextSetState(CrContext* context, uint32_t state);
uint32_t CrContextGetChapter(const CrContext* context);
void CrContextSetChapter(CrContext* context, uint32_t chapter);
uint32_t CrContextGetCampaign(const CrContext* context);
uint32_t CrContextGetSex(const CrContext* context);
void CrContextSetSex(CrContext* context, uint32_t sex);
uint32_t CrContextGetProfession(const CrContext* context);
uint32_t CrContextGetAppearance(const CrContext* context);
uint32_t CrContextGetAppearanceForSex(const CrContext* context, uint32_t sex);
uint32_t CrContextGetAppearanceField(const CrContext* context, unsigned field);
// The body scale as the slider shows it, -8..7.
int32_t CrContextGetBodyScale(const CrContext* context);
// A choice index of the field (for the body scale the signed value itself).
void CrContextSetAppearanceField(CrContext* context, unsigned field, int32_t index);
void CrContextSetProfessionDeferred(CrContext* context, uint32_t profession);
// The server confirmed the profession (the controlled agent reports it).
void CrContextSetProfession(CrContext* context, uint32_t profession);
void CrContextSetNameValid(CrContext* context, bool valid);
bool CrContextIsReady(const CrContext* context);
void CrContextSetCreated(CrContext* context);
bool CrContextIsCreated(const CrContext* context);
bool CrContextTestFlags(const CrContext* context, uint32_t mask);
void CrContextSetFlags(CrContext* context, uint32_t mask);
void CrContextClearFlags(CrContext* context, uint32_t mask);
bool CrContextIsProfessionAvailable(const CrContext* context, uint32_t profession);
unsigned CrContextGetOwnerFrame(const CrContext* context);
// The mode value of the create request: bit 1 option A, bit 0 option B.
uint32_t CrContextGetMode(const CrContext* context);

unsigned CrSlotGetEquipSlot(unsigned slot);
uint32_t CrSlotGetEquippedItem(unsigned slot);
uint32_t CrContextGetSlotItem(const CrContext* context, unsigned slot);
uint32_t CrContextGetSlotColor(const CrContext* context, unsigned slot);
void CrContextSetSlotColor(CrContext* context, unsigned slot, uint32_t color);
bool CrContextIsSlotBusy(const CrContext* context, unsigned slot);
void CrContextOnItemAdded(CrContext* context, uint32_t item);
void CrContextOnItemRemoved(CrContext* context, uint32_t item);
void CrContextTick(CrContext* context);

// 0 when the race, sex and profession have no face, hair style or selectable colour.
uint32_t CrRandomAppearance(unsigned race, unsigned profession, unsigned sex);
uint32_t CrAppearanceIndexToValue(unsigned field, uint32_t index, unsigned race, unsigned sex, unsigned profession);
uint32_t CrAppearanceValueToIndex(unsigned field, uint32_t value, unsigned race, unsigned sex, unsigned profession);
unsigned CrAppearanceChoiceCount(unsigned race, unsigned sex, unsigned profession, unsigned field);
