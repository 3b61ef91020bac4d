// The score chart window and its history chart.
#include "Vy/Ui/Score/ScoreChart.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Both arrays are indexed by the row of the kind list: row 0 shows text 53736 and selects kind 2,
// row 1 selects kind 0, row 2 selects kind 1. Reordering one array means reordering the other.
const uint32_t SCORE_KIND_ROWS[SCORE_KINDS] = {2, 0, 1};
const uint32_t SCORE_KIND_TEXTS[SCORE_KINDS] = {53736, 53227, 53228};

namespace
{

enum : uint32_t
{
    LABEL_COLOR = 0xFFFFEAB8,
    GRID_COLOR = 0xFF808080,
    BACKGROUND_COLOR = 0xC0101010,
    // BuildLines puts this in place of a team colour's own alpha, so 0xFF3366CC is drawn as
    // 0xC03366CC.
    LINE_ALPHA = 0xC0000000,
    SCROLL_LINE = 15, // 32 units: one label step
    SCROLL_PAGE = 60,
};
// 32 units are 30 seconds of history; PlaceLabels and MakeLabel convert with the same ratio in
// opposite directions.
constexpr float LABEL_STEP = 32;
constexpr float DASH = 4, TICK = 4, GAP = 4;
constexpr float CHART_WIDTH = 512, CHART_HEIGHT = 256;

// Shared by every score chart window: picking a row writes it, and the next window opens on that
// kind.
uint32_t s_lastKind = 2;

uint32_t IEnumSeries(unsigned* cursor)
{
    return CharCliScoreEnumSeries(cursor);
}

void IGetColumn(uint32_t series, unsigned kind, std::vector<uint32_t>* out)
{
    CharCliScoreGetColumn(series, kind, out);
}

const ScoreChartSource s_clientSource = {IEnumSeries, IGetColumn};
// Read at each use rather than copied, so an open chart draws its next lines from whichever source
// is set then.
const ScoreChartSource* s_source = &s_clientSource;

// Returns an empty handle when there is nothing to draw or creation fails, and callers test for
// that before drawing. The geoset and material handles are closed here on either outcome, so the
// caller has just the model to close.
HGrModel IModel(const std::vector<ScoreLineVertex>& vertices, const std::vector<uint16_t>& indices, uint32_t argb)
{
    if (vertices.empty() || indices.empty())
        return HGrModel();
    const HGrGeoset geoset = GrGeosetCreate((unsigned)vertices.size(), (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0),
                                            vertices.data(), (unsigned)indices.size(), indices.data(), 0);
    if (!geoset)
        return HGrModel();
    const HGrMaterial material = UiSolidMaterial(argb);
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    HandleClose(geoset);
    if (!model)
        return model;
    // On the interface's layer, at the chart's own coordinates: a model without a transform
    // is never drawn.
    GrModelSetLayer(model, 6);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

void IQuad(std::vector<ScoreLineVertex>* v, std::vector<uint16_t>* idx, float x0, float y0, float x1, float y1)
{
    // Indices count from the vertices already in the list, so many quads can share one geoset: the
    // second quad starts at 4 and adds 4, 5, 6 and 6, 5, 7. The 16-bit type limits one list to
    // 65536 vertices.
    const uint16_t b = (uint16_t)v->size();
    v->insert(v->end(), {{x0, y0, 0, 0, 1}, {x1, y0, 0, 1, 1}, {x0, y1, 0, 0, 0}, {x1, y1, 0, 1, 0}});
    idx->insert(idx->end(), {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 3)});
}

void IClose(HGrModel* model)
{
    if (*model)
        HandleClose(*model);
    *model = HGrModel();
}

// ---- The chart --------------------------------------------------------------------------------

class CScoreHistory : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        // The create parameter is the kind, passed by CScoreChart from s_lastKind; a value outside
        // the range becomes 2.
        m_kind = createParam < SCORE_KINDS ? (uint32_t)createParam : 2;
        m_font = MakeLabelFont();
        FrameRegisterMsg(m_frameId, CHAR_MSG_SCORE_HISTORY);
        FrameRegisterMsg(m_frameId, CHAR_MSG_SCORE_SLICE);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Collects the teams and marks the lines; no geometry is built until a prepare or render
        // call, and the labels wait for the first layout.
        RebuildTeams();
    }

    // m_placed is left out on purpose: its handles are copies of those in m_labels, and closing
    // both would close each model twice.
    void OnFrameDestroy() override
    {
        for (HGrModel& m : m_lines)
            IClose(&m);
        m_labels.ForEach([](HGrModel& m) { IClose(&m); });
        IClose(&m_background);
        IClose(&m_grid);
        if (m_font)
            HandleClose(m_font);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case SCORE_CHART_MSG_TEAM:
            {
                // The position found in m_teams is also the index into m_enabled. Team 0 is
                // refused because a zero ends the enumeration in RebuildTeams, so it can't be in
                // the list.
                const auto at = std::find(m_teams.begin(), m_teams.end(), (uint32_t)wparam);
                if (!wparam || at == m_teams.end())
                {
                    LogMsg(LOG_ERROR, "Score chart: no team %u to switch", (unsigned)wparam);
                    return true;
                }
                // No redraw mark is needed: OnFrameRender3d leaves out the disabled teams, while
                // their models stay built.
                m_enabled[(size_t)(at - m_teams.begin())] = lparam != 0;
                return true;
            }
            case SCORE_HISTORY_MSG_KIND:
                if (wparam < SCORE_KINDS)
                {
                    m_kind = (uint32_t)wparam;
                    m_redraw = true;
                    PlaceLabels();
                }
                return true;
            case SCORE_HISTORY_MSG_SCROLL:
                // Clamped while still pointer-sized, so a huge value can't wrap when narrowed to
                // 32 bits.
                m_first = (uint32_t)std::min<uintptr_t>(wparam, CHAR_SCORE_SLICE_LIMIT);
                // The line models begin at m_first, so a scroll needs new ones as well as new
                // labels and scenery.
                m_redraw = true;
                PlaceLabels();
                return true;
            case CHAR_MSG_SCORE_HISTORY:
                // Everything held per team is started afresh, so a team switched off earlier is
                // enabled again.
                RebuildTeams();
                return true;
            case CHAR_MSG_SCORE_SLICE:
            {
                m_redraw = true;
                // wparam is the address of the slice count, not the count itself; a null address
                // counts as no slices and gives an extent of 0.
                const uint32_t slices = wparam ? *(const uint32_t*)wparam : 0;
                FrameNotifyParent(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT, ScoreChartExtent(slices, m_width), 0);
                return true;
            }
            default: return false;
        }
    }

    // BuildLines clears the mark, so several changes between two frames cost one rebuild.
    // OnFrameRender3d makes the same test for changes that arrive after this call.
    void OnFramePrepare(float) override
    {
        if (m_redraw)
            BuildLines();
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (l.clientWidth != m_width || l.clientHeight != m_height)
        {
            m_width = std::max(1.0f, l.clientWidth);
            // Keeps the plot at least one unit high above SCORE_CHART_BASE, so the value scale in
            // ScoreChartBuildLine stays positive.
            m_height = std::max(SCORE_CHART_BASE + 1, l.clientHeight);
            m_redraw = true;
        }
        // Runs even when the size is unchanged: a first layout at exactly the default 512 by 256
        // skips the branch above, yet no labels or scenery exist before it.
        PlaceLabels();
        // The extent depends on the width, which is first known here. The slice count comes from
        // the first team's column; later counts arrive with CHAR_MSG_SCORE_SLICE.
        if (m_firstLayout)
        {
            m_firstLayout = false;
            size_t slices = 0;
            if (!m_teams.empty())
            {
                std::vector<uint32_t> values;
                s_source->getColumn(m_teams[0], m_kind, &values);
                slices = values.size();
            }
            FrameNotifyParent(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT, ScoreChartExtent(slices, m_width), 0);
        }
    }

    void OnFrameRender3d(uintptr_t) override
    {
        if (m_redraw)
            BuildLines();
        // Background, grid, labels, then the lines in team order, each group over the one
        // before: one draw each, since the device orders the models of one draw itself.
        std::vector<HGrModel> lines;
        // An empty handle marks a team with fewer than two slices in view or a model that could
        // not be created.
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i] && m_enabled[i])
                lines.push_back(m_lines[i]);
        std::vector<HGrModel> background, grid;
        if (m_background)
            background.push_back(m_background);
        if (m_grid)
            grid.push_back(m_grid);
        // Models stand at absolute chart positions and the projection window slides over them,
        // which is why a label built once fits every scroll position.
        const float x0 = m_first * SCORE_SLICE_STEP;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {x0, 0, x0 + m_width, m_height}, 1);
        for (std::vector<HGrModel>* group : {&background, &grid, &m_placed, &lines})
        {
            if (group->empty())
                continue;
            GrModelUpdateFrustums((unsigned)group->size(), group->data());
            GrDeviceDrawModels(HGrDevice(), (unsigned)group->size(), group->data(), 0);
        }
        // Popped in the reverse order of the pushes, restoring the view and projection for
        // whatever is drawn next.
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }

