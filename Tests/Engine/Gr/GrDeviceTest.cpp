// Devices and their command streams, checked as dumps of what the recording back end received.
// Every expected dump is written from the record layouts of the stream (sizes with 64-bit
// pointers) and the device's frame rules, not from a run.
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialBuiltIn.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace
{

// Each test here drives devices through the public calls and compares what m_recorder, standing in
// as the GLES3 back end, was handed. The usual path is to create a device, validate it or clear so
// that the pending changes go out, drop that text with TakeDump, make the calls under test and
// then flush or present. TakeDump returns the text gathered since the last call, so an extra or
// missing one shifts what the next comparison sees. Device indices start at 1, and closed devices
// give theirs back, which is why the dumps can name "device 1" outright.
class GrDeviceStream : public GrCoreTest
{
protected:
    HGrDevice Create()
    {
        const HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the enclosing
        // function without a value and so need one that returns void.
        EXPECT_TRUE(device);
        return device;
    }
};

using GrDeviceStreamDeathTest = GrDeviceStream;

} // namespace

TEST_F(GrDeviceStream, FogOutsideAFrameThenClearAndPresent)
{
    const HGrDevice device = Create();
    // Sizes count the 8-byte record header that a bare CLOSE or RESET consists of. OPEN is 8 + 4
    // for the adapter + 8 for the pointer = 20, and an "exec" line gives the sum of the records
    // below it.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 20 bytes\n"
                                      "  OPEN 20 adapter=0 callbacks=table\n");

    // Outside a frame the fog goes out with apply-now 0; the first clear opens the sub-frame,
    // which sends every pending change first.
    const uint32_t fog = 0xFF808080, black = 0xFF000000;
    GrDeviceSetFog(device, &fog, 10.0f, 500.0f);
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    // CLEAR is missing on purpose: opening the sub-frame hands over only the pending state, 24 +
    // 12 = 36 bytes, and the clear itself stays queued until the present.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 36 bytes\n"
                                      "  SET_FOG 24 color=0xff808080 near=10 far=500 applyNow=0\n"
                                      "  APPLY_CHANGES 12 dirty=0xfff7ffff\n");
    Advance(16);
    GrDevicePresent(device);
    // The frame graph's pair is the raw frame time, 16 from Advance, and the smoothed time. The
    // clear recorded before leaves here, so 16 + 20 + 12 = 48 bytes.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 48 bytes\n"
                                      "  CLEAR 16 flags=0x3 color=0xff000000\n"
                                      "  PERF_GRAPH 20 graph=1 samples=ptr [16 28.25]\n"
                                      "  PRESENT 12 reset=0\n");

    // The next frame has nothing pending; fog inside a frame applies at once.
    GrDeviceClear(device, GR_CLEAR_COLOR, &black);
    // The sub-frame is open after the clear, so applyNow becomes 1 and the fog keeps its place
    // between CLEAR and PRESENT instead of waiting for an APPLY_CHANGES.
    GrDeviceSetFog(device, &fog, 20.0f, 400.0f);
    Advance(16);
    GrDevicePresent(device);
    // With no APPLY_CHANGES due, the whole frame leaves as one batch: 16 + 24 + 20 + 12 = 72
    // bytes.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 72 bytes\n"
                                      "  CLEAR 16 flags=0x1 color=0xff000000\n"
                                      "  SET_FOG 24 color=0xff808080 near=20 far=400 applyNow=1\n"
                                      "  PERF_GRAPH 20 graph=1 samples=ptr [16 25.1875]\n"
                                      "  PRESENT 12 reset=0\n");
    HandleClose(device);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 8 bytes\n"
                                      "  CLOSE 8\n");
}

TEST_F(GrDeviceStream, PresentCarriesTheResetReportedDuringAFlush)
{
    const HGrDevice device = Create();
    const uint32_t black = 0;
    GrDeviceClear(device, 1, &black);
    // Throws away OPEN and the APPLY_CHANGES that the clear forced out. The CLEAR is still queued
    // and reaches the hook in the flush below.
    m_recorder->TakeDump();
    // The back end loses and restores its device while executing the clear.
    m_recorder->onRecord = [this](uint32_t index, const DdiCmd* cmd) {
        if (cmd->type == DDI_CMD_CLEAR)
            m_recorder->Callbacks(index).deviceNotifyReset(index);
    };
    // The clear is executed here, so the reset is reported between two presents. The device has to
    // remember it until it builds the next PRESENT record.
    GrDeviceFlush(device);
    Advance(16);
    GrDevicePresent(device);
    Advance(16);
    GrDevicePresent(device);
    // Only the first present after the report carries reset=1; sending it uses the report up, and
    // the second present is back to 0.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 16 bytes\n"
                                      "  CLEAR 16 flags=0x1 color=0x0\n"
                                      "exec device 1, 32 bytes\n"
                                      "  PERF_GRAPH 20 graph=1 samples=ptr [16 28.25]\n"
                                      "  PRESENT 12 reset=1\n"
                                      "exec device 1, 32 bytes\n"
                                      "  PERF_GRAPH 20 graph=1 samples=ptr [16 25.1875]\n"
                                      "  PRESENT 12 reset=0\n");
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
    // The hook answers CLEAR records only, so the step from 1 to 2 does not come from it. The
    // RESET record goes out at once, without a flush.
    GrDeviceReset(device);
    EXPECT_EQ(GrDeviceGetResetCount(device), 2u);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 8 bytes\n"
                                      "  RESET 8\n");
    m_recorder->onRecord = nullptr;
    HandleClose(device);
}

