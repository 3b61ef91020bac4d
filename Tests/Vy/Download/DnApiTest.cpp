// Download requests: batching, remembered requests across suspension, idle callbacks, disabling,
// and whether a missing archive file may still come.
// No server answers here, so every task the file client holds reads "connect failure" (4) and a
// task that is gone reads "complete" (3).
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Net/FileCli/FileCli.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Download/DnTrack.h"

namespace
{

class DownloadApi : public ::testing::Test
{
protected:
    void SetUp() override { DownloadApiResetForTests(); }
    void TearDown() override
    {
        DownloadApiResetForTests();
        FileCliShutdown();
        ExeIoShutdown();
    }

    static bool Exists(uint32_t sequence) { return FileCliGetTaskState(sequence) != FILECLI_STATE_COMPLETE; }

    // A property context of its own, so that task sequences start at 1.
    InteractivePropScope m_scope;
    const uint32_t m_ids[3] = {101, 102, 103};
};

TEST_F(DownloadApi, BatchesJoinRequestsOfEqualFlagsAndOtherFlagsFlushThem)
{
    DownloadSetMode(1);
    EXPECT_EQ(DownloadRequestFiles(1, &m_ids[0], DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(DownloadRequestFiles(1, &m_ids[1], DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_FALSE(Exists(1)); // nothing asked of the file client yet
    // Other flags: the open batch goes out as one request first.
    EXPECT_EQ(DownloadRequestFiles(1, &m_ids[2], DOWNLOAD_FLAG_HIGH_PRIORITY), DOWNLOAD_FLAG_HIGH_PRIORITY);
    EXPECT_TRUE(Exists(1));
    EXPECT_FALSE(Exists(2));
    DownloadFlushBatch();
    EXPECT_TRUE(Exists(2));
    EXPECT_FALSE(Exists(3));
    EXPECT_TRUE(DownloadIsBusy());
    EXPECT_TRUE(DownloadIsRestricted() == 0);
    // Only the cancelable request was remembered: cancelling all ends it and keeps the other.
    DownloadCancelAll();
    EXPECT_FALSE(Exists(1));
    EXPECT_TRUE(Exists(2));
    DownloadSetMode(2);
    EXPECT_TRUE(DownloadIsRestricted() != 0);
    DownloadSetMode(0);
    FileCliCancel(2);
}

TEST_F(DownloadApi, SuspendedCancelableRequestsAreRefusedAndIssuedAgainOnResume)
{
    const uint32_t first = DownloadRequestFiles(1, &m_ids[0], DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(first, 1u);
    DownloadSetSuspended(1);
    EXPECT_FALSE(Exists(first)); // cancelled at the file client, still remembered
    EXPECT_EQ(DownloadRequestFiles(1, &m_ids[1], DOWNLOAD_FLAG_CANCELABLE_EXTRA), 0xFFFFFFFFu);
    const uint32_t plain = DownloadRequestFiles(1, &m_ids[2], 0);
    EXPECT_EQ(plain, 2u); // requests that cannot be cancelled still go
    DownloadSetSuspended(0);
    // Both remembered requests are issued again, the cancelable list first.
    EXPECT_TRUE(Exists(3));
    EXPECT_TRUE(Exists(4));
    EXPECT_FALSE(Exists(5));
    DownloadCancelAll();
    EXPECT_FALSE(Exists(3));
    EXPECT_FALSE(Exists(4));
    FileCliCancel(plain);
}

int s_calls;
int ICallback()
{
    ++s_calls;
    return 7;
}

TEST_F(DownloadApi, IdleCallbacksRunAtOnceWhenNothingIsOutstandingAndWaitOtherwise)
{
    s_calls = 0;
    EXPECT_EQ(DownloadWhenIdle(ICallback, 0), 7);
    EXPECT_EQ(s_calls, 1);

    // A request whose files are not known yet (no dependency table) is outstanding: the
    // callback waits, also through a progress query.
    const uint32_t sequence = DownloadRequestFiles(1, &m_ids[0], DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_EQ(DownloadWhenIdle(ICallback, 0), 0);
    EXPECT_EQ(DownloadWhenIdle(ICallback, 0), 0); // kept once
    uint32_t bytes;
    DownloadGetBytes(&bytes);
    EXPECT_EQ(s_calls, 1);
    EXPECT_TRUE(DownloadIsBusy());
    DownloadCancelWhenIdle(ICallback);
    DownloadCancelAll();
    DownloadGetBytes(&bytes);
    EXPECT_EQ(s_calls, 1);
    EXPECT_FALSE(Exists(sequence));
}

TEST_F(DownloadApi, DisablingDropsTheRememberedRequestsAndAsksNothing)
{
    const uint32_t sequence = DownloadRequestFiles(1, &m_ids[0], DOWNLOAD_FLAG_CANCELABLE);
    DownloadSetEnabled(0);
    EXPECT_FALSE(DownloadIsEnabled());
    EXPECT_EQ(DownloadRequestFiles(1, &m_ids[1], DOWNLOAD_FLAG_CANCELABLE), 0u);
    EXPECT_EQ(DownloadRequestFiles(0, m_ids, 0), 0u);
    DownloadCancelAll(); // nothing remembered: the file client keeps its task
    EXPECT_TRUE(Exists(sequence));
    uint32_t change, percent, phase, bytes, speed;
    int32_t left;
    DownloadGetProgress(&change, &percent, &phase, &bytes, &speed, &left);
    EXPECT_EQ(percent, 100u);
    EXPECT_EQ(phase, (uint32_t)DOWNLOAD_PHASE_DONE);
    FileCliCancel(sequence);
    DownloadSetEnabled(1);
}

// A reader waits for a missing archive file only while requests are batched or outstanding.
TEST_F(DownloadApi, AMissingArchiveFileMayComeOnlyWhileRequestsAreOut)
{
    EXPECT_FALSE(DownloadMayArrive(77));
    DownloadSetMode(1);
    EXPECT_EQ(DownloadRequestFiles(1, &m_ids[0], DOWNLOAD_FLAG_CANCELABLE), DOWNLOAD_FLAG_CANCELABLE);
    EXPECT_TRUE(DownloadMayArrive(77)); // batched
    DownloadFlushBatch();
    EXPECT_TRUE(DownloadMayArrive(77)); // asked of the file client, which knows no files yet
    DownloadCancelAll();
    DownloadSetMode(0);
}

} // namespace
