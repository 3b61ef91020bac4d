// What the skins draw: the art of each state, tints and fills, text colours and images, read
// through the drawing hook on the recording back end.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlSlider.h"

#include <algorithm>

namespace
{

using namespace uitest;

using Lines = std::vector<std::string>;

// The lines of a kind ("nine", "image", ...).
Lines Of(const Lines& lines, const std::string& kind)
{
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind(kind + ":", 0) == 0)
            out.push_back(line);
    return out;
}

// The art ids of the lines.
std::vector<uint32_t> Arts(const Lines& lines)
{
    std::vector<uint32_t> arts;
    for (const std::string& line : lines)
    {
        const size_t a = line.find(':') + 1;
        arts.push_back((uint32_t)std::stoul(line.substr(a, line.find(':', a) - a)));
    }
    return arts;
}

class UiSkinDrawTest : public UiFixture
{
protected:
    // A plain frame of 300 x 200 at (100, 100) with the class added.
    unsigned Window(FrameProc proc, uint32_t flags)
    {
        const unsigned id = At(FrameDefProc, {100, 100, 400, 300});
        FrameAddClass(id, proc, flags);
        Step();
        return id;
    }
};

TEST_F(UiSkinDrawTest, TheDialogDrawsItsPanelOrItsTitleBandAndBody)
{
    // Untitled: the panel over the frame grown by {3, 5, 3, 12} around it (the content rect is
    // the frame's, at -14, -16 from its client corner).
    const unsigned plain = Window(UiCtlDlgFrameProc, 0);
    EXPECT_EQ(Drawn(plain), Lines{"nine:134710:0@1:-17,-21,289,196"});
    const unsigned faint = Window(UiCtlDlgFrameProc, UI_DLG_TRANSLUCENT);
    EXPECT_EQ(Drawn(faint), Lines{"nine:134710:0@1:-17,-21,289,196:#50FFFFFF"});
    // Resizable by width: the title band over the top 32, the body of that flag below it, and
    // the title text beside the close box's place.
    const unsigned titled = Window(UiCtlDlgFrameProc, UI_DLG_RESIZE_X);
    EXPECT_EQ(Drawn(titled), (Lines{"nine:134731:0@1:-17,164,289,196",
                                    "nine:293020:0@1:-17,-21,289,164",
                                    "text:0:0@3:2,164,270,184:#FFDCDCDC:''"}));
    // A fill colour: a quad over the body inset by {10, 14, 10, 10}, and the filled body art.
    const uint32_t fill = 0xFF204060;
    FrameSendMsg(titled, UI_CTL_MSG_SET_COLOR, (uintptr_t)&fill, 0);
    Step();
    const Lines filled = Drawn(titled);
    EXPECT_EQ(Of(filled, "solid"), Lines{"solid:0:0@0:-7,-7,279,154:#FF204060"});
    EXPECT_EQ(Arts(Of(filled, "nine")), (std::vector<uint32_t>{134731, 158484}));
    // The same colour again draws nothing new.
    FrameSendMsg(titled, UI_CTL_MSG_SET_COLOR, (uintptr_t)&fill, 0);
    Step();
    EXPECT_EQ(Drawn(titled), Lines{});
}

TEST_F(UiSkinDrawTest, TheDialogsBoxesFollowTheMouseAndItsCollapsedState)
{
    const unsigned dlg = Window(UiCtlDlgFrameProc, UI_DLG_TITLE | UI_DLG_CLOSE | UI_DLG_COLLAPSE);
    const Lines first = Of(Drawn(dlg), "image");
    EXPECT_EQ(first, (Lines{"image:134733:0@2:262,166,278,182", "image:134733:3@2:244,166,260,182"}));
    // Over the close box: image 1; pressed there: image 2.
    Move(384, 290);
    Step();
    Step();
    EXPECT_EQ(Of(Drawn(dlg), "image"),
              (Lines{"image:134733:1@2:262,166,278,182", "image:134733:3@2:244,166,260,182"}));
    // Collapsed by its box: images 5 and, hovered, 6; Escape no longer closes it.
    Click(366, 290);
    Step();
    EXPECT_TRUE(UiCtlDlgIsCollapsed(dlg));
    EXPECT_EQ(Of(Drawn(dlg), "image").back(), "image:134733:6@2:244,166,260,182");
    Key(OS_KEY_ESCAPE);
    EXPECT_TRUE(FrameIsValid(dlg));
}