TEST_F(GrDeviceStream, ReleasedIdReachesEveryDeviceThatHeldItThroughQueueZero)
{
    const HGrDevice first = Create();
    const HGrDevice second = Create();
    // Validating sends the first full set of changes now. Otherwise the clear further down would
    // add an APPLY_CHANGES to the dump.
    EXPECT_EQ(GrDeviceValidate(first), 1);
    EXPECT_EQ(GrDeviceValidate(second), 1);
    m_recorder->TakeDump();

    // Graph ids 1 and 2 are the devices' frame-time graphs.
    const char16_t* names[1] = {u"Calls"};
    const uint32_t colors[1] = {0xFFFFFFFF};
    const float range[2] = {0, 10};
    const HGrPerfGraph held = GrPerfGraphCreate(u"Held", 1, names, colors, range, 0, nullptr);
    const HGrPerfGraph unheld = GrPerfGraphCreate(u"Unheld", 1, names, colors, range, 0, nullptr);
    // The back end reports through this callback that it holds an object. Both devices mark id 3,
    // the first graph created after their own two, and neither marks id 4.
    m_recorder->Callbacks(1).markUsed(1, DDI_ID_PERF_GRAPH, 3);
    m_recorder->Callbacks(2).markUsed(2, DDI_ID_PERF_GRAPH, 3);
    // Closing a graph queues a DESTROY_OBJECT on each device that marked its id. Closing the
    // unheld one queues nothing, so id 4 must not appear in the dump.
    HandleClose(held);
    HandleClose(unheld);

    const uint32_t black = 0;
    GrDeviceClear(first, 1, &black);
    // Queues are handed over in ascending order, each as its own exec. The destroy sits in queue 0
    // and so arrives as a batch of its own ahead of the clear.
    GrDeviceFlush(first);
    GrDeviceFlush(second);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 16 bytes\n"
                                      "  DESTROY_OBJECT 16 type=6 id=3\n"
                                      "exec device 1, 16 bytes\n"
                                      "  CLEAR 16 flags=0x1 color=0x0\n"
                                      "exec device 2, 16 bytes\n"
                                      "  DESTROY_OBJECT 16 type=6 id=3\n");
    HandleClose(first);
    HandleClose(second);
}

TEST_F(GrDeviceStream, RecordsMadeWhileTheirQueueIsHandedOverGoToTheNextQueue)
{
    const HGrDevice device = Create();
    GrDeviceValidate(device);
    m_recorder->TakeDump();
    // The hook runs while a queue is being executed, when that queue can take no more records. A
    // request for it moves on to the next one, and past queue 2 it wraps to queue 0.
    m_recorder->onRecord = [](uint32_t index, const DdiCmd* cmd) {
        if (cmd->type == DDI_CMD_CLEAR)
        {
            // Queue 2 is being executed: this lands in queue 0 and waits for the next flush.
            auto* late = (DdiCmdCreateShader*)IGrDeviceQueueAllocById(index, 2, sizeof(DdiCmdCreateShader));
            // The hook fills in only the type and the payload. The size in the dump, 12, is the
            // one given to the allocation.
            late->hdr.type = DDI_CMD_CREATE_SHADER;
            late->shaderId = 77;
        }
        if (cmd->type == DDI_CMD_DESTROY_OBJECT)
        {
            // Queue 0 is being executed: this lands in queue 1 and leaves in this flush.
            auto* late = (DdiCmdDebug*)IGrDeviceQueueAllocById(index, 0, sizeof(DdiCmdDebug));
            late->hdr.type = DDI_CMD_DEBUG;
            late->on = 1;
        }
    };
    const uint32_t black = 0;
    GrDeviceClear(device, 1, &black);
    EXPECT_EQ(GrDeviceFlush(device), 1);
    // The shader record made during this flush is absent: queue 0 had its turn before queue 2, so
    // the record has to wait.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 16 bytes\n"
                                      "  CLEAR 16 flags=0x1 color=0x0\n");
    // Written straight into queue 0 of device index 1, where the late shader record already waits.
    // Both leave in one batch, shader first: 12 + 16 = 28 bytes.
    auto* destroy = (DdiCmdDestroyObject*)IGrDeviceQueueAllocById(1, 0, sizeof(DdiCmdDestroyObject));
    destroy->hdr.type = DDI_CMD_DESTROY_OBJECT;
    destroy->idType = DDI_ID_TEXTURE;
    destroy->id = 9;
    EXPECT_EQ(GrDeviceFlush(device), 1);
    // The debug record forms a second exec within the same flush, because it was moved to queue 1,
    // whose turn comes after queue 0.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 28 bytes\n"
                                      "  CREATE_SHADER 12 shader=77\n"
                                      "  DESTROY_OBJECT 16 type=10 id=9\n"
                                      "exec device 1, 12 bytes\n"
                                      "  DEBUG 12 on=1\n");
    m_recorder->onRecord = nullptr;
    HandleClose(device);
}