private:
    // The labels' font: the characters '(' to '>' from the chart's font file, one text line a
    // cell high.
    static HGrFont MakeLabelFont()
    {
        const HGrFont font = GrFontCreate(0, {SCORE_LABEL_FONT_GLYPH_WIDTH, SCORE_LABEL_FONT_HEIGHT});
        char16_t path[64];
        FileMakeArchivePath(SCORE_LABEL_FONT_FILE, path);
        // The end is passed as one past the last character. The labels use digits and ':', and
        // both lie inside this range.
        GrFontAddRange(font, SCORE_LABEL_FONT_FIRST, SCORE_LABEL_FONT_LAST + 1, path);
        return font;
    }

    void RebuildTeams()
    {
        // The old models must be closed before m_lines is reassigned below, since it holds their
        // handles.
        for (HGrModel& m : m_lines)
            IClose(&m);
        m_teams.clear();
        unsigned cursor = 0;
        for (uint32_t team = s_source->enumSeries(&cursor); team; team = s_source->enumSeries(&cursor))
            m_teams.push_back(team);
        // m_teams, m_enabled and m_lines run in parallel and must keep the same length; other
        // methods use one index for all three.
        m_enabled.assign(m_teams.size(), true);
        m_lines.assign(m_teams.size(), HGrModel());
        m_redraw = true;
    }

    // The lines of every team from the first shown slice, once per frame while marked.
    void BuildLines()
    {
        m_redraw = false;
        // n points make n - 1 segments, so the count is rounded up and two are added to carry the
        // line past the right edge.
        const size_t shown = (size_t)std::ceil(m_width / SCORE_SLICE_STEP) + 2;
        std::vector<uint32_t> values;
        std::vector<ScoreLineVertex> vertices;
        std::vector<uint16_t> indices;
        for (size_t i = 0; i < m_teams.size(); ++i)
        {
            IClose(&m_lines[i]);
            values.clear();
            s_source->getColumn(m_teams[i], m_kind, &values);
            ScoreChartBuildLine(values.data(), values.size(), m_first, shown, m_height, &vertices, &indices);
            // White stands if the lookup leaves the colour untouched.
            uint32_t argb = 0xFFFFFFFF;
            ConstColorGetArgbSecondary(&argb, m_teams[i]);
            m_lines[i] = IModel(vertices, indices, (argb & 0x00FFFFFF) | LINE_ALPHA);
        }
    }

    // The background, the grid and the time labels of the view from the first shown slice.
    void PlaceLabels()
    {
        const float x0 = m_first * SCORE_SLICE_STEP;
        // Rounding down to a label step keeps the label whose centre is just left of the view.
        // With x0 = 100 and a width of 512, start is 96 and end is 640, so 17 labels go from 96 to
        // 608 while the view ends at 612.
        const float start = std::floor(x0 / LABEL_STEP) * LABEL_STEP;
        const float end = start + m_width + LABEL_STEP;
        m_placed.clear();
        for (float x = start; x < end; x += LABEL_STEP)
        {
            // x is a whole multiple of 32, so the result is exact and can serve as the cache key:
            // 96 gives 90 seconds, shown as 01:30.
            const uint32_t seconds = (uint32_t)(x * 30 / 32);
            HGrModel* label = m_labels.Find(seconds);
            if (!label)
                label = m_labels.Add(seconds, MakeLabel(seconds));
            // A label that failed to build has an empty handle in the cache and is skipped here.
            if (*label)
                m_placed.push_back(*label);
        }
        BuildScenery(x0, start, end);
    }

    HGrModel MakeLabel(uint32_t seconds)
    {
        char16_t text[SCORE_LABEL_CHARS];
        ScoreChartFormatLabel(seconds, text);
        unsigned length = 0;
        while (text[length])
            ++length;
        float width = 0;
        // The very large width limit keeps the text from wrapping, so the measured width is that
        // of the whole label.
        GrFontMeasureText(m_font, text, length, 1e6f, SCORE_LABEL_FONT_HEIGHT, 0, nullptr, &width);
        // The inverse of the conversion in PlaceLabels: 90 seconds return to x = 96.
        const float x = seconds * 32.0f / 30.0f;
        const float clip[4] = {x - 64, 0, x + 64, SCORE_CHART_BASE};
        const uint32_t color = LABEL_COLOR;
        // Centred on its tick, under the lowest value.
        return GrFontBuildModel(m_font, text, length, SCORE_LABEL_FONT_HEIGHT, {x - width / 2, 1, 0}, clip, &color, 0);
    }

    void BuildScenery(float x0, float start, float end)
    {
        // Both models cover one particular view, so they are replaced whenever the labels are
        // placed.
        IClose(&m_background);
        IClose(&m_grid);
        std::vector<ScoreLineVertex> v;
        std::vector<uint16_t> idx;
        IQuad(&v, &idx, x0, 0, x0 + m_width, m_height);
        m_background = IModel(v, idx, BACKGROUND_COLOR);
        // Emptied so that the grid model doesn't take in the background quad; the grid needs its
        // own model for its own colour.
        v.clear();
        idx.clear();
        // The lines use 255 as the top of the plot, so these heights mark values of about 64, 128
        // and 191.
        for (float q : {0.25f, 0.5f, 0.75f})
        {
            const float y = std::floor(SCORE_CHART_BASE + (m_height - SCORE_CHART_BASE) * q);
            // Dashes repeat every 8 units and start is a multiple of 32, so the pattern stays
            // fixed to the chart while it scrolls. At a width of 512 this is 68 dashes a line;
            // with the 17 ticks the grid has 221 quads, or 884 vertices, far below the 16-bit
            // index limit.
            for (float x = start; x < end; x += 2 * DASH)
                IQuad(&v, &idx, x, y, x + DASH, y + 1);
        }
        // Uses the same start, end and step as PlaceLabels, so each label gets a tick at its
        // centre.
        for (float x = start; x < end; x += LABEL_STEP)
            IQuad(&v, &idx, x, SCORE_CHART_BASE - TICK, x + 1, SCORE_CHART_BASE);
        m_grid = IModel(v, idx, GRID_COLOR);
    }

    uint32_t m_kind = 2;
    // The slice at the left edge of the view, set by the parent through SCORE_HISTORY_MSG_SCROLL.
    uint32_t m_first = 0;
    float m_width = CHART_WIDTH, m_height = CHART_HEIGHT;
    // True while m_lines is out of date. Whoever changes the kind, first slice, size or data sets
    // it, and BuildLines clears it.
    bool m_redraw = true;
    bool m_firstLayout = true;
    std::vector<uint32_t> m_teams;
    std::vector<bool> m_enabled;
    std::vector<HGrModel> m_lines;
    // Owns the label models, keyed by their time in seconds.
    ScoreLabelCache<HGrModel> m_labels;
    // The labels of the current view, as borrowed handles.
    std::vector<HGrModel> m_placed;
    HGrModel m_background, m_grid;
    HGrFont m_font;
};

