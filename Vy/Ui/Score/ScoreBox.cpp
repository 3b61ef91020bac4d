// The score boxes of the mission status and the container that places them.
#include "Vy/Ui/Score/Score.h"
#include "Vy/Ui/Score/ScoreLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Ui/Compass/CompassQuestEffect.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <string>

namespace
{

// Draws the mission's score boxes and keeps them in step with the mission client. The container
// creates, updates and removes boxes as score messages arrive, using the box code as the child
// code, and ScoreBoxCell gives it the place of each one. A box reads its payload in Show, which
// creates or drops the label, value, clock, icon and pulse as the record asks, then requests a
// layout. While the clock flag is set, a timer keeps the clock's text current. The boxes share one
// counted icon sheet, which the first box loads and the last one closes.
enum : uint32_t
{
    BOX_STYLES = 0x100,
    LABEL_STYLES = 0x4300,
    VALUE_STYLES = 0x20300,
    CLOCK_STYLES = 0x80300,
    BOX_PULSE_STYLES = 0x100,
    LABEL_TEXT_STYLE = 8,
    CLOCK_TEXT_STYLE = 8,
    VALUE_TEXT_STYLE_BIG = 10,
    VALUE_TEXT_STYLE = 0,
    TEXT_MAX = 122, // the mission client's longest score text
    // The 18 icons fill two rows: nine cells of 52 take 468 of the sheet's 512 texels across, and
    // two rows take 104 of its 128 down.
    SHEET_COLUMNS = 9,
    CELL_TEXELS = 52,
    CELL_TEXTURE = 64,
};
constexpr float CELL = CELL_TEXELS;
constexpr float CLOCK_TICK = 0.5f;
constexpr Vec2 SHEET = {512, 128};
// Wide is three cells by two with the gaps between them: 3 * 150 + 2 * 8 = 466 and 2 * 100 + 8 =
// 208. Tall is two by three: 2 * 150 + 8 = 308 and 3 * 100 + 2 * 8 = 316.
constexpr Vec2 WIDE = {466, 208}, TALL = {308, 316};

FrameProc s_pulseProc = CompassQuestEffectProc;
uint32_t (*s_clockMs)(uint32_t) = nullptr;

// The icon sheet, shared by every box while one lives.
HGrTexture s_iconSheet;
// Counts the boxes alive, not the icons shown: a box holds its share from creation to destruction,
// with or without an icon.
unsigned s_iconSheetUsers = 0;

void ISheetAcquire()
{
    // The count goes up in any case, but only the step from 0 to 1 goes on to load the sheet.
    if (s_iconSheetUsers++)
        return;
    ASSERT_TEXT(!s_iconSheet, "!s_iconImageList");
    char16_t name[UI_ART_NAME_CHARS];
    s_iconSheet = GrTextureCreateFromFile(UiArtName(SCORE_BOX_ICON_ART, name), GR_TEXTURE_NO_MIPMAP);
}

void ISheetRelease()
{
    // Returns while other boxes still use the sheet. The first test keeps a release without a
    // matching acquire from wrapping the count below 0.
    if (!s_iconSheetUsers || --s_iconSheetUsers)
        return;
    if (s_iconSheet)
        HandleClose(s_iconSheet);
    s_iconSheet = HGrTexture();
}

uint32_t IClockMs(uint32_t code)
{
    return s_clockMs ? s_clockMs(code) : MissionCliScoreGetTimer(code);
}

// A text of the record as a control takes it; null for an absent, empty or broken one.
const uint16_t* IBoxText(const char16_t* text)
{
    // Show treats null as "no such part" and drops the child, so an empty text removes a label or
    // value instead of leaving a blank line.
    if (!text || !*text)
        return nullptr;
    // 122 characters still pass and 123 do not.
    if (StrLen(text) >= TEXT_MAX + 1 || !TextValidateCoded((const uint16_t*)text))
    {
        LogMsg(LOG_ERROR, "Score box: a text that is not a coded text; not shown");
        return nullptr;
    }
    return (const uint16_t*)text;
}

// A null record means there is nothing to show; the code then has no use.
struct IPayload
{
    uint32_t code = 0;
    const MissionScoreRecord* record = nullptr;
};

IPayload IReadPayload(uintptr_t data)
{
    IPayload p;
    if (!data)
        return p;
    // The data is two pointer-sized words, the same layout that the container builds for boxes
    // that exist before it does.
    const uintptr_t* words = (const uintptr_t*)data;
    p.code = (uint32_t)words[0];
    p.record = (const MissionScoreRecord*)words[1];
    return p;
}

// The skin's highlight over a box (a class added while flag 0x4 is set).
uintptr_t IHighlightProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The highlight is drawn for paint layer 0x1 alone, and the message still goes on to
    // FrameDefProc afterwards.
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 0x1)
            UiArtDrawHighlight(hdr.frameId, paint.outer, 0, false, true, nullptr);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class CScoreBox : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "create.data");
        // Must come before Show, which may copy an icon out of the sheet. OnFrameDestroy gives
        // this share back.
        ISheetAcquire();
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const IPayload p = IReadPayload(createParam);
        m_code = p.code;
        // A box's first record is shown without a pulse, since nothing has changed yet.
        if (p.record)
            Show(*p.record, false);
    }

    void OnFrameDestroy() override
    {
        FrameKillTimer(m_frameId, 0);
        // The icon is a texture of the box's own, so it is closed here separately from the box's
        // share of the sheet.
        if (m_icon)
            HandleClose(m_icon);
        m_icon = HGrTexture();
        ISheetRelease();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != SCORE_BOX_MSG_SET)
            return false;
        const IPayload p = IReadPayload(wparam);
        if (p.record)
            Show(*p.record, true);
        *result = 0;
        return true;
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        if (t.timerId != 0)
            return;
        // The clock is read twice a second, but its text is set only when the whole second
        // changes: 61,400 and 61,900 ms both give 61, and 62,000 gives 62. The timer is set again
        // at the end of each tick.
        const uint32_t seconds = IClockMs(m_code) / 1000;
        if (seconds != m_clockSeconds)
            ShowClock(seconds);
        FrameSetTimer(m_frameId, 0, CLOCK_TICK);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        msg->result = {SCORE_BOX_WIDTH, Height(SCORE_BOX_CHILD_LABEL, SCORE_BOX_WIDTH) + RowHeight()};
    }

    // The label across the top; the icon below it at the left, the value and the clock beside it.
    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float W = l.clientWidth, H = l.clientHeight;
        const float label = Height(SCORE_BOX_CHILD_LABEL, W);
        if (const unsigned c = FrameGetChild(m_frameId, SCORE_BOX_CHILD_LABEL))
            FrameSetRect(c, {0, H - label}, {W, label});
        // y grows upwards, so the label takes the top of the client area and the row hangs below
        // it. With H 100, a label of 20 and a row of 52, rowTop is 80 and the icon stands at y 28.
        const float rowTop = H - label;
        const float row = RowHeight();
        float x = 0;
        if (const unsigned icon = FrameGetChild(m_frameId, SCORE_BOX_CHILD_ICON))
        {
            FrameSetRect(icon, {0, rowTop - CELL - (row - CELL) / 2}, {CELL, CELL});
            x = CELL;
        }
        const float textW = std::max(0.0f, W - x);
        const float value = Height(SCORE_BOX_CHILD_VALUE, textW), clock = Height(SCORE_BOX_CHILD_CLOCK, textW);
        // Value and clock are centred in the row as one stack. With rowTop 80, a row of 52, a
        // value of 24 and a clock of 16, y starts at 80 - 6 = 74, the value goes to y 50 and the
        // clock to y 34.
        float y = rowTop - (row - value - clock) / 2;
        if (const unsigned c = FrameGetChild(m_frameId, SCORE_BOX_CHILD_VALUE))
        {
            y -= value;
            FrameSetRect(c, {x, y}, {textW, value});
            // The pulse's frame is a single unit at the value's centre; the size of the effect was
            // handed over when Pulse created it.
            if (const unsigned pulse = FrameGetChild(m_frameId, SCORE_BOX_CHILD_PULSE))
                FrameSetRect(pulse, {x + textW / 2, y + value / 2}, {1, 1});
        }
        if (const unsigned c = FrameGetChild(m_frameId, SCORE_BOX_CHILD_CLOCK))
            FrameSetRect(c, {x, y - clock}, {textW, clock});
    }