TEST_F(UiSkinDrawTest, TheTooltipShowsItsBorderAndAFillOnlyForAVisibleColour)
{
    const unsigned tip = Window(UiCtlTipFrameProc, 0);
    EXPECT_EQ(Drawn(tip), Lines{"nine:143005:0@1:-7,-9,293,191"});
    const uint32_t clear = 0x00FF0000;
    FrameSendMsg(tip, UI_CTL_MSG_SET_COLOR, (uintptr_t)&clear, 0);
    Step();
    EXPECT_EQ(Drawn(tip), Lines{"nine:143005:0@1:-7,-9,293,191"});
    const uint32_t color = 0x80102030;
    FrameSendMsg(tip, UI_CTL_MSG_SET_COLOR, (uintptr_t)&color, 0);
    Step();
    EXPECT_EQ(Drawn(tip), (Lines{"solid:0:0@0:-5,-7,291,189:#80102030",
                                 "nine:284000:0@1:-7,-9,293,191"}));
    // The close box 4 in from the x1 and y1 edges.
    const unsigned closing = Window(UiCtlTipFrameProc, UI_TIP_CLOSE_BOX);
    EXPECT_EQ(Of(Drawn(closing), "image"), Lines{"image:134733:0@2:273,171,289,187"});
}

TEST_F(UiSkinDrawTest, PanelsPickTheirRowByClassFlags)
{
    EXPECT_EQ(Drawn(Window(UiCtlPanelFrameProc, UI_PANEL_INSET | UI_PANEL_ALT2)),
              Lines{"nine:156340:0@0:-4,-9,296,191"});
    EXPECT_EQ(Drawn(Window(UiCtlPanelFrameProc, UI_PANEL_ALT10 | UI_PANEL_FAINT)),
              Lines{"nine:191395:0@0:-6,-4,294,196:#80FFFFFF"});
    // The overlay row draws into layer 9 (paint flag 0x200) over the whole frame.
    EXPECT_EQ(Drawn(Window(UiCtlPanelFrameProc, UI_PANEL_OVERLAY)),
              Lines{"nine:144524:0@9:0,0,300,200"});
}

TEST_F(UiSkinDrawTest, ButtonFacesAndCheckMarksFollowTheState)
{
    const unsigned button = At(UiCtlBtnFrameProc, {100, 100, 200, 130}, UI_BTN_STYLE_FRAMED);
    Step();
    EXPECT_EQ(Arts(Of(Drawn(button), "nine")), std::vector<uint32_t>{134705});
    FrameEnable(button, false);
    EXPECT_EQ(Arts(Of(Redraw(button), "nine")), std::vector<uint32_t>{134703});
    FrameEnable(button, true);
    // Held down: the active face; the mouse over it adds the hover art.
    Down(150, 115);
    Step();
    EXPECT_EQ(Arts(Of(Redraw(button), "nine")), (std::vector<uint32_t>{134704, 134700}));
    Up(150, 115);
    Step();
    // Without the framed style: no face, still a caption in white.
    const unsigned check =
        At(UiCtlBtnFrameProc, {300, 100, 500, 130}, CTLBTN_STYLE_CHECKBOX, 0, 2);
    CtlBtnSetText(check, u"Tick");
    Step();
    Lines lines = Redraw(check);
    EXPECT_EQ(Of(lines, "nine"), Lines{});
    ASSERT_EQ(Of(lines, "image").size(), 1u);
    EXPECT_EQ(Of(lines, "image")[0].substr(0, 15), "image:134699:0@");
    EXPECT_NE(Of(lines, "text").at(0).find("#FFFFFFFF:'Tick'"), std::string::npos);
    // Pushed and unchecked: image 1. Checked and disabled: image 4, the caption grey.
    Down(310, 115);
    Step();
    EXPECT_EQ(Of(Redraw(check), "image")[0].substr(0, 15), "image:134699:1@");
    Up(310, 115);
    Step();
    FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, 1, 0);
    FrameEnable(check, false);
    lines = Redraw(check);
    EXPECT_EQ(Of(lines, "image")[0].substr(0, 15), "image:134699:4@");
    EXPECT_NE(Of(lines, "text").at(0).find("#FFA0A0A0"), std::string::npos);
}

