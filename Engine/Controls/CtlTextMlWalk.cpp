// The marked-up text's layout walk: runs of text between tags laid out from a pen inside a zone
// that indentation and floating images narrow, tags applied from a stack of open tags, images
// and bullets placed, and the rest of the text cut when it no longer fits.
#include "Engine/Controls/CtlTextMlLocal.h"

#include "Engine/Controls/CtlImage.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

namespace
{

// The highest kind a closing tag can name is taken to be CTLTEXTML_TAG_S, and m_ignored is indexed
// by kind. A paired tag numbered above it needs this raised, or the counts are indexed past their
// end.
constexpr unsigned TAG_KINDS = CTLTEXTML_TAG_S + 1;
// Width of one indentation level, in heights of the frame's base line: with a base line of 16, two
// levels move the text 96 to the right.
constexpr float INDENT_LINES = 3;
constexpr uint32_t FILE_IMAGE_TEXTURE_FLAGS = 48;

// The empty bounds: uniting them with a rectangle gives that rectangle. Callers tell that nothing
// was added by x0 being greater than x1.
Rect IInverted()
{
    return {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void IUnite(Rect* bounds, const Rect& r)
{
    // Written as a negated test so that an edge that is not a number is refused along with an
    // inverted rectangle. A rectangle of zero width passes, which LineBreak depends on.
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
        return;
    *bounds = {std::min(bounds->x0, r.x0), std::min(bounds->y0, r.y0), std::max(bounds->x1, r.x1),
               std::max(bounds->y1, r.y1)};
}

// The tags that stay open until a closing tag and so take a slot of the stack. Tags that act once,
// such as breaks and images, must never get there.
bool IIsPaired(int32_t tag)
{
    switch (tag)
    {
        case CTLTEXTML_TAG_A:
        case CTLTEXTML_TAG_B:
        case CTLTEXTML_TAG_C:
        case CTLTEXTML_TAG_FONT:
        case CTLTEXTML_TAG_INDENT:
        case CTLTEXTML_TAG_LI:
        case CTLTEXTML_TAG_U:
        case CTLTEXTML_TAG_S:
            return true;
        default:
            return false;
    }
}

// Adds 30 to each of the three low bytes, stopping at 255 so that no carry spills into the next
// one, and keeps the top byte: 0xFF10F0C0 becomes 0xFF2EFFDE.
uint32_t IBrighter(uint32_t argb)
{
    uint32_t out = argb & 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= std::min(((argb >> shift) & 0xFFu) + 30u, 255u) << shift;
    return out;
}

// An opening tag is kept with all its parameters, because Rebuild applies it again whenever any
// tag opens or closes.
struct IOpenTag
{
    int32_t tag;
    uint32_t instance; // of an anchor
    CtlTextMlTagParams params;
};

// A slot of the open-tag stack, left unset until a tag fills it: a walk runs several times per
// text, and zeroing every slot's parameters (some 330 bytes each) cost more than the walk itself.
union IOpenSlot
{
    // The empty body leaves the slot's bytes unset, so a slot may be read only below m_depth,
    // after Tag has assigned it.
    IOpenSlot() {}
    IOpenTag open;
};
// Slots are assigned while unset and shifted down when a tag closes. Both are plain byte copies
// only as long as the type stays trivially copyable.
static_assert(std::is_trivially_copyable_v<IOpenTag>);

// A left or right aligned image that narrows the zone beside it. A nonzero textFlow gives the
// width back to the text below the image; zero keeps the edge pushed in after the float is
// dropped.
struct IFloat
{
    Rect rect;
    bool left;
    uint32_t textFlow;
};

// One pass over one text. Y grows upward, so going down a line subtracts. The pen's row is at
// m_lineTop + m_pen.y, and code that moves m_lineTop has to fold the pen's y into it or reset the
// pen.
class IWalk
{
public:
    IWalk(const CtlTextMlWalkSource& source, const char16_t* text, const Rect& rect,
          CtlTextMlWalker* walker)
        : m_source(source), m_text(text), m_end(text + StrLen(text)), m_layout(rect),
          m_walker(walker)
    {
        // The state and the base line come before LineHeightOf, which reads both. The zone starts
        // as the whole rectangle, since no float has narrowed it yet.
        m_state = *source.base;
        m_baseLine = FrameGetTextHeight(source.frameId);
        m_lineHeight = LineHeightOf(m_state);
        m_lineTop = rect.y1;
        m_zoneBottom = rect.y0;
        m_floatLeft = rect.x0;
        m_floatRight = rect.x1;
    }

    Rect Run();

private:
    float LineHeightOf(const CtlTextMlState& state) const
    {
        // A negative style stands for the frame's own text height, so m_baseLine must already be
        // set.
        return state.textStyle < 0 ? m_baseLine : FrameTextStyleGetHeight(state.textStyle);
    }
    // Distance from one row to the next inside a run: the line height and 2 more, so 18 for a
    // height of 16.
    float Advance() const { return m_lineHeight + 2; }
    float ZoneLeft() const
    {
        // The indentation is counted in base lines, not in the current line height, so a font tag
        // does not shift it. Indentation and floats do not add up, the larger wins: 96 of
        // indentation beside a float that ends at 120 gives 120.
        const float indented = m_layout.x0 + INDENT_LINES * m_baseLine * (float)m_state.indentLevel;
        // Held at the right edge, so deep indentation gives a zone of zero width and not a
        // negative one. PlaceText then hands no text to the walker.
        return std::min(std::max(indented, m_floatLeft), ZoneRight());
    }
    float ZoneRight() const { return std::max(m_floatRight, m_layout.x0); }

    void PlaceText(const char16_t* text, unsigned count);
    bool RevisitFloats();
    void RecomputeZone();
    void LineBreak(float lines);
    void Tag(const char16_t** cursor);
    void Rebuild();
    void Image(const CtlTextMlTagParams& params, const char16_t* tagStart);
    void Bullet(const CtlTextMlTagParams& params);
    HGrMaterial FileMaterial(uint32_t fileId);

    const CtlTextMlWalkSource& m_source;
    const char16_t* m_text;
    const char16_t* m_end;
    Rect m_layout;
    CtlTextMlWalker* m_walker;

    // The base state with the open tags applied. Rebuild replaces it whole, so a change made
    // directly here is lost at the next paired tag.
    CtlTextMlState m_state;
    IOpenSlot m_open[CTLTEXTML_MAX_OPEN_TAGS];
    unsigned m_depth = 0;
    // Openings refused per kind while the stack was full. Their closing tags are used up against
    // these counts and do not close an outer tag.
    unsigned m_ignored[TAG_KINDS] = {};
    bool m_reportedDepth = false;
    uint32_t m_anchors = 0;  // "<a" tags met
    uint32_t m_instance = 0; // of the innermost open anchor

    float m_baseLine = 0;
    float m_lineHeight = 0;
    // The y the pen is measured from. After a run of several rows it is still the top of the first
    // one, and m_pen.y is negative.
    float m_lineTop = 0;
    // Where the present zone ends: the layout's bottom, or the bottom of the float that ends
    // first.
    float m_zoneBottom = 0;
    float m_floatLeft = 0, m_floatRight = 0;              // edges pushed in by floats
    // RecomputeZone starts from these edges, so a float without text flow goes on narrowing the
    // text after it has left m_floats.
    float m_stuckLeft = -FLT_MAX, m_stuckRight = FLT_MAX; // by dropped floats that keep them
    Vec2 m_pen = {0, 0};
    TArray<IFloat> m_floats{8};
    Rect m_bounds = IInverted();
    bool m_anyText = false;
    bool m_stopped = false;
    // Characters to show as they stand, set by a quote tag and used up by Run in its next round.
    size_t m_quote = 0;
};

// Walks until the text ends or PlaceText stops it; after a stop, later tags and images are not
// handled either. The bounds come back inverted when nothing was placed.
Rect IWalk::Run()
{
    const char16_t* p = m_text;
    while (p < m_end && !m_stopped)
    {
        // Tested before the search for a tag, so a '<' among the quoted characters is plain text:
        // a quote of 5 before "<b>abc" shows "<b>ab".
        if (m_quote)
        {
            const size_t n = std::min(m_quote, (size_t)(m_end - p));
            m_quote = 0;
            PlaceText(p, (unsigned)n);
            p += n;
            continue;
        }
        if (*p != u'<')
        {
            const char16_t* start = p;
            while (p < m_end && *p != u'<')
                ++p;
            PlaceText(start, (unsigned)(p - start));
            continue;
        }
        Tag(&p);
    }
    return m_bounds;
}

void IWalk::RecomputeZone()
{
    // The zone is always worked out afresh from the layout, the stuck edges and the floats still
    // held. In a layout from 0 to 300, a left float that ends at 64 and a right one that starts at
    // 250 leave 64 to 250.
    float left = std::max(m_layout.x0, m_stuckLeft);
    float right = std::min(m_layout.x1, m_stuckRight);
    float bottom = m_layout.y0;
    for (const IFloat& f : m_floats)
    {
        if (f.left)
            left = std::max(left, f.rect.x1);
        else
            right = std::min(right, f.rect.x0);
        // The greatest y0 belongs to the float that ends first. With bottoms at 120 and 80 the
        // zone reaches down to 120, and to 80 once the first float is dropped.
        bottom = std::max(bottom, f.rect.y0);
    }
    m_floatLeft = left;
    m_floatRight = std::max(right, m_layout.x0);
    m_zoneBottom = bottom;
}

// Drops every float whose bottom the zone's bottom has reached: true when one was dropped.
bool IWalk::RevisitFloats()
{
    bool dropped = false;
    // Taken before the loop, because dropping a float with text flow moves m_lineTop and resets
    // the pen.
    const float penLine = m_lineTop + m_pen.y;
    // Going backward lets DeleteOrdered close the gap without an entry being passed over.
    for (unsigned i = m_floats.Count(); i-- > 0;)
    {
        // A copy, since the entry is deleted before its rectangle is used.
        const IFloat f = m_floats[i];
        // The zone's bottom stays as it was for the whole loop, so floats that end at the same
        // height go together. A float that reaches below the layout's bottom stays, as the zone's
        // bottom never lies lower than the layout's.
        if (f.rect.y0 < m_zoneBottom)
            continue;
        m_floats.DeleteOrdered(i);
        dropped = true;
        // A line already begun is left first, then the text moves down to the float's bottom if it
        // is still above it. With the pen's row at 130, an advance of 18 and the float's bottom at
        // 120, a begun line goes on at 112 and an empty one at 120.
        if (f.textFlow)
        {
            // The text goes on below the float, across the width it gave back.
            m_lineTop = std::min(m_pen.x > 0 ? penLine - Advance() : penLine, f.rect.y0);
            m_pen = {0, 0};
        }
        else if (f.left)
            m_stuckLeft = std::max(m_stuckLeft, f.rect.x1);
        else
            m_stuckRight = std::min(m_stuckRight, f.rect.x0);
    }
    if (dropped)
        RecomputeZone();
    return dropped;
}

// Gives the walker as much of the text as the zone holds, then tries the rest again each time a
// dropped float changes the zone. Every retry uses up at least one float, so the loop ends.
void IWalk::PlaceText(const char16_t* text, unsigned count)
{
    if (!count)
        return;
    // Skipped anchor text takes no room: pen, bounds and floats stay as they were.
    if (m_state.inAnchor && m_walker->SkipsAnchors())
        return;
    const float advance = Advance();
    while (count && !m_stopped)
    {
        const float penTop = m_lineTop + m_pen.y;
        const float left = ZoneLeft(), right = ZoneRight();
        // Whole line advances down to the zone's bottom; a last line that fits partly counts.
        const float rows = penTop > m_zoneBottom ? std::ceil((penTop - m_zoneBottom) / advance) : 0;
        // The answer for a zone without rows or width: no characters and an unmoved pen, which
        // leads straight to the floats below.
        CtlTextMlPlaced placed = {0, m_pen, IInverted()};
        // The top is m_lineTop and not the pen's row, because the pen is measured from it. With
        // the pen's row at 100, the zone's bottom at 50 and an advance of 18, three rows fit and
        // the bottom edge is 46.
        const Rect rect = {left, penTop - rows * advance, right, m_lineTop};
        if (rows > 0 && right > left)
        {
            const CtlTextMlRun run = {text,      count,
                                      rect,      m_pen,
                                      &m_state,  m_source.noWrap ? FRAME_TEXT_SINGLE_LINE : 0u,
                                      m_instance};
            placed = m_walker->Run(run);
            // Keeps the subtraction from count below from wrapping around if the walker reports
            // more than it was given.
            placed.chars = std::min(placed.chars, count);
        }
        if (placed.chars)
        {
            m_anyText = true;
            IUnite(&m_bounds, placed.bounds);
            m_pen = placed.pen;
            // After a newline the pen's row becomes the new origin, one advance lower: line top
            // 100, pen y -18 and an advance of 18 give 64.
            if (text[placed.chars - 1] == u'\n')
            {
                m_lineTop += m_pen.y - advance;
                m_pen = {0, 0};
            }
        }
        text += placed.chars;
        count -= placed.chars;
        // True when the placed text reaches a full line height or more under the zone's bottom, so
        // 34 or lower for a bottom of 50 and a height of 16. The floats are then revisited even if
        // no text is left, and the next run starts in the changed zone.
        const bool below =
            placed.chars && placed.bounds.y0 <= m_zoneBottom - m_lineHeight && m_floats.Count();
        const bool dropped = (count || below) && m_floats.Count() && RevisitFloats();
        if (!count)
            return;
        if (dropped)
            continue;
        // Not everything fits and nothing more can be freed: the rest is not shown.
        m_stopped = true;
    }
}

// The measured height grows by the break's line advances even where no text follows.
void IWalk::LineBreak(float lines)
{
    const float penLine = m_lineTop + m_pen.y;
    // The line top moves by line heights while the bounds grow by advances. For a height of 16, a
    // break of 1.5 lines moves the text by 24 and the bounds by 27, before snapping.
    const float height = lines == 1 ? m_lineHeight : FrameSnapToPixel(lines * m_lineHeight);
    const float grown = lines == 1 ? Advance() : FrameSnapToPixel(lines * Advance());
    // A strip of zero width at the left edge of what is already placed makes the bounds taller
    // without making them wider.
    const float x = m_bounds.x0 <= m_bounds.x1 ? m_bounds.x0 : m_layout.x0;
    IUnite(&m_bounds, {x, penLine - grown, x, penLine});
    m_lineTop = penLine - height;
    m_pen = {0, 0};
}

void IWalk::Rebuild()
{
    const CtlTextMlState& base = *m_source.base;
    // Starts from the base and applies the open tags from the outermost in, so the inner one wins.
    // Closing a tag needs no undo: once its slot is gone, an outer color or font shows again by
    // itself.
    CtlTextMlState state = base;
    uint32_t instance = 0;
    for (unsigned i = 0; i < m_depth; ++i)
    {
        const IOpenTag& open = m_open[i].open;
        const CtlTextMlTagParams& params = open.params;
        switch (open.tag)
        {
            case CTLTEXTML_TAG_A:
                state.inAnchor = 1;
                instance = open.instance;
                state.anchorId = params.Has(CTLTEXTML_PARAM_VALUE) ? params.value : 0xFFFFFFFFu;
                if (params.Has(CTLTEXTML_PARAM_COLOR))
                {
                    // A color also sets a brighter hover color. The hover parameter is read
                    // afterwards, so an explicit one replaces it.
                    state.anchorColor = params.color;
                    state.anchorHoverColor = IBrighter(params.color);
                }
                if (params.Has(CTLTEXTML_PARAM_HOVER_COLOR))
                    state.anchorHoverColor = params.hoverColor;
                if (params.Has(CTLTEXTML_PARAM_TEXT))
                    StrCopy(state.anchorText, params.text, CTLTEXTML_TEXT_CHARS);
                else
                    state.anchorText[0] = 0;
                break;
            case CTLTEXTML_TAG_B:
                state.textEffects |= 0x01;
                break;
            case CTLTEXTML_TAG_U:
                state.textEffects |= 0x100;
                break;
            case CTLTEXTML_TAG_S:
                state.textEffects |= 0x80;
                break;
            case CTLTEXTML_TAG_C:
                if (params.Has(CTLTEXTML_PARAM_VALUE))
                    state.textColor = params.value;
                break;
            case CTLTEXTML_TAG_FONT:
                if (params.Has(CTLTEXTML_PARAM_VALUE))
                    state.textStyle = (int32_t)params.value;
                break;
            case CTLTEXTML_TAG_INDENT:
            case CTLTEXTML_TAG_LI:
                ++state.indentLevel;
                break;
            default:
                break;
        }
    }
    m_state = state;
    m_instance = instance;
    const float height = LineHeightOf(state);
    // Runs that share rows must have one line height, so a change starts a new line, on opening
    // and on closing a tag alike.
    if (height != m_lineHeight)
    {
        // The text goes on on a new line of the new height.
        const float penLine = m_lineTop + m_pen.y;
        // Steps down by the old height, so m_lineHeight may be replaced only after this. At the
        // start of a line there is no step, and no empty row appears.
        m_lineTop = m_pen.x > 0 ? penLine - m_lineHeight : penLine;
        m_pen = {0, 0};
        m_lineHeight = height;
    }
}

// Handles the one tag at the cursor and leaves the cursor behind it, so Run gets further each
// round even when the tag is refused.
void IWalk::Tag(const char16_t** cursor)
{
    const char16_t* tagStart = *cursor;
    const char16_t* p = tagStart;
    int32_t tag;
    const bool report = m_source.report;
    if (!CtlTextMlMatchTag(&p, &tag))
    {
        if (report)
            CtlTextMlReportError(
                u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".",
                tagStart);
        // An unknown tag is dropped up to its '>' and not shown as text. Without a '>' the rest of
        // the text goes with it.
        while (p < m_end && *p != u'>')
            ++p;
        *cursor = p < m_end ? p + 1 : p;
        return;
    }
    CtlTextMlTagParams params;
    CtlTextMlParseSeries(&p, tagStart, &params, report);
    *cursor = p;

    switch (tag)
    {
        case CTLTEXTML_TAG_BR:
            LineBreak(1);
            return;
        case CTLTEXTML_TAG_BRX:
            LineBreak(1.5f);
            return;
        case CTLTEXTML_TAG_P:
            LineBreak(2);
            return;
        case CTLTEXTML_TAG_QUOTE:
            // Without a count the quote takes all that is left of the text; a count beyond the end
            // is cut to it.
            m_quote = params.Has(CTLTEXTML_PARAM_VALUE) ? params.value : (size_t)(m_end - p);
            m_quote = std::min(m_quote, (size_t)(m_end - p));
            return;
        case CTLTEXTML_TAG_IMG:
            Image(params, tagStart);
            return;
        default:
            break;
    }

    if (tag >= CTLTEXTML_TAG_CLOSE)
    {
        const int32_t kind = tag - CTLTEXTML_TAG_CLOSE;
        // The refused openings are the innermost ones, so their closings come first. With a full
        // stack, a further bold tag is only counted, and the next closing one cancels that count
        // while the outer bold stays open.
        if (m_ignored[kind])
        {
            --m_ignored[kind];
            return;
        }
        // Searched from the innermost out, so a tag may close before others opened inside it;
        // those stay open. A closing tag without an open partner does nothing.
        for (unsigned i = m_depth; i-- > 0;)
            if (m_open[i].open.tag == kind)
            {
                std::move(m_open + i + 1, m_open + m_depth, m_open + i);
                --m_depth;
                Rebuild();
                return;
            }
        return;
    }

    ASSERT(IIsPaired(tag));
    if (m_depth == CTLTEXTML_MAX_OPEN_TAGS)
    {
        ++m_ignored[tag];
        if (report && !m_reportedDepth)
            CtlTextMlReportError(u"CtlTextMl::Markup() ERROR: More than %u tags are open; the "
                                 u"deeper ones are ignored. Context: \"%s\".",
                                 CTLTEXTML_MAX_OPEN_TAGS, tagStart);
        m_reportedDepth = true;
        return;
    }
    if (tag == CTLTEXTML_TAG_LI)
    {
        // The break comes before the tag is pushed, so the line it ends still has the old state.
        // The bullet comes after Rebuild, because its place depends on the new indentation.
        LineBreak(1);
        m_open[m_depth++].open = {tag, 0, params};
        Rebuild();
        Bullet(params);
        return;
    }
    // Anchors are numbered from 1 in the order they are met, so walks over the same text give an
    // anchor the same instance; 0 means none.
    m_open[m_depth++].open = {tag, tag == CTLTEXTML_TAG_A ? ++m_anchors : 0u, params};
    Rebuild();
}

HGrMaterial IWalk::FileMaterial(uint32_t fileId)
{
    TArray<uint32_t>& ids = *m_source.fileIds;
    // The two arrays belong to the source and run in parallel, index for index. They outlast this
    // walk, so a later one finds the material without loading the file again.
    for (unsigned i = 0; i < ids.Count(); ++i)
        if (ids[i] == fileId)
            return (*m_source.fileMaterials)[i];
    // A failure is not remembered: the same id is looked up again the next time a walk meets it.
    if (!fileId || !FileIdExists(HArchive(), fileId, 0))
        return HGrMaterial();
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    const HGrTexture texture = GrTextureCreateFromFile(name, FILE_IMAGE_TEXTURE_FLAGS);
    if (!texture)
        return HGrMaterial();
    const HGrMaterial material = CtlImgMaterialFromTexture(texture);
    HandleClose(texture);
    ids.Add(fileId);
    m_source.fileMaterials->Add(material);
    return material;
}

// Each refusal returns before the pen, the bounds or the floats are touched, so a faulty image tag
// takes no room in the layout.
void IWalk::Image(const CtlTextMlTagParams& params, const char16_t* tagStart)
{
    const bool report = m_source.report;
    HGrMaterial material;
    if (params.Has(CTLTEXTML_PARAM_VALUE))
    {
        if (params.Has(CTLTEXTML_PARAM_FILE_ID) && report)
            CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to "
                                 u"specify both an image index and a file ID. Only one will be "
                                 u"used. Context: \"%s\".",
                                 tagStart);
        const unsigned count = m_source.images->Count();
        if (params.value >= count)
        {
            if (report)
                CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() ERROR: The image index of an "
                                     u"image tag is %u, but only %u image filenames have been "
                                     u"specified (max image index = %u). Context: \"%s\".",
                                     params.value, count, count ? count - 1 : 0u, tagStart);
            return;
        }
        material = (*m_source.images)[params.value];
    }
    else if (params.Has(CTLTEXTML_PARAM_FILE_ID))
    {
        material = FileMaterial(params.fileId);
        if (!material)
        {
            if (report)
                CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() ERROR: The image file "
                                     u"specified using file ID %u does not exist in this client's "
                                     u"archive. Context: \"%s\".",
                                     params.fileId, tagStart);
            return;
        }
    }
    else
    {
        if (report)
            CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or "
                                 u"file ID of an image tag must be specified. Examples: \"img=3\" "
                                 u"or \"img fileId=1337\". Context: \"%s\".",
                                 tagStart);
        return;
    }
    if (params.Has(CTLTEXTML_PARAM_VIEW_SIZE) && !params.Has(CTLTEXTML_PARAM_ART_SIZE) && report)
        CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to "
                             u"specify a view size without also specifying the artwork size. "
                             u"Context: \"%s\".",
                             tagStart);
    if (!params.Has(CTLTEXTML_PARAM_SIZE))
    {
        if (report)
            CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an "
                                 u"image tag must be specified. Example: \"size=(32,32)\" "
                                 u"Context: \"%s\".",
                                 tagStart);
        return;
    }
    const Vec2 size = params.size;
    // The defaults show the whole picture: view and artwork both equal the placed size, which
    // gives an extent of 1 and an origin of 0.
    const Vec2 art = params.Has(CTLTEXTML_PARAM_ART_SIZE) ? params.artSize : size;
    const Vec2 viewPos = params.Has(CTLTEXTML_PARAM_VIEW_POS) ? params.viewPos : Vec2{0, 0};
    const Vec2 viewSize = params.Has(CTLTEXTML_PARAM_VIEW_SIZE) ? params.viewSize : size;
    // The artwork size is divided by further down, so zero must not pass. The negated form also
    // refuses values that are not numbers.
    if (!(size.x > 0 && size.y > 0 && art.x > 0 && art.y > 0 && viewSize.x > 0 && viewSize.y > 0))
    {
        if (report)
            CtlTextMlReportError(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must "
                                 u"have dimensions greater than zero. Context: \"%s\".",
                                 tagStart);
        return;
    }

    // An image starts on a row of its own: one advance lower if text already stands in the pen's
    // row, otherwise at that row.
    if (m_anyText && m_pen.x > 0)
        m_lineTop += m_pen.y - Advance();
    else
        m_lineTop += m_pen.y;
    m_pen = {0, 0};
    const uint32_t halign =
        params.Has(CTLTEXTML_PARAM_HALIGN) ? params.halign : (uint32_t)CTLTEXTML_ALIGN_LEFT;
    const float left = ZoneLeft(), right = ZoneRight();
    float x = left;
    if (halign == CTLTEXTML_ALIGN_CENTER)
        x = (left + right) / 2 - size.x / 2;
    else if (halign == CTLTEXTML_ALIGN_RIGHT)
        x = right - size.x;
    const Rect rect = {x, m_lineTop - size.y, x + size.x, m_lineTop};
    // The bounds grow even when the walker makes no children, so a walk that only measures gets
    // the same size as one that builds.
    IUnite(&m_bounds, rect);
    if (m_walker->MakesChildren())
        m_walker->Image({rect,
                         material,
                         {viewSize.x / art.x, viewSize.y / art.y},
                         {viewPos.x / art.x, viewPos.y / art.y},
                         size,
                         m_state.inAnchor != 0,
                         m_state.anchorId});
    // A centered image leaves no room beside it, so the text goes on below. The others become
    // floats with text next to them, unless the tag asks to consume the height.
    if (halign == CTLTEXTML_ALIGN_CENTER)
        m_lineTop = rect.y0;
    else
    {
        const uint32_t flow = params.Has(CTLTEXTML_PARAM_TEXT_FLOW) ? params.textFlow : 1u;
        m_floats.Add({rect, halign == CTLTEXTML_ALIGN_LEFT, flow});
        RecomputeZone();
        if (params.Has(CTLTEXTML_PARAM_CONSUME_V) && params.consumeV)
            m_lineTop = rect.y0;
    }
}

