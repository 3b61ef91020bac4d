// Marked-up text: markup to runs of text with their styles and places, the exact log lines of
// bad markup (each once per decoded text), images, bullets and anchor pieces as children, anchor
// clicks, the anchor list, floats, deep nesting, and decodes.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Controls/CtlTextMlLocal.h"
#include "Engine/Gr/GrBuild.h"

#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{

using namespace ctltest;

// Pads to eight upper-case digits, so the expected strings can spell colours and effect bits in
// full: 1 becomes "00000001".
std::string IHex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof(text), "%08X", v);
    return text;
}

// Lays runs out as the control measures them and writes each as
// "<text>|<colour>|<effects>|<style>[|a<anchor id>/<hover colour>]" and, with positions, where it
// starts: "@<pen x>,<pen line's top>".
class IRunRecorder : public CtlTextMlWalker
{
public:
    explicit IRunRecorder(unsigned frameId) : m_frame(frameId) {}
    // Called by the walker for a stretch of text in one style. The returned CtlTextMlPlaced tells
    // the walker how much was placed, so it must be handed back unchanged; that is what lets a
    // 200-character text come out as two runs of 122 and 78 beside a float.
    CtlTextMlPlaced Run(const CtlTextMlRun& run) override
    {
        const CtlTextMlPlaced placed = CtlTextMlPlaceRun(m_frame, run, false, nullptr);
        const CtlTextMlState& s = *run.state;
        // Cuts the text to placed.chars, since run.text may go on past what fitted. Inside an
        // anchor the anchor's own colour and effects are recorded in place of the text's, so a
        // "<b>" within "<a>" does not show in the effects field.
        std::string line = INarrow(run.text, placed.chars) + "|" +
                           IHex(s.inAnchor ? s.anchorColor : s.textColor) + "|" +
                           IHex(s.inAnchor ? s.anchorEffects : s.textEffects) + "|" +
                           std::to_string(s.textStyle);
        // The cast makes an anchor without an id read "a-1" rather than a large unsigned number.
        if (s.inAnchor)
            line += "|a" + std::to_string((int32_t)s.anchorId) + "/" + IHex(s.anchorHoverColor);
        if (m_positions)
            line += "@" + ctltest::INum(run.rect.x0 + run.pen.x) + "," + ctltest::INum(run.rect.y1 + run.pen.y);
        // Adds an entry on each call, even if no character was placed, so an empty list means the
        // walker never called Run.
        runs.push_back(line);
        return placed;
    }
    void Image(const CtlTextMlImage& image) override { images.push_back(IRect(image.rect)); }
    // The tests of image places turn this on. The bad-markup test leaves it off and still gets the
    // image tags' errors, so those tags are parsed either way.
    bool MakesChildren() const override { return m_children; }

    Trace runs, images;
    bool m_positions = false;
    bool m_children = false;

private:
    unsigned m_frame;
};

// Tests the markup at two levels: Walk runs the walker over a text with a recorder and no control,
// while Ml creates a real control under m_parent, whose children, notifications and logs are then
// looked at.
class CtlTextMlTest : public CtlFixture
{
protected:
    void SetUp() override
    {
        CtlFixture::SetUp();
        m_parent = Parent();
        // The host stands in for a control in the walks: runs are measured against this frame. Its
        // code of 50 keeps it apart from the controls under test, which use 1 and 2.
        m_host = FrameCreate(m_parent, 0, 50, IParentProc, 0, nullptr);
        Place(m_host, {0, 0, 400, 400});
        // Reading the log also empties it, so lines written during set-up do not turn up in a
        // test's first Logs().
        LogLines();
    }
    void TearDown() override
    {
        // The fixture owns the materials AddImages made. They are closed before the base class
        // tears down, the reverse of the order in which they came to be.
        for (HGrMaterial m : m_images)
            HandleClose(m);
        CtlFixture::TearDown();
    }

    // The walk over the text in a 400 x 400 rect of the host frame.
    IRunRecorder Walk(const std::u16string& text, bool positions = false, bool children = false,
                      bool report = false)
    {
        IRunRecorder recorder(m_host);
        recorder.m_positions = positions;
        recorder.m_children = children;
        // Fresh lists for each walk, so no archive image is carried from one walk to the next. The
        // archive test builds its own source because it needs the lists to outlive a walk.
        TArray<uint32_t> ids;
        TArray<HGrMaterial> materials;
        // The last field decides whether bad markup is logged. It is off by default, so tests of
        // styles and places can use faulty tags without filling the log.
        const CtlTextMlWalkSource source = {m_host,     &m_base, &m_images, &ids,
                                            &materials, false,   report};
        CtlTextMlMarkup(source, text.c_str(), {0, 0, 400, 400}, &recorder);
        return recorder;
    }

