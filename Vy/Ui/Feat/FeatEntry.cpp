// A feat board line and its tooltip.
#include "Vy/Ui/Feat/Feat.h"
#include "Vy/Ui/Feat/FeatLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <algorithm>

namespace
{

enum : uint32_t
{
    ENTRY_TEXT_STYLES = 0x84300,
    DETAIL_TEXT_STYLES = 0x80300,
    ENTRY_TEXT_COLOR = 0xFFF0F0F0,
    TEXT_PLACE = 27505,
    TEXT_NUMBER = 4,
    TEXT_DETAIL_CAPTION = 34034,
    TEXT_DETAIL_NAME = 8,
    SHADE_LAYER = 0,
    // Zero-based ranks 0 to 2 get a medal icon in place of the written place, and the icon list
    // holds this many images.
    MEDALS = 3,
    // One more than MEDALS, because the tooltip shows a last picture that all the later ranks
    // share.
    MEDAL_PICTURES = 4,
};
constexpr ConstArchiveName kIconArt = {{0xf588, 0x0102, 0, 0}};
constexpr ConstArchiveName kMedalArt = {{0xf58a, 0x0102, 0, 0}};
// Columns of a line from left to right: 44 for the place, a gap of 4, 90 for the score and another
// gap of 4, so the name starts at 142. OnFrameMeasure and OnFrameLayout both add up these
// constants and must change together.
constexpr float PLACE_WIDTH = 44, PLACE_INNER = 40, GAP = 4, SCORE_WIDTH = 90, LINE_STYLE = 9;
constexpr float MEDAL_WIDTH = 64, MEDAL_HEIGHT = 96, DETAIL_MIN_WIDTH = 224, NAME_GAP = 9, BULLET = 7,
                BULLET_AFTER = 2;

// Shared by all the lines. FeatEntryProc fills it on class init and empties it on class shutdown,
// so it is null outside that span.
HFrameImageList s_iconImageList;
HFrameImageList s_medalImageList;

// Clearing the handle after the close lets a later class init pass its assertion that the list is
// unset. A list that is already null is left alone.
void ICloseList(HFrameImageList* list)
{
    if (*list)
        HandleClose(*list);
    *list = HFrameImageList();
}

const MissionFeat* IRecord(uintptr_t createParam)
{
    ASSERT_TEXT(createParam, "msg.createParam");
    return (const MissionFeat*)createParam;
}

// Makes a text child with its style and colour but no text yet; the caller sets the text on the
// returned frame id. Passing another proc changes how the child answers messages, as the tooltip's
// names do for their margins.
unsigned IText(unsigned parent, uint32_t styles, uint32_t code, int32_t style, FrameProc proc = CtlTextProc)
{
    const unsigned text = FrameCreate(parent, styles, code, proc, 0, nullptr);
    FrameSetTextStyle(text, style);
    FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, ENTRY_TEXT_COLOR, 0);
    return text;
}

