// Skill bars (hot keys, adrenaline, recharge, pending uses) and the player's skill inventory.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/MdlCluster.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Empty until CharCliSetPartyMemberProc installs it; CharCliSkillCanTarget refuses target type 6
// while it is.
CharCliPartyMemberProc s_partyMember;

CharCliTables& ISkTables()
{
    return CharCliGetContext()->tables;
}

// Binary search, so the bars must stay sorted by agent. The result points into the vector:
// IBarInsert and CharCliSkillRelease move its elements, so don't keep the pointer across either of
// them. Null means the agent has no bar.
CharHotKeyState* IBar(uint32_t agent)
{
    std::vector<CharHotKeyState>& bars = ISkTables().hotKeys;
    auto at = std::lower_bound(bars.begin(), bars.end(), agent,
                               [](const CharHotKeyState& s, uint32_t a) { return s.agent < a; });
    return at != bars.end() && at->agent == agent ? &*at : nullptr;
}

// Inserts at the lower bound to keep the order IBar searches by. It does not look for an existing
// entry, so call it only after IBar has returned null, or the agent would get two bars. The new
// bar starts with CHAR_SKILL_HOTKEYS as its active key, which means none.
CharHotKeyState* IBarInsert(uint32_t agent)
{
    std::vector<CharHotKeyState>& bars = ISkTables().hotKeys;
    auto at = std::lower_bound(bars.begin(), bars.end(), agent,
                               [](const CharHotKeyState& s, uint32_t a) { return s.agent < a; });
    at = bars.insert(at, CharHotKeyState{agent, {}, 0, {}, CHAR_SKILL_HOTKEYS});
    return &*at;
}

// The bar of an accessor: agent 0 only while the client flag CHAR_CLIENT_FLAG_SYNTH is set.
const CharHotKeyState* IBarRead(uint32_t agent, unsigned hotKey)
{
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    ASSERT_TEXT(agent || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH),
                "agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)");
    // Can still be null, since an agent without a bar passes both asserts; each accessor supplies
    // its own empty answer.
    return IBar(agent);
}

// Returns the first key that matches both values, or -1. The copy number is needed because one
// skill can sit on several keys.
int IKeyOf(const CharHotKeyState* bar, uint32_t skill, uint32_t copy)
{
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        if (bar->hotKey[k].skill == skill && bar->hotKey[k].copy == copy)
            return (int)k;
    return -1;
}

