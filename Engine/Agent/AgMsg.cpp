// The server's agent messages: checked field by field, then applied to the twins; the clock
// synchronisation of the time messages; the deferred messages of the update queue.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgentLocal.h"
#include "Engine/Agent/AgentMsg.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr float MSG_MAX_RADIUS = 65536.0f;
constexpr float MSG_PI = 3.14159265f;

// Field words of the message layer used here.
constexpr uint32_t F_U32 = 0x404, F_U16 = 0x204, F_U8 = 0x104, F_FLOAT = 0x1, F_SPEED = 0x21, F_PAIR = 0x2,
                   F_POS = 0x12;

const uint32_t s_msg30[] = {30, F_U32};
const uint32_t s_msg31[] = {31, F_U32};
// Takes 29 words once unpacked, since its five pairs and positions fill two words each;
// ICreateCheck and ICreate use these word offsets. Words 13 and 15 are declared as integers but
// carry the bits of floats, so they are read with F.
const uint32_t s_msg32[] = {32,    F_U32, F_U32, F_U8,  F_U8,  F_POS, F_U16, F_PAIR, F_U8,  F_SPEED, F_FLOAT, F_U32,
                            F_U32, F_U32, F_U32, F_U32, F_U32, F_U32, F_PAIR, F_POS, F_U16, F_U32,   F_POS,   F_U16};
const uint32_t s_msg33[] = {33, F_U32};
const uint32_t s_msg34[] = {34, F_U32, F_U32};
const uint32_t s_msg35[] = {35, F_U32, F_U32};
const uint32_t s_msg36[] = {36, F_U32, F_U32};
const uint32_t s_msg37[] = {37, F_U32, F_PAIR, F_U8};
const uint32_t s_msg38[] = {38, F_U32, F_U8};
const uint32_t s_msg39[] = {39, F_U32, F_SPEED};
const uint32_t s_msg40[] = {40, F_U32};
const uint32_t s_msg41[] = {41, F_U32, F_POS, F_U16, F_U16};
const uint32_t s_msg42[] = {42, F_U32, F_POS, F_U16, F_U16, F_U32};
const uint32_t s_msg43[] = {43, F_U32, F_FLOAT, F_U8};
const uint32_t s_msg44[] = {44, F_U32, F_POS, F_U16};
const uint32_t s_msg45[] = {45, F_U32};
const uint32_t s_msg46[] = {46, F_U32, F_U32, F_U32};
const uint32_t s_msg47[] = {47, F_U32, F_U32};
const uint32_t s_msg12[] = {12};
const uint32_t s_msg13[] = {13};

// Takes the length from the array itself, so a row's count follows when a field is added.
template <unsigned N>
constexpr AgentMsgDesc IRow(const uint32_t (&cmds)[N])
{
    return {cmds, N};
}

// Must stay in ascending id order without gaps, because AgentMsgWords finds a row by subtracting
// AGENT_MSG_FIRST from the id.
const AgentMsgDesc s_recv[AGENT_MSG_RECV_COUNT] = {
    IRow(s_msg30), IRow(s_msg31), IRow(s_msg32), IRow(s_msg33), IRow(s_msg34), IRow(s_msg35),
    IRow(s_msg36), IRow(s_msg37), IRow(s_msg38), IRow(s_msg39), IRow(s_msg40), IRow(s_msg41),
    IRow(s_msg42), IRow(s_msg43), IRow(s_msg44), IRow(s_msg45), IRow(s_msg46), IRow(s_msg47),
};
const AgentMsgDesc s_send[2] = {IRow(s_msg12), IRow(s_msg13)};

// An unpacked message as 32-bit words.
struct IWords
{
    // Borrowed, not owned, and without a length: the caller must make sure that the message has
    // all the words that are read.
    const uint32_t* w;
    uint32_t U(unsigned i) const { return w[i]; }
    float F(unsigned i) const
    {
        float f;
        // Copies the bits, because reading the integer through a float pointer would break the
        // aliasing rules.
        memcpy(&f, &w[i], sizeof(f));
        return f;
    }
    Vec2 V(unsigned i) const { return {F(i), F(i + 1)}; }
    // Uses three words: x, y and the plane.
    AgentPoint P(unsigned i) const { return {V(i), U(i + 2), nullptr}; }
};

