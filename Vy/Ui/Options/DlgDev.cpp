// The developer dialogs: the 3-D sound tuning with one level per sound category, and the list of
// the interface's text styles and named colours as they render. Neither stores anything.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Options/OptLocal.h"

#include "Base/Rtl/Err.h"

#include <cstdio>
#include <string>

namespace optdev
{

constexpr uint32_t TEXT_LITERAL = 2729; // "%1"
constexpr unsigned CATEGORIES = 23;
// The position in this table is the category's index into ITuning::level and fixes the child codes
// of its row, so inserting a name shifts every later row.
const char* const s_categories[CATEGORIES] = {
    "default", "fires",  "watfall", "shrine", "skillb", "skills",  "skillw",  "axehit",
    "hamhit",  "swohit", "arrhit",  "maghit", "woosh",  "plyvoc",  "monvoc",  "ambloop",
    "ambone",  "feet",   "chamhit", "caxehit", "cmaghit", "carrhit", "speech",
};

// Whole numbers, as the sliders deliver them. The first four values outlive the dialog and are its
// starting positions when it is opened again in the same process; the levels are zeroed at each
// creation.
struct ITuning
{
    int32_t falloff = 100;  // hundredths
    int32_t minimum = 10;   // per cent
    int32_t maximum = 100;  // per cent
    int32_t distance = 100; // feet
    int32_t level[CATEGORIES] = {};
};
ITuning s_tuning;
// Counts open sound dialogs. Since s_tuning is shared, OnCreate and OnDestroy assert that there is
// at most one.
int s_instance = 0;

// Codes run in threes: a slider s has its value text at s + 1, and s + 2 is the label of the next
// row. CHILD_MIN is 4, its value 5, and 6 labels the CHILD_MAX row. Category r uses 14 + 3r for
// the label, then the slider and the value, so the last one (r = 22) takes 80 to 82.
enum : uint32_t
{
    CHILD_FALLOFF_LABEL = 0,
    CHILD_FALLOFF = 1,
    CHILD_FALLOFF_VALUE = 2,
    CHILD_MIN = 4,
    CHILD_MIN_VALUE = 5,
    CHILD_MAX = 7,
    CHILD_MAX_VALUE = 8,
    CHILD_DISTANCE = 10,
    CHILD_DISTANCE_VALUE = 11,
    CHILD_DEF_MIN = 12,
    CHILD_DEF_MAX = 13,
    CHILD_FIRST_CATEGORY = 14,
    DEV_WIDTH = 404,
};

// Widens byte by byte without decoding, so it suits ASCII text. The cast through unsigned char
// keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
std::u16string IWide(const char* text)
{
    std::u16string wide;
    for (; *text; ++text)
        wide += (char16_t)(unsigned char)*text;
    return wide;
}

// Does nothing when the child does not exist, so a label that could not be created is simply
// skipped.
void ISetText(unsigned parent, uint32_t code, const char* text)
{
    if (const unsigned child = FrameGetChild(parent, code))
        CtlTextSetText(child, IWide(text).c_str());
}

// Rewrites all four values and the two distances derived from them. With the initial tuning, 100
// feet at 10 and 100 per cent, these read 10.00' and 100.00'.
void IShowValues(unsigned frameId)
{
    char text[64];
    snprintf(text, sizeof(text), "%.2f", (double)s_tuning.falloff / 100);
    ISetText(frameId, CHILD_FALLOFF_VALUE, text);
    snprintf(text, sizeof(text), "%u%%", (unsigned)s_tuning.minimum);
    ISetText(frameId, CHILD_MIN_VALUE, text);
    snprintf(text, sizeof(text), "%u%%", (unsigned)s_tuning.maximum);
    ISetText(frameId, CHILD_MAX_VALUE, text);
    snprintf(text, sizeof(text), "%u'", (unsigned)s_tuning.distance);
    ISetText(frameId, CHILD_DISTANCE_VALUE, text);
    snprintf(text, sizeof(text), "DefMinDist: %.2f'", (double)s_tuning.distance * s_tuning.minimum / 100);
    ISetText(frameId, CHILD_DEF_MIN, text);
    snprintf(text, sizeof(text), "DefMaxDist: %.2f'", (double)s_tuning.maximum * s_tuning.distance / 100);
    ISetText(frameId, CHILD_DEF_MAX, text);
}

// Turns the slider units into what the sound engine is given: hundredths and per cents become
// fractions and feet become inches. The initial tuning yields 1.0, 0.1, 1.0 and 1200. OnCreate
// does not call this; it runs when one of the four model sliders reports a change.
void IApplyModel()
{
    SndSet3DParams((float)s_tuning.falloff / 100, (float)s_tuning.minimum / 100, (float)s_tuning.maximum / 100,
                   (float)s_tuning.distance * 12);
}

void ILabel(unsigned parent, uint32_t code, const char* text)
{
    if (FrameCreate(parent, 0, code, UiCtlTextFrameProc, 0, nullptr))
        ISetText(parent, code, text);
}

// The sound tuning dialog. OnCreate builds the rows, SetupLayout places them by the same child
// codes, and OnMessage writes slider moves to s_tuning and refreshes the texts.
class CDevSound : public CtlInstance<CDevSound>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg)
    {
        *msg.styles |= 0x20;
        msg.baseProc = UiCtlTipFrameProc;
    }

    void OnCreate(uintptr_t)
    {
        ASSERT_TEXT(!s_instance++, "!s_instance++");
        FrameSetTitle(m_frameId, TextEncodeStringArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"DlgDevSound", 0));
        ILabel(m_frameId, CHILD_FALLOFF_LABEL, "FallOff");
        // Each row also names the label of the row after it, placed at slider + 2; the first label
        // is made above. The last row must have none, because its slider + 2 is 12, which is
        // CHILD_DEF_MIN.
        const struct
        {
            uint32_t slider;
            int32_t min, max, pos;
            const char* next;
        } rows[] = {{CHILD_FALLOFF, 0, 300, s_tuning.falloff, "MinDist"},
                    {CHILD_MIN, 0, 100, s_tuning.minimum, "MaxDist"},
                    {CHILD_MAX, 1, 1000, s_tuning.maximum, "DefDist"},
                    {CHILD_DISTANCE, 1, 500, s_tuning.distance, nullptr}};
        for (const auto& r : rows)
        {
            OptSlider(m_frameId, r.slider, r.min, r.max, r.pos, nullptr);
            ILabel(m_frameId, r.slider + 1, "");
            if (r.next)
                ILabel(m_frameId, r.slider + 2, r.next);
        }
        ILabel(m_frameId, CHILD_DEF_MIN, "");
        ILabel(m_frameId, CHILD_DEF_MAX, "");
        for (unsigned r = 0; r < CATEGORIES; ++r)
        {
            ILabel(m_frameId, CHILD_FIRST_CATEGORY + 3 * r, s_categories[r]);
            // Reset together with the slider, which also starts at 0, so the stored level and the
            // shown one agree.
            s_tuning.level[r] = 0;
            OptSlider(m_frameId, CHILD_FIRST_CATEGORY + 3 * r + 1, -4000, 0, 0, nullptr);
            ILabel(m_frameId, CHILD_FIRST_CATEGORY + 3 * r + 2, "0");
        }
        // Must follow the creation of the labels, as ISetText passes over children that are
        // missing.
        IShowValues(m_frameId);
        // Room for 30 rows of one and a half text lines: the 23 categories, four model rows and
        // two derived distances make 29, leaving one to spare.
        FrameSetRect(m_frameId, {0, 0}, {DEV_WIDTH, FrameGetTextHeight(m_frameId) * (CATEGORIES + 7) * 1.5f});
    }

    void OnDestroy() { ASSERT_TEXT(!--s_instance, "!--s_instance"); }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 0, 1);
        auto row = [&](uint32_t label, uint32_t slider, uint32_t value) {
            layout->BeginRow(3, 0, 1);
            if (label != ~0u)
                layout->AddFrame(label, 0, 1, 1)->SetDims({100, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            layout->AddFrame(value, 2, 1, 1)->SetDims({80, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
            layout->AddFrame(slider, 3, 1, 1);
            layout->EndGroup();
        };
        row(CHILD_FALLOFF_LABEL, CHILD_FALLOFF, CHILD_FALLOFF_VALUE);
        // The value code plus one is the label that OnCreate made for this row while building the
        // row before it.
        row(CHILD_FALLOFF_VALUE + 1, CHILD_MIN, CHILD_MIN_VALUE);
        row(CHILD_MIN_VALUE + 1, CHILD_MAX, CHILD_MAX_VALUE);
        row(CHILD_MAX_VALUE + 1, CHILD_DISTANCE, CHILD_DISTANCE_VALUE);
        layout->AddFrame(CHILD_DEF_MIN, 3, 0, 1);
        layout->AddFrame(CHILD_DEF_MAX, 3, 0, 1);
        for (unsigned r = 0; r < CATEGORIES; ++r)
            row(CHILD_FIRST_CATEGORY + 3 * r, CHILD_FIRST_CATEGORY + 3 * r + 1, CHILD_FIRST_CATEGORY + 3 * r + 2);
        layout->EndGroup();
    }

    // Returning false passes the message on; true with a result of 0 ends it here. Only a
    // notification from a known slider is consumed.
    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.notifyId != OPT_NOTIFY_CHECKED)
            return false;
        // A slider reports its new position under the same notification id as a ticked box. The
        // value is signed, since category levels run from -4000 to 0.
        const int32_t value = (int32_t)n.wparam;
        if (n.childCode >= CHILD_FIRST_CATEGORY)
        {
            // Undoes the numbering in threes and accepts only the middle code, the slider. Code 21
            // gives 7, so category 2 with remainder 1, and its value text is code 22; codes past
            // the last category are refused.
            const uint32_t r = (n.childCode - CHILD_FIRST_CATEGORY) / 3;
            if (r >= CATEGORIES || (n.childCode - CHILD_FIRST_CATEGORY) % 3 != 1)
                return false;
            s_tuning.level[r] = value;
            // Large enough for any 32-bit number: eleven characters with the sign, plus the
            // terminator.
            char text[16];
            snprintf(text, sizeof(text), "%d", value);
            ISetText(m_frameId, n.childCode + 1, text);
        }
        else
        {
            switch (n.childCode)
            {
                case CHILD_FALLOFF: s_tuning.falloff = value; break;
                case CHILD_MIN: s_tuning.minimum = value; break;
                case CHILD_MAX: s_tuning.maximum = value; break;
                case CHILD_DISTANCE: s_tuning.distance = value; break;
                default: return false;
            }
            IShowValues(m_frameId);
            IApplyModel();
        }
        *result = 0;
        return true;
    }
};