// The words are passed by address from this stack frame, so a receiver that needs them later has
// to copy them. At most eight words fit; those not given read as 0.
void ISkBroadcast(uint32_t msg, std::initializer_list<uint32_t> words)
{
    uint32_t payload[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
}

// Lets a float travel in a payload of 32-bit words without converting its value: 25.0f becomes
// 0x41C80000, not 25.
uint32_t IFloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// A deadline from now: never 0 or 0xFFFFFFFF, which mean ready and disabled.
uint32_t IDeadline(uint32_t durationMs)
{
    // The sum may wrap past 2^32, which CharCliHotKeyGetRecharge allows for. With the clock at
    // 0xFFFFFFF0 and a duration of 15 the sum is 0xFFFFFFFF, so the loop steps over it and over 0
    // and returns 1, two milliseconds late.
    uint32_t due = TimeGetMs() + durationMs;
    while (due == 0 || due == 0xFFFFFFFF)
        ++due;
    return due;
}

bool IOnGameMap()
{
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Counts overlapping uses of one skill copy, and broadcasts only when the first is added; message
// 227 undoes one count at a time. The key holds the skill above bit 16 and the copy below it, so
// skill 5 copy 2 gives 0x00050002. Copies must stay below 65536 for keys to be distinct, and the
// list stays sorted by key for the search.
void IPendingAdd(uint32_t agent, CharHotKeyState* bar, uint32_t skill, uint32_t copy)
{
    const uint32_t key = (skill << 16) + copy;
    auto at = std::lower_bound(bar->pending.begin(), bar->pending.end(), key,
                               [](const CharPendingUse& p, uint32_t k) { return p.key < k; });
    if (at != bar->pending.end() && at->key == key)
    {
        ++at->refCount;
        return;
    }
    bar->pending.insert(at, {key, 1});
    ISkBroadcast(CHAR_MSG_SKILL_PENDING, {agent, skill, copy, 1});
}

// Second half of message 207: makes the gained adrenaline visible by copying it into
// shownAdrenaline. Each run takes one agent off the front of the queue, matching the one callback
// queued per entry. The bar may have been released in the meantime, hence the lookup by agent
// instead of a stored pointer.
void IAdrenalineDeferred()
{
    std::vector<uint32_t>& queue = ISkTables().adrenalineUpdates;
    ASSERT_TEXT(!queue.empty(), "context->skillAdrenalineUpdateArray.Count()");
    const uint32_t agent = queue.front();
    queue.erase(queue.begin());
    if (CharHotKeyState* bar = IBar(agent))
    {
        for (CharHotKey& key : bar->hotKey)
            key.shownAdrenaline = key.adrenaline;
        ISkBroadcast(CHAR_MSG_ADRENALINE, {agent});
    }
}

// Broadcasts only if a nonzero value was on show, so the old value has to be read before both
// fields are cleared.
void IClearAdrenaline(uint32_t agent, CharHotKey& key)
{
    const bool shown = key.shownAdrenaline != 0;
    key.adrenaline = key.shownAdrenaline = 0;
    if (shown)
        ISkBroadcast(CHAR_MSG_ADRENALINE, {agent});
}

// One layout for many messages, so the field names hold only for some ids. Message 100 has the hot
// key in skill and the disabled flag in copy, 101 the mask in skill, 207 the amount in skill, and
// 217 the hot key, skill and copy in skill, copy and a.
struct CharMsgSkillKey
{
    uint32_t id, agent, skill, copy, a, b;
};

// Changes an existing bar and never creates one: until ICharRecvSkillBarLoad has made a bar for
// the agent, its messages are dropped and still answered with 1.
int ICharRecvSkillBar(const void* msg, void*)
{
    const CharMsgSkillKey* m = (const CharMsgSkillKey*)msg;
    const uint32_t agent = m->agent;
    if (m->id == 218)
        return 0; // handled apart
    CharHotKeyState* bar = IBar(agent);
    if (!bar)
        return 1;
    switch (m->id)
    {
    case 100:
    {
        const uint32_t hotKey = m->skill, disabled = m->copy;
        // The index comes from the message and is used as a shift count below, so it is checked
        // first.
        if (hotKey >= CHAR_SKILL_HOTKEYS)
        {
            LogMsg(2, "SkillDisable (agent %u): hot key %u out of range", agent, hotKey);
            break;
        }
        if (disabled)
            bar->disabledMask |= 1u << hotKey;
        else
            bar->disabledMask &= ~(1u << hotKey);
        ISkBroadcast(CHAR_MSG_HOTKEY_DISABLED, {agent, hotKey, disabled});
        break;
    }
    case 101:
    {
        // Only keys whose bit differs are broadcast. From old 0101 to mask 0110 the XOR is 0011:
        // key 0 is reported enabled, key 1 disabled, and key 2 stays silent. The new mask is
        // stored before the loop, so a receiver that queries the bar gets the new state.
        const uint32_t mask = m->skill & 0xFF, old = bar->disabledMask;
        bar->disabledMask = mask;
        for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
            if (((old ^ mask) >> k) & 1)
                ISkBroadcast(CHAR_MSG_HOTKEY_DISABLED, {agent, k, (mask >> k) & 1});
        break;
    }
    case 104:
    {
        const int k = IKeyOf(bar, m->skill, m->copy);
        if (k < 0 || (uint32_t)k == bar->activeHotKey)
            break; // no key holds it: nothing to show
        // CHAR_SKILL_HOTKEYS stands for no active key and would index past the array. The off
        // message for the old key goes out before the on message for the new one.
        if (bar->activeHotKey < CHAR_SKILL_HOTKEYS)
        {
            const CharHotKey& old = bar->hotKey[bar->activeHotKey];
            ISkBroadcast(CHAR_MSG_SKILL_ACTIVE, {agent, old.skill, old.copy, 0});
        }
        bar->activeHotKey = (uint32_t)k;
        ISkBroadcast(CHAR_MSG_SKILL_ACTIVE, {agent, m->skill, m->copy, 1});
        break;
    }
    case 105:
        if (bar->activeHotKey < CHAR_SKILL_HOTKEYS)
        {
            const CharHotKey& old = bar->hotKey[bar->activeHotKey];
            // The reference is to the key itself, so its skill and copy stay readable after the
            // active index is reset.
            bar->activeHotKey = CHAR_SKILL_HOTKEYS;
            ISkBroadcast(CHAR_MSG_SKILL_ACTIVE, {agent, old.skill, old.copy, 0});
        }
        break;
    case 207:
    {
        const uint32_t amount = m->skill;
        bool qualified = false;
        for (CharHotKey& key : bar->hotKey)
        {
            // Empty keys and keys with any deadline gain nothing. Passing time does not clear
            // rechargeEnd, so a key whose deadline is over still counts as recharging until a
            // message zeroes the field or the key is rewritten.
            if (key.rechargeEnd || !key.skill)
                continue;
            const ConstSkillData* row = key.skill < SKILLS ? ConstSkillGetData(key.skill) : nullptr;
            if (!row || !row->adrenaline)
                continue;
            // Capped at the skill's cost: with a cost of 100, a key at 90 that gains 25 stops at
            // 100. Only adrenaline rises here; shownAdrenaline follows in IAdrenalineDeferred.
            key.adrenaline = std::min<uint32_t>(row->adrenaline, key.adrenaline + amount);
            qualified = true;
        }
        if (!qualified)
            break;
        const uint32_t payload[2] = {agent, IFloatBits(25.0f)};
        FrameBroadcastMsg(CHAR_MSG_ADRENALINE_GAIN, (uintptr_t)payload, 0);
        // The entry must be queued along with its callback, one for one, because
        // IAdrenalineDeferred asserts that the queue is not empty.
        ISkTables().adrenalineUpdates.push_back(agent);
        CharCliQueueCallback(IAdrenalineDeferred);
        break;
    }
    case 208:
        for (CharHotKey& key : bar->hotKey)
            key.adrenaline = key.shownAdrenaline = 0;
        ISkBroadcast(CHAR_MSG_ADRENALINE, {agent});
        break;
    case 209:
    case 210:
    {
        // Empty keys hold skill 0, so a message with skill 0 could match one of them in IKeyOf.
        if (!m->skill)
        {
            LogMsg(2, "SkillAdrenaline (agent %u): skill 0", agent);
            break;
        }
        if (m->id == 209)
        {
            const int k = IKeyOf(bar, m->skill, m->copy);
            if (k < 0)
                break;
            bar->hotKey[k].adrenaline = bar->hotKey[k].shownAdrenaline = m->a;
        }
        else
            for (CharHotKey& key : bar->hotKey)
            {
                if (!key.skill)
                    continue;
                if (key.skill == m->skill && key.copy == m->copy)
                    key.adrenaline = key.shownAdrenaline = 0;
                else
                {
                    // The comparison keeps the unsigned subtraction from wrapping: 60 becomes 35,
                    // while 10 becomes 0 and not a number near 2^32. Both fields are lowered
                    // separately because the shown value may still lag behind a gain.
                    key.adrenaline = key.adrenaline > 25 ? key.adrenaline - 25 : 0;
                    key.shownAdrenaline = key.shownAdrenaline > 25 ? key.shownAdrenaline - 25 : 0;
                }
            }
        ISkBroadcast(CHAR_MSG_ADRENALINE, {agent});
        break;
    }
    case 217:
    {
        const uint32_t hotKey = m->skill, skill = m->copy, copy = m->a;
        if (hotKey >= CHAR_SKILL_HOTKEYS)
        {
            LogMsg(2, "SkillSet (agent %u): hot key %u out of range", agent, hotKey);
            break;
        }
        // Rewrites the whole key, so adrenaline and recharge of the previous skill are lost. The
        // key's bit in disabledMask is left as it was.
        bar->hotKey[hotKey] = CharHotKey{0, 0, 0, skill, copy};
        if (IOnGameMap())
            CharCliSkillPreloadEffects(skill);
        ISkBroadcast(CHAR_MSG_SKILLBAR, {agent});
        break;
    }
    case 227:
    {
        // Same packing as in IPendingAdd. A skill copy used twice needs two of these messages
        // before its entry goes; it is erased before the broadcast, so CharCliHotKeyIsPending
        // already answers 0 to receivers.
        const uint32_t key = (m->skill << 16) + m->copy;
        auto at = std::lower_bound(bar->pending.begin(), bar->pending.end(), key,
                                   [](const CharPendingUse& p, uint32_t k) { return p.key < k; });
        if (at == bar->pending.end() || at->key != key)
        {
            LogMsg(2, "Pending skill %u copy %d not found", m->skill, (int)m->copy);
            break;
        }
        if (--at->refCount == 0)
        {
            bar->pending.erase(at);
            ISkBroadcast(CHAR_MSG_SKILL_PENDING, {agent, m->skill, m->copy, 0});
        }
        break;
    }
    case 228:
        // CharCliSkillUseHotKey records a use locally before it sends it. Adding the controlled
        // agent's use again here would leave a count that one message 227 could not clear.
        if (agent != CharCliAgentGetControlled())
            IPendingAdd(agent, bar, m->skill, m->copy);
        break;
    case 229:
    case 230:
    case 231:
    case 232:
    {
        const int k = IKeyOf(bar, m->skill, m->copy);
        if (k < 0)
            break;
        CharHotKey& key = bar->hotKey[k];
        if (m->id == 230)
        {
            key.rechargeEnd = 0;
            break;
        }
        if (m->id == 229)
        {
            IClearAdrenaline(agent, key);
            const uint32_t seconds = m->a;
            // Zero seconds must store 0, meaning ready. IDeadline would turn a duration of 0 into
            // a nonzero deadline, and the key would go on counting as recharging.
            key.rechargeEnd = seconds ? IDeadline(seconds * 1000) : 0;
            ISkBroadcast(CHAR_MSG_SKILL_RECHARGE,
                       {agent, m->skill, m->copy, IFloatBits((float)seconds), IFloatBits((float)seconds)});
        }
        else if (m->id == 231)
        {
            IClearAdrenaline(agent, key);
            // Marks a recharge with no end: CharCliHotKeyGetRecharge answers 0x7FFFFFFF for it,
            // and the broadcast carries infinity for both times.
            key.rechargeEnd = 0xFFFFFFFF;
            const uint32_t inf = IFloatBits(std::numeric_limits<float>::infinity());
            ISkBroadcast(CHAR_MSG_SKILL_RECHARGE, {agent, m->skill, m->copy, inf, inf});
        }
        else
        {
            float remaining;
            // The field holds the raw bits of a float, so they are copied and not converted.
            memcpy(&remaining, &m->b, 4);
            // The remainder comes from the server: a negative, huge or not-a-number value is refused.
            if (!(remaining >= 0.0f && remaining <= 86400.0f))
            {
                LogMsg(2, "SkillRecharge (agent %u): remaining %f out of range", agent, (double)remaining);
                break;
            }
            // A remainder of 1.5 seconds becomes 1500 ms. The upper limit above gives 86,400,000
            // ms, which fits a 32-bit long, so lround cannot overflow. Unlike messages 229 and
            // 231, this one leaves adrenaline alone.
            key.rechargeEnd = remaining != 0.0f ? IDeadline((uint32_t)std::lround(remaining * 1000.0f)) : 0;
            ISkBroadcast(CHAR_MSG_SKILL_RECHARGE, {agent, m->skill, m->copy, m->b, IFloatBits((float)m->a)});
        }
        break;
    }
    default: break;
    }
    return 1;
}

// Replaces all keys of a bar. With reset set, a missing bar is created and every key starts fresh.
// Without it, a message for an unknown agent is ignored, and skills already on the bar keep their
// adrenaline and recharge.
int ICharRecvSkillBarLoad(const void* msg, void*)
{
    struct Rec
    {
        // Both arrays have a fixed size, so copyCount and reset stay at the same offset however
        // many skills are counted.
        uint32_t id, agent, skillCount, skills[8], copyCount, copies[8], reset;
    };
    const Rec* m = (const Rec*)msg;
    CharHotKeyState* bar = IBar(m->agent);
    const bool existed = bar != nullptr;
    if (!bar)
    {
        if (!m->reset)
            return 1;
        // Checked only before an insertion, as this is the one place that creates bars.
        if (m->agent >= CHAR_AGENT_LIMIT)
        {
            LogMsg(2, "SkillBarLoad (agent %u): agent id out of range", m->agent);
            return 1;
        }
        bar = IBarInsert(m->agent);
    }
    CharHotKey old[CHAR_SKILL_HOTKEYS];
    const bool keep = existed && !m->reset;
    if (keep)
    {
        // Saved before the bar is zeroed below, and sorted by skill and then copy, the order the
        // binary search further down relies on.
        memcpy(old, bar->hotKey, sizeof(old));
        std::sort(old, old + CHAR_SKILL_HOTKEYS, [](const CharHotKey& a, const CharHotKey& b)
                  { return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy; });
    }
    // The active key and the disabled bits go by key position, so they are reset even when key
    // state is kept. Pending uses go by skill and copy and survive.
    bar->activeHotKey = CHAR_SKILL_HOTKEYS;
    bar->disabledMask = 0;
    memset(bar->hotKey, 0, sizeof(bar->hotKey));
    // A key needs both a skill and a copy number, so the shorter list decides: 8 skills with 6
    // copies fill six keys, and the rest stay empty.
    const unsigned count = std::min<unsigned>(std::min(m->skillCount, m->copyCount), CHAR_SKILL_HOTKEYS);
    for (unsigned i = 0; i < count; ++i)
    {
        CharHotKey& key = bar->hotKey[i];
        key.skill = m->skills[i];
        key.copy = m->copies[i];
        if (keep)
        {
            // Looks up by skill and copy, not by position: if a skill moves from key 2 to key 5,
            // its adrenaline and recharge move with it.
            const CharHotKey* found = std::lower_bound(old, old + CHAR_SKILL_HOTKEYS, key,
                                                       [](const CharHotKey& a, const CharHotKey& b)
                                                       { return a.skill != b.skill ? a.skill < b.skill : a.copy < b.copy; });
            if (found != old + CHAR_SKILL_HOTKEYS && found->skill == key.skill && found->copy == key.copy)
                key = *found;
        }
        if (IOnGameMap())
            CharCliSkillPreloadEffects(key.skill);
    }
    ISkBroadcast(CHAR_MSG_SKILLBAR, {m->agent});
    return 1;
}

// ---- Skill inventory ----

bool IOwned(uint32_t skill)
{
    // One bit per skill: skill 70 is bit 6 of word 2. Skills beyond the last word are not owned,
    // so the vector may be shorter than the skill range.
    const std::vector<uint32_t>& bits = ISkTables().skills.owned;
    return skill / 32 < bits.size() && ((bits[skill / 32] >> (skill % 32)) & 1);
}

void IOwnedSet(uint32_t skill, bool on)
{
    std::vector<uint32_t>& bits = ISkTables().skills.owned;
    if (on)
    {
        if (bits.size() <= skill / 32)
            bits.resize(skill / 32 + 1, 0);
        bits[skill / 32] |= 1u << (skill % 32);
        return;
    }
    if (skill / 32 < bits.size())
        bits[skill / 32] &= ~(1u << (skill % 32));
    // Keeps the last word nonzero or the vector empty, so its length does not depend on which
    // skills were once owned.
    while (!bits.empty() && !bits.back())
        bits.pop_back();
}

// The list is sorted by skill. If nothing is found, the iterator is the place to insert at. An
// owned skill without an entry has one copy, so callers read a miss as 1. Any insertion or erasure
// in the list makes the iterator unusable.
std::vector<std::pair<uint32_t, uint32_t>>::iterator ICountAt(uint32_t skill, bool* found)
{
    auto& counts = ISkTables().skills.counts;
    auto at = std::lower_bound(counts.begin(), counts.end(), skill,
                               [](const std::pair<uint32_t, uint32_t>& e, uint32_t s) { return e.first < s; });
    *found = at != counts.end() && at->first == skill;
    return at;
}

void ICountSet(uint32_t skill, uint32_t copies)
{
    bool found = false;
    auto at = ICountAt(skill, &found);
    if (found)
        at->second = copies;
    else
        ISkTables().skills.counts.insert(at, {skill, copies});
}

void ICountDrop(uint32_t skill)
{
    bool found = false;
    auto at = ICountAt(skill, &found);
    if (found)
        ISkTables().skills.counts.erase(at);
}

// The fields change meaning with the id: skill and copies for 220 and 221, target, source and
// source copy for 214. For 223, a goes out in the skill bar broadcast and b is the preference
// value.
struct CharMsgSkillInv
{
    uint32_t id, a, b, c;
};

int ICharRecvSkillInventory(const void* msg, void*)
{
    const CharMsgSkillInv* m = (const CharMsgSkillInv*)msg;
    CharSkillInventory& inv = ISkTables().skills;
    // Only these three ids carry a skill in a; the others use it for something else or not at all.
    if ((m->id >= 220 && m->id <= 222) && (!m->a || m->a >= SKILLS))
    {
        LogMsg(2, "SkillInventory (skill %u): skill out of range", m->a);
        return 1;
    }
    // Each copy of a skill can sit on a key of its own: more copies than the skill bar has keys
    // are refused, which also bounds the broadcasts of a removal.
    if ((m->id == 220 || m->id == 221) && m->b > CHAR_SKILL_COPIES_MAX)
    {
        LogMsg(2, "SkillInventory (skill %u, copies %u): more copies than keys", m->a, m->b);
        return 1;
    }
    switch (m->id)
    {
    case 213: FrameBroadcastMsg(CHAR_MSG_SKILL_CAPTURE, 0, 0); break;
    case 220:
        // With 0 copies the copy index broadcast below would wrap to 0xFFFFFFFF.
        if (!m->b)
        {
            LogMsg(2, "SkillAdd (skill %u): 0 copies", m->a);
            break;
        }
        IOwnedSet(m->a, true);
        ICountSet(m->a, m->b);
        // Copies are numbered from 0, so when three are owned the newest is copy 2.
        ISkBroadcast(CHAR_MSG_SKILL_COPY_ADDED, {m->a, m->b - 1, 0xFFFFFFFF});
        break;
    case 221:
        if (m->b == 0)
        {
            IOwnedSet(m->a, false);
            ICountDrop(m->a);
        }
        else if (m->b == 1)
        {
            // A single copy is expressed by the owned bit alone, so its entry is dropped.
            IOwnedSet(m->a, true);
            ICountDrop(m->a);
        }
        else
        {
            IOwnedSet(m->a, true);
            ICountSet(m->a, m->b);
        }
        break;
    case 222:
    {
        IOwnedSet(m->a, false);
        bool found = false;
        auto at = ICountAt(m->a, &found);
        // Read before ICountDrop, which erases the entry the iterator points to.
        const uint32_t copies = found ? at->second : 1;
        ICountDrop(m->a);
        // Goes from the highest copy down: three copies send 2, 1, 0. Testing before the decrement
        // ends the loop at 0 without the unsigned counter wrapping into another pass.
        for (uint32_t i = copies; i-- > 0;)
            ISkBroadcast(CHAR_MSG_SKILL_COPY_REMOVED, {m->a, i});
        break;
    }
    case 223:
    {
        // The server's value goes through the preference's own range rule (never its assertion).
        // A save is scheduled on the event layer's clock: without an event context (tools and
        // tests) the values change in memory only.
        const int save = PropGetSlot(PROP_SLOT_EVENT) ? 1 : 0;
        PrefSetValueRaw(34, m->b, save);
        PrefSetValueRaw(35, 20, save);
        for (unsigned flag = 73; flag <= 77; ++flag)
            PrefSetFlagRaw(flag, 1, save);
        FrameBroadcastMsg(CHAR_MSG_SKILL_PREF, m->b, 0);
        ISkBroadcast(CHAR_MSG_SKILLBAR, {m->a});
        break;
    }
    case 225:
    {
        // The payload points straight at the lists, so they may be cleared only after the
        // broadcast, and a receiver has to copy what it keeps. The words are pointer-sized, which
        // ISkBroadcast could not carry.
        const uintptr_t payload[5] = {m->a, inv.unlockLists[0].size(), (uintptr_t)inv.unlockLists[0].data(),
                                      inv.unlockLists[1].size(), (uintptr_t)inv.unlockLists[1].data()};
        FrameBroadcastMsg(CHAR_MSG_SKILL_UNLOCK_LISTS, (uintptr_t)payload, 0);
        inv.unlockLists[0].clear();
        inv.unlockLists[1].clear();
        break;
    }
    default: break;
    }
    return 1;
}

int ICharRecvSkillWords(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, count, words[128];
    };
    const Rec* m = (const Rec*)msg;
    CharSkillInventory& inv = ISkTables().skills;
    // Either message replaces its whole set. Only the owned set, id 219, is tidied and announced
    // below.
    std::vector<uint32_t>& bits = m->id == 219 ? inv.owned : inv.second;
    bits.assign(m->words, m->words + m->count);
    if (m->id == 219)
    {
        // Skill 0 is no skill: a set bit 0 from the server is dropped.
        if (!bits.empty() && (bits[0] & 1))
        {
            LogMsg(2, "SkillsOwned: skill 0 set");
            // Done before the trimming, since dropping bit 0 can leave a zero word: a message with
            // the single word 1 ends as an empty set.
            bits[0] &= ~1u;
        }
        while (!bits.empty() && !bits.back())
            bits.pop_back();
        FrameBroadcastMsg(CHAR_MSG_SKILLS_OWNED, 0, 0);
    }
    return 1;
}

// Appends, so a list can arrive in several messages; it grows until message 225 hands both lists
// out and clears them.
int ICharRecvUnlockList(const void* msg, void*)
{
    struct Rec
    {
        uint32_t id, list, count, ids[16];
    };
    const Rec* m = (const Rec*)msg;
    std::vector<uint32_t>& list = ISkTables().skills.unlockLists[m->list ? 1 : 0];
    list.insert(list.end(), m->ids, m->ids + m->count);
    return 1;
}

// Turns one copy of the source skill into the first copy of the target, then brings the controlled
// agent's bar into line. Everything is checked before the first change, so a refused message
// alters nothing.
int ICharRecvSkillReplace(const void* msg, void*)
{
    const CharMsgSkillInv* m = (const CharMsgSkillInv*)msg;
    const uint32_t target = m->a, source = m->b, sourceCopy = m->c;
    bool targetCounted = false;
    ICountAt(target, &targetCounted);
    bool sourceCounted = false;
    auto sourceAt = ICountAt(source, &sourceCounted);
    const uint32_t copies = sourceCounted ? sourceAt->second : 1;
    // Valid source copies run from 0 to copies - 1, and a skill without a count entry has only
    // copy 0.
    if (target == source || !target || target >= SKILLS || !source || source >= SKILLS || targetCounted ||
        !IOwned(source) || sourceCopy >= copies)
    {
        LogMsg(2, "SkillReplace (target %u, source %u, copy %u): refused", target, source, sourceCopy);
        return 1;
    }
    IOwnedSet(target, true);
    ISkBroadcast(CHAR_MSG_SKILL_COPY_ADDED, {target, 0, 0xFFFFFFFF});
    if (sourceCounted && copies >= 2)
    {
        // The iterator dates from before the checks, so counts must not gain or lose entries in
        // between; IOwnedSet touches only the bits. Three copies become two and keep their entry,
        // while two become one and lose it.
        if (--sourceAt->second < 2)
            ICountDrop(source); // one copy left: no entry
    }
    else
    {
        ICountDrop(source);
        IOwnedSet(source, false);
    }
    ISkBroadcast(CHAR_MSG_SKILL_COPY_REMOVED, {source, sourceCopy});
    const uint32_t controlled = CharCliAgentGetControlled();
    if (CharHotKeyState* bar = controlled ? IBar(controlled) : nullptr)
    {
        // Closes the gap in the numbering: when copy 1 of 0, 1 and 2 is replaced, the key with
        // copy 2 now holds copy 1. Renumbered keys keep their adrenaline and recharge, while the
        // replaced key starts from zero.
        for (CharHotKey& key : bar->hotKey)
            if (key.skill == source && key.copy == sourceCopy)
                key = CharHotKey{0, 0, 0, target, 0};
            else if (key.skill == source && key.copy > sourceCopy)
                --key.copy;
        CharCliSkillPreloadEffects(target);
        ISkBroadcast(CHAR_MSG_SKILLBAR, {controlled});
    }
    FrameBroadcastMsg(CHAR_MSG_SKILL_REPLACED, target, 0);
    return 1;
}

// A handler listed for several ids tells them apart by the id word of the message, so a new id
// needs a branch in its handler as well as a row here.
const CharRecvHandler s_charSkillRows[] = {
    {100, ICharRecvSkillBar},       {101, ICharRecvSkillBar},      {104, ICharRecvSkillBar},
    {105, ICharRecvSkillBar},       {207, ICharRecvSkillBar},      {208, ICharRecvSkillBar},
    {209, ICharRecvSkillBar},       {210, ICharRecvSkillBar},      {211, ICharRecvSkillWords},
    {213, ICharRecvSkillInventory}, {214, ICharRecvSkillReplace},  {217, ICharRecvSkillBar},
    {218, ICharRecvSkillBarLoad},   {219, ICharRecvSkillWords},    {220, ICharRecvSkillInventory},
    {221, ICharRecvSkillInventory}, {222, ICharRecvSkillInventory}, {223, ICharRecvSkillInventory},
    {224, ICharRecvUnlockList},     {225, ICharRecvSkillInventory}, {227, ICharRecvSkillBar},
    {228, ICharRecvSkillBar},       {229, ICharRecvSkillBar},      {230, ICharRecvSkillBar},
    {231, ICharRecvSkillBar},       {232, ICharRecvSkillBar},
};

// The first word is the message id. Only the words given are sent, four bytes each, and no more
// than eight fit.
void ISkillSend(std::initializer_list<uint32_t> words)
{
    uint32_t msg[8] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        msg[at++] = w;
    CharCliSend(msg, at * 4);
}

CCharacter* IControlledAlive()
{
    CCharacter* c = (CCharacter*)CharCliGetContext()->playerControlledChar;
    return c && c->IsAlive() ? c : nullptr;
}

bool IMayEditBar()
{
    return MissionCliGetMap() == MISSION_MAP_OUTPOST || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
}
} // namespace

