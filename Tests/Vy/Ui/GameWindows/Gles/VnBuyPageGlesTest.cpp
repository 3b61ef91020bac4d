// The merchant's buy page as the player sees it: under the private X server, through the graphics
// core and the OpenGL ES 3 back end on the X11 main window, the vendor window showing the
// merchant's service (Tests/Support/Ui/VendorBuyScene.h) with three goods, the first selected. Its
// forms come from a data archive the content writer filled (Tests/Support/Ui/UiContent.h), its
// texts in a font of 5 x 24 blocks, the button faces and the item image's waiting placeholder
// plain cells of their own colours.
//
// The picture is compared with the golden picture a reference program draws from the scene's
// values and the page's published arrangement with raw OpenGL ES, not through the page
// (Tools/UiGolden/MakeVendorGolden, scripts/make-vendor-golden). Tolerance: that of the picture
// tests, every channel within 2 and at most 0.5 % of the pixels beyond (3,932 of the window's);
// on Mesa the picture matches within 2 everywhere. The page's children are also checked where its
// layout puts them (Exit and Buy 110 x 30 along the bottom from the right, the gold label and the
// carried gold above them, the detail above those, the goods' list over the rest), and thin parts
// are probed: Exit and Buy show their face art along their edges, the detail and every good's row
// show the waiting placeholder in their icon squares, every price and both gold texts are drawn
// in the gold colour.
//
// Faults tried (each fails the test): the carried gold drawn in the plain text colour (120 pixels
// beyond the golden's, caught by the probe of its rect), Buy left disabled although the detail
// reports the good affordable, the entries' icons placed at their right edge.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Items/GmGold.h"
#include "Vy/Ui/Vendor/Vendor.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Ui/VendorBuyScene.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Named, not anonymous: the folder's picture tests share one unity source.
namespace ivnbuywin
{

namespace scene = vendorbuyscene;

constexpr unsigned TEXTS_PER_FILE = 4096;
constexpr uint32_t PAGE_CHILD_BUY = 0, PAGE_CHILD_EXIT = 1, PAGE_CHILD_LIST = 2, PAGE_CHILD_GOLD = 3,
                   PAGE_CHILD_DETAIL = 4, PAGE_CHILD_GOLD_TEXT = 6;
constexpr uint32_t ENTRY_CHILD_PRICE = 4;
constexpr uint32_t PAGES_MSG_PAGE_FRAME = 88;

// A text colour as the font's glyph page holds it: 4 bits a channel.
uint32_t IGlyphColour(uint32_t argb)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((argb >> shift) & 0xFF) >> 4) * 17u << shift;
    return out;
}

struct IBuyShot
{
    frwin::GroundFrame ground;
    blockfont::CBlockTexts texts;
    std::vector<uintptr_t> record;
    unsigned window = 0;
    void* items = nullptr;
    void* chars = nullptr;
};

IBuyShot* s_shot = nullptr;

void IBuildScene()
{
    CtlStartup();
    PrefResetForTests();
    s_shot->texts.Use();

    PropSetSlot(PROP_SLOT_ITEM, s_shot->items);
    PropSetSlot(PROP_SLOT_CHARACTER, s_shot->chars);
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->window = FrameCreate(s_shot->ground.frame, 0, 1, VnFrameProc, 0, nullptr);
    const scene::Box& w = scene::WINDOW;
    FrameSetRect(s_shot->window, {w.x0, w.y0}, {w.x1 - w.x0, w.y1 - w.y0});
    FrameSendMsg(s_shot->window, VN_MSG_ADD_SERVICE, (uintptr_t)s_shot->record.data(), 0);
}

unsigned IPage()
{
    unsigned page = 0;
    FrameSendMsg(FrameGetChild(s_shot->window, VN_CHILD_PAGES), PAGES_MSG_PAGE_FRAME, 0, (uintptr_t)&page);
    return page;
}

// How many pixels of the rect are within the tolerance of the colour.
unsigned ICount(const frwin::WindowPicture& picture, const Rect& r, uint32_t color)
{
    unsigned n = 0;
    for (float y = r.y0; y < r.y1; ++y)
        for (float x = r.x0; x < r.x1; ++x)
            n += frwin::ColorNear(picture.At(x, y), color & 0xFFFFFF);
    return n;
}

