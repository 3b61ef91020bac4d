// The multi-column list: rows drawn as text records in view order, selection by mouse, keys and
// message, unselectable rows, paging and the wheel, deletion and insertion around the
// selection, a header that never scrolls, late decodes, finding, reading and changing fields,
// hover and owner drawing.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"

#include <cstring>

namespace
{

using namespace ctltest;

// One column at (100, 100), 300 x 300: rows are one 24-unit line each, 12 fit.
class CtlListTest : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        s_logTextMsgs = {103, 104, 105};
    }

    unsigned List(uint32_t styles = 0, const CtlListCreate* create = nullptr)
    {
        const unsigned list = Make(CtlList, styles, {100, 100, 400, 400}, (uintptr_t)create);
        Skin(list);
        return list;
    }

    // Appends rows "<prefix><i>" with value i (column 0 unselectable for the indices given).
    void Rows(unsigned list, unsigned count, const char* prefix = "Row ",
              std::set<unsigned> unselectable = {}, unsigned first = 0)
    {
        for (unsigned i = first; i < first + count; ++i)
        {
            const uint16_t* coded = Coded(Widen((prefix + std::to_string(i)).c_str()));
            CtlListItem item = {};
            item.fieldMask =
                CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE | CtlListItem::FIELD_FLAGS;
            item.text.coded = coded;
            item.value = i;
            item.userFlags = unselectable.count(i) ? CTL_LIST_FLAG_UNSELECTABLE : 0;
            FrameSendMsg(list, 84, (uintptr_t)&item, 0);
        }
    }

    // The texts drawn since the last take, in drawing order, as "<message>:<text>".
    static Log Drawn()
    {
        Log out;
        for (const std::string& line : Take({"t"}))
        {
            const size_t a = line.find(":t") + 2, b = line.find(':', a), c = line.find(":f", b);
            out.push_back(line.substr(a, b - a) + ":" + line.substr(b + 1, c - b - 1));
        }
        return out;
    }

    // The root point over row r of the view (its first shown row is r = 0), column 0.
    static Vec2 RowPoint(unsigned r) { return {150, 100 + 300 - 12 - 24 * (float)r}; }

    static uint32_t Word(unsigned list, uint32_t msg)
    {
        uint32_t word = 0;
        FrameSendMsg(list, msg, (uintptr_t)&word, 0);
        return word;
    }
    static uint32_t Selection(unsigned list) { return Word(list, 94); }
    static uint32_t Top(unsigned list) { return Word(list, 93); }
};

TEST_F(CtlListTest, RowsInViewAreDrawnOnceAndScrollingDrawsOnlyNewRows)
{
    const unsigned list = List();
    Rows(list, 20);
    Step();
    Log expected;
    for (int i = 0; i < 12; ++i)
        expected.push_back("103:Row " + std::to_string(i));
    EXPECT_EQ(Drawn(), expected);
    // The bar (12 wide and a quarter line) takes its width off the fields'.
    const unsigned bar = FrameGetChild(list, CTL_LIST_CHILD_SCROLL);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_EQ(CtlGetMsg86(bar), 12u);
    CtlScrollRange range;
    EXPECT_EQ(CtlScrollGetRange(&range, bar)->max, 19);
    FrameSendMsg(list, 100, 3, 0);
    Step();
    EXPECT_EQ(Drawn(), (Log{"103:Row 12", "103:Row 13", "103:Row 14"}));
    EXPECT_EQ((int32_t)CtlGetMsg87(bar), 3);
    FrameSendMsg(list, 100, 50, 0); // clamped to rows - page
    Step();
    EXPECT_EQ(Top(list), 8u);
    EXPECT_EQ(Drawn(), (Log{"103:Row 15", "103:Row 16", "103:Row 17", "103:Row 18", "103:Row 19"}));
}

