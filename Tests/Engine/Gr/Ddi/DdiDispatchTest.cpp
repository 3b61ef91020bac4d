// The shared entry and dispatcher, driven with buffers from the command writer over a fake back
// end that records which of its routines ran.
#include "Engine/Gr/Ddi/DdiDispatch.h"

#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/DdiWriter.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

namespace
{

// Each overridden routine except CreateContext appends one word and a space to trace, so the
// string records which routines ran and in what order. Apart from DestroyObject, those routines
// answer through Result, which lets a case choose a failure for a command type.
class CFakeBackEnd final : public IDdiBackEnd
{
public:
    bool gles = false;
    std::map<uint32_t, unsigned> results; // by command type
    std::string trace;

    // With gles false this says yes to every type, including ones the dispatcher has no handler
    // for, so an answer of "not implemented" then has to come from the dispatcher itself.
    bool Handles(uint32_t type) const override
    {
        // The GL back end's table leaves these to the logged answer.
        if (gles && (type == 3 || type == 6 || type == 7 || type == 11))
            return false;
        return true;
    }
    bool LogsUnhandled() const override { return gles; }
    DdiContext* CreateContext() override { return new DdiContext; }
    // The context is dereferenced here, so the dispatcher has to create it and set its deviceIndex
    // before it calls Open. "open3/7" means device index 3, adapter 7.
    unsigned Open(DdiContext* context, const DdiCmdOpen& cmd) override
    {
        trace += "open" + std::to_string(context->deviceIndex) + "/" + std::to_string(cmd.adapter) + " ";
        return Result(DDI_CMD_OPEN);
    }
    // A null context is written as a different word, so a close that arrives without a context
    // cannot pass for a normal one in the trace.
    unsigned Close(DdiContext* context) override
    {
        trace += context ? "close " : "close-null ";
        return Result(DDI_CMD_CLOSE);
    }
    unsigned AdapterIdentifier(const DdiCmdAdapterIdentifier&) override
    {
        trace += "adapter ";
        return Result(DDI_CMD_ADAPTER_IDENTIFIER);
    }
    unsigned DisplayMode(const DdiCmdDisplayMode&) override
    {
        trace += "mode ";
        return Result(DDI_CMD_DISPLAY_MODE);
    }
    unsigned DrawBatch(DdiContext*, const DdiCmdDrawBatch& batch) override
    {
        trace += "batch" + std::to_string(batch.batchBytes) + " ";
        return Result(DDI_CMD_DRAW_BATCH);
    }
    unsigned DestroyObject(DdiContext*, uint32_t kind, uint32_t id) override
    {
        trace += "destroy" + std::to_string(kind) + ":" + std::to_string(id) + " ";
        return 7; // ignored: destruction always answers 0
    }
    // The "!" marks a command that came without a context. The expected traces contain none, which
    // shows that commands sent after an open were given one, even when that open failed.
    unsigned Command(DdiContext* context, const DdiCmd& cmd) override
    {
        trace += (context ? "" : "!") + std::to_string(cmd.type) + " ";
        return Result(cmd.type);
    }

private:
    // A type with no entry in results succeeds with 0, so a case lists just the commands whose
    // answer it wants to change.
    unsigned Result(uint32_t type) const
    {
        auto it = results.find(type);
        return it == results.end() ? 0 : it->second;
    }
};

DdiCallbacks s_callbacks = {};

void IOpen(CDdiWriter& w, uint32_t adapter)
{
    DdiCmdOpen* open = w.Add<DdiCmdOpen>(DDI_CMD_OPEN);
    open->adapter = adapter;
    open->callbacks = &s_callbacks;
}

// One buffer and the state expected after it has run. Since write is a plain function pointer, its
// lambdas cannot capture; they work from the writer argument and file-level data such as
// s_callbacks.
struct Case
{
    const char* name;
    uint32_t device;
    void (*write)(CDdiWriter& w);
    std::map<uint32_t, unsigned> results;
    unsigned expected;
    const char* trace;
    // Counts table entries up to the highest one in use, empty ones included: opening index 1
    // alone gives 2.
    unsigned contextsAfter;
    bool pinnedAfter;
};

} // namespace