const CharRecvHandlers g_charSkillHandlers = {s_charSkillRows, sizeof(s_charSkillRows) / sizeof(s_charSkillRows[0])};

// Moves the bars behind the erased one, so pointers from IBar go stale. Adrenaline updates still
// queued for this agent are harmless, as IAdrenalineDeferred looks the bar up again.
void CharCliSkillRelease(uint32_t agent)
{
    std::vector<CharHotKeyState>& bars = ISkTables().hotKeys;
    auto at = std::lower_bound(bars.begin(), bars.end(), agent,
                               [](const CharHotKeyState& s, uint32_t a) { return s.agent < a; });
    if (at != bars.end() && at->agent == agent)
        bars.erase(at);
}

// Does nothing for skill 0 or an id out of range, so handlers can pass on ids straight from a
// message. Effects out of range or without a model file are skipped one by one.
void CharCliSkillPreloadEffects(uint32_t skill)
{
    const ConstSkillData* row = skill && skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
    if (!row)
        return;
    for (uint32_t effect : row->effects)
    {
        if (effect >= EFFECTS)
            continue;
        const uint32_t file = ConstEffectGetModelFileId(effect);
        if (!file)
            continue;
        char16_t name[3];
        FileMakeArchivePath(file, name);
        ModelPreload(name);
    }
}

