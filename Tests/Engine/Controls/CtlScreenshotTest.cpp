// The standard controls as the player sees them: under the private X server, through the graphics
// core and the OpenGL ES 3 back end (and again through the Direct3D 9 one on its layer) on the X11
// main window, a dialog holding one of each control with set content, drawn in the controls' own
// looks with the built-in font on the test clock.
// The window read back matches the golden picture of the back end (Data/CtlScreenshot.png and
// CtlScreenshotDx9.png, our own output, remade with scripts/make-ctl-golden) within the picture
// tests' tolerance, and its plain parts match what the controls' geometry gives: the dialog's
// fills at exact pixels and nothing outside it, ink inside every control's rect and nowhere else,
// the button faces by state, the image's quadrants the right way up, the scroll bar's pieces, the
// slider's thumb and the progress bar's fill where their values put them, and the view's page
// scrolled by its bar's position.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/D3d9/D3d9Layer.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace
{

using frwin::ColorHex;
using frwin::ColorNear;
using frwin::RectHolds;

constexpr uint32_t CSHOT_WIDTH = 1024; // one frame unit a pixel
constexpr uint32_t CSHOT_HEIGHT = 768;
constexpr uint32_t CSHOT_CLEAR = 0xFF182818;

// The dialog's own fills: colours whose channels a 5-6-5 solid texture holds exactly.
constexpr uint32_t CSHOT_BODY = 0xFF31415A;
constexpr uint32_t CSHOT_TITLE_BAR = 0xFF10204A;

// Screen rect of the dialog (y up) and its title bar's height.
const Rect CSHOT_DIALOG = {32, 24, 992, 744};
constexpr float CSHOT_TITLE_HEIGHT = 32;

// The controls, their rects in the dialog's client coordinates.
enum : unsigned
{
    CSHOT_TITLE,
    CSHOT_BUTTON,
    CSHOT_TEXT_BUTTON,
    CSHOT_CHECK,
    CSHOT_RADIO_LOW,
    CSHOT_RADIO_MID,
    CSHOT_RADIO_HIGH,
    CSHOT_IMAGE,
    CSHOT_SCROLL,
    CSHOT_VIEW,
    CSHOT_SLIDER,
    CSHOT_PROGRESS,
    CSHOT_EDIT,
    CSHOT_PAGES,
    CSHOT_LIST,
    CSHOT_DROP,
    CSHOT_MULTI_EDIT,
    CSHOT_FRAME_LIST,
    CSHOT_MARKUP,
    CSHOT_CANDIDATES,
    CSHOT_READING,
    CSHOT_CONTROLS
};

struct ICShotControl
{
    const char* name;
    Rect rect;
};

const ICShotControl CSHOT_LAYOUT[CSHOT_CONTROLS] = {
    {"title", {12, 688, 600, 720}},
    {"button", {20, 640, 120, 672}},
    {"text button", {140, 640, 320, 672}},
    {"check box", {20, 600, 160, 628}},
    {"radio low", {180, 600, 250, 628}},
    {"radio mid", {260, 600, 330, 628}},
    {"radio high", {340, 600, 410, 628}},
    {"image", {20, 470, 116, 566}},
    {"scroll bar", {136, 446, 152, 590}},
    {"view", {172, 446, 420, 590}},
    {"slider", {20, 410, 300, 430}},
    {"progress", {20, 370, 300, 394}},
    {"edit", {20, 326, 300, 354}},
    {"pages", {20, 20, 420, 150}},
    {"list", {460, 420, 940, 672}},
    {"drop list", {460, 372, 680, 400}},
    {"multi-line edit", {460, 240, 680, 352}},
    {"frame list", {700, 240, 940, 400}},
    {"marked-up text", {460, 20, 940, 220}},
    {"candidate window", {20, 170, 200, 300}},
    {"reading window", {240, 170, 420, 300}},
};

// The scroll bar: range 0..99, a page of 25 at position 30.
constexpr int32_t CSHOT_SCROLL_MAX = 99;
constexpr uint32_t CSHOT_SCROLL_PAGE = 25;
constexpr int32_t CSHOT_SCROLL_POS = 30;
// The slider: 0..10 at 7; the progress bar: 130 of 200.
constexpr int32_t CSHOT_SLIDER_MAX = 10;
constexpr int32_t CSHOT_SLIDER_VALUE = 7;
constexpr uint32_t CSHOT_PROGRESS_MAX = 200;
constexpr uint32_t CSHOT_PROGRESS_VALUE = 130;

// The image: 8 x 8 texels in four quadrants, the top-left one first.
constexpr uint32_t CSHOT_IMAGE_QUADRANTS[4] = {0xFFE03020, 0xFF20C040, 0xFF3050E0, 0xFFF0E020};

// The view's page: horizontal stripes of two colours, 20 units each, over 400 x 400 units.
constexpr Vec2 CSHOT_STRIPES_SIZE = {400, 400};
constexpr uint32_t CSHOT_STRIPE_COLORS[2] = {0xFF8C5A21, 0xFF6B8C9C};

struct ICShot
{
    TempDir dir;
    std::u16string stringFile;
    unsigned dialog = 0;
    unsigned controls[CSHOT_CONTROLS] = {};
    std::vector<std::vector<uint16_t>> coded;
    std::map<uint32_t, HGrMaterial> materials;
    HGrTexture image;
    unsigned decodes = 1; // waiting in the live context, as of its last interface frame
    bool capture = false;
    frwin::WindowPicture picture;
};
ICShot* s_cshot;

// A coded string that decodes to the text (string 0 shows its literal parameter).
const uint16_t* ICShotCoded(const std::u16string& text)
{
    const uint16_t* coded = TextEncodeStringArgs(0, 7, text.c_str(), 0);
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++);
    s_cshot->coded.push_back(words);
    return s_cshot->coded.back().data();
}

