// Speech bubbles: the text's clean-up, the bubble's mesh and the bubble frames.
#include "Vy/Ui/AgentText/AtMonolog.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/Chat/ChatFilter.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{

// Turns an agent's coded line into a bubble that draws itself and fades out on a timer.
// AtMonologProc ties one CAtMonolog to its frame from the create message to the destroy message.
// In between, a text child decodes the line and its notification leads to TextDecoded, which keeps
// the decoded text, cleans a copy of it and shows the bubble. Measure and Paint work from the
// cleaned copy, so until the text is decoded they find an empty one. A filter level message
// repeats the cleaning from the kept text.
constexpr uint32_t AT_MONOLOG_ART = 144538;
constexpr uint32_t AT_MONOLOG_TEXOP = 7;
constexpr uint32_t AT_MONOLOG_TEXFLAGS = 402;
constexpr uint32_t AT_MONOLOG_TEXT_STYLES = 0x100001; // hidden: the bubble draws the text itself
constexpr unsigned AT_MONOLOG_TIMER = 0;
constexpr unsigned AT_MONOLOG_TEXT_LAYER = 6;
constexpr unsigned AT_MONOLOG_TEXT_DECODED = 7;
constexpr uint32_t AT_MONOLOG_GROWTH = 128;
// The text is dark on the white bubble: the frame's text style is light, made for dark panels.
constexpr uint32_t AT_MONOLOG_TEXT_COLOR = 0xFF202020;

// Stops at the first zero or at the end of the array, so an empty or unterminated array also gives
// a length.
unsigned ILength(const TArray<char16_t>& text)
{
    unsigned n = 0;
    while (n < text.Count() && text[n])
        ++n;
    return n;
}

// Keeps the text terminated at `length`.
void ISetLength(TArray<char16_t>* text, unsigned length)
{
    text->SetCount(length + 1);
    (*text)[length] = 0;
}

// Cuts from the semicolon up to, but not including, the closing bracket. In "[Sword;ab12]" the
// semicolon is at 6 and the bracket at 11, so 5 characters go and "[Sword]" stays.
void IDropLinkCodes(TArray<char16_t>* text)
{
    unsigned length = ILength(*text);
    unsigned i = 0;
    while (i < length)
    {
        if ((*text)[i] != u'[')
        {
            ++i;
            continue;
        }
        // A name of at least one character up to the semicolon, then a code of at least one up
        // to the closing bracket.
        unsigned semicolon = i + 1;
        while (semicolon < length && (*text)[semicolon] != u';' && (*text)[semicolon] != u']')
            ++semicolon;
        // A missing semicolon, an early closing bracket or an empty name ends the whole scan, so
        // later links keep their codes.
        if (semicolon >= length || (*text)[semicolon] != u';' || semicolon == i + 1)
            return;
        unsigned close = semicolon + 1;
        while (close < length && (*text)[close] != u']')
            ++close;
        if (close >= length || close == semicolon + 1)
            return;
        text->DeleteRange(semicolon, close - semicolon);
        // The local length must shrink with the array, or the scan would run past the end of the
        // text.
        length -= close - semicolon;
        i = semicolon + 1; // past the closing bracket, now at the semicolon's place
    }
}

void IDropParagraphMarks(TArray<char16_t>* text)
{
    unsigned length = ILength(*text);
    unsigned i = 0;
    while (i < length)
    {
        if ((*text)[i] != u'<')
        {
            ++i;
            continue;
        }
        if (i + 2 >= length || (*text)[i + 1] != u'p' || (*text)[i + 2] != u'>')
            return;
        // The index stays put because the following characters have moved into its place: in
        // "<p><p>Hi" the second mark is again found at index 0.
        text->DeleteRange(i, 3);
        length -= 3;
    }
}

// A bubble's texts on top of the avoiding label. In this class AT_FLAG_CLASS means that the record
// set the lifetime, and AT_FLAG_SHORTEN that the text is to be cut.
class CAtMonolog : public CAtAvoid
{
public:
    explicit CAtMonolog(unsigned frameId) : CAtAvoid(frameId) {}

