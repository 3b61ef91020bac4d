// The quest log as the player sees it: under the private X server, through the kit's controls,
// the graphics core and the OpenGL ES 3 back end on the X11 main window, the scenes of
// Tests/Support/Ui/QuestLogScene.h: the log without quests or mission objectives (the list's
// framed panel under its heading, the details heading over the empty page, no abandon button),
// and the log of two groups of three quests opened on the active one (group headers, entries with
// the selected one's highlight, the page's summary and task lines with their bullets, the abandon
// button). The window read back matches the golden picture that the reference program draws from
// the scene's values with raw OpenGL ES (Tools/UiGolden/MakeUiGolden, scripts/make-ui-golden)
// within the picture tests' tolerance: every channel within 2, at most 0.5 % of the pixels
// (3,932) beyond.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Quest/Quest.h"

#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockFont.h"
#include "Tests/Support/Ui/QuestLogScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <string>
#include <vector>

namespace
{

namespace scene = questlogscene;
namespace filled = questlogscene::filled;

// A character without quests, in an outpost, with no mission objectives.
const QuestSource kNoQuests = {
    [](unsigned*) -> uint32_t { return 0xFFFFFFFF; },
    [](uint32_t) { return false; },
    [](uint32_t, CharChallengeInfo*) {},
    [](uint32_t, CharChallengeTexts*) -> int { return 0; },
    [](uint32_t* id, CharLocation*, uint32_t*) -> int
    {
        if (id)
            *id = 0;
        return 0;
    },
    [](uint32_t) {},
    [] {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](unsigned*) -> uint32_t { return 0xFFFFFFFF; },
    [](uint32_t, const char16_t**, uint32_t*) {},
    []() -> uint32_t { return MISSION_MAP_OUTPOST; },
    []() -> uint32_t { return 0; },
    [](uint32_t) -> uint32_t { return 0; },
    [](unsigned) { return true; },
    [] { return false; },
    [] { return false; },
};

// The filled scene's character: its three quests, Ash active with a marker, in an outpost, no
// mission objectives.
const filled::Quest* IFindQuest(uint32_t id)
{
    for (const filled::Quest& q : filled::QUESTS)
        if (q.id == id)
            return &q;
    return nullptr;
}

const QuestSource kThreeQuests = {
    [](unsigned* cursor) -> uint32_t { return *cursor < 3 ? filled::QUESTS[(*cursor)++].id : 0xFFFFFFFF; },
    [](uint32_t id) { return IFindQuest(id) != nullptr; },
    [](uint32_t id, CharChallengeInfo* out)
    {
        const filled::Quest* q = IFindQuest(id);
        *out = {TextEncodeString(q->nameText), TextEncodeString(filled::CATEGORY_NAME_TEXT), q->flags};
    },
    [](uint32_t id, CharChallengeTexts* out) -> int
    {
        if (id != filled::SELECTED)
            return 0;
        // The summary and description come as coded texts; no location, no mission.
        static std::u16string summary, description;
        auto copy = [](const uint16_t* coded)
        {
            std::u16string s;
            while (*coded)
                s += (char16_t)*coded++;
            return s;
        };
        summary = copy(TextEncodeString(filled::SUMMARY_TEXT));
        description = copy(TextEncodeString(filled::DESCRIPTION_TEXT));
        *out = {summary.c_str(), description.c_str(), nullptr, CHAR_MISSION_NONE};
        return 1;
    },
    [](uint32_t* id, CharLocation* marker, uint32_t* mapId) -> int
    {
        if (id)
            *id = filled::SELECTED;
        if (marker)
            *marker = {10, 20, 0, 0};
        if (mapId)
            *mapId = CHAR_MISSION_NONE;
        return 1;
    },
    [](uint32_t) {},
    [] {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](unsigned*) -> uint32_t { return 0xFFFFFFFF; },
    [](uint32_t, const char16_t**, uint32_t*) {},
    []() -> uint32_t { return MISSION_MAP_OUTPOST; },
    []() -> uint32_t { return 0; },
    [](uint32_t) -> uint32_t { return 0; },
    [](unsigned) { return true; },
    [] { return false; },
    [] { return false; },
};

struct IQuestShot
{
    frwin::GroundFrame ground;
    std::u16string stringFile, fontFile;
    unsigned log = 0;
};
IQuestShot* s_shot = nullptr;

constexpr unsigned STRINGS = 2048; // one file holds every id the log names

void IBuildLog()
{
    CtlStartup();
    PrefResetForTests();
    TextSetDownloadFunc(nullptr, STRINGS);
    const char16_t* files[] = {s_shot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    // Face 0: blocks of 5 x 24 for '!' to '~'; every text style draws in it.
    blockfont::Register(s_shot->fontFile, 16);
    // The kit's forms: the group headers' toggle and name.
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->log = FrameCreate(s_shot->ground.frame, 0, 1, QuestLogProc, 0, nullptr);
    FrameSetRect(s_shot->log, {scene::LOG_X, scene::LOG_Y}, {scene::LOG_WIDTH, scene::LOG_HEIGHT});
}

class QuestLogWindow : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        QuestListResetForTests();
        // One file for both scenes' texts.
        std::vector<strfile::Bytes> records(filled::LAST_TEXT + 1, strfile::RawRecord(u" "));
        records[scene::LIST_HEADING_TEXT] = strfile::RawRecord(scene::LIST_HEADING);
        records[scene::PAGE_HEADING_TEXT] = strfile::RawRecord(scene::PAGE_HEADING);
        records[filled::LITERAL_TEXT] = strfile::RawRecord(filled::LITERAL);
        records[filled::ABANDON_TEXT] = strfile::RawRecord(filled::ABANDON);
        records[filled::GROUP1_TEXT] = strfile::RawRecord(filled::GROUP1);
        records[filled::CATEGORY_TEXT] = strfile::RawRecord(filled::LITERAL);
        records[filled::CATEGORY_NAME_TEXT] = strfile::RawRecord(filled::CATEGORY);
        for (const filled::Quest& q : filled::QUESTS)
            records[q.nameText] = strfile::RawRecord(q.name);
        records[filled::SUMMARY_TEXT] = strfile::RawRecord(filled::SUMMARY);
        records[filled::DESCRIPTION_TEXT] = strfile::RawRecord(filled::DESCRIPTION);
        WriteFileBytes(m_dir.File("text.str"), strfile::File(records));
        m_shot.stringFile = ProgramPathOf(m_dir.File("text.str"));
        WriteFileBytes(m_dir.File("fixed.fnt"), blockfont::File());
        m_shot.fontFile = ProgramPathOf(m_dir.File("fixed.fnt"));
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        uicontent::PutKit(&m_archive);
    }

    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        CtlShutdown();
        FrameFormResetForTests();
        QuestSetSourceForTests(nullptr);
        QuestListResetForTests();
        s_shot = nullptr;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    IQuestShot m_shot;
};

} // namespace

