// Text relays of the character client: coded lines, hints and notices for the interface.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharData.h"
#include "Vy/Char/CharObject.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr unsigned kChannels = 15; // chat channels 0 to 14
constexpr unsigned kAppearanceSex = 6;
constexpr unsigned kTextMale = 11;
constexpr unsigned kTextFemale = 10;

CharCliBlockedNameProc s_blockedName;
CharCliFileRequestProc s_fileRequest;
CharCliPrefDataProc s_prefData;

CharCliTables& ITxTables()
{
    return CharCliGetContext()->tables;
}

// Keeps the bit pattern instead of converting the number, so a float can travel in an integer
// payload: 1.0f becomes 0x3F800000. The copy avoids reading a float through an integer pointer.
uint32_t ITxFloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// A text array inside a message has an address even when it is empty, so the first character
// decides whether listeners get null.
const char16_t* ITextOrNull(const char16_t* text)
{
    return text[0] ? text : nullptr;
}

// Joins a piece at the previous terminator.
void IAppendPiece(std::vector<uint16_t>& buffer, const char16_t* piece, unsigned chars)
{
    // The buffer ends with a terminator after every call. Dropping the old one first joins the
    // pieces: "ab" and then "cd" give "abcd" with a single terminator. Without this, readers would
    // stop after the first piece.
    if (!buffer.empty())
        buffer.pop_back();
    // The count limits a piece that fills its whole array and so has no terminator.
    for (unsigned at = 0; at < chars && piece[at]; ++at)
        buffer.push_back(piece[at]);
    buffer.push_back(0);
}

struct CharMsgPiece
{
    uint32_t id;
    char16_t text[CHAR_TEXT_PIECE_CHARS];
};
// Laid over the raw message, so the order and size of the fields must match what arrives. Ids 94
// and 97 are both read through it.
struct CharMsgPlayerLine
{
    uint32_t id, playerId, kind;
};
struct CharMsgAgentLine
{
    uint32_t id, agent, kind;
    char16_t shortText[8];
};
struct CharMsgNamedLine
{
    uint32_t id, kind;
    char16_t name[32];
    char16_t tag[6];
};

// Id 93 collects text for the line handler, the other routed id, 128, for the dialog text. The
// separate buffers keep the two from mixing when their pieces alternate.
int ICharRecvPiece(const void* msg, void*)
{
    const CharMsgPiece* m = (const CharMsgPiece*)msg;
    CharCliTables& t = ITxTables();
    IAppendPiece(m->id == 93 ? t.pendingText : t.pendingText2, m->text, CHAR_TEXT_PIECE_CHARS);
    return 1;
}

// Nobody is blocked while no procedure is set, and the procedure is not asked about null or empty
// names.
bool IBlocked(const char16_t* name)
{
    return s_blockedName && name && name[0] && s_blockedName(name);
}

// The player's name when the id lies inside the player table, else null.
const CharCliPlayer* IPlayerInTable(uint32_t playerId)
{
    // The result points into the vector, so it must not be kept across a change of the player
    // table.
    const std::vector<CharCliPlayer>& players = ITxTables().players;
    return playerId < players.size() ? &players[playerId] : nullptr;
}

