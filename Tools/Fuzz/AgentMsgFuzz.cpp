// Fuzz target of the agents' message handlers: after a valid set-up (a world rectangle, two defs,
// three agents, one of them moving and one under local control), the input is a run of records
// {u8 kind, then as many 32-bit words as the message needs}: a kind below 18 is message 30 + kind,
// anything else a frame of (next byte x 4) ms. Agent ids are drawn from 0..7 and, for half the
// records, positions from the world, so that the handlers' deeper paths are reached; the rest of
// the words are raw. Faults show as sanitizer reports or assertions; dropped messages are
// expected and only logged. An assertion ends the process without libFuzzer saving the input:
// with FUZZ_AGENT_LAST=<file> every input is written there before it runs.
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMsg.h"
#include "Tools/Fuzz/FuzzBytes.h"

#include "Base/Rtl/Prop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void* IFactory(uint32_t agent, uint32_t, uint32_t, AgentNotifyFunc* notify, float*, uint32_t*)
{
    *notify = [](const AgentNotifyData*) {};
    return (void*)(uintptr_t)agent;
}

uint32_t IBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

void ICreate(uint32_t agent, float x, float y)
{
    const float inf = __builtin_inff();
    const uint32_t w[] = {32, agent, 0, 1, 1, IBits(x), IBits(y), 0, IBits(1), 0, 1, IBits(200), IBits(0.5f), IBits(20),
                          0, 0, 0, 0, 0, 0, 0, 0, IBits(inf), IBits(inf), 0, 0, IBits(inf), IBits(inf), 0};
    AgentMsgDispatch(w, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    AgentStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* last = getenv("FUZZ_AGENT_LAST"))
        if (FILE* f = fopen(last, "wb"))
        {
            fwrite(data, 1, size, f);
            fclose(f);
        }
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    AgentSetWorldRect({0, 0, 6000, 6000});
    AgentRegisterDef(1, IFactory);
    AgentRegisterDef(2, IFactory);
    ICreate(1, 1000, 1000);
    ICreate(2, 1200, 1000);
    ICreate(3, 3000, 3000);
    const uint32_t move[] = {41, 1, IBits(2000), IBits(1500), 0, 0};
    AgentMsgDispatch(move, nullptr);
    AgentMoveTo(3, {{3500, 3200}, 0, nullptr}, 0.7f, 1, 5);
    FuzzBytes in{data, size};
    std::vector<uint32_t> words;
    while (in.More())
    {
        const uint8_t kind = in.Byte();
        if (kind >= AGENT_MSG_RECV_COUNT)
        {
            AgentUpdate((uint32_t)in.Byte() * 4);
            continue;
        }
        const uint32_t id = AGENT_MSG_FIRST + kind;
        words.assign(AgentMsgWords(id), 0);
        words[0] = id;
        const bool tame = in.Byte() & 1;
        for (size_t i = 1; i < words.size(); ++i)
            words[i] = in.Word();
        if (id != AGENT_MSG_TIME_TICK && id != AGENT_MSG_SET_TIME)
            words[1] %= 8;
        else if (tame)
            words[1] %= 5000;
        if (tame && words.size() >= 4 && id != AGENT_MSG_TURN && id != AGENT_MSG_MOVE_SPEED)
        {
            words[2] = IBits((float)(words[2] % 6000));
            words[3] = IBits((float)(words[3] % 6000));
        }
        AgentMsgDispatch(words.data(), nullptr);
    }
    AgentClear(true);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