void CharCliSetPartyMemberProc(CharCliPartyMemberProc proc)
{
    s_partyMember = proc;
}

void CharCliSkillGetHotKeyState(uint32_t agent, unsigned hotKey, uint32_t* skill, uint32_t* copy)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    *skill = bar ? bar->hotKey[hotKey].skill : 0;
    *copy = bar ? bar->hotKey[hotKey].copy : 0;
}

// Reports the shown value, which trails the real one between a gain and the deferred update.
uint32_t CharCliHotKeyGetAdrenaline(uint32_t agent, unsigned hotKey)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    return bar ? bar->hotKey[hotKey].shownAdrenaline : 0;
}

uint32_t CharCliHotKeyIsDisabled(uint32_t agent, unsigned hotKey)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    return bar ? (bar->disabledMask >> hotKey) & 1 : 0;
}

uint32_t CharCliHotKeyIsPending(uint32_t agent, unsigned hotKey)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    if (!bar)
        return 0;
    // Must be packed exactly as in IPendingAdd, or no pending use would be found.
    const uint32_t key = (bar->hotKey[hotKey].skill << 16) + bar->hotKey[hotKey].copy;
    for (const CharPendingUse& p : bar->pending)
        if (p.key == key)
            return 1;
    return 0;
}

uint32_t CharCliHotKeyIsActive(uint32_t agent, unsigned hotKey)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    return bar && bar->activeHotKey == hotKey;
}

