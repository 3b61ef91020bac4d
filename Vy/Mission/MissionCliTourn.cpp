/*
 * Keeps the tournament list, its schedule and its brackets from server messages, and picks the
 * tournament notice to show. Message handlers write to the back table and the accessors read the
 * front table; outside a batch both are the same table. A batch begin points the back at the other
 * table, and the batch end makes it the front, so readers see the old list until the new one is
 * complete. The schedule and the queue of entrants exist once and change at once. Most changes end
 * in MissionCliTournUpdate, which works out the notice again.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Mission/MissionCliLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Not owned and null until MissionCliSetTournParty is called; whoever sets it must keep the object
// alive until it is replaced or set to null.
const MissionTournParty* s_party;

struct MsgTourn
{
    uint32_t id;
    // Numbered from 0, while the valueN members count from 1, so f[3] goes to value4 and f[21] to
    // value22.
    uint32_t f[23];
};
struct MsgIndex
{
    uint32_t id;
    uint32_t index;
};
struct MsgSchedule
{
    uint32_t id;
    uint32_t key, value, category;
    char16_t name[64];
};
struct MsgScheduleRemove
{
    uint32_t id;
    // Compared with the schedule entry's value; 0 means that the key alone decides.
    uint32_t key, subKey;
};
struct MsgEntrant
{
    uint32_t id;
    uint32_t entrant;
    char16_t name[64];
    char16_t tag[6];
    uint32_t f[17]; // fields 4 to 20
};
struct MsgBracket
{
    uint32_t id;
    uint32_t index, bracket, value;
};

MissionTournState& IState()
{
    return MissionCliGetContext()->tourn;
}

bool IBatching(const MissionTournState& t)
{
    // Outside a batch both pointers name the same table, so no separate flag is needed.
    return t.front != t.back;
}

void IEmpty(MissionTournTable& table)
{
    table.slots.clear();
    table.liveCount = 0;
}

void ITableChanged()
{
    // Silent during a batch, because readers still see the unchanged front table; the batch end
    // then reports once for everything.
    if (!IBatching(IState()))
        FrameBroadcastMsg(MISSION_MSG_TOURN_TABLE, 0, 0);
}

MissionTourn* IBack(uint32_t index)
{
    MissionTournTable& back = *IState().back;
    // Null both for an index past the end and for an empty slot, so callers need a single test.
    return index < back.slots.size() ? back.slots[index].get() : nullptr;
}

void IRemoveFromBack(uint32_t index)
{
    MissionTournTable& back = *IState().back;
    // The live count drops only when a tournament really was there, so removing an index twice is
    // harmless.
    if (index < back.slots.size() && back.slots[index])
    {
        back.slots[index].reset();
        --back.liveCount;
    }
}

bool IStore(const MsgTourn* m)
{
    const uint32_t* f = m->f;
    const uint32_t index = f[0];
    // The index comes from the message and sets the size of the table below, so it is limited
    // before the resize.
    if (index >= MISSION_TOURNAMENTS)
    {
        LogMsg(LOG_ERROR, "MissionCliTourn: tournament %u out of range", index);
        return false;
    }
    auto t = std::make_unique<MissionTourn>();
    t->index = index;
    t->kind = f[1];
    t->nameTextId = f[2];
    t->value4 = f[3];
    // The client clock minus the time in the message. If the client reads 1000 and the message
    // says 990, the offset is 10, and a startTime of 1100 falls at 1110 on the client clock.
    t->timeOffset = (int32_t)(TimeGetUnixTime() - f[4]);
    t->value6 = f[5];
    t->value7 = f[6];
    t->startTime = f[7];
    t->value9 = f[8];
    t->value10 = f[9];
    t->number1 = f[10];
    t->format = f[11];
    t->number2 = f[12];
    for (unsigned i = 0; i < 5; ++i)
        t->value14[i] = f[13 + i];
    t->value19 = f[18];
    t->value21 = f[20];
    t->value20 = f[19];
    t->value22 = f[21];
    t->state = f[22];
    MissionTournTable& back = *IState().back;
    // Slots between the old end and the new index become null, so each reader of the table has to
    // expect gaps.
    if (back.slots.size() <= index)
        back.slots.resize(index + 1);
    // Storing over a live tournament replaces it without counting it twice.
    if (!back.slots[index])
        ++back.liveCount;
    back.slots[index] = std::move(t);
    return true;
}

void IScheduleRemove(uint32_t key, uint32_t subKey)
{
    std::vector<std::unique_ptr<MissionTournSchedule>>& schedule = IState().schedule;
    for (size_t i = 0; i < schedule.size(); ++i)
    {
        // A zero subKey accepts any value, so the first entry with the key goes. At most one entry
        // is removed per call, since the function returns after it.
        if (schedule[i]->key != key || (subKey && schedule[i]->value != subKey))
            continue;
        // The last entry fills the gap, so removal does not keep the order of the schedule. If the
        // match is itself the last entry, the move goes onto itself and pop_back still destroys
        // it.
        schedule[i] = std::move(schedule.back());
        schedule.pop_back();
        FrameBroadcastMsg(MISSION_MSG_TOURN_SCHEDULE, 0, 0);
        MissionCliTournUpdate();
        return;
    }
}

const MissionTournSchedule* IScheduleFind(uint32_t key)
{
    // With several entries for one key the first wins. The pointer is good until that entry is
    // removed or the schedule is cleared.
    for (const auto& s : IState().schedule)
        if (s->key == key)
            return s.get();
    return nullptr;
}
} // namespace

void MissionCliTournReset(MissionCliContext* ctx)
{
    MissionTournState& t = ctx->tourn;
    IEmpty(t.tables[0]);
    IEmpty(t.tables[1]);
    // Must happen before the other functions here run, because they follow these two pointers.
    // Making them equal also ends a batch that was still open.
    t.front = t.back = &t.tables[0];
    t.flags = 0;
    t.schedule.clear();
    t.pendingEntrants.clear();
}

void MissionCliSetTournParty(const MissionTournParty* party)
{
    s_party = party;
}

int MissionCliRecvTournBegin(const void*, void*)
{
    MissionTournState& t = IState();
    // A second begin would empty the back table and lose what the open batch has stored so far.
    if (IBatching(t))
    {
        LogMsg(LOG_ERROR, "MissionCliTourn: a batch begins inside a batch");
        return 1;
    }
    t.back = t.front == &t.tables[0] ? &t.tables[1] : &t.tables[0];
    IEmpty(*t.back);
    // The schedule has no second copy, so during a batch readers see the old tournaments with a
    // schedule that is being rebuilt.
    t.schedule.clear();
    return 1;
}

int MissionCliRecvTournEnd(const void*, void*)
{
    MissionTournState& t = IState();
    if (!IBatching(t))
    {
        LogMsg(LOG_ERROR, "MissionCliTourn: a batch ends outside a batch");
        return 1;
    }
    // Destroys the old tournaments, so pointers handed out earlier by the accessors end here.
    IEmpty(*t.front);
    // The switch has to come before ITableChanged and MissionCliTournUpdate, as both do nothing
    // while front and back differ.
    t.front = t.back;
    FrameBroadcastMsg(MISSION_MSG_TOURN_SCHEDULE, 0, 0);
    ITableChanged();
    MissionCliTournUpdate();
    return 1;
}

int MissionCliRecvTournStore(const void* msg, void*)
{
    if (!IStore((const MsgTourn*)msg))
        return 1;
    ITableChanged();
    MissionCliTournUpdate();
    return 1;
}

int MissionCliRecvTournRemove(const void* msg, void*)
{
    const uint32_t index = ((const MsgIndex*)msg)->index;
    if (!IBack(index))
    {
        LogMsg(LOG_ERROR, "MissionCliTournRemove (tournament %u): no such tournament", index);
        return 1;
    }
    // Schedule entries use the tournament index as their key. The schedule goes first, so the
    // update made by IScheduleRemove no longer finds that entry.
    IScheduleRemove(index, 0);
    IRemoveFromBack(index);
    ITableChanged();
    return 1;
}

int MissionCliRecvTournClear(const void* msg, void*)
{
    const uint32_t index = ((const MsgIndex*)msg)->index;
    MissionTourn* t = IBack(index);
    if (!t)
    {
        LogMsg(LOG_ERROR, "MissionCliTournClear (tournament %u): no such tournament", index);
        return 1;
    }
    // The tournament keeps its slot and its other values; its brackets go, with the entrants they
    // own.
    t->brackets.clear();
    IScheduleRemove(index, 0);
    ITableChanged();
    MissionCliTournUpdate();
    return 1;
}

int MissionCliRecvTournReplace(const void* msg, void*)
{
    const MsgTourn* m = (const MsgTourn*)msg;
    // An out-of-range index removes nothing here and is then refused and logged by IStore. A valid
    // one ends up with a new tournament that has no brackets.
    IRemoveFromBack(m->f[0]);
    if (!IStore(m))
        return 1;
    ITableChanged();
    MissionCliTournUpdate();
    return 1;
}

int MissionCliRecvTournScheduleAdd(const void* msg, void*)
{
    const MsgSchedule* m = (const MsgSchedule*)msg;
    std::vector<std::unique_ptr<MissionTournSchedule>>& schedule = IState().schedule;
    if (schedule.size() >= MISSION_TOURN_SCHEDULE)
    {
        LogMsg(LOG_ERROR, "MissionCliTourn: the schedule is full");
        return 1;
    }
    auto s = std::make_unique<MissionTournSchedule>();
    s->key = m->key;
    s->value = m->value;
    s->category = m->category;
    // The message holds up to 64 characters, but the limit passed for the stored name is 32.
    StrCopy(s->name, m->name, 32);
    schedule.push_back(std::move(s));
    FrameBroadcastMsg(MISSION_MSG_TOURN_SCHEDULE, 0, 0);
    MissionCliTournUpdate();
    return 1;
}

int MissionCliRecvTournScheduleRemove(const void* msg, void*)
{
    const MsgScheduleRemove* m = (const MsgScheduleRemove*)msg;
    IScheduleRemove(m->key, m->subKey);
    return 1;
}

int MissionCliRecvTournScheduleChange(const void* msg, void*)
{
    const MsgSchedule* m = (const MsgSchedule*)msg;
    for (auto& s : IState().schedule)
    {
        // The first entry with the key is changed in place; an unknown key is ignored without a
        // log line.
        if (s->key != m->key)
            continue;
        s->value = m->value;
        s->category = m->category;
        StrCopy(s->name, m->name, 32);
        FrameBroadcastMsg(MISSION_MSG_TOURN_SCHEDULE, 0, 0);
        MissionCliTournUpdate();
        return 1;
    }
    return 1;
}

int MissionCliRecvTournEntrant(const void* msg, void*)
{
    const MsgEntrant* m = (const MsgEntrant*)msg;
    std::vector<std::unique_ptr<MissionTournEntrant>>& pending = IState().pendingEntrants;
    // The queue grows until a bracket message takes it, so this limit bounds it if none comes.
    if (pending.size() >= MISSION_TOURN_ENTRANTS)
    {
        LogMsg(LOG_ERROR, "MissionCliTourn: too many queued entrants");
        return 1;
    }
    auto e = std::make_unique<MissionTournEntrant>();
    *e = {};
    e->id = m->entrant;
    StrCopy(e->name, m->name, 32);
    StrCopy(e->tag, m->tag, 5);
    // The field is two bytes wide, so 0xffff is its largest value and becomes 0xffffffff; 0xfffe
    // and below stay as they are.
    e->value4 = m->f[0] > 0xfffe ? 0xffffffff : m->f[0];
    // Fields 5 to 19 in stored order: 5-8, 10, 9, 11-14, 16, 15, 17-19.
    static const uint8_t order[15] = {1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 12, 11, 13, 14, 15};
    // f[k] holds field k + 4, so order[4] = 6 puts field 10 in values[4] and order[5] = 5 puts
    // field 9 in values[5].
    for (unsigned i = 0; i < 15; ++i)
        e->values[i] = m->f[order[i]];
    e->value20 = m->f[16];
    pending.push_back(std::move(e));
    return 1;
}

int MissionCliRecvTournBracket(const void* msg, void*)
{
    const MsgBracket* m = (const MsgBracket*)msg;
    MissionTournState& state = IState();
    MissionTourn* t = IBack(m->index);
    if (!t || m->bracket >= MISSION_TOURN_BRACKETS)
    {
        if (t)
            LogMsg(LOG_ERROR, "MissionCliTournBracket (tournament %u): bracket %u out of range", m->index,
                   m->bracket);
        // The queued entrants belong to this bracket message, so they are dropped with it; kept,
        // they would end up in the next bracket.
        state.pendingEntrants.clear();
        return 1;
    }
    if (t->brackets.size() <= m->bracket)
        t->brackets.resize(m->bracket + 1);
    if (!t->brackets[m->bracket])
        t->brackets[m->bracket] = std::make_unique<MissionTournBracket>();
    MissionTournBracket& b = *t->brackets[m->bracket];
    // Stamped on arrival as well as on sending, so the throttle in MissionCliTournRequestBracket
    // also counts from the last answer.
    b.requestMs = TimeGetMs();
    b.value = m->value;
    // Takes over the queued entrants and destroys the bracket's earlier ones. The clear after it
    // is needed because a moved-from vector has no guaranteed contents.
    b.entrants = std::move(state.pendingEntrants);
    state.pendingEntrants.clear();
    // Positions start at 1, while the slot that MissionCliTournGetEntrant takes starts at 0.
    for (size_t i = 0; i < b.entrants.size(); ++i)
        b.entrants[i]->position = (uint32_t)i + 1;
    const uint32_t payload[2] = {m->index, m->bracket};
    FrameBroadcastMsg(MISSION_MSG_TOURN_BRACKET, (uintptr_t)payload, 0);
    return 1;
}

// ---- Accessors --------------------------------------------------------------------------------

const MissionTourn* MissionCliTournGetItem(uint32_t index)
{
    const MissionTournTable& front = *IState().front;
    return index < front.slots.size() ? front.slots[index].get() : nullptr;
}

// The caller starts the iterator at 0. With slots A, null, B the first call returns A and leaves
// 1, the second returns B and leaves 3, and the third returns null.
const MissionTourn* MissionCliTournEnum(uint32_t* iterator)
{
    const MissionTournTable& front = *IState().front;
    while (*iterator < front.slots.size())
    {
        const MissionTourn* t = front.slots[(*iterator)++].get();
        if (t)
            return t;
    }
    return nullptr;
}

uint32_t MissionCliTournGetCount()
{
    // The number of live tournaments, which can be lower than the number of slots because of the
    // gaps.
    return IState().front->liveCount;
}

uint32_t MissionCliTournIsFlagged(uint32_t key)
{
    const MissionTournSchedule* s = IScheduleFind(key);
    // Returns the value of the schedule entry, so 0 can mean either no entry or an entry whose
    // value is 0.
    return s ? s->value : 0;
}

const MissionTournEntrant* MissionCliTournGetEntrant(uint32_t index, uint32_t bracket, uint32_t slot)
{
    const MissionTourn* t = MissionCliTournGetItem(index);
    if (!t || bracket >= t->brackets.size() || !t->brackets[bracket] ||
        slot >= t->brackets[bracket]->entrants.size())
        return nullptr;
    return t->brackets[bracket]->entrants[slot].get();
}

uint32_t MissionCliTournGetEntrantCount(uint32_t index, uint32_t bracket)
{
    const MissionTourn* t = MissionCliTournGetItem(index);
    if (!t || bracket >= t->brackets.size() || !t->brackets[bracket])
        return 0;
    return (uint32_t)t->brackets[bracket]->entrants.size();
}

int MissionCliTournIsBatching()
{
    return IBatching(IState());
}

MissionTournRequest MissionCliTournRequestBracket(uint32_t index, uint32_t bracket, uint32_t* elapsedMs)
{
    if (elapsedMs)
        *elapsedMs = 0;
    const MissionTourn* t = MissionCliTournGetItem(index);
    if (!t)
        return MISSION_TOURN_REQUEST_NO_TOURNAMENT;
    uint32_t value = 0;
    const uint32_t now = TimeGetMs();
    if (bracket < t->brackets.size() && t->brackets[bracket])
    {
        // The tournament is const, but a unique_ptr does not pass that on to what it points at, so
        // the request time can be written through it.
        MissionTournBracket& b = *t->brackets[bracket];
        value = b.value;
        if (b.requestMs)
        {
            // Unsigned subtraction stays right when the millisecond clock wraps: now = 5 and
            // requestMs = 0xFFFFFFFB give 10.
            const uint32_t d = now - b.requestMs;
            if (d < MISSION_TOURN_THROTTLE_MS)
            {
                if (elapsedMs)
                    *elapsedMs = d;
                return MISSION_TOURN_REQUEST_THROTTLED;
            }
            // Up to this age the request carries the value stored with the bracket; from here on,
            // or for a bracket not stored yet, it carries 0.
            if (d >= MISSION_TOURN_STALE_MS)
                value = 0;
        }
        b.requestMs = now;
    }
    const uint32_t msg[4] = {150, index, bracket, value};
    MissionCliSend(msg, sizeof(msg));
    return MISSION_TOURN_REQUEST_SENT;
}

void MissionCliTournUpdate()
{
    MissionTournState& state = IState();
    // During a batch the schedule is only partly filled and does not match the front table, so the
    // choice waits for the batch end.
    if (IBatching(state) || !state.front->liveCount)
        return;
    const uint32_t missionType = MissionCliMissionType(MissionCliGetContext()->mission);
    if (missionType != 4 && missionType != 15)
        return;
    uint32_t best = 0xffffffff;
    const uint16_t* bestText = nullptr;
    uint32_t bestKind = 0, bestIndex = 0;
    const uint32_t now = TimeGetUnixTime();
    for (const auto& slot : state.front->slots)
    {
        const MissionTourn* t = slot.get();
        if (!t)
            continue;
        const MissionTournSchedule* s = IScheduleFind(t->index);
        if (!s || t->nameTextId >= TEXTSTRS)
            continue;
        // Kind 1 is tied to mission type 4 and kind 0 to type 15; other kinds pass in both.
        if ((t->kind == 1 && missionType != 4) || (t->kind == 0 && missionType != 15))
            continue;
        // The sum is made in 64 bits so that it cannot wrap, and a start in the past counts as 0
        // seconds. The cap of 0xfffffffe stays below the initial `best`, so even the farthest
        // start can be chosen.
        const int64_t left = (int64_t)t->startTime + t->timeOffset - (int64_t)now;
        const uint32_t seconds = left > 0 ? (uint32_t)std::min<int64_t>(left, 0xfffffffe) : 0;
        // An equal time does not replace the earlier slot. The mask 0x1fd2 admits the categories
        // 1, 4 and 6 to 12; the test against 32 comes first because a shift that wide is
        // undefined.
        if (seconds >= best || s->category >= 32 || !((0x1fd2u >> s->category) & 1))
            continue;
        const uint16_t* text = nullptr;
        uint32_t kind = 4;
        if (t->state == 2)
        {
            uint32_t id;
            // Category 1 is tested before the party, so it keeps kind 4 whatever state the party
            // is in.
            if (s->category == 1)
                id = 63053;
            else if (s_party && s_party->isInMatch())
            {
                id = 59885;
                // Kind 6 needs a party that is waiting and a player who leads it; in a match
                // otherwise the kind stays 4.
                kind = s_party->isWaiting() && s_party->isLeader() ? 6 : 4;
            }
            else
            {
                id = 61782;
                kind = 5;
            }
            TArray<uint16_t> name;
            TextEncodeIntoNoArgs(&name, t->nameTextId);
            // The arguments are pairs of a parameter code and its value, closed by 0. The name was
            // encoded first because it goes in as a coded text, and its array must live until the
            // call returns.
            text = TextEncodeStringArgs(id, TEXT_PARAM_NUMBER_FIRST, t->number1, TEXT_PARAM_NUMBER_FIRST + 1,
                                        t->number2, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                                        TEXT_PARAM_LITERAL_FIRST + 1, s->name, TEXT_PARAM_CODED_FIRST + 2,
                                        ConstTournamentGetFormatText(t->format, t->number1, t->number2), 0);
        }
        else if (t->state == 3)
        {
            TArray<uint16_t> name;
            TextEncodeIntoNoArgs(&name, t->nameTextId);
            text = TextEncodeStringArgs(59901, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                                        ConstTournamentGetFormatText(t->format, t->number1, t->number2),
                                        TEXT_PARAM_NUMBER_FIRST, t->number1, TEXT_PARAM_NUMBER_FIRST + 1, t->number2, 0);
        }
        else if (t->state == 1)
        {
            TArray<uint16_t> name;
            TextEncodeIntoNoArgs(&name, t->nameTextId);
            text = TextEncodeStringArgs(59884, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
        }
        // States other than 1, 2 and 3 give no text. `best` is updated after this test, so such a
        // tournament does not shut out a later start that has one.
        if (!text)
            continue;
        best = seconds;
        bestText = text;
        bestKind = kind;
        bestIndex = t->index;
    }
    if (bestText)
    {
        const MissionTournNotice notice = {bestText, bestKind, bestIndex, best};
        FrameBroadcastMsg(MISSION_MSG_TOURN_NOTICE, (uintptr_t)&notice, 0);
        state.flags |= MISSION_TOURN_NOTICE_SHOWN;
    }
    else if (state.flags & MISSION_TOURN_NOTICE_SHOWN)
    {
        // An empty notice takes back the one shown before. Clearing the flag afterwards keeps
        // later updates from sending it again.
        const MissionTournNotice notice = {};
        FrameBroadcastMsg(MISSION_MSG_TOURN_NOTICE, (uintptr_t)&notice, 0);
        state.flags &= ~MISSION_TOURN_NOTICE_SHOWN;
    }
}
