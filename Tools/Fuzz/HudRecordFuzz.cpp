// libFuzzer target of the HUD's records from the game: the input is a script of chat lines as the
// comm and character clients post them (any comm type, texts built from quote tags, paragraph
// marks, brackets, semicolons, a valid template code and stray characters; sender lines with
// coded senders, named lines with extra words, player lines of known and unknown players) into a
// chat log on a fake world, with expanding, filters, time stamps, timed-out lines and clicks on
// anchors between them; and the same texts through the mark-up rewrites and the
// typed-line rules directly. Between them, the other records the HUD shows: buffs and upkeeps
// (any skill and buff id, any duration bits, changes and removals of ids never added), morale and
// counter values for the bar's agent and others, the mission progress, into a normal and an upkeep
// effect bar over a fake character client; notices and dismissals into a notice blurb, and agent
// dialogues (any duration and texts) into a dialogue queue; cinematic starts, ends,
// subtitles, captions, votes and fades into the cinematic overlay; with time passing between them
// (the frame tick and the widgets' timers). Nothing may read out of bounds, assert, leak or hang; the log
// never holds more than 512 lines and every rewrite ends with its terminator.
#include "Tools/Fuzz/FuzzDevice.h"
#include "Tools/Fuzz/FuzzInterface.h"
#include "Tests/Vy/Ui/Hud/Effect/EffectFakeRecords.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Account/AcctTemplate.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Cinematic/CiScript.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/Effect/GmEffect.h"
#include "Vy/Ui/Hud/GmAgentDialogue.h"
#include "Vy/Ui/Hud/GmCinematic.h"
#include "Vy/Ui/Hud/GmNoticeBlurb.h"
#include "Vy/Ui/UiPlace.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/Ui/ChatWorldQuiet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace
{

struct IRecordReader
{
    const uint8_t* data;
    size_t size, at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= (uint32_t)Byte() << (8 * i);
        return w;
    }
};

void ICheck(bool ok)
{
    if (!ok)
        abort();
}

std::u16string s_code; // a valid skill template code

// A text from pieces that steer the rewrites.
std::u16string IText(IRecordReader& r)
{
    std::u16string text;
    const unsigned pieces = r.Byte() % 24;
    for (unsigned i = 0; i < pieces; ++i)
    {
        switch (r.Byte() % 12)
        {
            case 0: text += u"<quote>"; break;
            case 1: text += u"<p>"; break;
            case 2: text += u"["; break;
            case 3: text += u"]"; break;
            case 4: text += u";"; break;
            case 5: text += s_code; break;
            case 6: text += u"<"; break;
            case 7: text += u"Ann"; break;
            case 8: text += u" "; break;
            case 9: text += u"<quote=3>"; break;
            default:
            {
                const char16_t ch = (char16_t)(r.Byte() | (r.Byte() % 4 ? 0 : r.Byte() << 8));
                if (ch >= 0x20)
                    text += ch;
                break;
            }
        }
    }
    return text;
}

const char* StringFile()
{
    static char path[64];
    if (!path[0])
        snprintf(path, sizeof(path), "/tmp/HudRecordFuzz.%d.str", (int)getpid());
    return path;
}

const uint16_t s_playerName[] = {0x100, 0x107, u'B', u'o', u'b', 1, 0};

// The quiet chat world with server-side charset checks and every odd player id known as "Bob".
const GmChatWorld FUZZ_WORLD = []
{
    GmChatWorld world = CHAT_WORLD_QUIET;
    world.anyCharset = [] { return false; };
    world.playerName = [](uint32_t player) -> const uint16_t* { return player % 2 ? s_playerName : nullptr; };
    return world;
}();

// ---- The effect bar's, notice blurb's and dialogue's game ---------------------------------------

constexpr uint32_t BAR_AGENT = 7;
// The records stay where they are while the run lasts (the client's records do while listed): a
// removed one only leaves its agent.
struct IEffectGame
{
    static constexpr size_t RECORDS = 256;
    static constexpr uint32_t GONE = 0xFFFFFFFF;
    IEffectGame()
    {
        effects.reserve(RECORDS);
        upkeeps.reserve(RECORDS);
    }
    std::vector<std::pair<uint32_t, BuffTarget>> effects;
    std::vector<std::pair<uint32_t, BuffSource>> upkeeps;
    uint32_t counter = 0, morale = 100, done = 0, remaining = 0, now = 1000;
    GmEffectMission mission = {};
    bool hasMission = false;
} s_effect;

