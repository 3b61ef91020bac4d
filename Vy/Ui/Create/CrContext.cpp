/*
 * Holds the choices made while a character is created (mode, chapter, sex, profession, look,
 * equipment colours) and feeds them to the server with one request outstanding at a time. A setter
 * stores its choice, tells the frames by broadcast and, for professions and slot colours, either
 * sends a request at once or leaves it for CrContextTick. The server's answers come in through
 * CrContextSetProfession, CrContextOnItemAdded and CrContextOnItemRemoved, which end the request
 * and so let the next one go. Ready is derived from the name, the outstanding request and the
 * deferred work, and a change of it is broadcast. The clock, random numbers and requests go
 * through a replaceable client table shared by all contexts.
 */
#include "Vy/Ui/Create/CrContext.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiIcon.h"

// The colour is the player's latest choice. The server may not have it yet, because it is stored
// before the request is sent or deferred.
struct CrSlot
{
    uint32_t color;
    uint32_t flags; // bit 0: changed and not yet sent
};

struct CrContext
{
    // One look per campaign, sex and profession, so switching any of the three and back brings the
    // earlier look back. The race field inside a word should agree with the first index.
    uint32_t m_appearance[CR_RACES][2][CHAR_PROFESSIONS];
    uint32_t m_nameValid;
    uint32_t m_created;
    // A flag, not a count: a profession request and the slot colours sent along with it are ended
    // by the first answer that arrives.
    uint32_t m_netRequestPending;
    uint32_t m_flags;
    uint32_t m_campaign;
    unsigned m_ownerFrame;
    uint32_t m_sex;
    uint32_t m_state;
    // The item worn in each slot, 0 when empty. Filled and cleared by the item messages, not when
    // a colour is requested.
    uint32_t m_slotItem[CR_EQUIPMENT_SLOTS];
    CrSlot m_slot[CR_EQUIPMENT_SLOTS];
    uint32_t m_slotsRequested;
    // One bit per slot whose colour was sent; cleared when that slot's item is added or removed.
    uint32_t m_slotsPending;
    // One bit per slot whose colour still has to be sent by CrContextTick. A set bit holds ready
    // back.
    uint32_t m_slotsDeferred;
    uint32_t m_lastSlotRequestMs;
    // 0 is no chapter, 1 to CR_RACES a chosen one. m_campaign is the chapter less one and keeps
    // its last value when the chapter goes back to 0.
    uint32_t m_chapter;
    uint32_t m_profession;
    uint32_t m_lastProfessionChangeMs;
    // The profession waiting to be sent, or CR_PROFESSION_NONE. m_profession changes later, when
    // the server reports it.
    uint32_t m_pendingProfession;
};

