// Queries about character agents, the held-item and agent-event messages, and the controlled
// character's movement and requests.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharData.h"
#include "Vy/Char/CharObject.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/MdlCluster.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Both are null until set. Without s_agentView the calls to the view are dropped; without
// s_itemType the item client answers.
CharCliAgentViewProc s_agentView;
CharCliItemTypeProc s_itemType;

constexpr unsigned kUnknownAgentText = 3;
constexpr uint32_t kTeamAnimal = 0x616E696D; // 'anim'
constexpr uint32_t kRecentInputMs = 2500;
constexpr unsigned kCompositeSlots = 5;
constexpr unsigned kCompositeSources = 5;
// The agent view's slot of each prop.
constexpr unsigned kPropViewSlot[CHAR_HELD_ITEMS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

CharCliContext* ICtx()
{
    return CharCliGetContext();
}

// Asserts that the agent exists, has the character definition and has an object. It is for callers
// that already know they hold a character; the message handlers use CharObjectFind with a null
// test instead, because the server may name an agent that has no character here.
CCharacter* IRequireChar(uint32_t agent)
{
    uint32_t def = 0;
    void* object = nullptr;
    const bool result = AgentGetDef(agent, &def, &object);
    ASSERT_TEXT(result, "result");
    ASSERT_TEXT(def == VY_AGENTDEF_CHAR, "targetDef == VY_AGENTDEF_CHAR");
    ASSERT_TEXT(object, "targetChar");
    return (CCharacter*)object;
}

// Never grows the table: an agent past its end gives null and the caller supplies the default. A
// record that is found may still be blank, since growing the table for agent 9 also creates those
// of lower ids.
const CharCliAgentRec* IAgentRec(uint32_t agent)
{
    const std::vector<CharCliAgentRec>& agents = ICtx()->tables.agents;
    return agent < agents.size() ? &agents[agent] : nullptr;
}

// Returns a record to write to, growing the table when needed. The limit is tested before the
// resize so that a wild id cannot blow the table up; such an id is logged and gives null. The
// resize may move all records, so a pointer from an earlier call must not be kept across this one.
CharCliAgentRec* IAgentRecGrow(uint32_t agent, const char* operation)
{
    if (agent >= CHAR_AGENT_LIMIT)
    {
        LogMsg(2, "%s (agent %u): agent id out of range", operation, agent);
        return nullptr;
    }
    std::vector<CharCliAgentRec>& agents = ICtx()->tables.agents;
    if (agent >= agents.size())
        agents.resize(agent + 1);
    return &agents[agent];
}

// Packs up to four words for the agent view, with 0 for those left out. A shot needs six words and
// therefore builds its call by hand in ICharRecvShot.
void IView(uint32_t op, uint32_t agent, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
{
    CharAgentViewCall call = {op, agent, {a, b, c, d}};
    CharCliAgentViewNotify(call);
}

// Reinterprets the bits and converts nothing: 0x3F800000 gives 1.0. Going through memcpy avoids
// reading one type through a pointer to another, which the language does not allow.
float IWordFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t IFloatWord(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The controlled character when it exists and lives.
CCharacter* IAlive()
{
    CCharacter* c = CharObjectControlled();
    return c && c->IsAlive() ? c : nullptr;
}

bool IOnGameMap()
{
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Inside the map's rectangle (its far edges excluded); without a map, the agents' world.
bool IInsideMap(const CharMapPoint& p)
{
    Rect rect;
    if (MapGetCurrent())
        MapGetRect(&rect);
    else
        AgentGetWorldRect(&rect);
    // A coordinate that is not a number fails these comparisons, so such a point counts as outside
    // and is never sent.
    return p.x >= rect.x0 && p.x < rect.x1 && p.y >= rect.y0 && p.y < rect.y1;
}

// Sends a message made of 32-bit words only, the first being the message id. {44, item, 1} goes
// out as 12 bytes. The buffer holds 16 words, so messages that are longer or carry text use a
// struct of their own and call CharCliSend directly.
void ISendWords(std::initializer_list<uint32_t> words)
{
    uint32_t msg[16];
    unsigned n = 0;
    for (uint32_t w : words)
        msg[n++] = w;
    CharCliSend(msg, n * 4);
}

// After a refused move: stop, and when the agent stands off the path map, resynchronise.
void IMoveRefused(CCharacter* c)
{
    c->Stop();
    // Without a map there is no path map to test the position against.
    if (!MapGetCurrent())
        return;
    AgentPoint p;
    AgentGetPoint(&p, c->m_agent);
    if (!MapIsPathPointValid({p.position.x, p.position.y, p.plane, 0}))
        AgentResyncAll();
}

// ---- Received messages ------------------------------------------------------------------------

struct CharMsgHeld
{
    // The handlers cast the received bytes to these structs, so the order and size of the fields
    // are the message layout. Each begins with the message id, which lets one handler serve
    // several ids.
    uint32_t id, agent, items[CHAR_HELD_ITEMS];
};
struct CharMsgHeldOne
{
    uint32_t id, agent, prop, item;
};
struct CharMsgAgentWord
{
    uint32_t id, agent, value;
};
struct CharMsgWord
{
    uint32_t id, value;
};
struct CharMsgEvent
{
    uint32_t id, type, agent, value;
};
struct CharMsgEventFrom
{
    uint32_t id, type, agent, source, value;
};
struct CharMsgText
{
    uint32_t id, agent;
    char16_t text[122];
};
struct CharMsgSpeech
{
    uint32_t id, agent;
    char16_t name[32];
    uint32_t value;
    char16_t text[122];
};

// The aura of the costume set that a held item names (by its file id; the costume tables' first
// profession row), CONST_AURAS when none.
uint32_t ICostumeAura(uint32_t viewSlot, uint32_t item)
{
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return CONST_AURAS;
    // View slot 7 looks among the body sets and any other slot among the hat sets, so callers must
    // ask for 7 or 8 only. A set number of 0 means that the file belongs to no set.
    const unsigned set = viewSlot == 7 ? ConstCostumeFindBodySet(data->fileId, 1) : ConstCostumeFindHatSet(data->fileId, 1);
    if (!set)
        return CONST_AURAS;
    return viewSlot == 7 ? ConstCostumeGetBodyValue(set) : ConstCostumeGetHatValue(set);
}

// Puts one item into one prop, with item 0 emptying it, and tells everyone concerned: the
// character, the frames when a bundle comes or goes, and the agent view. The prop indexes m_held
// and kPropViewSlot unchecked, so callers must keep it below CHAR_HELD_ITEMS.
void IHeldSet(uint32_t agent, unsigned prop, uint32_t item)
{
    CCharacter* c = CharObjectFind(agent);
    if (!c)
    {
        LogMsg(2, "CharHeldItem (agent %u): no character", agent);
        return;
    }
    // Read before SetHeldItem replaces it, since the bundle and aura steps below need both the old
    // and the new item.
    const uint32_t old = c->m_held[prop];
    c->SetHeldItem(prop, item);
    // Bundles are looked for in prop 0 alone, and sending the same item again broadcasts nothing.
    // When one bundle replaces another only the taking is broadcast, because the first branch
    // wins.
    if (prop == 0 && item != old)
    {
        if (item && CharCliItemGetType(item) == CHAR_ITEM_TYPE_BUNDLE)
        {
            const uint32_t payload[2] = {agent, item};
            FrameBroadcastMsg(CHAR_MSG_BUNDLE_TAKEN, (uintptr_t)payload, 0);
        }
        else if (old && CharCliItemGetType(old) == CHAR_ITEM_TYPE_BUNDLE)
        {
            const uint32_t payload[1] = {agent};
            FrameBroadcastMsg(CHAR_MSG_BUNDLE_DROPPED, (uintptr_t)payload, 0);
        }
    }
    // From here on the view's numbering counts: prop 3 is view slot 5 and prop 4 is slot 3, while
    // props 7 and 8 keep their numbers.
    const uint32_t slot = kPropViewSlot[prop];
    if (slot == 7 || slot == 8)
    {
        // The old aura goes off before the new one comes on. In the other order, a change between
        // two items with the same aura would end with it switched off.
        if (old)
            if (const uint32_t aura = ICostumeAura(slot, old); aura < CONST_AURAS)
                IView(CHAR_AV_AURA, agent, aura, 0);
        if (item)
            if (const uint32_t aura = ICostumeAura(slot, item); aura < CONST_AURAS)
            {
                // The preload is requested before the view is told to show the aura. A row without
                // a model file skips it, but the aura is still announced.
                if (const ConstAuraRow* row = ConstAuraGetData(aura); row && row->modelFileId)
                {
                    char16_t name[3];
                    FileMakeArchivePath(row->modelFileId, name);
                    ModelPreload(name);
                }
                IView(CHAR_AV_AURA, agent, aura, 1);
            }
    }
    IView(CHAR_AV_HELD_ITEM, agent, slot, item);
}

int ICharRecvHeld(const void* msg, void*)
{
    const CharMsgHeld* m = (const CharMsgHeld*)msg;
    // Checked once here so that a missing character is logged once and not again for each prop.
    if (!CharObjectFind(m->agent))
    {
        LogMsg(2, "CharHeldItems (agent %u): no character", m->agent);
        return 1;
    }
    // Message 109 sets the first two props only and leaves the others as they are; 110 sets them
    // all.
    const unsigned count = m->id == 109 ? 2 : CHAR_HELD_ITEMS;
    for (unsigned prop = 0; prop < count; ++prop)
        IHeldSet(m->agent, prop, m->items[prop]);
    return 1;
}

int ICharRecvHeldOne(const void* msg, void*)
{
    const CharMsgHeldOne* m = (const CharMsgHeldOne*)msg;
    // The prop comes from the message and indexes two arrays in IHeldSet, so it has to be checked
    // before the call.
    if (m->prop >= CHAR_HELD_ITEMS)
    {
        LogMsg(2, "CharHeldItem (agent %u): prop %u out of range", m->agent, m->prop);
        return 1;
    }
    IHeldSet(m->agent, m->prop, m->item);
    return 1;
}

// Messages 240 and 241 write the same status word and differ only in the operation sent to the
// view. The word is stored even when the agent has no character yet, and CharCliAgentGetStatus
// reads it from the table. The limit test keeps a wild id from growing that table.
int ICharRecvStatus(const void* msg, void*)
{
    const CharMsgAgentWord* m = (const CharMsgAgentWord*)msg;
    if (m->agent >= CHAR_AGENT_LIMIT)
    {
        LogMsg(2, "CharAgentStatus (agent %u): agent id out of range", m->agent);
        return 1;
    }
    std::vector<uint32_t>& words = ICtx()->tables.statusWords;
    if (m->agent >= words.size())
        words.resize(m->agent + 1);
    words[m->agent] = m->value;
    IView(m->id == 240 ? CHAR_AV_FLAGS_A : CHAR_AV_FLAGS_B, m->agent, m->value);
    if (CCharacter* c = CharObjectFind(m->agent))
        c->SetStatus(m->value);
    return 1;
}

int ICharRecvTeam(const void* msg, void*)
{
    // CharCliAgentGetAllegiance compares against this token on each query, so a new value changes
    // the answers from the next call on.
    ICtx()->playerTeamToken = ((const CharMsgWord*)msg)->value;
    return 1;
}

int ICharRecvClientFlags(const void* msg, void*)
{
    // The bit with value 2 keeps agent events and float events from reaching the agent view; see
    // IAgentEvent and IFloatEvent.
    ICtx()->clientFlags = ((const CharMsgWord*)msg)->value;
    return 1;
}

// Handles an event in two stages. First the character and the two context values are updated,
// whatever the client flags say. Then, unless clientFlags has 2 set, the switch updates the
// per-agent records and informs the view or the frames. Message 159 has no source and passes 0 for
// it; 160 supplies one.
void IAgentEvent(uint32_t type, uint32_t agent, uint32_t source, uint32_t value)
{
    CharCliContext* ctx = ICtx();
    if (CCharacter* c = CharObjectFind(agent))
    {
        c->OnAgentValue(type, source, value);
        // The character turns towards the source for these three types. A source of 0 means that
        // there is nobody to face.
        if ((type == 4 || type == 50 || type == 60) && source)
            CharCliFaceAgent(c, source);
    }
    // Kept for the next float event on channel 16, 17, 18, 55 or 56, which passes it to the view
    // and clears it.
    if (type == 10)
        ctx->agentEventValue = value;
    else if (type == 64)
        ctx->event64Agent = agent;
    if ((ctx->clientFlags & 2) || type > 66)
        return;
    uint32_t* stash = ctx->tables.eventStash; // events 23 .. 27
    switch (type)
    {
    case 0:
        if (CharCliAgentRec* rec = IAgentRecGrow(agent, "CharAgentEvent"))
        {
            // The record is written before the view is told, so a view that reads it back through
            // CharCliAgentGetCompositeData during the call gets the new value.
            rec->compositeData = value;
            IView(CHAR_AV_COMPOSITE, agent, value);
        }
        break;
    case 14:
    case 15:
        // For these two types source is no agent but the composite slot, 0 to 4. It indexes fileId
        // for type 14 and dye for type 15, hence the range check.
        if (source >= kCompositeSources)
        {
            LogMsg(2, "CharAgentEvent (agent %u): composite source %u out of range", agent, source);
            break;
        }
        if (CharCliAgentRec* rec = IAgentRecGrow(agent, "CharAgentEvent"))
        {
            (type == 14 ? rec->fileId : rec->dye)[source] = value;
            IView(CHAR_AV_COMPOSITE, agent, value);
        }
        break;
    case 6:
    case 7:
        IView(CHAR_AV_AURA, agent, value, type == 6);
        break;
    case 22:
    case 28:
    {
        // Stash words 26, 27 and 25 (in that order) select variants c, d and b of the event;
        // without one, variant a takes words 24 and 23.
        uint32_t variant = 0, word = 0;
        // The order of the rows is the priority, and a stashed 0 counts as absent. If event 25
        // left 7 and event 27 left 9, an event 22 skips the empty 26, takes variant D with word 9,
        // and the 7 is lost. Event 28 skips this search and always goes out as variant A with 0x10
        // added to the word of event 23, so a 3 there becomes 0x13.
        static const uint32_t kSelect[3][2] = {{26, CHAR_AV_EVENT22_C}, {27, CHAR_AV_EVENT22_D}, {25, CHAR_AV_EVENT22_B}};
        if (type == 22)
            for (const auto& select : kSelect)
                if (stash[select[0] - 23])
                {
                    variant = select[1];
                    word = stash[select[0] - 23];
                    break;
                }
        if (variant)
            IView(CHAR_AV_EVENT22, agent, variant, value, word);
        else
            IView(CHAR_AV_EVENT22, agent, CHAR_AV_EVENT22_A, value, stash[1], stash[0] | (type == 28 ? 0x10 : 0));
        // Emptied after each 22 or 28, so stashed words serve one event only. The stash is not
        // kept per agent: whichever 22 or 28 comes next uses it.
        memset(stash, 0, sizeof(ctx->tables.eventStash));
        break;
    }
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        // Types 23 to 27 fill stash[0] to stash[4] and show nothing by themselves; type 25, for
        // example, lands in stash[2].
        stash[type - 23] = value;
        break;
    case 36:
    case 37:
    {
        // An agent the per-agent table refuses gets nothing from the event.
        CharCliAgentRec* rec = IAgentRecGrow(agent, "CharAgentEvent");
        if (!rec)
            break;
        // A value other than 0 takes the place of word 7 of the class data in
        // CharCliAgentGetClassWord7. Type 37 also hands it to the hero table as a level.
        rec->classWord7 = value;
        if (type == 37)
            CharCliHeroSetLevel(agent, value);
        IView(CHAR_AV_EVENT, agent, type, value);
        break;
    }
    case 48:
    {
        const uint32_t payload[2] = {agent, value};
        FrameBroadcastMsg(CHAR_MSG_AGENT_EVENT_48, (uintptr_t)payload, 0);
        break;
    }
    case 4:
        IView(CHAR_AV_EVENT, agent, type, source, 0);
        break;
    case 20:
    case 38:
    case 50:
    case 60:
        IView(CHAR_AV_EVENT, agent, type, source, value);
        break;
    case 21:
        // The word after the type is the source in the cases just above. Here it is the agent
        // itself, and for 54 it is 0.
        IView(CHAR_AV_EVENT, agent, type, agent, value);
        break;
    case 54:
        IView(CHAR_AV_EVENT, agent, type, 0, value);
        break;
    case 32:
    case 35:
    case 41:
    case 42:
    case 1:
    case 2:
    case 3:
    case 9:
    case 12:
    case 13:
    case 19:
    case 45:
    case 46:
    case 47:
    case 49:
    case 57:
    case 58:
    case 59:
    case 11:
    case 29:
    case 30:
    case 31:
    case 39:
    case 65:
    case 66:
        IView(CHAR_AV_EVENT, agent, type, value);
        break;
    default:
        break;
    }
}

int ICharRecvEvent(const void* msg, void*)
{
    const CharMsgEvent* m = (const CharMsgEvent*)msg;
    IAgentEvent(m->type, m->agent, 0, m->value);
    return 1;
}

int ICharRecvEventFrom(const void* msg, void*)
{
    const CharMsgEventFrom* m = (const CharMsgEventFrom*)msg;
    IAgentEvent(m->type, m->agent, m->source, m->value);
    return 1;
}

// The float counterpart of IAgentEvent: the character is told first in any case, and clientFlags
// with 2 set stops the rest. The view's call holds words only, so the float travels as its raw
// bits.
void IFloatEvent(uint32_t channel, uint32_t agent, uint32_t source, float x)
{
    CharCliContext* ctx = ICtx();
    if (CCharacter* c = CharObjectFind(agent))
        c->OnAgentFloat(channel, x);
    if (ctx->clientFlags & 2)
        return;
    switch (channel)
    {
    case 16:
    case 17:
    case 18:
    case 55:
    case 56:
        // These channels use up the value that the last event 10 left. Event 10 with 321 followed
        // by channel 16 passes 321; a second channel 16 passes 0. The channels below pass 0 and
        // leave the value alone.
        IView(CHAR_AV_FLOAT_EVENT, agent, channel, source, ctx->agentEventValue, IFloatWord(x));
        ctx->agentEventValue = 0;
        break;
    case 33:
    case 34:
    case 43:
    case 44:
    case 52:
    case 53:
    case 61:
    case 62:
    case 63:
        IView(CHAR_AV_FLOAT_EVENT, agent, channel, source, 0, IFloatWord(x));
        break;
    default:
        break;
    }
}

int ICharRecvFloat(const void* msg, void*)
{
    // The layout is that of the integer events, with the bits of a float in value.
    const CharMsgEvent* m = (const CharMsgEvent*)msg;
    IFloatEvent(m->type, m->agent, 0, IWordFloat(m->value));
    return 1;
}

int ICharRecvFloatFrom(const void* msg, void*)
{
    const CharMsgEventFrom* m = (const CharMsgEventFrom*)msg;
    IFloatEvent(m->type, m->agent, m->source, IWordFloat(m->value));
    return 1;
}

int ICharRecvText(const void* msg, void*)
{
    const CharMsgText* m = (const CharMsgText*)msg;
    // The payload lies on this stack frame and points into the message, so a receiver that wants
    // to keep the text must copy it.
    const uintptr_t payload[4] = {m->agent, (uintptr_t)m->text, 0, 0};
    FrameBroadcastMsg(CHAR_MSG_AGENT_TEXT, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecvSpeech(const void* msg, void*)
{
    const CharMsgSpeech* m = (const CharMsgSpeech*)msg;
    const uintptr_t payload[5] = {m->agent, (uintptr_t)m->name, (uintptr_t)m->text, 0, m->value};
    FrameBroadcastMsg(CHAR_MSG_AGENT_SPEECH, (uintptr_t)payload, 0);
    return 1;
}

int ICharRecv190(const void* msg, void*)
{
    const uint32_t agent = ((const CharMsgWord*)msg)->value;
    // Agent 0 stands for nobody here and is dropped without a log line.
    if (!agent)
        return 1;
    IView(CHAR_AV_EVENT, agent, 190);
    if (agent == CharCliAgentGetControlled())
        FrameBroadcastMsg(CHAR_MSG_CONTROLLED_190, agent, 0);
    return 1;
}

// The professions an agent shows.
int ICharRecvAgentProfessions(const void* msg, void*)
{
    struct CharMsgShownProfessions
    {
        uint32_t id, agent, primary, secondary;
    };
    const CharMsgShownProfessions* m = (const CharMsgShownProfessions*)msg;
    IView(CHAR_AV_PROFESSIONS, m->agent, m->primary, m->secondary);
    return 1;
}

// Messages the agent view shows as they come: their first words go to it; 92 only for the
// controlled agent.
int ICharRecvForward(const void* msg, void*)
{
    const uint32_t* m = (const uint32_t*)msg;
    if (m[0] == 92 && m[1] != CharCliAgentGetControlled())
        return 1;
    // The unpacked message holds its id and at least one word; 72 and 169 two, the others three.
    uint32_t w[4] = {m[0], m[1], 0, 0};
    // The count includes the id. Message 136 copies nothing more, 72 and 169 copy m[2], and the
    // others copy m[2] and m[3]; words that a message does not have stay 0 instead of being read
    // past its end.
    const unsigned words = m[0] == 136 ? 2 : m[0] == 72 || m[0] == 169 ? 3 : 4;
    for (unsigned k = 2; k < words; ++k)
        w[k] = m[k];
    // For these four the call names agent 0. Their first word is not lost, as it still follows the
    // id among the words of the call.
    const bool noAgent = m[0] == 135 || m[0] == 136 || m[0] == 137 || m[0] == 161;
    IView(CHAR_AV_MESSAGE, noAgent ? 0 : m[1], w[0], w[1], w[2], w[3]);
    return 1;
}

// A shot (164) and what waits for its landing (167) go to the agent view for a character or a
// gadget; the server may name any agent.
bool IShooter(uint32_t agent, uint32_t message)
{
    uint32_t def = 0;
    void* object = nullptr;
    if (AgentGetDef(agent, &def, &object) && (def == VY_AGENTDEF_CHAR || def == VY_AGENTDEF_GADGET))
        return true;
    LogMsg(2, "Message %u: agent %u shoots nothing", message, agent);
    return false;
}

int ICharRecvShot(const void* msg, void*)
{
    struct CharMsgShot
    {
        uint32_t id, agent, x, y, plane, flight, effect, key, unused;
    };
    const CharMsgShot* m = (const CharMsgShot*)msg;
    if (!IShooter(m->agent, m->id))
        return 1;
    // Position and flight are passed on as the words received, without conversion, so the view has
    // to reinterpret any floats itself.
    CharAgentViewCall call = {CHAR_AV_SHOT, m->agent, {m->x, m->y, m->plane, m->flight}, {m->effect, m->key}};
    CharCliAgentViewNotify(call);
    return 1;
}

int ICharRecvLanding(const void* msg, void*)
{
    struct CharMsgLanding
    {
        uint32_t id, agent, key, kind;
    };
    const CharMsgLanding* m = (const CharMsgLanding*)msg;
    if (IShooter(m->agent, m->id))
        IView(CHAR_AV_LANDING, m->agent, m->key, m->kind);
    return 1;
}

// Maps message ids to handlers. Where several ids share a handler, as 109 with 110 and 240 with
// 241, the handler tells them apart by the id in the message, so a new id added to a shared row
// must also fit that handler's tests.
const CharRecvHandler s_charAgentRows[] = {
    {53, ICharRecvForward},     {72, ICharRecvForward},    {92, ICharRecvForward},     {135, ICharRecvForward},
    {136, ICharRecvForward},    {137, ICharRecvForward},   {157, ICharRecvForward},    {161, ICharRecvForward},
    {164, ICharRecvShot},       {166, ICharRecvAgentProfessions}, {167, ICharRecvLanding}, {169, ICharRecvForward},
    {91, ICharRecvClientFlags}, {109, ICharRecvHeld},      {110, ICharRecvHeld},       {111, ICharRecvHeldOne},
    {158, ICharRecvSpeech},     {159, ICharRecvEvent},     {160, ICharRecvEventFrom},  {162, ICharRecvFloat},
    {163, ICharRecvFloatFrom},  {165, ICharRecvText},      {190, ICharRecv190},        {240, ICharRecvStatus},
    {241, ICharRecvStatus},     {242, ICharRecvTeam},
};
} // namespace

const CharRecvHandlers g_charAgentHandlers = {s_charAgentRows, sizeof(s_charAgentRows) / sizeof(s_charAgentRows[0])};

// ---- Seams ------------------------------------------------------------------------------------

void CharCliSetAgentViewProc(CharCliAgentViewProc proc)
{
    s_agentView = proc;
}

void CharCliAgentViewNotify(const CharAgentViewCall& call)
{
    if (s_agentView)
        s_agentView(call);
}

void CharCliSetItemTypeProc(CharCliItemTypeProc proc)
{
    s_itemType = proc;
}

uint32_t CharCliItemGetType(uint32_t item)
{
    return s_itemType ? s_itemType(item) : ItemCliGetType(item);
}

// ---- Queries ----------------------------------------------------------------------------------

const uint32_t* CharCliGetClassData(uint32_t classId)
{
    // A class id holds its kind in the masked bits and an index in the rest. The kind chooses the
    // table and the index the row.
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (base)
    {
    case CHAR_CLASS_MONSTER_BASE:
    {
        // A class the server never described (or one that a reset of the tables forgot while its
        // agents remained) reads as a class without flags, values or model.
        if (const uint32_t* data = CharCliMonsterGetClassData(index))
            return data;
        // Eight zero words cover the highest index read through this function here, which is word
        // 7. The log line appears for the first such class only, so that a query repeated each
        // frame does not flood the log.
        static const uint32_t s_undescribed[8] = {};
        static bool s_logged = false;
        if (!s_logged)
            LogMsg(2, "CharCli: monster class %u has no data", index);
        s_logged = true;
        return s_undescribed;
    }
    case CHAR_CLASS_PLAYER_BASE:
        return CharCliPlayerGetInfo(index);
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'baseClass'");
        return nullptr;
    }
}

const uint32_t* CharCliAgentGetClassData(uint32_t agent)
{
    return CharCliGetClassData(IRequireChar(agent)->EffectiveClass());
}

const uint32_t* CharCliAgentGetBaseClassData(uint32_t agent)
{
    // Reads the character's own m_classId where CharCliAgentGetClassData goes by EffectiveClass().
    return CharCliGetClassData(IRequireChar(agent)->m_classId);
}

uint32_t CharCliAgentGetClassCode(uint32_t agent)
{
    const uint32_t classId = IRequireChar(agent)->EffectiveClass();
    if ((classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE)
    {
        const CharCliAgentRec* rec = IAgentRec(agent);
        // The agent's own code counts only when its top byte is set: 0x02000012 is returned, while
        // 0x00000012 falls through to word 2 of the class data. Player classes skip this test.
        if (rec && (rec->classCode >> 24))
            return rec->classCode;
    }
    return CharCliGetClassData(classId)[2];
}

// A nonzero value left by event 36 or 37 wins over the class data. Zero means not set, so an agent
// cannot be given an explicit 0 in place of the class value.
uint32_t CharCliAgentGetClassWord7(uint32_t agent)
{
    const CharCliAgentRec* rec = IAgentRec(agent);
    if (rec && rec->classWord7)
        return rec->classWord7;
    return CharCliAgentGetClassData(agent)[7];
}

// Tries the sources from the most specific to the most general: the player's own name for the
// controlled agent, a name given to this agent, the hero table, and then the class or player
// table. The first two are plain text and are wrapped as a literal argument; the others are coded
// already. An agent without a name gets the text for an unknown agent, so the result is not null
// on these fallbacks.
const uint16_t* CharCliAgentGetName(uint32_t agent)
{
    CharCliTables& tables = ICtx()->tables;
    // The test for a nonzero agent keeps agent 0 from getting the player's name while the
    // controlled id is 0 as well.
    if (agent && agent == CharCliAgentGetControlled() && tables.hasOwnName)
        return TextEncodeStringArgs(2729, TEXT_PARAM_LITERAL_FIRST, tables.ownName.c_str(), 0);
    if (const CharCliAgentRec* rec = IAgentRec(agent); rec && !rec->name.empty())
        return TextEncodeStringArgs(2729, TEXT_PARAM_LITERAL_FIRST, rec->name.c_str(), 0);
    if (const CharHero* hero = CharCliHeroFindByAgent(agent))
        if (const ConstHeroClientData* row = hero->hero < CHAR_HEROES ? ConstHeroGetClientData(hero->hero) : nullptr)
            return TextEncodeString(row->name);
    CCharacter* c = CharObjectFind(agent);
    if (!c)
        return TextEncodeString(kUnknownAgentText);
    const uint32_t index = c->m_classId & ~CHAR_CLASS_BASE_MASK;
    if ((c->m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE)
    {
        // A monster class the server never described (or one a reset of the tables forgot while
        // the agent remained) has no name.
        const std::vector<CharCliMonster>& monsters = tables.monsters;
        if (index >= monsters.size() || monsters[index].name.empty())
            return TextEncodeString(kUnknownAgentText);
        // Points straight into the monster table, so it holds only until that table is changed or
        // reset.
        return monsters[index].name.data();
    }
    ASSERT_TEXT((c->m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE, "baseClass == CHAR_CLASS_PLAYER_BASE");
    const uint16_t* name = CharCliPlayerGetName(index);
    return name ? name : TextEncodeString(kUnknownAgentText);
}

// The team decides first and the class flags refine it only for the player's own team. The agent
// must be a character, since IRequireChar asserts it.
uint32_t CharCliAgentGetAllegiance(uint32_t agent)
{
    CCharacter* c = IRequireChar(agent);
    const uint32_t team = AgentGetTeamToken(agent);
    if (team == ICtx()->playerTeamToken)
    {
        // A monster class the server never described has no flags.
        const uint32_t* data = c->IsPlayer() ? nullptr : CharCliMonsterGetClassData(c->m_classId & ~CHAR_CLASS_BASE_MASK);
        const uint32_t flags = data ? data[4] : 0;
        // The order of the tests is the priority: flags 0x210 give OWN because 0x10 is seen before
        // 0x200, and 0x300 gives NONCOMBATANT. With no flag set the agent is an ally.
        if (c->IsPlayer() || (flags & 0x30))
            return CHAR_ALLEGIANCE_OWN;
        if (flags & 0x200)
            return CHAR_ALLEGIANCE_NONCOMBATANT;
        if (flags & 0x100)
            return CHAR_ALLEGIANCE_5;
        return CHAR_ALLEGIANCE_ALLY;
    }
    if (team == kTeamAnimal)
        return CHAR_ALLEGIANCE_ANIMAL;
    // Reached only by agents of other teams. Any token that is neither the animal one nor a listed
    // non-combatant code is hostile.
    return ConstCharIsNonCode(team) ? CHAR_ALLEGIANCE_NONCOMBATANT : CHAR_ALLEGIANCE_HOSTILE;
}

int CharCliAllegianceIsFriendly(uint32_t allegiance)
{
    // Lists the friendly values one by one, so 0, 3 and any value above 6 give 0. A new allegiance
    // is unfriendly until it is added here.
    return allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5 || allegiance == 6;
}

bool CharCliAgentIsPlayerAgent(uint32_t agent)
{
    return CharCliAgentGetDisplayClass(agent) != 0;
}

uint32_t CharCliAgentGetCompositeData(uint32_t agent)
{
    // An agent of whom no composite event came has no record yet: it has no composite data.
    const CharCliAgentRec* rec = IAgentRec(agent);
    return rec ? rec->compositeData : 0;
}

uint32_t CharCliAgentGetCompositeFileId(uint32_t agent, unsigned slot)
{
    ASSERT_TEXT(slot < kCompositeSlots, "id < 5");
    const CharCliAgentRec* rec = IAgentRec(agent);
    return rec ? rec->fileId[slot] : 0;
}

uint32_t CharCliAgentGetCompositeDye(uint32_t agent, unsigned slot)
{
    ASSERT_TEXT(slot < kCompositeSlots, "id < 5");
    const CharCliAgentRec* rec = IAgentRec(agent);
    return rec ? rec->dye[slot] : 0;
}

// Steps through the composite ids of a monster class, leaving out those masked for this character.
// Start with *cursor at 0 and call until it returns false. With ids {10, 20, 30} and mask 2 the
// calls give 10, then 30, then false. On false *id is untouched, and a class that is not a monster
// ends the walk at once.
bool CharCliCharacterEnumCompositeData(uint32_t agent, unsigned* cursor, uint32_t* id)
{
    CCharacter* c = IRequireChar(agent);
    const uint32_t classId = c->EffectiveClass();
    if ((classId & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return false;
    const std::vector<CharCliMonster>& monsters = ICtx()->tables.monsters;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    ASSERT_TEXT(index < monsters.size(), "index < monsterArray.Count()");
    const std::vector<uint32_t>& ids = monsters[index].compositeIds;
    while (*cursor < ids.size())
    {
        // The cursor moves on before the mask test, so a skipped entry is not visited again and
        // the next call resumes behind the one returned.
        const unsigned at = (*cursor)++;
        // The & 31 keeps the shift within the word; entry 32 is therefore governed by the same bit
        // as entry 0.
        if (!(c->m_compositeMask & (1u << (at & 31))))
        {
            *id = ids[at];
            return true;
        }
    }
    return false;
}

uint32_t CharCliAgentGetBundle(uint32_t agent)
{
    const CCharacter* c = IRequireChar(agent);
    // The carry kind has to be checked because the item in prop 0 alone does not say whether it is
    // a bundle.
    return c->m_carryKind == CHAR_ITEM_TYPE_BUNDLE ? c->m_held[0] : 0;
}

uint32_t CharCliControlledGetBundle()
{
    // Unlike the query by agent, this one accepts that there is no character and answers 0.
    const CCharacter* c = CharObjectControlled();
    return c && c->m_carryKind == CHAR_ITEM_TYPE_BUNDLE ? c->m_held[0] : 0;
}

uint32_t CharCliAppearanceMake(unsigned slot, uint32_t value)
{
    return CharDataAppearanceMake(slot, value);
}

uint32_t CharCliAppearanceGet(unsigned slot, uint32_t word)
{
    return CharDataAppearanceGet(slot, word);
}

// Searches kPropViewSlot backwards, from view slot to prop: view slot 5 finds prop 3. The table
// lists each slot from 0 to 8 once, so there is one match at most, and a slot outside that range
// asserts.
uint32_t CharCliAgentGetProp(uint32_t agent, unsigned viewSlot)
{
    for (unsigned prop = 0; prop < CHAR_HELD_ITEMS; ++prop)
        if (kPropViewSlot[prop] == viewSlot)
            return IRequireChar(agent)->m_held[prop];
    ASSERT_TEXT(false, "No valid case for switch variable 'prop'");
    return 0;
}

uint32_t CharCliGetEvent64Agent()
{
    return ICtx()->event64Agent;
}

uint32_t CharCliAgentGetStatus(uint32_t agent)
{
    const std::vector<uint32_t>& words = ICtx()->tables.statusWords;
    return agent < words.size() ? words[agent] : 0;
}

uint32_t CharCliAgentGetTint(uint32_t agent)
{
    const std::vector<uint32_t>& words = ICtx()->tables.tintWords;
    return agent < words.size() ? words[agent] : 0;
}

// The table grows up to the agent, and the skipped ids in between get 0, which is also what
// CharCliAgentGetTint answers past the end. Ids at or above the limit are ignored without a log
// line.
void CharCliAgentSetTint(uint32_t agent, uint32_t tint)
{
    if (agent >= CHAR_AGENT_LIMIT)
        return;
    std::vector<uint32_t>& words = ICtx()->tables.tintWords;
    if (agent >= words.size())
        words.resize(agent + 1);
    words[agent] = tint;
}

uint32_t CharCliGetPlayerTeamToken()
{
    return ICtx()->playerTeamToken;
}

// ---- Movement ---------------------------------------------------------------------------------

void CharCliFaceAgent(CCharacter* c, uint32_t agent)
{
    // The target may have gone by the time its event arrives, so it is checked before its position
    // is read.
    if (!AgentIsValid(agent) || (c->m_flags & CHAR_FLAG_NO_TURN))
        return;
    Vec2 from, to;
    AgentGetPosition(&from, c->m_agent);
    AgentGetPosition(&to, agent);
    // Two agents on the same spot have no direction between them, so the present facing is kept.
    if (from.x == to.x && from.y == to.y)
        return;
    // The angle is in radians counted from the positive x axis: a target straight along +y gives
    // about 1.57.
    AgentTurnTo(c->m_agent, std::atan2(to.y - from.y, to.x - from.x), CHAR_TURN_RATE, 0);
}

// Moves the controlled character locally at once and, when send is set, reports the move to the
// server. Returns 0 only when there is no living character; a refused local move still returns 1.
int CharCliControlledMoveInDirection(float x, float y, float scale, int forward, int sideways, bool send)
{
    CCharacter* c = IAlive();
    if (!c)
        return 0;
    AgentPoint p;
    // Read before the move starts, so the message carries the point from which the character set
    // out.
    AgentGetPoint(&p, c->m_agent);
    const Vec2 d = {x * scale, y * scale};
    // Rows stand for backward, none and forward, columns for the sign of sideways. Only the signs
    // count: forward 3 with sideways -1 picks row 2, column 0, which is code 2. Both at 0 give 1,
    // the same code as straight forward.
    static const uint32_t kCodes[3][3] = {{5, 4, 6}, {7, 1, 8}, {2, 1, 3}};
    const uint32_t code = kCodes[(forward > 0) - (forward < 0) + 1][(sideways > 0) - (sideways < 0) + 1];
    if (!c->MoveInDirection(d, code))
        IMoveRefused(c);
    if (send)
        ISendWords({61, IFloatWord(p.position.x), IFloatWord(p.position.y), p.plane, IFloatWord(d.x), IFloatWord(d.y), code});
    return 1;
}

// The point is checked against the map before anything moves, so one outside it neither stops the
// character nor reaches the server.
int CharCliControlledMoveToPoint(const CharMapPoint& point)
{
    if (!IInsideMap(point))
        return 0;
    CCharacter* c = IAlive();
    if (!c)
        return 0;
    // A refusal stops the local character, but the request below is sent all the same, so the
    // server still learns of the wish to move.
    if (!c->MoveToPoint(point))
        IMoveRefused(c);
    ISendWords({62, IFloatWord(point.x), IFloatWord(point.y), point.plane});
    return 1;
}

// Sends the point without moving the character locally; it needs the same valid point and living
// character as CharCliControlledMoveToPoint.
int CharCliSendMapMove(const CharMapPoint& point)
{
    if (!IInsideMap(point) || !IAlive())
        return 0;
    ISendWords({72, IFloatWord(point.x), IFloatWord(point.y), point.plane});
    return 1;
}

int CharCliControlledMoveTo(float x, float y)
{
    CCharacter* c = CharObjectControlled();
    if (!c)
        return 0;
    if (!c->IsAlive())
        return (int)~(c->m_status >> 4);
    return c->SetDirection({x, y});
}

void CharCliControlledSetAutoFace(bool on)
{
    if (CCharacter* c = CharObjectControlled())
        c->SetAutoFace(on);
}

void CharCliControlledRotate(float rotation)
{
    // The rotation is a fraction of full speed with its sign as the side, so callers must scale
    // their input to -1 to 1 first.
    ASSERT_TEXT(rotation >= -1.0f && rotation <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    if (CCharacter* c = IAlive())
        c->Rotate(rotation);
}

void CharCliControlledGetMoveTarget(float* x, float* y)
{
    // What comes back is the character's movement direction and not a point on the map; (0, 0)
    // also stands for no character.
    const CCharacter* c = CharObjectControlled();
    *x = c ? c->m_moveDir.x : 0;
    *y = c ? c->m_moveDir.y : 0;
}

int CharCliControlledRecentInput()
{
    const CCharacter* c = CharObjectControlled();
    // A last input of 0 means none yet. Comparing the signed difference keeps the test right when
    // the clock wraps round: input at 0xFFFFFF00 and time 0x100 differ by 512 ms, which still
    // counts as recent.
    return c && c->m_lastInput && (int32_t)(AgentGetTime() - c->m_lastInput) < (int32_t)kRecentInputMs;
}

int CharCliControlledIsLocked()
{
    const CCharacter* c = CharObjectControlled();
    // Gives the flag bit itself, so test it against zero and not against 1.
    return c ? (int)(c->m_flags & CHAR_FLAG_LOCKED) : 0;
}

int CharCliReportPosition()
{
    CCharacter* c = CharObjectControlled();
    if (!c)
        return 0;
    if (!c->IsAlive())
        return (int)~(c->m_status >> 4);
    CharCliContext* ctx = ICtx();
    AgentPoint p;
    AgentGetPoint(&p, c->m_agent);
    const CharMapPoint& last = ctx->reportedPosition;
    // Less than one unit on both axes and the same plane count as not moved. From a report at
    // (100, 200), a step to (100.6, 200.4) sends nothing, while (101, 200) does. The last report
    // is replaced only when one is sent, so slow movement adds up until it passes the threshold.
    // Returns 1 either way.
    if (std::fabs(p.position.x - last.x) < 1 && std::fabs(p.position.y - last.y) < 1 && p.plane == last.plane)
        return 1;
    ctx->reportedPosition = {p.position.x, p.position.y, p.plane};
    ISendWords({71, IFloatWord(p.position.x), IFloatWord(p.position.y), p.plane});
    return 1;
}

// ---- Requests ---------------------------------------------------------------------------------

void CharCliSendMsg32(uint32_t value)
{
    ISendWords({32, value});
}

void CharCliSendMsg35(uint32_t kind, uint32_t agent)
{
    ISendWords({35, kind, agent});
}

void CharCliSendActHostile(uint32_t agent, uint32_t flag)
{
    CCharacter* c = CharObjectControlled();
    if (!IOnGameMap() || !c)
        return;
    // Stops the character before asking, as IAct does, but this request needs the game map and
    // does not require the character to be alive.
    c->Stop();
    ISendWords({38, agent, flag});
}

void CharCliSendTarget(uint32_t target, uint32_t marker)
{
    ISendWords({193, target, marker});
}

void CharCliSendCancelAction()
{
    if (IAlive())
        ISendWords({40});
}

void CharCliSendDropItem(uint32_t item)
{
    if (IOnGameMap())
        ISendWords({44, item, 1});
}

void CharCliSendDropItemCount(uint32_t item, uint32_t quantity)
{
    if (IOnGameMap())
        ISendWords({44, item, quantity});
}

void CharCliSendDropGold(uint32_t amount)
{
    ISendWords({47, amount});
}

void CharCliDropBundle()
{
    // Asks for the drop only while a bundle is carried, so the key can be pressed freely. The
    // local state is not touched here; it changes when the held item message arrives.
    if (CharCliControlledGetBundle())
        ISendWords({46});
}

void CharCliSendEquipItem(uint32_t item)
{
    ISendWords({48, item});
}

namespace
{
// A world action: only for the living controlled character, which stops first.
void IAct(std::initializer_list<uint32_t> words)
{
    // A missing or dead character sends nothing, and the caller is not told.
    CCharacter* c = IAlive();
    if (!c)
        return;
    c->Stop();
    ISendWords(words);
}
} // namespace

void CharCliSendActCharacter(uint32_t agent)
{
    IAct({51, agent});
}

void CharCliSendActNpc(uint32_t agent, uint32_t flag)
{
    IAct({57, agent, flag});
}

void CharCliSendActItem(uint32_t agent, uint32_t flag)
{
    IAct({63, agent, flag});
}

void CharCliSendActGadget(uint32_t agent, uint32_t flag)
{
    IAct({81, agent, flag});
}

void CharCliSendWatchAgent(uint32_t agent)
{
    ISendWords({66, agent});
}

void CharCliSendWatchPlayer(uint32_t playerId)
{
    ISendWords({68, playerId});
}

void CharCliSendTradeRequest(uint32_t agent)
{
    IAct({73, agent});
}

void CharCliSendAppearance(uint32_t appearance)
{
    ISendWords({85, appearance});
}

void CharCliSendDisplayFlags(uint32_t bits, uint32_t mask)
{
    ISendWords({87, bits, mask});
}

void CharCliVote(const char16_t* name, uint32_t vote)
{
    ASSERT_TEXT(vote < 6, "vote < CHAR_VOTES");
    // A struct is needed because the name lies between two words. All of it is sent, with the
    // unused part of the name as zeros from the initialiser.
    struct
    {
        uint32_t id;
        char16_t name[32];
        uint32_t vote;
    } msg = {192, {}, vote};
    // Copies at most 31 characters, so the last of the 32 stays 0 and a longer name is cut.
    for (unsigned k = 0; k < 31 && name[k]; ++k)
        msg.name[k] = name[k];
    CharCliSend(&msg, sizeof(msg));
}

void CharCliSendSelection(uint32_t target, uint32_t manualTarget)
{
    ISendWords({193, target, manualTarget});
}

void CharCliSendCompassMsg26(uint32_t agent, const CharMapPoint& point)
{
    if (IOnGameMap())
        ISendWords({26, agent, IFloatWord(point.x), IFloatWord(point.y), point.plane});
}

void CharCliSendCompassMsg27(const CharMapPoint& point)
{
    if (IOnGameMap())
        ISendWords({27, IFloatWord(point.x), IFloatWord(point.y), point.plane});
}

void CharCliSendEquipSet(uint32_t agent, uint32_t item1, uint32_t item2)
{
    ISendWords({37, agent, item1, item2});
}

// Cuts the list to the 16 knots that the message can hold. The struct is sent at full size
// whatever the count, with zeros in the unused places, so the receiver has to go by count.
void CharCliSendLine(uint32_t value, unsigned count, const uint32_t* knots)
{
    struct
    {
        uint32_t id, value, count, knots[16];
    } msg = {43, value, std::min(count, 16u), {}};
    memcpy(msg.knots, knots, msg.count * sizeof(uint32_t));
    CharCliSend(&msg, sizeof(msg));
}

// Takes knots as x, y pairs and packs each into one word, y in the high half and x in the low
// half: (3, -2) becomes 0xFFFE0003. A coordinate must fit into 16 signed bits, since higher bits
// are dropped. The knots array must hold two values for each counted knot.
void CharCliSendCompassDraw(uint32_t strokeId, unsigned count, const int32_t* knots)
{
    if (count > CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT)
    {
        LogMsg(LOG_ERROR, "Compass drawing of %u knots cut to %u.\n", count, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
        count = CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT;
    }
    uint32_t packed[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // Packed unsigned: y << 16 of a negative y is not defined on a signed value.
    for (unsigned i = 0; i < count; ++i)
        packed[i] = ((uint32_t)knots[2 * i + 1] << 16) | ((uint32_t)knots[2 * i] & 0xFFFFu);
    CharCliSendLine(strokeId, count, packed);
}

void CharCliSendHeroEquipItem(uint32_t agent, uint32_t item)
{
    ISendWords({49, agent, item});
}

void CharCliSendEquipSetIndex(uint32_t index)
{
    ISendWords({50, index});
}

// Sends at most 4 items and drops the rest; count is lowered to match, and free places stay 0.
void CharCliSendGuildAddService(uint32_t service, uint32_t value, unsigned count, const uint32_t* items)
{
    if (!IAlive())
        return;
    struct
    {
        uint32_t id, service, value, count, items[4];
    } msg = {52, service, value, std::min(count, 4u), {}};
    memcpy(msg.items, items, msg.count * sizeof(uint32_t));
    CharCliSend(&msg, sizeof(msg));
}

void CharCliSendGuildAdjustFaction(uint32_t value, uint32_t flag, uint32_t amount)
{
    if (IAlive())
        ISendWords({53, value, flag, amount});
}

// The name keeps up to 31 characters and the tag up to 5, so that both end in a zero within their
// fixed fields.
void CharCliSendGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag)
{
    if (!IAlive())
        return;
    struct
    {
        uint32_t id, value;
        char16_t name[32], tag[6];
    } msg = {54, value, {}, {}};
    for (unsigned k = 0; k < 31 && name[k]; ++k)
        msg.name[k] = name[k];
    for (unsigned k = 0; k < 5 && tag[k]; ++k)
        msg.tag[k] = tag[k];
    CharCliSend(&msg, sizeof(msg));
}

void CharCliSendGuildTabard(uint32_t value, const uint32_t parts[7])
{
    if (IAlive())
        ISendWords({56, value, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]});
}

void CharCliSendMsg59(uint32_t value)
{
    if (IAlive())
        ISendWords({59, value});
}

void CharCliSendMsg67(uint32_t value)
{
    ISendWords({67, value});
}

void CharCliSendMsg75(uint32_t kind)
{
    if (IAlive())
        ISendWords({75, kind});
}

// Sends the text cut to 121 characters, which leaves room for the closing zero in the field of
// 122.
void CharCliSendAcctName(uint32_t kind, const char16_t* text)
{
    if (!IAlive())
        return;
    struct
    {
        uint32_t id, kind;
        char16_t text[122];
    } msg = {78, kind, {}};
    for (unsigned k = 0; k < 121 && text[k]; ++k)
        msg.text[k] = text[k];
    CharCliSend(&msg, sizeof(msg));
}

void CharCliSendUnequipItem(uint32_t slot, uint32_t bag, uint32_t bagSlot)
{
    ISendWords({79, slot, bag, bagSlot});
}

void CharCliSendHeroUnequipItem(uint32_t agent, uint32_t slot, uint32_t bag, uint32_t bagSlot)
{
    ISendWords({80, agent, slot, bag, bagSlot});
}

void CharCliSendMsg82(uint32_t agent, uint32_t value)
{
    IAct({82, agent, value});
}

void CharCliSendCreate96(uint32_t a, uint32_t b)
{
    ISendWords({96, a, b});
}

// Asks for a quote on a trade of up to 16 items a side. Unlike the compass lines, a list that is
// too long is refused outright and not shortened, since a quote for part of a deal would be for
// another deal.
void CharCliSendQuoteRequest(uint32_t kind, uint32_t flag, uint32_t givenValue, unsigned givenCount,
                             const uint32_t* givenItems, uint32_t receivedValue, unsigned receivedCount,
                             const uint32_t* receivedItems)
{
    if (!IAlive() || givenCount > 16 || receivedCount > 16)
        return;
    struct
    {
        uint32_t id, kind, flag, givenValue, givenCount, given[16], receivedValue, receivedCount, received[16];
    } msg = {76, kind, flag, givenValue, givenCount, {}, receivedValue, receivedCount, {}};
    // The 39 words take 156 bytes without padding; a changed field that would alter the message
    // layout stops the build here.
    static_assert(sizeof(msg) == 156);
    // A side that gives nothing may pass no list at all.
    if (givenCount)
        memcpy(msg.given, givenItems, givenCount * 4);
    if (receivedCount)
        memcpy(msg.received, receivedItems, receivedCount * 4);
    CharCliSend(&msg, sizeof(msg));
}

// Sends the deal itself, laid out like the quote but with a count for each item on either side.
// Returns 1 when the message was sent and 0 when there is no character or a side lists more than
// 16 items.
int CharCliSendTransaction(uint32_t kind, uint32_t givenValue, unsigned givenCount, const uint32_t* givenItems,
                           const uint32_t* givenCounts, uint32_t receivedValue, unsigned receivedCount,
                           const uint32_t* receivedItems, const uint32_t* receivedCounts)
{
    CCharacter* c = CharObjectControlled();
    if (!c)
        return 0;
    if (!c->IsAlive())
        return (int)~(c->m_status >> 4);
    if (givenCount > 16 || receivedCount > 16)
        return 0;
    struct
    {
        uint32_t id, kind, givenValue, givenCount, given[16], givenCountCount;
        uint8_t givenCounts[16];
        uint32_t receivedValue, receivedCount, received[16], receivedCountCount;
        uint8_t receivedCounts[16];
    } msg = {77, kind, givenValue, givenCount, {}, 0, {}, receivedValue, receivedCount, {}, 0, {}};
    // Two blocks of 16 single-byte counts sit among 40 words, which gives 192 bytes. Each block is
    // a multiple of four long, so the words after it stay aligned without padding.
    static_assert(sizeof(msg) == 192);
    // A side that gives nothing may pass no list at all.
    if (givenCount)
        memcpy(msg.given, givenItems, givenCount * 4);
    if (receivedCount)
        memcpy(msg.received, receivedItems, receivedCount * 4);
    // The given counts go out only when some item is not given whole.
    bool partial = false;
    // With stacks of 10 and 5, counts {10, 5} match what is held, so no counts are sent. Counts
    // {10, 3} differ in the second item, and then both are sent. A null givenCounts means that
    // everything is given whole.
    for (unsigned at = 0; at < givenCount; ++at)
        partial |= givenCounts && givenCounts[at] != ItemCliGetQuantity(givenItems[at]);
    if (partial)
    {
        // This stays 0 for whole stacks, which is how the message shows that no counts follow. A
        // count occupies one byte, so values up to 255 can be carried.
        msg.givenCountCount = givenCount;
        for (unsigned at = 0; at < givenCount; ++at)
            msg.givenCounts[at] = (uint8_t)givenCounts[at];
    }
    // Received counts have no held stack to compare with, so they are sent whenever the caller
    // supplies them.
    if (receivedCounts)
    {
        msg.receivedCountCount = receivedCount;
        for (unsigned at = 0; at < receivedCount; ++at)
            msg.receivedCounts[at] = (uint8_t)receivedCounts[at];
    }
    CharCliSend(&msg, sizeof(msg));
    return 1;
}