// Completes a line whose text came earlier through ICharRecvPiece: takes the text, checks it,
// drops blocked senders, substitutes names and broadcasts in the form that belongs to the id. Ids
// 95 to 97 may go out with null text, id 94 may not.
int ICharRecvLine(const void* msg, void*)
{
    const uint32_t id = *(const uint32_t*)msg;
    CharCliTables& t = ITxTables();
    std::vector<uint16_t> pending;
    // The swap empties the shared buffer before any early return, so the text of a rejected or
    // blocked line cannot run into the next one. The local vector also keeps the text alive until
    // the handler ends.
    pending.swap(t.pendingText);

    const uint16_t* text = nullptr;
    if (!pending.empty() && pending[0])
    {
        // Checked before the substitution below, which takes the coded string apart. A lone
        // terminator counts as no text and skips the check.
        if (!TextValidateCoded(pending.data()))
        {
            LogMsg(2, "Invalid coded string received from server");
            return 1;
        }
        text = pending.data();
    }

    // The cast is made for every id, but the fields are read only for ids 94 and 97.
    const CharMsgPlayerLine* playerLine = (const CharMsgPlayerLine*)msg;
    // For id 94 the kind is the channel and becomes the broadcast's first argument; 14 is the last
    // one accepted.
    if (id == 94 && playerLine->kind >= kChannels)
    {
        LogMsg(2, "PlayerLine (player %u, channel %u): channel out of range", playerLine->playerId, playerLine->kind);
        return 1;
    }
    if (id == 94 && !text)
    {
        LogMsg(2, "PlayerLine (player %u, channel %u): line without text", playerLine->playerId, playerLine->kind);
        return 1;
    }

    // Lines of ignored players are dropped silently.
    if (id == 94 || id == 97)
    {
        // Player id 0, an id outside the table or a player without a name skips the block test,
        // and the line goes through.
        const CharCliPlayer* player = playerLine->playerId ? IPlayerInTable(playerLine->playerId) : nullptr;
        if (player && player->hasName && IBlocked(player->charName.c_str()))
            return 1;
    }
    else if (id == 96 && IBlocked(((const CharMsgNamedLine*)msg)->name))
        return 1;

    // Null text skips the substitution and stays null for the payloads below.
    if (text)
    {
        const TextSubstituteSpec spec = {text, 13, 15, CharCliPlayerGetName};
        text = TextEncodeSubstitute(&spec);
    }

    switch (id)
    {
    case 94:
    {
        // Here player id 0 means the controlled player, whose table entry then supplies the
        // appearance.
        const uint32_t speaker = playerLine->playerId ? playerLine->playerId : CharCliGetControlledPlayerId();
        if (const CharCliPlayer* player = IPlayerInTable(speaker))
        {
            const uint32_t sex = CharDataAppearanceGet(kAppearanceSex, player->classData[3]);
            // Value 1 appends code 10 and value 0 code 11. Any other value, or a speaker outside
            // the table, leaves the text as it is.
            if (sex <= 1)
                text = TextConcatEncoded(text, sex == 1 ? kTextFemale : kTextMale);
        }
        FrameBroadcastMsg(CHAR_MSG_PLAYER_LINE, playerLine->kind, (uintptr_t)text);
        break;
    }
    case 95:
    {
        const CharMsgAgentLine* m = (const CharMsgAgentLine*)msg;
        // The payload lies on the stack and points into the message and the local text, so a
        // listener must copy what it wants to keep after the handler returns.
        const uintptr_t payload[5] = {m->kind, (uintptr_t)text, (uintptr_t)m->shortText, m->agent, 0};
        FrameBroadcastMsg(CHAR_MSG_AGENT_LINE, (uintptr_t)payload, 0);
        break;
    }
    case 96:
    {
        const CharMsgNamedLine* m = (const CharMsgNamedLine*)msg;
        const uintptr_t payload[4] = {m->kind, (uintptr_t)text, (uintptr_t)m->name, (uintptr_t)m->tag};
        FrameBroadcastMsg(CHAR_MSG_NAMED_LINE, (uintptr_t)payload, 0);
        break;
    }
    // By the row table only id 97 gets here. Its player id is passed on unchanged, so 0 is not
    // replaced by the controlled player.
    default:
    {
        const uintptr_t payload[3] = {playerLine->kind, (uintptr_t)text, playerLine->playerId};
        FrameBroadcastMsg(CHAR_MSG_PLAIN_LINE, (uintptr_t)payload, 0);
        break;
    }
    }
    return 1;
}

// Takes the text gathered under id 128, turns the controlled character, if there is one, towards
// the agent and then broadcasts. Missing text goes out as null; the broadcast is made all the
// same.
int ICharRecvDialogText(const void* msg, void*)
{
    const uint32_t agent = ((const uint32_t*)msg)[1];
    CharCliTables& t = ITxTables();
    std::vector<uint16_t> pending;
    // As with lines, the swap leaves the shared buffer empty for the next dialog.
    pending.swap(t.pendingText2);
    if (CCharacter* controlled = CharObjectControlled())
        CharCliFaceAgent(controlled, agent);
    const bool hasText = !pending.empty() && pending[0];
    const uintptr_t payload[3] = {1, agent, hasText ? (uintptr_t)pending.data() : 0};
    FrameBroadcastMsg(CHAR_MSG_DIALOG_TEXT, (uintptr_t)payload, 0);
    return 1;
}

