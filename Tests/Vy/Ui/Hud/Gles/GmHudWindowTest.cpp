// The HUD widgets as the player sees them: under the private X server, through the graphics core
// and the OpenGL ES 3 back end on the X11 main window, each widget's picture read back against
// the golden picture that a reference program draws from the scene's values with raw OpenGL ES,
// not through the widget (Tools/UiGolden, scripts/make-hud-goldens).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's).
//
// The item image (Tests/Support/Ui/ItemImageScene.h): a PvP item's tinted frame background, the
// substitute picture, the frame overlay, the glyph badge, a key label and the three digits of a
// stack of 250, each quad from its own atlas cell. On Mesa it matches within 2 everywhere; frame
// cells without their half-texel inset change 6,918 pixels, digits one cell off 9,142, the
// background without the item's tint 14,691.
//
// The skill bar (Tests/Support/Ui/SkillBarScene.h): one row of eight slots at the window's bottom
// over the bottom edge's framed background, each slot's skill image its own icon in its frame,
// the agent's hot keys read through the bar's world (GmSkGetWorld with the hot keys, the map and
// the states replaced). Within 2 everywhere on Mesa; the top edge's margins change 4,704 pixels,
// slots placed right to left 22,728. An elite skill's frame cell changes fewer pixels than the
// allowance: every slot's frame colour is probed as well.
//
// The target frame (Tests/Support/Ui/TargetFrameScene.h): a hostile target's name label (an empty
// profession line, then the name in the block font with its shadow) over its health bar (the stat bar's fill with its end caps, its border) on the tooltip box
// filled with the name colour at half opacity, the clear button's face at the right, the game
// read through GmStatusWorld. On Mesa 1,473 pixels lie beyond 2 (by up to 12), all on the rims of
// art: the stretched fill's top, bottom and ends, where the window's lookup lies about half way
// between the reference's with and without the half-texel step back, and the hollow borders'
// inner edges over the tint (3 off). The frame is small beside the allowance: the clear button
// drawn as the engine button (its grey face, its art 4 in) changes 112 pixels, the insets of 6
// instead of 7 pass the comparison, so the button's corners are probed as well, and so is the
// name's lowest glyph row (a label over the status frame's whole height, its line at the top,
// passes too).
//
// The doll's ring (Tests/Support/Ui/DollRingScene.h): a doll with the backdrop style and no
// character, its tint set at once, its clock stopped after one render of 3.5 s: the ring's
// cylinder from the backdrop's own camera over the doll's frame, its base art and both scrolling
// layers at that phase, tinted. Within 2 everywhere on Mesa; a phase rate of 0.11 instead of 0.1
// changes 48,000 pixels, the layers' scales swapped 173,184, red and blue of the tint swapped
// 196,608, the backdrop's eye at 230 instead of 220.22 104,250.
//
// The effect bar (Tests/Support/Ui/EffectBarScene.h): three skills' icons handed over out of order,
// shown sorted by their types, each skill image with its typed frame, the middle one with its
// timer's thin bar in its type's tint, the game read through GmEffectWorld with a still clock.
// Within 2 everywhere on Mesa; the images without their typed frames change 4,488 pixels, type 8
// sorted last 10,133. The timer's bar is small beside the allowance: it is probed as well.
//
// The chat (Tests/Support/Ui/ChatScene.h, Tools/UiGolden/MakeChatGolden): the window expanded on its
// first tab from the chat's test form, its six tabs and filter boxes captioned from a string file,
// three lines of one channel handed over as the game hands them, the game read through
// GmChatWorld. On Mesa 1,558 pixels lie beyond 2, all on the rims of art (the panel's and the
// message line's edges, the thumb's sides, the state button's cell edges, where the window's
// lookup and the reference's part by a fraction of a texel). The panel drawn with the other panel
// art changes 99,950 pixels; the faults below move fewer than the allowance and are caught by the
// probes: the filter boxes 2 to the right, the tabs with a margin of 1, a line spacing of 3
// instead of 2, the log's page inset 10 instead of 12.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/GmDoll.h"
#include "Vy/Ui/Hud/Effect/GmEffect.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmSkillBar.h"
#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/GmTarget.h"

