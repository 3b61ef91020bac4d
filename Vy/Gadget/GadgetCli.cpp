/*
 * Receives the server's gadget messages, 263 to 277, and turns them into stored state, calls to
 * the host and interface broadcasts. Kind messages fill a table in the current context; when an
 * agent is created, its object copies the kind's flags from there, so a kind has to arrive before
 * the agents that use it. Later messages find the object through its agent and pass view changes
 * to the host, unless its flags say it has no view. The host pointer and the long text being
 * collected are shared by the whole program. GadgetCliRegister sets up the context factory and the
 * message handlers.
 */
#include "Vy/Gadget/GadgetCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgFieldWords.h"

#include <string>
#include <vector>

namespace
{
// kind.name points into the buffer of name, so it has to be set again whenever the string changes
// or the record moves.
struct GadgetKindRec
{
    GadgetKind kind;
    std::u16string name;
};
struct GadgetCliContext
{
    // Indexed by kind number; numbers skipped by the server are default records.
    std::vector<GadgetKindRec> kinds;
};
struct GadgetObject
{
    uint32_t agent;
    // Copied from the kind at creation; kind messages that come later do not alter it.
    uint32_t kindFlags;
    uint32_t kind;
    // Replaced whole by message 277; message 269 clears bit 0.
    uint32_t state;
    std::u16string name; // empty until message 0x113
};

const GadgetHost* s_gadgetHost;
std::u16string s_gadgetLongText; // the whole program's, not per context

// Indexed by the state in message 270, which IGadgetRecvSequence checks against the table size.
// States 14 and 15 share one value.
const uint32_t s_gadgetSequences[GADGET_PROP_SEQUENCES] = {
    0,          0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0, 0x3176CDA7, 0x31D9039E,
    0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4, 0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342,
    0xB303D4B2, 0x8B83B5DE, 0x33DCAD77, 0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

// Each format starts with the message id and then lists the fields in the order the structs below
// read them. The two must be changed together.
const uint32_t s_gdRecv263[] = {263, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_WS(32)};
const uint32_t s_gdRecv264[] = {264, MSGW_DW};
const uint32_t s_gdRecv265[] = {265, MSGW_I4, MSGW_WS(122)};
const uint32_t s_gdRecv266[] = {266, MSGW_I1, MSGW_WS(122), MSGW_I4, MSGW_I2};
const uint32_t s_gdRecv267[] = {267, MSGW_WS(122)};
const uint32_t s_gdRecv268[] = {268, MSGW_I4};
const uint32_t s_gdRecv269[] = {269, MSGW_I4};
const uint32_t s_gdRecv270[] = {270, MSGW_I2, MSGW_I1, MSGW_I4};
const uint32_t s_gdRecv271[] = {271, MSGW_I2, MSGW_I1};
const uint32_t s_gdRecv272[] = {272, MSGW_I2, MSGW_I4};
const uint32_t s_gdRecv273[] = {273, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_gdRecv274[] = {274, MSGW_I4, MSGW_I1};
const uint32_t s_gdRecv275[] = {275, MSGW_I4, MSGW_WS(32)};
const uint32_t s_gdRecv276[] = {276, MSGW_I4, MSGW_I4};
const uint32_t s_gdRecv277[] = {277, MSGW_I4, MSGW_I4};

// Paired by position with kProcs in GadgetCliRegister, so both run in ascending message id. The
// assertion below catches a wrong count, not a wrong order.
const MsgSendDesc s_gadgetRecvDescs[] = {
    MsgSendRow(s_gdRecv263), MsgSendRow(s_gdRecv264), MsgSendRow(s_gdRecv265), MsgSendRow(s_gdRecv266),
    MsgSendRow(s_gdRecv267), MsgSendRow(s_gdRecv268), MsgSendRow(s_gdRecv269), MsgSendRow(s_gdRecv270),
    MsgSendRow(s_gdRecv271), MsgSendRow(s_gdRecv272), MsgSendRow(s_gdRecv273), MsgSendRow(s_gdRecv274),
    MsgSendRow(s_gdRecv275), MsgSendRow(s_gdRecv276), MsgSendRow(s_gdRecv277),
};
static_assert(sizeof(s_gadgetRecvDescs) / sizeof(s_gadgetRecvDescs[0]) == GADGET_RECV_MESSAGES);

// Narrow fields take a full 32-bit slot once unpacked, which is why the one-byte field is a
// uint32_t.
struct GadgetMsgKind
{
    uint32_t id;
    uint32_t kind, value, flags, byteValue;
    uint16_t name[32];
};
// Shared by the messages made of numbers alone. A handler may read only as many words as its
// format lists: one for 264, two for 277, three for 273.
struct GadgetMsgWords
{
    uint32_t id;
    uint32_t words[3];
};
struct GadgetMsgValueText
{
    uint32_t id;
    uint32_t value;
    char16_t text[122];
};
struct GadgetMsgRelay
{
    uint32_t id;
    uint32_t kind;
    char16_t text[122];
    uint32_t value1, value2;
};
struct GadgetMsgText
{
    uint32_t id;
    char16_t text[122];
};
struct GadgetMsgName
{
    uint32_t id;
    uint32_t agent;
    uint16_t name[32];
};

GadgetCliContext* IGadgetContext()
{
    GadgetCliContext* ctx = (GadgetCliContext*)PropGetSlot(PROP_SLOT_GADGET);
    ASSERT(ctx);
    return ctx;
}

// Without a host, or with one that has no call function, the request is dropped silently.
// Arguments left out are sent as 0.
void IGadgetCall(EGadgetCall op, uint32_t id, uint32_t a0 = 0, uint32_t a1 = 0)
{
    if (s_gadgetHost && s_gadgetHost->call)
        s_gadgetHost->call({op, id, {a0, a1}});
}

bool IGadgetTeamKnown(const char* operation, uint32_t token)
{
    // With no host or no validator the token counts as unknown, so the message is refused and
    // logged.
    if (s_gadgetHost && s_gadgetHost->validateTeam && s_gadgetHost->validateTeam(token))
        return true;
    LogMsg(2, "%s: unknown team token 0x%x", operation, token);
    return false;
}

std::u16string IGadgetText(const char16_t* text, unsigned max)
{
    unsigned n = 0;
    // Stops at the terminator or at max - 1 characters, so an unterminated field is not read past
    // its end: a 32-character name gives at most 31.
    while (n + 1 < max && text[n])
        ++n;
    return std::u16string(text, n);
}

// A coded name field: empty (keep the old name), or valid.
bool IGadgetNameOk(const uint16_t* name)
{
    if (!name[0] || TextValidateCodedBounded(name, 32))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

GadgetKindRec* IGadgetKindGrow(uint32_t kind, const char* operation)
{
    // The number comes from the server; the limit keeps it from growing the table without bound.
    if (kind >= GADGET_KIND_LIMIT)
    {
        LogMsg(2, "%s (kind %u): kind out of range", operation, kind);
        return nullptr;
    }
    std::vector<GadgetKindRec>& kinds = IGadgetContext()->kinds;
    if (kind >= kinds.size())
    {
        // Growing may move the records, and short strings are commonly stored inside the string
        // object itself, so the name pointers are all taken again. With 3 kinds, kind 5 makes 6
        // records, of which 3 and 4 stay blank. A pointer returned earlier is invalid after this.
        kinds.resize(kind + 1);
        for (GadgetKindRec& rec : kinds)
            rec.kind.name = rec.name.empty() ? nullptr : (const uint16_t*)rec.name.c_str();
    }
    return &kinds[kind];
}

// The gadget object of an agent of definition 2, or null.
GadgetObject* IGadgetFind(uint32_t agent)
{
    uint32_t def = 0;
    void* object = nullptr;
    // The definition is tested before the cast, as agents of other definitions carry other objects
    // or none.
    if (!AgentGetDef(agent, &def, &object) || def != VY_AGENTDEF_GADGET)
        return nullptr;
    return (GadgetObject*)object;
}

bool IGadgetHasView(const GadgetObject* g)
{
    return !(g->kindFlags & GADGET_KIND_FLAG_NO_VIEW);
}

int IGadgetRecvKind(const void* msg, void*)
{
    const GadgetMsgKind* m = (const GadgetMsgKind*)msg;
    // Checked before the table is touched, so a bad name discards the whole message.
    if (!IGadgetNameOk(m->name))
        return 1;
    GadgetKindRec* rec = IGadgetKindGrow(m->kind, "GadgetKind");
    if (!rec)
        return 1;
    rec->kind.value = m->value;
    rec->kind.flags = m->flags;
    rec->kind.byteValue = m->byteValue;
    // An empty name updates the numbers and keeps the earlier text.
    if (m->name[0])
    {
        rec->name = IGadgetText((const char16_t*)m->name, 32);
        // Taken again because the assignment may have moved the buffer.
        rec->kind.name = (const uint16_t*)rec->name.c_str();
    }
    return 1;
}

int IGadgetRecvKindNoView(const void* msg, void*)
{
    // Replaces all the flags but leaves value and name alone. Objects that already exist keep the
    // flags they copied.
    if (GadgetKindRec* rec = IGadgetKindGrow(((const GadgetMsgWords*)msg)->words[0], "GadgetKindNoView"))
        rec->kind.flags = GADGET_KIND_FLAG_NO_VIEW;
    return 1;
}

int IGadgetRecvText(const void* msg, void*)
{
    const GadgetMsgValueText* m = (const GadgetMsgValueText*)msg;
    const std::u16string text = IGadgetText(m->text, 122);
    // Points into the local string, so a listener has to copy any text it wants to keep after the
    // broadcast.
    const GadgetTextMsg payload = {0, m->value, text.c_str()};
    FrameBroadcastMsg(GADGET_MSG_TEXT, (uintptr_t)&payload, 0);
    return 1;
}

int IGadgetRecvRelay(const void* msg, void*)
{
    const GadgetMsgRelay* m = (const GadgetMsgRelay*)msg;
    const std::u16string text = IGadgetText(m->text, 122);
    const GadgetRelayMsg payload = {m->kind, text.c_str(), m->value1, m->value2};
    FrameBroadcastMsg(GADGET_MSG_RELAY, (uintptr_t)&payload, 0);
    return 1;
}

int IGadgetRecvLongPiece(const void* msg, void*)
{
    const std::u16string piece = IGadgetText(((const GadgetMsgText*)msg)->text, 122);
    // A piece that would pass the limit is dropped whole, and the text collected so far is kept.
    if (s_gadgetLongText.size() + piece.size() > GADGET_LONG_TEXT_LIMIT)
    {
        LogMsg(2, "GadgetLongText: more than %u characters", GADGET_LONG_TEXT_LIMIT);
        return 1;
    }
    s_gadgetLongText += piece;
    return 1;
}

int IGadgetRecvLongEnd(const void* msg, void*)
{
    std::u16string text;
    // The swap empties the shared buffer before the broadcast, so the next long text starts from
    // nothing. An end message with no pieces before it sends a null text.
    text.swap(s_gadgetLongText);
    const GadgetTextMsg payload = {0, ((const GadgetMsgWords*)msg)->words[0], text.empty() ? nullptr : text.c_str()};
    FrameBroadcastMsg(GADGET_MSG_LONG_TEXT, (uintptr_t)&payload, 0);
    return 1;
}

int IGadgetRecvTrigger(const void* msg, void*)
{
    if (GadgetObject* g = IGadgetFind(((const GadgetMsgWords*)msg)->words[0]))
    {
        if (IGadgetHasView(g))
            IGadgetCall(GADGET_VIEW_TRIGGER, g->agent);
        // Cleared for objects without a view too, so GadgetCliGetState agrees with the server's
        // trigger.
        g->state &= ~1u;
    }
    return 1;
}

int IGadgetRecvSequence(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    if (w[1] >= GADGET_PROP_SEQUENCES)
    {
        LogMsg(2, "PropSequence (prop %u): state %u out of range", w[0], w[1]);
        return 1;
    }
    // Bit 0 of the third word adds 3 and bit 1 adds 4, so 0, 1, 2 and 3 send 0, 3, 4 and 7.
    IGadgetCall(GADGET_PROP_SEQUENCE, w[0], s_gadgetSequences[w[1]], (w[2] & 1 ? 3u : 0u) + (w[2] & 2 ? 4u : 0u));
    return 1;
}

int IGadgetRecvColor(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    IGadgetCall(GADGET_PROP_COLOR, w[0], w[1]);
    return 1;
}

int IGadgetRecvTint(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    // Token 0 skips the check and is passed on; others must be known to the host.
    if (w[1] && !IGadgetTeamKnown("PropTeamTint", w[1]))
        return 1;
    IGadgetCall(GADGET_PROP_TINT, w[0], w[1]);
    return 1;
}

int IGadgetRecvLayers(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    // The third word selects the layers to change and the second holds their new values. With
    // values 0b0100 and mask 0b0110, layer 1 is switched off and sight gets 1, then layer 2 is
    // switched on and sight gets 2; other layers stay as they are.
    for (uint32_t layer = 0; layer < 32; ++layer)
        if (w[2] >> layer & 1)
        {
            const bool on = w[1] >> layer & 1;
            IGadgetCall(GADGET_PROP_OBSTACLE, w[0], layer, on);
            IGadgetCall(GADGET_PROP_SIGHT, w[0], on ? 2 : 1);
        }
    return 1;
}

int IGadgetRecvValue(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    if (GadgetObject* g = IGadgetFind(w[0]))
        if (IGadgetHasView(g))
            IGadgetCall(GADGET_VIEW_VALUE, g->agent, w[1]);
    return 1;
}

int IGadgetRecvName(const void* msg, void*)
{
    const GadgetMsgName* m = (const GadgetMsgName*)msg;
    GadgetObject* g = IGadgetFind(m->agent);
    if (!g || !IGadgetNameOk(m->name))
        return 1;
    // Once set, this name takes precedence over the kind's in GadgetCliGetName.
    if (m->name[0])
        g->name = IGadgetText((const char16_t*)m->name, 32);
    return 1;
}

int IGadgetRecvTeam(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    GadgetObject* g = IGadgetFind(w[0]);
    // Unlike the tint message, token 0 gets no exemption here.
    if (!g || !IGadgetTeamKnown("GadgetTeam", w[1]))
        return 1;
    if (IGadgetHasView(g))
        IGadgetCall(GADGET_VIEW_TEAM, g->agent, w[1]);
    return 1;
}

int IGadgetRecvState(const void* msg, void*)
{
    const uint32_t* w = ((const GadgetMsgWords*)msg)->words;
    GadgetObject* g = IGadgetFind(w[0]);
    if (!g)
        return 1;
    const uint32_t old = g->state;
    // Stored before the view test, so GadgetCliGetState is right for gadgets without a view as
    // well.
    g->state = w[1];
    if (!IGadgetHasView(g))
        return 1;
    IGadgetCall(w[1] & 1 ? GADGET_VIEW_STATE_ON : GADGET_VIEW_STATE_OFF, g->agent, w[1]);
    // Sent only when bit 5 changes. Going from 0x01 to 0x21 calls STATE_ON with 0x21 and then BIT5
    // with 1; a second 0x21 calls STATE_ON alone.
    if ((old ^ w[1]) & 0x20)
        IGadgetCall(GADGET_VIEW_BIT5, g->agent, (w[1] >> 5) & 1);
    return 1;
}

// Code 0 announces the new view. Code 1 removes it and then deletes the object made by
// IGadgetCreate, so the agent's object pointer must not be used afterwards. Other codes are
// ignored.
void IGadgetNotify(const AgentNotifyData* data)
{
    GadgetObject* g = (GadgetObject*)data->object;
    ASSERT_TEXT(g, "target");
    if (data->code == 0)
    {
        if (IGadgetHasView(g))
            IGadgetCall(GADGET_VIEW_CREATE, g->agent, g->kind);
    }
    else if (data->code == 1)
    {
        if (IGadgetHasView(g))
            IGadgetCall(GADGET_VIEW_REMOVE, g->agent);
        delete g;
    }
}

void* IGadgetCreate(uint32_t agent, uint32_t kind, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    // Starts as having no view, so a gadget whose kind lies beyond the table still gets an object
    // and a state but causes no view calls.
    GadgetObject* g = new GadgetObject{agent, GADGET_KIND_FLAG_NO_VIEW, kind, 0, {}};
    const std::vector<GadgetKindRec>& kinds = IGadgetContext()->kinds;
    if (kind < kinds.size())
        g->kindFlags = kinds[kind].kind.flags;
    else
        LogMsg(2, "GadgetCreate (agent %u): unknown kind %u, no view", agent, kind);
    *notify = IGadgetNotify;
    return g;
}

void IGadgetPlainNotify(const AgentNotifyData*)
{
}

void* IGadgetPlainCreate(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    *notify = IGadgetPlainNotify;
    // This definition keeps no object, so its notify function has nothing to free.
    return nullptr;
}

void IGadgetContextDestroy(void* context)
{
    GadgetCliContextDestroy(context);
}
} // namespace

void GadgetCliSetHost(const GadgetHost* host)
{
    // Only the pointer is stored, so the host must outlive its use; null switches the calls off.
    s_gadgetHost = host;
}

void GadgetCliRegister()
{
    PropRegisterFactory(PROP_SLOT_GADGET, GadgetCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_GADGET, IGadgetContextDestroy);
    static const MsgDispatchProc kProcs[GADGET_RECV_MESSAGES] = {
        IGadgetRecvKind,     IGadgetRecvKindNoView, IGadgetRecvText,  IGadgetRecvRelay, IGadgetRecvLongPiece,
        IGadgetRecvLongEnd,  IGadgetRecvTrigger,    IGadgetRecvSequence, IGadgetRecvColor, IGadgetRecvTint,
        IGadgetRecvLayers,   IGadgetRecvValue,      IGadgetRecvName,  IGadgetRecvTeam,  IGadgetRecvState,
    };
    // Static, so the table handed to MsgChannelRegister stays valid after this function returns.
    static MsgRecvDesc recv[GADGET_RECV_MESSAGES];
    // Joins each format with the handler at the same index: index 7 pairs message 270 with
    // IGadgetRecvSequence.
    for (unsigned at = 0; at < GADGET_RECV_MESSAGES; ++at)
        recv[at] = {s_gadgetRecvDescs[at].cmds, s_gadgetRecvDescs[at].count, kProcs[at]};
    MsgChannelRegister(0, nullptr, nullptr, 0, recv, GADGET_RECV_MESSAGES);
}

void* GadgetCliContextCreate()
{
    // The definitions are registered only if the agent slot is already filled, so the agent
    // context has to come first. Without it the kind table still works.
    if (PropGetSlot(PROP_SLOT_AGENT))
    {
        AgentRegisterDef(VY_AGENTDEF_GADGET, IGadgetCreate);
        AgentRegisterDef(VY_AGENTDEF_GADGET_PLAIN, IGadgetPlainCreate);
    }
    return new GadgetCliContext;
}

void GadgetCliContextDestroy(void* context)
{
    delete (GadgetCliContext*)context;
}

unsigned GadgetCliGetKindCount()
{
    return (unsigned)IGadgetContext()->kinds.size();
}

const GadgetKind* GadgetCliGetKind(uint32_t kind)
{
    const std::vector<GadgetKindRec>& kinds = IGadgetContext()->kinds;
    // The pointer returned is good until a new kind makes the table grow.
    ASSERT(kind < kinds.size());
    return &kinds[kind].kind;
}

const uint16_t* GadgetCliGetName(uint32_t agent)
{
    const GadgetObject* g = IGadgetFind(agent);
    // The agent must be a gadget here, while GadgetCliGetState answers 0 for one that is not.
    ASSERT_TEXT(g, "agentDef == VY_AGENTDEF_GADGET");
    if (!g->name.empty())
        return (const uint16_t*)g->name.c_str();
    const std::vector<GadgetKindRec>& kinds = IGadgetContext()->kinds;
    // Falls back to the kind's name, which may be null, or to null when the kind lies beyond the
    // table.
    return g->kind < kinds.size() ? kinds[g->kind].kind.name : nullptr;
}

uint32_t GadgetCliGetState(uint32_t agent)
{
    const GadgetObject* g = IGadgetFind(agent);
    return g ? g->state : 0;
}

const MsgSendDesc* GadgetCliGetRecvDescs(unsigned* count)
{
    *count = GADGET_RECV_MESSAGES;
    return s_gadgetRecvDescs;
}
