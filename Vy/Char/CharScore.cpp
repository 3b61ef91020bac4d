// The score history of a scored match, and titles with their tiers.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Const/ConstChar.h"

#include <bit>
#include <cstring>

namespace
{
struct CharMsgScoreWords
{
    uint32_t msgId;
    uint32_t count;
    uint32_t words[64];
};
// Messages 193 and 194 share this layout, but slices means different things: a number of slices in
// 193 and the index of one slice in 194.
struct CharMsgScoreSet
{
    uint32_t msgId;
    uint32_t slices, seriesBits;
};
struct CharMsgTitleTier
{
    uint32_t msgId;
    uint32_t tier, flags, maxPoints;
    uint16_t name[8];
};
struct CharMsgTitle
{
    uint32_t msgId;
    uint32_t title;
    uint32_t words[9];
    uint16_t pointsFormat[8], tierFormat[8];
};
struct CharMsgTitlePoints
{
    uint32_t msgId;
    uint32_t title, points;
};
struct CharMsgPlayerTitle
{
    uint32_t msgId;
    uint32_t player, tier;
};
// One word of msgId, ten words for the title and its values, and two coded texts of 16 bytes each.
// The handler casts the raw message, so the layout must hold exactly.
static_assert(sizeof(CharMsgTitle) == 4 + 40 + 32);

// Words of one history at most: three a slice of every series.
constexpr size_t kScoreWordLimit = (size_t)3 * CHAR_SCORE_SERIES * CHAR_SCORE_SLICE_LIMIT;

// Score and title state sits in the same context tables as the quests.
CharQuestTables& IScore()
{
    return CharCliGetContext()->tables.quest;
}

// Only gathers words. Message 193 or 194 follows and says how to split them, so the order of
// arrival matters.
int ICharRecvScoreWords(const void* msg, void*)
{
    const CharMsgScoreWords* m = (const CharMsgScoreWords*)msg;
    std::vector<uint32_t>& pending = IScore().scoreWords;
    // The sum is checked before inserting, so the buffer never passes the limit. A refused message
    // adds none of its words and leaves those already pending.
    if (pending.size() + m->count > kScoreWordLimit)
    {
        LogMsg(2, "ScoreWords (%u words): more than a history holds", m->count);
        return 1;
    }
    pending.insert(pending.end(), m->words, m->words + m->count);
    return 1;
}

// The pending words fit `slices` slices of the series bits; else logged and the words dropped.
bool IScoreWordsFit(const char* operation, uint64_t slices, uint32_t seriesBits)
{
    CharQuestTables& q = IScore();
    // Computed in 64 bits so a large slice count cannot wrap. Two slices with series bits 0x5 need
    // 3 * 2 * 2 = 12 words.
    const uint64_t expected = 3 * slices * (uint64_t)std::popcount(seriesBits);
    if (expected == q.scoreWords.size())
        return true;
    LogMsg(2, "%s (%llu slices, series 0x%x): %zu score words", operation, (unsigned long long)slices, seriesBits,
           q.scoreWords.size());
    // Dropping the words on a mismatch keeps them from being counted toward the next history or
    // slice.
    q.scoreWords.clear();
    return false;
}

int ICharRecvScoreSet(const void* msg, void*)
{
    const CharMsgScoreSet* m = (const CharMsgScoreSet*)msg;
    CharQuestTables& q = IScore();
    // Checked before the fit test; the pending words are dropped here too, so the next message
    // starts clean.
    if (m->slices > CHAR_SCORE_SLICE_LIMIT)
    {
        LogMsg(2, "ScoreHistory (%u slices): too many slices", m->slices);
        q.scoreWords.clear();
        return 1;
    }
    if (!IScoreWordsFit("ScoreHistory", m->slices, m->seriesBits))
        return 1;
    // The old history is discarded only after the new one has passed both checks.
    q.scoreSeries.clear();
    const uint32_t* words = q.scoreWords.data();
    // The words come series by series in ascending bit order. With bits 0x5 and two slices, series
    // 0 takes words 0 to 5 and series 2 takes 6 to 11, while series 1 stays as an empty vector
    // that the enumeration skips.
    for (unsigned series = 0; series < CHAR_SCORE_SERIES; ++series)
        if (m->seriesBits >> series & 1)
        {
            q.scoreSeries.resize(series + 1);
            q.scoreSeries[series].assign(words, words + 3 * (size_t)m->slices);
            words += 3 * (size_t)m->slices;
        }
    q.scoreSlices = m->slices;
    // Swapping with a fresh vector releases the memory, which clear() would keep.
    std::vector<uint32_t>().swap(q.scoreWords);
    FrameBroadcastMsg(CHAR_MSG_SCORE_HISTORY, 0, 0);
    return 1;
}

int ICharRecvScoreSlice(const void* msg, void*)
{
    const CharMsgScoreSet* m = (const CharMsgScoreSet*)msg;
    CharQuestTables& q = IScore();
    // Slices must arrive in order, with no gap or repeat: scoreSlices is both the number held and
    // the index of the next one. The second test keeps the total within the limit.
    if (m->slices != q.scoreSlices || m->slices >= CHAR_SCORE_SLICE_LIMIT)
    {
        LogMsg(2, "ScoreSlice (slice %u): expected slice %u", m->slices, q.scoreSlices);
        q.scoreWords.clear();
        return 1;
    }
    if (!IScoreWordsFit("ScoreSlice", 1, m->seriesBits))
        return 1;
    const uint32_t* words = q.scoreWords.data();
    for (unsigned series = 0; series < CHAR_SCORE_SERIES; ++series)
        if (m->seriesBits >> series & 1)
        {
            if (series >= q.scoreSeries.size())
                q.scoreSeries.resize(series + 1);
            std::vector<uint32_t>& slices = q.scoreSeries[series];
            // Zeros fill the slices this series missed. One that first appears in slice 2 grows to
            // nine words: six zeros, then its own three at 6 to 8.
            slices.resize(3 * ((size_t)m->slices + 1), 0);
            // Twelve bytes are the three words of one slice.
            memcpy(slices.data() + 3 * (size_t)m->slices, words, 12);
            words += 3;
        }
    q.scoreSlices = m->slices + 1;
    // Here clear() keeps the capacity for the words of the next slice.
    q.scoreWords.clear();
    FrameBroadcastMsg(CHAR_MSG_SCORE_SLICE, (uintptr_t)&q.scoreSlices, 0);
    return 1;
}

// A coded field of a title message: empty, or valid within its bound.
bool ITitleTextOk(const uint16_t* text)
{
    // Empty is allowed and later becomes a null format pointer.
    if (!text[0] || TextValidateCodedBounded(text, 8))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

std::u16string ICoded(const uint16_t* text)
{
    const uint16_t* end = text;
    // Stops after at most 7 words, so a field of 8 without a terminator is not read past its end.
    while (end < text + 7 && *end)
        ++end;
    return std::u16string((const char16_t*)text, (const char16_t*)end);
}

// The public records point into the strings beside them. Growing the vector moves those strings,
// and a short one may hold its characters inside the object, so every pointer is renewed after a
// change, not just the changed one.
void ITiersRelink()
{
    for (CharTitleTierRec& rec : IScore().tiers)
        rec.tier.name = rec.name.empty() ? nullptr : (const uint16_t*)rec.name.c_str();
}

// The same renewal for titles; call it after any resize or text change. Entries made only to fill
// a gap are not defined and get null formats.
void ITitlesRelink()
{
    for (CharTitleRec& rec : IScore().titles)
    {
        // An empty text from the server is no format: the window shows the bare points instead.
        rec.title.pointsFormat = rec.defined && !rec.pointsFormat.empty() ? (const uint16_t*)rec.pointsFormat.c_str() : nullptr;
        rec.title.tierFormat = rec.defined && !rec.tierFormat.empty() ? (const uint16_t*)rec.tierFormat.c_str() : nullptr;
    }
}

int ICharRecvTitleTier(const void* msg, void*)
{
    const CharMsgTitleTier* m = (const CharMsgTitleTier*)msg;
    if (m->tier >= CHAR_TITLE_TIER_LIMIT)
    {
        LogMsg(2, "TitleTier (tier %u): tier out of range", m->tier);
        return 1;
    }
    // A tier must have a name, so an empty one is refused here, unlike the texts of a title.
    if (!m->name[0] || !TextValidateCodedBounded(m->name, 8))
    {
        LogMsg(2, "Invalid coded string received from server");
        return 1;
    }
    std::vector<CharTitleTierRec>& tiers = IScore().tiers;
    // Tiers are indexed by number and may arrive in any order. Receiving tier 4 first creates 0 to
    // 3 as well, with null names.
    if (m->tier >= tiers.size())
        tiers.resize(m->tier + 1);
    CharTitleTierRec& rec = tiers[m->tier];
    rec.tier.flags = m->flags;
    rec.tier.maxPoints = m->maxPoints;
    rec.name = ICoded(m->name);
    ITiersRelink();
    return 1;
}

int ICharRecvTitle(const void* msg, void*)
{
    const CharMsgTitle* m = (const CharMsgTitle*)msg;
    if (m->title >= CHAR_TITLES)
    {
        LogMsg(2, "Title (title %u): title out of range", m->title);
        return 1;
    }
    if (!ITitleTextOk(m->pointsFormat) || !ITitleTextOk(m->tierFormat))
        return 1;
    std::vector<CharTitleRec>& titles = IScore().titles;
    if (m->title >= titles.size())
        titles.resize(m->title + 1);
    CharTitleRec& rec = titles[m->title];
    CharTitle& t = rec.title;
    const uint32_t* w = m->words;
    // The two format pointers are null for now; ITitlesRelink fills them once the strings are
    // stored, and must run before the broadcast.
    t = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], nullptr, nullptr};
    rec.pointsFormat = ICoded(m->pointsFormat);
    rec.tierFormat = ICoded(m->tierFormat);
    rec.defined = true;
    ITitlesRelink();
    FrameBroadcastMsg(CHAR_MSG_TITLE, m->title, 0);
    return 1;
}