#include "Vy/AgentView/AvCharData.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatLog.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BlockFont.h"
#include "Tests/Support/Ui/ChatScene.h"
#include "Tests/Support/Ui/ChatWorldQuiet.h"
#include "Tests/Support/Ui/DollRingScene.h"
#include "Tests/Support/Ui/EffectBarScene.h"
#include "Tests/Support/Ui/ItemImageScene.h"
#include "Tests/Support/Ui/SkillBarScene.h"
#include "Tests/Support/Ui/TargetFrameScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

namespace item = itemimagescene;
namespace bar = skillbarscene;
namespace target = targetframescene;
namespace ring = dollringscene;
namespace effects = effectbarscene;
namespace chat = chatscene;

struct IHudShot
{
    frwin::GroundFrame ground;
    std::u16string stringFile, fontFile; // the texts' strings and block font, when a scene has texts
    unsigned decodes = 0;                 // texts still decoding at the last frame
};

IHudShot* s_shot = nullptr;

// The window's ground: the clear colour under everything, and the capture.
void IMakeGround(uint32_t clear)
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_shot->ground.clear = clear;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
}

void IBuildItemImage()
{
    IMakeGround(item::CLEAR);
    PrefSetFlag(item::TINT_PREF, 1);
    const GmItemImageCreate create = {item::FLAGS, 0, 0, GM_CTL_ITEM_TYPES};
    const unsigned image =
        FrameCreate(s_shot->ground.frame, 0, 1, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
    FrameSetRect(image, {item::FRAME_X, item::FRAME_Y}, {item::FRAME_WIDTH, item::FRAME_HEIGHT});
    const GmItemImageItem pvp = {0, item::PVP_ITEM, GM_ITEM_KIND_PVP_ITEM};
    FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&pvp, 0);
    FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, item::STACK, 0);
    FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_KEY, item::KEY, 0);
}

// The bar's eight skills: rows that carry no combo or weapon mark and need no adrenaline (their
// skill images show their icons alone), the one of hot key ELITE_SLOT elite.
uint32_t s_barSkills[8];

bool IFindBarSkills()
{
    unsigned plain = 0;
    bool elite = false;
    for (uint32_t s = 1; s < SKILLS && (plain < 7 || !elite); ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if (!row || !row->icon || row->adrenaline || (row->weaponType & 0xFF) ||
            (row->requirement & 0x1F) || (row->comboLink >= 1 && row->comboLink <= 3) ||
            row->type == 4 || row->type == 6 || row->type == 25)
            continue;
        if (row->flags & 0x4)
        {
            if (!elite)
                s_barSkills[bar::ELITE_SLOT] = s;
            elite = true;
        }
        else if (plain < 7)
            s_barSkills[plain < bar::ELITE_SLOT ? plain : plain + 1] = s, ++plain;
    }
    return plain == 7 && elite;
}

// The game as the bar's slots ask it: a game map, no controlled character, and the agent's hot
// keys holding the skills, none of them waiting, recharging or in use.
GmSkBarWorld s_barWorld;

void* s_mission; // the skill bar's and the effect bar's mission client context

