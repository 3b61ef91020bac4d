// libFuzzer target of the windows that tell a player what to do and how a match stands: the input
// is a script of records as the clients would pass them on (quests with random names, categories,
// flags and descriptions with step marks, quest groups, the active quest; observable games of any
// type, event and team; tournaments of any type, period, time and instance count with their party
// lists, opponents pointing anywhere; score boxes of any code, icon and text; score summaries;
// score series of any length) into the quest log, the task tracker, the observer game selection,
// the tournament window and the score boxes, summary and chart, all reading fakes.
// Nothing may read out of bounds, assert, leak or hang.
#include "Tools/Fuzz/FuzzBytes.h"
#include "Tools/Fuzz/FuzzInterface.h"

#include "Net/FileCli/FileCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/AutoTourn/AutoTourn.h"
#include "Vy/Ui/Observe/Observe.h"
#include "Vy/Ui/Quest/Quest.h"
#include "Vy/Ui/Score/Score.h"
#include "Vy/Ui/Score/ScoreChart.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{

// ---- What the fakes hold ----------------------------------------------------------------------

struct IQuest
{
    uint32_t id, flags;
    std::u16string name, category; // coded
    // While this is false the fake source reports no texts for the quest, even though summary and
    // description are already filled, so a window meets quests that are listed but not yet
    // described.
    bool described;
    std::u16string summary, description;
};

// Group ids run from 1 to 6, and a record for an id already held updates that group in place, so
// ids stay unique.
struct IGroup
{
    uint32_t id, flags;
    std::u16string name;
};

// The one state behind every fake source below. The script's operations write it and then
// broadcast or send a message, and the windows read it back through the source tables. It is
// replaced by a fresh value at the start of each input, so nothing carries over from one input to
// the next.
struct IWorld
{
    std::vector<IQuest> quests;
    std::vector<IGroup> groups;
    // 0 stands for no active quest; script ids start at 1, so it never matches a quest in the
    // list.
    uint32_t active = 0;
    uint32_t mapKind = 0;
    bool mobile = false; // the log's stacked layout
    std::vector<MissionObserveGame> games;
    std::map<unsigned, uint32_t> obFlags;
    // Both start at 0 for each input and change only through the fakes and the script, which keeps
    // a run repeatable from its bytes.
    uint32_t random = 0, clock = 0;
    std::map<uint32_t, AtnTourn> tourns;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<AtnParty>> parties;
    std::map<uint32_t, uint32_t> joined;
    // Indexed by kind, then by team, then by sample. The chart source numbers teams from 1, so
    // series 1 is element 0 here.
    std::vector<std::vector<uint32_t>> series[SCORE_KINDS];
};
IWorld s_world;
// Texts the records point to: they stay put while the windows read them.
std::deque<std::u16string> s_texts;

// Stores the text for the rest of the input and returns a pointer to it. The container is a deque
// because adding at its end leaves existing elements where they are; a vector would move its
// strings when it grows, and short strings keep their characters inside the string object.
const char16_t* IKeep(std::u16string text)
{
    s_texts.push_back(std::move(text));
    return s_texts.back().c_str();
}

// A coded literal of string 0, or a coded reference to a random string id.
std::u16string ICoded(FuzzBytes& r)
{
    // A single unit from 0x100 to 0x7EFF, so it can never be a zero that would end the string
    // early.
    if (r.Byte() & 1)
        return std::u16string(1, (char16_t)(0x100 + r.Word() % 0x7E00));
    // The literal form is these two units, up to 11 characters from 0x20 to 0x7D, and a closing
    // 0x1. A count of 0 gives a literal with nothing in it.
    std::u16string out = {(char16_t)0x100, (char16_t)0x107};
    for (unsigned n = r.Byte() % 12; n; --n)
        out += (char16_t)(0x20 + r.Byte() % 0x5E);
    return out + u'\x1';
}