// Indexed by style number. Only 12 names exist for the 15 styles tried, so styles 12 to 14 are
// described with "?".
const char* const s_styleNames[12] = {"BODY",      "BODY_EMPHASIS", "BODY_DEEMPHASIS", "CONTROL",
                                      "CONTROL_DISABLED", "CONTROL_HIGHLIGHT", "TITLEBAR", "HEADER_1",
                                      "HEADER_2",  "BANNER_SUB",    "BANNER",          "CINECAPTION"};
const char* const s_fontNames[8] = {"BODY", "BODY_EMPHASIS", "TITLEBAR", "HEADER_1",
                                    "HEADER_2", "CINECAPTION", "BANNER_SUB", "BANNER"};
// Indexed by bit: entry n names effect bit n.
const char* const s_effectNames[9] = {"Bold",   "Hotkey",         "Inverse",     "Outline",  "Shadow",
                                      "Shadow Inverse", "Shadow Soft", "Strikeout", "Underline"};
const char16_t* const s_colors[15] = {u"@CinName",     u"@ItemCommon",   u"@ItemEnhance", u"@ItemUncommon",
                                      u"@ItemRare",    u"@ItemUnique",   u"@ItemDull",    u"@ItemBasic",
                                      u"@ItemBonus",   u"@ItemAssign",   u"@ItemCustom",  u"@ItemRestrict",
                                      u"@Label",       u"@Quest",        u"@Warning"};