void IBuildSkillBar()
{
    IMakeGround(bar::CLEAR);
    s_barWorld = GmSkGetWorld();
    s_barWorld.mapKind = [] { return (uint32_t)MISSION_MAP_GAME; };
    s_barWorld.getHotKey = [](uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy)
    {
        *skill = agent == bar::AGENT && hotKey < 8 ? s_barSkills[hotKey] : 0;
        *copy = 0;
    };
    s_barWorld.controlledAgent = [] { return 0u; };
    s_barWorld.isHero = [](uint32_t) { return false; };
    s_barWorld.adrenaline = [](uint32_t, unsigned) { return 0u; };
    s_barWorld.disabled = s_barWorld.pending =
        s_barWorld.active = [](uint32_t, unsigned) { return false; };
    s_barWorld.rechargeMs = [](uint32_t, unsigned) { return 0u; };
    s_barWorld.hotKeyStates = nullptr;
    GmSkSetWorld(&s_barWorld);
    s_mission = MissionCliContextCreate();
    PropSetSlot(PROP_SLOT_MISSION, s_mission);
    const unsigned skills =
        FrameCreate(s_shot->ground.frame, bar::BAR_STYLES, 2, GmSkBarProc, 0, nullptr);
    FrameSetRect(skills, {bar::BAR_X, bar::BAR_Y}, {bar::BAR_WIDTH, bar::BAR_HEIGHT});
    FrameSendMsg(skills, SKILL_BAR_MSG_SET_AGENT, bar::AGENT, 0);
}

// String 0 shows its literal parameter; face 0 is the block font of 5 x 24 glyphs advancing 6.
void ISetUpText()
{
    TextSetDownloadFunc(nullptr, 1);
    const char16_t* files[] = {s_shot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    blockfont::Register(s_shot->fontFile, 1);
}

// The frame on the ground that pumps the texts' decodes each frame.
uintptr_t ITextPumpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
    {
        TextUpdate((unsigned)(*(const float*)wparam * 1000));
        s_shot->decodes = TextGetDecodeCounts(nullptr, nullptr);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The target as the target frame asks the game: the manual target, hostile, on a game map, its
// health record a fraction of a full cap.
const GmStatusWorld TARGET_WORLD = {
    [] { return target::AGENT; },
    [] { return target::AGENT; },
    [] {},
    [] { return false; },
    [] { return 0u; },
    [](uint32_t agent) { return agent == target::AGENT; },
    [](uint32_t agent) { return agent == target::AGENT; },
    [](uint32_t) { return 3u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return target::NAME_COLOUR; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 7u; },
    [](uint32_t, AvCharStatBar* bar) { *bar = {target::HEALTH, 480, 0, 1, 0}; },
    [](uint32_t, AvCharStatBar* bar) { *bar = {1, 20, 0, 1, 0}; },
    [] { return false; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) { return 0u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return false; },
    [] { return false; },
};

// The target's name label: a character with its name and an empty profession line.
const GmNamePlateWorld TARGET_NAMES = {
    [](uint32_t) { return 219u; },
    [](uint32_t) { return TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, target::NAME, 0); },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t) { return 0u; },
    [](uint32_t, bool) { return TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, u"", 0); },
};

void IBuildTargetFrame()
{
    IMakeGround(target::CLEAR);
    ISetUpText();
    const unsigned pump = FrameCreate(s_shot->ground.frame, 0, 3, ITextPumpProc, 0, nullptr);
    FrameRegisterMsg(pump, FRAME_MSG_PREPARE);
    GmStatusWorldSetForTests(&TARGET_WORLD);
    GmNamePlateWorldSetForTests(&TARGET_NAMES);
    const unsigned frame = FrameCreate(s_shot->ground.frame, 0, 122, GmTargetProc, 0, nullptr);
    const uiscene::Box& r = target::FRAME;
    FrameSetRect(frame, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
}

// The clock of the ring scene's doll, a class over the doll's own: its first render runs the
// scene's first elapsed time, every later one none.
unsigned s_dollRenders = 0;

uintptr_t IStillClockProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != FRAME_MSG_RENDER_3D)
        return FrameDefProc(hdr, wparam, lparam);
    FrameMsgRender3d still = *(const FrameMsgRender3d*)wparam;
    still.elapsed = s_dollRenders++ ? 0 : ring::FIRST_ELAPSED;
    return FrameDefProc(hdr, (uintptr_t)&still, lparam);
}

