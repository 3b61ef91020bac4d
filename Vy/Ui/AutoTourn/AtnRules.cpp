// The tournament window's rules, its source of tournaments and its game UI context.
#include "Vy/Ui/AutoTourn/AutoTourn.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Vy/Mission/MissionCliTourn.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{

// ---- Source: the mission client's records -----------------------------------------------------

// The mission client keeps the server's fields by number; these are their meanings here: the
// description follows the name, the start and end of the event precede the next start, the two
// entry numbers precede the extra count, the ticket count and type; the instance count and the
// period close the record.
void IFromMission(const MissionTourn& t, AtnTourn* out)
{
    *out = {t.index,         t.kind,        t.nameTextId,   t.value4,       t.value6,   t.value7,
            t.startTime,     t.number1,     t.format,       t.number2,      t.value19,  {t.value14[0], t.value14[1]},
            t.value14[2],    t.value14[3],  t.value14[4],   t.state};
}

// Leaves *out untouched when the id has no record, so the result has to be checked before *out is
// read.
bool IMissionTournament(uint32_t id, AtnTourn* out)
{
    const MissionTourn* t = MissionCliTournGetItem(id);
    if (!t)
        return false;
    IFromMission(*t, out);
    return true;
}

// Hands the caller's cursor straight to the mission client, which decides what comes next; only
// the record is converted here.
bool IMissionEnumerate(uint32_t* cursor, AtnTourn* out)
{
    const MissionTourn* t = MissionCliTournEnum(cursor);
    if (!t)
        return false;
    IFromMission(*t, out);
    return true;
}

// An entrant's counters: two blocks of six standings, then the extra number and the active flag;
// its last field is the status.
bool IMissionParty(uint32_t id, uint32_t instance, uint32_t index, AtnParty* out)
{
    const MissionTournEntrant* e = MissionCliTournGetEntrant(id, instance, index);
    if (!e)
        return false;
    *out = {};
    // copy_n does not stop at a terminator: 31 of the 32 characters are copied, and the last stays
    // 0 from the clearing above. The tag works the same way, with 4 of 5.
    std::copy_n(e->name, ATN_PARTY_NAME_CHARS - 1, out->name);
    std::copy_n(e->tag, ATN_PARTY_TAG_CHARS - 1, out->tag);
    // Clamping keeps a huge index from turning negative in the cast: 0x80000000 becomes
    // 2147483647, which IPlanner::Pairs then logs as naming no party.
    out->opponent = e->value4 == 0xffffffff ? -1 : (int32_t)std::min<uint32_t>(e->value4, 0x7fffffff);
    std::copy_n(e->values, ATN_STANDINGS, out->standingA);
    std::copy_n(e->values + ATN_STANDINGS, ATN_STANDINGS, out->standingB);
    // Indexes 12 and 13 come right after two blocks of ATN_STANDINGS (6), so they have to move if
    // that constant changes.
    out->extra = e->values[12];
    out->active = e->values[13];
    out->status = e->value20;
    out->position = e->position;
    return true;
}

void IMissionRequest(uint32_t id, uint32_t instance)
{
    // The request needs somewhere to write this value; the source's interface has no place for it,
    // so it is dropped.
    uint32_t elapsed = 0;
    MissionCliTournRequestBracket(id, instance, &elapsed);
}

// Filled by position, in the order of AtnSource's fields. MissionCliTournIsFlagged serves as
// joinedInstance, so its result is read as an instance number, 0 for none.
const AtnSource s_missionSource = {IMissionTournament,       MissionCliTournGetCount, IMissionEnumerate,
                                   MissionCliTournIsFlagged, MissionCliTournGetEntrantCount, IMissionParty,
                                   IMissionRequest};
// Never null, since the setter turns null back into the mission source; AtnSourceGet relies on
// that. A replacement is held by pointer and must outlive its use.
const AtnSource* s_source = &s_missionSource;

// ---- Tables -----------------------------------------------------------------------------------

constexpr AtnMonthTexts s_monthTexts[12] = {
    {10666, 10690, 10696, 41160, 39732}, {10696, 22078, 22072, 39738, 22084},
    {10690, 39732, 41564, 10660, 10666}, {39738, 22084, 22078, 10702, 41564},
    {10666, 10690, 22072, 39738, 22078}, {39732, 22078, 10690, 22066, 22084},
    {39738, 41564, 39732, 10660, 22078}, {41160, 10666, 22072, 10702, 10690},
    {39732, 22066, 41160, 41564, 10696}, {41564, 10702, 22084, 22072, 39732},
    {22084, 22072, 10678, 41160, 22078}, {39732, 10666, 10690, 10660, 10696},
};

// By status 0..13 (0 and 11 have no wording).
constexpr uint32_t s_statusTexts[] = {ATN_TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126,
                                      61764, 61765, 63123, 63122, ATN_TEXT_NONE, 63125, 63247};
