// Fuzz target of the party and guild messages after a valid session set-up: the own party 5 of
// players 10 and 11 with a hero and a henchman, led by the player and locked, a second party 8
// that invited it, battle entries, search entries with the own one, and the own guild 4 with an
// ally, two members and an invitation. The input is a run of records: a first byte with its two
// top bits set is a client step (party or guild commands, the accessors that rebuild and search
// the member lists, markers and minions, a reset); otherwise it and the next byte choose one of
// the party or guild receive rows, whose fields are packed from the input as the wire wants them
// (counts, string lengths and group repetitions below their maximum). The stream is enciphered
// with the server's key. Faults show as sanitizer reports or assertions; logged drops are expected.
#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/Msg.h"
#include "Tests/Support/GameClients.h"
#include "Tests/Support/Realm/RealmKey.h"
#include "Tools/Fuzz/GameFuzzPack.h"
#include "Tools/Fuzz/GameFuzzSession.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Party/PartyCli.h"

#include <cstring>
#include <vector>

namespace
{
const uint8_t s_contribution[20] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5, 2, 3, 5, 3};

// Party ids of the steps: the set-up's, the own party (0) and a few unknown ones.
uint32_t IPartyId(ISource* src)
{
    static const uint32_t ids[] = {0, 5, 8, 9, 0xFFFF};
    return ids[src->Byte() % 5];
}

void IPartyStep(uint8_t op, ISource* src)
{
    const uint32_t party = IPartyId(src);
    const uint32_t value = src->Value(2);
    switch (op & 7)
    {
    case 0:
        PartyCliRequestLock();
        PartyCliRequestUnlock();
        PartyCliJoinBattle(src->Byte(), u"Arena");
        PartyCliJoinBattleByTournament(value);
        break;
    case 1:
        PartyCliEnterWait(src->Byte() & 1 ? PARTY_MISSION_NONE : value, src->Value(4), src->Byte());
        PartyCliCancelWait();
        PartyCliRequestRedirect();
        PartyCliRequestListInfo();
        break;
    case 2:
        PartyCliAcceptInvite(party);
        PartyCliDeclineInvite(party);
        PartyCliCancelInvite(party);
        PartyCliLeaveParty();
        PartyCliSearchPost(src->Byte(), u"Any", value);
        PartyCliSearchRequest(value);
        PartyCliSearchSetOwnValue(src->Byte());
        break;
    case 3:
    {
        for (unsigned at = 0; PartyCliGetMember(party, at); ++at)
        {
        }
        PartyCliFindMemberByAgent(party, value);
        PartyCliFindMemberByPlayer(party, value);
        PartyCliPlayerHasFlag2(party, value);
        TArray<uint32_t> ids;
        PartyCliGetIncomingPartyIds(&ids);
        PartyCliGetOutgoingPartyIds(&ids);
        unsigned cursor = 0;
        while (PartyCliBattleEntryIterate(&cursor))
        {
        }
        cursor = 0;
        while (PartyCliSearchIterate(&cursor))
        {
        }
        break;
    }
    case 4:
        PartyCliSetPlayerMarker(src->Byte() % 16, src->Byte() % 3);
        PartyCliGetMarkedPlayer(src->Byte() % 4);
        break;
    case 5:
        if (src->Byte() & 1)
            PartyCliAddMinion(party, value);
        else
            PartyCliRemoveMinion(party, value);
        break;
    case 6:
        TextRecycleBuffers();
        break;
    default:
        PartyCliReset();
        break;
    }
}

void IGuildStep(uint8_t op, ISource* src)
{
    const uint32_t trans = src->Byte();
    const uint32_t value = src->Value(2);
    switch (op & 7)
    {
    case 0:
        GuildCliCommand179(trans, u"Ola");
        GuildCliCommand181Mode1(trans, u"Text");
        GuildCliSetMotd(trans, u"Hello");
        GuildCliCommand188(trans);
        break;
    case 1:
        GuildCliAnswerInvite182(trans, value % 8);
        GuildCliAnswerInvite183(trans, value % 8);
        break;
    case 2:
    {
        uint32_t faction = 0, points = 0;
        GuildCliGetAllianceFaction(&faction, &points);
        for (const GuildCliAllianceEntry* e = GuildCliAllianceNext(nullptr); e; e = GuildCliAllianceNext(e))
        {
        }
        GuildCliIsAllianceLeader();
        GuildCliGetAllianceRelation(value);
        GuildCliGetAllianceEntryGuid(value);
        break;
    }
    case 3:
    {
        unsigned cursor = 0;
        while (GuildCliMemberIterate(&cursor))
        {
        }
        cursor = 0;
        while (GuildCliInviteIterate(&cursor))
        {
        }
        GuildCliGetEvent(value);
        GuildCliFindLocationGuild(value);
        GuildCliGetGuildEmblem(value % 16);
        GuildCliGetHallMission();
        GuildCliGetMotdAuthor();
        break;
    }
    case 4:
        GuildCliClearGuilds();
        break;
    default:
        GuildCliReset();
        break;
    }
}