int ICharRecvTitlePoints(const void* msg, void*)
{
    const CharMsgTitlePoints* m = (const CharMsgTitlePoints*)msg;
    std::vector<CharTitleRec>& titles = IScore().titles;
    // Points for a title not yet received are ignored, since there is no definition to attach them
    // to.
    if (m->title >= titles.size() || !titles[m->title].defined)
        return 1;
    titles[m->title].title.points = m->points;
    FrameBroadcastMsg(CHAR_MSG_TITLE, m->title, 0);
    return 1;
}

int ICharRecvPlayerTitle(const void* msg, void*)
{
    const CharMsgPlayerTitle* m = (const CharMsgPlayerTitle*)msg;
    // A null result means there is no player record to write to, so the title is dropped without a
    // notice.
    CharCliPlayer* player = CharCliPlayerGrow(m->player, "PlayerTitle");
    if (!player)
        return 1;
    player->title = m->tier;
    const uint32_t payload[2] = {m->player, m->tier};
    FrameBroadcastMsg(CHAR_MSG_PLAYER_TITLE, (uintptr_t)payload, 0);
    return 1;
}

const CharRecvHandler s_charScoreRows[] = {
    {191, ICharRecvScoreWords}, {193, ICharRecvScoreSet},    {194, ICharRecvScoreSlice},
    {243, ICharRecvTitleTier},  {244, ICharRecvPlayerTitle}, {245, ICharRecvTitlePoints},
    {246, ICharRecvTitle},
};