// Returns false so that a check can log its reason and fail in one statement.
bool IDrop(const char* why, uint32_t id, uint32_t agent)
{
    LogMsg(2, "Agent: message %u for agent %u dropped: %s", id, agent, why);
    return false;
}

bool IFiniteVec(const Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The twins a message needs: present, not being destroyed, and in the world when it moves them.
bool ITwins(AgentContext* context, uint32_t id, uint32_t agent, bool inWorld, CAgent** sync, CAgent** predicted)
{
    *sync = AgentFind(context, WORLD_SYNC, agent);
    *predicted = AgentFind(context, WORLD_PREDICTED, agent);
    // Both twins have to exist, so that a message is not applied to one while the other is
    // missing. The output pointers may be null when this fails.
    if (!*sync || !*predicted || (*sync)->IsDestroying() || (*predicted)->IsDestroying())
        return IDrop("no such agent", id, agent);
    if (inWorld && (!(*sync)->IsInWorld() || !(*predicted)->IsInWorld()))
        return IDrop("agent not in the world", id, agent);
    return true;
}

bool IInside(AgentContext* context, const Vec2& p, uint32_t id, uint32_t agent)
{
    // Tested before the bounds so that NaN and infinity do not reach AgentInsideWorld and get a
    // log text of their own.
    if (!IFiniteVec(p))
        return IDrop("position not a number", id, agent);
    if (!AgentInsideWorld(context, p))
        return IDrop("position outside the world", id, agent);
    return true;
}

bool IMoveSpeedOk(float speed, uint32_t mode)
{
    // NaN fails the comparisons and is refused with the values out of range.
    return speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED && mode <= AGENT_FACING_MASK;
}

// A maximum speed at which an agent would cross the whole world in less than a second is no speed
// the map can hold: far beyond any agent's, and one that carries extrapolated positions out of
// any range the cells can index.
bool IMaxSpeedOk(const AgentContext* context, float speed)
{
    const Rect& d = context->worldDims;
    // The longer side of the world is the limit: in a world of 20000 by 12000 units, 20000 is the
    // highest speed accepted. NaN fails the first comparison.
    return speed >= 0 && speed <= std::fmax(d.x1 - d.x0, d.y1 - d.y0);
}

// An infinite angle of either sign is accepted besides the range from -pi to pi, but NaN is not.
// The rate must be finite and above zero.
bool ITurnOk(float angle, float rate)
{
    return (std::isinf(angle) || (angle >= -MSG_PI && angle <= MSG_PI)) && std::isfinite(rate) && rate > 0;
}

// Moves a time from the sync clock to the clock of the given world, keeping its distance from now.
// With the sync clock at 5000 and the predicted one at 5200, 6000 becomes 6200; for the sync world
// nothing changes. Zero means no time and stays zero.
uint32_t IToWorldClock(AgentContext* context, unsigned world, uint32_t t)
{
    if (!t)
        return 0;
    return AgentNonZero(t + context->world[world].timerQueue.GetTime() - context->world[WORLD_SYNC].timerQueue.GetTime());
}

// Advances the sync world by the elapsed time, then compares the clocks. A moderate difference is
// stored in context->drift; a large one is settled here and leaves a drift of 0.
void ITimeTick(AgentContext* context, const IWords& m)
{
    const uint32_t elapsed = m.U(1);
    if ((int32_t)elapsed < 0)
    {
        IDrop("negative time", 30, 0);
        return;
    }
    AgentTimerAdvance(context, WORLD_SYNC, elapsed);
    // Positive when the predicted world is behind. The signed cast keeps the difference right
    // across a wrap of the clocks.
    int32_t drift = (int32_t)(context->world[WORLD_SYNC].timerQueue.GetTime() -
                              context->world[WORLD_PREDICTED].timerQueue.GetTime());
    context->lag = 0;
    if (drift < -10000)
    {
        AgentTimerAdvance(context, WORLD_PREDICTED, 0x7FFFFFFF);
        drift = 0;
    }
    else if (drift > 1000)
    {
        // More than a second behind is caught up in one step: with sync at 7000 and predicted at
        // 5500, the predicted world advances by 1500. At 6400 the difference of 600 would just be
        // stored.
        AgentTimerAdvance(context, WORLD_PREDICTED, (uint32_t)drift);
        drift = 0;
    }
    context->drift = drift;
}

void ISetTime(AgentContext* context, const IWords& m)
{
    // Pending notices go out before the clocks jump, while the time they belong to still holds.
    AgentNotifyFlush(context);
    context->drift = 0;
    context->lag = 0;
    context->world[WORLD_PREDICTED].timerQueue.SetTime(m.U(1));
    context->world[WORLD_SYNC].timerQueue.SetTime(m.U(1));
}

// Refuses a create message before anything is built. The id and the def are range-checked first,
// the def because it then indexes context->def.
bool ICreateCheck(AgentContext* context, const IWords& m)
{
    const uint32_t agent = m.U(1), def = m.U(3);
    if (!agent || agent >= AGENT_MAX_ID)
        return IDrop("agent id out of range", 32, agent);
    if (AgentFind(context, WORLD_SYNC, agent) || AgentFind(context, WORLD_PREDICTED, agent))
        return IDrop("agent exists", 32, agent);
    if (!def || def >= AGENT_MAX_DEF_COUNT || !context->def[def].classFactoryFunc)
        return IDrop("def not registered", 32, agent);
    if (!IInside(context, m.V(5), 32, agent))
        return false;
    const float bounding = m.F(13), team = m.F(15);
    // The facing mode is tested on its own, so IMoveSpeedOk gets 0 for it. The team radius may not
    // exceed the bounding radius.
    if (!IFiniteVec(m.V(8)) || m.U(10) > AGENT_FACING_MASK || !IMaxSpeedOk(context, m.F(11)) ||
        !IMoveSpeedOk(m.F(12), 0) || !(bounding >= 0 && bounding <= MSG_MAX_RADIUS) ||
        !(team >= 0 && team <= bounding) || !IFiniteVec(m.V(20)))
        return IDrop("field out of range", 32, agent);
    // A nonzero stop time means that the agent arrives already moving, so its target and segment
    // points have to lie in the world too. IInside logs its own reason.
    if (m.U(16) && (!IInside(context, m.V(22), 32, agent) || !IInside(context, m.V(26), 32, agent)))
        return false;
    return true;
}

// Builds one twin for each world from the same message. All checks come before the loop, so a
// refused message does not leave a single twin behind.
void ICreate(AgentContext* context, const IWords& m)
{
    if (!ICreateCheck(context, m))
        return;
    const uint32_t agent = m.U(1);
    for (unsigned world = 0; world < AGENT_WORLDS; ++world)
    {
        AgentCreate c = {};
        c.world = world;
        c.agent = agent;
        c.creationWord = m.U(2);
        c.def = m.U(3);
        c.flags = m.U(4);
        c.point = m.P(5);
        c.facing = m.V(8);
        c.facingMode = m.U(10);
        c.maxSpeed = m.F(11);
        c.moveSpeed = m.F(12);
        c.boundingRadius = m.F(13);
        c.teamToken = m.U(14);
        c.teamRadius = m.F(15);
        // The message gives these times on the sync clock, and each twin needs them on the clock
        // of its own world.
        c.stopTime = IToWorldClock(context, world, m.U(16));
        c.turnEnd = IToWorldClock(context, world, m.U(17));
        c.baseTime = m.U(18);
        c.detourCount = m.U(19);
        c.velocity = m.V(20);
        c.targetPoint = m.P(22);
        c.targetAgent = m.U(25);
        c.segmentPoint = m.P(26);
        CAgent* ptr = new CAgent(context, c);
        // The two twins share one object from the class factory, so it is created and registered
        // in the sync pass alone.
        if (world == WORLD_SYNC)
        {
            AgentNotifyFunc notify = nullptr;
            float radius[3] = {};
            uint32_t mask[3] = {};
            void* object = context->def[c.def].classFactoryFunc(agent, c.creationWord, 0, &notify, radius, mask);
            ASSERT_TEXT(!radius[0] && !radius[1] && !radius[2], "context->contextType.IsServer() || !visibilityRadius[0]");
            // Registered before the created notice is posted, and both before Place, so the
            // handler is known by the time there is something to report.
            AgentNotifyRegister(context, agent, notify, object);
            AgentNotifyPost(context, AGENT_NOTIFY_CREATED, ptr, nullptr, 0);
        }
        ptr->Place();
    }
}

bool IFacingCheck(const IWords& m)
{
    return IFiniteVec(m.V(2)) && m.U(4) <= AGENT_FACING_MASK;
}

bool IMoveCheck(AgentContext* context, const IWords& m)
{
    return IInside(context, m.V(2), m.U(0), m.U(1));
}

void IApplyMove(CAgent* ptr, const IWords& m)
{
    // Word 6 exists just in the message that names a target agent; the plain move ends at word 5,
    // and reading on would leave the message.
    const uint32_t targetAgent = m.U(0) == AGENT_MSG_MOVE_TO_AGENT ? m.U(6) : 0;
    ptr->MoveTo({m.V(2), m.U(4), nullptr}, targetAgent, (int32_t)m.U(5));
}

// Applies a message to the twins; false when it was dropped.
void IHandle(AgentContext* context, const IWords& m)
{
    // Word 1 is the agent id for agent messages, but a time for the two clock messages.
    const uint32_t id = m.U(0), agent = m.U(1);
    CAgent* sync = nullptr;
    CAgent* predicted = nullptr;
    // A case that ends in break reaches the flush at the end, even when its message was dropped. A
    // case that returns skips it.
    switch (id)
    {
    case AGENT_MSG_TIME_TICK: ITimeTick(context, m); break;
    case AGENT_MSG_SET_TIME: ISetTime(context, m); return;
    case AGENT_MSG_CREATE: ICreate(context, m); break;
    case AGENT_MSG_REMOVE:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        sync->RemoveFromWorld();
        predicted->RemoveFromWorld();
        break;
    case AGENT_MSG_EVENT:
        if (!agent)
        {
            // The queue is drained before the agents are cleared, because AgentUpdateDispatch
            // asserts that the agent of each record still exists.
            while (AgentUpdateDispatch(context))
            {
            }
            AgentClear(false);
            break;
        }
        if (CAgent* ptr = AgentFind(context, WORLD_SYNC, agent))
            AgentNotifyPost(context, AGENT_NOTIFY_EVENT, ptr, ptr, m.U(2));
        break;
    case AGENT_MSG_POSITION_CHECK:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            return;
        // A mismatch is logged and nothing is corrected; syncLogOff silences the log.
        if (sync->PositionChecksum() != m.U(2) && !context->syncLogOff)
            LogMsg(2, "Agent %u position out of sync with server", agent);
        return;
    case AGENT_MSG_CREATION_WORD:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        sync->SetCreationWord(m.U(2));
        predicted->SetCreationWord(m.U(2));
        break;
    case AGENT_MSG_FACING:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        if (!IFacingCheck(m))
        {
            IDrop("bad facing", id, agent);
            break;
        }
        sync->SetFacingByMode(m.V(2), m.U(4));
        // The sync twin follows the server at once. The predicted twin is changed only when
        // AgentTrackIsFree says so; stopping a turn and turning follow the same rule.
        if (AgentTrackIsFree(context, agent))
            predicted->SetFacingByMode(m.V(2), m.U(4));
        break;
    case AGENT_MSG_FLAGS:
        if (!ITwins(context, id, agent, true, &sync, &predicted))
            break;
        // Flags need both twins in the world, while creation word, maximum speed and team token
        // can be set outside it.
        sync->SetFlags(m.U(2));
        predicted->SetFlags(m.U(2));
        break;
    case AGENT_MSG_MAX_SPEED:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        if (!IMaxSpeedOk(context, m.F(2)))
        {
            IDrop("bad maximum speed", id, agent);
            break;
        }
        sync->SetMaxSpeed(m.F(2));
        predicted->SetMaxSpeed(m.F(2));
        break;
    case AGENT_MSG_STOP:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        sync->StopMovement();
        predicted->StopMovement();
        break;
    case AGENT_MSG_MOVE:
    case AGENT_MSG_MOVE_TO_AGENT:
        if (!ITwins(context, id, agent, true, &sync, &predicted) || !IMoveCheck(context, m))
            break;
        // Applied to the sync twin alone, as is the move speed; the predicted twin is left as it
        // is.
        IApplyMove(sync, m);
        break;
    case AGENT_MSG_MOVE_SPEED:
        if (!ITwins(context, id, agent, true, &sync, &predicted))
            break;
        if (!IMoveSpeedOk(m.F(2), m.U(3)))
        {
            IDrop("bad move speed", id, agent);
            break;
        }
        sync->SetMoveSpeed(m.F(2), m.U(3));
        break;
    case AGENT_MSG_TELEPORT:
        if (!ITwins(context, id, agent, false, &sync, &predicted) || !IInside(context, m.V(2), id, agent))
            break;
        // Comes before both twins are set to the new position, so that control held over the agent
        // has ended by then.
        AgentTrackDropControl(context, agent);
        sync->Teleport(m.P(2));
        predicted->Teleport(m.P(2));
        break;
    case AGENT_MSG_STOP_TURN:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        sync->StopTurn();
        if (AgentTrackIsFree(context, agent))
            predicted->StopTurn();
        break;
    case AGENT_MSG_TURN:
        if (!ITwins(context, id, agent, true, &sync, &predicted))
            break;
        if (!ITurnOk(m.F(2), m.F(3)))
        {
            IDrop("bad turn", id, agent);
            break;
        }
        sync->TurnTo(m.F(2), m.F(3));
        if (AgentTrackIsFree(context, agent))
            predicted->TurnTo(m.F(2), m.F(3));
        break;
    case AGENT_MSG_TEAM_TOKEN:
        if (!ITwins(context, id, agent, false, &sync, &predicted))
            break;
        sync->SetTeamToken(m.U(2));
        predicted->SetTeamToken(m.U(2));
        break;
    default: return;
    }
    AgentNotifyFlush(context);
}

} // namespace

