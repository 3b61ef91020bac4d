// The store's start page as the player sees it: under the private X server, through the graphics
// core and the OpenGL ES 3 back end on the X11 main window, the store window filling the screen
// (Tests/Support/Ui/StoreStartScene.h) once the shop has opened and the catalogue arrived, with no
// opener flags: the introduction, the banner of number 12 (its picture, its side pictures and its
// text), and the section of category 1 (its header on the strip's art with its title and link,
// and the one tile the catalogue and the region leave, its name under its picture, which no file
// server delivers). The header strip above the banner draws the strip's art. The navigation bar's
// and the top bar's art and texts are not in the archive, so they draw nothing; the backdrop has
// no models. Its texts come in a font of 5 x 24 blocks, its art as plain cells. The window read
// back matches the golden picture that the reference program draws from the scene's values with
// raw OpenGL ES (Tools/UiGolden/MakeStoreGolden, scripts/make-store-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932); since the texts cover few pixels, no more than 24 of them (a glyph's column) may
// be beyond as well.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Store/StoreScene.h"
#include "Vy/Ui/Store/StoreWindow.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Endian.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/StoreStartScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace istorestart
{

namespace scene = storestartscene;

constexpr unsigned TEXTS_PER_FILE = 4096;
// Text styles 0 to 10 are the block font's.
constexpr uint32_t TEXT_STYLES = 11;

// The shop answers nothing by itself: the scene posts its replies.
const StoreNet kQuietShop = {[] {}, [] {}, [](unsigned, const uint32_t*, const uint32_t*, uint32_t) {}, [] {},
                             [] {}};

// The catalogue: products 1, 2, 3, 24 and 37 at 4.99 in every currency, currency 1.
std::vector<uint8_t> ICatalogue()
{
    std::vector<uint8_t> bytes(STORE_CATALOGUE_REPLY_BYTES);
    const uint32_t products[] = {1, 2, 3, 24, 37};
    LeStore32(&bytes[4], 1);
    LeStore32(&bytes[12], 5);
    for (unsigned i = 0; i < 5; ++i)
    {
        LeStore32(&bytes[16 + 4 * i], products[i]);
        const float price = 4.99f;
        uint32_t bits;
        memcpy(&bits, &price, 4);
        for (unsigned k = 0; k < 4; ++k)
            LeStore32(&bytes[528 + 4 * (128 * k + i)], bits);
    }
    return bytes;
}

struct IStoreShot
{
    frwin::GroundFrame ground;
    blockfont::CBlockTexts texts;
    StoreCreateParam param = {0, 0, 0};
    std::vector<uint8_t> init = std::vector<uint8_t>(4, 0);
    std::vector<uint8_t> catalogue = ICatalogue();
    unsigned window = 0;
};

IStoreShot* s_shot = nullptr;

void IBuildScene()
{
    CtlStartup();
    PrefResetForTests();
    s_shot->texts.Use(TEXT_STYLES);
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->window = FrameCreate(s_shot->ground.frame, 0x40, 4, StoreFrameProc, (uintptr_t)&s_shot->param, nullptr);
    FrameSetRect(s_shot->window, {0, 0}, {(float)scene::WIDTH, (float)scene::HEIGHT});
    EventPost(evtest::s_context, 0, STORE_NET_SHOP_INIT, s_shot->init.data(), (unsigned)s_shot->init.size());
    EventPost(evtest::s_context, 0, STORE_NET_CATALOG, s_shot->catalogue.data(),
              (unsigned)s_shot->catalogue.size());
}

class StoreStartPageGles : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        ConstStartup();
        StoreSetNet(&kQuietShop);
        StoreSceneSetModelLoader([](uint32_t) { return HModel(); });
        // Every text the scene does not name is empty: it draws nothing.
        std::map<uint32_t, std::u16string> texts;
        for (const scene::Text& t : scene::TEXTS)
            texts[t.id] = t.text;
        texts[ConstStoreGetItem(scene::TILE_ITEM)->name] = scene::TILE_NAME;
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
            evtest::IRunInContext([] { FrameDestroy(s_shot->window); });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        StoreSceneSetModelLoader(nullptr);
        StoreSetNet(nullptr);
        CtlShutdown();
        s_shot = nullptr;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    IStoreShot m_shot;
};

} // namespace istorestart

using istorestart::StoreStartPageGles;

TEST_F(StoreStartPageGles, TheStartPageShowsItsTextBannerAndSectionUnderTheStrip)
{
    // The backdrop's colour glides over a spring of one second: ten seconds of frames settle it.
    Start(storestartscene::WIDTH, storestartscene::HEIGHT, true, istorestart::IBuildScene);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)storestartscene::WIDTH; ++i)
        ScheduleAfter(16);
    unsigned waiting = 1;
    for (int i = 0; i < 700 && (i < 625 || waiting); ++i)
    {
        evtest::IRunInContext([&] { TextUpdate(16); waiting = TextGetDecodeCounts(nullptr, nullptr); });
        ScheduleAfter(16);
    }
    ASSERT_EQ(waiting, 0u) << "decodes still waiting";
    m_shot.ground.capture = true;
    ScheduleAfter(16);
    m_shot.ground.capture = false;
    ASSERT_FALSE(m_shot.ground.picture.Empty());

    PngWrite(TestOutputFile("StoreStartPage.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_STORE_GOLDEN_DIR, "StoreStartPage.png", "VY_REMAKE_STORE_GOLDEN"));
    // Beside the allowance: at most one glyph's column of pixels may differ.
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_STORE_GOLDEN_DIR) + "/StoreStartPage.png", &golden));
    EXPECT_LE(ImageCountDiffering(m_shot.ground.picture.Rgb(), golden, 2), 24u);
}