// For callers that know the index is in range. A gap entry passes the assert too; CharCliTitleFind
// is the lookup that also requires a definition.
const CharTitleRec& ITitle(uint32_t index)
{
    const std::vector<CharTitleRec>& titles = IScore().titles;
    ASSERT(index < titles.size());
    return titles[index];
}
} // namespace

const CharRecvHandlers g_charScoreHandlers = {s_charScoreRows, sizeof(s_charScoreRows) / sizeof(s_charScoreRows[0])};

uint32_t CharCliScoreEnumSeries(unsigned* cursor)
{
    const std::vector<std::vector<uint32_t>>& series = IScore().scoreSeries;
    // Series without data are skipped. The cursor moves past the returned one, so start at 0 and
    // pass the same variable each time.
    for (; *cursor < series.size(); ++*cursor)
        if (!series[*cursor].empty())
            return (*cursor)++;
    return 0;
}

// Each slice holds three words side by side, so column 1 reads words 1, 4, 7 and so on. Values are
// appended to out without clearing it, and a series absent from the latest slices gives fewer
// values than CharCliScoreGetSliceCount.
void CharCliScoreGetColumn(uint32_t series, unsigned column, std::vector<uint32_t>* out)
{
    const std::vector<std::vector<uint32_t>>& all = IScore().scoreSeries;
    ASSERT(series < all.size() && column < 3);
    const std::vector<uint32_t>& slices = all[series];
    for (size_t at = column; at < slices.size(); at += 3)
        out->push_back(slices[at]);
}