// A description: words, step marks of either case, stray braces.
std::u16string IDescription(FuzzBytes& r)
{
    // Pieces are joined without separators, so the unclosed ones can become marks by chance: "{s"
    // followed by "}" reads as "{s}", while "{s" followed by "go " stays open.
    static const char16_t* const s_pieces[] = {u"{s}", u"{sc}", u"{S}", u"{SC}", u"{", u"}", u"{x}", u"go ",
                                               u"the vale ", u"\n", u"{s", u"{sc"};
    std::u16string out;
    for (unsigned n = r.Byte() % 16; n; --n)
        out += s_pieces[r.Byte() % std::size(s_pieces)];
    return out;
}

// Returns null when no quest has the id. The pointer goes into the vector, so it holds only until
// a quest is added or removed.
const IQuest* IFindQuest(uint32_t id)
{
    for (const IQuest& q : s_world.quests)
        if (q.id == id)
            return &q;
    return nullptr;
}

// The entries are matched by position to the members of the struct, so their order must follow its
// declaration. The lambdas capture nothing, which lets them convert to plain function pointers;
// they reach their data through s_world. In the two listing entries the cursor is an index that
// moves on by one, and 0xFFFFFFFF ends the list.
const QuestSource kQuestSource = {
    [](unsigned* cursor) -> uint32_t
    { return *cursor < s_world.quests.size() ? s_world.quests[(*cursor)++].id : 0xFFFFFFFF; },
    [](uint32_t id) { return IFindQuest(id) != nullptr; },
    [](uint32_t id, CharChallengeInfo* out)
    {
        const IQuest* q = IFindQuest(id);
        if (!q)
            abort(); // the windows ask only for quests that exist
        *out = {(const uint16_t*)q->name.c_str(), (const uint16_t*)q->category.c_str(), q->flags};
    },
    [](uint32_t id, CharChallengeTexts* out) -> int
    {
        // An unknown quest and one without a description get the same answer, 0, and the output is
        // left untouched. The pointers handed out otherwise go into the stored quest and last
        // until it is changed or removed.
        const IQuest* q = IFindQuest(id);
        if (!q || !q->described)
            return 0;
        *out = {q->summary.c_str(), q->description.c_str(), (const uint16_t*)u"", CHAR_MISSION_NONE};
        return 1;
    },
    [](uint32_t* id, CharLocation* marker, uint32_t* mapId) -> int
    {
        // The active id is checked against the list on every call, because removing a quest leaves
        // s_world.active as it was. An id whose quest is gone therefore reads as no active quest.
        const bool has = IFindQuest(s_world.active) != nullptr;
        if (id)
            *id = has ? s_world.active : 0;
        // Only an active quest with an odd id has a place on the map. Quest 7 gives the marker 1,
        // 2; quest 8, or none, gives infinite coordinates.
        if (marker)
            *marker = has && (s_world.active & 1) ? CharLocation{1, 2, 0, 0}
                                                   : CharLocation{INFINITY, INFINITY, 0, 0};
        if (mapId)
            *mapId = CHAR_MISSION_NONE;
        return has;
    },
    [](uint32_t id) { s_world.active = id; },
    [] { s_world.active = 0; },
    [](uint32_t) {},
    [](uint32_t) {},
    [](unsigned* cursor) -> uint32_t
    { return *cursor < s_world.groups.size() ? s_world.groups[(*cursor)++].id : 0xFFFFFFFF; },
    [](uint32_t id, const char16_t** name, uint32_t* flags)
    {
        // With no group of that id, both outputs keep whatever the caller put in them.
        for (const IGroup& g : s_world.groups)
            if (g.id == id)
                *name = g.name.c_str(), *flags = g.flags;
    },
    [] { return s_world.mapKind; },
    []() -> uint32_t { return 600; },
    [](uint32_t) -> uint32_t { return 0; },
    [](unsigned) { return true; },
    [] { return false; },
    [] { return s_world.mobile; },
};

