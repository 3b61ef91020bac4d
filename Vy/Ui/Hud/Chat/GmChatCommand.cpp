// The chat's slash commands and what the chat asks of the game.
#include "Vy/Ui/Hud/Chat/GmChatLocal.h"

#include "Vy/AgentView/AgentView.h"
#include "Vy/AgentView/AvSelect.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Ui.h"

#include "Net/Gc/NetGameClient.h"
#include "Net/Gm/Gm.h"

#include "Base/Os/Url.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"

namespace
{

// Splits a typed slash text into a command word and its argument, runs the commands it knows, and
// binds the chat's questions about the game to the client libraries. The game master's words are
// tried first, then everyone's; a false result from both tells the caller that nothing was carried
// out. Commands reach the game through the current GmChatWorld or as broadcasts, so replacing that
// table also redirects what the commands do.
constexpr unsigned URL_ID_WIKI_SEARCH = 20;
constexpr unsigned URL_CHARS = 256;

// Both word tables draw on these ids, but each runner's switch handles just its own and answers
// false to the rest.
enum : int32_t
{
    CMD_EXAMINE,
    CMD_TOGGLE_EXAMINE,
    CMD_CHAT_DUMP,
    CMD_WIKI,
    CMD_REPORT,
    CMD_HELP,
};

// The dot belongs to the word, because parsing drops only the slash: "/.examine" is looked up as
// ".examine".
const TokenTableEntry GM_WORDS[] = {
    {u".examine", CMD_EXAMINE},
    {u".toggleexamine", CMD_TOGGLE_EXAMINE},
    {u".chatDump", CMD_CHAT_DUMP},
};

const TokenTableEntry LOCAL_WORDS[] = {
    {u"wiki", CMD_WIKI},     {u"report", CMD_REPORT}, {u"help", CMD_HELP},
    {u"도움", CMD_HELP},     {u"도움줘", CMD_HELP},   {u"aide", CMD_HELP},
    {u"hilfe", CMD_HELP},    {u"aiuto", CMD_HELP},    {u"ayuda", CMD_HELP},
    {u"幫助", CMD_HELP},     {u"帮助", CMD_HELP},     {u"ヘルプ", CMD_HELP},
    {u"pomoc", CMD_HELP},
};

// Built on first use.
const TokenTable& IWords(bool gameMaster)
{
    // Both tables are filled together on the first call of either kind. The plain flag is enough
    // because the chat runs on one thread.
    static TokenTable s_gm, s_local;
    static bool s_built = false;
    if (!s_built)
    {
        TokenTableInit(&s_gm, sizeof(GM_WORDS) / sizeof(GM_WORDS[0]), GM_WORDS);
        TokenTableInit(&s_local, sizeof(LOCAL_WORDS) / sizeof(LOCAL_WORDS[0]), LOCAL_WORDS);
        s_built = true;
    }
    return gameMaster ? s_gm : s_local;
}

// The command word after "/" and the argument after the blanks that follow it.
bool IParse(const char16_t* text, bool gameMaster, int32_t* id, const char16_t** argument)
{
    if (text[0] != u'/')
        return false;
    const char16_t* cursor = text + 1;
    char16_t word[CHAT_LINE_CHARS];
    // A lone "/" yields no word and is no command.
    if (!StrTokenize(&cursor, word, CHAT_LINE_CHARS, u" ") || !word[0])
        return false;
    if (!TokenTableFind(&IWords(gameMaster), word, id))
        return false;
    // After this loop argument[0] is zero exactly when nothing but blanks followed the word:
    // "/wiki  fire" gives "fire", "/help  " gives an empty argument.
    while (*cursor == u' ')
        ++cursor;
    *argument = cursor;
    return true;
}

bool IRunGm(const char16_t* text)
{
    if (!GmChatGetWorld().isGameMaster())
        return false;
    int32_t id = -1;
    const char16_t* argument = nullptr;
    if (!IParse(text, true, &id, &argument))
        return false;
    switch (id)
    {
        case CMD_EXAMINE:
            // Without a manual target, or with text after the word, this is not taken as a
            // command.
            if (!GmChatGetWorld().manualTarget() || argument[0])
                return false;
            FrameBroadcastMsg(CHAT_UI_EXAMINE, 0, 0);
            return true;
        case CMD_TOGGLE_EXAMINE: FrameBroadcastMsg(CHAT_UI_TOGGLE_EXAMINE, 0, 0); return true;
        case CMD_CHAT_DUMP: GmChatGetWorld().dumpLog(); return true;
        default: return false;
    }
}

bool IRunLocal(const char16_t* text, bool whisperWithName, const char16_t* name)
{
    int32_t id = -1;
    const char16_t* argument = nullptr;
    if (!IParse(text, false, &id, &argument))
        return false;
    switch (id)
    {
        case CMD_WIKI:
        {
            char url[URL_CHARS];
            if (argument[0])
                UrlBuildSearch(argument, URL_CHARS, url);
            else
                UrlBuild(URL_ID_WIKI_SEARCH, "", URL_CHARS, url);
            GmChatGetWorld().openUrl(url);
            return true;
        }
        case CMD_REPORT:
        {
            // Counts as a command only when bare and on a whisper tab with a recipient.
            if (argument[0] || !whisperWithName)
                return false;
            // The record lives on this stack frame, so receivers can read it only during the
            // broadcast.
            const uintptr_t record[2] = {0, (uintptr_t)name};
            FrameBroadcastMsg(CHAT_UI_REPORT, (uintptr_t)record, 0);
            return true;
        }
        case CMD_HELP: FrameBroadcastMsg(CHAT_UI_HELP, 0, 0); return true;
        default: return false;
    }
}

// ---- The clients' world ------------------------------------------------------------------------

uint32_t IPlayerAgent(const char16_t* name)
{
    // Name to player, player to agent, agent to a valid view: a miss at each step gives 0.
    const uint32_t player = CharCliPlayerFindByName(name);
    const uint32_t agent = player ? CharCliPlayerGetAgent(player) : 0;
    return agent && AvValidate(agent) ? agent : 0;
}

// The entries are positional and must keep the order of GmChatWorld's fields. Neighbours such as
// manualTarget and target share a signature, so swapping them would still compile.
const GmChatWorld CLIENT_WORLD = {
    [] { return MissionCliIsObserver() != 0; },
    [] { return MissionCliIsGameMaster() != 0; },
    [] { return MissionCliGetMap(); },
    // An international district admits chat in any script.
    [] { return (int)NetGameClientGetTerritory() == GM_TERRITORY_INTERNATIONAL; },
    [] { return (int)NetGameClientGetTerritory(); },
    [] { return AvSelectGetManualTarget(); },
    [] { return AvSelectGetTarget(); },
    [](const char16_t* line, uint32_t target) { CommCliSendChatText(line, target); },
    [](const char* url) { UiOpenUrl(url); },
    [] { ChatLogDump(); },
    [](unsigned commType, const uint16_t* coded) { CommCliPostCodedMessage(commType, coded); },
    [](uint32_t player) { return CharCliPlayerGetName(player); },
    IPlayerAgent,
    [](uint32_t agent) { AvSelectSetTarget(agent); },
};

// Never null, since the setter turns null into the default. A table passed in is not copied and
// must outlive its use.
const GmChatWorld* s_world = &CLIENT_WORLD;

} // namespace

bool GmChatRunCommand(const char16_t* text, bool whisperWithName, const char16_t* name)
{
    return IRunGm(text) || IRunLocal(text, whisperWithName, name);
}

void GmChatSetWorld(const GmChatWorld* world)
{
    s_world = world ? world : &CLIENT_WORLD;
}

const GmChatWorld& GmChatGetWorld()
{
    return *s_world;
}