TEST_F(GrDeviceStream, FrameTimeSmoothingAtSixtyAndAtHalfAFramePerSecond)
{
    const HGrDevice device = Create();
    GrDeviceValidate(device);
    m_recorder->TakeDump();

    // 60 frames per second: 17, 17 and 16 ms.
    std::string dump;
    for (uint32_t ms : {17u, 17u, 16u, 17u, 17u, 16u})
    {
        Advance(ms);
        GrDevicePresent(device);
    }
    // The smoothed time keeps 7/8 of its old value and takes 1/8 of the raw time plus a carry. The
    // first frame leaves a carry of 17 - 28.375 = -11.375, so the second gives 28.375 * 7/8 + (17
    // - 11.375) / 8 = 25.5313.
    const char* const sixty[] = {"17 28.375", "17 25.5313", "16 23.0957",
                                 "17 21.1357", "17 19.6799", "16 18.3984"};
    for (const char* samples : sixty)
        dump += std::string("exec device 1, 32 bytes\n  PERF_GRAPH 20 graph=1 samples=ptr [") +
                samples + "]\n  PRESENT 12 reset=0\n";
    EXPECT_EQ(m_recorder->TakeDump(), dump);

    // A frame of 0.25 s or more reports its raw time plus the carry and drops the carry; the
    // smoothed time stays, so the next short frame continues from it.
    HandleClose(device);
    // Starts over with fresh state, so the first 16 ms frame gives 28.25 again, as for any new
    // device, and not a continuation of the run above.
    GrDeviceResetForTests();
    const HGrDevice fresh = Create();
    GrDeviceValidate(fresh);
    m_recorder->TakeDump();
    dump.clear();
    for (uint32_t ms : {16u, 300u, 16u, 2000u, 2000u})
    {
        Advance(ms);
        GrDevicePresent(fresh);
    }
    // The 300 ms frame reports 300 + (16 - 28.25) = 287.75. With the carry gone, the next is 28.25
    // * 7/8 + 16 / 8 = 26.7188. That leaves 16 - 26.7188, hence 1989.28, and the last frame has no
    // carry left and reports 2000 as it is.
    for (const char* samples : {"16 28.25", "300 287.75", "16 26.7188", "2000 1989.28", "2000 2000"})
        // The released device and graph ids are handed out again.
        dump += std::string("exec device 1, 32 bytes\n  PERF_GRAPH 20 graph=1 samples=ptr [") +
                samples + "]\n  PRESENT 12 reset=0\n";
    EXPECT_EQ(m_recorder->TakeDump(), dump);
    HandleClose(fresh);
}