// The game list is served both by index and by key. Flags never set read as 0, and the random
// numbers come from a counter times a constant, so the same input draws the same sequence.
const ObWorld kObWorld = {
    [] { return (unsigned)s_world.games.size(); },
    [](unsigned index) -> const MissionObserveGame*
    { return index < s_world.games.size() ? &s_world.games[index] : nullptr; },
    [](uint32_t key) -> const MissionObserveGame*
    {
        for (const MissionObserveGame& g : s_world.games)
            if (g.gameKey == key)
                return &g;
        return nullptr;
    },
    [] {},
    [](uint32_t) {},
    [] { return s_world.random++ * 2654435761u; },
    [](unsigned flag) { return s_world.obFlags.count(flag) ? s_world.obFlags[flag] : 0u; },
    [](unsigned flag, uint32_t value) { s_world.obFlags[flag] = value; },
    [] { return false; },
    [](bool) {},
    [] { return s_world.clock; },
};

// Tournaments are copied out, and a lookup that fails returns false without touching the output.
const AtnSource kAtnSource = {
    [](uint32_t id, AtnTourn* out)
    {
        const auto it = s_world.tourns.find(id);
        if (it == s_world.tourns.end())
            return false;
        *out = it->second;
        return true;
    },
    [] { return (uint32_t)s_world.tourns.size(); },
    [](uint32_t* cursor, AtnTourn* out)
    {
        // The cursor is the lowest id still to visit, not an index. With ids 2 and 5, a cursor of
        // 0 yields 2 and becomes 3, then yields 5 and becomes 6, and then the walk ends. Ids may
        // have gaps, and one may be erased between calls without upsetting the walk.
        const auto it = s_world.tourns.lower_bound(*cursor);
        if (it == s_world.tourns.end())
            return false;
        *out = it->second;
        *cursor = it->first + 1;
        return true;
    },
    [](uint32_t id) { return s_world.joined.count(id) ? s_world.joined[id] : 0u; },
    [](uint32_t id, uint32_t instance)
    {
        // Uses find rather than the index operator, so that asking about an instance without
        // parties does not create an empty list for it.
        const auto it = s_world.parties.find({id, instance});
        return it == s_world.parties.end() ? 0u : (uint32_t)it->second.size();
    },
    [](uint32_t id, uint32_t instance, uint32_t index, AtnParty* out)
    {
        const auto it = s_world.parties.find({id, instance});
        if (it == s_world.parties.end() || index >= it->second.size())
            return false;
        *out = it->second[index];
        return true;
    },
    [](uint32_t, uint32_t) {},
};

// Series are numbered from 1 because 0 ends the listing. The listing looks at kind 0 alone, which
// works because the script gives every kind the same number of teams.
const ScoreChartSource kChartSource = {
    [](unsigned* cursor) -> uint32_t
    { return *cursor < s_world.series[0].size() ? (uint32_t)++*cursor : 0u; },
    [](uint32_t series, unsigned kind, std::vector<uint32_t>* out)
    {
        // Cleared first, so an unknown kind or series yields an empty list and not the caller's
        // previous samples.
        out->clear();
        if (kind < SCORE_KINDS && series >= 1 && series <= s_world.series[kind].size())
            *out = s_world.series[kind][series - 1];
    },
};

// Gives each code its own time from the one clock: at clock 100, code 0 reads 100 and code 3 reads
// 400.
uint32_t IBoxClock(uint32_t code)
{
    return s_world.clock * (code + 1);
}

// ---- Records from the script ------------------------------------------------------------------

