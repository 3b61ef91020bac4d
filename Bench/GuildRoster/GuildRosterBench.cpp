// GuildRosterSort: a roster page holding 500 members (five ranks, some on line, offline times
// from minutes to months) takes 500 member changes from the game server (values, then apply),
// each moving one member to its new place in its rank's category; theirs re-sorts the same 500
// records with std::stable_sort and the same order (GuildMemberAfter) after each change.
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmServer.h"
#include "Tools/Fuzz/GameFuzzSession.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/Guild/GuildWindow.h"

#include "Base/Rtl/Time.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace Realm;

// Feeds a guild roster window a prepared stream of member changes and compares that with sorting a
// plain copy of the records after each change. The set-up stream fills the guild client first; the
// window is then created and the copy taken from the client's own list. Both sides derive their
// values from IOffline and IStatus with the same member and change numbers, so they go through
// matching changes. The streams are encoded before the measurement, leaving message handling and
// layout as the work of the first side.
constexpr unsigned kMembers = 500, kChanges = 500;
const uint8_t s_contribution[20] = {1, 4, 1, 4, 2, 1, 3, 5, 6, 2, 3, 7, 3, 0, 9, 5, 0, 4, 8, 8};

std::u16string IName(unsigned n)
{
    std::u16string name = u"Member ";
    // Digits come out lowest first and each is inserted ahead of the one before, so they read
    // correctly: n = 37 gives 1037 and the name "Member 1037". Adding 1000 gives all 500 names
    // four digits.
    for (unsigned v = n + 1000; v; v /= 10)
        name.insert(name.begin() + 7, (char16_t)(u'0' + v % 10));
    return name;
}

void IEncode(std::vector<uint8_t>* plain, uint16_t id, const std::vector<Value>& values)
{
    static const std::vector<Desc> s_descs = SessionServerSend();
    // A message that does not fit its description ends the process, so a damaged stream is never
    // measured.
    if (!Encode(*Find(s_descs, id), values, plain))
        abort();
}

// The offline minutes and the on-line state of member n after change c (c = 0: as it joined).
uint32_t IOffline(unsigned n, unsigned c)
{
    // The second factor is 0 exactly when IStatus gives 1, so a member on line has no offline
    // time. Member 1 at c = 0 gets 7919 minutes, about five and a half days; member 5 gets 0 and
    // is on line. Keep the two conditions the same.
    return ((n * 7919u + c * 104729u) % 200000u) * (((n + c) % 5) != 0);
}
uint32_t IStatus(unsigned n, unsigned c)
{
    return ((n + c) % 5) == 0 ? 1 : 0;
}

std::vector<uint8_t> ISetUpPlain()
{
    std::vector<uint8_t> plain;
    std::vector<uint8_t> guid(16, 0);
    guid[0] = 4;
    std::vector<Value> info = {W(4), B(guid), T(u"Wardens"), T(u"WRD"), W(40)};
    for (unsigned i = 0; i < 7; ++i)
        info.push_back(W(i));
    info.insert(info.end(), {W(1), W(50), W(2)});
    IEncode(&plain, 288, info);
    IEncode(&plain, 280, {W(4), B(guid), W(5)});
    // The last value, 1 + n % 5, spreads the members evenly, 100 to each rank.
    for (unsigned n = 0; n < kMembers; ++n)
        IEncode(&plain, 295, {T(IName(n)), T(IName(n)), T(u""), T(u""), W(0), W(IOffline(n, 0)), W(0),
                              W(IStatus(n, 0)), W(1 + n % 5)});
    return plain;
}

std::vector<uint8_t> IChangesPlain(unsigned round)
{
    std::vector<uint8_t> plain;
    for (unsigned c = 0; c < kChanges; ++c)
    {
        // 37 shares no factor with 500, so the 500 changes reach each member exactly once, in
        // scattered order: 0, 37, 74 and so on.
        const unsigned n = (c * 37) % kMembers;
        // The values go first and the message naming the member follows, so the two must stay
        // together in this order.
        IEncode(&plain, 300, {W(IOffline(n, round + c + 1)), W(IStatus(n, round + c + 1))});
        IEncode(&plain, 298, {T(IName(n))});
    }
    return plain;
}

void GuildRosterSort(benchmark::State& state)
{
    GameClientsRegisterOnce();
    TimeUseOsClock();
    ISession s;
    IOpen(&s, s_contribution);
    GuildContextCreate();
    std::vector<uint8_t> plain = ISetUpPlain();
    IReceive(&s, &plain);
    const unsigned roster = FrameCreate(0, 0, 1, GuildRosterProc, 0, nullptr);
    FrameSetRect(roster, {0, 0}, {460, 480});
    FrameLayoutPass();

    // Theirs: the same records, as the guild client holds them.
    std::vector<GuildCliMember> records;
    unsigned cursor = 0;
    while (const GuildCliMember* m = GuildCliMemberIterate(&cursor))
        records.push_back(*m);
    // The lookup by name below dereferences its result unchecked, so it depends on the full set of
    // members being present.
    if (records.size() != kMembers)
        state.SkipWithError("the roster did not fill");
    std::vector<std::u16string> names(kMembers);
    // Built beforehand so that the second side does not spend measured time making strings.
    for (unsigned n = 0; n < kMembers; ++n)
        names[n] = IName(n);

    unsigned round = 0;
    // Two rounds with shifted change numbers. Playing one round twice would send values the
    // members already have, and nothing would move.
    std::vector<uint8_t> changes[2] = {IChangesPlain(0), IChangesPlain(1)};
    BenchInterleaved(
        state, kChanges, BenchUnit::ITEMS,
        [&]
        {
            // IReceive takes a pointer to a modifiable buffer, so it is given a copy and the
            // prepared stream remains usable.
            std::vector<uint8_t> stream = changes[round % 2];
            IReceive(&s, &stream);
            FrameLayoutPass();
        },
        [&]
        {
            // One time serves the whole pass, so the order cannot shift while a sort is running.
            const uint32_t now = TimeGetMs();
            for (unsigned c = 0; c < kChanges; ++c)
            {
                const unsigned n = (c * 37) % kMembers;
                const auto it = std::find_if(records.begin(), records.end(),
                                             [&](const GuildCliMember& m) { return names[n] == m.name; });
                GuildCliMember& m = *it;
                m.valueA = IOffline(n, round % 2 + c + 1);
                m.valueC = IStatus(n, round % 2 + c + 1);
                m.updateTime = now;
                // The arguments are swapped on purpose: a goes before b when b comes after a.
                std::stable_sort(records.begin(), records.end(), [now](const GuildCliMember& a, const GuildCliMember& b)
                                 { return GuildMemberAfter(b, a, now); });
            }
            // Advanced on this side alone, so when ours runs first both sides of a pair use the
            // same round.
            ++round;
        });
    benchmark::DoNotOptimize(records.data());
    // The window goes before the guild context it shows, and the session is closed last.
    FrameDestroy(roster);
    GuildContextDestroy();
    IClose(&s);
}

} // namespace

// With manual time the library reports the durations handed to it instead of its own clock; the
// iteration count is fixed at 20.
BENCHMARK(GuildRosterSort)->Name("GuildRosterSort")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