    unsigned Ml(const std::u16string& text, uint32_t styles = 0, Rect rect = {10, 10, 410, 410})
    {
        // The parameter is a local passed by address, so the control has to take the coded text
        // out of it while FrameCreate runs.
        const CtlTextMlCreateParam param = {Coded(text)};
        const unsigned id =
            FrameCreate(m_parent, styles, 1, CtlTextMlProc, (uintptr_t)&param, nullptr);
        // The default rect is 400 x 400 like the one in Walk, but starts at (10, 10); places of
        // children are therefore 10 higher in x and y than the walk's.
        Place(id, rect);
        return id;
    }

    // Children of the control: "<code>:<rect>".
    static Trace Children(unsigned id)
    {
        Trace out;
        // Goes through the children in sibling order; an id of 0 ends the loop, so a frame without
        // children gives an empty trace.
        for (unsigned c = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(id, FRAME_REL_NEXT_SIBLING, c))
            out.push_back(ICode(c) + ":" + IRect(FrameGetOuterRect(c)));
        return out;
    }

    void AddImages(unsigned count)
    {
        // The tests look at how many images there are and where they are placed, not at their
        // pixels, so one plain colour does for all of them.
        const uint32_t white = 0xFFFFFFFF;
        for (unsigned i = 0; i < count; ++i)
            m_images.Add(GrMaterialCreateSolidColor(&white));
    }

    // Empties the log as it reads it, so a second call returns just what was written since the
    // first.
    std::vector<std::string> Logs()
    {
        std::vector<std::string> out;
        for (const std::u16string& line : LogLines())
            out.push_back(INarrow(line));
        return out;
    }

    unsigned m_parent = 0;
    unsigned m_host = 0;
    // The style a walk starts from, left at its defaults: colour 0, no effects and text style -1,
    // which is what unmarked text shows in the expected runs.
    CtlTextMlState m_base;
    // The 4 is not a number of elements: after AddImages(2) the bad-markup test is told of 2
    // images.
    TArray<HGrMaterial> m_images{4};
};