const GmEffectWorld FUZZ_EFFECT_WORLD = {
    [](uint32_t agent, unsigned* cursor) { return effectfake::EnumOfAgent(s_effect.effects, agent, cursor); },
    [](uint32_t agent, unsigned* cursor) { return effectfake::EnumOfAgent(s_effect.upkeeps, agent, cursor); },
    [](uint32_t agent) { return agent == BAR_AGENT ? s_effect.counter : 0u; },
    [](uint32_t agent) { return agent == BAR_AGENT ? s_effect.morale : 100u; },
    [] { return BAR_AGENT; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t* done, uint32_t* remaining) {
        *done = s_effect.done;
        *remaining = s_effect.remaining;
    },
    [](uint32_t mission) { return mission % 4; },
    [](uint32_t mission) { return (mission / 4) % 4; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](uint32_t skill, uint32_t* type) {
        if (skill >= SKILLS) // the skill table's rows, as the character client's check
            return false;
        *type = skill % 31;
        return true;
    },
    [](GmEffectMission* out) {
        *out = s_effect.mission;
        return s_effect.hasMission;
    },
    [](uint32_t) {},
    [](unsigned) { return false; },
    [] { return false; },
    [] { return s_effect.now; },
};

std::vector<std::vector<uint16_t>> s_notices; // what the character client holds
const GmNoticeWorld FUZZ_NOTICE_WORLD = {
    [](unsigned* cursor, GmNotice* out) {
        if (*cursor >= s_notices.size())
            return false;
        *out = {s_notices[*cursor].data(), (uint32_t)(*cursor % 3)};
        ++*cursor;
        return true;
    },
    [] {},
};

const GmAgentDialogueWorld FUZZ_DIALOGUE_WORLD = {
    [](uint32_t, HModel* model, HComposite* composite) {
        *model = {};
        *composite = {};
    },
    [](uint32_t agent) { return agent % 2 != 0; },
    [](uint32_t agent) { return agent % 3; },
    [](uint32_t, unsigned slot, uint32_t* dye) {
        *dye = slot;
        return slot * 0x10001u;
    },
    [] {},
    FrameDefProc,
};

// The HUD's widgets of one run, under a parent: the two effect bars, the blurb's and the dialogue
// queues, the cinematic overlay.
struct IHud
{
    unsigned parent = 0, bar = 0, upkeeps = 0, blurbs = 0, dialogues = 0, cinematic = 0;
    uint32_t nextCode = 1;
};

void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    atexit([] { remove(StringFile()); });
    // String 0 shows its literal, string 1 (the log's empty prefix) is empty.
    TextSetDownloadFunc(nullptr, 4);
    const strfile::Bytes file = strfile::File({strfile::RawRecord(u"%str1%"),
                                               strfile::RawRecord(u""), strfile::EmptyRecord(),
                                               strfile::EmptyRecord()});
    FILE* f = fopen(StringFile(), "wb");
    if (!f)
        abort();
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    static char16_t name[MAX_PATH];
    if (!ExePathFromNative(StringFile(), name, MAX_PATH))
        abort();
    const char16_t* names[] = {name};
    TextSetLanguageFiles(0, 1, names);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    PrefResetForTests();
    GmChatSetWorld(&FUZZ_WORLD);
    GmEffectWorldSetForTests(&FUZZ_EFFECT_WORLD);
    GmNoticeSetWorld(&FUZZ_NOTICE_WORLD);
    GmAgentDialogueSetWorldForTests(&FUZZ_DIALOGUE_WORLD);
    GmCinematicSetSkipProc([] {});
    GmCinematicSetGamepadProc([] { return false; });
    static hudtest::HudWorldScope* s_hudWorld = new hudtest::HudWorldScope;
    (void)s_hudWorld;
    PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    TArray<char16_t> code;
    s_code = AccountTemplateSkillToCode(&skill, &code);
    // At exit the process's context is the default one again.
    static HGrDevice* s_keptDevice = &s_device;
    atexit([] {
        PropContextSet(context);
        GmChatSetWorld(nullptr);
        GmEffectWorldSetForTests(nullptr);
        GmNoticeSetWorld(nullptr);
        GmAgentDialogueSetWorldForTests(nullptr);
        MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
        PropSetSlot(PROP_SLOT_MISSION, nullptr);
        FuzzInterfaceStop(*s_keptDevice);
        PropContextSet(nullptr);
    });
}