TEST_F(UiSkinDrawTest, TheExpandToggleShowsOnlyItsImage)
{
    const unsigned toggle = At(UiCtlBtnExpandFrameProc, {100, 100, 116, 116});
    CtlBtnSetText(toggle, u"Never shown");
    Step();
    EXPECT_EQ(Drawn(toggle), Lines{"image:193142:0@0:0,0,16,16"});
    Click(108, 108); // checked (expanded), the mouse over it
    EXPECT_EQ(Redraw(toggle), Lines{"image:193142:3@0:0,0,16,16"});
}

TEST_F(UiSkinDrawTest, ListTextsTakeTheThreeColoursAndTheSelectionItsBorder)
{
    const unsigned list = At(UiCtlListFrameProc, {100, 100, 400, 300});
    const char16_t* texts[3] = {u"One", u"Two", u"Three"};
    for (unsigned i = 0; i < 3; ++i)
    {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS;
        item.text.coded = Coded(texts[i]);
        item.userFlags = i == 2 ? CTL_LIST_FLAG_UNSELECTABLE : 0;
        FrameSendMsg(list, 84, (uintptr_t)&item, 0);
    }
    FrameSendMsg(list, 102, 1, 0);
    Step();
    Step();
    const Lines lines = Drawn(list);
    std::vector<std::string> colours;
    for (const std::string& line : Of(lines, "text"))
        colours.push_back(line.substr(line.find('#')));
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, (Lines{"#FFA0A0A0:'Three'", "#FFF0F0F0:'One'", "#FFFFEAB8:'Two'"}));
    const Lines border = Of(lines, "nine");
    ASSERT_EQ(border.size(), 1u);
    EXPECT_EQ(Arts(border), std::vector<uint32_t>{122681});
}

TEST_F(UiSkinDrawTest, ScrollBarsSlidersAndDropListsTakeTheirStatesArt)
{
    const unsigned bar = At(UiCtlScrollFrameProc, {100, 100, 300, 116}, CTL_SCROLL_STYLE_HORIZONTAL);
    const CtlScrollRange range = {0, 99};
    FrameSendMsg(bar, 93, (uintptr_t)&range, 0);
    FrameSendMsg(bar, 91, 25, 0);
    Step();
    Lines lines = Redraw(bar);
    EXPECT_EQ(Arts(Of(lines, "art")), std::vector<uint32_t>{134726});
    EXPECT_EQ(Arts(Of(lines, "nine")), std::vector<uint32_t>{134728});
    EXPECT_EQ(Arts(Of(lines, "image")), (std::vector<uint32_t>{134724, 134724}));
    // A disabled slider switches both its track and its thumb.
    const CtlSliderRange steps = {0, 10};
    const unsigned slider = At(UiCtlSliderFrameProc, {100, 200, 300, 232}, 0, (uintptr_t)&steps, 2);
    Step();
    lines = Redraw(slider);
    EXPECT_EQ(Arts(Of(lines, "nine")), std::vector<uint32_t>{134729});
    EXPECT_EQ(Arts(Of(lines, "art")), std::vector<uint32_t>{134730});
    FrameEnable(slider, false);
    lines = Redraw(slider);
    EXPECT_EQ(Arts(Of(lines, "nine")), std::vector<uint32_t>{205451});
    EXPECT_EQ(Arts(Of(lines, "art")), std::vector<uint32_t>{205452});
    // A drop list: closed, open, disabled.
    const unsigned drop = At(UiCtlDropListFrameProc, {100, 400, 300, 430}, 0, 0, 3);
    CtlDropListAddItem(drop, Coded(u"First"), 1);
    Step();
    EXPECT_EQ(Arts(Of(Redraw(drop), "nine")), std::vector<uint32_t>{134713});
    CtlDropListOpen(drop);
    Step();
    EXPECT_EQ(Arts(Of(Redraw(drop), "nine")).at(0), 134715u);
    FrameSendMsg(drop, 87, 0, 0);
    FrameEnable(drop, false);
    EXPECT_EQ(Arts(Of(Redraw(drop), "nine")), std::vector<uint32_t>{300838});
}