TEST(DdiDispatch, EntryWalksEveryRecordAndAnswersTheLast)
{
    // The first case shows that a call with no bytes still leaves an entry for its index and the
    // thread pinned. Where a case has several records, the failures in results are placed to tell
    // the last answer from earlier ones.
    const Case cases[] = {
        {"no bytes", 0, [](CDdiWriter&) {}, {}, 0, "", 1, true},
        {"a failing first record does not stop the walk", 0,
         [](CDdiWriter& w) {
             IOpen(w, 0);
             w.Add<DdiCmdClear>(DDI_CMD_CLEAR);
             w.Add<DdiCmdSetFog>(DDI_CMD_SET_FOG);
             w.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
         },
         {{DDI_CMD_CLEAR, DDI_NO_DEVICE}, {DDI_CMD_PRESENT, DDI_UNSUPPORTED}}, DDI_UNSUPPORTED,
         "open0/0 0 9 15 ", 1, true},
        {"the last record's failure is the answer even after successes", 0,
         [](CDdiWriter& w) {
             IOpen(w, 0);
             w.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
             w.Add<DdiCmdClear>(DDI_CMD_CLEAR);
         },
         {{DDI_CMD_CLEAR, DDI_NO_DEVICE}}, DDI_NO_DEVICE, "open0/0 15 0 ", 1, true},
        {"device lost and target invalid become 0", 0,
         [](CDdiWriter& w) {
             IOpen(w, 0);
             w.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
             w.Add<DdiCmdCreateShader>(DDI_CMD_CREATE_SHADER);
         },
         {{DDI_CMD_PRESENT, DDI_DEVICE_LOST}, {DDI_CMD_CREATE_SHADER, DDI_TARGET_INVALID}}, 0,
         "open0/0 15 32 ", 1, true},
        {"open on index 3 grows the table, closing trims it and unpins", 3,
         [](CDdiWriter& w) {
             // Index 3 needs four entries. Closing empties the only one in use, so the table
             // shrinks to 0 and the pin goes. The close is set to fail with DDI_NO_API, which
             // becomes the answer but does not prevent the trimming.
             IOpen(w, 7);
             w.AddEmpty(DDI_CMD_CLOSE);
         },
         {{DDI_CMD_CLOSE, DDI_NO_API}}, DDI_NO_API, "open3/7 close ", 0, false},
        {"a failed open keeps its context until close", 1,
         [](CDdiWriter& w) {
             // The open fails, yet the clear after it is traced as "0 " without a "!", so the
             // context was still there. The answer is the clear's 0, and index 1 accounts for the
             // two entries.
             IOpen(w, 0);
             w.Add<DdiCmdClear>(DDI_CMD_CLEAR);
         },
         {{DDI_CMD_OPEN, DDI_NO_DEVICE}}, 0, "open1/0 0 ", 2, true},
        {"adapter probe on an empty table trims and unpins", 0,
         [](CDdiWriter& w) { w.Add<DdiCmdAdapterIdentifier>(DDI_CMD_ADAPTER_IDENTIFIER); }, {}, 0,
         "adapter ", 0, false},
        {"display mode on an empty table keeps the entry and the pin", 0,
         [](CDdiWriter& w) { w.Add<DdiCmdDisplayMode>(DDI_CMD_DISPLAY_MODE); },
         {{DDI_CMD_DISPLAY_MODE, DDI_NO_MODE}}, DDI_NO_MODE, "mode ", 1, true},
        {"a batch advances by its byte count, not its size", 0,
         [](CDdiWriter& w) {
             IOpen(w, 0);
             w.Add<DdiCmdDrawBatch>(DDI_CMD_DRAW_BATCH);
             // Sets the batch's byte count to 400, which the fake reports back as "batch400".
             w.Patch(12, 400);
             w.Add<DdiCmdDraw>(DDI_CMD_DRAW_GEOSET); // skipped over: inside the 400 bytes
             // The 16 bytes of the batch record, the draw and this padding add up to 400, so the
             // present that follows starts exactly where the byte count says the batch ends. A
             // step of any other length would miss it.
             w.Pad(400 - 16 - sizeof(DdiCmdDraw));
             w.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
         },
         {}, 0, "open0/0 batch400 15 ", 1, true},
        {"types without a handler answer 9", 0,
         [](CDdiWriter& w) {
             IOpen(w, 0);
             // The fake claims to handle these three types, but the trace ends after the open: the
             // dispatcher answers them without calling the back end.
             w.AddEmpty(19);
             w.AddEmpty(25);
             w.AddEmpty(35);
         },
         {}, DDI_NOT_IMPLEMENTED, "open0/0 ", 1, true},
        {"texture news always answer 0; destruction by kind answers 0", 0,
         [](CDdiWriter& w) {
             IOpen(w, 0);
             DdiCmdDestroyObject* d = w.Add<DdiCmdDestroyObject>(DDI_CMD_DESTROY_OBJECT);
             // This kind has the value 10, hence "destroy10:12" in the trace.
             d->idType = DDI_DESTROY_TEXTURE;
             d->id = 12;
             // Both texture commands reach the back end, as 33 and 34, and are set to return 4
             // there. The 0 expected at the end shows that this return value is dropped.
             w.Add<DdiCmdTexturesUsed>(DDI_CMD_TEXTURES_USED);
             w.Add<DdiCmdTextureDirtyRect>(DDI_CMD_TEXTURE_DIRTY_RECT);
         },
         {{DDI_CMD_TEXTURES_USED, 4}, {DDI_CMD_TEXTURE_DIRTY_RECT, 4}}, 0,
         "open0/0 destroy10:12 33 34 ", 1, true},
    };
    for (const Case& c : cases)
    {
        // Fresh objects for each case, so no context or trace carries over. The back end is
        // declared before the dispatcher and is therefore destroyed after it, keeping the
        // dispatcher's pointer valid throughout.
        CFakeBackEnd backEnd;
        backEnd.results = c.results;
        CDdiDispatcher dispatcher(&backEnd);
        CDdiWriter w;
        c.write(w);
        EXPECT_EQ(dispatcher.Execute(c.device, w.Bytes(), w.Data()), c.expected) << c.name;
        EXPECT_EQ(backEnd.trace, c.trace) << c.name;
        EXPECT_EQ(dispatcher.ContextCount(), c.contextsAfter) << c.name;
        EXPECT_EQ(dispatcher.IsPinned(), c.pinnedAfter) << c.name;
    }
}