// Effects are bits: b is 1, s is 80 and u is 100 in hexadecimal, so b and u together give 101 and
// closing b leaves 100. An anchor is underlined by itself. Without a hoverColor its hover colour
// is its colour with 1E added to each channel: 102030 becomes 2E3E4E.
TEST_F(CtlTextMlTest, TagsGiveRunsTheirStyles)
{
    const std::string none = "00000000|00000000|-1";
    struct Case
    {
        const char16_t* text;
        // The quote cases show how its count works: 3 takes "<b>" as plain text and the next "x"
        // is a run of its own, 100 stops at the end of the text, and no count makes the whole rest
        // literal.
        Trace runs;
    } cases[] = {
        {u"<b>bold</b> plain", {"bold|00000000|00000001|-1", " plain|" + none}},
        {u"<c=@Warning>warn</c>x", {"warn|FFED0002|00000000|-1", "x|" + none}},
        {u"<C=#ff0000>red", {"red|FFFF0000|00000000|-1"}},
        {u"<U>u</U><S>s</s>", {"u|00000000|00000100|-1", "s|00000000|00000080|-1"}},
        // Closing b under an open u leaves u alone.
        {u"<b><u>x</b>y</u>z", {"x|00000000|00000101|-1", "y|00000000|00000100|-1", "z|" + none}},
        {u"</a>text", {"text|" + none}},
        {u"<quote=3><b>x", {"<b>|" + none, "x|" + none}},
        {u"<quote>rest <b>more", {"rest <b>more|" + none}},
        {u"<quote=100>ab", {"ab|" + none}},
        {u"<font=$Big>big</font>", {"big|00000000|00000000|1"}},
        {u"<c=1,000>one", {"one|00000001|00000000|-1"}},
        {u"<zzz>after", {"after|" + none}},
        {u"<a=7 color=#102030>link</a>", {"link|FF102030|00000100|-1|a7/FF2E3E4E"}},
        {u"<a hoverColor=0xFF0000FF><b>x</b></a>", {"x|FF64BEEB|00000100|-1|a-1/FF0000FF"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.text).runs, c.runs) << INarrow(c.text);
    // The table holds "<zzz>" and "<c=1,000>", which the bad-markup test shows do log when
    // reporting is on, so an empty log here proves that the flag is obeyed.
    EXPECT_EQ(Logs(), std::vector<std::string>{}); // the walk logs only when asked to
}

TEST_F(CtlTextMlTest, RunsFlowFromThePenAndBreakLines)
{
    // Every character is 6 wide and a line 24 high; lines are 26 apart, a "<br" moves down one
    // line height, "<p" two.
    struct Case
    {
        const char16_t* text;
        // A "\n" stays inside its run, so the text after it has no position of its own here; "<br"
        // and "<p" end the run, and the next one shows where the pen went: 400 - 24 = 376 and 400
        // - 48 = 352.
        Trace runs;
    } cases[] = {
        {u"ab<b>cd</b>", {"ab|00000000|00000000|-1@0,400", "cd|00000000|00000001|-1@12,400"}},
        {u"ab<br>cd", {"ab|00000000|00000000|-1@0,400", "cd|00000000|00000000|-1@0,376"}},
        {u"ab<p>cd", {"ab|00000000|00000000|-1@0,400", "cd|00000000|00000000|-1@0,352"}},
        {u"ab\ncd", {"ab\ncd|00000000|00000000|-1@0,400"}},
        // A style of another line height starts a new line; one of the same does not.
        {u"ab<font=$Big>cd", {"ab|00000000|00000000|-1@0,400", "cd|00000000|00000000|1@0,376"}},
        {u"ab<font=$Body>cd", {"ab|00000000|00000000|-1@0,400", "cd|00000000|00000000|0@12,400"}},
        // The pen keeps its offset from the zone's left edge when the indent changes.
        {u"<indent>in</indent>out",
         {"in|00000000|00000000|-1@72,400", "out|00000000|00000000|-1@12,400"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.text, true).runs, c.runs) << INarrow(c.text);
}

TEST_F(CtlTextMlTest, BadMarkupIsLoggedOnceAndSkipped)
{
    // Two images make 0 and 1 valid indices, so "<img=2" is the first one out of range.
    AddImages(2);
    struct Case
    {
        const char16_t* text;
        // Messages come from the inside out: the value's parser first, then the parameter list,
        // then the tag. A bad size gives three, as the tag then finds its required size missing; a
        // bad viewPos gives two, as the tag can do without it.
        std::vector<std::string> logs;
    } cases[] = {
        {u"a<zzz b>c",
         {"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"<zzz b>"}},
        {u"<c=1,000>x",
         {"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found "
          "inside of text for an unsigned integer. If this is because of a numerical "
          "substitution being made during text decoding, please use \"[nosep]\" to remove these "
          "digit serperators. Context: \"1,000>"}},
        {u"<c=#12x456>x",
         {"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text "
          "that should be a set of six hex digits. Both upper and lower case letters are "
          "accepted. Example of a correct number: \"#32F00d\". Context: \"#12x456>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: "
          "\"=#12x456>"}},
        {u"<a color=@Nobody>x</a>",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: "
          "\"color=@Nobody>"}},
        {u"<b bogus=1>x",
         {"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: "
          "\"bogus=1>"}},
        {u"<a=1 =2>x</a>",
         {"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. "
          "Full Context: \"<a=1 =2>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: "
          "\"2>"}},
        {u"<img=0 size=5>",
         {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
          "parenthesis. Example: \"(200, 100)\" Context: \"5>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
          "\"size=5>",
          "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
          "specified. Example: \"size=(32,32)\" Context: \"<img=0 size=5>"}},
        {u"<img=0 size=(4 4)>",
         {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, "
          "but could not be found. Context: \"(4 4)>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
          "\"size=(4 4)>",
          "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
          "specified. Example: \"size=(32,32)\" Context: \"<img=0 size=(4 4)>"}},
        {u"<img=0 size=(x,4)>",
         {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but only "
          "0 dimension(s) could be parsed out. Context: \"(x,4)>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
          "\"size=(x,4)>",
          "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
          "specified. Example: \"size=(32,32)\" Context: \"<img=0 size=(x,4)>"}},
        {u"<img=0 size=(1,2,3)>",
         {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: 2 dimensions were expected, but the "
          "coordinate's end was not found after 2 dimensions were parsed out. Context: "
          "\"(1,2,3)>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
          "\"size=(1,2,3)>",
          "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
          "specified. Example: \"size=(32,32)\" Context: \"<img=0 size=(1,2,3)>"}},
        // Numbers too large for a float, or for a frame, fail the coordinate like a bad format.
        {u"<img=0 size=(40,1e40)>",
         {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Dimension 2 is beyond the 1048576 "
          "units a frame can hold. Context: \"(40,1e40)>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
          "\"size=(40,1e40)>",
          "CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
          "specified. Example: \"size=(32,32)\" Context: \"<img=0 size=(40,1e40)>"}},
        {u"<img=0 size=(8,8) viewPos=(-2e6,0)>",
         {"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Dimension 1 is beyond the 1048576 "
          "units a frame can hold. Context: \"(-2e6,0)>",
          "CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
          "\"viewPos=(-2e6,0)>"}},
        {u"<img=2 size=(8,8)>",
         {"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 2, but only 2 "
          "image filenames have been specified (max image index = 1). Context: \"<img=2 "
          "size=(8,8)>"}},
        {u"<img size=(8,8)>",
         {"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag "
          "must be specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"<img "
          "size=(8,8)>"}},
        {u"<img fileId=77 size=(8,8)>",
         {"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID 77 does "
          "not exist in this client's archive. Context: \"<img fileId=77 size=(8,8)>"}},
        {u"<img=0 fileId=77 size=(8,8) viewSize=(2,2)>",
         {"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image "
          "index and a file ID. Only one will be used. Context: \"<img=0 fileId=77 size=(8,8) "
          "viewSize=(2,2)>",
          "CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size "
          "without also specifying the artwork size. Context: \"<img=0 fileId=77 size=(8,8) "
          "viewSize=(2,2)>"}},
        {u"<img=0 size=(8,0)>",
         {"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater "
          "than zero. Context: \"<img=0 size=(8,0)>"}},
        {u"<img=0 halign=middle size=(8,8)>",
         {"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: "
          "\"halign=middle size=(8,8)>"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> logs;
        // The runs are dropped; the walk is made for what it logs, which is why the report flag is
        // on here.
        Walk(c.text, false, false, true);
        for (std::string& line : Logs())
            logs.push_back(line);
        // Compares the whole list, so an extra line or another order fails as well as a missing
        // one.
        EXPECT_EQ(logs, c.logs) << INarrow(c.text);
    }

    // The control logs each message once per decoded text, however often it lays out.
    const unsigned id = Ml(u"x<zzz>y");
    Step();
    // Asks for a size other than the placed one, giving the control one more occasion to go over
    // the faulty tag between the two steps.
    FrameMeasure(id, {100, 100});
    Step();
    EXPECT_EQ(Logs(), (std::vector<std::string>{
                          "CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: "
                          "\"<zzz>"}));
}

// "<chars>@<x>,<top>" of each run.
Trace IPieces(const Trace& runs)
{
    Trace out;
    for (const std::string& run : runs)
    {
        // The place of the first bar equals the number of characters in the run, which holds as
        // long as the text has no bar itself. The runs must have been recorded with positions, or
        // there is no "@" to cut from.
        const size_t bar = run.find('|');
        out.push_back(std::to_string(bar) + run.substr(run.rfind('@')));
    }
    return out;
}

TEST_F(CtlTextMlTest, FloatsNarrowTheTextUntilItPassesThem)
{
    AddImages(1);
    // 200 characters; 61 fit beside a 30-unit float, 66 across the whole width.
    const std::u16string text(200, u'x');
    struct Case
    {
        std::u16string tag;
        // The rect is 400 x 400, so a 30 x 50 image at the top spans 350 to 400 in y. Centred it
        // starts at (400 - 30) / 2 = 185, and at the right at 400 - 30 = 370.
        Trace images;
        // Two lines of 61 characters pass the float: 2 x 26 = 52 is more than its 50, so the other
        // 78 start at 400 - 52 = 348 and x 0. With textFlow=0 the run ends at the same place, but
        // the rest goes on from the end of the second line: x 30 + 61 x 6 = 396, y 400 - 26 = 374.
        // Centred or with consumeV the text starts below the image, at 350, and is never split.
        Trace pieces;
    } cases[] = {
        {u"<img=0 size=(30,50)>", {"(0,350,30,400)"}, {"122@30,400", "78@0,348"}},
        // Without text flow the zone stays narrow; the rest goes on from the pen.
        {u"<img=0 size=(30,50) textFlow=0>", {"(0,350,30,400)"}, {"122@30,400", "78@396,374"}},
        {u"<img=0 size=(30,50) halign=right>", {"(370,350,400,400)"}, {"122@0,400", "78@0,348"}},
        {u"<img=0 size=(30,50) halign=center>", {"(185,350,215,400)"}, {"200@0,350"}},
        {u"<img=0 size=(30,50) consumeV=1>", {"(0,350,30,400)"}, {"200@0,350"}},
    };
    for (const Case& c : cases)
    {
        const IRunRecorder walk = Walk(c.tag + text, true, true);
        EXPECT_EQ(walk.images, c.images) << INarrow(c.tag);
        EXPECT_EQ(IPieces(walk.runs), c.pieces) << INarrow(c.tag);
    }
    // Text after earlier text puts an image on the next line.
    EXPECT_EQ(Walk(u"ab<img=0 size=(10,10)>", true, true).images, Trace{"(0,364,10,374)"});
    // Text that does not fit the rect is cut after the last line that partly fits.
    const std::u16string tall(66 * 20, u'y');
    // The text would need 20 lines. The 16th starts at 400 - 15 x 26 = 10, still inside the rect;
    // the 17th would start at -16. So 16 x 66 = 1056 characters are placed.
    EXPECT_EQ(IPieces(Walk(tall, true).runs), Trace{"1056@0,400"}); // 16 lines of 66
}

TEST_F(CtlTextMlTest, ChildrenImagesBulletsAndAnchorPieces)
{
    // Takes no frame id, so the bullet is not tied to one control. It is set before the control
    // gets its list items.
    CtlTextMlSetBullet(u"bullet.tex", {16, 16}, {0, 0}, {12, 12}, {0, 0});
    const char16_t* files[] = {u"one.tex"};
    // Created empty because the create parameter carries a text but no images; message 97 brings
    // both together.
    const unsigned ml = Ml(u"");
    const CtlTextMlImagesMsg images = {
        Coded(u"<img=0 size=(20,10)><a=5>click me</a><li size=(8,8)>item</li><li>two</li>"), 1,
        files};
    FrameSendMsg(ml, 97, (uintptr_t)&images, 0);
    Take();
    // The step lays the control out and makes the children. The anchor's piece is 8 x 6 = 48 wide,
    // from 30 to 78. The bullets' right edge is 10 + 72 - 12 = 70, so they start at 62 when 8 wide
    // and at 58 when 12 wide; their tops, 386 and 362, are one line height of 24 apart.
    Step();
    // The image floats left (0), the anchor's piece beside it (2); each item breaks the line
    // and has its bullet (0) end half a line before the indent of 72 (3 lines), 8 x 8 as the
    // tag says or 12 x 12 as the bullet was set. The control's frame is at (10, 10).
    EXPECT_EQ(Children(ml), (Trace{"0:(10,400,30,410)", "2:(30,386,78,410)", "0:(62,378,70,386)",
                                   "0:(58,350,70,362)"}));
    char16_t text[32];
    CtlTextMlGetAnchorText(ml, 5, text, 32);
    EXPECT_EQ(std::u16string(text), u"click me");
    // The size counts the terminator: 6 leaves room for the five letters of "click".
    CtlTextMlGetAnchorText(ml, 5, text, 6);
    EXPECT_EQ(std::u16string(text), u"click");

    // A click on the piece tells the parent the anchor's id.
    EXPECT_EQ(Only(Click(40, 400), "1:"), Trace{"1:n8:5"});
}

// Were the text checked before the images are taken in, index 1 of the first case would be
// reported as out of range although the message brings two images.
TEST_F(CtlTextMlTest, ImagesOfTheMessageAreLoadedBeforeTheTextIsChecked)
{
    // The literal text decodes at once: its check must already see the message's two images.
    const char16_t* files[] = {u"one.tex", u"two.tex"};
    struct Case
    {
        std::u16string text;
        std::vector<std::string> logs;
        // A tag with a bad index is logged and makes no child, while the good tag before it still
        // does.
        size_t children;
    } cases[] = {
        {u"<img=0 size=(8,8)><img=1 size=(8,8)>", {}, 2},
        {u"<img=1 size=(8,8)><img=3 size=(8,8)>",
         {"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is 3, but only 2 "
          "image filenames have been specified (max image index = 1). Context: \"<img=3 "
          "size=(8,8)>"},
         1},
    };
    for (const Case& c : cases)
    {
        const unsigned ml = Ml(u"");
        // Drops what creating the control logged, so the lines read below belong to the message.
        Logs();
        const CtlTextMlImagesMsg images = {Coded(c.text), 2, files};
        FrameSendMsg(ml, 97, (uintptr_t)&images, 0);
        std::vector<std::string> logs;
        // Keeps the lines that start with the markup's prefix; what else is logged while the
        // message is handled does not count here.
        for (std::string& line : Logs())
            if (line.rfind("CtlTextMl::", 0) == 0)
                logs.push_back(line);
        // Checked before the step, which shows that the text is gone through while the message is
        // handled and not first at layout.
        EXPECT_EQ(logs, c.logs) << INarrow(c.text);
        Step();
        EXPECT_EQ(Children(ml).size(), c.children) << INarrow(c.text);
        FrameDestroy(ml);
    }
}

TEST_F(CtlTextMlTest, AnchorListsFiltersAndAnchorTexts)
{
    // With the anchor-list style the anchors are listed after each decode and not shown.
    std::vector<std::string> listed;
    // Installed before the control is created: a literal text decodes at once, so the first anchor
    // list arrives during FrameCreate.
    s_parentHook = [&](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // The cast is made for every message, but n is read only after the check for
        // FRAME_MSG_NOTIFY; for other messages wparam need not point to such a record.
        const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId == 7 && n->childCode == 1)
        {
            const CtlTextMlAnchorList* list = (const CtlTextMlAnchorList*)n->wparam;
            for (uint32_t i = 0; i < list->count; ++i)
                listed.push_back(std::to_string(list->anchors[i].id) + ":" +
                                 INarrow(list->anchors[i].text));
        }
        if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId == 9)
        {
            // The filter rewrites the decoded text.
            TArray<char16_t>* text = (TArray<char16_t>*)n->lparam;
            text->SetCount(0);
            // The length includes the terminator: 12 characters and the zero make 13. It is needed
            // because the array is read as a zero-ended string.
            text->Append(u"<a=4>new</a>", 13);
        }
        return false;
    };
    const unsigned list =
        Ml(u"see <a=1>one <b>two</b></a> and <a=2>three</a>", CTLTEXTML_STYLE_COLLECT_ANCHORS);
    // No step was needed for the list. The "<b>" inside the first anchor is gone from its text,
    // and the filter branch has not run, since the filter is still off.
    EXPECT_EQ(listed, (std::vector<std::string>{"1:one two", "2:three"}));
    Step();
    EXPECT_EQ(Children(list), Trace{});

    // The filter flag: the parent rewrites each decoded text, and message 84 decodes again.
    listed.clear();
    // Message 93 turns the filter on for later decodes; message 84 then decodes the same coded
    // text again, so the rewrite is seen without a new text being set.
    CtlSendMsg93(list, 1);
    CtlSendMsg84(list);
    EXPECT_EQ(listed, (std::vector<std::string>{"4:new"}));
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(list, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"<a=4>new</a>");
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(list, &coded);
    // The filter changes the decoded text alone: the coded string keeps its first length, so a
    // later decode starts from the original again.
    EXPECT_EQ(coded.Count(),
              CtlCodedLength(Coded(u"see <a=1>one <b>two</b></a> and <a=2>three</a>")));

    // An anchor's "text=" comes back cut to 127 characters and its terminator.
    const std::u16string longText(200, u'q');
    const unsigned ml = Ml(u"<a=3 text=" + longText + u">y</a>", 0, {10, 500, 410, 600});
    Step();
    // Larger than the 127 characters and terminator that are kept, so the first call shows the
    // control's own limit and the second, with 10, the caller's.
    char16_t param[200];
    CtlTextMlGetAnchorParamText(ml, 3, param, 200);
    EXPECT_EQ(std::u16string(param), longText.substr(0, 127));
    CtlTextMlGetAnchorParamText(ml, 3, param, 10);
    EXPECT_EQ(std::u16string(param), longText.substr(0, 9));
}

TEST_F(CtlTextMlTest, DeepNestingStaysLinearAndTheZoneValid)
{
    std::u16string bold, indent;
    // The indents are never closed. With 72 for each, 64 open ones come to 4608, far past the 400
    // of the rect.
    for (int i = 0; i < 10000; ++i)
    {
        bold += u"<b>";
        indent += u"<indent>";
    }
    bold += u"x";
    for (int i = 0; i < 10000; ++i)
        bold += u"</b>";
    bold += u"y";
    indent += u"deep";
    const auto start = std::chrono::steady_clock::now();
    // 64 tags open at most: the 10,000th closing tag finds the bold ones gone, y is plain.
    EXPECT_EQ(Walk(bold, false, false, true).runs,
              (Trace{"x|00000000|00000001|-1", "y|00000000|00000000|-1"}));
    // 10,000 - 64 = 9,936 tags are too deep, yet one line is logged for the whole walk.
    EXPECT_EQ(Logs(), (std::vector<std::string>{
                          "CtlTextMl::Markup() ERROR: More than 64 tags are open; the deeper "
                          "ones are ignored. Context: \"<b>"}));
    // 64 indents are wider than the rect: the zone is empty and nothing shows.
    EXPECT_EQ(Walk(indent).runs, Trace{});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A wide bound for 30,000 tags: it is there to catch work that grows with the square of the
    // nesting, not to time the walk.
    EXPECT_LT(seconds, 2.0);
}

TEST_F(CtlTextMlTest, LateDecodesAndReDecodes)
{
    const CtlTextMlCreateParam param = {CodedLater(u"<b>old</b>")};
    // Not made through Ml, which wraps its text in Coded and so would have it decoded at once;
    // this test needs the first decode to be still under way.
    const unsigned ml = FrameCreate(m_parent, 0, 1, CtlTextMlProc, (uintptr_t)&param, nullptr);
    Place(ml, {10, 10, 410, 410});
    CtlTextMlSetCodedText(ml, Coded(u"new"));
    EXPECT_EQ(Take(), Trace{"1:n10:0"});
    // The late text does arrive, but it belongs to a string that has since been replaced: the
    // control keeps "new" and sends no second notification.
    EXPECT_TRUE(Arrive(1));
    TArray<char16_t> decoded;
    CtlTextMlGetDecodedText(ml, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"new");
    EXPECT_EQ(Take(), Trace{});

    // Re-decoding while the decode is on its way keeps the coded string whole.
    CtlTextMlSetCodedText(ml, CodedLater(u"x", 2));
    Redecode(true);
    EXPECT_TRUE(Arrive(2));
    CtlTextMlGetDecodedText(ml, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"later x");
    // One notification although the text was both set and decoded again. Its value is 1 here,
    // after Redecode, and 0 for the first decode above.
    EXPECT_EQ(Take(), Trace{"1:n10:1"});
    EXPECT_EQ(ISize(FrameMeasure(ml, {400, 400})), ISize({7 * CHAR_W, LINE_H}));
}

// A decode the parent made itself is taken as the control's own (the filter's rewrite, the decode
// notification, the measure), but never over a decode of the control's own still on its way.
TEST_F(CtlTextMlTest, ADecodeHandedInIsTakenAsTheControlsOwn)
{
    std::vector<std::u16string> rewrites;
    s_parentHook = [&](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
        if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId == 9)
        {
            TArray<char16_t>* text = (TArray<char16_t>*)n->lparam;
            // The copy must be made before SetCount(0) empties the array it comes from; the same
            // goes for the entry in rewrites.
            const std::u16string rewritten = std::u16string(text->Ptr()) + u"z";
            rewrites.push_back(text->Ptr());
            text->SetCount(0);
            text->Append(rewritten.c_str(), (unsigned)rewritten.size() + 1);
        }
        return false;
    };
    const auto shown = [](unsigned id)
    {
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(id, &decoded);
        return std::u16string(decoded.Ptr());
    };
    const unsigned ml = Ml(u"one");
    CtlSendMsg93(ml, 1);
    Take();
    EXPECT_TRUE(CtlTextMlTakeDecodedText(ml, u"two words"));
    // One entry: "one" was decoded before the filter was on, and turning the filter on does not
    // decode it again.
    EXPECT_EQ(rewrites, std::vector<std::u16string>{u"two words"});
    EXPECT_EQ(shown(ml), u"two wordsz");
    // The order matters to a parent: it is asked to rewrite the text (9) before it is told that
    // the text is decoded (10).
    EXPECT_EQ(Take(), (Trace{"1:n9:0", "1:n10:0"}));
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(ml, &coded);
    // The text handed in replaces the decoded text and not the coded one, which is still "one".
    EXPECT_EQ(coded.Count(), CtlCodedLength(Coded(u"one")));
    EXPECT_EQ(ISize(FrameMeasure(ml, {400, 400})), ISize({10 * CHAR_W, LINE_H}));

    CtlTextMlSetCodedText(ml, CodedLater(u"x"));
    // Refused because the control's own decode is pending; that one then arrives and goes through
    // the filter as usual, giving "later xz".
    EXPECT_FALSE(CtlTextMlTakeDecodedText(ml, u"stale"));
    EXPECT_TRUE(Arrive(1));
    EXPECT_EQ(shown(ml), u"later xz");

    // Created without a parameter, so it has no coded text that a decode could belong to, and the
    // text is refused.
    const unsigned empty = FrameCreate(m_parent, 0, 2, CtlTextMlProc, 0, nullptr);
    EXPECT_FALSE(CtlTextMlTakeDecodedText(empty, u"text"));
}

// Inside a layout pass a measure may be kept, but a change made in the same pass is measured: the
// measure after it matches a fresh one outside any pass.
TEST_F(CtlTextMlTest, AChangeInsideALayoutPassIsMeasuredAfresh)
{
    struct Case
    {
        const char* name;
        std::function<void(unsigned)> change;
    };
    const Case cases[] = {
        {"a decode handed in", [](unsigned id) { CtlTextMlTakeDecodedText(id, u"abc def ghi"); }},
        {"a new coded text", [this](unsigned id) { CtlTextMlSetCodedText(id, Coded(u"abcd")); }},
        {"the text style", [](unsigned id) { FrameSetTextStyle(id, 1); }},
        {"a line break", [this](unsigned id) { CtlTextMlSetCodedText(id, Coded(u"ab<br>c")); }},
    };
    for (const Case& c : cases)
    {
        const unsigned ml = Ml(u"ab");
        Step();
        std::string before, inPass;
        s_parentHook = [&](const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*)
        {
            // The check of before lets the hook work once per case, as the change can bring on
            // further layout messages for the parent.
            if (hdr.msgId == FRAME_MSG_LAYOUT && hdr.frameId == m_parent && before.empty())
            {
                EXPECT_NE(FrameGetLayoutPass(), 0u);
                // Measured first so that there is a result the control may keep for this pass;
                // without it the second measure would have nothing stale to return.
                before = ISize(FrameMeasure(ml, {400, 400}));
                c.change(ml);
                inPass = ISize(FrameMeasure(ml, {400, 400}));
            }
            return false;
        };
        FrameRequestLayout(m_parent);
        FrameLayoutPass();
        // The hook refers to this iteration's locals, so it is removed before they go out of
        // scope.
        s_parentHook = nullptr;
        ASSERT_FALSE(before.empty()) << c.name;
        // Makes sure the change really alters the size; otherwise a kept measure would pass the
        // comparison below unnoticed.
        EXPECT_NE(inPass, before) << c.name;
        EXPECT_EQ(inPass, ISize(FrameMeasure(ml, {400, 400}))) << c.name;
        FrameDestroy(ml);
    }
}

TEST_F(CtlTextMlTest, AnArchiveFileBecomesOneMaterialHoweverOftenItIsLaidOut)
{
    const std::u16string path = ProgramPathOf(m_dir.File("Vy.dat"));
    const HArchive archive =
        FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    const HFile file = FileOpenArchiveId(archive, 77, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    // The content is never compared; the entry has to exist, so that id 77 is found here, unlike
    // in the bad-markup test.
    const uint8_t bytes[16] = {};
    FileWrite(file, bytes, sizeof(bytes));
    HandleClose(file);
    // The default archive is set with no property context active, and the fixture's is put back
    // right after; the reset at the end does the same, so that it reaches the same setting.
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(m_prop);

    // These lists live across the three walks: they are what lets a later walk find the material
    // an earlier one made. Two tags in three walks are six uses of one material.
    TArray<uint32_t> ids;
    TArray<HGrMaterial> materials;
    const CtlTextMlWalkSource source = {m_host, &m_base, &m_images, &ids, &materials, false, true};
    for (int walk = 0; walk < 3; ++walk)
    {
        IRunRecorder recorder(m_host);
        recorder.m_children = true;
        CtlTextMlMarkup(source, u"<img fileId=77 size=(8,8)>a<img fileId=77 size=(4,4)>",
                        {0, 0, 400, 400}, &recorder);
        EXPECT_EQ(recorder.images.size(), 2u);
    }
    EXPECT_EQ(materials.Count(), 1u);
    for (const std::string& line : Logs())
        EXPECT_EQ(line.find("CtlTextMl"), std::string::npos) << line;
    // The caller owns the materials the walks added, so they are closed here and not by the
    // walker.
    for (HGrMaterial m : materials)
        HandleClose(m);

    PropContextSet(nullptr);
    // The default is cleared before the archive is closed, so it never refers to a closed handle.
    FileSetDefaultArchive(HArchive());
    PropContextSet(m_prop);
    HandleClose(archive);
    // The file may stay open for a while after the handle is closed, so the test waits for it to
    // be let go before it ends.
    EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(path.c_str()); }, 10000));
}

} // namespace