private:
    float Height(uint32_t code, float width) const
    {
        const unsigned child = FrameGetChild(m_frameId, code);
        // A child that is being destroyed counts as absent, so a dropped label or clock stops
        // taking up height at once.
        return child && !FrameIsDestroying(child) ? FrameMeasure(child, {width, 0}).y : 0;
    }

    float RowHeight() const
    {
        // The text beside an icon has 150 - 52 = 98 to wrap in, as in OnFrameLayout for a box of
        // full width; the two widths must agree for the measured height to fit the layout.
        const float textW = SCORE_BOX_WIDTH - (FrameGetChild(m_frameId, SCORE_BOX_CHILD_ICON) ? CELL : 0);
        return std::max<float>(CELL, Height(SCORE_BOX_CHILD_VALUE, textW) + Height(SCORE_BOX_CHILD_CLOCK, textW));
    }

    unsigned Text(uint32_t code, uint32_t styles, int32_t textStyle, bool* made = nullptr)
    {
        // An existing child is reused, and made tells the caller whether this call had to create
        // it. The text style given here is applied at creation only.
        unsigned text = FrameGetChild(m_frameId, code);
        if (made)
            *made = !text;
        if (!text)
        {
            text = FrameCreate(m_frameId, styles, code, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(text, textStyle);
            FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
        }
        return text;
    }

    void Drop(uint32_t code)
    {
        if (const unsigned child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    }

    void ShowClock(uint32_t seconds)
    {
        // Kept for OnFrameTimer, which compares the next reading with it.
        m_clockSeconds = seconds;
        const unsigned clock = Text(SCORE_BOX_CHILD_CLOCK, CLOCK_STYLES, CLOCK_TEXT_STYLE);
        CtlTextSetCodedText(clock, ConstTimeFormatDuration(seconds));
    }

    void Show(const MissionScoreRecord& r, bool animate)
    {
        // The record's fields as the box reads them.
        const uint32_t flags = r.flags, labelColor = r.value, valueColor = r.a, icon = r.b, iconColor = r.c;
        const uint16_t* label = IBoxText(r.text);
        const uint16_t* value = IBoxText(r.text2);

        const bool highlight = (flags & SCORE_BOX_FLAG_HIGHLIGHT) != 0;
        // Acting only on a change keeps the class from being added twice, which would lose the id
        // needed to remove the first one. Clearing the content then makes the frame draw with or
        // without the highlight.
        if (highlight != m_highlight)
        {
            if (highlight)
                m_highlightClass = FrameAddClass(m_frameId, IHighlightProc, 0);
            else
                FrameRemoveClass(m_frameId, m_highlightClass);
            m_highlight = highlight;
            FrameClearContent(m_frameId);
        }

        // Stopped before the flag is looked at, so a record without a clock leaves no timer
        // running to bring the clock back.
        FrameKillTimer(m_frameId, 0);
        if (flags & SCORE_BOX_FLAG_CLOCK)
        {
            ShowClock(IClockMs(m_code) / 1000);
            FrameSetTimer(m_frameId, 0, CLOCK_TICK);
        }
        else
            Drop(SCORE_BOX_CHILD_CLOCK);

        if (value)
        {
            bool made = false;
            const unsigned text = Text(SCORE_BOX_CHILD_VALUE, VALUE_STYLES, VALUE_TEXT_STYLE, &made);
            // Has to be worked out before m_value is overwritten on the next line. A value child
            // created just now counts as changed.
            const bool changed = made || m_value != std::u16string((const char16_t*)value);
            m_value = (const char16_t*)value;
            CtlTextSetCodedText(text, value);
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, valueColor, 0);
            // The style has to be set before Pulse, which takes its size from the text's measured
            // height.
            FrameSetTextStyle(text, (flags & SCORE_BOX_FLAG_BIG_VALUE) ? VALUE_TEXT_STYLE_BIG : VALUE_TEXT_STYLE);
            if (animate && changed)
                Pulse(text);
        }
        else
        {
            Drop(SCORE_BOX_CHILD_VALUE);
            // Forgetting the text makes the same value count as changed when it comes back.
            m_value.clear();
        }

        if (ScoreBoxIconShown(icon))
            ShowIcon(icon, iconColor);
        else
            DropIcon();

        if (label)
        {
            const unsigned text = Text(SCORE_BOX_CHILD_LABEL, LABEL_STYLES, LABEL_TEXT_STYLE);
            CtlTextSetCodedText(text, label);
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, labelColor, 0);
        }
        else
            Drop(SCORE_BOX_CHILD_LABEL);

        // Parts may have come, gone or changed height, which alters the box's inside and the size
        // it asks of the container.
        FrameRequestLayout(m_frameId);
        FrameRequestParentLayout(m_frameId);
    }

    void Pulse(unsigned text)
    {
        // The old pulse goes first, as the new one takes the same child code; quick changes
        // therefore restart the effect instead of piling up.
        Drop(SCORE_BOX_CHILD_PULSE);
        // The leading :: is needed because inside this class the plain name FrameProc finds the
        // member template of UiCtlInstance.
        const ::FrameProc proc = ScorePulseProc();
        if (!proc)
            return;
        // Twice the text's height, so a value 20 high gets a pulse of 40. The parameter is the
        // address of this local, so the pulse has to read it while it is being created.
        const float size = 2 * FrameMeasureUnbounded(text).y;
        if (const unsigned pulse = FrameCreate(m_frameId, BOX_PULSE_STYLES, SCORE_BOX_CHILD_PULSE, proc, (uintptr_t)&size, nullptr))
            FrameSetDepth(pulse, 1);
    }

    // The icon's cell copied out of the sheet into a texture of its own, tinted by the colour id.
    void ShowIcon(uint32_t index, uint32_t colorId)
    {
        if (m_icon)
            HandleClose(m_icon);
        // The tint below changes the texture's contents, so it needs a copy; adjusting the sheet
        // would recolour the icons of the other boxes.
        m_icon = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {CELL_TEXTURE, CELL_TEXTURE}, 0, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPMAP);
        if (s_iconSheet)
        {
            // Cells are counted along the rows: index 10 is column 1 of row 1, so its cell runs
            // from 52 to 104 both ways.
            const uint32_t x = index % SHEET_COLUMNS * CELL_TEXELS, y = index / SHEET_COLUMNS * CELL_TEXELS;
            GrTextureBltRect(m_icon, {0, 0}, s_iconSheet, {x, y, x + CELL_TEXELS, y + CELL_TEXELS}, 0, 0);
        }
        // Colour id 0 leaves the icon in the sheet's own colours.
        if (colorId)
        {
            const ConstDyeRecord* dye = ConstColorGetInfo(colorId);
            GrTextureAdjust(m_icon, dye->brightness, dye->contrast, dye->hue, dye->saturation, dye->lightness);
        }
        unsigned img = FrameGetChild(m_frameId, SCORE_BOX_CHILD_ICON);
        if (!img)
        {
            img = FrameCreate(m_frameId, 0x100, SCORE_BOX_CHILD_ICON, CtlImgProc, 0, nullptr);
            FrameSetMouseFlags(img, 0, 0xFFFFFFFF);
        }
        // The icon covers 52 of the texture's 64 texels, so the coordinates stop at 52 / 64 =
        // 0.8125 and the unused border is not drawn.
        CtlImgRec rec = {m_icon, {CELL / 64.0f, CELL / 64.0f}, {0, 0}, {CELL, CELL}};
        FrameSendMsg(img, 86, (uintptr_t)&rec, 0);
    }

    void DropIcon()
    {
        Drop(SCORE_BOX_CHILD_ICON);
        if (m_icon)
            HandleClose(m_icon);
        m_icon = HGrTexture();
    }

    uint32_t m_code = 0;
    // No reading can equal this start value, since the largest 32-bit count of milliseconds gives
    // 4,294,967 seconds.
    uint32_t m_clockSeconds = 0xFFFFFFFF;
    bool m_highlight = false;
    unsigned m_highlightClass = 0;
    std::u16string m_value;
    HGrTexture m_icon;
};