void IBuildDollRing()
{
    IMakeGround(ring::CLEAR);
    s_dollRenders = 0;
    const unsigned doll =
        FrameCreate(s_shot->ground.frame, DOLL_STYLE_BACKGROUND | FRAME_STYLE_VIEWPORT, 4, GmDollProc, 0, nullptr);
    FrameAddClass(doll, IStillClockProc, 0);
    FrameSetRect(doll, {ring::FRAME_X, ring::FRAME_Y}, {ring::FRAME_WIDTH, ring::FRAME_HEIGHT});
    const uint32_t tint[2] = {ring::TINT, 1};
    FrameSendMsg(doll, GM_DOLL_CTL_TINT, (uintptr_t)tint, 0);
}

// The effect bar's skills by the scene's index: rows whose skill images show their icons alone
// (as the skill bar's: no combo, weapon or attribute mark, no adrenaline; types 4, 6 and 25 always
// show the link they provide), not elite and not the mission status: one of type 8, then two of
// other types of two sort groups, the lower first (the bar's groups by type: 8 -> 4, 22 -> 6,
// 5 -> 7, 10 -> 8, 3 -> 9, 19 -> 10, 12 -> 11, any other -> 13).
uint32_t s_effectSkills[effects::ICONS];

unsigned ITypeGroup(uint32_t type)
{
    static const uint32_t groups[][2] = {{8, 4}, {22, 6}, {5, 7}, {10, 8}, {3, 9}, {19, 10}, {12, 11}};
    for (const auto& g : groups)
        if (g[0] == type)
            return g[1];
    return 13;
}

bool IFindEffectSkills()
{
    uint32_t byGroup[14] = {};
    for (uint32_t s = 1; s < SKILLS; ++s)
    {
        const ConstSkillData* row = ConstSkillGetData(s);
        if (!row || !row->icon || (row->flags & 0x4) || s == GM_EFFECT_MISSION_SKILL || !row->type ||
            row->type > 29 || row->type == 4 || row->type == 6 || row->type == 25 || row->adrenaline ||
            (row->weaponType & 0xFF) || (row->requirement & 0x1F) || (row->comboLink >= 1 && row->comboLink <= 3))
            continue;
        if (!byGroup[ITypeGroup(row->type)])
            byGroup[ITypeGroup(row->type)] = s;
    }
    unsigned k = 0;
    for (uint32_t skill : byGroup)
        if (skill && k < effects::ICONS)
            s_effectSkills[k++] = skill;
    return k == effects::ICONS && ConstSkillGetData(s_effectSkills[0])->type == 8;
}

// The agent's effects as the character client lists them: the last group's first, then the middle
// one's (with the timer, started at the still clock's time), then type 8.
constexpr uint32_t EFFECT_NOW_MS = 500000;
BuffTarget s_effectBuffs[effects::ICONS];
GmEffectWorld s_effectWorld;

void IBuildEffectBar()
{
    IMakeGround(effects::CLEAR);
    const unsigned order[effects::ICONS] = {effects::LAST, effects::MIDDLE, effects::TYPE_8};
    for (unsigned i = 0; i < effects::ICONS; ++i)
    {
        const unsigned k = order[i];
        s_effectBuffs[i] = {s_effectSkills[k], 1, 100 + i, 0, k == effects::TIMED ? effects::TIMER_SECONDS : 0,
                            EFFECT_NOW_MS};
    }
    s_effectWorld = GmEffectWorldGet();
    s_effectWorld.enumEffects = [](uint32_t agent, unsigned* cursor) -> const BuffTarget*
    { return agent == effects::AGENT && *cursor < effects::ICONS ? &s_effectBuffs[(*cursor)++] : nullptr; };
    s_effectWorld.enumUpkeeps = [](uint32_t, unsigned*) -> const BuffSource* { return nullptr; };
    s_effectWorld.counter = [](uint32_t) { return 0u; };
    s_effectWorld.morale = [](uint32_t) { return 100u; }; // even: no morale icon
    s_effectWorld.controlled = [] { return effects::AGENT; };
    s_effectWorld.helpGuideAddSkill = [](uint32_t) {};
    s_effectWorld.prefFlag = [](unsigned) { return false; };
    s_effectWorld.timeMs = [] { return EFFECT_NOW_MS; };
    s_effectWorld.mission = [](GmEffectMission*) { return false; };
    GmEffectWorldSetForTests(&s_effectWorld);
    s_mission = MissionCliContextCreate();
    PropSetSlot(PROP_SLOT_MISSION, s_mission);
    const unsigned bar = FrameCreate(s_shot->ground.frame, 0, 77, GmEffectProc, 0, nullptr);
    FrameSetRect(bar, {effects::BAR_X, effects::BAR_Y}, {effects::BAR_WIDTH, effects::BAR_HEIGHT});
    const float side = effects::ICON;
    FrameSendMsg(bar, GM_EFFECT_MSG_SET_ICON_SIZE, (uintptr_t)&side, 0);
    FrameSendMsg(bar, GM_EFFECT_MSG_SET_AGENT, effects::AGENT, 0);
}