struct CharMsgHint
{
    uint32_t id, hintId;
    char16_t text[3][8];
    uint32_t seconds, value[3], value4;
};

int ICharRecvHint(const void* msg, void*)
{
    const CharMsgHint* m = (const CharMsgHint*)msg;
    // The bit marks hints made by the client itself, so refusing it here keeps their ids apart
    // from the server's.
    if (m->hintId & CHAR_HINT_ID_BIT_CLIENT)
    {
        LogMsg(2, "Hint (hint %#x): the client's own hint bit from the server", m->hintId);
        return 1;
    }
    // The seconds are scaled by 1000 and get 500 on top: 3 becomes 3500, and 0 still gives 500.
    CharHint hint = {m->hintId, {m->text[0], m->text[1], m->text[2]}, {m->value[0], m->value[1], m->value[2]},
                     m->seconds * 1000 + 500, m->value4};
    FrameBroadcastMsg(CHAR_MSG_HINT, (uintptr_t)&hint, 0);
    return 1;
}

struct CharMsgWords
{
    uint32_t id, w[6];
};

// The payload has six words and those not given stay 0, so a listener can read all six. Callers
// must not pass more than six, because the loop does not check.
void IBroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words)
{
    uint32_t payload[6] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msgId, (uintptr_t)payload, 0);
}

// One handler for many small messages: the id decides which words are read, what is stored in the
// context and which broadcast follows.
int ICharRecvValues(const void* msg, void*)
{
    const CharMsgWords* m = (const CharMsgWords*)msg;
    CharCliContext* ctx = CharCliGetContext();
    switch (m->id)
    {
    case 69:
        // The words go on as raw bits, without any conversion.
        IBroadcastWords(CHAR_MSG_FLOATS, {m->w[0], m->w[1]});
        break;
    case 70:
        IBroadcastWords(CHAR_MSG_FLOATS_AGENT, {m->w[0], m->w[1], m->w[2]});
        break;
    case 71:
        IBroadcastWords(CHAR_MSG_FLOATS_POINT, {m->w[0], m->w[1], m->w[2], m->w[3], m->w[4], 0});
        break;
    case 107:
        // The order is swapped: the second word goes first, then a fifth of the first as float
        // bits, so 12 is sent as the bits of 2.4.
        IBroadcastWords(CHAR_MSG_VALUE_RATE, {m->w[1], ITxFloatBits((float)m->w[0] / 5.0f)});
        break;
    case 112:
        // Stored before the broadcast, so a listener that calls CharCliGetPartyWindowFlag gets the
        // new value.
        ctx->partyWindowFlag = m->w[0];
        IBroadcastWords(CHAR_MSG_PARTY_WINDOW, {m->w[0]});
        break;
    case 123:
        IBroadcastWords(CHAR_MSG_HINT_VALUE, {m->w[0]});
        break;
    case 124:
        // No broadcast follows; readers fetch the value with CharCliGetSummaryValue.
        ctx->summaryValue = m->w[0];
        break;
    case 125:
        break; // nothing reads it
    case 130:
    {
        const std::vector<uint32_t>& owned = ctx->tables.skills.owned;
        const uint32_t bit = m->w[1];
        // The owned skills form a bit set in 32-bit words: bit 70 is bit 6 of word 2. A bit beyond
        // the end of the vector counts as not owned.
        const uint32_t set = bit / 32 < owned.size() && ((owned[bit / 32] >> (bit % 32)) & 1);
        IBroadcastWords(CHAR_MSG_SKILL_BIT, {m->w[0], bit, set});
        break;
    }
    case 131:
    {
        const uint32_t agent = m->w[0], kind = m->w[1], value = m->w[2];
        switch (kind)
        {
        case 0:
            // The second flag is masked but not shifted, so it arrives as 0 or 2: a value of 3
            // sends 1 and 2.
            IBroadcastWords(CHAR_MSG_AGENT_FLAGS, {agent, value & 1, value & 2});
            break;
        case 1:
            IBroadcastWords(CHAR_MSG_AGENT_MARK, {agent});
            break;
        case 2:
            IBroadcastWords(CHAR_MSG_AGENT_VALUE, {agent, value});
            break;
        case 3:
        case 4:
        case 5:
            // Kinds 3 to 5 map to consecutive message ids, which must stay adjacent. Agent and
            // value are not passed on.
            FrameBroadcastMsg(CHAR_MSG_AGENT_KIND3 + (kind - 3), 0, 0);
            break;
        default:
            break;
        }
        break;
    }
    case 184:
        // The payload is fixed; nothing from the message goes into it.
        IBroadcastWords(CHAR_MSG_SERVER_WARNING, {0, 0, 1});
        break;
    default:
        break;
    }
    return 1;
}