    // Sets the flags before the text child exists, because TextDecoded reads them once that child
    // reports its text. A lifetime in the record starts the timer here: 2500 milliseconds become
    // 2.5 seconds.
    void Create(const AtMonologCreate& record)
    {
        m_agent = (uint32_t)record.agent;
        if (record.shorten)
            m_flags |= AT_FLAG_SHORTEN;
        if (record.milliseconds)
        {
            FrameSetTimer(m_frameId, AT_MONOLOG_TIMER, (float)record.milliseconds / 1000.0f);
            m_flags |= AT_FLAG_CLASS;
        }
        const unsigned child =
            FrameCreate(m_frameId, AT_MONOLOG_TEXT_STYLES, AT_MONOLOG_TEXT_CHILD, CtlTextProc, (uintptr_t)record.text,
                        nullptr);
        if (child)
            FrameSendMsg(child, CTLTEXT_MSG_SET_MODEL_COLOR, 0xFFFFFFFF, 0);
        // AtMonologProc has no case of its own for this tick and hands it to AtBaseProc.
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_TICK);
        FrameRegisterMsg(m_frameId, AT_MONOLOG_UI_MSG_FILTER_LEVEL);
        FrameEnable(m_frameId, false);
        m_flags |= AT_FLAG_ABOVE_HEAD;
    }

    void TextDecoded(unsigned child)
    {
        CtlTextGetDecodedText(child, &m_text);
        // The copy has to be taken before the cleaning, which works in place and loses what it
        // removes.
        m_raw.Clear();
        m_raw.Append(m_text.Ptr(), m_text.Count());
        AtMonologClean(&m_text, PrefGetChatFilterLevel(), (m_flags & AT_FLAG_SHORTEN) != 0);
        // A timer started from the record must not be replaced. Otherwise the time comes from the
        // cleaned text, so dropped codes and a cut end do not lengthen it.
        if (!(m_flags & AT_FLAG_CLASS))
            FrameSetTimer(m_frameId, AT_MONOLOG_TIMER, AtTextDisplaySeconds(m_text.Ptr()));
        Show();
        FrameClearContent(m_frameId);
    }

    // Starts from the kept text, since a text filtered at one level cannot be turned back for a
    // looser one. The running timer is left alone.
    void FilterLevelChanged(unsigned level)
    {
        // Before the text is decoded there is nothing to filter; TextDecoded will then use the
        // preference's level.
        if (!m_text.Count() || !ILength(m_raw))
            return;
        m_text.Clear();
        m_text.Append(m_raw.Ptr(), m_raw.Count());
        AtMonologClean(&m_text, level, (m_flags & AT_FLAG_SHORTEN) != 0);
        FrameClearContent(m_frameId);
    }

    // Wraps the text at 256 or the available width, whichever is smaller, and adds 2 both ways. An
    // empty text gives just that 2 by 2.
    Vec2 Measure(float aw, float ah) const
    {
        const unsigned length = ILength(m_text);
        if (!length)
            return {2, 2};
        const float w = std::min(aw, AT_MONOLOG_MAX_WIDTH);
        const Vec2 size = FrameMeasureText(m_frameId, m_text.Ptr(), length, {0, 0, w, ah}, 0,
                                           FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        return {size.x + 2, size.y + 2};
    }

    void Paint(const FrameMsgContent& paint)
    {
        if (!(paint.layers & 0x1))
            return;
        const Rect& frame = paint.outer;
        // The tail depends on the anchor's place relative to the label, so it is worked out anew
        // at each paint of this layer.
        const float tail = AtMonologTail(m_anchor.x, m_position.x, m_rect.x1 - m_rect.x0, frame.x1 - frame.x0);
        AtMonologVertex vertices[AT_MONOLOG_VERTICES];
        uint16_t indices[AT_MONOLOG_INDICES];
        AtMonologMesh(frame, tail, vertices, indices);
        char16_t name[UI_ART_NAME_CHARS];
        const HGrMaterial material =
            FrameArtMaterial(UiArtName(AT_MONOLOG_ART, name), AT_MONOLOG_TEXOP, AT_MONOLOG_TEXFLAGS);
        // Five packed floats in the order that the position and texture coordinate format names;
        // the geoset reads the array by that layout.
        struct IVertex
        {
            float x, y, z, u, v;
        } mesh[AT_MONOLOG_VERTICES];
        for (unsigned i = 0; i < AT_MONOLOG_VERTICES; ++i)
            mesh[i] = {vertices[i].position.x, vertices[i].position.y, 0, vertices[i].uv.x, vertices[i].uv.y};
        const HGrGeoset geoset = GrGeosetCreate(AT_MONOLOG_VERTICES, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0),
                                                mesh, AT_MONOLOG_INDICES, indices, 0);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        // Both handles are closed before the model is tested, so they are released even if its
        // creation failed.
        HandleCloseSafe(geoset);
        HandleCloseSafe(material);
        if (model)
        {
            // The frame's opacity goes into the top byte over plain white: 0.5 gives 127, thus
            // 0x7FFFFFFF.
            GrModelSetColor(model, (MathFloorU(FrameGetOpacity(m_frameId) * 255) << 24) | 0xFFFFFF);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
            GrModelSetLayer(model, 6);
            UiAddModels(m_frameId, 1, &model, 0);
            HandleClose(model);
        }
        if (const unsigned length = ILength(m_text))
            UiDrawText(m_frameId, m_text.Ptr(), length, paint.client, 0, 0, AT_MONOLOG_TEXT_COLOR,
                       AT_MONOLOG_TEXT_LAYER);
    }

private:
    TArray<char16_t> m_text{AT_MONOLOG_GROWTH};
    TArray<char16_t> m_raw{AT_MONOLOG_GROWTH};
};

} // namespace

// Needs a terminated text. Twenty characters give 1 + 1.5 = 2.5 seconds, an empty text 1 second.
float AtTextDisplaySeconds(const char16_t* text)
{
    ASSERT_TEXT(text, "text");
    unsigned length = 0;
    while (text[length])
        ++length;
    return 1.0f + 0.075f * (float)length;
}