uint32_t CharCliScoreGetSliceCount()
{
    return IScore().scoreSlices;
}

// Lists the titles that have points; those at 0 are passed over. 0xFFFFFFFF ends the walk.
uint32_t CharCliTitleEnum(unsigned* cursor)
{
    const std::vector<CharTitleRec>& titles = IScore().titles;
    for (; *cursor < titles.size(); ++*cursor)
        if (titles[*cursor].title.points)
            return (*cursor)++;
    return 0xFFFFFFFF;
}

const CharTitle* CharCliTitleGet(uint32_t index)
{
    return &ITitle(index).title;
}

const CharTitle* CharCliTitleFind(uint32_t index)
{
    const std::vector<CharTitleRec>& titles = IScore().titles;
    return index < titles.size() && titles[index].defined ? &titles[index].title : nullptr;
}

// Null is returned for a number past the end, but a gap tier is returned as a record, so its name
// may still be null.
const CharTitleTier* CharCliTitleTierFind(uint32_t tier)
{
    const std::vector<CharTitleTierRec>& tiers = IScore().tiers;
    return tier < tiers.size() ? &tiers[tier].tier : nullptr;
}

uint32_t CharCliTitleGetPoints(uint32_t index)
{
    const std::vector<CharTitleRec>& titles = IScore().titles;
    return index < titles.size() ? titles[index].title.points : 0;
}

const uint16_t* CharCliTitleGetPointsFormat(uint32_t index)
{
    return ITitle(index).title.pointsFormat;
}

const uint16_t* CharCliTitleGetTierFormat(uint32_t index)
{
    return ITitle(index).title.tierFormat;
}

const CharTitleTier* CharCliTitleTierGet(uint32_t tier)
{
    const std::vector<CharTitleTierRec>& tiers = IScore().tiers;
    ASSERT(tier < tiers.size());
    return &tiers[tier].tier;
}

const uint16_t* CharCliTitleFormatPoints(uint32_t flags, uint32_t points)
{
    // With bit 1 set the points are shown in tenths: 125 is passed as 12 and 5. The final 0 ends
    // the argument list.
    if (flags & 1)
        return TextEncodeStringArgs(33145, 1u, points / 10, 2u, points % 10, 0u);
    return TextEncodeStringArgs(4, 1u, points, 0u);
}

const uint16_t* CharCliTitleTierGetText(uint32_t tier, bool style, bool withValue)
{
    const CharTitleTier* t = CharCliTitleTierGet(tier);
    // A tier without a name gives null whatever withValue asks for, so callers must handle a null
    // text.
    if (!withValue || !t->name)
        return t->name;
    const uint16_t* points = CharCliTitleFormatPoints(t->flags, t->maxPoints);
    return TextConcatEncodedArgs(TextEncodeString(style ? 10 : 11), 33146, 10u, t->name, 11u, points, 0u);
}

// Sends the message number followed by the value, eight bytes in all; no local state changes.
void CharCliSendMsg88(uint32_t value)
{
    const uint32_t record[2] = {88, value};
    CharCliSend(record, sizeof(record));
}

void CharCliSendMsg89()
{
    const uint32_t record[1] = {89};
    CharCliSend(record, sizeof(record));
}