TEST_F(QuestLogWindow, AnEmptyLogShowsItsFramedListUnderTheHeadings)
{
    QuestSetSourceForTests(&kNoQuests);
    Start(scene::WIDTH, scene::HEIGHT, true, IBuildLog);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)scene::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    // The headings' string file is read and decoded over some frames (the text cache pumped as
    // the client's root frame pumps it): until both headings are laid out at their texts'
    // widths, then a few more.
    auto decoded = [&]
    {
        for (uint32_t code : {QUEST_LOG_CHILD_LIST_HEADING, QUEST_LOG_CHILD_PAGE_HEADING})
        {
            const Rect r = FrameGetOuterRect(FrameGetChild(m_shot.log, code));
            if (r.x1 - r.x0 < 30)
                return false;
        }
        return true;
    };
    for (int i = 0; i < 600 && !decoded(); ++i)
    {
        evtest::IRunInContext([] { TextUpdate(16); });
        ScheduleAfter(16);
    }
    ASSERT_TRUE(decoded());
    for (int i = 0; i < 10; ++i)
        ScheduleAfter(16);
    m_shot.ground.capture = true;
    ScheduleAfter(16);
    m_shot.ground.capture = false;
    ASSERT_FALSE(m_shot.ground.picture.Empty());
    PngWrite(TestOutputFile("QuestLog.png"), m_shot.ground.picture.Rgb());
    const frwin::WindowPicture& picture = m_shot.ground.picture;
    EXPECT_TRUE(picture.MatchesGolden(VY_QUEST_GOLDEN_DIR, "QuestLog.png", "VY_REMAKE_QUEST_GOLDEN"));
    // The edges a misplaced column or heading moves, each fewer pixels than the allowance: both
    // headings' first glyph and the column left of it, the panel's left, right and top edges and
    // the ground just outside them, and where the abandon button would stand.
    const float x0 = scene::LOG_X, y0 = scene::LOG_Y, top = y0 + scene::LOG_HEIGHT;
    const float pageLeft = x0 + 246, listRight = x0 + 240, listTop = top - 30;
    const struct
    {
        const char* what;
        float x, y;
    } probes[] = {
        {"list heading", x0 + 1, top - 12},
        {"page heading", pageLeft + 1, top - 12},
        {"left of the page heading", pageLeft - 1, top - 12},
        {"over the headings", pageLeft + 1, top + 1},
        {"panel's left edge", x0, y0 + 100},
        {"panel's right edge", listRight - 1, y0 + 100},
        {"right of the panel", listRight, y0 + 100},
        {"panel's top edge", x0 + 100, listTop - 1},
        {"over the panel", x0 + 100, listTop},
        {"the panel's bottom, no button", x0 + 50, y0 + 1},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(picture.PixelMatchesGolden(VY_QUEST_GOLDEN_DIR, "QuestLog.png", probe.x, probe.y)) << probe.what;
}