// One line of the board. The children are made once, on creation, and found again by child code
// when measuring and placing, so a line has either a medal or a place text and the other lookup
// comes back empty. The rank kept in m_rank decides text style, shading and medal size.
class CFeatEntry : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const MissionFeat& feat = *IRecord(createParam);
        // Zero-based: the place text below adds 1, so index 3 is the first to be written out, as
        // place 4.
        m_rank = feat.index;
        const int32_t style = FeatEntryTextStyle(m_rank);
        if (m_rank < MEDALS)
        {
            const CtlImageListRec image = {s_iconImageList, m_rank};
            FrameCreate(m_frameId, 0, FEAT_ENTRY_CHILD_MEDAL, CtlImageListProc, s_iconImageList ? (uintptr_t)&image : 0,
                        nullptr);
        }
        else
            CtlTextSetCodedText(IText(m_frameId, ENTRY_TEXT_STYLES, FEAT_ENTRY_CHILD_PLACE, style),
                                TextEncodeStringArgs(TEXT_PLACE, (unsigned)TEXT_PARAM_NUMBER_FIRST, m_rank + 1, 0));
        CtlTextSetCodedText(IText(m_frameId, ENTRY_TEXT_STYLES, FEAT_ENTRY_CHILD_SCORE, style),
                            TextEncodeStringArgs(TEXT_NUMBER, (unsigned)TEXT_PARAM_NUMBER_FIRST, feat.value2, 0));
        CtlTextSetText(IText(m_frameId, ENTRY_TEXT_STYLES, FEAT_ENTRY_CHILD_NAME, style), feat.text ? feat.text : u"");
        // A record whose value is zero gets no tooltip.
        if (feat.value)
        {
            // The tooltip receives the record's key, not the record. CFeatDetail::OnFrameCreate
            // reads the three numbers back by position, so their order here must match the order
            // of its entry() arguments.
            const uint32_t tip[3] = {feat.group, feat.subKey, feat.index};
            FrameSetTip(m_frameId, 0, FeatDetailProc, (uintptr_t)tip, sizeof(tip));
        }
    }

    void OnFramePaint(const FrameMsgContent& c) override
    {
        // Shades even ranks, and only in a paint that includes layer bit 0.
        if ((c.layers & 1) && FeatEntryShaded(m_rank))
            UiAddSolidQuad(m_frameId, c.outer, FEAT_SHADE_COLOR, SHADE_LAYER);
    }

    void OnFrameQueryRect(Rect* insets) override { *insets = {20, 4, 20, 4}; }

    // The tooltip goes to the side of the line nearer the screen's middle.
    void OnFramePlace(const FrameMsgMoved&) override
    {
        // Frame 0 is the root, so the two horizontal centres are compared. In a root from 0 to
        // 1000, a line from 600 to 900 has its centre at 750, beyond 500, and takes the first
        // branch; a line exactly in the middle takes the second.
        const Rect self = FrameGetOuterRect(m_frameId), root = FrameGetOuterRect(0);
        if ((self.x0 + self.x1) / 2 > (root.x0 + root.x1) / 2)
            FrameSetTipPosition(m_frameId, FRAME_TIP_LEFT, FRAME_TIP_RIGHT, nullptr);
        else
            FrameSetTipPosition(m_frameId, FRAME_TIP_RIGHT, FRAME_TIP_LEFT, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // A medal line has no place text, so its place size is zero and the fixed column width
        // stands in for it.
        const Vec2 place = Size(FEAT_ENTRY_CHILD_PLACE), score = Size(FEAT_ENTRY_CHILD_SCORE),
                   name = Size(FEAT_ENTRY_CHILD_NAME);
        // The height of LINE_STYLE is the floor, which keeps a line from collapsing when its texts
        // measure low. A medal can raise it to 32 for the first rank or 24 for the next two.
        const float height = std::max({FrameTextStyleGetHeight((int32_t)LINE_STYLE), place.y, score.y, name.y,
                                       m_rank < MEDALS ? MedalSize() : 0.0f});
        // The score counts with its fixed column, not its measured width. A medal line with a name
        // 100 wide asks for 44 + 90 + 4 + 4 + 100 = 242.
        msg->result = {std::max(PLACE_WIDTH, place.x) + SCORE_WIDTH + GAP + GAP + name.x, height};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float h = l.clientHeight;
        if (const unsigned medal = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_MEDAL))
        {
            const float size = MedalSize();
            // Centres the medal in the inner 40 of the place column: the 32 medal starts at x 4, a
            // 24 medal at x 8.
            FrameSetRect(medal, {(PLACE_INNER - size) / 2, (h - size) / 2}, {size, size});
        }
        if (const unsigned place = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_PLACE))
            FrameSetRect(place, {0, 0}, {PLACE_INNER, h});
        if (const unsigned score = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_SCORE))
            FrameSetRect(score, {PLACE_WIDTH + GAP, 0}, {SCORE_WIDTH, h});
        const float nameX = PLACE_WIDTH + GAP + SCORE_WIDTH + GAP;
        // The name takes what is left of the line; in a line narrower than 142 its width stops at
        // zero instead of going negative.
        if (const unsigned name = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_NAME))
            FrameSetRect(name, {nameX, 0}, {std::max(0.0f, l.clientWidth - nameX), h});
    }