void IAddQuest(FuzzBytes& r, uint32_t id)
{
    IQuest q;
    q.id = id;
    q.flags = r.Byte();
    q.name = ICoded(r);
    // Roughly one quest in three gets an empty category, so quests with and without one appear
    // together.
    q.category = r.Byte() % 3 ? ICoded(r) : std::u16string();
    q.described = r.Byte() & 1;
    q.summary = IDescription(r);
    q.description = IDescription(r);
    // A known id is overwritten where it stands. This keeps ids unique, which IFindQuest relies on
    // since it returns the first match, and keeps the quest's place in the list.
    for (IQuest& old : s_world.quests)
        if (old.id == id)
        {
            old = q;
            return;
        }
    s_world.quests.push_back(q);
}

MissionObserveGame IGame(FuzzBytes& r)
{
    MissionObserveGame g = {};
    // Only 24 keys are possible, so scripts often hit a game already in the list and reach the
    // replace and remove paths.
    g.gameKey = 1 + r.Byte() % 24;
    g.mission = r.Word() % 1200;
    g.minutes = r.Byte();
    g.value3 = r.Byte() % 16; // the game's type
    g.value4 = r.Byte() % 40; // its event
    g.value5 = r.Byte();
    g.teamCount = r.Byte() % 4; // past the two teams there are
    for (MissionObserveTeam& t : g.teams)
    {
        t.value = r.Byte();
        t.flag0 = r.Byte() & 1;
        t.flag1 = r.Byte() & 1;
        for (uint32_t& e : t.emblem)
            e = r.Byte();
        // Either no name at all or 0 to 39 copies of one letter. The text goes through IKeep
        // because the record holds a bare pointer and is copied into s_world.games.
        t.name = r.Byte() & 1 ? IKeep(std::u16string(r.Byte() % 40, (char16_t)(u'A' + r.Byte() % 26))) : nullptr;
    }
    return g;
}

AtnTourn ITourn(FuzzBytes& r, uint32_t id)
{
    AtnTourn t = {};
    t.id = id;
    t.type = r.Byte() % 4;
    t.nameText = r.Word();
    t.description = r.Byte() & 1 ? ATN_TEXT_NONE : r.Word();
    t.startTime = r.Word() * 97;
    // The offset is signed, so a tournament may end before it starts: a word of 0xFFFF counts as
    // -1 and puts the end 60 below the start.
    t.endTime = t.startTime + (int32_t)(int16_t)r.Word() * 60;
    t.nextTime = r.Word() * 31;
    t.rounds = r.Byte() % 10;
    t.roundKind = r.Byte() % 4;
    // Goes up to 11 while rounds stops at 9, so the current round can lie past the last one.
    t.round = r.Byte() % 12;
    t.instanceCount = r.Byte() % 6;
    t.entry[0] = r.Byte();
    t.entry[1] = r.Byte();
    t.extraCount = r.Byte() % 5;
    t.ticketCount = r.Byte() % 5;
    t.ticketType = r.Byte() % 4;
    t.period = r.Byte() % 8;
    return t;
}

AtnParty IParty(FuzzBytes& r, uint32_t position)
{
    AtnParty p = {};
    // The letters land at indices from size - 1 - n up to size - 2, so the last unit keeps its
    // zero and the name is always terminated.
    for (unsigned n = r.Byte() % ATN_PARTY_NAME_CHARS; n; --n)
        p.name[ATN_PARTY_NAME_CHARS - 1 - n] = (char16_t)(u'a' + r.Byte() % 26);
    p.tag[0] = (char16_t)(r.Byte() & 1 ? u'T' : 0);
    // The result lies from -11 to 11, while a party list holds at most 9 entries, so an opponent
    // may be negative or past the end of the list.
    p.opponent = (int32_t)(int8_t)r.Byte() % 12;
    for (unsigned i = 0; i < ATN_STANDINGS; ++i)
        p.standingA[i] = r.Byte(), p.standingB[i] = r.Word();
    p.extra = r.Byte();
    p.active = r.Byte() & 1;
    p.position = position;
    p.status = r.Byte() % 10;
    return p;
}

// ---- The windows ------------------------------------------------------------------------------