class CScoreBoxContainer : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameRegisterMsg(m_frameId, MISSION_MSG_SCORE);
        FrameRegisterMsg(m_frameId, MISSION_MSG_SCORE_REMOVED);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The boxes the mission client set before the container was made (the HUD comes after
        // the map has loaded).
        for (uint32_t code = 0; code < SCORE_BOXES; ++code)
        {
            MissionScoreRecord record;
            if (!MissionCliScoreGetRecord(code, &record))
                continue;
            // Payload and record are locals of this loop, so the new box has to take what it needs
            // while FrameCreate runs, as its OnFrameCreate does.
            const uintptr_t payload[2] = {code, (uintptr_t)&record};
            FrameCreate(m_frameId, BOX_STYLES, code, ScoreBoxProc, (uintptr_t)payload, nullptr);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == MISSION_MSG_SCORE)
        {
            const IPayload p = IReadPayload(wparam);
            if (!p.record)
                return true;
            // The code becomes both a child code and a bit in Present, so it is checked before
            // either use.
            if (p.code >= SCORE_BOXES)
            {
                LogMsg(LOG_ERROR, "Score box %u has no place; not shown", p.code);
                return true;
            }
            // A box that is being destroyed is passed over and a new one made, so a score set
            // right after its removal does not go to the dying frame.
            if (const unsigned box = FrameGetChild(m_frameId, p.code); box && !FrameIsDestroying(box))
                FrameSendMsg(box, SCORE_BOX_MSG_SET, wparam, 0);
            else
                FrameCreate(m_frameId, BOX_STYLES, p.code, ScoreBoxProc, wparam, nullptr);
            FrameRequestLayout(m_frameId);
            FrameRequestParentLayout(m_frameId);
            return true;
        }
        if (hdr.msgId == MISSION_MSG_SCORE_REMOVED)
        {
            // A missing payload becomes a code out of range: nothing is removed and only the
            // layout is requested.
            const uint32_t code = wparam ? *(const uint32_t*)wparam : SCORE_BOXES;
            if (code < SCORE_BOXES)
                if (const unsigned box = FrameGetChild(m_frameId, code))
                    FrameDestroy(box);
            FrameRequestLayout(m_frameId);
            FrameRequestParentLayout(m_frameId);
            return true;
        }
        return false;
    }

    void OnFramePlace(const FrameMsgMoved&) override
    {
        const Rect r = FrameGetOuterRect(m_frameId);
        const Vec2 screen = FrameGetScreenDims();
        uint32_t quadrant = 0;
        if ((r.x0 + r.x1) / 2 > screen.x / 2)
            quadrant |= SCORE_QUADRANT_RIGHT;
        // The smaller y is the lower one, so a centre below half the screen's height sets LOW. On
        // a screen 1080 high, a container from y 100 to 308 has its centre at 204 and is low.
        if ((r.y0 + r.y1) / 2 < screen.y / 2)
            quadrant |= SCORE_QUADRANT_LOW;
        // A container as high as it is wide counts as wide.
        if (r.y1 - r.y0 > r.x1 - r.x0)
            quadrant |= SCORE_QUADRANT_TALL;
        // The layout depends on the place only through these flags, so a move within the same
        // quadrant needs none.
        if (quadrant != m_quadrant)
        {
            m_quadrant = quadrant;
            FrameRequestLayout(m_frameId);
        }
    }

    // Without a box the container takes no room in the status.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        // Tall is chosen only if more height than width is offered; equal amounts give the wide
        // shape.
        msg->result = !Present() ? Vec2{0, 0} : msg->availableHeight > msg->availableWidth ? TALL : WIDE;
    }

    // Boxes 1 and 3 give 0x2 | 0x8 = 0xA. Boxes being destroyed are left out, so the others close
    // up without waiting for them.
    uint32_t Present() const
    {
        uint32_t present = 0;
        for (uint32_t code = 0; code < SCORE_BOXES; ++code)
            if (const unsigned box = FrameGetChild(m_frameId, code); box && !FrameIsDestroying(box))
                present |= 1u << code;
        return present;
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const uint32_t present = Present();
        for (uint32_t code = 0; code < SCORE_BOXES; ++code)
        {
            if (!(present & (1u << code)))
                continue;
            const unsigned box = FrameGetChild(m_frameId, code);
            // A box higher than its cell is cut to 100, so it cannot run into the next line.
            const float h = std::min(SCORE_BOX_HEIGHT, FrameMeasure(box, {SCORE_BOX_WIDTH, 0}).y);
            const Vec2 cell = ScoreBoxCell(code, m_quadrant, present, {l.clientWidth, l.clientHeight});
            // A lower box is set against the top of its cell: one 80 high starts 20 above the
            // cell's lower edge.
            FrameSetRect(box, {cell.x, cell.y + SCORE_BOX_HEIGHT - h}, {SCORE_BOX_WIDTH, h});
        }
    }