TEST_F(GrDeviceStream, CurrentDeviceAndDefaultInterface)
{
    EXPECT_FALSE(GrDeviceExists());
    // Interface 3 (the null back end) refuses the open command; interface 1 has no back end.
    EXPECT_FALSE(GrDeviceCreate(GR_INTERFACE_NULL, 0, HGrDevice()));
    EXPECT_FALSE(GrDeviceCreate(GR_INTERFACE_DX9, 0, HGrDevice()));
    // A failed creation leaves no current device behind and uses up no index: the first device
    // that succeeds below is number 1.
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(GrDeviceGetDefaultInterface(), GR_INTERFACE_GLES3);

    // GR_INTERFACE_DEFAULT is resolved when the device is created, so asking the device for its
    // interface gives the real one, not the placeholder.
    const HGrDevice first = GrDeviceCreate(GR_INTERFACE_DEFAULT, 0, HGrDevice());
    const HGrDevice second = Create();
    EXPECT_EQ(GrDeviceGetInterface(first), GR_INTERFACE_GLES3);
    // The first device becomes the current one by itself, and creating a second does not take that
    // over.
    EXPECT_EQ(IGrDeviceGetCurrentId(), 1u);
    HandleClose(first);
    // Closing the current device does not promote the other one, although it is still open. It
    // becomes current only through GrDeviceSetCurrent.
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(IGrDeviceGetCurrentId(), DDI_INVALID_ID);
    // A device presented while none is current still presents; its frame graph keeps its samples.
    GrDevicePresent(second);
    GrDeviceSetCurrent(second);
    EXPECT_EQ(IGrDeviceGetCurrentId(), 2u);
    HandleClose(second);

    // An adapter that calls itself unsuitable is never the default: interface 1 is the answer.
    GrDeviceResetForTests();
    m_recorder->SetAdapterFlags(DDI_ADAPTER_UNSUITABLE);
    EXPECT_EQ(GrDeviceGetDefaultInterface(), GR_INTERFACE_DX9);
    m_recorder->SetAdapterFlags(0);
    EXPECT_EQ(GrDeviceGetDefaultInterface(), GR_INTERFACE_DX9); // chosen once
}

TEST_F(GrDeviceStream, BackEndFailuresAreValues)
{
    m_recorder->SetResult(DDI_CMD_OPEN, DDI_RESULT_NO_DRIVER);
    EXPECT_FALSE(GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice()));
    // A refused OPEN is still followed by CLOSE, so the back end sees a matched pair even though
    // the caller gets an empty handle.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 20 bytes\n"
                                      "  OPEN 20 adapter=0 callbacks=table\n"
                                      "exec device 1, 8 bytes\n"
                                      "  CLOSE 8\n");
    m_recorder->SetResult(DDI_CMD_OPEN, DDI_RESULT_OK);

    // A refused apply keeps its bits and is sent again.
    const HGrDevice device = Create();
    m_recorder->SetResult(DDI_CMD_APPLY_CHANGES, DDI_RESULT_NO_DEVICE);
    EXPECT_EQ(GrDeviceValidate(device), 0);
    m_recorder->SetResult(DDI_CMD_APPLY_CHANGES, DDI_RESULT_OK);
    EXPECT_EQ(GrDeviceValidate(device), 1);
    EXPECT_EQ(GrDeviceValidate(device), 1);
    // Three validations but only two APPLY_CHANGES: the refused one is repeated with the same
    // mask, and the third finds nothing pending, sends nothing and still returns 1.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 20 bytes\n"
                                      "  OPEN 20 adapter=0 callbacks=table\n"
                                      "exec device 1, 12 bytes\n"
                                      "  APPLY_CHANGES 12 dirty=0xfff7ffff\n"
                                      "exec device 1, 12 bytes\n"
                                      "  APPLY_CHANGES 12 dirty=0xfff7ffff\n");

    // The window comes back as a full pointer-sized word; no answer leaves 0.
    m_recorder->SetWindow((uintptr_t)0x123456789ABCull);
    EXPECT_EQ(GrDeviceGetWindow(device), (uintptr_t)0x123456789ABCull);
    // The recorder still has its window set; the refusal alone must make the result 0.
    m_recorder->SetResult(DDI_CMD_GET_WINDOW, DDI_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(GrDeviceGetWindow(device), 0u);
    EXPECT_EQ(GrDeviceControlWindow(device, 3, 1, 2), 1);
    GrDeviceDisableCaps(device, 0x10000);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 16 bytes\n"
                                      "  GET_WINDOW 16 window=ptr\n"
                                      "exec device 1, 16 bytes\n"
                                      "  GET_WINDOW 16 window=ptr\n"
                                      "exec device 1, 20 bytes\n"
                                      "  WINDOW_COMMAND 20 command=3 value0=1 value1=2\n"
                                      "exec device 1, 12 bytes\n"
                                      "  DISABLE_CAPS 12 mask=0x10000\n");
    HandleClose(device);
}