// Forwards each file id once. The list stays sorted and free of duplicates, which the binary
// search depends on.
int ICharRecvFileRequest(const void* msg, void*)
{
    const uint32_t fileId = ((const uint32_t*)msg)[1];
    std::vector<uint32_t>& files = ITxTables().requestedFiles;
    auto at = std::lower_bound(files.begin(), files.end(), fileId);
    if (at != files.end() && *at == fileId)
        return 1;
    // Inserting at the position found keeps the order: with 3 and 9 stored, 5 goes in before 9.
    // The id is recorded even when no procedure is set.
    files.insert(at, fileId);
    if (s_fileRequest)
        s_fileRequest(fileId);
    return 1;
}

struct CharMsgBlock
{
    uint32_t id, count;
    uint8_t data[256];
};

int ICharRecvPrefData(const void* msg, void*)
{
    const CharMsgBlock* m = (const CharMsgBlock*)msg;
    // A count of 0 is passed with a null pointer. Otherwise the pointer leads into the message, so
    // the procedure must copy what it keeps.
    if (s_prefData)
        s_prefData(m->count, m->count ? m->data : nullptr);
    return 1;
}

struct CharMsgServerText
{
    uint32_t id;
    char16_t text[64];
};
struct CharTextMsgNotice
{
    uint32_t id;
    char16_t shortText[8];
    char16_t text[128];
    uint32_t byteValue, value;
};
struct CharMsgTextValues
{
    uint32_t id, byteValue;
    char16_t text[128];
    uint32_t value1, value2;
};
struct CharMsgTextListAdd
{
    uint32_t id;
    char16_t text[128];
    uint32_t value;
};
struct CharMsgTexts
{
    uint32_t id, value[3];
    char16_t text1[128];
    char16_t text2[128];
};
struct CharMsgNameValue
{
    uint32_t id;
    char16_t name[32];
    uint32_t value;
};