constexpr unsigned STYLES = 15;

} // namespace optdev

// Builds the description shown under a style's sample. Style and font numbers beyond the name
// tables print as "?" with the number kept, so unknown values remain readable.
std::string OptDevDescribeStyle(unsigned index, uint32_t font, uint32_t effects, uint32_t red, uint32_t green,
                                uint32_t blue, float height)
{
    using namespace optdev;
    char line[256];
    std::string text;
    snprintf(line, sizeof(line), "    * Style: %s (%d)\n    * Font: %s (%d)\n", index < 12 ? s_styleNames[index] : "?",
             (int)index, font < 8 ? s_fontNames[font] : "?", (int)font);
    text += line;
    snprintf(line, sizeof(line), "    * Effects: %#x", effects);
    text += line;
    if (effects)
    {
        std::string names;
        // Collects the bits that have no name. Effects 0x5 end in " (Bold, Inverse)", 0x201 in "
        // (Bold, ?)" and 0x200 in " (?)"; with no effects the parentheses are left out.
        uint32_t left = effects;
        for (unsigned bit = 0; bit < 9; ++bit)
            if (effects & (1u << bit))
            {
                left &= ~(1u << bit);
                names += names.empty() ? " (" : ", ";
                names += s_effectNames[bit];
            }
        if (names.empty())
            names = " (";
        else if (left)
            names += ", ";
        text += names + (left ? "?)" : ")");
    }
    text += "\n";
    snprintf(line, sizeof(line), "    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", red, green, blue, red, green, blue);
    text += line;
    snprintf(line, sizeof(line), "    * Height: %.1f\n\n", (double)height);
    text += line;
    return text;
}