// A material is validated by having the back end build its shader: the back end's answer is the
// result. A disabled material (here a built-in kind given too few textures) reaches no back end.
TEST_F(GrDeviceStream, ValidateMaterialAsksTheBackEndToBuildTheShader)
{
    const HGrDevice device = Create();
    const uint32_t grey = 0xFF808080;
    const HGrTexture texture = GrTextureCreateSolidColor(&grey);
    const int32_t op = 0;
    const HGrMaterial layered = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    m_recorder->TakeDump();
    EXPECT_TRUE(GrDeviceValidateMaterial(device, layered));
    // The shader id is left open and only the start of the record is looked for, so the test does
    // not depend on how ids are handed out.
    EXPECT_NE(m_recorder->TakeDump().find("  CREATE_SHADER 12 shader="), std::string::npos);
    // The same material has just passed. It must fail now, so an earlier success may not be reused
    // as the answer.
    m_recorder->SetResult(DDI_CMD_CREATE_SHADER, DDI_RESULT_NOT_SUPPORTED);
    EXPECT_FALSE(GrDeviceValidateMaterial(device, layered));

    const HGrMaterial disabled = GrMaterialCreateBuiltIn(GR_BUILTIN_TERRAIN_FAR_LIT, 1, &texture, 0);
    // A disabled material is still a valid handle. Without this check, the false below could come
    // from an empty handle instead.
    ASSERT_TRUE(disabled);
    // Building shaders works again from here, so the refusal below can only come from the
    // material. The TakeDump after it drops the CREATE_SHADER records that would spoil the search.
    m_recorder->SetResult(DDI_CMD_CREATE_SHADER, DDI_RESULT_OK);
    m_recorder->TakeDump();
    EXPECT_FALSE(GrDeviceValidateMaterial(device, disabled));
    EXPECT_EQ(m_recorder->TakeDump().find("CREATE_SHADER"), std::string::npos);
    HandleClose(disabled);
    HandleClose(layered);
    HandleClose(texture);
    HandleClose(device);
}

TEST_F(GrDeviceStream, QueriesGoStraightToTheBackEnd)
{
    // No device is created in this test. The queries reach the back end under device index 0,
    // below the first real index.
    m_recorder->SetDisplayModes({{1024, 768, 32, 60}, {1920, 1080, 32, 144}});
    uint32_t w, h, bits, rate;
    EXPECT_TRUE(GrDeviceEnumDisplayMode(GR_INTERFACE_GLES3, 0, 1, &w, &h, &bits, &rate));
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(rate, 144u);
    // Index 2 is one past the two modes. The call fails and also overwrites the width, which still
    // held 1920, with 0.
    EXPECT_FALSE(GrDeviceEnumDisplayMode(GR_INTERFACE_GLES3, 0, 2, &w, &h, &bits, &rate));
    EXPECT_EQ(w, 0u);

    // Filled without a terminator, so reading the name as a string below works only if the call
    // writes one within its 4 characters: three letters and the zero.
    char16_t name[4] = {u'x', u'x', u'x', u'x'};
    uint32_t flags = 5, value = 5;
    EXPECT_TRUE(GrDeviceGetAdapterIdentifier(GR_INTERFACE_GLES3, 0, 4, name, &flags, &value));
    EXPECT_EQ(std::u16string(name), u"Rec");
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(value, 0u);
    // The null back end gives no answer, yet the name is emptied so that no stale text remains.
    // The last output may be null, and no record reaches the recorder.
    EXPECT_FALSE(GrDeviceGetAdapterIdentifier(GR_INTERFACE_NULL, 0, 4, name, &flags, nullptr));
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(m_recorder->TakeDump(),
              "exec device 0, 48 bytes\n"
              "  DISPLAY_MODE 48 adapter=0 index=1 width=ptr height=ptr colorBits=ptr refreshRate=ptr\n"
              "exec device 0, 48 bytes\n"
              "  DISPLAY_MODE 48 adapter=0 index=2 width=ptr height=ptr colorBits=ptr refreshRate=ptr\n"
              "exec device 0, 40 bytes\n"
              "  ADAPTER_IDENTIFIER 40 adapter=0 nameChars=4 name=ptr flags=ptr value=ptr\n");
}

TEST_F(GrDeviceStream, RenderTargetAndCursorOfTheBackBuffer)
{
    const HGrDevice device = Create();
    GrDeviceValidate(device);
    m_recorder->TakeDump();
    // Empty handles stand for the back buffer's own surfaces and for no cursor texture; they go
    // out as the invalid id, which the dump prints as -1.
    GrDeviceSetRenderTarget(device, HGrTexture(), 1, HGrTexture());
    GrDeviceSetCursor(device, HGrTexture(), 3, 4);
    GrDeviceFlush(device);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 20 bytes\n"
                                      "  SET_RENDER_TARGET 20 color=-1 depth=-1 useDepthBuffer=1\n"
                                      "exec device 1, 20 bytes\n"
                                      "  SET_CURSOR 20 texture=-1 hotX=3 hotY=4\n");

    // Debug mode 1 is the back end's own display; any other mode turns it off.
    GrDeviceSetDebugMode(device, 1);
    GrDeviceSetDebugMode(device, 0);
    EXPECT_EQ(GrDeviceGetDebugMode(device), 0u);
    GrDeviceFlush(device);
    // Both switches are kept and sent in order, although the second cancels the first; queued
    // records are not merged.
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 24 bytes\n"
                                      "  DEBUG 12 on=1\n"
                                      "  DEBUG 12 on=0\n");
    HandleClose(device);
}

