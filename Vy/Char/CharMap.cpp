// What the character client keeps of the current map: markers, the map target, minimap drawings
// and pings, the mission completion sets and the explored map.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
struct CharMsgMapTarget
{
    uint32_t msgId;
    float x, y;
    uint32_t plane;
};
struct CharMsgMarkerSet
{
    uint32_t msgId;
    uint32_t markerId;
    float x, y;
    uint32_t plane, value1, value2, value3;
    uint16_t name[8];
};
struct CharMsgMarkerValue
{
    uint32_t msgId;
    uint32_t markerId, value;
};
struct CharMsgMinimapDraw
{
    uint32_t msgId;
    uint32_t playerId, value, count;
    uint32_t knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
};
struct CharMsgMinimapPing
{
    uint32_t msgId;
    uint32_t point, value;
};
// A counted array in a fixed slot: one count word and room for 32 words, 132 bytes in all. Words
// past the count carry no data.
struct CharMsgWordArray
{
    uint32_t count;
    uint32_t words[32];
};
struct CharMsgCompletionSets
{
    uint32_t msgId;
    CharMsgWordArray sets[5];
};
struct CharMsgCompletionBit
{
    uint32_t msgId;
    uint32_t mapId, flags;
};
struct CharMsgMapStart
{
    uint32_t msgId;
    uint32_t x, y, bytes;
};
struct CharMsgMapChunk
{
    uint32_t msgId;
    uint32_t count;
    uint32_t words[64];
};
struct CharMsgMapCell
{
    uint32_t msgId;
    uint32_t x, y;
};
// The handlers cast the raw message to these structs, so the layout has to match byte for byte.
// Here that is 4 + 4 + 8 + 16 + 16 = 48, with no padding.
static_assert(sizeof(CharMsgMarkerSet) == 48);
static_assert(sizeof(CharMsgCompletionSets) == 4 + 5 * 132);

CharQuestTables& IMap()
{
    return CharCliGetContext()->tables.quest;
}

int ICharRecvMapTarget(const void* msg, void*)
{
    const CharMsgMapTarget* m = (const CharMsgMapTarget*)msg;
    CharCliContext* ctx = CharCliGetContext();
    ctx->mapTarget = {m->x, m->y, m->plane};
    ctx->mapTargetWord = 0;
    // The broadcast carries the address of this local, so a receiver has to copy what it wants to
    // keep before the handler returns.
    const CharLocation target = {m->x, m->y, m->plane, 0};
    FrameBroadcastMsg(CHAR_MSG_MAP_TARGET, (uintptr_t)&target, 0);
    return 1;
}

// The used entry of a marker id, or null.
CharMarkerRec* IMarker(uint32_t markerId)
{
    // The table is indexed by marker id, and an entry whose own id is 0 is free. The returned
    // pointer lasts until the table next grows.
    std::vector<CharMarkerRec>& markers = IMap().markers;
    if (markerId >= markers.size() || !markers[markerId].marker.markerId)
        return nullptr;
    return markers[markerId].marker.markerId == markerId ? &markers[markerId] : nullptr;
}

int ICharRecvMarkerSet(const void* msg, void*)
{
    const CharMsgMarkerSet* m = (const CharMsgMarkerSet*)msg;
    // Id 0 would be indistinguishable from a free entry, and the upper limit bounds how far the
    // table below can be made to grow.
    if (!m->markerId || m->markerId >= CHAR_MARKER_LIMIT)
    {
        LogMsg(2, "MarkerSet (marker %u): id out of range", m->markerId);
        return 1;
    }
    // An empty name is accepted without validation. A bad one drops the whole message, so an
    // existing marker keeps its old values.
    if (m->name[0] && !TextValidateCodedBounded(m->name, 8))
    {
        LogMsg(2, "Invalid coded string received from server");
        return 1;
    }
    std::vector<CharMarkerRec>& markers = IMap().markers;
    // Growing to reach a high id leaves the entries between as free ones, which lookups and the
    // enumeration pass over.
    if (m->markerId >= markers.size())
        markers.resize(m->markerId + 1);
    CharMarkerRec& rec = markers[m->markerId];
    // The stored name pointer stays null. The text lives in rec.name, whose characters may move
    // when the table grows, so ICopyMarker makes the pointer at the time of each read.
    rec.marker = {m->markerId, {m->x, m->y, m->plane, 0}, m->value1, m->value2, m->value3, nullptr};
    const uint16_t* end = m->name;
    // The scan stops after 7 units even without a terminator, so the stored name has at most 7 and
    // the read stays inside the array.
    while (end < m->name + 7 && *end)
        ++end;
    rec.name.assign((const char16_t*)m->name, (const char16_t*)end);
    FrameBroadcastMsg(CHAR_MSG_MARKER, m->markerId, 0);
    return 1;
}