TEST_F(UiSkinDrawTest, TheEditBoxShowsItsFocusArtOnlyWhenWritable)
{
    const unsigned edit = At(UiCtlEditFrameProc, {100, 100, 400, 130});
    Step();
    EXPECT_EQ(Arts(Of(Drawn(edit), "nine")), std::vector<uint32_t>{134716});
    FrameSetFocus(edit);
    Step();
    EXPECT_EQ(Arts(Of(Redraw(edit), "nine")), std::vector<uint32_t>{134717});
    FrameSendMsg(edit, 89, 1, 0); // read only
    EXPECT_EQ(Arts(Of(Redraw(edit), "nine")), std::vector<uint32_t>{134716});
}

TEST(UiCtlEditImeImage, TheLanguageIndicatorsImage)
{
    struct Case
    {
        uint32_t language, state;
        int image;
    };
    const Case cases[] = {
        {UI_IME_LANG_CHS, 2u << 16, 17}, {UI_IME_LANG_CHT, 1u << 16, 5},
        {UI_IME_LANG_HIDDEN, 1, -1},     {0, 1, -1},
        {4, 1, 4},                       {4, 0, 0},
        // A sub-mode of a language that has none shows no indicator.
        {1, 3u << 16, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiCtlEditImeImage(c.language, c.state), c.image)
            << c.language << " " << c.state;
}

TEST_F(UiSkinDrawTest, BulletsPagesAndTabs)
{
    const unsigned bullet = At(UiCtlBulletFrameProc, {100, 100, 150, 150});
    CtlImageListRec image = {};
    CtlImageListGetImage(bullet, &image);
    EXPECT_EQ(image.imageIndex, 0u);
    HandleClose(image.imageList);
    FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, 0, 0);
    CtlImageListGetImage(bullet, &image);
    EXPECT_EQ(image.imageIndex, 1u);
    HandleClose(image.imageList);
    EXPECT_EQ(IRectText({0, 0, FrameMeasure(bullet, {500, 500}).x, FrameMeasure(bullet, {3, 3}).y}),
              IRectText({0, 0, 12, 10})); // 10 x 10 and the 2-unit margin
    // The page control's settings, and none for another query.
    const unsigned page = At(UiCtlPageFrameProc, {100, 200, 400, 400}, 0, 0, 2);
    CtlPageMetrics metrics = {};
    FrameSendMsg(page, 92, 0, (uintptr_t)&metrics);
    EXPECT_EQ(metrics.pageClass, UiCtlPageBodyFrameProc);
    EXPECT_EQ(metrics.tabClass, UiCtlPageTabFrameProc);
    EXPECT_EQ(IRectText({metrics.leftMargin, metrics.spacing, metrics.gapBelowTabs,
                         metrics.tabHeight}),
              IRectText({8, 0, -2, 26}));
    FrameSendMsg(page, 92, 1, (uintptr_t)&metrics);
    EXPECT_EQ(metrics.pageClass, nullptr);
    EXPECT_EQ(metrics.tabHeight, 0);
    // A disabled tab: unchecked art, grey caption.
    const unsigned tab = At(CtlBtnProc, {100, 500, 200, 530}, 0, 0, 3);
    FrameAddClass(tab, UiCtlPageTabFrameProc, 0);
    CtlBtnSetText(tab, u"Tab");
    FrameEnable(tab, false);
    Step();
    const Lines lines = Redraw(tab);
    EXPECT_EQ(Arts(Of(lines, "nine")), std::vector<uint32_t>{134722});
    EXPECT_NE(Of(lines, "text").at(0).find("#FFA0A0A0:'Tab'"), std::string::npos);
}

} // namespace