// Repacks text messages into pointer payloads. Apart from the text list, nothing is stored, and
// the pointers lead into the message itself.
int ICharRecvTexts(const void* msg, void*)
{
    switch (*(const uint32_t*)msg)
    {
    case 51:
        FrameBroadcastMsg(CHAR_MSG_SERVER_TEXT, (uintptr_t)((const CharMsgServerText*)msg)->text, 0);
        break;
    case 61:
    {
        const CharTextMsgNotice* m = (const CharTextMsgNotice*)msg;
        // Empty texts become null here, unlike in the other cases. The fourth word is not from the
        // message; it holds the bits of -1.0f.
        const uintptr_t payload[5] = {(uintptr_t)ITextOrNull(m->shortText), (uintptr_t)ITextOrNull(m->text),
                                      m->byteValue, ITxFloatBits(-1.0f), m->value};
        FrameBroadcastMsg(CHAR_MSG_NOTICE, (uintptr_t)payload, 0);
        break;
    }
    case 126:
    {
        const CharMsgTextValues* m = (const CharMsgTextValues*)msg;
        const uintptr_t payload[4] = {m->byteValue, (uintptr_t)m->text, m->value1, m->value2};
        FrameBroadcastMsg(CHAR_MSG_TEXT_VALUES, (uintptr_t)payload, 0);
        break;
    }
    case 185:
    {
        const CharMsgTextListAdd* m = (const CharMsgTextListAdd*)msg;
        std::vector<std::pair<uint32_t, std::u16string>>& list = ITxTables().textList;
        list.emplace_back(m->value, m->text);
        // Points at the list's own copy, not at the message. It holds only until the list next
        // changes, since growth can move the strings.
        const uintptr_t payload[2] = {(uintptr_t)list.back().second.c_str(), m->value};
        FrameBroadcastMsg(CHAR_MSG_TEXT_LIST_ADD, (uintptr_t)payload, 0);
        break;
    }
    case 186:
        // Emptied before the broadcast, so a listener that enumerates the list finds nothing.
        ITxTables().textList.clear();
        FrameBroadcastMsg(CHAR_MSG_TEXT_LIST_CLEAR, 0, 0);
        break;
    case 192:
    {
        const CharMsgTexts* m = (const CharMsgTexts*)msg;
        const uintptr_t payload[5] = {m->value[0], m->value[1], m->value[2], (uintptr_t)m->text1, (uintptr_t)m->text2};
        FrameBroadcastMsg(CHAR_MSG_TEXTS, (uintptr_t)payload, 0);
        break;
    }
    case 253:
    {
        const CharMsgNameValue* m = (const CharMsgNameValue*)msg;
        const uintptr_t payload[2] = {m->value, (uintptr_t)m->name};
        FrameBroadcastMsg(CHAR_MSG_NAME_VALUE, (uintptr_t)payload, 0);
        break;
    }
    default:
        break;
    }
    return 1;
}

// A row only routes an id. The shared handlers then branch on it, so a new id for ICharRecvValues
// or ICharRecvTexts also needs a case there, or it is ignored.
const CharRecvHandler s_charTextRows[] = {
    {93, ICharRecvPiece},       {128, ICharRecvPiece},        {94, ICharRecvLine},    {95, ICharRecvLine},
    {96, ICharRecvLine},        {97, ICharRecvLine},          {129, ICharRecvDialogText}, {122, ICharRecvHint},
    {69, ICharRecvValues},      {70, ICharRecvValues},        {71, ICharRecvValues},  {107, ICharRecvValues},
    {112, ICharRecvValues},     {123, ICharRecvValues},       {124, ICharRecvValues}, {125, ICharRecvValues},
    {130, ICharRecvValues},     {131, ICharRecvValues},       {184, ICharRecvValues}, {106, ICharRecvFileRequest},
    {181, ICharRecvPrefData},   {51, ICharRecvTexts},         {61, ICharRecvTexts},   {126, ICharRecvTexts},
    {185, ICharRecvTexts},      {186, ICharRecvTexts},        {192, ICharRecvTexts},  {253, ICharRecvTexts},
};
} // namespace

const CharRecvHandlers g_charTextHandlers = {s_charTextRows, sizeof(s_charTextRows) / sizeof(s_charTextRows[0])};

// Start with the cursor at 0 and call until the result is 0; with two entries the cursor goes 0,
// 1, 2. At the end the entry is reset to its defaults.
int CharCliTextListEnum(unsigned* cursor, CharTextListEntry* out)
{
    ASSERT(cursor);
    ASSERT(out);
    const std::vector<std::pair<uint32_t, std::u16string>>& list = ITxTables().textList;
    if (*cursor >= list.size())
    {
        *out = {};
        return 0;
    }
    out->value = list[*cursor].first;
    // The text still belongs to the list; an added entry or a clear can invalidate it.
    out->text = list[*cursor].second.c_str();
    ++*cursor;
    return 1;
}

uint32_t CharCliGetPartyWindowFlag()
{
    return CharCliGetContext()->partyWindowFlag;
}

uint32_t CharCliGetSummaryValue()
{
    return CharCliGetContext()->summaryValue;
}

// Null switches the block test off, and lines from all senders then pass.
void CharCliSetBlockedNameProc(CharCliBlockedNameProc proc)
{
    s_blockedName = proc;
}

void CharCliSetFileRequestProc(CharCliFileRequestProc proc)
{
    s_fileRequest = proc;
}

void CharCliSetPrefDataProc(CharCliPrefDataProc proc)
{
    s_prefData = proc;
}
