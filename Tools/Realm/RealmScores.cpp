// The vale's match score: every player entering sees the score boxes of two sides (named by the
// client's own team colour names, red and blue) and the
// match's running clock (422), and the score history of the two sides (191 words, then 193
// {slices, series bits}); every two seconds of the instance's clock adds a slice (191, 194) to
// every player there, the sides' scores wandering up and down within 0 to 255.
#include "Tools/Realm/RealmPlay.h"

#include <algorithm>
#include <string>

namespace Realm
{
namespace
{

enum : uint16_t
{
    kScoreSet = 422,   // {box, flags, limit, label, label colour, value, value colour, icon, icon colour}
    kScoreWords = 191, // {words}
    kScoreHistory = 193, // {slices, series bits}
    kScoreSlice = 194,   // {slice, series bits}
};

constexpr uint32_t kSeriesBits = 0x6; // the sides 1 and 2
constexpr uint32_t kTextRed = 2175, kTextBlue = 2174; // the client's names of team colours 2 and 1
constexpr uint32_t kSliceMs = 2000;
constexpr uint32_t kBoxClock = 0x2, kBoxBig = 0x1;
constexpr unsigned kWordsPerMessage = 64;

// The three kinds of score of a side at a slice, each 0 to 255.
std::vector<uint32_t> IScoreSlice(uint32_t side, uint32_t slice)
{
    std::vector<uint32_t> v;
    for (uint32_t kind = 0; kind < 3; ++kind)
    {
        const uint32_t wave = (slice * (3 + kind + side) + 40 * side) % 200;
        v.push_back(std::min<uint32_t>(255, 20 + (wave < 100 ? wave : 200 - wave) * 2 + slice / 4));
    }
    return v;
}

std::u16string IScoreLiteral(const std::u16string& text)
{
    const std::vector<uint16_t> coded = PlayCodedLiteral(text);
    return std::u16string(coded.begin(), coded.end());
}

std::u16string IScoreText(uint32_t id)
{
    const std::vector<uint16_t> coded = PlayCodedString(id);
    return std::u16string(coded.begin(), coded.end());
}

std::u16string IScoreNumber(uint32_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

constexpr uint32_t kSliceCap = 0xFFF0; // the client keeps at most 65,536 slices

} // namespace

void PlayInstance::SendScoreWords(unsigned conn, const std::vector<uint32_t>& words)
{
    for (size_t at = 0; at < words.size() && m_players.count(conn); at += kWordsPerMessage)
    {
        const size_t n = std::min<size_t>(kWordsPerMessage, words.size() - at);
        m_send(conn, kScoreWords, {BW(std::vector<uint32_t>(words.begin() + (ptrdiff_t)at, words.begin() + (ptrdiff_t)(at + n)))});
    }
}

void PlayInstance::SendScores(unsigned conn)
{
    const uint32_t slices = m_scoreSlices;
    // The boxes: the two sides' points, then the clock of the match.
    m_send(conn, kScoreSet, {W(1), W(kBoxBig), W(0), T(IScoreText(kTextRed)), W(0xFFFF8080),
                             T(IScoreLiteral(IScoreNumber(IScoreSlice(1, slices)[0]))), W(0xFFFFFFFF), W(2), W(2)});
    if (m_players.count(conn))
        m_send(conn, kScoreSet, {W(2), W(kBoxBig), W(0), T(IScoreText(kTextBlue)), W(0xFF8080FF),
                                 T(IScoreLiteral(IScoreNumber(IScoreSlice(2, slices)[0]))), W(0xFFFFFFFF), W(2), W(3)});
    if (m_players.count(conn))
        m_send(conn, kScoreSet, {W(0), W(kBoxClock), W(0), T(IScoreLiteral(u"Match")), W(0xFFFFFFFF), T(u""), W(0xFFFFFFFF), W(11), W(0)});
    // The history so far, side by side kind by kind.
    std::vector<uint32_t> words;
    for (uint32_t side : {1u, 2u})
        for (uint32_t slice = 0; slice < slices; ++slice)
            for (uint32_t v : IScoreSlice(side, slice))
                words.push_back(v);
    if (m_players.count(conn))
        SendScoreWords(conn, words);
    if (m_players.count(conn))
        m_send(conn, kScoreHistory, {W(slices), W(kSeriesBits)});
}

void PlayInstance::ScoresTick()
{
    const uint32_t slice = std::min(m_clock / kSliceMs, kSliceCap);
    if (slice == m_scoreSlices)
        return;
    // Every slice since the last tick, in order.
    for (; m_scoreSlices < slice; ++m_scoreSlices)
    {
        std::vector<uint32_t> words;
        for (uint32_t side : {1u, 2u})
            for (uint32_t v : IScoreSlice(side, m_scoreSlices))
                words.push_back(v);
        std::vector<unsigned> conns;
        for (const auto& [conn, player] : m_players)
            conns.push_back(conn);
        for (unsigned conn : conns)
        {
            if (!m_players.count(conn))
                continue;
            SendScoreWords(conn, words);
            if (m_players.count(conn))
                m_send(conn, kScoreSlice, {W(m_scoreSlices), W(kSeriesBits)});
        }
    }
}

} // namespace Realm