const AgentMsgDesc* AgentMsgRecvDescs(unsigned* count)
{
    *count = AGENT_MSG_RECV_COUNT;
    return s_recv;
}

const AgentMsgDesc* AgentMsgSendDescs(unsigned* count)
{
    *count = 2;
    return s_send;
}

// Unpacked length in 32-bit words, the id included, or 0 for an id outside the table. Field codes
// whose low four bits are 2 stand for two words. Row 41 gives 1 + 1 + 2 + 1 + 1 = 6.
unsigned AgentMsgWords(uint32_t id)
{
    if (id < AGENT_MSG_FIRST || id > AGENT_MSG_LAST)
        return 0;
    const AgentMsgDesc& row = s_recv[id - AGENT_MSG_FIRST];
    unsigned words = 1;
    for (unsigned i = 1; i < row.count; ++i)
        words += (row.cmds[i] & 0xF) == 2 ? 2 : 1;
    return words;
}

int AgentMsgDispatch(const void* msg, void*)
{
    AgentContext* context = (AgentContext*)PropGetSlot(PROP_SLOT_AGENT);
    const IWords m = {(const uint32_t*)msg};
    if (!context)
        IDrop("no agents here", m.U(0), m.U(1));
    else
        IHandle(context, m);
    // The same result whether the message was applied or dropped.
    return 1;
}

