// Harness of the frame tests that draw: a live or playback event context whose start opens a
// device on the recording back end and starts the frame system on it.
#pragma once

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"
#include "Tests/Support/Gr/GrRecorder.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"

#include <memory>
#include <sstream>

namespace frtest
{

inline HGrDevice s_device;

inline void IStartFramesOnDevice(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    s_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    ASSERT_TRUE(s_device);
    FrameInitialize(s_device);
}

// The record names of a dump, one per line, without the execute lines and timing samples.
inline std::vector<std::string> IRecords(const std::string& dump)
{
    std::vector<std::string> names;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("  ", 0) == 0 && line.find("PERF_GRAPH") == std::string::npos)
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

// The window as the OS reports it: the next run of the live context sees the new client size.
inline void IPostClientSize(int32_t width, int32_t height)
{
    const OsMsg size = {OS_MSG_SIZE, width, height, 0, 0, nullptr};
    OsInputPostMsg({0, OS_WM_IME_OSMSG, 0, 0, MemDup(&size, sizeof(size), 0, __FILE__, __LINE__)});
}

class FrameDeviceFixture : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        GrDeviceResetForTests();
        GrIdResetForTests();
        GrPerfResetForTests();
        GrTransformResetForTests();
        m_recorder = std::make_unique<CGrRecorder>(GR_INTERFACE_GLES3);
    }

    void TearDown() override
    {
        EndContext();
        EventFixture::TearDown();
        m_recorder.reset();
        GrTransformResetForTests();
    }

    // A live context drawing on a new device, started; it records into the file when given.
    void StartLive(const char16_t* recordFile = nullptr)
    {
        evtest::s_context = EventCreateContext(IStartFramesOnDevice, 0, nullptr, recordFile);
        Schedule();
    }

    // A playback context of the file drawing on a new device; runs until the recording ends.
    void Replay(const char16_t* file)
    {
        evtest::s_context = EventCreatePlaybackContext(IStartFramesOnDevice, file);
        ASSERT_TRUE(evtest::s_context);
        const unsigned exits = EventGetExitRequestsForTests();
        for (int i = 0; i < 100 && EventGetExitRequestsForTests() == exits; ++i)
            ScheduleAfter(1);
        EXPECT_NE(EventGetExitRequestsForTests(), exits) << "the playback did not end";
        evtest::s_context = nullptr;
    }

    // Shuts the frame system down, ends every context (the live one closes its second handle
    // to the device) and closes the device.
    void EndContext()
    {
        FrameShutdown();
        const unsigned exits = EventGetExitRequestsForTests();
        EventQuit();
        for (int i = 0; i < 10 && EventGetExitRequestsForTests() == exits; ++i)
            Schedule();
        EventResetForTests();
        if (s_device)
            HandleClose(s_device);
        s_device = HGrDevice();
        evtest::s_context = nullptr;
    }

    std::unique_ptr<CGrRecorder> m_recorder;
};

} // namespace frtest