void Setup()
{
    // The interface, the property context and the fakes are set up once per process; later inputs
    // reuse them and reset only the data behind them.
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    // Static, like the device below, so that the exit handler can name them: a lambda passed to
    // atexit cannot capture locals.
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TextSetDownloadFunc(nullptr, 4);
    static HGrDevice s_device = FuzzInterfaceStart();
    PrefResetForTests();
    QuestSetSourceForTests(&kQuestSource);
    ObWorldSetForTests(&kObWorld);
    AtnSourceSetForTests(&kAtnSource);
    ScoreChartSetSource(&kChartSource);
    ScoreBoxSetClockProc(IBoxClock);
    // Takes the fakes out and stops the interface at exit. The handler is registered after s_world
    // and s_texts were constructed, so it runs before they are destroyed. The context is made
    // current again for the teardown and cleared once the interface has stopped.
    atexit([] {
        PropContextSet(context);
        QuestSetSourceForTests(nullptr);
        ObWorldSetForTests(nullptr);
        AtnSourceSetForTests(nullptr);
        ScoreChartSetSource(nullptr);
        ScoreBoxSetClockProc(nullptr);
        FuzzInterfaceStop(s_device);
        PropContextSet(nullptr);
        // The map pictures' downloads wait in the file client's queue, as the client's do until
        // it ends.
        FileCliShutdown();
    });
}

void IPump()
{
    // Steps the text decoding until nothing is reported outstanding. The limit of 50 rounds keeps
    // a decode that never finishes from hanging the run.
    for (int i = 0; i < 50 && TextGetDecodeCounts(nullptr, nullptr); ++i)
        TextUpdate(16);
    FrameLayoutPass();
    TextRecycleBuffers();
}

// Creates a frame with parent 0. The rectangle is given by its corners but FrameSetRect takes a
// position and a size, so {520, 0, 800, 300} becomes position 520, 0 and size 280 by 300.
unsigned IWindow(FrameProc proc, uint32_t code, const Rect& rect)
{
    const unsigned frame = FrameCreate(0, 0, code, proc, 0, nullptr);
    FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    return frame;
}

// Checks validity as well as 0, since a window may already have gone while the script ran.
void IDestroy(unsigned frame)
{
    if (frame && FrameIsValid(frame))
        FrameDestroy(frame);
}

} // namespace