void IWalk::Bullet(const CtlTextMlTagParams& params)
{
    if (!m_walker->MakesChildren())
        return;
    Vec2 art, viewPos, size, offset;
    const HGrMaterial material = CtlTextMlBulletGet(&art, &viewPos, &size, &offset);
    if (!material)
        return;
    const Vec2 placed = params.Has(CTLTEXTML_PARAM_SIZE) ? params.size : size;
    if (!(placed.x > 0 && placed.y > 0))
        return;
    // The bullet hangs in the indentation and moves neither pen nor bounds. With a base line of 16
    // and one level from 0, the text starts at 48 and the bullet ends at 40, before its offset.
    const float right = ZoneLeft() - m_baseLine / 2 + offset.x;
    const float top = m_lineTop + offset.y;
    // Taken from the bullet's own size even if the tag gives another one, so a size parameter
    // scales the picture and does not crop it. Without an artwork size the whole texture is used.
    const Vec2 extent = art.x > 0 && art.y > 0 ? Vec2{size.x / art.x, size.y / art.y} : Vec2{1, 1};
    const Vec2 origin =
        art.x > 0 && art.y > 0 ? Vec2{viewPos.x / art.x, viewPos.y / art.y} : Vec2{0, 0};
    m_walker->Image({{right - placed.x, top - placed.y, right, top},
                     material,
                     extent,
                     origin,
                     placed,
                     m_state.inAnchor != 0,
                     m_state.anchorId});
}

} // namespace