TEST_F(CtlListTest, ClicksKeysAndMessagesSelectOnlySelectableRows)
{
    const unsigned list = List();
    Rows(list, 6, "Row ", {2});
    Step();
    Log notes;
    s_onNotify = [&](const FrameNotifyMsg& n)
    {
        switch (n.notifyId)
        {
            case 7:
                notes.push_back("dbl:" +
                                std::to_string(((CtlListNotifyDoubleClick*)n.wparam)->row));
                break;
            case 9:
            {
                const CtlListNotifyPress& p = *(const CtlListNotifyPress*)n.wparam;
                notes.push_back("press:" + std::to_string(p.row) + ":" + std::to_string(p.value) +
                                ":" + INumText(p.fieldPoint.y) + ":" + INumText(p.rowHeight));
                break;
            }
            case 11:
                notes.push_back("release:" + std::to_string(((CtlListRowPoint*)n.wparam)->row));
                break;
            case 18:
                notes.push_back("sel:" + std::to_string((int32_t)n.wparam));
                break;
            default:
                notes.push_back("n" + std::to_string(n.notifyId));
                break;
        }
    };
    auto click = [&](unsigned r, bool dbl = false)
    {
        const Vec2 p = RowPoint(r);
        Click(p.x, p.y + 5, dbl);
    };
    click(1);
    click(2); // unselectable: no change, but the release still reports the selection
    Down(RowPoint(3).x, RowPoint(3).y, true);
    Step();
    Up(RowPoint(3).x, RowPoint(3).y);
    Step();
    EXPECT_EQ(notes, (Log{"sel:1", "press:1:1:17:24", "release:1", "release:1", "sel:3", "dbl:3",
                          "release:3"}));
    notes.clear();

    FrameSetFocus(list);
    for (uint32_t key :
         {(uint32_t)OS_KEY_DOWN, (uint32_t)OS_KEY_DOWN, (uint32_t)OS_KEY_DOWN, (uint32_t)OS_KEY_UP,
          (uint32_t)OS_KEY_UP, (uint32_t)OS_KEY_UP, (uint32_t)'A'})
        Key(key);
    EXPECT_EQ(notes, (Log{"sel:4", "sel:5", "sel:5", "sel:4", "sel:3", "sel:1", "sel:1"}));
    notes.clear();

    CtlSendMsg102(list, 2);
    EXPECT_EQ(Selection(list), CTL_LIST_INDEX_NULL);
    CtlSendMsg102(list, 0);
    EXPECT_EQ(Selection(list), 0u);
    EXPECT_EQ(notes, Log{});
    // The selected row's text goes through message 105, an unselectable field's through 104;
    // the selection is element 1 over the row.
    Take();
    FrameClearContent(list);
    Step();
    EXPECT_EQ(Take({"e1"}), Log{"1:e1@4:0,276,300,300"});
    const CtlListPair all = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    CtlSendMsg87(list, (uintptr_t)&all);
    Step();
    EXPECT_EQ(Drawn(),
              (Log{"105:Row 0", "103:Row 1", "104:Row 2", "103:Row 3", "103:Row 4", "103:Row 5"}));
}

TEST_F(CtlListTest, PagingMovesByTheVisibleRowsLessOneForwardAndPlusOneBack)
{
    const unsigned list = List();
    Rows(list, 40);
    Step();
    const unsigned bar = FrameGetChild(list, CTL_LIST_CHILD_SCROLL);
    FrameSetFocus(bar);
    struct Case
    {
        uint32_t key;
        uint32_t top;
    } cases[] = {
        {OS_KEY_PAGE_DOWN, 11}, {OS_KEY_PAGE_DOWN, 22}, {OS_KEY_PAGE_DOWN, 28}, // at the end
        {OS_KEY_PAGE_UP, 15},   {OS_KEY_DOWN, 16},      {OS_KEY_UP, 15},
        {OS_KEY_PAGE_UP, 2},    {OS_KEY_PAGE_UP, 0},
    };
    for (const Case& c : cases)
    {
        Key(c.key);
        Step();
        EXPECT_EQ(Top(list), c.top) << c.key;
    }
    // The wheel moves one row per event that makes a step, whatever its size.
    Move(200, 200);
    for (int32_t delta : {-120, -360, -60, -60, 120})
        Wheel(200, 200, delta);
    Step();
    EXPECT_EQ(Top(list), 2u);
}