Rect IInset(const Rect& r, float by)
{
    return {r.x0 + by, r.y0 + by, r.x1 - by, r.y1 - by};
}

float IArea(const Rect& r)
{
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

class VnBuyPageGles : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        m_shot.items = ItemCliContextCreate();
        m_shot.chars = CharCliContextCreate();
        const float factor = 1.0f;
        uint32_t bits;
        memcpy(&bits, &factor, sizeof(bits));
        m_shot.record = {CHAR_TRANSACTION_BUY, 2, 0, 0, bits, std::size(scene::GOODS), (uintptr_t)scene::GOODS};
        std::map<uint32_t, std::u16string> texts;
        for (const scene::Text& t : scene::TEXTS)
            texts[t.id] = t.text;
        m_shot.texts.Write(m_dir, texts, TEXTSTRS, TEXTS_PER_FILE);
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        for (const scene::Art& art : scene::ARTS)
            m_archive.Put(art.id, uicontent::Tga32(32, 32, std::vector<uint32_t>(32 * 32, art.color)));
    }

    void TearDown() override
    {
        if (m_started && frwin::s_device)
        {
            evtest::IRunInContext([] {
                FrameDestroy(s_shot->window);
                PropSetSlot(PROP_SLOT_ITEM, nullptr);
                PropSetSlot(PROP_SLOT_CHARACTER, nullptr);
            });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        if (m_shot.items)
            ItemCliContextDestroy(m_shot.items);
        if (m_shot.chars)
            CharCliContextDestroy(m_shot.chars);
        CtlShutdown();
        s_shot = nullptr;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    IBuyShot m_shot;
};

} // namespace ivnbuywin

using ivnbuywin::VnBuyPageGles;