// A flat quad of the colour into a layer being painted (one material per colour).
void ICShotFill(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer)
{
    HGrMaterial& material = s_cshot->materials[argb];
    if (!material)
    {
        const HGrTexture texture = GrTextureCreateSolidColor(&argb);
        material = CtlImgMaterialFromTexture(texture);
        HandleClose(texture);
    }
    FrameAddTextureQuad(frameId, rect, material, {1, 1}, {0, 0}, layer, nullptr);
}

uintptr_t ICShotDialogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefDlgProc;
            return 0;
        case FRAME_MSG_PREPARE:
            TextUpdate((unsigned)(*(const float*)wparam * 1000));
            s_cshot->decodes = TextGetDecodeCounts(nullptr, nullptr);
            GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CSHOT_CLEAR);
            return 0;
        case FRAME_MSG_RENDER_DONE:
            if (s_cshot->capture)
                s_cshot->picture.Read(CSHOT_WIDTH, CSHOT_HEIGHT);
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            const float w = content.clientWidth, h = content.clientHeight;
            if (content.layers & 0x1)
            {
                ICShotFill(hdr.frameId, {0, 0, w, h - CSHOT_TITLE_HEIGHT}, CSHOT_BODY, 0);
                ICShotFill(hdr.frameId, {0, h - CSHOT_TITLE_HEIGHT, w, h}, CSHOT_TITLE_BAR, 0);
            }
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

// The view's page: a fixed size, painted in stripes from its top.
uintptr_t ICShotStripesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return 0;
        case FRAME_MSG_MEASURE:
            ((FrameMsgMeasure*)wparam)->result = CSHOT_STRIPES_SIZE;
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 0x1)
                for (unsigned i = 0; i * 20 < CSHOT_STRIPES_SIZE.y; ++i)
                {
                    const float top = content.clientHeight - 20 * (float)i;
                    ICShotFill(hdr.frameId, {0, top - 20, content.clientWidth, top},
                               CSHOT_STRIPE_COLORS[i % 2], 0);
                }
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