constexpr uint32_t s_periodTexts[] = {59861, 59862, 73510, 73510, 73511, 59879};

struct IContext
{
    // Grown on demand; an entry of 0, or an id past the end, means no choice was made.
    std::vector<uint32_t> instances; // by tournament id
};
std::unique_ptr<IContext> s_context;

// ---- Rows -------------------------------------------------------------------------------------

class IPlanner
{
public:
    // Keeps a reference to the parties, so the list must outlive the planner.
    explicit IPlanner(const std::vector<AtnParty>& parties) : m_parties(parties) {}

    // Category 1 takes only active parties, other categories take everyone, in list order.
    void Single(uint32_t category)
    {
        for (uint32_t i = 0; i < m_parties.size(); ++i)
            if (category != 1 || m_parties[i].active)
                m_rows.push_back({category, 4, i});
    }

    // Parties naming each other as opponents (unless both have status 5) form a pair; the
    // others follow the pairs one by one. An opponent index naming no party (or the party
    // itself) leaves the party unpaired.
    void Pairs(uint32_t category)
    {
        const size_t n = m_parties.size();
        // Leftovers are only marked during the first pass, so that their rows can come after the
        // last pair.
        std::vector<bool> placed(n), unpaired(n);
        uint32_t kind = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            const AtnParty& p = m_parties[i];
            // The placed test skips the second half of a pair when the loop reaches it. Only the
            // party at hand is tested for being active: its opponent gets a row either way.
            if ((category == 1 && !p.active) || placed[i])
                continue;
            if (p.opponent != -1)
            {
                const uint32_t j = (uint32_t)p.opponent;
                if (p.opponent < 0 || j >= n || j == i)
                    LogMsg(LOG_ERROR, "Tournament: party %u names party %d as its opponent, of %zu", i, p.opponent, n);
                else if (m_parties[j].opponent == (int32_t)i && !(p.status == 5 && m_parties[j].status == 5))
                {
                    // With 0 and 2 opposed, and 1 and 3, the rows are party 0 kind 0, party 2 kind
                    // 1, party 1 kind 2, party 3 kind 3; a third pair starts at kind 0 again.
                    m_rows.push_back({category, kind, i});
                    m_rows.push_back({category, kind + 1, j});
                    kind = kind ? 0 : 2;
                    placed[i] = placed[j] = true;
                    continue;
                }
            }
            // Reached without an opponent, with a bad index, when the other party does not name
            // this one back, or when both have status 5.
            unpaired[i] = true;
        }
        for (uint32_t i = 0; i < n; ++i)
            if (unpaired[i])
                m_rows.push_back({category, 4, i});
    }

    // Moves the rows out, so a planner serves for one plan.
    std::vector<AtnRowPlan> Take() { return std::move(m_rows); }

private:
    const std::vector<AtnParty>& m_parties;
    std::vector<AtnRowPlan> m_rows;
};

} // namespace

const AtnSource& AtnSourceGet()
{
    return *s_source;
}

void AtnSourceSetForTests(const AtnSource* source)
{
    s_source = source ? source : &s_missionSource;
}

// Period 1 wins whatever the round says. With 5 rounds, round 0 gives 1, round 4 gives 2 and round
// 5 gives 3.
uint32_t AtnPhase(const AtnTourn& tourn)
{
    if (tourn.period == 1)
        return 0;
    if (tourn.round == 0)
        return 1;
    return tourn.round < tourn.rounds ? 2 : 3;
}

// Remembered 5 of 4 instances falls through to joined 2, or to 1 if joined is 0. The result is 1
// even when there are no instances yet.
uint32_t AtnChooseInstance(uint32_t remembered, uint32_t instanceCount, uint32_t joined)
{
    if (remembered && remembered <= instanceCount)
        return remembered;
    return joined ? joined : 1;
}

std::vector<AtnRowPlan> AtnPlanRows(uint32_t phase, uint32_t sort, const std::vector<AtnParty>& parties)
{
    IPlanner plan(parties);
    if (parties.empty())
        return {};
    const bool pairs = sort == ATN_SORT_PAIRS;
    switch (phase)
    {
        case 0: plan.Single(0); break;
        case 1: pairs ? plan.Pairs(1) : plan.Single(1); break;
        case 2:
            // In phase 2 an active party appears twice: among the active ones, then in the full
            // list, which is never paired here.
            pairs ? plan.Pairs(1) : plan.Single(1);
            plan.Single(2);
            break;
        default: pairs ? plan.Pairs(2) : plan.Single(2); break;
    }
    return plan.Take();
}

AtnMonthTexts AtnDescriptionMonth(unsigned month)
{
    if (month < 1 || month > 12)
        return {10666, 10666, 10666, 10666, 10666};
    return s_monthTexts[month - 1];
}