// ---- The window -------------------------------------------------------------------------------

class CScoreChart : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned kinds = FrameCreate(m_frameId, 0, SCORE_CHART_CHILD_KIND, UiCtlDropListFrameProc, 0, u"ScoreDroplist");
        for (unsigned row = 0; row < SCORE_KINDS; ++row)
            CtlDropListAddItem(kinds, TextEncodeString(SCORE_KIND_TEXTS[row]), SCORE_KIND_ROWS[row]);
        // Turns the remembered kind back into its row, for example kind 0 into row 1. If no row
        // matches, nothing is sent.
        for (unsigned row = 0; row < SCORE_KINDS; ++row)
            if (SCORE_KIND_ROWS[row] == s_lastKind)
                FrameSendMsg(kinds, 95, row, 0);
        // The chart gets the same kind the list was just matched to, so the two agree from the
        // start.
        FrameCreate(m_frameId, FRAME_STYLE_VIEWPORT, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc, s_lastKind, u"History");
        const unsigned bar = FrameCreate(m_frameId, CTL_SCROLL_STYLE_HORIZONTAL, SCORE_CHART_CHILD_SCROLL, UiCtlScrollFrameProc, 0, u"Scrollbar");
        SetRange(bar);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        if (hdr.msgId != SCORE_CHART_MSG_TEAM)
            return false;
        *result = FrameSendMsg(FrameGetChild(m_frameId, SCORE_CHART_CHILD_HISTORY), SCORE_CHART_MSG_TEAM, wparam, lparam);
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        const unsigned chart = FrameGetChild(m_frameId, SCORE_CHART_CHILD_HISTORY);
        const unsigned bar = FrameGetChild(m_frameId, SCORE_CHART_CHILD_SCROLL);
        if (n.childCode == SCORE_CHART_CHILD_KIND && n.notifyId == 7)
        {
            const uintptr_t row = n.wparam;
            if (row < SCORE_KINDS)
            {
                // The row is translated to a kind before it is stored or sent: row 2 becomes kind
                // 1. Rows past the table are ignored.
                s_lastKind = SCORE_KIND_ROWS[row];
                FrameSendMsg(chart, SCORE_HISTORY_MSG_KIND, s_lastKind, 0);
            }
            return;
        }
        if (n.childCode == SCORE_CHART_CHILD_SCROLL)
        {
            bool moved = false;
            switch (n.notifyId)
            {
                case 7: moved = m_scroll.Move(SCROLL_LINE); break;
                // The enum is unsigned, so the negation wraps to 4294967281; converting it to the
                // int32_t parameter gives -15 again.
                case 8: moved = m_scroll.Move(-SCROLL_LINE); break;
                case 9: moved = m_scroll.Move(SCROLL_PAGE); break;
                case 10: moved = m_scroll.Move(-SCROLL_PAGE); break;
                case 11: moved = m_scroll.MoveTo((int32_t)n.wparam); break;
                default: return;
            }
            (void)moved;
            // Sent whether or not the position moved, so a bar that asked for a place beyond the
            // range gets the clamped one back.
            FrameSendMsg(bar, 92, (uintptr_t)m_scroll.position, 0);
            FrameSendMsg(chart, SCORE_HISTORY_MSG_SCROLL, (uintptr_t)m_scroll.position, 0);
            return;
        }
        if (n.childCode == SCORE_CHART_CHILD_HISTORY && n.notifyId == SCORE_HISTORY_NOTIFY_EXTENT)
        {
            const int32_t before = m_scroll.position;
            const int32_t oldMax = m_scroll.max;
            // A view at the end follows new slices, so the position can change here without any
            // scrolling by the user; the test below then passes it on.
            m_scroll.SetExtent((uint32_t)n.wparam);
            if (m_scroll.max != oldMax)
                SetRange(bar);
            if (m_scroll.position != before)
            {
                FrameSendMsg(bar, 92, (uintptr_t)m_scroll.position, 0);
                FrameSendMsg(chart, SCORE_HISTORY_MSG_SCROLL, (uintptr_t)m_scroll.position, 0);
            }
        }
    }

    // The kind list at the top left, the scroll bar along the bottom, the chart between them.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned kinds = FrameGetChild(m_frameId, SCORE_CHART_CHILD_KIND);
        const unsigned bar = FrameGetChild(m_frameId, SCORE_CHART_CHILD_SCROLL);
        const Vec2 k = FrameMeasure(kinds, {l.clientWidth, 0});
        // At least 160 wide, but no wider than the window.
        const float kw = std::min(l.clientWidth, std::max(k.x, 160.0f));
        // y grows upwards, so the top edge is at the client height and the bar sits at 0.
        FrameSetRect(kinds, {0, l.clientHeight - k.y}, {kw, k.y});
        const float b = FrameMeasure(bar, {l.clientWidth, 0}).y;
        FrameSetRect(bar, {0, 0}, {l.clientWidth, b});
        const float top = l.clientHeight - k.y - GAP;
        // With a client height of 316, a list 24 high and a bar 16 high, top is 288 and the chart
        // gets y = 20 and height 268. A window too low for all three leaves the chart a height of
        // 0 instead of a negative one.
        FrameSetRect(FrameGetChild(m_frameId, SCORE_CHART_CHILD_HISTORY), {0, b + GAP}, {l.clientWidth, std::max(0.0f, top - b - GAP)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {CHART_WIDTH, CHART_HEIGHT + 60}; }

private:
    void SetRange(unsigned bar)
    {
        // Passed by address and gone when this method returns, so it is valid just for the
        // duration of the send.
        CtlScrollRange range = {0, m_scroll.max};
        FrameSendMsg(bar, 93, (uintptr_t)&range, 0);
        FrameSendMsg(bar, 92, (uintptr_t)m_scroll.position, 0);
    }

    // The one record of the scroll state; the bar and the chart are sent its position and don't
    // set it directly.
    ScoreChartScroll m_scroll;
};

} // namespace