private:
    // Meaningful for ranks below MEDALS alone; both callers check the rank or the medal child
    // first.
    float MedalSize() const { return m_rank == 0 ? 32.0f : 24.0f; }

    // A missing child measures as zero, so callers can add up sizes without checking which
    // children exist.
    Vec2 Size(uint32_t code) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasureUnbounded(child) : Vec2{0, 0};
    }

    uint32_t m_rank = 0;
};

// The tooltip's name texts: margins {2, 4, 2, 4}.
uintptr_t INameTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Answers the inset query itself and hands everything else to the normal text control, so the
    // names otherwise behave as the other texts do.
    if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {2, 4, 2, 4};
        return 0;
    }
    return CtlTextProc(hdr, wparam, lparam);
}

// The tooltip of a line, built from the key the line passed. Measuring and placing both run the
// names through FeatDetailFlowNames, so a frame given its measured width wraps its names into the
// number of lines its height was computed for.
class CFeatDetail : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        FrameAddClass(m_frameId, UiCtlTipFrameProc, 0);
        const uint32_t* key = (const uint32_t*)createParam;
        // The record is looked up again when the tooltip is made. If the source has none for this
        // key, the frame stays without children, and the measuring and layout code below copes
        // with that.
        const MissionFeat* feat = FeatGetSource().entry(key[0], key[1], key[2]);
        if (!feat)
            return;
        const CtlImageListRec image = {s_medalImageList, FeatDetailMedal(feat->index)};
        FrameCreate(m_frameId, 0, FEAT_DETAIL_CHILD_MEDAL, CtlImageListProc, s_medalImageList ? (uintptr_t)&image : 0,
                    nullptr);
        const unsigned caption = IText(m_frameId, DETAIL_TEXT_STYLES, FEAT_DETAIL_CHILD_CAPTION, 7);
        // The coded text takes two coded arguments, the ranking's caption and the place text with
        // the rank plus 1, then the score as a number; the final 0 ends the list.
        CtlTextSetCodedText(
            caption, TextEncodeStringArgs(TEXT_DETAIL_CAPTION, (unsigned)TEXT_PARAM_CODED_FIRST,
                                          TextEncodeString(FeatRankingCaption(feat->subKey)),
                                          (unsigned)TEXT_PARAM_CODED_FIRST + 1,
                                          TextEncodeStringArgs(TEXT_PLACE, (unsigned)TEXT_PARAM_NUMBER_FIRST,
                                                               feat->index + 1, 0),
                                          (unsigned)TEXT_PARAM_NUMBER_FIRST, feat->value2, 0));
        const unsigned location = IText(m_frameId, DETAIL_TEXT_STYLES, FEAT_DETAIL_CHILD_LOCATION, 8);
        // The location is the current mission's name, not something from the record. The range
        // check keeps an index outside the constant table from being looked up.
        const uint32_t mission = MissionCliGetMission();
        CtlTextSetCodedText(location, TextEncodeString(mission < MISSIONS ? ConstMissionGetClientData(mission)->name
                                                                           : CREDITS_NONE));
        // Capped because the layout loops look for at most FEAT_NAMES name children.
        const unsigned names = std::min<uint32_t>(feat->textCount, FEAT_NAMES);
        for (unsigned i = 0; i < names; ++i)
        {
            const char16_t* name = feat->texts[i] ? feat->texts[i] : u"";
            const unsigned text =
                IText(m_frameId, DETAIL_TEXT_STYLES, FEAT_DETAIL_CHILD_NAME + i, 0, INameTextProc);
            // A plain name goes in as the literal argument of a coded text; any other string is
            // set unchanged.
            if (TextIsPlainLiteral(name))
                CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_DETAIL_NAME, (unsigned)TEXT_PARAM_LITERAL_FIRST,
                                                               name, 0));
            else
                CtlTextSetText(text, name);
            // Bullet i stands between names i and i + 1, so three names get bullets 0 and 1 and
            // the last name gets none.
            if (i + 1 < names)
            {
                const unsigned bullet =
                    FrameCreate(m_frameId, 0, FEAT_DETAIL_CHILD_BULLET + i, UiCtlBulletFrameProc, 0, nullptr);
                FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, 1, 0);
            }
        }
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // The names do not widen the tooltip; they wrap within this width. When caption and
        // location are narrower than 224, the result is 224 + 64 + 4 = 292 wide.
        const float textWidth =
            std::max({DETAIL_MIN_WIDTH, Size(FEAT_DETAIL_CHILD_CAPTION).x, Size(FEAT_DETAIL_CHILD_LOCATION).x});
        msg->result = {textWidth + MEDAL_WIDTH + GAP, std::max(MEDAL_HEIGHT, TextHeight(textWidth))};
    }

    // The medal at the left; at the top of the rest the location, the caption, a line's gap and
    // the names flowing left to right (frame coordinates grow upwards).
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (const unsigned medal = FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_MEDAL))
            FrameSetRect(medal, {0, l.clientHeight - MEDAL_HEIGHT}, {MEDAL_WIDTH, MEDAL_HEIGHT});
        const float x0 = MEDAL_WIDTH + GAP, width = std::max(0.0f, l.clientWidth - x0);
        // The edge below which the next text goes. Since y grows upwards, each height is
        // subtracted before the rectangle is set from its lower corner: with a client height of 96
        // and a location 14 high, the location sits at y 82 and the caption's top is 80 after the
        // gap of 2.
        float top = l.clientHeight;
        for (const uint32_t code : {(uint32_t)FEAT_DETAIL_CHILD_LOCATION, (uint32_t)FEAT_DETAIL_CHILD_CAPTION})
            if (const unsigned child = FrameGetChild(m_frameId, code))
            {
                const float h = Size(code).y;
                top -= h;
                FrameSetRect(child, {x0, top}, {width, h});
                if (code == FEAT_DETAIL_CHILD_LOCATION)
                    top -= 2;
            }
        top -= LineGap();
        std::vector<float> widths;
        float lineHeight = 0;
        // Name children are created with consecutive codes from 0, so the first missing one ends
        // the list.
        for (uint32_t i = 0; i < FEAT_NAMES && FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_NAME + i); ++i)
        {
            const Vec2 size = Size(FEAT_DETAIL_CHILD_NAME + i);
            widths.push_back(size.x);
            lineHeight = std::max(lineHeight, size.y);
        }
        const std::vector<FeatNamePlace> places = FeatDetailFlowNames(widths, width);
        for (uint32_t i = 0; i < places.size(); ++i)
        {
            const float y = top - (float)(places[i].line + 1) * lineHeight;
            FrameSetRect(FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_NAME + i), {x0 + places[i].x, y},
                         {widths[i], lineHeight});
            if (i == 0)
                continue;
            // The bullet before name i has index i - 1. It is shown or hidden on every layout,
            // because a new width can move the name to the start of a line, where no bullet
            // belongs.
            if (const unsigned bullet = FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_BULLET + i - 1))
            {
                FrameShow(bullet, places[i].bullet);
                FrameSetRect(bullet, {x0 + places[i].bulletX, y + (lineHeight - BULLET) / 2}, {BULLET, BULLET});
            }
        }
    }