void IRegisterOnce()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    GameClientsRegisterOnce();
    IGatherRows([](uint32_t id) { return (id >= 434 && id <= 486) || (id >= 278 && id <= 308); });
}

// A guid of one leading byte.
void IGuid(std::vector<uint8_t>* out, uint8_t first)
{
    out->push_back(first);
    out->insert(out->end(), 15, 0);
}

// Strings of the set-up are empty: a zero length.
void IEmpty(std::vector<uint8_t>* out, unsigned count = 1)
{
    for (unsigned at = 0; at < count; ++at)
        IPut(out, 0, 2);
}

void IEmblem(std::vector<uint8_t>* out)
{
    for (uint32_t part = 1; part <= 5; ++part)
        IPut(out, part, 1);
    IPut(out, 600, 2);
    IPut(out, 7, 1);
}

// Fixed words fill integer fields only (texts go out empty, blocks zero).
void ISetUp(ISession* s, std::vector<uint8_t>* plain)
{
    // Parties 5 (own, led, locked) and 8 (invited the own party).
    IFixed(plain, 466, {5});
    IFixed(plain, 459, {5, 10, 1});
    IFixed(plain, 459, {5, 11, 2});
    IFixed(plain, 450, {5, 11, 900, 1, 2});
    IFixed(plain, 447, {5, 700, 3, 4});
    IFixed(plain, 467, {5});
    IFixed(plain, 466, {8});
    IFixed(plain, 459, {8, 20, 0});
    IFixed(plain, 467, {8});
    IFixed(plain, 434, {5, 1});
    IFixed(plain, 441, {});
    IFixed(plain, 453, {8});
    for (uint32_t index : {1u, 2u, 6u})
        IFixed(plain, 435, {index, index, 0, 0, index == 6 ? 3u : 0u});
    for (uint32_t entry : {3u, 4u})
        IFixed(plain, 478, {entry, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    IFixed(plain, 479, {3});
    IFixed(plain, 476, {3, 4});
    // Guild 4 (own, rank 5, short form) and guild 6 (full form, leading the alliance).
    IPut(plain, 288, 2);
    IPut(plain, 4, 2);
    IGuid(plain, 4);
    IEmpty(plain, 2);
    IPut(plain, 40, 1);
    IEmblem(plain);
    IPut(plain, 1, 1);
    IPut(plain, 50, 4);
    IPut(plain, 2, 1);
    IPut(plain, 289, 2);
    IPut(plain, 6, 2);
    IGuid(plain, 6);
    IEmpty(plain, 2);
    IPut(plain, 20, 1);
    IPut(plain, 3, 1);
    IEmblem(plain);
    IPut(plain, 1, 1);
    for (uint32_t v : {10u, 31u, 32u, 33u})
        IPut(plain, v, 4);
    IPut(plain, 0, 1);
    IPut(plain, 280, 2);
    IPut(plain, 4, 2);
    IGuid(plain, 4);
    IPut(plain, 5, 1);
    IPut(plain, 278, 2);
    IPut(plain, 6, 2);
    IGuid(plain, 6);
    IPut(plain, 3, 1);
    IPut(plain, 1, 4);
    IFixed(plain, 295, {0, 1, 2, 3, 4});
    IFixed(plain, 291, {1, 2, 1});
    IFixed(plain, 287, {1});
    IReceive(s, plain);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IRegisterOnce();
    ISession s;
    IOpen(&s, s_contribution);

    std::vector<uint8_t> plain;
    ISetUp(&s, &plain);

    ISource src;
    src.p = data;
    src.end = data + size;
    while (src.p < src.end)
    {
        const uint8_t op = src.Byte();
        if ((op & 0xC0) == 0xC0)
        {
            IReceive(&s, &plain);
            if (op & 0x20)
                IGuildStep(op, &src);
            else
                IPartyStep(op, &src);
            continue;
        }
        const unsigned pick = ((op & 0x3F) << 8 | src.Byte()) % s_rows.size();
        IPack(&plain, s_rows[pick], &src, true);
    }
    IReceive(&s, &plain);

    IClose(&s);
    return 0;
}