unsigned ICShotMake(unsigned which, FrameProc proc, uint32_t styles, uintptr_t createParam = 0,
                    unsigned parent = 0)
{
    const unsigned id = FrameCreate(parent ? parent : s_cshot->dialog, styles, which + 1, proc,
                                    createParam, nullptr);
    const Rect& r = CSHOT_LAYOUT[which].rect;
    FrameSetRect(id, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    s_cshot->controls[which] = id;
    return id;
}

unsigned ICShotButton(unsigned which, uint32_t styles, const char16_t* caption)
{
    const CtlBtnCreateParam param = {ICShotCoded(caption)};
    return ICShotMake(which, CtlBtnProc, styles, (uintptr_t)&param);
}

void ICShotListRow(unsigned list, std::initializer_list<const char16_t*> fields)
{
    std::vector<CtlListItem> items;
    for (const char16_t* text : fields)
    {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text.coded = ICShotCoded(text);
        items.push_back(item);
    }
    FrameSendMsg(list, 84, (uintptr_t)items.data(), 0);
}

// Inside the context once the frame system runs: the string file, the text style of the
// built-in font, the dialog and its controls.
void ICShotBuildScene()
{
    CtlStartup();
    TextSetDownloadFunc(nullptr, 1);
    const char16_t* files[] = {s_cshot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    const uint32_t white = 0xFFFFFFFF;
    FrameTextStyleRegister(0, 0, 0, &white, nullptr);

    const Rect& d = CSHOT_DIALOG;
    s_cshot->dialog = FrameCreate(0, 0, 1000, ICShotDialogProc, 0, nullptr);
    FrameSetRect(s_cshot->dialog, {d.x0, d.y0}, {d.x1 - d.x0, d.y1 - d.y0});
    FrameRegisterMsg(s_cshot->dialog, FRAME_MSG_PREPARE);
    FrameRegisterMsg(s_cshot->dialog, FRAME_MSG_RENDER_DONE);

    const unsigned title = ICShotMake(CSHOT_TITLE, CtlTextProc, CTLTEXT_STYLE_VCENTER);
    CtlTextSetText(title, u"Every control in one dialog");

    ICShotButton(CSHOT_BUTTON, CTL_STYLE_TAB_STOP | CTLBTN_STYLE_DEFAULT, u"_OK");
    ICShotMake(CSHOT_TEXT_BUTTON, CtlTextBtn, CTL_STYLE_TAB_STOP,
               (uintptr_t)ICShotCoded(u"Open the map"));
    const unsigned check =
        ICShotButton(CSHOT_CHECK, CTL_STYLE_TAB_STOP | CTLBTN_STYLE_CHECKBOX, u"Sound");
    FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, 1, 0);
    ICShotButton(CSHOT_RADIO_LOW, CTL_STYLE_TAB_STOP | CTLBTN_STYLE_RADIO | CTLBTN_STYLE_GROUP,
                 u"Low");
    const unsigned mid =
        ICShotButton(CSHOT_RADIO_MID, CTL_STYLE_TAB_STOP | CTLBTN_STYLE_RADIO, u"Mid");
    FrameSendMsg(mid, CTLBTN_MSG_SET_CHECKED, 1, 0);
    ICShotButton(CSHOT_RADIO_HIGH, CTL_STYLE_TAB_STOP | CTLBTN_STYLE_RADIO, u"High");

    // The image: four quadrants of 4 x 4 texels.
    std::vector<uint32_t> texels(64);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            texels[y * 8 + x] = CSHOT_IMAGE_QUADRANTS[(y / 4) * 2 + x / 4];
    void* levels[1] = {texels.data()};
    s_cshot->image = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {8, 8}, 1, GR_TEXTURE_NO_MIPMAP);
    const unsigned image = ICShotMake(CSHOT_IMAGE, CtlImgProc, 0);
    CtlImgSetTexture(image, s_cshot->image, {8, 8}, {1, 1}, {0, 0});

    const unsigned scroll = ICShotMake(CSHOT_SCROLL, CtlScroll, 0);
    const CtlScrollRange range = {0, CSHOT_SCROLL_MAX};
    FrameSendMsg(scroll, 93, (uintptr_t)&range, 0);
    FrameSendMsg(scroll, 91, CSHOT_SCROLL_PAGE, 0);
    FrameSendMsg(scroll, 92, CSHOT_SCROLL_POS, 0);

    static const CtlViewCreate stripes = {0, ICShotStripesProc, 0};
    // Both bars: the page overflows the view both ways; scrolled down by 50.
    const unsigned view = ICShotMake(
        CSHOT_VIEW, CtlView, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM,
        (uintptr_t)&stripes);
    FrameLayoutPass();
    CtlViewSetScrollBar3Pos(view, 50);

    static const CtlSliderRange sliderRange = {0, CSHOT_SLIDER_MAX};
    const unsigned slider =
        ICShotMake(CSHOT_SLIDER, CtlSlider, CTL_STYLE_TAB_STOP, (uintptr_t)&sliderRange);
    FrameSendMsg(slider, 85, CSHOT_SLIDER_VALUE, 0);

    const unsigned progress = ICShotMake(CSHOT_PROGRESS, CtlProgress, CTL_PROGRESS_STYLE_PERCENT);
    FrameSendMsg(progress, 88, CSHOT_PROGRESS_MAX, 0);
    FrameSendMsg(progress, 86, CSHOT_PROGRESS_VALUE, 0);

    const unsigned edit = ICShotMake(CSHOT_EDIT, CtlEditProc, CTL_STYLE_TAB_STOP);
    CtlEditSetText(edit, u"Hello, edit");

    // Three pages of text; the second one shown.
    const unsigned pages = ICShotMake(CSHOT_PAGES, CtlPage, 0);
    static CtlBtnCreateParam captions[3];
    const char16_t* tabs[3] = {u"Realm", u"Party", u"Trade"};
    const char16_t* texts[3] = {u"The realm page", u"The party page: five heroes",
                                u"The trade page"};
    for (unsigned i = 0; i < 3; ++i)
    {
        captions[i] = {ICShotCoded(tabs[i])};
        const CtlPageRecord record = {(uintptr_t)&captions[i], 0, i, CtlTextProc,
                                      (uintptr_t)ICShotCoded(texts[i])};
        CtlPageAddPage(pages, record);
    }
    FrameSendMsg(pages, 91, 1, 0);

    // A list of three columns under a header, the third row selected.
    static CtlListItem header[3];
    const char16_t* heads[3] = {u"Name", u"Class", u"Level"};
    for (unsigned i = 0; i < 3; ++i)
    {
        header[i] = {};
        header[i].fieldMask = CtlListItem::FIELD_TEXT;
        header[i].text.coded = ICShotCoded(heads[i]);
    }
    static const float widths[2] = {0.45f, 0.35f};
    static const CtlListCreate listCreate = {3, widths, header};
    const unsigned list = ICShotMake(
        CSHOT_LIST, CtlList, CTL_STYLE_TAB_STOP | CTL_LIST_STYLE_HEADER, (uintptr_t)&listCreate);
    ICShotListRow(list, {u"Aldric", u"Knight", u"12"});
    ICShotListRow(list, {u"Brenna", u"Ranger", u"9"});
    ICShotListRow(list, {u"Corvin", u"Mage", u"15"});
    ICShotListRow(list, {u"Dagny", u"Healer", u"7"});
    ICShotListRow(list, {u"Eldon", u"Smith", u"3"});
    FrameSendMsg(list, 102, 3, 0);

    const unsigned drop = ICShotMake(CSHOT_DROP, CtlDropList, CTL_STYLE_TAB_STOP);
    CtlDropListAddItem(drop, ICShotCoded(u"North road"), 1);
    CtlDropListAddItem(drop, ICShotCoded(u"River ford"), 2);
    CtlDropListAddItem(drop, ICShotCoded(u"Old bridge"), 3);
    FrameSendMsg(drop, 95, 1, 0);

    const unsigned multi =
        ICShotMake(CSHOT_MULTI_EDIT, CtlEditProc, CTL_STYLE_TAB_STOP | CTL_EDIT_STYLE_MULTILINE);
    CtlEditSetText(multi, u"First line\nSecond line\nThird line");

    // Four selectable texts, the second one selected.
    const unsigned frameList = ICShotMake(CSHOT_FRAME_LIST, CtlFrameListSelectProc, 0);
    const char16_t* items[4] = {u"Sword", u"Shield", u"Bow", u"Lantern"};
    for (unsigned i = 0; i < 4; ++i)
        CtlFrameListCreateItem(frameList, 0, 10 + i, CtlTextSelectable,
                               (uintptr_t)ICShotCoded(items[i]));
    FrameSendMsg(frameList, 102, 11, 0);

    static CtlTextMlCreateParam markup;
    markup = {ICShotCoded(u"Plain words, then <b>bold</b>, <u>underlined</u> and "
                          u"<c=#FF8000>orange</c> text.<p>A second paragraph with "
                          u"<a=1>a link</a> in it, long enough to wrap onto a further line "
                          u"inside the control.")};
    ICShotMake(CSHOT_MARKUP, CtlTextMlProc, 0, (uintptr_t)&markup);

    // The input method's windows as an edit shows them: a page of five candidates, the third
    // one chosen, and three reading strings, the second highlighted.
    const unsigned candidates = ICShotMake(CSHOT_CANDIDATES, CtlImeCand, 0);
    static const char16_t candidateStrings[] = u"sky\0sea\0sun\0sand\0salt";
    const CtlImeCandidates page = {1, 5, 1, 2, 0, 5, 5, sizeof(candidateStrings), candidateStrings};
    FrameSendMsg(candidates, 84, (uintptr_t)&page, 0);
    const unsigned reading = ICShotMake(CSHOT_READING, CtlImeReading, 0);
    static const char16_t readingStrings[] = u"ka\0ki\0ku";
    const CtlImeReadingRecord readings = {0, 3, 1, 0, readingStrings};
    FrameSendMsg(reading, 84, (uintptr_t)&readings, 0);
}