TEST_F(GrDeviceStream, ReadPixelsConvertsTheOverlapOrZeroFills)
{
    const HGrDevice device = Create();
    GrDeviceValidate(device);
    m_recorder->TakeDump();
    // The back end's pixels: 4 x 3 ARGB 8888 with rows 20 bytes apart.
    uint32_t source[5 * 3];
    for (uint32_t i = 0; i < 15; ++i)
        source[i] = 0x80000000u | (i * 0x010203u);
    m_recorder->SetPixels(source, GR_FORMAT_ARGB8888, 4, 3, 20);
    uint32_t dest[3 * 2];
    // Asks for less than the source holds, so only the 3 x 2 overlap is converted and the
    // destination rows are packed tightly.
    EXPECT_EQ(GrDeviceReadPixels(device, GR_FORMAT_ABGR8888, 3, 2, dest), 1);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
        {
            const uint32_t argb = source[5 * y + x];
            // Swaps red and blue and keeps alpha and green. The first pixel of row 1 is source[5]
            // = 0x80050A0F and must arrive as 0x800F0A05; stepping rows by width instead of pitch
            // would pick source[4].
            const uint32_t abgr = (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
            EXPECT_EQ(dest[3 * y + x], abgr) << x << "," << y;
        }
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 36 bytes\n"
                                      "  READ_PIXELS 36 copy=ptr format=24 width=3 height=2 bits=ptr\n");

    // Without pixels from the back end the caller's buffer is zeroed.
    m_recorder->SetPixels(nullptr, 0, 0, 0, 0);
    uint16_t small[4 * 4];
    // A non-zero fill, so that the zeros checked below must have been written by the call, which
    // still returns 1.
    std::fill(std::begin(small), std::end(small), 0xCDCD);
    EXPECT_EQ(GrDeviceReadPixels(device, GR_FORMAT_RGB565, 4, 4, small), 1);
    for (uint16_t p : small)
        EXPECT_EQ(p, 0);
    HandleClose(device);
}

// The DeathTest ending matters to gtest, which runs suites named that way before the others.
TEST_F(GrDeviceStreamDeathTest, ReadPixelsRefusesCompressedFormats)
{
    const HGrDevice device = Create();
    uint8_t bits[64];
    EXPECT_ASSERT(GrDeviceReadPixels(device, GR_FORMAT_DXT1, 4, 4, bits), "!(flags & IMG_FMT_COMPRESSED)");
    EXPECT_ASSERT(GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, 4, 4, nullptr), "bits");
    HandleClose(device);
}

TEST_F(GrDeviceStream, UsedTexturesGoOutWithEveryFlushOnceUsed)
{
    const HGrDevice device = Create();
    GrDeviceValidate(device);
    m_recorder->TakeDump();
    EXPECT_EQ(GrDeviceFlush(device), 1); // nothing queued: nothing handed over
    const uint32_t ids[3] = {1, 33, 2};
    // Mask 0b101 takes entries 0 and 2, ids 1 and 2, giving the word (1 << 1) | (1 << 2) = 0x6. Id
    // 33 is masked out; it would have needed a second word.
    GrIdMarkUsedList(1, 3, ids, 0b101, 0.5f);
    EXPECT_EQ(GrDeviceFlush(device), 1);
    // Once textures have been used, each flush sends the record even if nothing is new. The bits
    // were cleared by the previous flush, hence 0x0.
    EXPECT_EQ(GrDeviceFlush(device), 1);
    uint32_t many[40];
    for (uint32_t& id : many)
        id = DDI_INVALID_ID;
    many[0] = 4;
    many[2] = 5;
    // Invalid ids are skipped, so only 4 and 5 count: 0x10 | 0x20 = 0x30. The mask of 0 would have
    // dropped both if it were applied.
    GrIdMarkUsedList(1, 40, many, 0, 0.0f); // 32 entries or more ignore the mask
    EXPECT_EQ(GrDeviceFlush(device), 1);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 16 bytes\n"
                                      "  TEXTURES_USED 16 count=1 0x6\n"
                                      "exec device 1, 16 bytes\n"
                                      "  TEXTURES_USED 16 count=1 0x0\n"
                                      "exec device 1, 16 bytes\n"
                                      "  TEXTURES_USED 16 count=1 0x30\n");
    HandleClose(device);
}