// ---- The update queue -------------------------------------------------------------------------

void AgentUpdateQueueAdd(uint32_t agent, uint32_t userValue, const void* msg, unsigned bytes)
{
    AgentContext* context = AgentGetContext();
    // Eight bytes are the id and the agent, which AgentUpdateDispatch reads from every record.
    ASSERT(bytes >= 8 && bytes % 4 == 0);
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    // The length must match the table, because the handlers read words by fixed offset without
    // checking the size.
    ASSERT(AgentMsgWords(id) * 4 == bytes);
    if (id == AGENT_MSG_TELEPORT)
        if (CAgent* ptr = AgentFind(context, WORLD_SYNC, agent))
            ++ptr->m_teleportQueueCount;
    // A record is these three words followed directly by the message. AgentUpdateDispatch relies
    // on this order and on the byte count to find the next record.
    const uint32_t header[3] = {bytes, agent, userValue};
    std::vector<uint8_t>& q = context->updateQueue.bytes;
    q.insert(q.end(), (const uint8_t*)header, (const uint8_t*)header + sizeof(header));
    q.insert(q.end(), (const uint8_t*)msg, (const uint8_t*)msg + bytes);
}

// Takes one record off the queue and applies it to the sync twin. Returns false only when the
// queue was empty, so a caller can loop until then; a refused or skipped message still returns
// true.
bool AgentUpdateDispatch(AgentContext* context)
{
    AgentUpdateQueue& q = context->updateQueue;
    ASSERT_TEXT(q.dispatchedOffset <= q.bytes.size(), "m_dispatchedOffset <= m_updateArray.Count()");
    if (q.dispatchedOffset == q.bytes.size())
        return false;
    uint32_t header[3];
    memcpy(header, q.bytes.data() + q.dispatchedOffset, sizeof(header));
    // Copied out because the queue's bytes may be cleared below, and the copy is aligned for
    // access by words.
    std::vector<uint32_t> words(header[0] / 4);
    memcpy(words.data(), q.bytes.data() + q.dispatchedOffset + sizeof(header), header[0]);
    // Moves past the record before it is handled, so the queue is already consistent while the
    // agent's methods run. A message of five words advances the offset by 12 + 20 = 32.
    q.dispatchedOffset += (uint32_t)sizeof(header) + header[0];
    // Once all records are consumed, the buffer starts again at offset 0; until then consumed
    // bytes stay in place.
    if (q.dispatchedOffset == q.bytes.size())
    {
        q.bytes.clear();
        q.dispatchedOffset = 0;
    }
    const IWords m = {words.data()};
    const uint32_t id = m.U(0), agent = header[1];
    ASSERT_TEXT(agent == m.U(1), "header->agent == message.agent");
    CAgent* ptr = AgentFind(context, WORLD_SYNC, agent);
    ASSERT_TEXT(ptr, "agentPtr");
    // The record has already been consumed, so the message for a dying agent is simply skipped.
    if (ptr->IsDestroying())
        return true;
    const bool inWorld = ptr->IsInWorld();
    switch (id)
    {
    case AGENT_MSG_REMOVE: ptr->RemoveFromWorld(); break;
    case AGENT_MSG_FACING:
        if (IFacingCheck(m))
            ptr->SetFacingByMode(m.V(2), m.U(4));
        break;
    case AGENT_MSG_FLAGS:
        if (inWorld)
            ptr->SetFlags(m.U(2));
        break;
    case AGENT_MSG_MAX_SPEED:
        if (IMaxSpeedOk(context, m.F(2)))
            ptr->SetMaxSpeed(m.F(2));
        break;
    case AGENT_MSG_STOP:
        // The value queued with the message is put on the agent before the call, so it is in place
        // while StopMovement runs. Moves and turns do the same, but leave the old value alone when
        // their message is refused.
        ptr->m_moveUserValue = header[2];
        ptr->StopMovement();
        break;
    case AGENT_MSG_MOVE:
    case AGENT_MSG_MOVE_TO_AGENT:
        if (inWorld && IMoveCheck(context, m))
        {
            ptr->m_moveUserValue = header[2];
            IApplyMove(ptr, m);
        }
        break;
    case AGENT_MSG_MOVE_SPEED:
        if (inWorld && IMoveSpeedOk(m.F(2), m.U(3)))
            ptr->SetMoveSpeed(m.F(2), m.U(3));
        break;
    case AGENT_MSG_TELEPORT:
        if (IInside(context, m.V(2), id, agent))
            ptr->Teleport(m.P(2));
        ASSERT_TEXT(ptr->m_teleportQueueCount, "m_teleportQueueCount");
        // Done even when the position was refused, since the count went up when the message was
        // queued.
        --ptr->m_teleportQueueCount;
        break;
    case AGENT_MSG_STOP_TURN:
        ptr->m_turnUserValue = header[2];
        ptr->StopTurn();
        break;
    case AGENT_MSG_TURN:
        if (inWorld && ITurnOk(m.F(2), m.F(3)))
        {
            ptr->m_turnUserValue = header[2];
            ptr->TurnTo(m.F(2), m.F(3));
        }
        break;
    case AGENT_MSG_TEAM_TOKEN: ptr->SetTeamToken(m.U(2)); break;
    default: break;
    }
    return true;
}