TEST_F(CtlListTest, InsertingAndDeletingAroundTheSelectionKeepsIt)
{
    const unsigned list = List();
    Rows(list, 4, "Row ", {1});
    CtlSendMsg102(list, 2);
    Step();
    Take();
    // Inserting above the selection moves it down without a notification.
    const uint16_t* coded = Coded(u"New");
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_INDEX;
    item.text.coded = coded;
    item.index = 0;
    FrameSendMsg(list, 84, (uintptr_t)&item, 0);
    EXPECT_EQ(Selection(list), 3u);
    EXPECT_EQ(Take({"n"}), Log{});
    // Deleting another row above moves it back up; deleting the selected last row selects the
    // new last row; when that one cannot be selected, the nearest one above it that can.
    CtlSendMsg86(list, 0);
    EXPECT_EQ(Selection(list), 2u);
    CtlSendMsg86(list, 3);
    EXPECT_EQ(Take({"n"}), (Log{"n8:1:0", "n8:1:3"}));
    EXPECT_EQ(Selection(list), 2u);
    Rows(list, 1, "Last ", {}, 9);
    CtlSendMsg102(list, 3);
    CtlSendMsg86(list, CTL_LIST_INDEX_NULL); // the selection: "Last 9"
    EXPECT_EQ(Take({"n"}), (Log{"n8:1:3", "n18:1:2"}));
    EXPECT_EQ(Selection(list), 2u);
    // Row 1 is unselectable: deleting row 2 picks row 0.
    CtlSendMsg86(list, 2);
    EXPECT_EQ(Take({"n"}), (Log{"n8:1:2", "n18:1:0"}));
    // Moving a row carries the selection.
    Rows(list, 2, "More ");
    const CtlListPair move = {0, 3};
    CtlSendMsg96(list, (uintptr_t)&move);
    EXPECT_EQ(Selection(list), 3u);
    // Clearing keeps no selection and tells of every row.
    CtlSendMsg85(list, 0);
    EXPECT_EQ(Selection(list), CTL_LIST_INDEX_NULL);
    EXPECT_EQ(Take({"n"}), (Log{"n8:1:3", "n8:1:2", "n8:1:1", "n8:1:0"}));
    EXPECT_EQ(Word(list, 91), 0u);
}

TEST_F(CtlListTest, AHeaderStaysOnTopAndIsNotCountedByTheBar)
{
    const uint16_t* a = Coded(u"Name");
    const uint16_t* b = Coded(u"Level");
    CtlListItem header[2] = {};
    header[0].fieldMask = header[1].fieldMask = CtlListItem::FIELD_TEXT;
    header[0].text.coded = a;
    header[1].text.coded = b;
    const float widths[] = {0.75f};
    const CtlListCreate create = {2, widths, header};
    // A list of only its header lives (its bar range is {0, 0}).
    const unsigned list = List(CTL_LIST_STYLE_HEADER, &create);
    Step();
    const unsigned bar = FrameGetChild(list, CTL_LIST_CHILD_SCROLL);
    CtlScrollRange range;
    EXPECT_EQ(CtlScrollGetRange(&range, bar)->max, 0);
    EXPECT_EQ(Drawn(), (Log{"104:Name", "104:Level"}));
    for (unsigned i = 0; i < 20; ++i)
    {
        const uint16_t* name = Coded(u"N" + Widen(std::to_string(i).c_str()));
        CtlListItem row[2] = {};
        row[0].fieldMask = row[1].fieldMask = CtlListItem::FIELD_TEXT;
        row[0].text.coded = row[1].text.coded = name;
        FrameSendMsg(list, 84, (uintptr_t)row, 0);
    }
    FrameSendMsg(list, 100, 5, 0);
    Step();
    EXPECT_EQ(CtlScrollGetRange(&range, bar)->max, 19);
    EXPECT_EQ(CtlGetMsg86(bar), 11u); // the header takes one line
    CtlListHitTest hit = {10, 290, 0, 0};
    CtlSendMsg89(list, (uintptr_t)&hit);
    EXPECT_EQ(hit.row, 0u);
    hit.y = 260;
    CtlSendMsg89(list, (uintptr_t)&hit);
    EXPECT_EQ(hit.row, 6u);
    // Clicking the header's line selects nothing; the first data row below it is N5.
    Click(RowPoint(0).x, RowPoint(0).y);
    EXPECT_EQ(Selection(list), CTL_LIST_INDEX_NULL);
    Click(RowPoint(1).x, RowPoint(1).y);
    EXPECT_EQ(Selection(list), 6u);
    EXPECT_ASSERT(CtlSendMsg86(list, 0), "index != CTL_LIST_INDEX_HEADER");
}

