// The trade window as the player sees it: under the private X server, through the graphics core and
// the OpenGL ES 3 back end on the X11 main window, the window of a session the player opened
// (Tests/Support/Ui/TradeScene.h), the partner's offer of some gold and no items submitted, the
// player's offer empty: the partner's label and gold, the partner's frozen cart (its summary and
// its veiled row of slots), the player's label and gold field, the player's cart (its summary;
// the empty slots draw nothing, their art is not in the archive) and the buttons cancel, submit
// and accept (disabled until the player submits too) right-aligned along the bottom. Its forms come from a data archive the content
// writer filled (Tests/Support/Ui/UiContent.h), its texts in a font of 5 x 24 blocks, the buttons'
// and the gold field's art plain cells. The window read back matches the golden picture that the
// reference program draws from the scene's values with raw OpenGL ES (Tools/UiGolden,
// scripts/make-trade-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932); since the texts cover few pixels, no more than 24 of them (a glyph's column) may
// be beyond as well. The block font draws every glyph alike: which letters a caption shows is not
// in the picture, only where it stands and how long it is.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/GameWindows/GmTrade.h"

#include "Vy/Const/Const.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/TradeScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <map>
#include <string>
#include <vector>

// Named, not anonymous: the folder's picture tests share one unity source.
namespace itradewin
{

namespace scene = tradescene;

constexpr unsigned TEXTS_PER_FILE = 4096;

void IOffer(uint32_t gold, uint32_t* goldOut, unsigned* count, const TradeCliItem** items)
{
    *goldOut = gold;
    *count = 0;
    *items = nullptr;
}

// A session with no items offered, the partner's gold only: every request is taken and never
// answered.
const GmTradeClient kQuietTrade = {
    [] { return false; },
    [] { return 1; },
    [] { return 1; },
    [] { return 1; },
    [](uint32_t, uint32_t) { return 1; },
    [](uint32_t) { return 1; },
    [](uint32_t) { return 1; },
    [] { return 1; },
    [] {},
    [](uint32_t* gold, unsigned* count, const TradeCliItem** items) { IOffer(0, gold, count, items); },
    [](uint32_t* gold, unsigned* count, const TradeCliItem** items) { IOffer(scene::PARTNER_GOLD, gold, count, items); },
    [](const char16_t*) {},
    [](uint32_t playerId) -> const char16_t* { return playerId == scene::PARTNER ? scene::PARTNER_NAME : nullptr; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return false; },
    [](uint32_t, uint32_t, uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](const uint16_t*) {},
    [](uint32_t) {},
};

struct ITradeShot
{
    frwin::GroundFrame ground;
    blockfont::CBlockTexts texts;
    GmTradeStart start = {0, scene::PARTNER};
    unsigned window = 0;
    void* items = nullptr;
};

ITradeShot* s_shot = nullptr;

void IBuildScene()
{
    CtlStartup();
    PrefResetForTests();
    s_shot->texts.Use();

    PropSetSlot(PROP_SLOT_ITEM, s_shot->items);
    GmTradeClientSetForTests(&kQuietTrade);
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->window = FrameCreate(s_shot->ground.frame, 0, 1, GmTradeWindowProc, (uintptr_t)&s_shot->start, nullptr);
    const scene::Box& w = scene::WINDOW;
    FrameSetRect(s_shot->window, {w.x0, w.y0}, {w.x1 - w.x0, w.y1 - w.y0});
    // The partner submits.
    const uintptr_t payload[1] = {0};
    FrameBroadcastMsg(TRADE_MSG_FLAGS, (uintptr_t)payload, 0);
}

class GmTradeWindowGles : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        m_shot.items = ItemCliContextCreate();
        // Every text the scene does not name is empty: it draws nothing.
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
            });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        GmTradeClientSetForTests(nullptr);
        if (m_shot.items)
            ItemCliContextDestroy(m_shot.items);
        CtlShutdown();
        s_shot = nullptr;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    ITradeShot m_shot;
};

} // namespace itradewin

using itradewin::GmTradeWindowGles;

TEST_F(GmTradeWindowGles, TheWindowShowsBothOffersTheirCartsAndTheButtons)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_shot.ground, tradescene::WIDTH, tradescene::HEIGHT, itradewin::IBuildScene));
    PngWrite(TestOutputFile("TradeWindow.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_TRADE_GOLDEN_DIR, "TradeWindow.png", "VY_REMAKE_TRADE_GOLDEN"));
    // Beside the allowance: a line moved by one pixel stays within it. At most one glyph's column
    // of pixels may differ.
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_TRADE_GOLDEN_DIR) + "/TradeWindow.png", &golden));
    EXPECT_LE(ImageCountDiffering(m_shot.ground.picture.Rgb(), golden, 2), 24u);
}