void IPump()
{
    for (int i = 0; i < 200 && TextGetDecodeCounts(nullptr, nullptr); ++i)
        TextUpdate(16);
    FrameLayoutPass();
    TextRecycleBuffers();
}

unsigned IPage(unsigned log)
{
    const unsigned view = FrameGetChild(log, 0);
    return view ? CtlViewGetPageFrame(view) : 0;
}

// The mark-up rewrites and the typed-line rules on the text directly.
void IPure(IRecordReader& r, const std::u16string& text)
{
    const uint32_t commType = r.Byte() % 17;
    TArray<char16_t> array;
    array.Append(text.c_str(), (unsigned)text.size() + 1);
    GmChatLineQuotePieces(commType, &array);
    ICheck(array.Count() && !array[array.Count() - 1]);
    std::vector<GmChatQuote> quotes;
    const GmChatMarkup markup = {commType, GmChatMessageColour(commType), (unsigned)(r.Byte() % 4),
                                 [](uint32_t, void*) { return std::u16string(u"D"); }, nullptr};
    GmChatLineLinkTemplates(markup, &array, &quotes);
    ICheck(array.Count() && !array[array.Count() - 1]);
    for (size_t i = 0; i < quotes.size(); ++i)
        ICheck(quotes[i].linkId == 2 + i && quotes[i].templateType < ACCOUNT_TEMPLATE_TYPES);
    const unsigned tab = r.Byte() % CHAT_TABS;
    const std::u16string typed = text.substr(0, 130);
    const std::u16string line = GmChatComposeLine(tab, typed.c_str(), u"Ann");
    ICheck(line.size() <= typed.size() + 5);
    const GmChatCheck check = GmChatCheckText(typed.c_str(), (int)(r.Byte() % 9) - 2, r.Byte() & 1);
    ICheck(check.marks.empty() || check.marks.size() == typed.size());
}

IHud IHudCreate()
{
    IHud hud;
    hud.parent = FrameCreate(0, 0, 0x7E000001, FrameDefProc, 0, u"Hud");
    FrameSetRect(hud.parent, {0, 0}, {1024, 768});
    hud.bar = FrameCreate(hud.parent, 0, 1, GmEffectProc, 0, u"Effects");
    FrameSetRect(hud.bar, {600, 500}, {300, 80});
    hud.upkeeps = FrameCreate(hud.parent, GM_EFFECT_STYLE_UPKEEP, 2, GmEffectProc, 0, u"SkillUpkeep");
    FrameSetRect(hud.upkeeps, {600, 400}, {300, 80});
    FrameSendMsg(hud.bar, GM_EFFECT_MSG_SET_AGENT, BAR_AGENT, 0);
    FrameSendMsg(hud.upkeeps, GM_EFFECT_MSG_SET_AGENT, BAR_AGENT, 0);
    const UiFrameQueueCreate queue = {1, 1};
    hud.blurbs = FrameCreate(hud.parent, 0, 3, UiFrameQueueProc, (uintptr_t)&queue, u"Blurb");
    FrameSetRect(hud.blurbs, {100, 500}, {500, 200});
    hud.dialogues = FrameCreate(hud.parent, 0, 4, UiFrameQueueProc, (uintptr_t)&queue, u"dialogueFrame");
    FrameSetRect(hud.dialogues, {100, 100}, {400, 120});
    hud.cinematic = FrameCreate(hud.parent, 0, 5, GmCinematicEffectsProc, 0, u"Cinematic");
    FrameSetRect(hud.cinematic, {0, 0}, {1024, 768});
    return hud;
}