TEST(DdiDispatch, OpenCopiesTheCallbacksAndLeavesLowerEntriesEmpty)
{
    CFakeBackEnd backEnd;
    CDdiDispatcher dispatcher(&backEnd);
    DdiCallbacks table = {};
    // The unary plus turns the lambda into a plain function pointer, giving the table a non-null
    // entry that can be compared later.
    table.empty = +[] {};
    CDdiWriter w;
    DdiCmdOpen* open = w.Add<DdiCmdOpen>(DDI_CMD_OPEN);
    open->callbacks = &table;
    ASSERT_EQ(dispatcher.Execute(3, w.Bytes(), w.Data()), 0u);
    EXPECT_EQ(dispatcher.ContextCount(), 4u);
    // Growing the table to reach index 3 must not create contexts for indices 0 to 2; they stay
    // null until opened.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(dispatcher.Context(i), nullptr);
    ASSERT_NE(dispatcher.Context(3), nullptr);
    EXPECT_EQ(dispatcher.Context(3)->deviceIndex, 3u);
    EXPECT_EQ(dispatcher.Callbacks().empty, table.empty);

    // Commands for index 3 reach its context; a later open of index 1 keeps the table's size.
    w.Clear();
    w.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    dispatcher.Execute(3, w.Bytes(), w.Data());
    // The trace covers both Execute calls. The clear has no "!" before it, so the context made by
    // the first call was found again by the second.
    EXPECT_EQ(backEnd.trace, "open3/0 0 ");
}

TEST(DdiDispatch, GlesLogsCommandsItDoesNotCarryOut)
{
    CFakeBackEnd backEnd;
    // Switches Handles and LogsUnhandled together. Type 3, sent below, is then refused by the
    // first and logged because of the second.
    backEnd.gles = true;
    CDdiDispatcher dispatcher(&backEnd);
    // Created before Execute so that the queue is there when the line is logged.
    LogQueue* log = LogQueueCreate(0);
    CDdiWriter w;
    w.Add<DdiCmdCopyToTexture>(DDI_CMD_COPY_TO_TEXTURE);
    EXPECT_EQ(dispatcher.Execute(0, w.Bytes(), w.Data()), DDI_NOT_IMPLEMENTED);
    // The command is answered before any back-end routine is called, so nothing is traced.
    EXPECT_EQ(backEnd.trace, "");
    int severity = -1;
    const char16_t* text = LogQueueRead(log, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"GlES DDI command not implemented: 3");
    EXPECT_EQ(severity, LOG_DEBUG);
    LogQueueDestroy(log);
}

using DdiDispatchDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest ahead of the others. Each statement runs in
// a child process, so contexts and thread pins made there do not reach this one.
TEST(DdiDispatchDeathTest, MisuseEndsTheProcess)
{
    // The draw stands directly in the buffer with no batch record around it. This is also what
    // would happen to the draw inside the 400-byte batch above if the walk stepped into it.
    EXPECT_DEATH(
        {
            CFakeBackEnd backEnd;
            CDdiDispatcher dispatcher(&backEnd);
            CDdiWriter w;
            w.Add<DdiCmdDraw>(DDI_CMD_DRAW_DYNAMIC);
            dispatcher.Execute(0, w.Bytes(), w.Data());
        },
        "Encountered draw command outside of draw batch");
    // 5 is not a destruction kind the dispatcher knows, and it ends the process instead of
    // returning an error.
    EXPECT_DEATH(
        {
            CFakeBackEnd backEnd;
            CDdiDispatcher dispatcher(&backEnd);
            CDdiWriter w;
            w.Add<DdiCmdDestroyObject>(DDI_CMD_DESTROY_OBJECT)->idType = 5;
            dispatcher.Execute(0, w.Bytes(), w.Data());
        },
        "No valid case for switch variable 'cmd.type'");
    // The first Execute pins the calling thread. The second comes from another thread with no
    // bytes at all, so the thread check cannot depend on there being a record to run. The join
    // keeps the block from ending while that thread is still running.
    EXPECT_DEATH(
        {
            CFakeBackEnd backEnd;
            CDdiDispatcher dispatcher(&backEnd);
            CDdiWriter w;
            IOpen(w, 0);
            dispatcher.Execute(0, w.Bytes(), w.Data());
            std::thread other([&] { dispatcher.Execute(0, 0, nullptr); });
            other.join();
        },
        "s_threadId == threadId");
}