private:
    Vec2 Size(uint32_t code) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasureUnbounded(child) : Vec2{0, 0};
    }

    // The empty line between caption and names is as high as one line of the caption's text, even
    // when the caption itself wraps.
    float LineGap() const
    {
        const unsigned caption = FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_CAPTION);
        return caption ? FrameGetTextHeight(caption) : 0;
    }

    // Must add up the same parts as OnFrameLayout, including the 2 below the location. Location
    // 14, caption 28, gap 14 and two name lines of 20 give 14 + 2 + 28 + 14 + 40 = 98, which
    // exceeds the medal's 96 and sets the tooltip's height.
    float TextHeight(float width) const
    {
        // No caption means that creation found no record, so the medal's height alone decides.
        if (!FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_CAPTION))
            return 0;
        std::vector<float> widths;
        float lineHeight = 0;
        for (uint32_t i = 0; i < FEAT_NAMES && FrameGetChild(m_frameId, FEAT_DETAIL_CHILD_NAME + i); ++i)
        {
            const Vec2 size = Size(FEAT_DETAIL_CHILD_NAME + i);
            widths.push_back(size.x);
            lineHeight = std::max(lineHeight, size.y);
        }
        const std::vector<FeatNamePlace> places = FeatDetailFlowNames(widths, width);
        // Places come in line order, so the last one's zero-based line plus 1 is the number of
        // lines.
        const float lines = places.empty() ? 0.0f : (float)(places.back().line + 1);
        return Size(FEAT_DETAIL_CHILD_LOCATION).y + 2 + Size(FEAT_DETAIL_CHILD_CAPTION).y + LineGap() +
               lines * lineHeight;
    }
};

} // namespace