TEST_F(VnBuyPageGles, ThePageShowsItsButtonsTheGoldAndEveryGoodsIconAndPrice)
{
    namespace scene = vendorbuyscene;
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_shot.ground, scene::WIDTH, scene::HEIGHT, ivnbuywin::IBuildScene));
    const frwin::WindowPicture& picture = m_shot.ground.picture;
    PngWrite(TestOutputFile("VendorBuyPage.png"), picture.Rgb());
    EXPECT_TRUE(picture.MatchesGolden(VY_VENDOR_GOLDEN_DIR, "VendorBuyPage.png", "VY_REMAKE_VENDOR_GOLDEN"));

    // The entries: the detail first, then the rows in the list's order.
    struct IEntry
    {
        Rect self, price;
    };
    Rect page = {}, buy = {}, exit = {}, gold = {}, goldText = {}, detail = {}, list = {};
    std::vector<IEntry> entries;
    bool detailShown = false;
    evtest::IRunInContext([&] {
        const unsigned p = ivnbuywin::IPage();
        ASSERT_NE(p, 0u);
        page = FrameGetOuterRect(p);
        buy = FrameGetOuterRect(FrameGetChild(p, ivnbuywin::PAGE_CHILD_BUY));
        exit = FrameGetOuterRect(FrameGetChild(p, ivnbuywin::PAGE_CHILD_EXIT));
        gold = FrameGetOuterRect(FrameGetChild(p, ivnbuywin::PAGE_CHILD_GOLD));
        goldText = FrameGetOuterRect(FrameGetChild(p, ivnbuywin::PAGE_CHILD_GOLD_TEXT));
        const unsigned d = FrameGetChild(p, ivnbuywin::PAGE_CHILD_DETAIL);
        detail = FrameGetOuterRect(d);
        detailShown = FrameIsShown(d);
        entries.push_back({detail, FrameGetOuterRect(FrameGetChild(d, ivnbuywin::ENTRY_CHILD_PRICE))});
        const unsigned view = FrameGetChild(p, ivnbuywin::PAGE_CHILD_LIST), l = CtlViewGetPageFrame(view);
        list = FrameGetOuterRect(view);
        for (uint32_t good : scene::GOODS)
        {
            const unsigned row = CtlFrameListGetItemFrameId(l, good);
            ASSERT_NE(row, 0u) << good;
            entries.push_back({FrameGetOuterRect(row), FrameGetOuterRect(FrameGetChild(row, ivnbuywin::ENTRY_CHILD_PRICE))});
        }
    });
    Schedule();
    ASSERT_EQ(entries.size(), std::size(scene::GOODS) + 1);
    EXPECT_TRUE(detailShown);

    // The page's own layout, from its client rect's lower-left corner.
    const float w = page.x1 - page.x0, h = page.y1 - page.y0;
    const struct
    {
        const char* name;
        Rect got, want;
    } placed[] = {
        {"Exit", exit, {page.x0 + w - 118, page.y0 + 6, page.x0 + w - 8, page.y0 + 36}},
        {"Buy", buy, {page.x0 + w - 234, page.y0 + 6, page.x0 + w - 124, page.y0 + 36}},
        {"gold label", goldText, {page.x0 + 8, page.y0 + 40, page.x0 + 88, page.y0 + 64}},
        {"gold", gold, {page.x0 + 90, page.y0 + 40, page.x0 + w - 10, page.y0 + 64}},
        {"detail", detail, {page.x0 + 4, page.y0 + 70, page.x0 + w - 4, page.y0 + 134}},
        {"list", list, {page.x0 + 4, page.y0 + 140, page.x0 + w - 4, page.y0 + h - 28}},
    };
    for (const auto& p : placed)
    {
        EXPECT_FLOAT_EQ(p.got.x0, p.want.x0) << p.name;
        EXPECT_FLOAT_EQ(p.got.y0, p.want.y0) << p.name;
        EXPECT_FLOAT_EQ(p.got.x1, p.want.x1) << p.name;
        EXPECT_FLOAT_EQ(p.got.y1, p.want.y1) << p.name;
    }

    // Both buttons' face: a strip along the left edge (no caption reaches it) wholly, the rect
    // mostly (the caption covers a little in the middle).
    for (const auto& [name, r] : {std::pair{"Exit", exit}, std::pair{"Buy", buy}})
    {
        const Rect rim = {r.x0 + 1, r.y0 + 1, r.x0 + 4, r.y1 - 1};
        EXPECT_EQ(ivnbuywin::ICount(picture, rim, scene::BUTTON_NORMAL.color), (unsigned)ivnbuywin::IArea(rim)) << name;
        const Rect inner = ivnbuywin::IInset(r, 1);
        EXPECT_GE(ivnbuywin::ICount(picture, inner, scene::BUTTON_NORMAL.color), (unsigned)(ivnbuywin::IArea(inner) * 3 / 4))
            << name;
    }

    // Each entry: the placeholder over most of its icon square, its price in the gold colour.
    const uint32_t goldInk = ivnbuywin::IGlyphColour(GM_GOLD_COLOUR);
    for (size_t n = 0; n < entries.size(); ++n)
    {
        const Rect& e = entries[n].self;
        const float side = std::min(e.y1 - e.y0, 48.0f);
        const Rect icon = ivnbuywin::IInset({e.x0 + 2, e.y1 - side, e.x0 + 2 + side, e.y1}, 4);
        EXPECT_GE(ivnbuywin::ICount(picture, icon, scene::ITEM_WAIT.color), (unsigned)(ivnbuywin::IArea(icon) * 3 / 4))
            << "entry " << n;
        EXPECT_GT(ivnbuywin::ICount(picture, entries[n].price, goldInk), 0u) << "entry " << n;
    }

    // The gold label and the carried gold in the gold colour; nothing between the gold row and the
    // buttons.
    EXPECT_GT(ivnbuywin::ICount(picture, goldText, goldInk), 0u);
    EXPECT_GT(ivnbuywin::ICount(picture, gold, goldInk), 0u);
    EXPECT_EQ(ivnbuywin::ICount(picture, gold, 0xFFFFFFFF), 0u);
    const Rect bare = {page.x0 + 4, page.y0 + 37, page.x1 - 4, page.y0 + 39};
    EXPECT_EQ(ivnbuywin::ICount(picture, bare, scene::CLEAR), (unsigned)ivnbuywin::IArea(bare));
}
