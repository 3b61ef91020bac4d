/*
 * Answers small interface questions by forwarding to the camera, skill and text modules or by
 * looking up constant tables. Two answers are worked out here: whether a selection may go out, and
 * which status a mission shows. The selection rules read the game through the table behind
 * s_selectWorld, so a test can swap all of their inputs at once. The mission status is split in
 * two: GmApiMissionStatus gathers the facts and GmApiMissionStatusOf decides from them alone,
 * apart from the mission number.
 */
#include "Vy/Ui/GameView/GmApi.h"

#include "Base/Rtl/Err.h"
#include "Vy/AgentView/AvCharEntry.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Ui/AgentText/AtMonolog.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/GameView/GmSkill.h"

namespace
{

bool IApiObserving()
{
    return MissionCliIsObserver() != 0;
}

uint32_t IApiLocalPlayer()
{
    return MissionCliGetPlayerId();
}

// The index is a required output of the lookup and is dropped here.
bool IApiPlayerInParty(uint32_t player)
{
    unsigned index = 0;
    return PartyCliFindPlayer(PartyCliGetPartyId(), player, &index);
}

bool IApiHenchmanOrHero(uint32_t agent)
{
    const uint32_t party = PartyCliGetPartyId();
    unsigned index = 0;
    return PartyCliFindHenchman(party, agent, &index) || PartyCliFindHero(party, agent, nullptr);
}

// Filled by position, in the order of the struct's fields. Several entries share a signature, such
// as the local player and the controlled agent, so swapping two of them would still compile.
const GmApiSelectWorld s_realSelectWorld = {IApiObserving,  IApiLocalPlayer,   CharCliPlayerGetAgent,
                                            CharCliAgentGetControlled, AvGetFlags, AvCharGetPlayerId,
                                            IApiPlayerInParty, IApiHenchmanOrHero};
// Not null at any time: setting a null world puts the real one back.
const GmApiSelectWorld* s_selectWorld = &s_realSelectWorld;

// {client value, stored value}: the value shown in the interface and the one the store keeps.
constexpr PrefMapping s_tournamentPartySort[] = {{1, 0}, {0, 1}};
constexpr PrefMapping s_skillListRarity[] = {{2, 2}, {0, 0}, {1, 1}};
// Client value 7 is stored as 3, which moves client values 3 to 6 up to stored 4 to 7. Both
// columns hold each value once, so the mapping can be read either way.
constexpr PrefMapping s_skillListSort[] = {{0, 0}, {1, 1}, {2, 2}, {7, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
constexpr PrefMapping s_skillListView[] = {{2, 2}, {0, 0}, {1, 1}};
constexpr PrefMapping s_pregameScene[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};

struct IApiMapping
{
    unsigned pref;
    const PrefMapping* table;
    unsigned count;
};
// Keyed by preference number; a preference missing here has no mapping.
constexpr IApiMapping s_apiMappings[] = {
    {0, s_tournamentPartySort, arrsize(s_tournamentPartySort)},
    {16, s_skillListRarity, arrsize(s_skillListRarity)},
    {17, s_skillListSort, arrsize(s_skillListSort)},
    {18, s_skillListView, arrsize(s_skillListView)},
    {44, s_pregameScene, arrsize(s_pregameScene)},
};

// Item types whose category line is the same whatever the type (A: flag 0x10000, B: 0x100000).
struct IApiCategory
{
    uint32_t type;
    uint32_t withA;
    uint32_t withB; // A clear
};
// Flag A wins over B: type 5 gives 8625 with A or with both, 8637 with B alone and GM_TEXT_NONE
// with neither.
constexpr IApiCategory s_apiCategories[] = {
    {2, 8624, 8636},    {5, 8625, 8637},    {15, 8626, 8638},   {26, 8627, 8639},
    {27, 8628, 8640},   {32, 21694, 21697}, {35, 39535, 39539}, {36, 39536, 39540},
};

} // namespace

float GmApiTextDisplaySeconds(const char16_t* text)
{
    return AtTextDisplaySeconds(text);
}

uint32_t GmApiItemCategoryText(uint32_t itemType, uint32_t flags)
{
    // Tested before the type, so this flag overrides every other rule.
    if (flags & 0x4000000)
        return 39906;
    const bool a = (flags & 0x10000) != 0;
    const bool b = (flags & 0x100000) != 0;
    switch (itemType)
    {
    case 0:
    case 4:
    case 7:
    case 13:
    case 16:
    case 19:
        // These types have a text whatever the flags, and B makes no difference to them.
        return a ? 53717 : 8629;
    case 12:
        // For this type and the next two, B alone decides; A is ignored.
        return b ? 39659 : GM_TEXT_NONE;
    case 22:
        return b ? 39660 : GM_TEXT_NONE;
    case 24:
        return b ? 39661 : GM_TEXT_NONE;
    default:
        break;
    }
    for (const IApiCategory& row : s_apiCategories)
        if (row.type == itemType)
            return a ? row.withA : b ? row.withB : GM_TEXT_NONE;
    return GM_TEXT_NONE;
}

// Both outputs are written in every case. The table is one of the static ones above, so the caller
// must not free it.
void GmApiGetPrefValueMapping(unsigned valuePref, const PrefMapping** table, unsigned* count)
{
    *table = nullptr;
    *count = 0;
    for (const IApiMapping& mapping : s_apiMappings)
        if (mapping.pref == valuePref)
        {
            *table = mapping.table;
            *count = mapping.count;
            return;
        }
}

void GmApiSetFieldOfView(float degrees)
{
    GmCamSetFovDegrees(degrees);
}

void GmApiSetMouseSensitivity(float value)
{
    GmCamSetSensitivity(value);
}

const uint16_t* GmApiSkillDescription(unsigned skill, bool concise)
{
    return GmSkBuildDescription(skill, 0, GmSkHasTitle(skill) ? 15 : 12, concise);
}

void GmApiCameraViewpoint(const Vec2& point, float yaw, Vec3* eye, Vec3* target)
{
    GmCamGetDefaultView(point, yaw, eye, target);
}

// Keeps the pointer, not a copy, so the given world must stay alive until another one or null is
// set.
void GmApiSelectWorldSetForTests(const GmApiSelectWorld* world)
{
    s_selectWorld = world ? world : &s_realSelectWorld;
}

bool GmApiCanSelectPlayer(uint32_t player)
{
    const GmApiSelectWorld& w = *s_selectWorld;
    if (!player)
        return false;
    // Comes before the local player is read, so an observer may select even when there is no local
    // player.
    if (w.observing())
        return true;
    const uint32_t local = w.localPlayer();
    if (!local)
        return false;
    if (player == local)
        return true;
    // The flag is read from the local player's own agent, not from the player being selected, and
    // the party is asked only when it is set.
    return (w.agentFlags(w.playerAgent(local)) & GM_API_SELECT_AGENT_FLAG) && w.playerInParty(player);
}

bool GmApiCanSelectAgent(uint32_t agent)
{
    const GmApiSelectWorld& w = *s_selectWorld;
    if (!agent)
        return false;
    if (w.observing())
        return true;
    // A player's agent is settled entirely by the player's rule, and the controlled agent is not
    // looked at.
    if (const uint32_t player = w.agentPlayer(agent))
        return GmApiCanSelectPlayer(player);
    const uint32_t controlled = w.controlledAgent();
    // A controlled agent of 0 cannot match here, since agent 0 was turned away above.
    if (agent == controlled)
        return true;
    // The zero test comes first so that flags are not asked for agent 0.
    return controlled && (w.agentFlags(controlled) & GM_API_SELECT_AGENT_FLAG) && w.henchmanOrHeroInParty(agent);
}

void GmApiSkillIconCacheAcquire()
{
    SkillImageIconCacheAcquire();
}

void GmApiSkillIconCacheRelease()
{
    SkillImageIconCacheRelease();
}

void GmApiSkillIconCachePreload(unsigned count, const uint32_t* fileIds)
{
    SkillImageIconCachePreload(count, fileIds);
}

void GmApiSkillIconCacheTrim()
{
    ASSERT_TEXT(SkillImageIconCacheGet(), "Controls::SkillImage::s_iconTextureCache");
    SkillImageIconCacheTrim();
}

uint32_t GmApiMissionStatusOf(uint32_t mission, const GmApiMissionFacts& f)
{
    if (mission == GM_API_MISSION_GATED)
    {
        // Each bit may come from either set: 116 in the first with 117 and 118 in the second
        // counts as complete, while one bit missing from both gives unfinished. The row's type
        // plays no part for this mission.
        for (const uint32_t bit : {116u, 117u, 118u})
            if (!CharBitSetTest(f.completed[0], bit) && !CharBitSetTest(f.completed[1], bit))
                return GM_API_STATUS_UNFINISHED;
        return GM_API_STATUS_MISSION;
    }
    // All the conditions must hold. In world 4 with the flag set, no completion and challenge 200
    // not done, the status is unfinished; once 200 is done, it is the row's type. A mission
    // without a challenge also reports its type, and testing for that first keeps the marker value
    // from being looked up as a bit.
    if ((f.world == 4 || f.world == 5) && (f.flags & GM_API_MISSION_UNFINISHED) && !f.completion &&
        f.challenge != GM_API_CHALLENGE_NONE && !CharBitSetTest(f.challengeDone, f.challenge))
        return GM_API_STATUS_UNFINISHED;
    return f.type;
}

uint32_t GmApiMissionStatus(uint32_t mission)
{
    GmApiMissionFacts facts = {};
    facts.challenge = GM_API_CHALLENGE_NONE;
    // A number outside the table is not looked up and leaves the row's facts at zero, so its
    // status comes out as type 0.
    if (const ConstMissionClientData* row = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr)
    {
        facts.world = row->world;
        facts.flags = row->flags;
        facts.challenge = row->challenge;
        facts.type = row->mapType;
        facts.completion = CharCliMissionGetCompletion(mission);
    }
    facts.completed[0] = CharCliMissionCompletionSet(1);
    facts.completed[1] = CharCliMissionCompletionSet(3);
    facts.challengeDone = CharCliChallengeGetDoneBits();
    return GmApiMissionStatusOf(mission, facts);
}