// The chat window expanded on its first tab, then the scene's lines as the game hands them over.
void IBuildChat()
{
    IMakeGround(chat::CLEAR);
    TextSetDownloadFunc(nullptr, CHAT_TEXT_DISCLAIMER_SKILL + 1);
    const char16_t* files[] = {s_shot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    blockfont::Register(s_shot->fontFile, 16);
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    const unsigned pump = FrameCreate(s_shot->ground.frame, 0, 3, ITextPumpProc, 0, nullptr);
    FrameRegisterMsg(pump, FRAME_MSG_PREPARE);
    ChatInit();
    GmChatSetWorld(&CHAT_WORLD_QUIET);
    PrefSetValue(CHAT_PREF_VALUE_STATE, CHAT_STATE_EXPANDED);
    PrefSetValue(CHAT_PREF_VALUE_TAB, 0);
    const unsigned window = FrameCreate(s_shot->ground.frame, 0, 13, GmChatProc, 0, u"Chat");
    FrameSetRect(window, {chat::CHAT_X, chat::CHAT_Y}, {chat::CHAT_WIDTH, chat::CHAT_HEIGHT});
    for (const char16_t* line : chat::LINES)
        FrameBroadcastMsg(CHAT_UI_LINE, chat::COMM_TYPE,
                          (uintptr_t)TextEncodeStringArgs(chat::LINE_TEXT, TEXT_PARAM_LITERAL_FIRST, line, 0));
}

class GmHudWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
    }

    void TearDown() override
    {
        if (m_started && frwin::s_device)
            evtest::IRunInContext([] {
                PropSetSlot(PROP_SLOT_MISSION, nullptr);
                ChatReset();
            });
        UiWindowFixture::TearDown();
        // Made in the window's own context, which the slot look-up above may not reach.
        MissionCliContextDestroy(s_mission);
        s_mission = nullptr;
        CtlShutdown();
        GmSkSetWorld(nullptr);
        GmStatusWorldSetForTests(nullptr);
        GmNamePlateWorldSetForTests(nullptr);
        GmEffectWorldSetForTests(nullptr);
        GmChatSetWorld(nullptr);
        FrameFormResetForTests();
        FrameFontResetForTests();
        s_shot = nullptr;
    }

    void PutArt(const item::Art& art)
    {
        m_archive.Put(art.file, uicontent::Tga32(art.width, art.height, item::ArtTexels(art)));
    }

    void Show(unsigned width, unsigned height, std::function<void()> build)
    {
        UiWindowFixture::Show(m_shot.ground, width, height, std::move(build));
    }

    // A second of frames for the texts to decode (and fades to end), then the picture.
    void CaptureOnceTextsDecoded()
    {
        for (int i = 0; i < 60; ++i)
            ScheduleAfter(16);
        ASSERT_EQ(m_shot.decodes, 0u) << "decodes still waiting";
        m_shot.ground.capture = true;
        ScheduleAfter(16);
        m_shot.ground.capture = false;
    }

    // The string file and the block font the texts of a scene need.
    void WriteTextFiles()
    {
        WriteFileBytes(m_dir.File("text.str"), strfile::File({strfile::RawRecord(u"%str1%")}));
        m_shot.stringFile = ProgramPathOf(m_dir.File("text.str"));
        WriteFileBytes(m_dir.File("fixed.fnt"), blockfont::File());
        m_shot.fontFile = ProgramPathOf(m_dir.File("fixed.fnt"));
    }

    // The real pointer moves there (y up): the X server tells the window.
    static void Pointer(float x, float y)
    {
        Display* display = OsX11GetDisplay();
        const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
        XWarpPointer(display, 0, window, 0, 0, 0, 0, (int)x, (int)(frwin::s_height - 1 - y));
        XSync(display, False);
    }

    IHudShot m_shot;
};

} // namespace

