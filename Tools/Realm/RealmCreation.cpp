/*
 * Runs character creation for one client: it opens a creation game, then answers each choice until
 * a character is added to the account. CreationBegin sends the opening messages, and
 * CreationOnMessage handles what comes back, keeping chapter, profession and colours in the
 * CreationState between messages. The create request builds a summary from that state and the
 * client's appearance word, packs it and appends the character. Refused or ignored requests leave
 * both state and account as they were.
 */
#include "Tools/Realm/RealmCreation.h"
#include "Tools/Realm/RealmGameMsgs.h"

#include "Tests/Support/Realm/RealmCharacters.h"

namespace Realm
{
namespace
{

enum : uint16_t
{
    // Client to server.
    kCreateProfession = 96,  // {chapter (u8), profession (u8)}
    kCreateColor = 132,      // {equipment slot (u8), colour (u8)}
    kCreateReady = 138,      // the answer to kCreationStart
    kCreateCharacter = 139,  // {name (20 units), {appearance word, 0}, mode}
    // Server to client.
    kProfessions = 183,      // {agent, primary, secondary, reserved}
    kCreated = 392,          // {id (16 bytes), name, mission (u16), summary}
    kCreationStart = 394,
    kInstanceEnter = 409,            // {player, mission (u16), map (u8), district, language (u8), observe (u8)}
    kCreateRefused = 395,    // {error}
};

constexpr unsigned kProfessionCount = 10;
constexpr unsigned kChapters = 3;
constexpr unsigned kPvpLevel = 20;

// Makes a name fit for the narrow log notes: each UTF-16 unit from 0x80 up becomes one '?', so a
// surrogate pair gives two. The replies and the account keep the full name.
std::string INarrow(const std::u16string& text)
{
    std::string out;
    for (char16_t ch : text)
        out += ch < 0x80 ? (char)ch : '?';
    return out;
}

// Sends the item of one slot in its current colour. The item id is kCreationItemBase + slot, so a
// repeat for the same slot carries the same id.
void ISendItem(const CreationState& state, unsigned slot, const CreationSend& send)
{
    send(kItemGeneral, {W(kCreationItemBase + slot), W(0), W(0), W(0), W(state.colors[slot]), W(0),
                        W(0), W(0), W(0)});
}

// Reads the first four bytes, lowest first: 01 02 00 00 gives 0x201. The caller must pass at least
// four, as the size is not checked here.
uint32_t ILe32(const std::vector<uint8_t>& b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

} // namespace

void CreationBegin(const CreationSend& send)
{
    // The player of the creation game and the agent it controls, whose updates the answers carry.
    send(kInstanceEnter, {W(kCreationPlayer), W(0), W(0), W(0), W(0), W(0)});
    send(kPlayerInfo, {W(kCreationPlayer), W(kCreationAgent), W(0), W(0), W(0), W(0), T(u"")});
    send(kCreationStart, {});
}

// Returns true for every id it knows, even when the request is refused, and false only for an id
// that is not its own. *stored turns true only once a character has joined the account.
bool CreationOnMessage(CreationState& state, Account& account, const Message& msg,
                       const CreationSend& send, std::string* note, bool* stored)
{
    *stored = false;
    const std::vector<Value>& v = msg.values;
    switch (msg.id)
    {
        case kCreateReady:
            *note = "creation may start";
            return true;
        case kCreateProfession:
        {
            const unsigned chapter = v[0].words[0], profession = v[1].words[0];
            // Chapter 0 passes, since it stands for a PvP character below; profession 0 does not.
            if (chapter > kChapters || profession < 1 || profession > kProfessionCount)
            {
                *note = "profession " + std::to_string(profession) + " of chapter " +
                        std::to_string(chapter) + " is none; ignored";
                return true;
            }
            state.chapter = chapter;
            state.profession = profession;
            send(kProfessions, {W(kCreationAgent), W(profession), W(0), W(0)});
            // The items are sent again with the colours held in the state, so colours picked
            // earlier outlast a change of profession.
            for (unsigned slot = 0; slot < kCreationSlots; ++slot)
                ISendItem(state, slot, send);
            *note = "profession " + std::to_string(profession) + " of chapter " +
                    std::to_string(chapter);
            return true;
        }
        case kCreateColor:
        {
            const unsigned slot = v[0].words[0], color = v[1].words[0];
            if (slot >= kEquipSlots || color >= kItemColors)
            {
                *note = "colour " + std::to_string(color) + " of slot " + std::to_string(slot) +
                        " is out of range; ignored";
                return true;
            }
            // Any equipment slot's colour is kept, but only slots below kCreationSlots have an
            // item to send again.
            state.colors[slot] = (uint8_t)color;
            if (slot < kCreationSlots)
                ISendItem(state, slot, send);
            *note = "colour " + std::to_string(color) + " for slot " + std::to_string(slot);
            return true;
        }
        case kCreateCharacter:
        {
            const std::u16string& name = v[0].text;
            // One state creates one character; a repeated request gets no reply, just the note.
            if (state.created)
            {
                *note = "a second create request for " + INarrow(name) + " ignored";
                return true;
            }
            if (!CharacterNameValid(name) || FindCharacter(account, name))
            {
                send(kCreateRefused, {W(kCreateNameRefused)});
                *note = "the name " + INarrow(name) + " refused";
                return true;
            }
            CharacterSummary summary;
            summary.appearance = ILe32(v[1].bytes);
            // Chapter 0 gives a PvP character at level 20, chapters 1 to 3 one at level 1.
            summary.pvp = state.chapter == 0;
            summary.chapter = state.chapter;
            summary.level = summary.pvp ? kPvpLevel : 1;
            Character c;
            c.name = name;
            c.id = AccountStore::NewId();
            if (!PackSummary(summary, &c.data))
            {
                // A failed pack is answered with the same error as a refused name.
                send(kCreateRefused, {W(kCreateNameRefused)});
                *note = "the summary of " + INarrow(name) + " does not pack; refused";
                return true;
            }
            send(kCreated, {B(std::vector<uint8_t>(c.id.begin(), c.id.end())), T(name),
                            W(summary.mission), B(c.data)});
            *note = account.name + " created " + INarrow(name) + " (mode " +
                    std::to_string(v[2].words[0]) + ")";
            // The move empties c, so the reply that reads its id and data has to be sent before
            // this.
            account.characters.push_back(std::move(c));
            state.created = true;
            state.mission = summary.mission;
            *stored = true;
            return true;
        }
        default:
            return false;
    }
}

} // namespace Realm