// Milliseconds left, with 0 for ready and 0x7FFFFFFF for a recharge without end. A deadline that
// has passed gives 1, not 0: the key becomes ready only when a message clears it.
uint32_t CharCliHotKeyGetRecharge(uint32_t agent, unsigned hotKey)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    if (!bar)
        return 0;
    const uint32_t end = bar->hotKey[hotKey].rechargeEnd;
    if (!end)
        return 0;
    if (end == 0xFFFFFFFF)
        return 0x7FFFFFFF;
    // Compared by signed difference: the clock wraps at 2^32.
    const int32_t left = (int32_t)(end - TimeGetMs());
    return left > 0 ? (uint32_t)left : 1;
}

// Decides from the target's current state alone; skill cost, range and recharge play no part. A
// target that no longer exists is refused.
int CharCliSkillCanTarget(uint32_t targetType, uint32_t targetAgent)
{
    ASSERT(targetAgent);
    const uint32_t controlled = CharCliAgentGetControlled();
    ASSERT(controlled);
    CCharacter* t = CharObjectFind(targetAgent);
    if (!t)
        return 0;
    const bool dead = !t->IsAlive();
    const bool self = targetAgent == controlled;
    const uint32_t allegiance = CharCliAgentGetAllegiance(targetAgent);
    const bool friendly = CharCliAllegianceIsFriendly(allegiance);
    const bool hostile = allegiance == CHAR_ALLEGIANCE_HOSTILE;
    const uint32_t* classData = CharCliAgentGetClassData(targetAgent);
    // Without class data the flags read as 0, so the target types that need a class flag refuse
    // the target.
    const uint32_t classFlags = classData ? classData[4] : 0;
    const bool player = t->IsPlayer();
    switch (targetType)
    {
    case 0: return self && !dead;
    case 1: return !dead;
    case 2: return !dead && !self;
    case 3: return friendly && !dead;
    case 4: return friendly && !dead && !self;
    case 5:
    case 16: return hostile && !dead;
    case 6:
    {
        if (!dead || self || !s_partyMember)
            return 0;
        // Players are identified by player id and others by agent id; the argument that does not
        // apply is passed as 0.
        const uint32_t playerId = player ? t->m_classId - CHAR_CLASS_PLAYER_BASE : 0;
        return s_partyMember(playerId, player ? 0 : targetAgent);
    }
    case 7:
    {
        CharPet pet;
        return CharCliPetFind(targetAgent, &pet) && pet.owner == controlled && dead;
    }
    case 8:
    case 10: return 0;
    case 9: return !dead && (classFlags & 0x200);
    case 11: return dead && !(CharCliAgentGetStatus(targetAgent) & 0x4) && (classFlags & 0x8);
    case 12: return !dead && player;
    case 13: return !dead && player && !self;
    case 14: return friendly && !dead && (classFlags & 0x100);
    case 15: return friendly && dead && !self;
    case 18: return friendly && !dead && (classFlags & 0x4000);
    case 19: return !dead && (classFlags & 0x4000);
    default:
        // Target types come from the skill table; an unknown one allows nothing.
        LogMsg(2, "SkillCanTarget: target type %u unknown", targetType);
        return 0;
    }
}