// Null brings back the client's own source. The pointer is kept, not the struct, so the caller
// must keep it alive while it is set. Open charts hold their team list until the next
// RebuildTeams.
void ScoreChartSetSource(const ScoreChartSource* source)
{
    s_source = source ? source : &s_clientSource;
}

void ScoreChartFormatLabel(uint32_t seconds, char16_t out[SCORE_LABEL_CHARS])
{
    char text[SCORE_LABEL_CHARS];
    // 3599 gives 59:59 and 3600 gives 1:00:00; the hours have no leading zero.
    if (seconds > 3599)
        snprintf(text, sizeof(text), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        snprintf(text, sizeof(text), "%02u:%02u", seconds / 60, seconds % 60);
    // snprintf ends the text within SCORE_LABEL_CHARS, so the copy and its terminator fit in out.
    // Digits and colons widen to char16_t unchanged.
    unsigned i = 0;
    for (; text[i]; ++i)
        out[i] = (char16_t)text[i];
    out[i] = 0;
}

// The result is the highest first slice the view may scroll to. A width of 512 shows 512 * 15 / 32
// = 240 slices, so 300 slices give 60, and 240 or fewer give 0.
uint32_t ScoreChartExtent(size_t slices, float width)
{
    // Negative widths are raised to zero first, because converting a negative double to size_t is
    // undefined.
    const size_t view = (size_t)std::max(0.0, std::floor((double)width * 15 / 32));
    return slices > view ? (uint32_t)std::min<size_t>(slices - view, CHAR_SCORE_SLICE_LIMIT) : 0;
}

bool ScoreChartScroll::SetExtent(uint32_t extent)
{
    const int32_t before = position;
    // Must be tested against the old max, before it is replaced. At position 100 of 100, a new
    // extent of 101 moves the view to 101; at position 40 it stays at 40, and an extent of 30
    // pulls it back to 30.
    const bool atEnd = position >= max;
    max = (int32_t)std::min<uint32_t>(extent, CHAR_SCORE_SLICE_LIMIT);
    position = atEnd ? max : std::clamp(position, 0, max);
    return position != before;
}

bool ScoreChartScroll::Move(int32_t delta)
{
    // Steps past either end stop there: position 10 moved by -15 becomes 0.
    return MoveTo(position + delta);
}

// Returns whether the position changed after clamping, so a move against the end of the range
// reports false.
bool ScoreChartScroll::MoveTo(int32_t to)
{
    const int32_t before = position;
    position = std::clamp(to, 0, max);
    return position != before;
}

// Builds a ribbon with a left and a right vertex for each slice, offset by SCORE_LINE_HALF from
// the value line, and two triangles between neighbouring slices. Both outputs are emptied first,
// so early returns leave them empty and IModel then makes no model.
void ScoreChartBuildLine(const uint32_t* values, size_t count, size_t first, size_t maxSlices, float height,
                         std::vector<ScoreLineVertex>* vertices, std::vector<uint16_t>* indices)
{
    vertices->clear();
    indices->clear();
    if (first >= count)
        return;
    // 16-bit indices: two vertices a slice.
    const size_t n = std::min({count - first, maxSlices, (size_t)0x7FFF});
    // A single point has no direction, and n - 1 is a divisor below.
    if (n < 2)
        return;
    const float scale = (height - SCORE_CHART_BASE) / 255;
    auto point = [&](size_t i) -> Vec2 {
        // Values above 255 are drawn at the top edge, not beyond it.
        const uint32_t v = std::min<uint32_t>(values[first + i], 255);
        // x counts from slice 0 of the whole history, not from the first shown one, to match the
        // projection in OnFrameRender3d.
        return {(float)(first + i) * SCORE_SLICE_STEP, SCORE_CHART_BASE + scale * (float)v};
    };
    // The unit normal (to the left of the direction) of the segment from a to b.
    auto normal = [](Vec2 a, Vec2 b) -> Vec2 {
        // Every call passes neighbouring slices, so dx is one SCORE_SLICE_STEP and len can't be
        // zero even where the values are equal.
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        return {-dy / len, dx / len};
    };
    vertices->reserve(2 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vec2 p = point(i);
        const float u = (float)i / (float)(n - 1);
        Vec2 left, right;
        // The ends touch one segment each and take its normal alone.
        if (i == 0 || i == n - 1)
        {
            const Vec2 nrm = i == 0 ? normal(p, point(1)) : normal(point(i - 1), p);
            left = {p.x + nrm.x * SCORE_LINE_HALF, p.y + nrm.y * SCORE_LINE_HALF};
            right = {p.x - nrm.x * SCORE_LINE_HALF, p.y - nrm.y * SCORE_LINE_HALF};
        }
        else
        {
            const Vec2 a = point(i - 1), b = point(i + 1);
            const Vec2 n0 = normal(a, p), n1 = normal(p, b);
            const float step0 = p.y - a.y, step1 = b.y - p.y;
            // At a slight bend the two offset edges almost coincide, so the normal of the outgoing
            // segment serves for both sides.
            if (std::fabs(step1 - step0) < SCORE_SLICE_STEP)
            {
                left = {p.x + n1.x * SCORE_LINE_HALF, p.y + n1.y * SCORE_LINE_HALF};
                right = {p.x - n1.x * SCORE_LINE_HALF, p.y - n1.y * SCORE_LINE_HALF};
            }
            else
            {
                // Each side: where the offset edge of the first segment meets that of the
                // second, the parameter along the first clamped to its length.
                auto meet = [&](float side) -> Vec2 {
                    const Vec2 s0 = {a.x + n0.x * side, a.y + n0.y * side};
                    const Vec2 d0 = {p.x - a.x, p.y - a.y};
                    const Vec2 s1 = {p.x + n1.x * side, p.y + n1.y * side};
                    const Vec2 d1 = {b.x - p.x, b.y - p.y};
                    // Both segments have the same dx, so this equals dx * (step1 - step0); it
                    // tends to zero as the segments become parallel, where no meeting point
                    // exists.
                    const float den = d0.x * d1.y - d0.y * d1.x;
                    float t = 1;
                    if (std::fabs(den) > 1e-6f)
                        t = ((s1.x - s0.x) * d1.y - (s1.y - s0.y) * d1.x) / den;
                    // Stops the outer side of a sharp peak from shooting out in a spike. For a =
                    // (0, 0), p = (10, 10), b = (20, 0) and an offset of 1.414, the outer side
                    // gets t = 1.1, is cut to 1 and ends at (9, 11); the inner side gets t = 0.9
                    // and meets at (10, 8).
                    t = std::clamp(t, 0.0f, 1.0f);
                    return {s0.x + d0.x * t, s0.y + d0.y * t};
                };
                left = meet(SCORE_LINE_HALF);
                right = meet(-SCORE_LINE_HALF);
            }
        }
        // The pair must be pushed left then right for every slice, since the index loop expects
        // slice i at vertices 2i and 2i + 1.
        vertices->push_back({left.x, left.y, 0, u, 0});
        vertices->push_back({right.x, right.y, 0, u, 1});
    }
    indices->reserve(6 * (n - 1));
    for (size_t i = 0; i + 1 < n; ++i)
    {
        // For i = 1 the triangles are 2, 3, 4 and 4, 3, 5, sharing the edge between 3 and 4.
        const uint16_t a = (uint16_t)(2 * i), b = (uint16_t)(a + 1), c = (uint16_t)(a + 2), d = (uint16_t)(a + 3);
        indices->insert(indices->end(), {a, b, c, c, b, d});
    }
}

uint32_t ScoreChartLastKind()
{
    return s_lastKind;
}

void ScoreChartSetLastKindForTests(uint32_t kind)
{
    // Stored unchecked: with a kind outside the table, a new window matches no list row and its
    // chart falls back to kind 2.
    s_lastKind = kind;
}

// CScoreChart passes this procedure to FrameCreate for its chart child, with the kind as the
// create parameter.
uintptr_t ScoreHistoryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CScoreHistory>(hdr, wparam, lparam);
}

uintptr_t ScoreChartProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CScoreChart>(hdr, wparam, lparam);
}