// Borrows the marker value layout but reads just the id. Removing an id that is not in use changes
// nothing and sends no broadcast.
int ICharRecvMarkerRemove(const void* msg, void*)
{
    const uint32_t markerId = ((const CharMsgMarkerValue*)msg)->markerId;
    if (CharMarkerRec* rec = IMarker(markerId))
    {
        *rec = CharMarkerRec{};
        FrameBroadcastMsg(CHAR_MSG_MARKER, markerId, 0);
    }
    return 1;
}

int ICharRecvMarkerValue(const void* msg, void*)
{
    // Messages 143 and 144 share this handler and layout: 143 replaces value1 and 144 replaces
    // value3.
    const CharMsgMarkerValue* m = (const CharMsgMarkerValue*)msg;
    if (CharMarkerRec* rec = IMarker(m->markerId))
    {
        (m->msgId == 143 ? rec->marker.value1 : rec->marker.value3) = m->value;
        FrameBroadcastMsg(CHAR_MSG_MARKER, m->markerId, 0);
    }
    return 1;
}

int ICharRecvMinimapDraw(const void* msg, void*)
{
    const CharMsgMinimapDraw* m = (const CharMsgMinimapDraw*)msg;
    uint32_t knots[2 * CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // Each coordinate is a signed 16-bit value, widened with its sign.
    for (unsigned at = 0; at < m->count; ++at)
    {
        // The low half comes first and the high half second: 0xFFFE0003 becomes 3 and 0xFFFFFFFE,
        // which is -2 when read as signed.
        knots[2 * at] = (uint32_t)(int32_t)(int16_t)(m->knots[at] & 0xFFFF);
        knots[2 * at + 1] = (uint32_t)(int32_t)(int16_t)(m->knots[at] >> 16);
    }
    const CharMinimapDrawMsg payload = {m->playerId, m->value, m->count, knots};
    FrameBroadcastMsg(CHAR_MSG_MINIMAP_DRAW, (uintptr_t)&payload, 0);
    return 1;
}

int ICharRecvMinimapPing(const void* msg, void*)
{
    const CharMsgMinimapPing* m = (const CharMsgMinimapPing*)msg;
    // Unlike the drawing knots, both halves of the point are widened without a sign, so 0xFFFF
    // stays 65535.
    const uint32_t payload[3] = {m->point & 0xFFFF, m->point >> 16, m->value};
    FrameBroadcastMsg(CHAR_MSG_MINIMAP_PING, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecvCompletionSets(const void* msg, void*)
{
    const CharMsgCompletionSets* m = (const CharMsgCompletionSets*)msg;
    // Each set is replaced as a whole, not merged, so bits absent from the message are gone
    // afterwards.
    for (unsigned set = 0; set < 5; ++set)
        IMap().completion[set].assign(m->sets[set].words, m->sets[set].words + m->sets[set].count);
    FrameBroadcastMsg(CHAR_MSG_MISSION_COMPLETION, 0, 0);
    return 1;
}

// Writes one bit and grows the words just for setting. Clearing a bit beyond the end is a no-op,
// since a word that is not there holds no set bit. Setting bit 70 needs word 2, so the size
// becomes 3 and bit 6 of that word is set.
void IBitWrite(std::vector<uint32_t>* words, uint32_t bit, bool on)
{
    if (on && bit / 32 >= words->size())
        words->resize(bit / 32 + 1);
    if (bit / 32 >= words->size())
        return;
    if (on)
        (*words)[bit / 32] |= 1u << (bit % 32);
    else
        (*words)[bit / 32] &= ~(1u << (bit % 32));
}

int ICharRecvCompletionBit(const void* msg, void*)
{
    const CharMsgCompletionBit* m = (const CharMsgCompletionBit*)msg;
    // Flag 4 picks the pair of sets, and flags 1 and 2 give the new state of its two bits. With
    // flags 5 the map's bit is set in completion[2] and cleared in completion[3], while the other
    // pair stays as it was.
    std::vector<uint32_t>* pair = IMap().completion + (m->flags & 4 ? 2 : 0);
    IBitWrite(&pair[0], m->mapId, m->flags & 1);
    IBitWrite(&pair[1], m->mapId, m->flags & 2);
    FrameBroadcastMsg(CHAR_MSG_MISSION_COMPLETION, 0, 0);
    return 1;
}

// Reuses the completion bit layout, but the flags do not select anything here: the bit is set in
// the fifth set, and the flags go on to the receivers unchanged.
int ICharRecvSet5Bit(const void* msg, void*)
{
    const CharMsgCompletionBit* m = (const CharMsgCompletionBit*)msg;
    IBitWrite(&IMap().completion[4], m->mapId, true);
    const uint32_t payload[2] = {m->mapId, m->flags};
    FrameBroadcastMsg(CHAR_MSG_MISSION_SET5, (uintptr_t)payload, 0);
    return 1;
}

// ---- Explored map -----------------------------------------------------------------------------

constexpr size_t kBandRows = 16;
// The longest band: its 2 length bytes and the largest length they can state.
constexpr size_t kBandMaxBytes = 2 + 0xFFFF;

// Sets the bits from first up to, but not including, end. The early return for an empty range also
// keeps end - 1 from wrapping when end is 0.
void ISetRange(uint32_t* words, size_t first, size_t end)
{
    if (first >= end)
        return;
    const size_t w0 = first / 32, w1 = (end - 1) / 32;
    // The masks trim the first and last word. For bits 30 to 34 (first 30, end 35), m0 is
    // 0xC0000000 in word 0 and m1 is 0x7 in word 1. When both ends share a word, the two masks are
    // combined.
    const uint32_t m0 = ~0u << (first % 32);
    const uint32_t m1 = ~0u >> (31 - (end - 1) % 32);
    if (w0 == w1)
    {
        words[w0] |= m0 & m1;
        return;
    }
    words[w0] |= m0;
    std::fill(words + w0 + 1, words + w1, ~0u);
    words[w1] |= m1;
}

// Turns the collected bytes into the current map. Until this runs, the old dimensions and bits
// stay in use together, because a start message writes just the mapInit fields.
void IMapDecode()
{
    CharQuestTables& q = IMap();
    q.mapDims = q.mapInitDims;
    // The width is a multiple of 32, so the division leaves no remainder and each row begins on a
    // word boundary.
    q.mapBits.assign((size_t)q.mapDims.x * q.mapDims.y / 32, 0);
    if (!q.mapBits.empty())
        CharMapBitsDecode(q.mapInit.data(), q.mapInit.size(), q.mapDims.x, q.mapDims.y, q.mapBits.data());
    // Swapping with an empty vector releases the memory, which clear() need not do. The empty
    // buffer is also what makes ICharRecvMapChunk refuse chunks that come after the last one.
    std::vector<uint8_t>().swap(q.mapInit);
    q.mapInitOffset = 0;
}

int ICharRecvMapStart(const void* msg, void*)
{
    const CharMsgMapStart* m = (const CharMsgMapStart*)msg;
    CharQuestTables& q = IMap();
    // Rows without columns hold nothing. Each band of 16 rows is its 2-byte length and at most one
    // byte per bit it covers, plus one for an empty first run (and never more than its length can
    // say): a byte count beyond what the bands of the announced size can hold is refused before
    // anything is allocated.
    const uint64_t cells = (uint64_t)m->x * m->y;
    // For a width of 64 a band may take 2 + 16 * 64 + 1 = 1027 bytes, so a height of 32, which is
    // two bands, allows at most 2054.
    const uint64_t bandBytes = 2 + std::min<uint64_t>(kBandMaxBytes - 2, kBandRows * (uint64_t)m->x + 1);
    if (m->x % 32 || (!m->x && m->y) || cells > CHAR_MAP_BITS_LIMIT ||
        m->bytes > (m->y / kBandRows) * bandBytes)
    {
        LogMsg(2, "ExploredMapStart (%u x %u, %u bytes): size refused", m->x, m->y, m->bytes);
        // A refused start also ends a transfer in progress, so its remaining chunks are not mixed
        // into anything. The map already decoded stays.
        std::vector<uint8_t>().swap(q.mapInit);
        q.mapInitOffset = 0;
        return 1;
    }
    q.mapInitDims = {m->x, m->y};
    q.mapInit.resize(m->bytes);
    q.mapInitOffset = 0;
    // With no bytes announced no chunk would complete the transfer, so the map is decoded at once
    // and comes out entirely unexplored.
    if (!m->bytes)
        IMapDecode();
    return 1;
}

int ICharRecvMapChunk(const void* msg, void*)
{
    const CharMsgMapChunk* m = (const CharMsgMapChunk*)msg;
    CharQuestTables& q = IMap();
    // True both before a start and after the last chunk, since decoding empties the buffer and
    // resets the offset.
    if (q.mapInitOffset >= q.mapInit.size())
    {
        LogMsg(2, "ExploredMapChunk (%u words): no explored map expected", m->count);
        return 1;
    }
    // Chunks count whole words, but the total is in bytes. A total of 10 bytes arrives in three
    // words, and just 2 bytes of the third are taken.
    const size_t take = std::min<size_t>(4 * (size_t)m->count, q.mapInit.size() - q.mapInitOffset);
    memcpy(q.mapInit.data() + q.mapInitOffset, m->words, take);
    q.mapInitOffset += (uint32_t)take;
    if (q.mapInitOffset == q.mapInit.size())
        IMapDecode();
    return 1;
}

int ICharRecvMapCell(const void* msg, void*)
{
    const CharMsgMapCell* m = (const CharMsgMapCell*)msg;
    CharQuestTables& q = IMap();
    if (q.mapBits.empty())
        return 1;
    if (m->x >= q.mapDims.x || m->y >= q.mapDims.y)
    {
        LogMsg(2, "ExploredCell (%u, %u): outside the %u x %u map", m->x, m->y, q.mapDims.x, q.mapDims.y);
        return 1;
    }
    // Exploring a cell marks the 3 by 3 block around it, cut at the map edges. For x = 5 the
    // columns are 4 to 6, with x1 = 7 as the exclusive end. Without the cut, a range would run
    // into the neighbouring row.
    const uint32_t x0 = m->x ? m->x - 1 : 0;
    const uint32_t x1 = std::min(m->x + 2, q.mapDims.x);
    // At the top or bottom edge a row appears twice, which does no harm because setting a bit
    // again changes nothing. The bounds check above ensures that mapDims.y is at least 1 here.
    const uint32_t rows[3] = {m->y ? m->y - 1 : 0, m->y, std::min(m->y + 1, q.mapDims.y - 1)};
    for (uint32_t row : rows)
        ISetRange(q.mapBits.data(), x0 + (size_t)row * q.mapDims.x, x1 + (size_t)row * q.mapDims.x);
    FrameBroadcastMsg(CHAR_MSG_MAP_EXPLORED, 0, 0);
    return 1;
}

const CharRecvHandler s_charMapRows[] = {
    {103, ICharRecvMapTarget},    {138, ICharRecvMapChunk},      {139, ICharRecvMapStart},
    {140, ICharRecvMapCell},      {141, ICharRecvMarkerSet},     {142, ICharRecvMarkerRemove},
    {143, ICharRecvMarkerValue},  {144, ICharRecvMarkerValue},   {145, ICharRecvMinimapDraw},
    {146, ICharRecvMinimapPing},  {148, ICharRecvCompletionSets}, {149, ICharRecvCompletionBit},
    {153, ICharRecvSet5Bit},
};

// The name in the copy points into the record's own string. It holds until that marker is changed
// or removed or the table grows.
CharMarker ICopyMarker(const CharMarkerRec& rec)
{
    CharMarker out = rec.marker;
    out.name = rec.name.empty() ? nullptr : (const uint16_t*)rec.name.c_str();
    return out;
}
} // namespace

const CharRecvHandlers g_charMapHandlers = {s_charMapRows, sizeof(s_charMapRows) / sizeof(s_charMapRows[0])};

// Each band of 16 rows is a 2-byte length, low byte first, then run lengths that alternate between
// clear and set, beginning with clear. Rows beyond the last full band stay clear.
void CharMapBitsDecode(const uint8_t* data, size_t bytes, uint32_t x, uint32_t y, uint32_t* words)
{
    ASSERT(!(x % 32));
    const size_t bandBits = kBandRows * x;
    memset(words, 0, (size_t)x * y / 8);
    size_t pos = 0;
    for (size_t band = 0; band < y / kBandRows && bytes - pos >= 2; ++band)
    {
        // A length that claims more than is left is cut to the remaining bytes, so pos cannot pass
        // the end and bytes - pos cannot wrap.
        const size_t length = std::min<size_t>(data[pos] | (size_t)data[pos + 1] << 8, bytes - pos - 2);
        const uint8_t* p = data + pos + 2;
        const uint8_t* end = p + length;
        pos += 2 + length;
        // The output place depends on the band number alone, so a band that ends early does not
        // shift the ones after it.
        uint32_t* out = words + band * bandBits / 32;
        size_t bit = 0;
        bool set = false, first = true;
        while (p < end && bit < bandBits)
        {
            size_t run = 0;
            // A byte of 255 continues the run into the next byte: 255, 255, 4 is a run of 514.
            while (p < end)
            {
                const uint8_t b = *p++;
                run += b;
                if (b != 255)
                    break;
            }
            // Runs after the first are stored one short, since just the first may be empty. The
            // bytes 3, 1 mean three clear bits and then two set ones.
            run += !first;
            first = false;
            if (set)
                ISetRange(out, bit, std::min(bit + run, bandBits));
            bit += run;
            set = !set;
        }
        // A band that stops inside a word never stores that word.
        if (bit < bandBits && bit % 32)
            out[bit / 32] = 0;
    }
}

// Start with the cursor at 0 and pass it back unchanged. Markers come in ascending id order, and
// the cursor is left one past the marker returned.
int CharCliMarkerEnum(unsigned* cursor, CharMarker* out)
{
    const std::vector<CharMarkerRec>& markers = IMap().markers;
    for (; *cursor < markers.size(); ++*cursor)
        if (markers[*cursor].marker.markerId)
        {
            *out = ICopyMarker(markers[(*cursor)++]);
            return 1;
        }
    return 0;
}

// On failure the output is a blank marker rather than its former content.
int CharCliMarkerGet(uint32_t markerId, CharMarker* out)
{
    *out = CharMarker{};
    const std::vector<CharMarkerRec>& markers = IMap().markers;
    if (markerId >= markers.size() || !markers[markerId].marker.markerId)
        return 0;
    ASSERT(markers[markerId].marker.markerId == markerId);
    *out = ICopyMarker(markers[markerId]);
    return 1;
}

void CharCliGetMapTargetLocation(CharLocation* out)
{
    const CharCliContext* ctx = CharCliGetContext();
    *out = {ctx->mapTarget.x, ctx->mapTarget.y, ctx->mapTarget.plane, ctx->mapTargetWord};
}

// Sets are numbered from 1 here and from 0 in the table. The result is a view of the live words,
// so a message that resizes or replaces them ends its use.
CharBitSet CharCliMissionCompletionSet(unsigned set)
{
    ASSERT(set >= 1 && set <= 5);
    const std::vector<uint32_t>& words = IMap().completion[set - 1];
    return {words.data(), (unsigned)words.size()};
}

// Reads the pair that ICharRecvCompletionBit writes under flag 4, the first set counting 2 and the
// second 1. A map with both bits gives 3. The Alt variant reads the other pair in the same way.
uint32_t CharCliMissionGetCompletion(uint32_t mapId)
{
    return 2 * CharBitSetTest(CharCliMissionCompletionSet(3), mapId) + CharBitSetTest(CharCliMissionCompletionSet(4), mapId);
}

uint32_t CharCliMissionGetCompletionAlt(uint32_t mapId)
{
    return 2 * CharBitSetTest(CharCliMissionCompletionSet(1), mapId) + CharBitSetTest(CharCliMissionCompletionSet(2), mapId);
}

CharBitSet CharCliGetMapFlagSet()
{
    const std::vector<uint32_t>& words = IMap().mapFlags;
    return {words.data(), (unsigned)words.size()};
}

const CharMapDims* CharCliGetMapDims()
{
    return &IMap().mapDims;
}

// The bits run row by row, mapDims.x per row, so a cell is at x + y * mapDims.x. The view is empty
// until a map is decoded, and the next decode replaces its words.
CharBitSet CharCliGetMapBits()
{
    const std::vector<uint32_t>& words = IMap().mapBits;
    return {words.data(), (unsigned)words.size()};
}