float IFloat(IRecordReader& r)
{
    const uint32_t bits = r.Word();
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// One record of the game into the HUD's widgets.
void IHudRecord(IRecordReader& r, IHud& hud, const std::u16string& text, const uint16_t* coded)
{
    const uint32_t agent = r.Byte() % 4 ? BAR_AGENT : r.Byte();
    switch (r.Byte() % 16)
    {
        case 0:
        {
            // A buff: any skill, buff id and duration bits, kept for the enumeration.
            const uint32_t skill = r.Byte() % 2 ? r.Word() : r.Byte() + (r.Byte() << 4);
            const uint32_t buffId = r.Byte() % 2 ? r.Word() : r.Byte();
            const BuffTarget buff = {skill, r.Byte(), buffId, r.Byte() % 2 ? 0u : r.Word(), IFloat(r), r.Word()};
            if (s_effect.effects.size() < IEffectGame::RECORDS)
            {
                s_effect.effects.push_back({agent, buff});
                const uintptr_t words[2] = {agent, (uintptr_t)&s_effect.effects.back().second};
                FrameBroadcastMsg(GM_EFFECT_UI_BUFF_ADDED, (uintptr_t)words, 0);
            }
            break;
        }
        case 1:
        {
            // A change of a buff: one held, or any id; the duration as raw bits.
            uint32_t buffId = r.Word();
            if (!s_effect.effects.empty() && r.Byte() % 2)
                buffId = s_effect.effects[r.Byte() % s_effect.effects.size()].second.buffId;
            struct
            {
                uint32_t buffId, level;
                float duration;
            } change = {buffId, r.Byte(), IFloat(r)};
            FrameBroadcastMsg(GM_EFFECT_UI_BUFF_CHANGED, (uintptr_t)&change, 0);
            break;
        }
        case 2:
        {
            uint32_t buffId = r.Word();
            if (!s_effect.effects.empty() && r.Byte() % 2)
            {
                const size_t at = r.Byte() % s_effect.effects.size();
                buffId = s_effect.effects[at].second.buffId;
                if (r.Byte() % 2)
                    s_effect.effects[at].first = IEffectGame::GONE;
            }
            FrameBroadcastMsg(GM_EFFECT_UI_BUFF_REMOVED, buffId, 0);
            break;
        }
        case 3:
        {
            const BuffSource upkeep = {r.Byte() % 2 ? r.Word() : r.Byte() + (r.Byte() << 4), r.Byte(),
                                       r.Byte() % 2 ? r.Word() : r.Byte(), r.Byte()};
            if (s_effect.upkeeps.size() < IEffectGame::RECORDS)
            {
                s_effect.upkeeps.push_back({agent, upkeep});
                const uintptr_t words[2] = {agent, (uintptr_t)&s_effect.upkeeps.back().second};
                FrameBroadcastMsg(GM_EFFECT_UI_UPKEEP_ADDED, (uintptr_t)words, 0);
            }
            break;
        }
        case 4:
        {
            uint32_t buffId = r.Word();
            if (!s_effect.upkeeps.empty() && r.Byte() % 2)
            {
                const size_t at = r.Byte() % s_effect.upkeeps.size();
                buffId = s_effect.upkeeps[at].second.buffId;
                s_effect.upkeeps[at].first = IEffectGame::GONE;
            }
            const uint32_t words[2] = {agent, buffId};
            FrameBroadcastMsg(GM_EFFECT_UI_UPKEEP_REMOVED, (uintptr_t)words, 0);
            break;
        }
        case 5:
        {
            const uint32_t value = r.Byte() % 2 ? r.Byte() % 4 : r.Word();
            if (agent == BAR_AGENT)
                s_effect.counter = value;
            const uint32_t words[2] = {agent, value};
            FrameBroadcastMsg(GM_EFFECT_UI_COUNTER, (uintptr_t)words, 0);
            break;
        }
        case 6:
        {
            const uint32_t value = r.Byte() % 2 ? 100 + (int8_t)r.Byte() : r.Word();
            if (agent == BAR_AGENT)
                s_effect.morale = value;
            const uint32_t words[2] = {agent, value};
            FrameBroadcastMsg(GM_EFFECT_UI_MORALE, (uintptr_t)words, 0);
            break;
        }
        case 7:
        {
            s_effect.hasMission = r.Byte() % 2;
            s_effect.mission = {r.Byte(), (uint32_t)(r.Byte() % 8), (uint32_t)(r.Byte() % 8), r.Word()};
            s_effect.done = r.Byte() % 2 ? r.Byte() : r.Word();
            s_effect.remaining = r.Byte() % 2 ? r.Byte() : r.Word();
            const uint32_t words[2] = {s_effect.done, s_effect.remaining};
            FrameBroadcastMsg(GM_EFFECT_UI_MISSION_PROGRESS, (uintptr_t)words, 0);
            break;
        }
        case 8:
        {
            // A notice; the character client keeps it too. A new blurb when the queue has none.
            if (s_notices.size() < 64)
            {
                std::vector<uint16_t> words;
                for (const uint16_t* w = coded; *w; ++w)
                    words.push_back(*w);
                words.push_back(0);
                s_notices.push_back(words);
            }
            if (!FrameGetRelative(hud.blurbs, FRAME_REL_FIRST_CHILD, 0) || r.Byte() % 4 == 0)
            {
                unsigned created = 0;
                const UiPlaceItem item = {0, hud.nextCode++, GmNoticeBlurbProc, 0};
                FrameSendMsg(hud.blurbs, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&created);
            }
            const uintptr_t notice[2] = {(uintptr_t)coded, (uintptr_t)(r.Byte() % 4)};
            FrameBroadcastMsg(GM_NOTICE_MSG_ADD, (uintptr_t)notice, 0);
            break;
        }
        case 9: FrameBroadcastMsg(GM_NOTICE_MSG_DISMISS, 0, 0); break;
        case 10:
        {
            const GmAgentDialogueCreate create = {r.Byte(), r.Byte() % 4 ? coded : nullptr,
                                                  r.Byte() % 4 ? coded : nullptr,
                                                  r.Byte() % 2 ? r.Byte() * 100u : r.Word()};
            unsigned created = 0;
            const UiPlaceItem item = {r.Byte() % 2 ? GM_DIALOGUE_STYLE_PORTRAIT_RIGHT : 0u, hud.nextCode++,
                                      GmAgentDialogueProc, (uintptr_t)&create};
            FrameSendMsg(hud.dialogues, UI_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, (uintptr_t)&created);
            break;
        }
        case 11:
        {
            const uint32_t kinds[] = {GM_CINE_MSG_START, GM_CINE_MSG_END,  GM_CINE_MSG_SKIP_OFF,
                                      GM_CINE_MSG_BARS,  GM_CINE_MSG_BAR_KEY};
            FrameBroadcastMsg(kinds[r.Byte() % 5], r.Byte() % 3, 0);
            break;
        }
        case 12:
        {
            const CinematicTextMsg subtitle = {r.Byte() % 4 ? (const char16_t*)coded : text.c_str(), r.Word()};
            FrameBroadcastMsg(GM_CINE_MSG_SUBTITLE, (uintptr_t)&subtitle, 0);
            break;
        }
        case 13:
        {
            const uintptr_t caption[3] = {r.Byte() % 4 ? (uintptr_t)coded : 0, r.Byte() % 2 ? (uintptr_t)coded : 0,
                                          r.Word()};
            FrameBroadcastMsg(GM_CINE_MSG_CAPTION, (uintptr_t)caption, 0);
            const uint32_t votes[2] = {r.Word(), r.Word()};
            FrameBroadcastMsg(GM_CINE_MSG_VOTES, (uintptr_t)votes, 0);
            break;
        }
        case 14:
        {
            struct
            {
                float seconds;
                uint32_t argb, blend;
            } fade = {(float)r.Word() / 1000.0f, r.Word(), r.Byte()}; // the script's milliseconds
            FrameBroadcastMsg(r.Byte() % 2 ? GM_CINE_MSG_FADE : GM_CINE_MSG_FADE_OUT, (uintptr_t)&fade, 0);
            break;
        }
        default:
        {
            // Time passes: the frame tick and the widgets' timers (a dialogue's, the blurb's, a
            // subtitle's, an icon's blinking), from a frame to a minute.
            s_effect.now += r.Word() % 100000;
            const float steps[] = {0.016f, 0.25f, 1, 4.5f, 21.5f, 60};
            FrameAdvanceForTests(steps[r.Byte() % 6]);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    ChatInit();
    IRecordReader r = {data, size};
    const unsigned log = FrameCreate(0, 0, CHAT_CHILD_LOG, GmChatLogProc, 0, u"Log");
    FrameSetRect(log, {10, 10}, {300, 200});
    std::vector<std::vector<uint16_t>> kept;
    auto keep = [&](const uint16_t* coded) {
        std::vector<uint16_t> words;
        do
            words.push_back(*coded);
        while (*coded++);
        kept.push_back(words);
        return (uintptr_t)kept.back().data();
    };
    IHud hud = IHudCreate();
    unsigned ops = 0;
    while (r.More() && ops++ < 64)
    {
        const uint8_t op = r.Byte() % 16;
        const uint32_t commType = r.Byte() % 18;
        const std::u16string text = IText(r);
        const uintptr_t coded =
            keep(TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0));
        switch (op)
        {
            case 0:
            case 1: FrameBroadcastMsg(CHAT_UI_LINE, commType, coded); break;
            case 2:
            {
                const uintptr_t words[3] = {commType, coded, op % 2 ? 0 : (uintptr_t)s_playerName};
                FrameBroadcastMsg(CHAT_UI_LINE_SENDER, (uintptr_t)words, 0);
                break;
            }
            case 3:
            {
                const std::u16string extra = r.Byte() % 2 ? u"" : u"[Guild]";
                const uintptr_t words[4] = {commType, coded, (uintptr_t)u"Ann Vale",
                                            (uintptr_t)extra.c_str()};
                FrameBroadcastMsg(CHAT_UI_LINE_NAMED, (uintptr_t)words, 0);
                break;
            }
            case 4:
            {
                const uintptr_t words[3] = {commType, coded, r.Word()};
                FrameBroadcastMsg(CHAT_UI_LINE_PLAYER, (uintptr_t)words, 0);
                break;
            }
            case 5: FrameSendMsg(log, CHAT_LOG_MSG_EXPANDED, r.Byte() & 1, 0); break;
            case 6:
            {
                // A filter or time-stamp change as the preferences announce it (setting a flag
                // needs the interface's event context, which a fuzz run does not have).
                const unsigned flags[] = {4, 6, 7, 8, 9, 10, CHAT_PREF_FLAG_TIME_STAMPS};
                FrameBroadcastMsg(CHAT_UI_PREF_FLAG, flags[r.Byte() % 7], r.Byte() & 1);
                break;
            }
            case 7:
            case 8:
            {
                // A line whose fade time passed, then the window collapsed or expanded.
                const unsigned page = IPage(log);
                if (const unsigned item = page ? FrameGetChild(page, r.Byte() % 8) : 0)
                    FrameSendMsg(item, CHAT_LINE_MSG_SET_TIMED_OUT, 1, 0);
                FrameSendMsg(log, CHAT_LOG_MSG_EXPANDED, op == 8, 0);
                break;
            }
            case 9:
            {
                // A click on an anchor of a line.
                const unsigned page = IPage(log);
                const unsigned item = page ? FrameGetChild(page, r.Byte() % 8) : 0;
                if (const unsigned control = item ? FrameGetChild(item, 0) : 0)
                    FrameNotifyParent(control, FRAME_NOTIFY_EX + 1, r.Byte() % 6, r.Byte() & 1);
                break;
            }
            case 10: FrameBroadcastMsg(CHAT_UI_REDECODE, 0, 0); break;
            case 11: IPure(r, text); break;
            default: IHudRecord(r, hud, text, (const uint16_t*)coded); break;
        }
        IPump();
    }
    unsigned items = 0;
    if (const unsigned page = IPage(log))
        for (unsigned item = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_FIRST, 0, nullptr);
             item; item = FrameGetRelative(page, FRAME_REL_NEXT_SIBLING, item))
            ++items;
    ICheck(items <= CHAT_LOG_LINES);
    FrameDestroy(log);
    if (FrameIsValid(hud.parent))
        FrameDestroy(hud.parent);
    s_effect = IEffectGame();
    s_notices.clear();
    ChatReset();
    PrefResetForTests();
    IPump();
    return 0;
}