// Each input builds all windows over an empty world, plays the script as up to 96 operations, and
// takes everything down again. An operation changes s_world first and then sends the message about
// it, so that a window reading back through its source sees the new state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    // The records go before the texts they point to. The previous input's windows were destroyed
    // at its end, so none of them still reads either.
    s_world = {};
    s_texts.clear();
    QuestListResetForTests();
    // Both contexts are made before the windows and outlive them; the end of this function
    // destroys them in the opposite order.
    AtnContextCreate();
    ObContextCreate();
    FuzzBytes r = {data, size};
    // The layout comes from the top bit of the last byte, which also remains part of the script.
    // It is set before the log is created, and the size test keeps an empty input from being
    // indexed.
    s_world.mobile = size > 0 && (data[size - 1] & 0x80);
    const unsigned log = IWindow(QuestLogProc, 1, {0, 0, 500, 400});
    const unsigned tracker = IWindow(QuestTaskTrackerProc, 2, {520, 0, 800, 300});
    const unsigned select = IWindow(ObGameSelectProc, 3, {0, 400, 600, 760});
    // Not const, unlike the others, because operation 10 creates this window again if it has gone.
    unsigned atn = IWindow(AtnMainProc, 4, {300, 0, 1000, 600});
    const unsigned boxes = IWindow(ScoreBoxContainerProc, 5, {600, 500, 1066, 708});
    const unsigned summary = IWindow(ScoreSummaryProc, 6, {600, 720, 900, 750});
    const unsigned chart = IWindow(ScoreChartProc, 7, {100, 100, 700, 500});
    IPump();
    unsigned ops = 0;
    // The cap bounds the time one input can take, whatever its length.
    while (r.More() && ops++ < 96)
    {
        // Values 18 and 19 have no case of their own and reach the default, which pumps. Between
        // pumps several changes can pile up before the next layout.
        const uint8_t op = r.Byte() % 20;
        const uint32_t id = 1 + r.Byte() % 20;
        switch (op)
        {
            case 0:
            {
                // Must be asked before IAddQuest, after which the quest is always present and
                // every message would say described.
                const bool known = IFindQuest(id) != nullptr;
                IAddQuest(r, id);
                const CharChallengeMsg msg = {id, {INFINITY, INFINITY, 0, 0}, CHAR_MISSION_NONE, 0};
                FrameBroadcastMsg(known ? CHAR_MSG_QUEST_DESCRIBED : CHAR_MSG_QUEST_ADDED, (uintptr_t)&msg, 0);
                break;
            }
            case 1:
                for (size_t i = 0; i < s_world.quests.size(); ++i)
                    if (s_world.quests[i].id == id)
                    {
                        // Removed before the broadcast, so a window that looks the quest up while
                        // handling the message finds it gone. The active id is left alone even
                        // when it was this quest.
                        s_world.quests.erase(s_world.quests.begin() + (ptrdiff_t)i);
                        FrameBroadcastMsg(CHAR_MSG_QUEST_REMOVED, id, 0);
                        break;
                    }
                break;
            case 2:
            {
                // The id need not belong to a listed quest; the source then reports no active
                // quest although the message names one.
                s_world.active = r.Byte() & 1 ? id : 0;
                const CharChallengeMsg msg = {s_world.active, {1, 2, 0, 0}, CHAR_MISSION_NONE, r.Byte() % 4u};
                const uint32_t msgs[] = {CHAR_MSG_QUEST_ACTIVATED, CHAR_MSG_QUEST_ACTIVE_MOVED, CHAR_MSG_QUEST_LOCATED,
                                         CHAR_MSG_QUEST_ACTIVE_OTHER};
                const uint32_t which = msgs[r.Byte() % 4];
                FrameBroadcastMsg(which, which == CHAR_MSG_QUEST_ACTIVE_OTHER ? 0 : (uintptr_t)&msg, 0);
                break;
            }
            case 3:
            {
                // Folds the ids 1 to 20 onto groups 1 to 6, for example 20 % 6 + 1 = 3, so that
                // groups are often updated and not only added.
                const uint32_t group = 1 + id % 6;
                bool known = false;
                for (IGroup& g : s_world.groups)
                    if (g.id == group)
                        known = true, g.flags = r.Byte() % 4, g.name = IDescription(r);
                // Braces evaluate their elements from left to right, so the flags byte is always
                // read before the description.
                if (!known)
                    s_world.groups.push_back({group, r.Byte() % 4u, IDescription(r)});
                if (!known)
                {
                    const CharQuestGroupMsg msg = {group, s_world.groups.back().flags, s_world.groups.back().name.c_str()};
                    FrameBroadcastMsg(CHAR_MSG_QUEST_GROUP_ADDED, (uintptr_t)&msg, 0);
                }
                else
                    FrameBroadcastMsg(r.Byte() & 1 ? CHAR_MSG_QUEST_GROUP_FLAG : CHAR_MSG_QUEST_GROUP_NAME, group, 0);
                break;
            }
            case 4:
                // The kind changes without a message of its own; the reset follows only when the
                // next byte is odd.
                s_world.mapKind = r.Byte() % 3;
                if (r.Byte() & 1)
                {
                    s_world.quests.clear();
                    s_world.groups.clear();
                    s_world.active = 0;
                    FrameBroadcastMsg(CHAR_MSG_QUEST_RESET, 0, 0);
                }
                break;
            case 5:
            {
                // The observe table: a game changes, joins or leaves.
                const MissionObserveGame g = IGame(r);
                // Also set when the game is erased: it stops the loop before the shifted vector is
                // indexed again, and it keeps the record from being added back below.
                bool replaced = false;
                for (size_t i = 0; i < s_world.games.size() && !replaced; ++i)
                    if (s_world.games[i].gameKey == g.gameKey)
                    {
                        if (r.Byte() & 1)
                            s_world.games[i] = g;
                        else
                            s_world.games.erase(s_world.games.begin() + (ptrdiff_t)i);
                        replaced = true;
                    }
                if (!replaced)
                    s_world.games.push_back(g);
                FrameBroadcastMsg(OB_MSG_OBSERVE_LIST, 0, 0);
                break;
            }
            case 6:
                s_world.clock += r.Word() * 16;
                FrameBroadcastMsg(OB_MSG_OBSERVE_ANSWERED, r.Byte() % 3, 0);
                break;
            case 7:
                s_world.obFlags[OB_PREF_COLLAPSED_FIRST + r.Byte() % 10] = r.Byte() & 1;
                FrameBroadcastMsg(OB_MSG_OBSERVE_LIST, 0, 0);
                break;
            case 8:
            {
                // The tournament table changes.
                const uint32_t tid = r.Byte() % 8;
                if (r.Byte() % 4 == 0)
                    s_world.tourns.erase(tid);
                else
                    s_world.tourns[tid] = ITourn(r, tid);
                // Set even when the tournament was just erased, so a joined entry may refer to one
                // that no longer exists.
                s_world.joined[tid] = r.Byte() % 5;
                FrameBroadcastMsg(0x10000160, 0, 0);
                break;
            }
            case 9:
            {
                // A party list of an instance.
                const uint32_t tid = r.Byte() % 8, instance = r.Byte() % 6;
                // The list may belong to a tournament that does not exist, or to an instance
                // beyond its instance count. About a quarter of the parties get position 0 in
                // place of their place in the list.
                std::vector<AtnParty>& list = s_world.parties[{tid, instance}];
                list.clear();
                for (uint32_t n = r.Byte() % 10, i = 0; i < n; ++i)
                    list.push_back(IParty(r, r.Byte() % 4 ? i + 1 : 0));
                FrameBroadcastMsg(0x10000116, 0, 0);
                break;
            }
            case 10:
                if (FrameIsValid(atn))
                {
                    const uint32_t tid = r.Byte() % 8;
                    FrameSendMsg(atn, ATN_MSG_SHOW_PARTIES, (uintptr_t)&tid, 0);
                }
                else
                    atn = IWindow(AtnMainProc, 4, {300, 0, 1000, 600});
                break;
            case 11:
            {
                // A score box made or changed, its texts coded or absent.
                const uintptr_t code = r.Byte() % 8;
                // The record and the payload live on the stack for this broadcast only, while the
                // texts are kept for the whole input.
                MissionScoreRecord rec = {};
                rec.flags = r.Byte() % 8;
                rec.limit = r.Word();
                rec.text = r.Byte() & 1 ? IKeep(ICoded(r)) : nullptr;
                rec.value = r.Word() * (r.Byte() + 1u);
                rec.text2 = r.Byte() & 1 ? IKeep(ICoded(r)) : nullptr;
                // The word fills the low bits and the byte the top eight: 0x3456 and 0x12 give
                // 0x12003456.
                rec.a = r.Word() | (uint32_t)r.Byte() << 24;
                rec.b = r.Byte() % 24;
                rec.c = r.Byte();
                const uintptr_t payload[2] = {code, (uintptr_t)&rec};
                FrameBroadcastMsg(MISSION_MSG_SCORE, (uintptr_t)payload, 0);
                break;
            }
            case 12:
            {
                const uint32_t code = r.Byte() % 8;
                FrameBroadcastMsg(MISSION_MSG_SCORE_REMOVED, (uintptr_t)&code, 0);
                break;
            }
            case 13:
            {
                const ScoreSummaryRecord rec = {r.Byte() & 1 ? (uintptr_t)r.Word() << 8 : 0, r.Word(), r.Byte(),
                                                r.Byte() & 1 ? IKeep(ICoded(r)) : nullptr,
                                                r.Byte() & 1 ? IKeep(ICoded(r)) : nullptr};
                FrameSendMsg(summary, SCORE_SUMMARY_MSG_SET, (uintptr_t)&rec, 0);
                break;
            }
            case 14:
            {
                // The score history starts again with teams of any length of samples.
                const unsigned teams = r.Byte() % 9;
                // Every kind gets the same number of teams, as the chart source needs, but each
                // team has its own length of 0 to 63 samples, all of one value up to 1020.
                for (auto& kind : s_world.series)
                {
                    kind.assign(teams, {});
                    for (std::vector<uint32_t>& team : kind)
                        team.assign(r.Byte() % 64, r.Byte() * (r.Byte() % 3 ? 1u : 4u));
                }
                FrameBroadcastMsg(CHAR_MSG_SCORE_HISTORY, 0, 0);
                break;
            }
            case 15:
            {
                // Slices added to every team.
                uint32_t slices = 0;
                const unsigned more = 1 + r.Byte() % 200;
                for (auto& kind : s_world.series)
                    for (std::vector<uint32_t>& team : kind)
                    {
                        for (unsigned i = 0; i < more; ++i)
                            team.push_back(r.Byte());
                        // Teams differ in length, so the message carries the longest: with 10 and
                        // 30 samples and 5 added, it says 35. Without teams it stays 0.
                        slices = std::max(slices, (uint32_t)team.size());
                    }
                FrameBroadcastMsg(CHAR_MSG_SCORE_SLICE, (uintptr_t)&slices, 0);
                break;
            }
            case 16:
            {
                const unsigned history = FrameGetChild(chart, SCORE_CHART_CHILD_HISTORY);
                // Leaves without reading the operands, so the bytes that follow are taken as the
                // next operation.
                if (!history)
                    break;
                FrameSendMsg(chart, SCORE_CHART_MSG_TEAM, r.Byte() % 10, r.Byte() & 1);
                FrameSendMsg(history, SCORE_HISTORY_MSG_KIND, r.Byte() % 4, 0);
                FrameSendMsg(history, SCORE_HISTORY_MSG_SCROLL, r.Word() * (r.Byte() + 1u), 0);
                break;
            }
            case 17:
            {
                // The windows change size.
                const unsigned frames[] = {log, tracker, select, atn, boxes, chart};
                const unsigned f = frames[r.Byte() % std::size(frames)];
                // A window that has gone is skipped. Width and height can come out as 0, and the
                // wrap makes large bytes small again: 230 * 4 % 900 is 20.
                if (FrameIsValid(f))
                    FrameSetRect(f, {(float)(r.Byte() % 200), (float)(r.Byte() % 200)},
                                 {(float)(r.Byte() * 4 % 900), (float)(r.Byte() * 3 % 700)});
                break;
            }
            default: IPump(); break;
        }
    }
    // Settles what the last operations left pending, so that the focus walk meets windows that
    // have been laid out.
    IPump();
    // The focus walks in from the log: its list's view, the list, a group, an entry or heading.
    if (const unsigned view = QuestFirstFocusFrame(log))
        QuestFirstFocusFrame(QuestFirstFocusFrame(CtlViewGetPageFrame(view)));
    // The windows go before the contexts and while s_world still holds its records, since their
    // teardown may still read through the sources.
    for (const unsigned frame : {log, tracker, select, atn, boxes, summary, chart})
        IDestroy(frame);
    IPump();
    ObContextDestroy();
    AtnContextDestroy();
    // Drops any preferences the windows stored, so the next input does not depend on this one.
    PrefResetForTests();
    return 0;
}