// The order matters: the mark-up goes first, so the filter and the length limit see the text as it
// will be shown.
void AtMonologClean(TArray<char16_t>* text, unsigned filterLevel, bool shorten)
{
    ISetLength(text, ILength(*text));
    IDropLinkCodes(text);
    IDropParagraphMarks(text);
    ChatFilterText(text->Ptr(), filterLevel);
    // Measured again, as the earlier steps may have changed the length.
    const unsigned length = ILength(*text);
    ISetLength(text, length);
    if (shorten && length > AT_MONOLOG_SHORT_LIMIT)
    {
        // Drops the terminator too; the four appended characters are three dots and a new one. A
        // text of 32 thus becomes 31 long, while one of exactly 31 is kept whole.
        text->SetCount(28);
        text->Append(u"...", 4);
    }
}

// Subtracts 4, half the tail cell, to centre it on the anchor. In a bubble and label 100 wide an
// offset of 50 gives 46, so the cell spans 46 to 54; an offset of 100 gives 88. Below a width of
// 16 the lower limit of 4 wins.
float AtMonologTail(float anchorX, float labelX, float labelWidth, float bubbleWidth)
{
    const float e = std::max(std::min(anchorX - labelX, labelWidth), 0.0f);
    return std::max(std::min(e - 4, bubbleWidth - 12), 4.0f);
}

void AtMonologMesh(const Rect& rect, float tail, AtMonologVertex* vertices, uint16_t* indices)
{
    const float L = rect.x0, B = rect.y0, R = rect.x1, T = rect.y1;
    const float xs[6] = {L, L + 4, L + tail, L + tail + 8, R - 4, R};
    // The borders and the tail keep one texture scale, 64 units to the full image: 4 / 64 =
    // 0.0625, 8 / 64 = 0.125 and 10 / 64 = 0.15625. The other cells stretch. A changed size needs
    // its coordinate changed as well.
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const float ys[4] = {T, T - 4, B + 10, B};
    const float vs[4] = {0, 0.0625f, 0.84375f, 1};
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 6; ++column)
            vertices[row * 6 + column] = {{xs[column], ys[row]}, {us[column], vs[row]}};
    unsigned n = 0;
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 5; ++column)
        {
            // Corners of a cell: a top left, b top right, c bottom left, d bottom right. The first
            // cell gives 0, 6, 1 and 1, 6, 7, both wound the same way.
            const uint16_t a = (uint16_t)(row * 6 + column), b = (uint16_t)(a + 1), c = (uint16_t)(a + 6),
                           d = (uint16_t)(a + 7);
            for (const uint16_t k : {a, c, b, b, c, d})
                indices[n++] = k;
        }
}

// The first switch handles messages that may come without an instance; the second needs one.
uintptr_t AtMonologProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    CAtMonolog* bubble = (CAtMonolog*)AtFromFrameParam(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseFlags |= 1;
            return 0;
        case FRAME_MSG_CREATE:
        {
            const uintptr_t param = wparam ? *(const uintptr_t*)wparam : 0;
            ASSERT_TEXT(param, "msg.createParam");
            // The instance is stored in the frame before Create runs, so a message that Create
            // causes for this frame already finds it.
            bubble = new CAtMonolog(hdr.frameId);
            *hdr.param = (uintptr_t)bubble;
            bubble->Create(*(const AtMonologCreate*)param);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete bubble;
            *hdr.param = 0;
            return 0;
        default:
            break;
    }
    if (!bubble)
        return AtBaseProc(hdr, wparam, lparam);
    switch (hdr.msgId)
    {
        case FRAME_MSG_PAINT:
            bubble->Paint(*(const FrameMsgContent*)wparam);
            return 0;
        // Left, bottom, right and top, equal to the mesh's borders: the text stays clear of the
        // edges and of the 10 high bottom row with the tail.
        case FRAME_MSG_GET_INSETS:
            *(Rect*)lparam = {4, 10, 4, 4};
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& notify = *(const FrameNotifyMsg*)wparam;
            if (notify.childCode == AT_MONOLOG_TEXT_CHILD && notify.notifyId == AT_MONOLOG_TEXT_DECODED)
                bubble->TextDecoded(notify.childId);
            return 0;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& measure = *(FrameMsgMeasure*)wparam;
            measure.result = bubble->Measure(measure.availableWidth, measure.availableHeight);
            return 0;
        }
        case FRAME_MSG_TIMER:
            // Time is up: the fade runs from 1 to 0 in one second and then takes the frame with
            // it.
            if (((const FrameMsgTimer*)wparam)->timerId == AT_MONOLOG_TIMER)
                FrameFadeOpacity(hdr.frameId, 1, 0, 1, FRAME_FADE_DESTROY);
            return 0;
        case AT_MONOLOG_UI_MSG_FILTER_LEVEL:
            // A message without a level falls back to the current preference.
            bubble->FilterLevelChanged(wparam ? *(const uint32_t*)wparam : PrefGetChatFilterLevel());
            return 0;
        default:
            return AtBaseProc(hdr, wparam, lparam);
    }
}