unsigned AtnMonthOf(uint32_t unixSeconds)
{
    using namespace std::chrono;
    // Flooring to whole days drops the time of day: 2678399 is still in January 1970, 2678400 is
    // the first second of February.
    const year_month_day day{floor<days>(sys_seconds{seconds{unixSeconds}})};
    return (unsigned)day.month();
}

uint32_t AtnEntryLineText(uint32_t type)
{
    if (type > 1)
    {
        LogMsg(LOG_ERROR, "Tournament: no entry line for type %u", type);
        return ATN_TEXT_NONE;
    }
    return type ? 61748 : 59856;
}

uint32_t AtnPeriodText(uint32_t period)
{
    if (period >= std::size(s_periodTexts))
    {
        LogMsg(LOG_ERROR, "Tournament: no wording for period %u", period);
        return ATN_TEXT_NONE;
    }
    return s_periodTexts[period];
}

// Unlike AtnPeriodText, an unknown period is not logged and shares the heading of periods 2 to 4.
uint32_t AtnHeadingText(uint32_t period)
{
    if (period == 0 || period == 5)
        return 59860;
    return period == 1 ? 59858 : 73505;
}

uint32_t AtnStatusText(uint32_t status)
{
    // A status past the table gets the same neutral text as 0 and 11, without a log entry.
    return status < std::size(s_statusTexts) ? s_statusTexts[status] : ATN_TEXT_NONE;
}

uint32_t AtnSortTipText(uint32_t sort)
{
    return sort == 0 ? 64052 : sort == 1 ? 64054 : ATN_TEXT_NONE;
}

// In phase 0 the joined flag makes no difference.
uint32_t AtnInstanceText(uint32_t phase, bool joined)
{
    if (phase == 0)
        return 63454;
    return joined ? 63060 : 63059;
}

uint32_t AtnNameColumnText(uint32_t type)
{
    return type == 1 ? 59849 : 59850;
}

uint32_t AtnCategoryHeading(uint32_t category, uint32_t phase)
{
    if (category == 1)
        return 73507;
    // Phase 2 is the one in which this category follows the active list, hence its own heading.
    if (category == 2)
        return phase == 2 ? 73509 : 73508;
    return 0;
}

unsigned AtnSortIconCell(uint32_t value, uint32_t elementKind)
{
    // Gives cells 0 to 3: value 0 with kind 4 is cell 3, value 1 with kind 5 is cell 0.
    return (value == 0 ? 2u : 0u) + (elementKind == 4 ? 1u : 0u);
}

// Fixed columns are laid from the right edge and the name takes what is left. At width 400, status
// starts at 296, wins at 214, rating at 132, and the name gets 84 from 46. At 316 or less the
// name's width is 0.
void AtnColumnsPlace(float width, AtnColumn out[ATN_ROW_CHILDREN])
{
    constexpr float INSET = 4, GAP = 2, POSITION = 40, RATING = 80, WINS = 80, STATUS = 100;
    const float right = std::max(width - INSET, INSET);
    out[ATN_ROW_CHILD_POSITION] = {INSET, POSITION};
    out[ATN_ROW_CHILD_STATUS] = {right - STATUS, STATUS};
    out[ATN_ROW_CHILD_WINS] = {out[ATN_ROW_CHILD_STATUS].x - GAP - WINS, WINS};
    out[ATN_ROW_CHILD_RATING] = {out[ATN_ROW_CHILD_WINS].x - GAP - RATING, RATING};
    const float nameX = INSET + POSITION + GAP;
    out[ATN_ROW_CHILD_NAME] = {nameX, std::max(out[ATN_ROW_CHILD_RATING].x - GAP - nameX, 0.0f)};
}

// ---- Context ----------------------------------------------------------------------------------

void AtnContextCreate()
{
    // One context at a time: the old one has to be destroyed before another is created.
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = std::make_unique<IContext>();
    s_context->instances.reserve(64);
}

void AtnContextDestroy()
{
    s_context.reset();
}

void AtnContextReset()
{
    ASSERT_TEXT(s_context, "s_context");
    // Forgets every choice but keeps the context, so lookups give 0 again.
    s_context->instances.clear();
}

bool AtnContextExists()
{
    return s_context != nullptr;
}

uint32_t AtnContextGetInstance(uint32_t tournament)
{
    ASSERT_TEXT(s_context, "s_context");
    return tournament < s_context->instances.size() ? s_context->instances[tournament] : 0;
}

void AtnContextSetInstance(uint32_t tournament, uint32_t instance)
{
    ASSERT_TEXT(s_context, "s_context");
    // Also bounds the table's growth, and keeps the + 1 below from wrapping to 0 for id
    // 0xffffffff.
    if (tournament >= MISSION_TOURNAMENTS)
        return; // the mission client keeps no such tournament
    if (tournament >= s_context->instances.size())
        s_context->instances.resize(tournament + 1);
    s_context->instances[tournament] = instance;
}