// The walk lives only for this call, and the walker receives the runs and images while it lasts.
// The result is inverted if nothing was placed.
Rect CtlTextMlMarkup(const CtlTextMlWalkSource& source, const char16_t* text, const Rect& rect,
                     CtlTextMlWalker* walker)
{
    ASSERT_TEXT(text, "text");
    IWalk walk(source, text, rect, walker);
    return walk.Run();
}

CtlTextMlPlaced CtlTextMlPlaceRun(unsigned frameId, const CtlTextMlRun& run, bool draw,
                                  TArray<FrameTextLine>* lines)
{
    const CtlTextMlState& state = *run.state;
    CtlTextMlPlaced placed = {0, run.pen, IInverted()};
    // The frame call writes its results through these pointers, straight into the value returned
    // here; the lines are asked for only if the caller has an array for them.
    FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS |
                                  FRAME_TEXT_PARAM_PEN | (lines ? FRAME_TEXT_PARAM_LINES : 0u),
                              &placed.bounds, &placed.chars, lines, &placed.pen};
    // In an anchor its own effects and color replace those of the text, they are not combined: a
    // bold or color tag around or inside it does not change how it looks.
    const uint32_t effects = state.inAnchor ? state.anchorEffects : state.textEffects;
    const uint32_t color = state.inAnchor ? state.anchorColor : state.textColor;
    // Both branches pass the same text, rectangle, format and style, so a measured run breaks
    // where the drawn one does. Keep them alike when changing either.
    if (draw)
        FrameDrawText(frameId, run.text, run.count, run.rect, run.format, state.textStyle, effects,
                      color, &params, nullptr, FRAME_CONTENT_TEXT_LAYER);
    else
        FrameLayoutText(frameId, run.text, run.count, run.rect, run.format, state.textStyle,
                        effects, color, &params, nullptr);
    return placed;
}