TEST_F(CtlListTest, ALateDecodeRedrawsItsRowAndAnEmptyFieldIsAThinRule)
{
    const unsigned list = List();
    // Inserted inside the live context, whose decodes wait for string file 1.
    const uint16_t* coded = CodedLater(u"Late");
    evtest::IRunInContext(
        [list, coded]
        {
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_TEXT;
            item.text.coded = coded;
            FrameSendMsg(list, 84, (uintptr_t)&item, 0);
            CtlListItem empty = {};
            FrameSendMsg(list, 84, (uintptr_t)&empty, 0);
        });
    Step();
    Step();
    // Both rows draw a black rule 1 above their lower edge and are 3 high.
    EXPECT_EQ(Drawn(), Log{});
    char16_t buffer[8] = u"x";
    CtlListItem read = {};
    read.index = 0;
    read.textChars = 8;
    read.text.buffer = buffer;
    FrameSendMsg(list, 90, (uintptr_t)&read, 0);
    EXPECT_EQ(buffer[0], 0);
    CtlListHitTest hit = {50, 299, 0, 0};
    CtlSendMsg89(list, (uintptr_t)&hit);
    EXPECT_EQ(hit.row, 0u);
    hit = {50, 296, 0, 0};
    CtlSendMsg89(list, (uintptr_t)&hit);
    EXPECT_EQ(hit.row, 1u);
    Decode();
    EXPECT_EQ(Drawn(), Log{"103:later Late"});
    read.textChars = 16;
    char16_t longer[16];
    read.text.buffer = longer;
    FrameSendMsg(list, 90, (uintptr_t)&read, 0);
    EXPECT_EQ(std::u16string(longer), u"later Late");
    // A copy into 3 characters keeps its terminator within them.
    read.textChars = 3;
    FrameSendMsg(list, 90, (uintptr_t)&read, 0);
    EXPECT_EQ(std::u16string(longer), u"la");
    hit = {50, 296, 0, 0};
    CtlSendMsg89(list, (uintptr_t)&hit);
    EXPECT_EQ(hit.row, 0u); // now a full line high
}

