// libFuzzer target of the file-server protocol's receive side: the input is cut into reads (each
// read's length from one byte of the input) and fed to a connection as a server would send it.
// Whatever the bytes, nothing is read outside a read (each a heap copy of exactly its size), the
// window stays within its bounds, a protocol error leaves no file half-collected, and a file
// announced with sizes out of range is reported damaged and ends the read as a protocol error.
#include "Net/FileCli/FcProto.h"

#include <cstdlib>
#include <vector>

namespace
{

struct Sink : IFcProtoSink
{
    void OnInfo(uint32_t, uint32_t, uint32_t) override {}
    int OnFile(uint32_t, uint32_t, uint32_t, TArray<uint8_t>* data) override { return data->Count() & 1 ? 0 : 1; }
    void OnQueueCleared(uint32_t) override {}
    void OnDamagedFile(uint32_t) override { damaged = true; }
    bool IsBusy() override { return busy; }
    void Send(const uint8_t*, unsigned) override {}
    bool busy = false;
    bool damaged = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sink sink;
    CFcProtoConn conn(&sink);
    uint32_t now = 1000;
    conn.Connected(now);
    std::vector<uint8_t> pending;
    size_t at = 0;
    while (at < size)
    {
        const unsigned control = data[at++];
        const size_t take = control * 8u < size - at ? control * 8u : size - at;
        pending.insert(pending.end(), data + at, data + at + take);
        at += take;
        now += control * 37;
        sink.busy = control & 1;
        const std::vector<uint8_t> read(pending);
        sink.damaged = false;
        const int used = conn.Receive(read.data(), (unsigned)read.size(), now, (control & 2) == 0, (control >> 2) & 1);
        // A file announced damaged is a protocol error too.
        if (sink.damaged && used >= 0)
            std::abort();
        if (used < 0)
        {
            if (conn.Incoming().fileId)
                std::abort();
            conn.Connected(now);
            pending.clear();
            continue;
        }
        if ((size_t)used > read.size())
            std::abort();
        pending.erase(pending.begin(), pending.begin() + used);
        for (unsigned speed = 0; speed < 2; ++speed)
            if (conn.Window(speed) < FCPROTO_WINDOW_MIN || conn.Window(speed) > FCPROTO_WINDOW_MAX)
                std::abort();
        if (control & 8)
        {
            const FcRequestPair pair = {control, 0};
            conn.SendRequests(1, &pair, now);
        }
    }
    return 0;
}