class CtlScreenshot : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        m_shot.stringFile = ProgramPathOf(m_shot.dir.File("text.str"));
        WriteFileBytes(m_shot.dir.File("text.str"), strfile::File({strfile::RawRecord(u"%str1%")}));
        s_cshot = &m_shot;
    }

    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        CtlShutdown();
        for (auto& m : m_shot.materials)
            HandleClose(m.second);
        if (m_shot.image)
            HandleClose(m_shot.image);
        s_cshot = nullptr;
    }

    uint32_t Pixel(float x, float y) const { return m_shot.picture.At(x, y); }

    // A control's rect on the screen.
    static Rect Screen(unsigned which)
    {
        const Rect& r = CSHOT_LAYOUT[which].rect;
        const Rect& d = CSHOT_DIALOG;
        return {d.x0 + r.x0, d.y0 + r.y0, d.x0 + r.x1, d.y0 + r.y1};
    }

    // Pixels of the rect that are not the colour.
    unsigned CountOther(const Rect& r, uint32_t color) const
    {
        unsigned count = 0;
        for (float y = r.y0; y < r.y1; ++y)
            for (float x = r.x0; x < r.x1; ++x)
                count += !ColorNear(Pixel(x, y), color);
        return count;
    }

    // The run of pixels of the colour (within the tolerance) along a row or a column that holds
    // the point: {first, past the last} on that axis, {0, 0} when the point is not of it.
    Vec2 Run(float x, float y, bool vertical, uint32_t color, int tolerance) const
    {
        auto holds = [&](float p)
        {
            const float px = vertical ? x : p, py = vertical ? p : y;
            return px >= 0 && py >= 0 && px < CSHOT_WIDTH && py < CSHOT_HEIGHT &&
                   ColorNear(Pixel(px, py), color, tolerance);
        };
        float first = vertical ? y : x;
        if (!holds(first))
            return {0, 0};
        float last = first;
        while (holds(first - 1))
            --first;
        while (holds(last + 1))
            ++last;
        return {first, last + 1};
    }

    // Every pixel of the area that is not the fill lies in one of the rects; strays are counted
    // and the first few reported.
    void ExpectOnlyInside(const char* name, const Rect& area, uint32_t fill,
                          const std::vector<Rect>& rects)
    {
        unsigned stray = 0;
        for (float y = area.y0; y < area.y1; ++y)
            for (float x = area.x0; x < area.x1; ++x)
            {
                if (ColorNear(Pixel(x, y), fill))
                    continue;
                bool inside = false;
                for (const Rect& r : rects)
                    inside |= RectHolds(r, x, y);
                if (!inside && ++stray <= 5)
                    ADD_FAILURE() << name << ": stray " << ColorHex(Pixel(x, y)) << " at " << x
                                  << "," << y;
            }
        EXPECT_EQ(stray, 0u) << name;
    }

    // The dialog drawn by the back end of this interface and entry, against its golden picture
    // and the geometry.
    void ExpectTheDialog(int interfaceId, DdiExecuteProc execute, const char* golden);

    ICShot m_shot;
};

