/*
 * Packs character data into the little-endian byte records and bit words of the protocol. The
 * 16-bit writer is the base of the 32-bit one, and both append, so the order of the calls is the
 * layout. PackSummary refuses values that are too wide, while AppearanceWord cuts them to their
 * width.
 */
#include "Tests/Support/Realm/RealmCharacters.h"

namespace Realm
{
namespace
{

void IPut16(std::vector<uint8_t>* out, unsigned v)
{
    out->push_back((uint8_t)v);
    out->push_back((uint8_t)(v >> 8));
}

void IPut32(std::vector<uint8_t>* out, uint32_t v)
{
    IPut16(out, v & 0xFFFF);
    IPut16(out, v >> 16);
}

} // namespace

bool PackSummary(const CharacterSummary& s, std::vector<uint8_t>* out)
{
    // Checked before anything is built, because a value too wide would spill into its neighbour's
    // bits in the word below.
    if (s.chapter > 15 || s.level > 31 || s.secondary > 15 || s.items.size() > kSummaryItems)
        return false;
    std::vector<uint8_t> bytes;
    IPut16(&bytes, kSummaryVersion);
    IPut16(&bytes, s.mission);
    IPut32(&bytes, s.missionValue);
    IPut32(&bytes, s.appearance);
    bytes.insert(bytes.end(), s.hallId.begin(), s.hallId.end());
    // Chapter 1, level 20, PvP and secondary 3 give 1 + 320 + 512 + 3072 = 0xF41.
    IPut32(&bytes, s.chapter | s.level << 4 | (s.pvp ? 1u : 0u) << 9 | s.secondary << 10 |
                       (s.statsVisible ? 1u : 0u) << 14 | (s.badge0 ? 1u : 0u) << 15 |
                       (s.badge1 ? 1u : 0u) << 16);
    bytes.push_back((uint8_t)s.items.size());
    bytes.insert(bytes.end(), 4, 0);
    for (const SummaryItem& item : s.items)
    {
        IPut16(&bytes, item.compositeId);
        IPut16(&bytes, item.color);
        bytes.push_back(item.flags);
    }
    *out = std::move(bytes);
    return true;
}

uint32_t AppearanceWord(const Appearance& a)
{
    // A face of 33 becomes 1 (33 & 31), so it cannot disturb the profession bits above it.
    const auto field = [](unsigned value, unsigned shift, unsigned bits)
    { return (uint32_t)(value & ((1u << bits) - 1)) << shift; };
    return field(a.face, 15, 5) | field(a.hairColor, 10, 5) | field(a.hairStyle, 24, 6) |
           field(a.profession, 20, 4) | field(a.race, 30, 2) | field(a.height, 1, 4) |
           field(a.sex, 0, 1) | field(a.skin, 5, 5);
}

std::vector<uint8_t> FeatureCounts(const std::vector<std::pair<uint16_t, uint16_t>>& counts)
{
    std::vector<uint8_t> bytes;
    for (const auto& [id, count] : counts)
    {
        IPut16(&bytes, id);
        IPut16(&bytes, count);
    }
    return bytes;
}

} // namespace Realm
