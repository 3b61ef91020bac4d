// The network graph of the root frame: the message layer's traffic, and for game masters the
// ping, for staff accounts the server's load, drawn by the render device's performance graphs.
#include "Vy/Ui/UiRoot.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrPerf.h"
#include "Net/Gc/NetGameClient.h"
#include "Net/Msg/MsgPerf.h"
#include "Vy/Mission/MissionCli.h"

namespace
{

constexpr uint32_t NET_GRAPH_STAFF_ACCOUNT = 1;
constexpr float NET_GRAPH_SAMPLE_SECONDS = 1;

struct INetGraph
{
    // Whether the graphs are switched on. Whether they exist is a separate matter, told by the
    // traffic handle.
    bool on;
    HGrPerfGraph traffic, ping, server;
};
INetGraph s_graph;

HGrPerfGraph ICreate(const char16_t* title, const char16_t* first, uint32_t firstColor,
                     const char16_t* second, uint32_t secondColor, float top)
{
    const char16_t* names[2] = {first, second};
    const uint32_t colors[2] = {firstColor, secondColor};
    // Both curves share one scale, from 0 to top.
    const float range[2] = {0, top};
    return GrPerfGraphCreate(title, 2, names, colors, range, 0, nullptr);
}

void IClose(HGrPerfGraph* graph)
{
    // The handle is emptied after closing, so UiNetGraphClose can run twice or before a graph was
    // made.
    if (*graph)
        HandleClose(*graph);
    *graph = HGrPerfGraph();
}

} // namespace

void UiNetGraphToggle(unsigned rootId)
{
    s_graph.on = !s_graph.on;
    if (GrDeviceExists())
        GrDeviceSetDebugMode(HGrDevice(), s_graph.on ? 1 : 0);
    // Switching on again finds the graphs made and their timer running; a second start is not
    // needed.
    if (!s_graph.on || s_graph.traffic)
        return;
    // Made on the first switch-on and kept (sampled even while off) until the root goes.
    s_graph.traffic = ICreate(u"Network Traffic", u"Bytes in", 0xFFCDCD00, u"Bytes out", 0xFF00CDCD, 2000);
    // Rights are read only when the graphs are made. Someone who becomes a game master later gets
    // the ping graph only after UiNetGraphClose and a new switch-on.
    if (MissionCliIsGameMaster())
        s_graph.ping = ICreate(u"Ping (ms)", u"Current", 0xFF00CDCD, u"Average", 0xFFFFFF00, 1000);
    if (NetGameClientGetAccountType() == NET_GRAPH_STAFF_ACCOUNT)
        s_graph.server = ICreate(u"Srv Context Cpu", u"Last CPU", 0xFFCDCD00, u"Last Tick Rate", 0xFF00C8E1, 100);
    // A delay of 0 asks for the first sample without the usual one-second wait; from then on
    // UiNetGraphSample sets the timer itself.
    FrameSetTimer(rootId, UI_ROOT_TIMER_NET_GRAPH, 0);
}

void UiNetGraphSample(unsigned rootId)
{
    // The timer runs only while the traffic graph exists. The other two graphs are optional and
    // are tested below.
    ASSERT_TEXT(s_graph.traffic, "s_netGraph");
    const float traffic[2] = {(float)MsgPerfGetRate(MSG_PERF_RECV), (float)MsgPerfGetRate(MSG_PERF_SEND)};
    GrPerfGraphUpdate(s_graph.traffic, traffic);
    if (s_graph.ping)
    {
        uint32_t newest = 0, mean = 0;
        NetGameClientGetPing(&newest, &mean);
        const float ping[2] = {(float)newest, (float)mean};
        GrPerfGraphUpdate(s_graph.ping, ping);
    }
    if (s_graph.server)
    {
        float load[2];
        UiNetGraphServerSample(load);
        GrPerfGraphUpdate(s_graph.server, load);
    }
    // Set again after each sample, whether the graphs are switched on or not, so the curves have
    // no gap when shown again.
    FrameSetTimer(rootId, UI_ROOT_TIMER_NET_GRAPH, NET_GRAPH_SAMPLE_SECONDS);
}

void UiNetGraphServerSample(float sample[2])
{
    float load = 0;
    uint32_t rate = 0;
    NetGameClientGetServerPerf(&load, &rate);
    // Scaled to the graph's range of 0 to 100: a load of 0.25 is drawn as 25.
    sample[0] = load * 100;
    sample[1] = (float)rate;
}

bool UiNetGraphIsOn()
{
    return s_graph.on;
}

bool UiNetGraphExists()
{
    return (bool)s_graph.traffic;
}

void UiNetGraphClose(unsigned rootId)
{
    // The traffic graph is made together with the timer, so its handle tells whether there is one
    // to stop. The timer goes first, since a sample without the graph asserts.
    if (s_graph.traffic)
        FrameKillTimer(rootId, UI_ROOT_TIMER_NET_GRAPH);
    IClose(&s_graph.traffic);
    IClose(&s_graph.ping);
    IClose(&s_graph.server);
    s_graph.on = false;
}