TEST_F(CtlListTest, FindReadAndChangeWorkOnTheRecordsFields)
{
    const unsigned list = List();
    Rows(list, 5);
    uint32_t images[2] = {7, 9};
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_DATA | CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_VALUE;
    char data[] = "payload";
    item.data = data;
    item.dataBytes = sizeof(data);
    item.imageCount = 2;
    item.images = images;
    item.value = 77;
    FrameSendMsg(list, 84, (uintptr_t)&item, 0);

    struct Case
    {
        const char* what;
        CtlListItem query;
        uint32_t row;
    };
    const uint16_t* row3 = Coded(u"Row 3");
    CtlListItem byText = {};
    byText.fieldMask = CtlListItem::FIELD_TEXT;
    byText.text.coded = row3;
    CtlListItem byValue = {};
    byValue.fieldMask = CtlListItem::FIELD_VALUE;
    byValue.value = 77;
    CtlListItem byData = {};
    byData.fieldMask = CtlListItem::FIELD_DATA;
    byData.data = data;
    byData.dataBytes = 3; // a prefix
    CtlListItem missing = byValue;
    missing.value = 78;
    for (const Case& c :
         {Case{"text", byText, 3}, Case{"value", byValue, 5}, Case{"data prefix", byData, 5},
          Case{"nothing", missing, CTL_LIST_INDEX_NULL}})
    {
        CtlListItem query = c.query;
        CtlSendMsg88(list, (uintptr_t)&query);
        EXPECT_EQ(query.index, c.row) << c.what;
    }

    uint32_t readImages[4] = {};
    char readData[4] = {};
    CtlListItem read = {};
    read.index = 5;
    read.images = readImages;
    read.imageCount = 4;
    read.data = readData;
    read.dataBytes = 3;
    FrameSendMsg(list, 90, (uintptr_t)&read, 0);
    EXPECT_EQ(read.imageCount, 2u);
    EXPECT_EQ(readImages[1], 9u);
    EXPECT_EQ(std::string(readData, 3), "pay");
    EXPECT_EQ(read.value, 77u);
    read.index = 99;
    FrameSendMsg(list, 90, (uintptr_t)&read, 0);
    EXPECT_EQ(read.index, CTL_LIST_INDEX_NULL);

    CtlListItem change = {};
    change.index = 5;
    change.fieldMask = CtlListItem::FIELD_IMAGES;
    change.imageCount = 3;
    change.images = images;
    EXPECT_ASSERT(FrameSendMsg(list, 99, (uintptr_t)&change, 0),
                  "msg.imageCount <= ptr->imageCount");
    change.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE;
    const uint16_t* changed = Coded(u"Changed");
    change.text.coded = changed;
    change.value = 5;
    FrameSendMsg(list, 99, (uintptr_t)&change, 0);
    Step();
    EXPECT_EQ(Drawn().back(), "103:Changed");
}

TEST_F(CtlListTest, HoverAndOwnerDrawingReachTheParent)
{
    const unsigned list = List(CTL_LIST_STYLE_OWNER_DRAW);
    Log notes;
    s_onNotify = [&](const FrameNotifyMsg& n)
    {
        if (n.notifyId == 12)
        {
            const CtlListNotifyMeasure& m = *(const CtlListNotifyMeasure*)n.wparam;
            *m.size = {100, 30};
            notes.push_back("measure:" + std::to_string(m.row) + ":" + INumText(m.availableWidth));
        }
        else if (n.notifyId == 10)
        {
            const CtlListNotifyDraw& d = *(const CtlListNotifyDraw*)n.wparam;
            notes.push_back("draw:" + std::to_string(d.row) + ":" + IRectText(d.rect) + "@" +
                            INumText(d.position.y));
        }
        else if (n.notifyId == 19 || n.notifyId == 20)
            notes.push_back((n.notifyId == 19 ? "enter:" : "leave:") +
                            std::to_string(((const CtlListNotifyHover*)n.wparam)->row));
    };
    Rows(list, 2);
    Step();
    Log draws;
    for (const std::string& note : notes)
        if (note.rfind("draw", 0) == 0)
            draws.push_back(note);
    EXPECT_EQ(draws, (Log{"draw:0:0,0,300,30@270", "draw:1:0,0,300,30@240"}));
    EXPECT_NE(std::find(notes.begin(), notes.end(), "measure:0:300"), notes.end());
    notes.clear();
    Move(150, 100 + 285);
    Step();
    Move(150, 100 + 255);
    Step();
    Move(150, 100 + 100);
    Step();
    EXPECT_EQ(notes, (Log{"enter:0", "leave:0", "enter:1", "leave:1"}));
}

} // namespace