void CharCliSkillUseHotKey(uint32_t agent, unsigned hotKey, uint32_t target, uint32_t flag)
{
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    CCharacter* self = IControlledAlive();
    CharHotKeyState* bar = IBar(agent);
    // Any nonzero recharge blocks the use, including the 1 returned after a deadline has passed,
    // so the key waits for the message that clears it.
    if (!IOnGameMap() || !self || !bar || !bar->hotKey[hotKey].skill || CharCliHotKeyGetRecharge(agent, hotKey))
        return;
    const CharHotKey key = bar->hotKey[hotKey];
    const ConstSkillData* row = key.skill < SKILLS ? ConstSkillGetData(key.skill) : nullptr;
    if (!row || row->type == 0 || row->type == 17)
        return;
    if (!ConstSkillTypeKeepsMovement(row->type) && !(row->flags & SKILLFLAG_KEEPS_MOVEMENT))
        self->Stop();
    // Recorded before sending, so the key shows as pending at once. Message 227 takes the entry
    // away again.
    IPendingAdd(agent, bar, key.skill, key.copy);
    if (row->type == 14)
        ISkillSend({39, key.skill, key.copy, target, flag});
    else
        ISkillSend({70, key.skill, key.copy, target, flag});
}

// Sends the request for the given agent only. Unlike CharCliSkillUseHotKey it tests neither
// recharge nor whether the character is alive, and it records no pending use.
void CharCliHotKeyUse(uint32_t agent, unsigned hotKey, uint32_t target)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    if (IOnGameMap() && bar)
        ISkillSend({28, agent, bar->hotKey[hotKey].skill, bar->hotKey[hotKey].copy, target});
}

