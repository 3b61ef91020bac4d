// libFuzzer target of cinematic scripts: the input is a script's bytes. It is parsed, its tokens
// bound, started with every track, advanced 40 times a quarter second with the camera computed
// each time, then finished, ended and destroyed, with a host that answers for one agent view and
// the terrain. Faults show as sanitizer reports, assertions or an abort when the camera's field of
// view leaves its shown range; logged refusals are expected.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Vy/Cinematic/CiScript.h"

#include <cmath>
#include <cstdlib>

namespace
{
uint32_t s_fuzzSounds;

const CinematicHost s_fuzzHost = {
    [](const CinematicOp&) {},
    [](uint32_t agent, float position[3], float* height)
    {
        if (agent != 77)
            return false;
        position[0] = 120;
        position[1] = -40;
        position[2] = 15;
        *height = 90;
        return true;
    },
    [](float x, float y) { return 0.001f * (x - y); },
    [](unsigned) { return 0.5f; },
    [](uint32_t, uint32_t, const float*) { return ++s_fuzzSounds; },
    []() { return 33u; },
};

uintptr_t IFuzzCameraView(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CINE_MSG_CAMERA_QUERY)
    {
        CinematicCameraQuery* q = (CinematicCameraQuery*)wparam;
        q->position[0] = 10;
        q->position[1] = -300;
        q->position[2] = 120;
        q->lookAt[0] = q->lookAt[1] = q->lookAt[2] = 0;
        *q->fov = 1.1f;
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

PropContext* s_fuzzContext;

bool IFuzzSetUp()
{
    s_fuzzContext = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_fuzzContext);
    FrameInitializeForTests(640, 480);
    FrameRegisterMsg(FrameCreate(0, 0, 1, IFuzzCameraView, 0, nullptr), CINE_MSG_CAMERA_QUERY);
    CinematicSetHost(&s_fuzzHost);
    // The process's exit runs on the default context.
    atexit([]
           {
               FrameShutdown();
               PropContextSet(nullptr);
               PropContextDestroy(s_fuzzContext);
           });
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_ready = IFuzzSetUp();
    (void)s_ready;
    CiCliScript* script = CiScriptCreate(data, size);
    for (uint32_t token = 0; token < 4; ++token)
        CiScriptBindCharacter(script, token, token & 1 ? 77 : 78, u"Fuzz");
    CiScriptStart(script);
    const unsigned tracks = CiScriptGetTrackCount(script);
    for (uint32_t track = 0; track < tracks && track < 8; ++track)
        CiScriptStartTrack(script, track);
    for (unsigned step = 0; step < 40; ++step)
    {
        CiScriptAdvance(script, 0.25f);
        CiCamera camera;
        uint32_t flags = 0;
        CiScriptCamera(script, &camera, &flags);
        if (!(camera.fov >= 0.5235988f && camera.fov <= 2.3561945f))
            std::abort();
        if (step == 20)
            CiScriptStartTrack(script, 1);
    }
    CiScriptSpeechCallback();
    CiScriptFinish(script);
    CiScriptEnd(script);
    CiScriptDestroy(script);
    return 0;
}