// Style 8 for rank 0, 7 for ranks 1 and 2, and 0 for the rest.
int32_t FeatEntryTextStyle(uint32_t rank)
{
    return rank == 0 ? 8 : rank < MEDALS ? 7 : 0;
}

bool FeatEntryShaded(uint32_t rank)
{
    return rank % 2 == 0;
}

// Ranks 0 to 2 have their own picture; rank 3 and beyond, such as 7, clamp to picture 3.
unsigned FeatDetailMedal(uint32_t rank)
{
    return std::min<uint32_t>(rank, MEDAL_PICTURES - 1);
}

std::vector<FeatNamePlace> FeatDetailFlowNames(const std::vector<float>& widths, float width)
{
    std::vector<FeatNamePlace> places;
    float end = 0;
    unsigned line = 0;
    for (size_t i = 0; i < widths.size(); ++i)
    {
        if (i == 0)
        {
            // A name that opens a line is placed without a width check, so one wider than the
            // whole width still gets a line to itself.
            places.push_back({0, 0, false, 0});
            end = widths[i];
            continue;
        }
        // NAME_GAP equals BULLET_AFTER plus BULLET, 2 + 7, so a bullet ends exactly where the next
        // name begins. Change the three together.
        const float x = end + NAME_GAP;
        // A name that ends exactly at the width still fits.
        if (x + widths[i] > width)
        {
            ++line;
            places.push_back({0, line, false, 0});
            end = widths[i];
            continue;
        }
        places.push_back({x, line, true, end + BULLET_AFTER});
        end = x + widths[i];
    }
    return places;
}

namespace
{

// The image list a frame class opens when its first frame is made and closes with its last.
struct IClassList
{
    // Points at the file's static handle, so that init and shutdown act on the same list.
    HFrameImageList* list;
    const char* unsetText;
    const ConstArchiveName* art;
    Coord2u cell, image;
    unsigned count;
};

// Wraps T's normal frame proc. The two class messages end here and do not reach T; all others go
// through unchanged.
template <class T>
uintptr_t IProcWithList(const IClassList& c, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            // Init expects a closed list; opening over a live handle would lose it without a
            // close.
            ASSERT_TEXT(!*c.list, c.unsetText);
            *c.list = UiImageListCreate(ConstArchiveNameToFileId(c.art), 0, UI_ART_OP, 18, c.cell, c.image, c.count);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            ICloseList(c.list);
            return 0;
        default:
            return UiCtlInstance::FrameProc<T>(hdr, wparam, lparam);
    }
}

} // namespace

uintptr_t FeatEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Cells of 32 by 32 in a 128 by 32 image give four, of which the first three are used.
    static const IClassList icons = {&s_iconImageList, "!s_iconImageList", &kIconArt, {32, 32}, {128, 32}, MEDALS};
    return IProcWithList<CFeatEntry>(icons, hdr, wparam, lparam);
}

uintptr_t FeatDetailProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Cells of 64 by 96 in a 256 by 128 image fit four across, one for each picture
    // FeatDetailMedal can return.
    static const IClassList medals = {&s_medalImageList, "!s_medalImageList", &kMedalArt, {64, 96}, {256, 128},
                                      MEDAL_PICTURES};
    return IProcWithList<CFeatDetail>(medals, hdr, wparam, lparam);
}