void CharCliHotKeyCancel(uint32_t agent, unsigned hotKey)
{
    const CharHotKeyState* bar = IBarRead(agent, hotKey);
    if (IOnGameMap() && bar)
        ISkillSend({29, agent, bar->hotKey[hotKey].skill, bar->hotKey[hotKey].copy});
}

void CharCliSendMsg25(uint32_t agent, unsigned hotKey)
{
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    ISkillSend({25, agent, hotKey});
}

// Updates the local bar right after sending, without waiting for a reply. The key starts with no
// adrenaline, no recharge and its disabled bit cleared.
void CharCliHotKeySet(uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy)
{
    ASSERT_TEXT(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    if (!IMayEditBar())
        return;
    ISkillSend({92, agent, hotKey, skill, copy});
    if (CharHotKeyState* bar = IBar(agent))
    {
        bar->hotKey[hotKey] = CharHotKey{0, 0, 0, skill, copy};
        bar->disabledMask &= ~(1u << hotKey);
    }
    ISkBroadcast(CHAR_MSG_SKILLBAR, {agent});
}

void CharCliHotKeySetAll(uint32_t agent, unsigned count, const uint32_t* skills)
{
    if (!IMayEditBar())
        return;
    // Caps the count before the copy, so the message's eight-word array cannot overflow.
    count = std::min<unsigned>(count, CHAR_SKILL_HOTKEYS);
    struct
    {
        uint32_t id, agent, count, skills[8];
    } msg = {93, agent, count, {}};
    // The message is always sent at its full eleven words; skills beyond the count go out as 0.
    static_assert(sizeof(msg) == 44);
    memcpy(msg.skills, skills, count * 4);
    CharCliSend(&msg, sizeof(msg));
    if (CharHotKeyState* bar = IBar(agent))
    {
        memset(bar->hotKey, 0, sizeof(bar->hotKey));
        for (unsigned i = 0; i < count; ++i)
        {
            uint32_t copy = 0;
            // Numbers repeated skills by how many equal ones come before: skills 5, 9, 5 get
            // copies 0, 0, 1.
            for (unsigned j = 0; j < i; ++j)
                copy += skills[j] == skills[i];
            bar->hotKey[i].skill = skills[i];
            bar->hotKey[i].copy = copy;
        }
        bar->disabledMask = 0;
    }
    ISkBroadcast(CHAR_MSG_SKILLBAR, {agent});
}

void CharCliHotKeySwap(uint32_t agent, unsigned hotKey1, unsigned hotKey2)
{
    ASSERT_TEXT(hotKey1 < CHAR_SKILL_HOTKEYS, "hotKey1 < arrsize(hotKeyState->hotKey)");
    ASSERT_TEXT(hotKey2 < CHAR_SKILL_HOTKEYS, "hotKey2 < arrsize(hotKeyState->hotKey)");
    CharHotKeyState* bar = IBar(agent);
    if (!bar)
        return;
    CharHotKey& a = bar->hotKey[hotKey1];
    CharHotKey& b = bar->hotKey[hotKey2];
    // Sent before the swap, because a and b are references and would name each other's skill
    // afterwards. Two filled keys go out as message 94, and a move to an empty key as message 95
    // with the destination index. Two empty keys send nothing.
    if (a.skill && b.skill)
        ISkillSend({94, agent, a.skill, a.copy, b.skill, b.copy});
    else if (a.skill)
        ISkillSend({95, agent, a.skill, a.copy, hotKey2});
    else if (b.skill)
        ISkillSend({95, agent, b.skill, b.copy, hotKey1});
    std::swap(a, b);
    // The disabled bits travel with the skills. Swapping keys 0 and 3 with mask 0001 reads bits 1
    // and 0, clears both and sets bit 3, giving 1000. Both bits must be read before either is
    // cleared.
    const uint32_t bit1 = (bar->disabledMask >> hotKey1) & 1, bit2 = (bar->disabledMask >> hotKey2) & 1;
    bar->disabledMask &= ~((1u << hotKey1) | (1u << hotKey2));
    bar->disabledMask |= (bit1 << hotKey2) | (bit2 << hotKey1);
    ISkBroadcast(CHAR_MSG_SKILLBAR, {agent});
}

void CharCliSendSkillMonitor(uint32_t agent, uint32_t skill)
{
    ISkillSend({36, agent, skill});
}

// Sends nothing unless there is a controlled character and it is alive.
void CharCliSendSkillPlacement(uint32_t hotKey)
{
    if (IControlledAlive())
        ISkillSend({60, hotKey});
}

void CharCliSendSkillCaptureStart()
{
    ISkillSend({90});
}

void CharCliSendSkillCapture(uint32_t skill)
{
    ISkillSend({91, skill});
}

void CharCliSendMsg65(uint32_t agent, uint32_t value)
{
    ISkillSend({65, agent, value});
}

// An owned skill without a count entry counts as one copy.
uint32_t CharCliSkillGetCopies(uint32_t skill)
{
    if (!IOwned(skill))
        return 0;
    bool found = false;
    auto at = ICountAt(skill, &found);
    return found ? at->second : 1;
}

// Start with the cursor at 0 and call until it returns 0. Each call resumes at the cursor and
// leaves it one past the skill found; at the end skill and copies are set to 0 and the cursor
// stays put.
int CharCliSkillEnumOwned(uint32_t* cursor, uint32_t* skill, uint32_t* copies)
{
    const std::vector<uint32_t>& bits = ISkTables().skills.owned;
    for (uint32_t n = *cursor; n / 32 < bits.size(); ++n)
        if ((bits[n / 32] >> (n % 32)) & 1)
        {
            ASSERT_TEXT(n, "*skill");
            *skill = n;
            *copies = CharCliSkillGetCopies(n);
            ASSERT_TEXT(*copies, "*copies");
            *cursor = n + 1;
            return 1;
        }
    *skill = *copies = 0;
    return 0;
}

uint32_t CharCliSkillGetLearnPrice(uint32_t index)
{
    static const uint32_t kPrices[21] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                         300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    // Indexes past the table keep its last price: index 6 costs 125, and 20 or more costs 1000.
    return index < 21 ? kPrices[index] : 1000;
}

// The search starts one past the index, so begin with 0 to have skill 1 examined first, and pass
// the index back unchanged to continue. Index and skill are written for every id examined, so
// after a return of 0 they hold the last one tried, not a match.
int CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t* index, uint32_t* skill)
{
    for (uint32_t id = *index + 1; id < SKILLS; ++id)
    {
        *index = id;
        *skill = id;
        const ConstSkillData* row = ConstSkillGetData(id);
        if (row && row->category == 1 && row->chapter == chapter && row->profession == profession)
            return 1;
    }
    return 0;
}
