// The score chart window (registry row "ScoreChart", ScoreChartProc) and its history chart
// (ScoreHistoryProc, the window's child 0): one line per team over time for one of three score
// kinds, chosen in a drop list (child 1) and scrolled sideways by a scroll bar (child 2). The
// samples come from the character client's score history (CharCliScoreEnumSeries, ...GetColumn);
// a reset (CHAR_MSG_SCORE_HISTORY) rebuilds the team list, an added slice (CHAR_MSG_SCORE_SLICE)
// redraws at the next frame.
//
// Positions count slices: slice s stands SCORE_SLICE_STEP units right of slice s - 1 (one slice
// is two seconds, 32 units thirty seconds), the scroll position is the first slice shown and
// the extent (how far the chart can scroll) is the number of slices beyond one view. A value v
// of 0 to 255 stands at 12 + (height - 12) * v / 255; larger values are drawn as 255. The time
// labels stand every 32 units ("%02u:%02u", "%u:%02u:%02u" from an hour on), each made once and
// kept in a label cache for the chart's life, drawn in the chart's own font file.
//
// The chosen kind lasts for the program (first 2). Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t
{
    SCORE_KINDS = 3,
    SCORE_CHART_CHILD_HISTORY = 0,
    SCORE_CHART_CHILD_KIND = 1,
    SCORE_CHART_CHILD_SCROLL = 2,
    SCORE_CHART_MSG_TEAM = 84,      // {team index (from 1, as enumerated), enable}; to the chart too
    SCORE_HISTORY_MSG_KIND = 85,    // wparam: the score kind
    SCORE_HISTORY_MSG_SCROLL = 86,  // wparam: the first slice shown
    SCORE_HISTORY_NOTIFY_EXTENT = 7, // wparam: the extent in slices
    SCORE_LABEL_CHARS = 16,
    SCORE_CHART_TEXT_TITLE = 1151,
    // The time labels' font file (data archive): glyphs of the characters '(' to '>' in cells 7
    // high, none wider than 5.
    SCORE_LABEL_FONT_FILE = 918760,
    SCORE_LABEL_FONT_FIRST = u'(',
    SCORE_LABEL_FONT_LAST = u'>',
    SCORE_LABEL_FONT_HEIGHT = 7,
    SCORE_LABEL_FONT_GLYPH_WIDTH = 5,
};
constexpr float SCORE_SLICE_STEP = 32.0f / 15.0f;
constexpr float SCORE_CHART_BASE = 12; // the value 0's height, above the time labels
constexpr float SCORE_LINE_HALF = 1.5f;

// The drop list's kinds in row order: 2, 0, 1 (texts 53736, 53227, 53228).
extern const uint32_t SCORE_KIND_ROWS[SCORE_KINDS];
extern const uint32_t SCORE_KIND_TEXTS[SCORE_KINDS];

// Where the chart reads the samples; the character client unless replaced (null restores it).
struct ScoreChartSource
{
    uint32_t (*enumSeries)(unsigned* cursor);
    void (*getColumn)(uint32_t series, unsigned kind, std::vector<uint32_t>* out);
};
void ScoreChartSetSource(const ScoreChartSource* source);

// The label of a time in seconds: "%02u:%02u" up to 3599, else "%u:%02u:%02u".
void ScoreChartFormatLabel(uint32_t seconds, char16_t out[SCORE_LABEL_CHARS]);

// How far the chart scrolls, in slices, with `slices` slices and a chart `width` units wide.
uint32_t ScoreChartExtent(size_t slices, float width);

// The window's scroll range: 0 to the extent. A new extent moves the position along to it when
// the position stood at the old end (the view follows the newest slices) and clamps it into the
// range otherwise; true when the position changed.
struct ScoreChartScroll
{
    int32_t max = 0;
    int32_t position = 0;
    bool SetExtent(uint32_t extent);
    // By `delta` slices (or to `to`), clamped to the range; true when it changed.
    bool Move(int32_t delta);
    bool MoveTo(int32_t to);
};

// One team's line from slice `first`: a strip 2 * SCORE_LINE_HALF thick of vertex pairs (x, y, z,
// u, v) along the values, with mitred joints where the slope changes by SCORE_SLICE_STEP or more,
// and the indices of its triangles. At most `maxSlices` slices; fewer than two draw nothing.
struct ScoreLineVertex
{
    float x, y, z, u, v;
};
void ScoreChartBuildLine(const uint32_t* values, size_t count, size_t first, size_t maxSlices, float height,
                         std::vector<ScoreLineVertex>* vertices, std::vector<uint16_t>* indices);

// The label cache: values by seconds, open addressing from 8 slots, doubling past three quarters.
template <class V> class ScoreLabelCache
{
public:
    ScoreLabelCache() : m_keys(8, EMPTY), m_values(8) {}

    V* Find(uint32_t seconds)
    {
        for (size_t i = Slot(seconds);; i = (i + 1) & (m_keys.size() - 1))
        {
            if (m_keys[i] == seconds)
                return &m_values[i];
            if (m_keys[i] == EMPTY)
                return nullptr;
        }
    }

    // Adds a key that is not there.
    V* Add(uint32_t seconds, V value)
    {
        if ((m_count + 1) * 4 > m_keys.size() * 3)
            Grow();
        size_t i = Slot(seconds);
        while (m_keys[i] != EMPTY)
            i = (i + 1) & (m_keys.size() - 1);
        m_keys[i] = seconds;
        m_values[i] = std::move(value);
        ++m_count;
        return &m_values[i];
    }

    size_t Count() const { return m_count; }

    template <class F> void ForEach(F f)
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] != EMPTY)
                f(m_values[i]);
    }

private:
    static constexpr uint32_t EMPTY = 0xFFFFFFFF; // no time reaches it: seconds come from 32-bit units * 30 / 32

    size_t Slot(uint32_t key) const
    {
        return (size_t)((key * 0x9E3779B1u) >> 7) & (m_keys.size() - 1);
    }

    void Grow()
    {
        std::vector<uint32_t> keys(m_keys.size() * 2, EMPTY);
        std::vector<V> values(m_keys.size() * 2);
        keys.swap(m_keys);
        values.swap(m_values);
        m_count = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != EMPTY)
                Add(keys[i], std::move(values[i]));
    }

    std::vector<uint32_t> m_keys;
    std::vector<V> m_values;
    size_t m_count = 0;
};

uintptr_t ScoreChartProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t ScoreHistoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The kind the window shows when it opens.
uint32_t ScoreChartLastKind();
void ScoreChartSetLastKindForTests(uint32_t kind);