TEST_F(GrDeviceStream, PendingChangesAndRenderState)
{
    const HGrDevice device = Create();
    GrDeviceValidate(device);
    m_recorder->TakeDump();

    // No mode yet: every metric reads 0; metric 9 holds 3 in every mode.
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODES);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_MATERIAL_LEVEL), 0u);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        EXPECT_EQ(GrDeviceGetModeMetric(device, mode, GR_METRIC_MATERIAL_LEVEL), 3u);
    EXPECT_EQ(IGrDeviceGetMaterialLevel(1), 3u);

    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_WIDTH), 0u); // applies the mode change
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800); // not current
    // Nothing to send: the width was stored for a mode that is not current, so this adds no
    // APPLY_CHANGES. The dump therefore goes straight from the mode change to 0x82400, the window
    // style.
    EXPECT_EQ(GrDeviceValidate(device), 1);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, 1);
    EXPECT_EQ(GrDeviceValidate(device), 1);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x10000);
    GrDeviceSetTitle(device, u"First");
    GrDeviceSetTitle(device, u"Second");
    // Reading a metric first applies what is pending, so the gamma and both titles leave together
    // as 0x10020. Only the last title counts, and the back end reads it as 8-bit text.
    EXPECT_EQ(GrDeviceGetMetric(device, GR_METRIC_GAMMA), 0x10000u);
    EXPECT_STREQ(DdiDeviceGetTitle(1), "Second");

    // Render state: push, change, pop re-sends the restored entry (outside a frame: apply-now 0).
    const uint32_t red = 0xFFFF0000;
    GrDevicePushState(device);
    GrDeviceSetFog(device, &red, 1, 2);
    GrDeviceSetDepthRange(device, 0.25f, 0.75f);
    // Fog and depth range were never set before the push, so the pop sends zeros for both. The
    // records of the changed values stay in the queue ahead of them.
    GrDevicePopState(device);
    const Plane planes[1] = {{0, 0, 1, -5}};
    GrDeviceSetClipPlanes(device, 1, planes);
    GrDeviceSetViewport(device, {0, 0.5f, 1, 1});
    EXPECT_EQ(GrDeviceValidate(device), 1);
    EXPECT_EQ(m_recorder->TakeDump(),
              "exec device 1, 12 bytes\n"
              "  APPLY_CHANGES 12 dirty=0xfff7ffff\n"
              "exec device 1, 12 bytes\n"
              "  APPLY_CHANGES 12 dirty=0x82400\n"
              "exec device 1, 12 bytes\n"
              "  APPLY_CHANGES 12 dirty=0x10020\n"
              "exec device 1, 160 bytes\n"
              "  SET_FOG 24 color=0xffff0000 near=1 far=2 applyNow=0\n"
              "  SET_DEPTH_RANGE 20 near=0.25 far=0.75 applyNow=0\n"
              "  SET_FOG 24 color=0x0 near=0 far=0 applyNow=0\n"
              "  SET_DEPTH_RANGE 20 near=0 far=0 applyNow=0\n"
              "  SET_CLIP_PLANES 32 applyNow=0 count=1 (0 0 1 -5)\n"
              "  SET_VIEWPORT 28 x0=0 y0=0.5 x1=1 y1=1 applyNow=0\n"
              "  APPLY_CHANGES 12 dirty=0x40042\n");

    // Shader constants grow with zeros; the back end reads them by device index.
    const float constant[4] = {1, 2, 3, 4};
    GrDeviceSetShaderConstant(device, 5, constant);
    uint32_t count = 0;
    const float* constants = nullptr;
    m_recorder->Callbacks(1).deviceGetShaderConstants(1, &count, &constants);
    // Setting register 5 makes six registers of four floats each. Floats 0 to 19 are the
    // zero-filled registers 0 to 4, and the constant fills 20 to 23.
    ASSERT_EQ(count, 6u);
    for (unsigned i = 0; i < 20; ++i)
        EXPECT_EQ(constants[i], 0.0f);
    EXPECT_EQ(constants[23], 4.0f);

    // A copy takes over metrics, mode and title.
    const HGrDevice copy = GrDeviceCreate(GR_INTERFACE_GLES3, 1, device);
    EXPECT_EQ(GrDeviceGetModeMetric(copy, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 800u);
    uint32_t mode = 0;
    // The copy has index 2. The back end's view is asked directly, so the mode and title must have
    // reached the copy's own record, not just its metrics.
    EXPECT_EQ(DdiDeviceGetMode(2, &mode), 1);
    EXPECT_EQ(mode, GR_MODE_WINDOWED);
    EXPECT_STREQ(DdiDeviceGetTitle(2), "Second");
    HandleClose(copy);
    HandleClose(device);
}