TEST_F(GmHudWindow, AnItemImageShowsItsTintedFrameIconBadgeKeyAndDigits)
{
    // The item's row as the scene has it: its flags give the green tint.
    ASSERT_EQ(ConstItemPvpGetItem(item::PVP_ITEM)->itemFlags, item::PVP_ITEM_FLAGS);
    for (const item::Art& art :
         {item::FRAME_ART, item::GLYPH_ART, item::KEY_ART, item::SUBSTITUTE_ART, item::OVERLAY_ART})
        PutArt(art);
    // The item's own picture file is there (the substitute is drawn): no placeholder covers it.
    m_archive.Put(ConstItemPvpGetItem(item::PVP_ITEM)->fileId, std::vector<uint8_t>(16, 0));
    Show(item::WIDTH, item::HEIGHT, IBuildItemImage);
    PngWrite(TestOutputFile("GmItemImage.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(
        m_shot.ground.picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmItemImage.png", "VY_REMAKE_HUD_GOLDEN"));
}

TEST_F(GmHudWindow, ASkillBarShowsItsBackgroundAndTheEightSkillsInTheirFrames)
{
    ASSERT_TRUE(IFindBarSkills());
    // Each skill's icon, in whichever of its files the skill image asks for.
    for (unsigned k = 0; k < 8; ++k)
    {
        const ConstSkillData* row = ConstSkillGetData(s_barSkills[k]);
        for (uint32_t file : {row->icon, row->iconLarge, row->iconRegional})
            if (file)
                m_archive.Put(file,
                              uicontent::Tga32(bar::ICON_SIDE, bar::ICON_SIDE, bar::IconTexels(k)));
    }
    m_archive.Put(bar::FRAMES_ART,
                  uicontent::Tga32(bar::FRAMES_SIDE, bar::FRAMES_SIDE, bar::FramesTexels()));
    m_archive.Put(bar::BACKGROUND_ART, uicontent::Tga32(bar::BACKGROUND_SIDE, bar::BACKGROUND_SIDE,
                                                        bar::BackgroundTexels()));
    Show(bar::WIDTH, bar::HEIGHT, IBuildSkillBar);
    PngWrite(TestOutputFile("GmSkillBar.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(
        m_shot.ground.picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmSkillBar.png", "VY_REMAKE_HUD_GOLDEN"));
    // A slot's frame is small beside the allowance: each slot's ring is probed on its left side,
    // the elite skill's from frames cell 1, the others' from cell 0.
    for (unsigned k = 0; k < 8; ++k)
    {
        const uint32_t want = bar::FrameRingColour(k == bar::ELITE_SLOT ? 1 : 0);
        const uint32_t got = m_shot.ground.picture.At(bar::BAR_X + 64 * k + 2, bar::BAR_Y + 32);
        EXPECT_TRUE(frwin::ColorNear(got, want)) << "slot " << k << ": " << frwin::ColorHex(got);
    }
}

TEST_F(GmHudWindow, ATargetFrameShowsTheNameOverTheHealthBarOnTheTintedBox)
{
    WriteTextFiles();
    Show(target::WIDTH, target::HEIGHT, IBuildTargetFrame);
    Pointer(target::POINTER_X, target::POINTER_Y);
    // The name decodes, the bar's fill fades in from its empty skin.
    ASSERT_NO_FATAL_FAILURE(CaptureOnceTextsDecoded());
    PngWrite(TestOutputFile("GmTargetFrame.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmTargetFrame.png", "VY_REMAKE_HUD_GOLDEN"));
    // The clear button's face 0 fills the button to its corner: the frame's rect less 1 below and
    // 2 above, less the insets of 7 and 9, the button of 16 at the right, centred upright.
    const uiscene::Box& f = target::FRAME;
    const float innerH = (f.y1 - f.y0 - 3) - 18;
    const float x = f.x1 - 7 - 16, y = f.y0 + 1 + 9 + (innerH - 16) / 2;
    const uint32_t face = uicontent::ArtColor(target::CLEAR_ART, 2) & 0xFFFFFF;
    for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + 15, y + 15}})
    {
        const uint32_t got = m_shot.ground.picture.At(px, py);
        EXPECT_TRUE(frwin::ColorNear(got, face)) << px << ", " << py << ": " << frwin::ColorHex(got);
    }
    // The name's line of 24 is centred upright in the status frame (the label at its measured
    // height, the line a unit below the label's top): the first glyph's lowest row is white.
    const float statusY = f.y0 + 1 + 9, lineY = statusY + (innerH - 24) / 2 - 1;
    const uint32_t glyph = m_shot.ground.picture.At(f.x0 + 7 + 5 + 6 + 2, lineY);
    EXPECT_TRUE(frwin::ColorNear(glyph, 0xFFFFFF)) << frwin::ColorHex(glyph);
}

TEST_F(GmHudWindow, ADollShowsItsTintedRingWithBothLayersAtTheClocksPhase)
{
    m_archive.Put(ring::BASE_ART, uicontent::Tga32(ring::BASE_SIDE, ring::BASE_SIDE, ring::BaseTexels()));
    m_archive.Put(ring::LAYER_ART, uicontent::Tga32(ring::LAYER_SIDE, ring::LAYER_SIDE, ring::LayerTexels()));
    Show(ring::WIDTH, ring::HEIGHT, IBuildDollRing);
    EXPECT_GT(s_dollRenders, 1u);
    PngWrite(TestOutputFile("GmDollRing.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(
        m_shot.ground.picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmDollRing.png", "VY_REMAKE_HUD_GOLDEN"));
}

TEST_F(GmHudWindow, AnEffectBarShowsItsIconsSortedByKindInTheirTypedFrames)
{
    ASSERT_TRUE(IFindEffectSkills());
    for (unsigned k = 0; k < effects::ICONS; ++k)
    {
        const ConstSkillData* row = ConstSkillGetData(s_effectSkills[k]);
        for (uint32_t file : {row->icon, row->iconLarge, row->iconRegional})
            if (file)
                m_archive.Put(file, uicontent::Tga32(bar::ICON_SIDE, bar::ICON_SIDE, bar::IconTexels(k)));
    }
    m_archive.Put(bar::FRAMES_ART, uicontent::Tga32(bar::FRAMES_SIDE, bar::FRAMES_SIDE, bar::FramesTexels()));
    Show(effects::WIDTH, effects::HEIGHT, IBuildEffectBar);
    // The icons' pop-ins end and the timer's flash settles (a spring of half a second, within 1/1024
    // after 2.6 s) before the picture: four seconds of frames.
    for (int i = 0; i < 250; ++i)
        ScheduleAfter(16);
    m_shot.ground.capture = true;
    ScheduleAfter(16);
    m_shot.ground.capture = false;
    PngWrite(TestOutputFile("GmEffectBar.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmEffectBar.png", "VY_REMAKE_HUD_GOLDEN"));
    // The timer's bar: its middle in the tint in the timed icon, no such strip in the others.
    for (unsigned k = 0; k < effects::ICONS; ++k)
    {
        const float x = (effects::TimerX0(k) + effects::TimerX1(k)) / 2, y = effects::TIMER_Y0 + 1;
        const uint32_t got = m_shot.ground.picture.At(x, y);
        EXPECT_EQ(frwin::ColorNear(got, effects::TIMER_TINT & 0xFFFFFF), k == effects::TIMED)
            << "icon " << k << ": " << frwin::ColorHex(got);
    }
}

TEST_F(GmHudWindow, AnExpandedChatShowsItsTabsFiltersLogLinesAndMessageLine)
{
    // The tabs' and filters' captions, the lines' format; every other text the chat names empty.
    std::vector<strfile::Bytes> records(CHAT_TEXT_DISCLAIMER_SKILL + 1, strfile::EmptyRecord());
    records[chat::LINE_TEXT] = strfile::RawRecord(chat::LINE_FORMAT);
    for (const chat::Caption* table : {chat::TABS, chat::FILTERS})
        for (unsigned i = 0; i < 6; ++i)
            records[table[i].text] = strfile::RawRecord(table[i].caption);
    WriteFileBytes(m_dir.File("chat.str"), strfile::File(records));
    m_shot.stringFile = ProgramPathOf(m_dir.File("chat.str"));
    WriteFileBytes(m_dir.File("fixed.fnt"), blockfont::File());
    m_shot.fontFile = ProgramPathOf(m_dir.File("fixed.fnt"));
    m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
    Show(chat::WIDTH, chat::HEIGHT, IBuildChat);
    ASSERT_NO_FATAL_FAILURE(CaptureOnceTextsDecoded());
    PngWrite(TestOutputFile("GmChat.png"), m_shot.ground.picture.Rgb());
    const frwin::WindowPicture& picture = m_shot.ground.picture;
    EXPECT_TRUE(picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmChat.png", "VY_REMAKE_HUD_GOLDEN"));
    // Lines in the wrong order or spaced wrongly, a tab or a filter box moved change fewer pixels
    // than the allowance: each line's last glyph and the ground after it, its first glyph's bottom
    // and top rows and the rows beyond them, each tab caption's first and last glyph
    // columns and the columns beside them, each filter box's mark and caption and the columns left
    // of them.
    std::vector<std::pair<float, float>> spots;
    for (unsigned k = 0; k < 3; ++k)
    {
        const float end = chat::LINE_X + 6.0f * std::char_traits<char16_t>::length(chat::LINES[2 - k]);
        const float bottom = chat::LOG_Y + chat::LINE_PITCH * k, y = bottom + 12;
        spots.insert(spots.end(), {{end - 2, y}, {end + 3, y}, {chat::LINE_X + 3, bottom}, {chat::LINE_X + 3, bottom - 1},
                                   {chat::LINE_X + 3, bottom + 23}, {chat::LINE_X + 3, bottom + 24}});
    }
    float x = chat::TAB_X;
    for (const chat::Caption& tab : chat::TABS)
    {
        const float text = 6.0f * std::char_traits<char16_t>::length(tab.caption), w = std::max(text, 24.0f);
        const float first = x + (w - text) / 2 + 1, last = first + text - 2;
        for (float px : {first - 1, first, last, last + 1})
            spots.push_back({px, chat::TAB_MID_Y});
        x += w;
    }
    for (unsigned i = 0; i < 6; ++i)
    {
        const float box = std::round(chat::FILTERS_X + chat::FILTERS_WIDTH / 6 * i); // its whole pixel
        for (float px : {box + chat::FILTER_MARK_X, box + chat::FILTER_TEXT_X})
            spots.insert(spots.end(), {{px - 1, chat::FILTER_MID_Y}, {px, chat::FILTER_MID_Y}});
    }
    for (const auto& [px, py] : spots)
        EXPECT_TRUE(picture.PixelMatchesGolden(VY_HUD_GOLDEN_DIR, "GmChat.png", px, py)) << px << ", " << py;
}