uintptr_t DlgDevSoundProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return optdev::CDevSound::FrameProc(hdr, wparam, lparam);
}

// Builds everything once in the create message and keeps no state: for each existing style a
// sample and its description, then one line per named colour, all as items of a single list at
// child code 0.
uintptr_t DlgDevTextProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optdev;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            *((FrameClassCreateMsg*)wparam)->styles |= 0x20;
            break;
        case FRAME_MSG_CREATE:
        {
            const unsigned list = FrameCreate(hdr.frameId, 0x20380, 0, CtlFrameListProc, 0, nullptr);
            // Runs on through the styles and the colours, so no two items of the list share a
            // code.
            uint32_t code = 1;
            for (unsigned i = 0; list && i < STYLES; ++i)
            {
                const ConstTextStyleRow* row = ConstTxtStyleGet(i);
                if (!row)
                    continue;
                // The sample and its description are separate items, because the style applies to
                // a whole item and the description has to stay in the normal text with its own
                // colour.
                if (const unsigned sample = CtlFrameListCreateItem(list, 0, code++, UiCtlTextFrameProc, 0))
                {
                    CtlTextSetCodedText(sample, TextEncodeString(41));
                    FrameSetTextStyle(sample, (int32_t)i);
                }
                const std::string text = OptDevDescribeStyle(i, row->font, row->flags, row->red, row->green, row->blue,
                                                             FrameTextStyleGetHeight((int32_t)i));
                if (const unsigned about = CtlFrameListCreateItem(list, 0, code++, UiCtlTextFrameProc, 0))
                {
                    CtlTextSetText(about, IWide(text.c_str()).c_str());
                    FrameSendMsg(about, CTLTEXT_MSG_SET_COLOR, 0xFFC7F0FE, 0);
                }
            }
            for (const char16_t* color : s_colors)
            {
                // Writes the colour's name in that colour: the entry for labels becomes
                // <c=@Label>@Label</c>.
                std::u16string markup = u"<c=";
                markup += color;
                markup += u">";
                markup += color;
                markup += u"</c>";
                if (const unsigned item = CtlFrameListCreateItem(list, 0, code++, UiCtlTextFrameProc, 0))
                    CtlTextSetText(item, markup.c_str());
            }
            FrameAddClass(hdr.frameId, UiCtlDlgFrameProc, 89);
            FrameSetTitle(hdr.frameId, TextEncodeStringArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"DlgDevText", 0));
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            // The default size is replaced by the list's, so the dialog asks for the room its list
            // needs; without a list the default size stands.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            if (const unsigned list = FrameGetChild(hdr.frameId, 0))
                m.result = FrameMeasure(list, {m.availableWidth, m.availableHeight});
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