private:
    uint32_t m_quadrant = 0;
};

} // namespace

FrameProc ScorePulseProc()
{
    return s_pulseProc;
}

void ScoreSetPulseProc(FrameProc proc)
{
    s_pulseProc = proc ? proc : CompassQuestEffectProc;
}

void ScoreBoxSetClockProc(uint32_t (*clockMs)(uint32_t code))
{
    s_clockMs = clockMs;
}

bool ScoreBoxIconShown(uint32_t icon)
{
    // Show asks this before ShowIcon, which keeps the copied cell within the sheet's two rows: the
    // last index, 17, is column 8 of row 1, from x 416 to 468.
    return icon < SCORE_BOX_ICONS && icon != 11 && icon != 12 && icon != 13 && icon != 15;
}

Vec2 ScoreBoxCell(uint32_t code, uint32_t quadrant, uint32_t present, const Vec2& size)
{
    // Place along the first line (row or column) and lines inwards from the nearest edge: slot -1,
    // 0 or 1 of three centred cells, or -0.5 and 0.5 of two.
    const bool firstGroup = (present & 0x7) != 0, secondGroup = (present & 0x30) != 0;
    float slot = 0;
    unsigned line = 0;
    switch (code)
    {
        case 0: slot = 0; break;
        case 1: slot = -1; break;
        case 2: slot = 1; break;
        case 3: slot = 0, line = 1; break;
        case 4:
        case 5:
            // 0x7 covers boxes 0 to 2 and 0x30 boxes 4 and 5. In the half slots the pair is
            // centred: in a width of 466, box 4 stands at x 79 and box 5 at 237, with the gap of 8
            // between them. A lone one keeps its half slot and does not move to the middle.
            if (firstGroup && secondGroup)
                slot = code == 4 ? -1 : 1, line = 1; // beside box 3's cell, clear of boxes 0 to 2
            else
                slot = code == 4 ? -0.5f : 0.5f;
            break;
        default: break;
    }
    if (!(quadrant & SCORE_QUADRANT_TALL))
    {
        // In 466 x 208, boxes 1, 0 and 2 get x 0, 158 and 316.
        const float x = size.x / 2 + slot * (SCORE_BOX_WIDTH + SCORE_BOX_GAP) - SCORE_BOX_WIDTH / 2;
        const float step = line * (SCORE_BOX_HEIGHT + SCORE_BOX_GAP);
        const float y = (quadrant & SCORE_QUADRANT_LOW) ? step : size.y - SCORE_BOX_HEIGHT - step;
        return {x, y};
    }
    // Turned by a quarter: slot -1 (box 1) at the top, the first column at the nearest side.
    const float y = size.y / 2 - slot * (SCORE_BOX_HEIGHT + SCORE_BOX_GAP) - SCORE_BOX_HEIGHT / 2;
    const float step = line * (SCORE_BOX_WIDTH + SCORE_BOX_GAP);
    const float x = (quadrant & SCORE_QUADRANT_RIGHT) ? size.x - SCORE_BOX_WIDTH - step : step;
    return {x, y};
}

uintptr_t ScoreBoxProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CScoreBox>(hdr, wparam, lparam);
}

uintptr_t ScoreBoxContainerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CScoreBoxContainer>(hdr, wparam, lparam);
}