TEST_F(CtlScreenshot, TheDialogMatchesItsPictureAndTheControlsGeometry)
{
    ExpectTheDialog(GR_INTERFACE_GLES3, GlDdiExecute, "CtlScreenshot.png");
}

// The same dialog through the Direct3D 9 back end on its layer, with not one wrong call to the
// layer. Its picture (Data/CtlScreenshotDx9.png) is the OpenGL ES one but where the OpenGL ES back
// end shifts the lookups of materials with flag bit 31 by half a texel, as Direct3D 9's pixel
// centres would on Windows; the layer draws with OpenGL's centres (the 3D scenes match the
// OpenGL reference pictures so), and nothing in the Direct3D 9 interface asks for that shift.
TEST_F(CtlScreenshot, TheDialogDrawnThroughDirect3D9MatchesItsPictureAndTheSameGeometry)
{
    D3d9LayerResetForTests();
    ExpectTheDialog(GR_INTERFACE_DX9, Dx9DdiExecute, "CtlScreenshotDx9.png");
    EXPECT_EQ(D3d9LayerMisuseCount(), 0u);
    RgbImage gles;
    ASSERT_TRUE(PngRead(std::string(VY_CTL_GOLDEN_DIR) + "/CtlScreenshot.png", &gles));
    const size_t differing = ImageCountDiffering(m_shot.picture.Rgb(), gles, 2);
    EXPECT_LT(differing, (size_t)CSHOT_WIDTH * CSHOT_HEIGHT * 3 / 100)
        << "beyond the half-texel shift";
}