namespace
{

constexpr uint32_t SLOT_COLOR_CHANGED = 1;
// Creation slot to equipment slot. The last two slots have no equipment slot, so loops over the
// slots must skip them before using the entry.
constexpr unsigned s_equipSlot[CR_EQUIPMENT_SLOTS] = {4, 2, 3, 6, 5, 0, 1, CR_EQUIP_SLOT_NONE, CR_EQUIP_SLOT_NONE};

// Music state 4 takes the profession's key; the keys are the sound layer's music tracks.
constexpr uint32_t s_professionMusic[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// An item the inventory reports as not shown counts as an empty slot.
uint32_t IOwnEquippedItem(unsigned equipSlot)
{
    if (!ItemCliHasPlayerInventory())
        return 0;
    uint32_t shown = 0;
    const uint32_t item = ItemCliGetEquippedItem(ItemCliGetPlayerInventoryId(), equipSlot, &shown);
    return shown ? item : 0;
}

void IOwnBroadcast(uint32_t msg, uintptr_t wparam)
{
    FrameBroadcastMsg(msg, wparam, 0);
}

void IOwnSetMusic(uint32_t key)
{
    SndSetMusicState(4, (int32_t)key);
}

const CrContextClients s_ownClients = {
    TimeGetMs,    RandomUnsigned, CharCliSendCreate96, ItemCliRequestEquipColor, ItemCliGetEquipSlot,
    IOwnEquippedItem, IOwnBroadcast, PrefSetFlag, TextSetGender, IOwnSetMusic,
};
const CrContextClients* s_clients = &s_ownClients;

// The signed difference survives the wrap of the millisecond clock: since 0xFFFFFFF0 and now 0x10
// give 32 elapsed. It holds for gaps below 2^31 ms.
bool IElapsed(uint32_t since, uint32_t interval)
{
    return (int32_t)(s_clients->now() - since) >= (int32_t)interval;
}

uint32_t& ICurrentWord(CrContext* c)
{
    return c->m_appearance[c->m_campaign][c->m_sex][c->m_profession];
}

uint32_t ICurrentWord(const CrContext* c)
{
    return c->m_appearance[c->m_campaign][c->m_sex][c->m_profession];
}

// Slots already sent need no term of their own here: the request flag covers the wait for their
// answer.
bool IReady(const CrContext* c)
{
    return c->m_nameValid && !c->m_netRequestPending && !c->m_slotsDeferred &&
           c->m_pendingProfession == CR_PROFESSION_NONE;
}

void IReadyChanged(bool before, const CrContext* c)
{
    if (before != IReady(c))
        s_clients->broadcast(CR_MSG_READY, 0);
}

// The helpers below change the ready terms without telling; each public operation compares the
// ready value before and after, so one change is broadcast once.
void IBeginNetRequest(CrContext* c)
{
    // Callers test m_netRequestPending first and defer if it is set, so a second request never
    // overlaps the first.
    ASSERT_TEXT(!c->m_netRequestPending, "!m_netRequestPending");
    c->m_netRequestPending = 1;
}

void IEndNetRequest(CrContext* c)
{
    c->m_netRequestPending = 0;
}

// Sends the profession and then the colours of the slots that have an equipment slot, all under
// one request. It leaves m_profession alone; CrContextSetProfession sets that from the answer. The
// caller must have checked that no request is pending.
void IApplyProfession(CrContext* c, uint32_t profession)
{
    c->m_pendingProfession = CR_PROFESSION_NONE;
    c->m_lastProfessionChangeMs = s_clients->now();
    IBeginNetRequest(c);
    // A PvP character belongs to no chapter here, so 0 is sent whatever chapter was chosen.
    s_clients->requestProfession(c->m_flags & CR_FLAG_PVP ? 0 : c->m_chapter, profession);
    for (unsigned slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
        if (s_equipSlot[slot] != CR_EQUIP_SLOT_NONE)
            s_clients->setEquipColor(s_equipSlot[slot], c->m_slot[slot].color);
}

// Needs a free request flag, like IApplyProfession. The slot stays marked pending until its item
// message arrives, and the time stamp spaces out the next slot request.
void IRequestSlot(CrContext* c, unsigned slot)
{
    c->m_slotsPending |= 1u << slot;
    c->m_lastSlotRequestMs = s_clients->now();
    IBeginNetRequest(c);
    s_clients->setEquipColor(s_equipSlot[slot], c->m_slot[slot].color);
    c->m_slot[slot].flags = 0;
}

// Sends a changed colour now or defers it. In PvP an empty slot has nothing to colour, so its
// deferred bit is dropped and the stored colour waits for the next IApplyProfession.
void IQueueSlot(CrContext* c, unsigned slot)
{
    const bool before = IReady(c);
    const uint32_t bit = 1u << slot;
    if (c->m_slotItem[slot] || !(c->m_flags & CR_FLAG_PVP))
    {
        if (c->m_created || c->m_netRequestPending || !IElapsed(c->m_lastSlotRequestMs, CR_SLOT_MS))
        {
            c->m_slotsDeferred |= bit;
            // Deferring restarts the interval, so a player running quickly through colours causes
            // one request with the last colour once the picking pauses, not one for each colour
            // passed.
            c->m_lastSlotRequestMs = s_clients->now();
        }
        else
            IRequestSlot(c, slot);
        c->m_slotsRequested |= bit;
    }
    else
        c->m_slotsDeferred &= ~bit;
    IReadyChanged(before, c);
}

// Broadcasts the new state without the comparison, range check and music of CrContextSetState.
void ISetStateQuiet(CrContext* c, uint32_t state)
{
    c->m_state = state;
    s_clients->broadcast(CR_MSG_STATE, 0);
}

// Selectable colours of a palette: entries below its count whose flag has bit 0.
template <typename GetFlag>
unsigned ICandidates(unsigned count, unsigned entries, GetFlag getFlag, uint32_t* out)
{
    // Writes the palette indices themselves, so a draw from the list gives a palette index. If
    // entries 0, 2 and 4 of five have the bit, out holds 0, 2, 4 and the result is 3. The buffer
    // must have room for `entries` values.
    unsigned n = 0;
    for (unsigned i = 0; i < count && i < entries; ++i)
        if (*getFlag(i) & 1)
            out[n++] = i;
    return n;
}

unsigned IPartCount(unsigned listType, unsigned race, unsigned profession)
{
    unsigned count = 0;
    CompositeGetList(listType, race, profession, &count);
    return count;
}

unsigned IFaceList(unsigned sex)
{
    return sex ? COMPOSITE_LIST_FACES_SEX1 : COMPOSITE_LIST_FACES_SEX0;
}

unsigned IHairList(unsigned sex)
{
    return sex ? COMPOSITE_LIST_HAIR_SEX1 : COMPOSITE_LIST_HAIR_SEX0;
}

// Profession and sex choose which word is current, and race follows the chapter. Changing them as
// ordinary fields would make a word disagree with its place in the table.
void ICheckProperty(unsigned field)
{
    ASSERT_TEXT(field < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    ASSERT_TEXT(field != CR_FIELD_PROFESSION, "property != CHAR_APPEARANCE_PROFESSION");
    ASSERT_TEXT(field != CR_FIELD_SEX, "property != CHAR_APPEARANCE_SEX");
    ASSERT_TEXT(field != CR_FIELD_RACE, "property != CHAR_APPEARANCE_RACE");
}

} // namespace

// The table is kept by pointer, so it must outlive its use; null brings back the built-in clients.
void CrContextSetClients(const CrContextClients* clients)
{
    s_clients = clients ? clients : &s_ownClients;
}

// ---- Choices ----------------------------------------------------------------------------------

unsigned CrAppearanceChoiceCount(unsigned race, unsigned sex, unsigned profession, unsigned field)
{
    // Counts are for this race alone, matching the indices CrAppearanceIndexToValue takes. Fields
    // without a list, such as the body scale, give 0.
    unsigned count = 0;
    switch (field)
    {
        case CR_FIELD_FACE:
            return IPartCount(IFaceList(sex), race, profession);
        case CR_FIELD_HAIR_STYLE:
            return IPartCount(IHairList(sex), race, profession);
        case CR_FIELD_HAIR_COLOR:
            ConstColorHairGetPalette(race, sex, profession, &count);
            return count;
        case CR_FIELD_SKIN_COLOR:
            ConstColorSkinGetPalette(race, sex, profession, &count);
            return count;
        default:
            return 0;
    }
}

// Turns a choice counted within one race into the value stored in the appearance word. For race 0
// the two are the same. The index is not checked against the race's count.
uint32_t CrAppearanceIndexToValue(unsigned field, uint32_t index, unsigned race, unsigned sex, unsigned profession)
{
    if (!race)
        return index;
    switch (field)
    {
        case CR_FIELD_FACE:
        {
            // Faces are numbered through the races in order. With 6 faces in race 0 and 4 in race
            // 1, index 3 of race 2 becomes 3 + 6 + 4 = 13.
            uint32_t value = index + ConstCharGetAppearanceCount(CR_FIELD_FACE, 0, profession, sex);
            if (race > 1)
                value += ConstCharGetAppearanceCount(CR_FIELD_FACE, 1, profession, sex);
            return value;
        }
        case CR_FIELD_HAIR_COLOR:
            return ConstCharMapHairColorChoiceFromChapter(index, race, profession);
        case CR_FIELD_HAIR_STYLE:
            return ConstCharMapSecondStyleChoiceFromChapter(index, race, profession, sex);
        case CR_FIELD_SKIN_COLOR:
            return ConstCharMapSkinColorChoiceFromChapter(index, race, profession);
        default:
            return index;
    }
}

// The inverse of CrAppearanceIndexToValue. A value that is not among the race's own choices comes
// back unchanged rather than as an error.
uint32_t CrAppearanceValueToIndex(unsigned field, uint32_t value, unsigned race, unsigned sex, unsigned profession)
{
    if (!race)
        return value;
    switch (field)
    {
        case CR_FIELD_FACE:
        {
            uint32_t below = ConstCharGetAppearanceCount(CR_FIELD_FACE, 0, profession, sex);
            if (race > 1)
                below += ConstCharGetAppearanceCount(CR_FIELD_FACE, 1, profession, sex);
            const uint32_t own = ConstCharGetAppearanceCount(CR_FIELD_FACE, race, profession, sex);
            // The first test keeps the unsigned subtraction from wrapping. With 10 faces below and
            // 5 of its own, value 13 gives 3, while 4 and 15 come back as they are.
            return value >= below && value - below < own ? value - below : value;
        }
        case CR_FIELD_HAIR_COLOR:
        case CR_FIELD_HAIR_STYLE:
        case CR_FIELD_SKIN_COLOR:
        {
            // The colour and style mappings are only available from index to value, so the inverse
            // tries each index in turn.
            const unsigned count = ConstCharGetAppearanceCount(field, race, profession, sex);
            for (unsigned i = 0; i < count; ++i)
                if (CrAppearanceIndexToValue(field, i, race, sex, profession) == value)
                    return i;
            return value;
        }
        default:
            return value;
    }
}

// Builds a complete random appearance word, or returns 0 if the profession is out of range or a
// part has nothing to choose from. Those tests also keep the remainders below from dividing by
// zero.
uint32_t CrRandomAppearance(unsigned race, unsigned profession, unsigned sex)
{
    const unsigned faces = IPartCount(IFaceList(sex), race, profession);
    const unsigned styles = IPartCount(IHairList(sex), race, profession);
    if (!faces || !styles || !profession || profession >= CHAR_PROFESSIONS)
        return 0;
    unsigned hairCount = 0, skinCount = 0;
    ConstColorHairGetPalette(race, sex, profession, &hairCount);
    ConstColorSkinGetPalette(race, sex, profession, &skinCount);
    uint32_t hair[CONST_COLOR_HAIR_ENTRIES], skin[CONST_COLOR_SKIN_ENTRIES];
    const unsigned hairN = ICandidates(hairCount, CONST_COLOR_HAIR_ENTRIES, ConstColorHairGetFlag, hair);
    const unsigned skinN = ICandidates(skinCount, CONST_COLOR_SKIN_ENTRIES, ConstColorSkinGetFlag, skin);
    if (!hairN || !skinN)
        return 0;
    // Each draw is a statement of its own because C++ leaves the order of operands within one
    // expression open; this way a given random sequence gives the same look everywhere.
    const uint32_t face = CrAppearanceIndexToValue(CR_FIELD_FACE, s_clients->random() % faces, race, sex, profession);
    const uint32_t style =
        CrAppearanceIndexToValue(CR_FIELD_HAIR_STYLE, s_clients->random() % styles, race, sex, profession);
    const uint32_t hairColor =
        CrAppearanceIndexToValue(CR_FIELD_HAIR_COLOR, hair[s_clients->random() % hairN], race, sex, profession);
    const uint32_t skinColor =
        CrAppearanceIndexToValue(CR_FIELD_SKIN_COLOR, skin[s_clients->random() % skinN], race, sex, profession);
    // Gives -8 to 7, stored as four bits of two's complement: a draw of 5 is scale -3 and is
    // stored as 13. CrContextGetBodyScale undoes this.
    const int32_t scale = (int32_t)(s_clients->random() & 15) - 8;
    return CharCliAppearanceMake(CR_FIELD_BODY_SCALE, (uint32_t)scale & 15) |
           CharCliAppearanceMake(CR_FIELD_SKIN_COLOR, skinColor) | CharCliAppearanceMake(CR_FIELD_HAIR_COLOR, hairColor) |
           CharCliAppearanceMake(CR_FIELD_HAIR_STYLE, style) | CharCliAppearanceMake(CR_FIELD_FACE, face) |
           CharCliAppearanceMake(CR_FIELD_RACE, race) | CharCliAppearanceMake(CR_FIELD_PROFESSION, profession) |
           CharCliAppearanceMake(CR_FIELD_SEX, sex);
}

// ---- The context ------------------------------------------------------------------------------

CrContext* CrContextCreate(unsigned ownerFrame)
{
    // The braces zero all fields, so there is no chapter, no slot item and no request at the
    // start. The caller owns the context and frees it with CrContextDestroy.
    CrContext* c = new CrContext{};
    c->m_ownerFrame = ownerFrame;
    // One past the valid states, so the first CrContextSetState differs from it and is broadcast.
    c->m_state = CREATE_STATES;
    s_clients->setFlagPref(CR_PREF_FLAG_13, 1);
    s_clients->setFlagPref(CR_PREF_FLAG_15, 0);
    s_clients->setFlagPref(CR_PREF_FLAG_16, 0);
    c->m_profession = 1;
    c->m_pendingProfession = CR_PROFESSION_NONE;
    c->m_sex = s_clients->random() & 1;
    s_clients->setGender(c->m_sex);
    // Fills every combination up front so that later switches need no draw. Profession 0 gets word
    // 0, since CrRandomAppearance rejects it.
    for (unsigned race = 0; race < CR_RACES; ++race)
        for (unsigned sex = 0; sex < 2; ++sex)
            for (unsigned profession = 0; profession < CHAR_PROFESSIONS; ++profession)
                c->m_appearance[race][sex][profession] = CrRandomAppearance(race, profession, sex);
    // One draw for all slots, so the starting outfit has a single colour.
    const uint32_t color = ConstItemColorGetStarter(s_clients->random() % 8);
    for (CrSlot& slot : c->m_slot)
        slot.color = color;
    return c;
}

void CrContextDestroy(CrContext* context)
{
    delete context;
}

void CrContextSetPve(CrContext* c)
{
    c->m_flags &= ~CR_FLAG_PVP;
    s_clients->setFlagPref(CR_PREF_FLAG_PVP, 0);
    if (c->m_state != CR_STATE_CHAPTER_SELECTION)
        ISetStateQuiet(c, CR_STATE_CHAPTER_SELECTION);
}

void CrContextSetPvp(CrContext* c)
{
    // Both mode flags are dropped, so CrContextGetMode gives 0 after this. The change is announced
    // through the state message, not CR_MSG_FLAGS.
    c->m_flags = (c->m_flags | CR_FLAG_PVP) & ~(CR_FLAG_MODE_A | CR_FLAG_MODE_B);
    s_clients->setFlagPref(CR_PREF_FLAG_PVP, 1);
    if (c->m_state != CR_STATE_CHAPTER_SELECTION)
        ISetStateQuiet(c, CR_STATE_CHAPTER_SELECTION);
}

bool CrContextIsPvp(const CrContext* c)
{
    return (c->m_flags & CR_FLAG_PVP) != 0;
}

uint32_t CrContextGetState(const CrContext* c)
{
    return c->m_state;
}

void CrContextSetState(CrContext* c, uint32_t state)
{
    ASSERT_TEXT(state < CREATE_STATES, "state < CREATE_STATES");
    if (state == c->m_state)
        return;
    ISetStateQuiet(c, state);
    // The unsigned subtraction turns profession 0 into a huge number, so one comparison admits
    // exactly 1 to 10, the range of the music table.
    if (state == CR_STATE_PROFESSION && c->m_profession - 1 < 10)
        s_clients->setMusic(s_professionMusic[c->m_profession - 1]);
}

uint32_t CrContextGetChapter(const CrContext* c)
{
    return c->m_chapter;
}

// Chapter 0 only withdraws a waiting profession. Another chapter selects its campaign and asks the
// server for a profession again, since the request carries the chapter.
void CrContextSetChapter(CrContext* c, uint32_t chapter)
{
    ASSERT_TEXT(chapter != 4, "chapter != CHAPTER_4");
    ASSERT_TEXT(chapter <= CR_RACES, "chapter <= CHAPTER_3");
    const bool before = IReady(c);
    c->m_chapter = chapter;
    if (chapter != 1)
        c->m_flags &= ~CR_FLAG_MODE_B;
    if (chapter)
    {
        // Must come before ICurrentWord, which looks the word up by campaign.
        c->m_campaign = chapter - 1;
        uint32_t& word = ICurrentWord(c);
        word = (word & ~CharCliAppearanceMake(CR_FIELD_RACE, (uint32_t)-1)) |
               CharCliAppearanceMake(CR_FIELD_RACE, c->m_campaign);
        // The profession survives only if its own chapter is the new one; otherwise, also when it
        // reports chapter 0, the request falls back to profession 1.
        const uint32_t keep =
            ConstCharGetProfessionChapter(c->m_profession) == chapter ? c->m_profession : 1;
        // Only an outstanding request or a created character defers here. The interval
        // CrContextSetProfessionDeferred observes is not tested, so a chapter change is sent at
        // once when the line is free.
        if (c->m_created || c->m_netRequestPending)
        {
            c->m_pendingProfession = keep;
            c->m_lastProfessionChangeMs = s_clients->now();
        }
        else
            IApplyProfession(c, keep);
    }
    else
        c->m_pendingProfession = CR_PROFESSION_NONE;
    IReadyChanged(before, c);
    s_clients->broadcast(CR_MSG_CHAPTER, c->m_chapter);
}

uint32_t CrContextGetCampaign(const CrContext* c)
{
    return c->m_campaign;
}

uint32_t CrContextGetSex(const CrContext* c)
{
    return c->m_sex;
}

void CrContextSetSex(CrContext* c, uint32_t sex)
{
    if (sex == c->m_sex || sex > 1)
        return;
    // The current word now comes from the other sex's table, so no look has to be rebuilt.
    c->m_sex = sex;
    s_clients->setGender(sex);
    s_clients->broadcast(CR_MSG_SEX, 0);
}

uint32_t CrContextGetProfession(const CrContext* c)
{
    return c->m_profession;
}

uint32_t CrContextGetAppearance(const CrContext* c)
{
    return ICurrentWord(c);
}

uint32_t CrContextGetAppearanceForSex(const CrContext* c, uint32_t sex)
{
    // The mask keeps the index inside the two sexes.
    return c->m_appearance[c->m_campaign][sex & 1][c->m_profession];
}

uint32_t CrContextGetAppearanceField(const CrContext* c, unsigned field)
{
    return CharCliAppearanceGet(field, ICurrentWord(c));
}

int32_t CrContextGetBodyScale(const CrContext* c)
{
    const uint32_t raw = CrContextGetAppearanceField(c, CR_FIELD_BODY_SCALE) & 15;
    // Extends the sign of the four bits: 13 becomes -3 and 7 stays 7.
    return raw >= 8 ? (int32_t)raw - 16 : (int32_t)raw;
}

// Takes the index within the current race, as the choice lists count it, and stores the mapped
// value. Broadcasts only if the word changes.
void CrContextSetAppearanceField(CrContext* c, unsigned field, int32_t index)
{
    ICheckProperty(field);
    uint32_t& word = ICurrentWord(c);
    const unsigned race = CharCliAppearanceGet(CR_FIELD_RACE, word);
    uint32_t value = CrAppearanceIndexToValue(field, (uint32_t)index, race, c->m_sex, c->m_profession);
    // A negative scale arrives as a large unsigned number; only its low four bits belong in the
    // field, so -3 is stored as 13.
    if (field == CR_FIELD_BODY_SCALE)
        value &= 15;
    const uint32_t next =
        (word & ~CharCliAppearanceMake(field, (uint32_t)-1)) | CharCliAppearanceMake(field, value);
    if (next == word)
        return;
    word = next;
    s_clients->broadcast(CR_MSG_APPEARANCE, field);
}

// Sends the profession if the line is free and the interval has passed. Otherwise it replaces any
// waiting one and restarts the interval, so of several quick picks only the last is sent by
// CrContextTick.
void CrContextSetProfessionDeferred(CrContext* c, uint32_t profession)
{
    const bool before = IReady(c);
    if (c->m_created || c->m_netRequestPending || !IElapsed(c->m_lastProfessionChangeMs, CR_PROFESSION_MS))
    {
        c->m_pendingProfession = profession;
        c->m_lastProfessionChangeMs = s_clients->now();
    }
    else
        IApplyProfession(c, profession);
    IReadyChanged(before, c);
}

// Takes the profession from the server's answer and ends the request.
void CrContextSetProfession(CrContext* c, uint32_t profession)
{
    if (!profession || profession >= CHAR_PROFESSIONS)
    {
        LogMsg(LOG_ERROR, "Creation: the server reported profession %u; the answer ends the request", profession);
        // The old profession stays, but the request must still end, or ready would stay false and
        // nothing further could be sent.
        const bool before = IReady(c);
        IEndNetRequest(c);
        IReadyChanged(before, c);
        return;
    }
    c->m_profession = profession;
    s_clients->broadcast(CR_MSG_PROFESSION, 0);
    s_clients->broadcast(CR_MSG_APPEARANCE, CR_FIELD_PROFESSION);
    // Read after the broadcasts: a handler may change a ready term through a public operation that
    // tells of it itself, and an earlier reading would tell it twice.
    const bool before = IReady(c);
    IEndNetRequest(c);
    IReadyChanged(before, c);
    if (c->m_state == CR_STATE_PROFESSION)
        s_clients->setMusic(s_professionMusic[profession - 1]);
}

void CrContextSetNameValid(CrContext* c, bool valid)
{
    const bool before = IReady(c);
    c->m_nameValid = valid;
    IReadyChanged(before, c);
}

bool CrContextIsReady(const CrContext* c)
{
    return IReady(c);
}

void CrContextSetCreated(CrContext* c)
{
    // Nothing here clears this again. From now on new requests are deferred and CrContextTick
    // sends none.
    c->m_created = 1;
}

bool CrContextIsCreated(const CrContext* c)
{
    return c->m_created != 0;
}

bool CrContextTestFlags(const CrContext* c, uint32_t mask)
{
    // True if any bit of the mask is set, not only if all are.
    return (c->m_flags & mask) != 0;
}

void CrContextSetFlags(CrContext* c, uint32_t mask)
{
    if ((c->m_flags | mask) == c->m_flags)
        return;
    c->m_flags |= mask;
    s_clients->broadcast(CR_MSG_FLAGS, 0);
}

void CrContextClearFlags(CrContext* c, uint32_t mask)
{
    if (!(c->m_flags & mask))
        return;
    c->m_flags &= ~mask;
    s_clients->broadcast(CR_MSG_FLAGS, 0);
}

bool CrContextIsProfessionAvailable(const CrContext* c, uint32_t profession)
{
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // A profession that reports chapter 0 is open to every chapter.
    return !chapter || chapter == c->m_chapter;
}

unsigned CrContextGetOwnerFrame(const CrContext* c)
{
    return c->m_ownerFrame;
}

uint32_t CrContextGetMode(const CrContext* c)
{
    // Mode A counts 2 and mode B counts 1, so both together give 3.
    return (c->m_flags & CR_FLAG_MODE_A ? 2u : 0u) | (c->m_flags & CR_FLAG_MODE_B ? 1u : 0u);
}

// ---- Slots ------------------------------------------------------------------------------------

unsigned CrSlotGetEquipSlot(unsigned slot)
{
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return s_equipSlot[slot];
}

uint32_t CrSlotGetEquippedItem(unsigned slot)
{
    const unsigned equip = CrSlotGetEquipSlot(slot);
    return equip == CR_EQUIP_SLOT_NONE ? 0 : s_clients->equippedItem(equip);
}

uint32_t CrContextGetSlotItem(const CrContext* c, unsigned slot)
{
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return c->m_slotItem[slot];
}

uint32_t CrContextGetSlotColor(const CrContext* c, unsigned slot)
{
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    return c->m_slot[slot].color;
}

void CrContextSetSlotColor(CrContext* c, unsigned slot, uint32_t color)
{
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    if (c->m_slot[slot].color == color)
        return;
    // Stored before queueing because IRequestSlot sends the colour it finds in the slot.
    c->m_slot[slot].color = color;
    c->m_slot[slot].flags |= SLOT_COLOR_CHANGED;
    IQueueSlot(c, slot);
}

bool CrContextIsSlotBusy(const CrContext* c, unsigned slot)
{
    ASSERT_TEXT(slot < CR_EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // Busy from the moment a colour is deferred until the item message for the slot arrives.
    return ((c->m_slotsDeferred | c->m_slotsPending) >> slot) & 1;
}

// Matches the item to a creation slot by its equipment slot. The request ends even when no slot
// matches.
void CrContextOnItemAdded(CrContext* c, uint32_t item)
{
    const bool before = IReady(c);
    UiIconDropItem(item); // its look may have changed with the colour
    const uint32_t equip = s_clients->itemEquipSlot(item);
    for (unsigned slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
    {
        if (s_equipSlot[slot] == CR_EQUIP_SLOT_NONE || s_equipSlot[slot] != equip)
            continue;
        c->m_slotItem[slot] = item;
        // Cleared before the broadcast, so a handler asking CrContextIsSlotBusy sees the slot as
        // answered. The request flag is still set then, so a colour picked in a handler is
        // deferred instead of tripping the assertion.
        c->m_slotsPending &= ~(1u << slot);
        s_clients->broadcast(CR_MSG_SLOT_ITEM, slot);
        break;
    }
    IEndNetRequest(c);
    IReadyChanged(before, c);
}

void CrContextOnItemRemoved(CrContext* c, uint32_t item)
{
    const bool before = IReady(c);
    UiIconDropItem(item);
    for (unsigned slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
    {
        // Empty slots hold 0, so without the first test item 0 would match the first empty slot.
        if (!item || c->m_slotItem[slot] != item)
            continue;
        c->m_slotItem[slot] = 0;
        c->m_slotsPending &= ~(1u << slot);
        s_clients->broadcast(CR_MSG_SLOT_ITEM, slot);
        break;
    }
    IEndNetRequest(c);
    IReadyChanged(before, c);
}

// Sends at most one deferred request per call, and must be called regularly for deferred choices
// to go out. A waiting profession goes before the slots.
void CrContextTick(CrContext* c)
{
    if (c->m_created || c->m_netRequestPending)
        return;
    const bool before = IReady(c);
    if (c->m_pendingProfession != CR_PROFESSION_NONE && IElapsed(c->m_lastProfessionChangeMs, CR_PROFESSION_MS))
    {
        IApplyProfession(c, c->m_pendingProfession);
        IReadyChanged(before, c);
        return;
    }
    if (!c->m_slotsDeferred || !IElapsed(c->m_lastSlotRequestMs, CR_SLOT_MS))
        return;
    unsigned slot = 0;
    // Ends because the mask is known not to be 0. The lowest slot goes first: with slots 2 and 4
    // deferred, slot 2 is sent now and slot 4 after the answer and another interval.
    while (!((c->m_slotsDeferred >> slot) & 1))
        ++slot;
    // The slot passes from deferred to pending. Ready stays false across this, since the request
    // flag takes over from the deferred bit.
    c->m_slotsDeferred &= ~(1u << slot);
    IRequestSlot(c, slot);
    IReadyChanged(before, c);
}