TEST_F(GrDeviceStream, AModeChangeKeepsAPendingWindowStyle)
{
    const HGrDevice device = Create();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceValidate(device);
    m_recorder->TakeDump();
    // The window style's own bit is not among those a mode change raises; it must survive one.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE, 2);
    GrDeviceSetMode(device, GR_MODE_FULLSCREEN);
    GrDeviceValidate(device);
    EXPECT_EQ(m_recorder->TakeDump(), "exec device 1, 12 bytes\n"
                                      "  APPLY_CHANGES 12 dirty=0xffffffff\n");
    HandleClose(device);
}

TEST_F(GrDeviceStream, BackEndWritesMetricsAndModes)
{
    const HGrDevice device = Create();
    uint32_t value = 0;
    const DdiCallbacks& callbacks = m_recorder->Callbacks(1);
    EXPECT_STREQ(callbacks.deviceGetTitle(1), "Untitled");
    uint32_t mode = 7;
    // Before a mode is set the callback returns 0, which is how the back end learns that there is
    // none.
    EXPECT_EQ(callbacks.deviceGetMode(1, &mode), 0);
    callbacks.deviceSetMode(1, GR_MODE_FULLSCREEN, 0);
    EXPECT_EQ(callbacks.deviceGetMode(1, &mode), 1);
    EXPECT_EQ(mode, GR_MODE_FULLSCREEN);
    // The back end may write this metric; the public setter asserts on it, as MisuseAsserts
    // checks.
    callbacks.deviceSetModeMetric(1, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_MAX_CX, 4096, 1);
    EXPECT_EQ(callbacks.deviceGetMetric(1, GR_METRIC_TEXTURE_MAX_CX, &value), 1);
    EXPECT_EQ(value, 4096u);
    // Nobody has written this metric for the current mode, so the call reports failure instead of
    // passing off a value as real.
    EXPECT_EQ(callbacks.deviceGetMetric(1, GR_METRIC_VSYNC, &value), 0);
    EXPECT_EQ(callbacks.deviceGetParentWindow(1), 0u);
    HandleClose(device);
}

TEST_F(GrDeviceStreamDeathTest, MisuseAsserts)
{
    const HGrDevice device = Create();
    EXPECT_ASSERT(GrDeviceSetModeMetric(device, 0, GR_METRIC_TEXTURE_MAX_CX, 1),
                  "metric != GR_METRIC_TEXTURE_MAX_CX");
    EXPECT_ASSERT(GrDevicePopState(device), "m_count");
    EXPECT_ASSERT(GrDeviceSetViewport(device, {0, 0, 1.5f, 1}), "viewport.x1 <= 1");
    EXPECT_ASSERT(GrDeviceSetViewport(device, {0.5f, 0, 0.25f, 1}), "viewport.x1 >= viewport.x0");
    EXPECT_ASSERT(GrDeviceSetDebugMode(device, GR_DEBUGS), "debugMode < GR_DEBUGS");
    const uint32_t black = 0;
    // Opens the sub-frame that the next two checks depend on: both calls are allowed only between
    // frames.
    GrDeviceClear(device, 1, &black);
    EXPECT_ASSERT(GrDeviceGetWindow(device), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceValidate(device), "!ptr->InSubFrame()");
    // Flushing again from inside a running flush is caught by the queue check. The same call with
    // an empty handle after the last device is closed, at the end of this test, fails on "ptr"
    // instead.
    m_recorder->onRecord = [](uint32_t index, const DdiCmd*) { GrDeviceFlush(HGrDevice()); };
    EXPECT_ASSERT(GrDeviceFlush(device), "m_queueFlushing == GR_QUEUES");
    m_recorder->onRecord = nullptr;
    // Queue types run from 0 to 2, so 3 is the first value out of range.
    EXPECT_ASSERT(IGrDeviceQueueAllocById(1, 3, 8), "type < GR_QUEUES");
    EXPECT_ASSERT(GrPerfAddCount(GR_COUNTER_FRAMES, 1), "(counter == GR_COUNTER_DRAW_CALLS) || "
                  "(counter == GR_COUNTER_MATERIALS) || (counter == GR_COUNTER_MATERIAL_PASSES) || "
                  "(counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
                  "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || "
                  "(counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL)");
    GrDeviceFlush(device);
    HandleClose(device);
    EXPECT_ASSERT(GrDeviceFlush(HGrDevice()), "ptr");
}