void CtlScreenshot::ExpectTheDialog(int interfaceId, DdiExecuteProc execute, const char* golden)
{
    Start(CSHOT_WIDTH, CSHOT_HEIGHT, false, ICShotBuildScene, interfaceId, execute);
    // The texts decode, then the frames are laid out and painted again.
    for (int i = 0; i < 100 && (FrameGetScreenDims().x != CSHOT_WIDTH || m_shot.decodes); ++i)
        ScheduleAfter(16);
    ASSERT_EQ(m_shot.decodes, 0u) << "decodes still waiting";
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    ASSERT_EQ(FrameGetScreenDims().y, (float)CSHOT_HEIGHT);
    ScheduleAfter(16);
    // No control has the focus, so no caret shows.
    EXPECT_EQ(FrameGetFocus(), 0u);
    m_shot.capture = true;
    ScheduleAfter(16);
    ASSERT_FALSE(m_shot.picture.Empty());
    EXPECT_TRUE(m_shot.picture.MatchesGolden(VY_CTL_GOLDEN_DIR, golden, "VY_REMAKE_CTL_GOLDEN"));

    // The dialog's fills at its corners and under its title bar, the screen's clear colour
    // everywhere around it.
    const Rect& d = CSHOT_DIALOG;
    const float bar = d.y1 - CSHOT_TITLE_HEIGHT;
    const struct
    {
        Vec2 point;
        uint32_t color;
    } fills[] = {
        {{d.x0, d.y0}, CSHOT_BODY},     {{d.x1 - 1, d.y0}, CSHOT_BODY},
        {{d.x0, bar - 1}, CSHOT_BODY},  {{d.x1 - 1, bar - 1}, CSHOT_BODY},
        {{d.x0, bar}, CSHOT_TITLE_BAR}, {{d.x1 - 1, d.y1 - 1}, CSHOT_TITLE_BAR},
    };
    for (const auto& f : fills)
        EXPECT_TRUE(ColorNear(Pixel(f.point.x, f.point.y), f.color))
            << f.point.x << "," << f.point.y << ": " << ColorHex(Pixel(f.point.x, f.point.y));
    unsigned outside = 0;
    for (float y = 0; y < CSHOT_HEIGHT; ++y)
        for (float x = 0; x < CSHOT_WIDTH; ++x)
            outside += !RectHolds(d, x, y) && !ColorNear(Pixel(x, y), CSHOT_CLEAR);
    EXPECT_EQ(outside, 0u) << "pixels drawn outside the dialog";

    // Every control inked its rect, and nothing inked the dialog outside the controls' rects.
    std::vector<Rect> rects;
    for (unsigned which = 0; which < CSHOT_CONTROLS; ++which)
    {
        rects.push_back(Screen(which));
        const uint32_t ground = which == CSHOT_TITLE ? CSHOT_TITLE_BAR : CSHOT_BODY;
        EXPECT_GT(CountOther(rects.back(), ground), 40u) << CSHOT_LAYOUT[which].name;
    }
    ExpectOnlyInside("body", {d.x0, d.y0, d.x1, bar}, CSHOT_BODY, rects);
    ExpectOnlyInside("title bar", {d.x0, bar, d.x1, d.y1}, CSHOT_TITLE_BAR, {Screen(CSHOT_TITLE)});

    // Flat colours drawn through solid-colour textures keep 5-6-5 channels.
    constexpr int SOLID = 8;

    // Button faces, inset by a pixel: checked ones 8080FF, the others 404040.
    const struct
    {
        unsigned which;
        uint32_t face;
    } faces[] = {{CSHOT_BUTTON, 0x404040},
                 {CSHOT_CHECK, 0x8080FF},
                 {CSHOT_RADIO_LOW, 0x404040},
                 {CSHOT_RADIO_MID, 0x8080FF},
                 {CSHOT_RADIO_HIGH, 0x404040}};
    for (const auto& f : faces)
    {
        const Rect r = Screen(f.which);
        EXPECT_TRUE(ColorNear(Pixel(r.x0 + 1, r.y0 + 1), f.face, SOLID))
            << CSHOT_LAYOUT[f.which].name << ": " << ColorHex(Pixel(r.x0 + 1, r.y0 + 1));
        EXPECT_TRUE(ColorNear(Pixel(r.x0, r.y0), CSHOT_BODY)) << CSHOT_LAYOUT[f.which].name;
    }

    // The image: each quadrant's centre in its texels' colour, the first row of texels on top.
    const Rect image = Screen(CSHOT_IMAGE);
    const float half = (image.x1 - image.x0) / 2;
    for (unsigned q = 0; q < 4; ++q)
    {
        const float x = image.x0 + half * (float)(q % 2) + half / 2;
        const float y = image.y1 - half * (float)(q / 2) - half / 2;
        EXPECT_TRUE(ColorNear(Pixel(x, y), CSHOT_IMAGE_QUADRANTS[q]))
            << "quadrant " << q << ": " << ColorHex(Pixel(x, y));
    }

    // The scroll bar, along its middle column from the bottom: the max arrow (606060), the
    // track (C8C8C8), the thumb (808080), the track and the min arrow. Arrows as long as the
    // bar is thick; the thumb a page's share of the 112-unit track, raised to 32, stepping
    // (112 - 32) / (100 - 25) a position down from the top.
    const Rect scroll = Screen(CSHOT_SCROLL);
    const float column = (scroll.x0 + scroll.x1) / 2, thickness = scroll.x1 - scroll.x0;
    const float track = scroll.y1 - scroll.y0 - 2 * thickness;
    const float thumbLength = 32;
    const float step = (track - thumbLength) / (float)(CSHOT_SCROLL_MAX + 1 - CSHOT_SCROLL_PAGE);
    const float thumbTop = scroll.y1 - thickness - (float)CSHOT_SCROLL_POS * step;
    const struct
    {
        float y;
        uint32_t color;
    } pieces[] = {{scroll.y0 + thickness / 2, 0x606060},
                  {(scroll.y0 + thickness + thumbTop - thumbLength) / 2, 0xC8C8C8},
                  {thumbTop - thumbLength / 2, 0x808080},
                  {(thumbTop + scroll.y1 - thickness) / 2, 0xC8C8C8},
                  {scroll.y1 - thickness / 2, 0x606060}};
    for (const auto& p : pieces)
        EXPECT_TRUE(ColorNear(Pixel(column, p.y), p.color, SOLID))
            << "scroll bar at " << p.y << ": " << ColorHex(Pixel(column, p.y));
    const Vec2 thumb = Run(column, thumbTop - thumbLength / 2, true, 0x808080, SOLID);
    EXPECT_NEAR(thumb.x, thumbTop - thumbLength, 1) << "thumb bottom";
    EXPECT_NEAR(thumb.y, thumbTop, 1) << "thumb top";

    // The slider's 8 x 16 thumb (808080) over its 4-unit track (C8C8C8), moved by whole
    // integers along the width less the thumb.
    const Rect slider = Screen(CSHOT_SLIDER);
    const float middle = (slider.y0 + slider.y1) / 2;
    const float thumbX = slider.x0 + (float)CSHOT_SLIDER_VALUE * (slider.x1 - slider.x0 - 8) /
                                         (float)CSHOT_SLIDER_MAX;
    const Vec2 knob = Run(thumbX + 4, middle + 5, false, 0x808080, SOLID);
    EXPECT_NEAR(knob.x, thumbX, 1) << "slider thumb";
    EXPECT_NEAR(knob.y - knob.x, 8, 1) << "slider thumb";
    EXPECT_TRUE(ColorNear(Pixel(slider.x0 + 20, middle), 0xC8C8C8, SOLID))
        << "slider track: " << ColorHex(Pixel(slider.x0 + 20, middle));
    EXPECT_TRUE(ColorNear(Pixel(slider.x0 + 20, middle + 5), CSHOT_BODY)) << "above the track";

    // The progress bar's fill from its left edge: 130 / 200 of its width, the rest empty.
    const Rect progress = Screen(CSHOT_PROGRESS);
    const uint32_t fill = Pixel(progress.x0, progress.y0 + 1);
    EXPECT_FALSE(ColorNear(fill, CSHOT_BODY)) << "no fill";
    const Vec2 filled = Run(progress.x0, progress.y0 + 1, false, fill, 2);
    EXPECT_EQ(filled.x, progress.x0);
    EXPECT_NEAR(
        filled.y - filled.x,
        (progress.x1 - progress.x0) * (float)CSHOT_PROGRESS_VALUE / (float)CSHOT_PROGRESS_MAX, 1);
    EXPECT_TRUE(ColorNear(Pixel(progress.x1 - 1, progress.y0 + 1), CSHOT_BODY));

    // The view scrolled 50 units down its page of 20-unit stripes: its top row is 10 units
    // into the third stripe.
    CtlViewBarData vertical;
    CtlViewGetScrollBar3Data(m_shot.controls[CSHOT_VIEW], (uint32_t*)&vertical);
    EXPECT_EQ(vertical.pos, 50);
    const Rect view = Screen(CSHOT_VIEW);
    for (const float depth : {0.0f, 9.0f, 10.0f, 29.0f, 30.0f})
    {
        const uint32_t stripe = CSHOT_STRIPE_COLORS[(unsigned)(50 + depth) / 20 % 2];
        EXPECT_TRUE(ColorNear(Pixel(view.x0 + 20, view.y1 - 1 - depth), stripe, SOLID))
            << "view row " << depth << ": " << ColorHex(Pixel(view.x0 + 20, view.y1 - 1 - depth));
    }
}

} // namespace