TEST_F(QuestLogWindow, AFilledLogShowsItsGroupsAndTheSelectedQuestsPage)
{
    QuestSetSourceForTests(&kThreeQuests);
    Start(scene::WIDTH, scene::HEIGHT, true, IBuildLog);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)scene::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    // Every text of the log decodes from the one string file: the headings first; once they are
    // laid out the file is cached, and the rest (group names, entries, the button's caption, the
    // summary, the description and then its task lines) follow within a few pumped frames.
    auto decoded = [&]
    {
        for (uint32_t code : {QUEST_LOG_CHILD_LIST_HEADING, QUEST_LOG_CHILD_PAGE_HEADING})
        {
            const Rect r = FrameGetOuterRect(FrameGetChild(m_shot.log, code));
            if (r.x1 - r.x0 < 30)
                return false;
        }
        return true;
    };
    for (int i = 0; i < 600 && !decoded(); ++i)
    {
        evtest::IRunInContext([] { TextUpdate(16); });
        ScheduleAfter(16);
    }
    ASSERT_TRUE(decoded());
    for (int i = 0; i < 60; ++i)
    {
        evtest::IRunInContext([] { TextUpdate(16); });
        ScheduleAfter(16);
    }
    m_shot.ground.capture = true;
    ScheduleAfter(16);
    m_shot.ground.capture = false;
    ASSERT_FALSE(m_shot.ground.picture.Empty());
    PngWrite(TestOutputFile("QuestLogFilled.png"), m_shot.ground.picture.Rgb());
    const frwin::WindowPicture& picture = m_shot.ground.picture;
    EXPECT_TRUE(picture.MatchesGolden(VY_QUEST_GOLDEN_DIR, "QuestLogFilled.png", "VY_REMAKE_QUEST_GOLDEN"));
    // What a misplaced or missing piece changes, each in fewer pixels than the allowance: the
    // groups' toggles and names, each entry's name and the edges of the selected one's highlight,
    // the summary, each task line's bullet and text and the ground between them, the button.
    // From the layout: the list's client from 6 in and 4 above the button's 44 and the gap of 6;
    // headers and entries 30 high; the page's lines from 24 + 6 under the top.
    const float x0 = scene::LOG_X, y0 = scene::LOG_Y, top = y0 + scene::LOG_HEIGHT - 30;
    const float listLeft = x0 + 6, pageLeft = x0 + 246;
    auto row = [&](unsigned i) { return top - 4 - 30.0f * i; }; // the top of the list's i-th row
    const struct
    {
        const char* what;
        float x, y;
    } probes[] = {
        {"Errands' toggle", listLeft + 12, row(0) - 18},
        {"Errands' name", listLeft + 26, row(0) - 12},
        {"Oak's name", listLeft + 15, row(1) - 15},
        {"Vale's toggle", listLeft + 12, row(2) - 18},
        {"Vale's name", listLeft + 26, row(2) - 12},
        {"Ash's name", listLeft + 15, row(3) - 15},
        {"over Ash's highlight", listLeft + 100, row(3) + 3},
        {"Ash's highlight's top edge", listLeft + 100, row(3) + 1},
        {"Ash's highlight's fill", listLeft + 100, row(3) - 15},
        {"Fen's name", listLeft + 15, row(4) - 15},
        {"under Fen", listLeft + 15, row(5) - 15},
        {"summary", pageLeft + 2, top - 12},
        {"first bullet", pageLeft + 4, top - 30 - 1 - 12},
        {"above the first bullet", pageLeft + 4, top - 30 - 1 - 5},
        {"first task's text", pageLeft + 16, top - 30 - 1 - 12},
        {"second bullet", pageLeft + 4, top - 30 - 30 - 1 - 12},
        {"second task's text", pageLeft + 16, top - 30 - 30 - 1 - 12},
        {"under the tasks", pageLeft + 16, top - 30 - 60 - 1 - 12},
        {"button's caption", x0 + 31, y0 + 22},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(picture.PixelMatchesGolden(VY_QUEST_GOLDEN_DIR, "QuestLogFilled.png", probe.x, probe.y)) << probe.what;
    // A name a pixel row off moves its top row: the names' top rows (3 under their entries' tops)
    // and the rows over them.
    for (unsigned i : {1u, 3u, 4u})
        for (float dy : {3.0f, 4.0f})
            EXPECT_TRUE(picture.PixelMatchesGolden(VY_QUEST_GOLDEN_DIR, "QuestLogFilled.png", listLeft + 15, row(i) - dy))
                << "entry " << i << ", " << dy << " under its top";
}
