/*
 * Checks the download progress tracker by feeding it hand-made client counters and clock values,
 * then reading back the fraction, phase, files left, speed and flush flag. A fake client advances
 * the counters one file at a time for the tests that need moving data; the others set the counters
 * directly. The tracker is called without a handle, so its state is shared between tests, and each
 * test calls DownloadTrackBegin before its first DownloadTrackGet. Time is passed in as a
 * millisecond argument, so no result depends on the real clock.
 */
#include "Tests/Support/TestSupport.h"
#include "Vy/Download/DnTrack.h"

#include <algorithm>
#include <vector>

namespace
{

// A file client fetching `sizes` one after the other, each file expanded as soon as it arrived.
struct FakeClient
{
    std::vector<uint32_t> sizes;
    FileCliProgress progress{};
    // Index of the file now arriving and also the number finished, so it equals sizes.size() at
    // the end.
    unsigned file = 0;

    explicit FakeClient(std::vector<uint32_t> s) : sizes(std::move(s))
    {
        progress.totalFileCount = (uint32_t)sizes.size();
    }
    bool Done() const { return file == sizes.size(); }
    // Receives up to `bytes` of the current file.
    void Receive(uint32_t bytes)
    {
        // Past the last file, sizes[file] would read out of range.
        if (Done())
            return;
        progress.arrivingSize = sizes[file];
        // Capped at what the current file still lacks; the surplus is dropped, not carried into
        // the next file. A 9,919-byte file received 4,000 at a time takes 4,000, 4,000 and 1,919.
        const uint32_t take = std::min(bytes, sizes[file] - progress.arrivingBytes);
        progress.arrivingBytes += take;
        progress.totalBytes += take;
        if (progress.arrivingBytes == sizes[file])
        {
            ++file;
            // Both indices step together, so this client never shows a file that has arrived but
            // is still to be expanded.
            ++progress.downloadIndex;
            ++progress.bloatIndex;
            // The count must restart at 0, or the subtraction above would treat the next file as
            // partly received and could wrap when that file is smaller.
            progress.arrivingBytes = progress.arrivingSize = 0;
        }
    }
};

TEST(DownloadTrack, TheFractionFollowsTheBytesAndNeverGoesBack)
{
    std::vector<uint32_t> sizes;
    uint32_t total = 0;
    for (unsigned i = 0; i < 200; ++i)
    {
        // Sizes stay between 2,000 and 61,999: i = 0 gives 2,000, i = 1 gives 9,919 and i = 8
        // gives 5,352. The share of files and the share of bytes therefore differ.
        sizes.push_back(2000 + (i * 7919) % 60000);
        total += sizes.back();
    }
    FakeClient client(sizes);
    uint32_t now = 50000;
    DownloadTrackBegin(client.progress, false, false, now);
    DownloadTrackInfo info;
    DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, now, &info);
    EXPECT_EQ(info.fraction, 0u);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_DOWNLOADING);
    EXPECT_EQ(info.filesLeft, 200);
    uint32_t last = 0;
    uint32_t lastChange = info.change;
    while (!client.Done())
    {
        now += 20;
        client.Receive(4000);
        DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, now, &info);
        EXPECT_GE(info.fraction, last);
        last = info.fraction;
        // The division rounds down: 2,048 is 50 percent and 4,095 is still 99, so 100 appears only
        // at the full 4,096.
        EXPECT_EQ(info.percent, info.fraction * 100 / 4096);
        EXPECT_NE(info.change, lastChange); // bytes moved every time
        lastChange = info.change;
        // Within a quarter of the share of bytes received.
        const double share = (double)client.progress.totalBytes / total;
        if (!client.Done())
        {
            EXPECT_NEAR(info.fraction / 4096.0, share, 0.25) << client.progress.totalBytes;
            // The file still arriving counts as left, because client.file moves only when a file
            // is complete.
            EXPECT_EQ(info.filesLeft, (int32_t)(200 - client.file));
        }
    }
    EXPECT_EQ(info.fraction, 4096u);
    EXPECT_EQ(info.percent, 100u);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_DONE);
    EXPECT_EQ(info.bytes, total);
}

TEST(DownloadTrack, PhasesFollowTheClientAndTheCounters)
{
    FileCliProgress p{};
    p.totalFileCount = 10;
    DownloadTrackBegin(p, false, true, 0);
    EXPECT_TRUE(DownloadTrackIsLoadingScreenActive());
    DownloadTrackInfo info;
    DownloadTrackGet(FILECLI_STATE_LOOKUP, p, true, 10, &info);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_CONNECTING);
    EXPECT_EQ(info.filesLeft, -1);
    DownloadTrackGet(FILECLI_STATE_CONNECT_FAILURE, p, true, 20, &info);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_FAILED);
    p.downloadIndex = 10;
    p.bloatIndex = 4;
    // All 10 files have arrived but only 4 are expanded; files left follows bloatIndex, 10 - 4 =
    // 6.
    DownloadTrackGet(FILECLI_STATE_CONNECTED, p, true, 30, &info);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_DECOMPRESSING);
    EXPECT_EQ(info.filesLeft, 6);
    // Every file expanded: done, whatever the bytes say.
    p.bloatIndex = 10;
    DownloadTrackGet(FILECLI_STATE_COMPLETE, p, true, 40, &info);
    EXPECT_EQ(info.fraction, 4096u);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_DONE);
    EXPECT_EQ(DownloadTrackBytes(FILECLI_STATE_LOOKUP, p), 0u);
    DownloadTrackEnd();
    EXPECT_FALSE(DownloadTrackIsLoadingScreenActive());
    EXPECT_ASSERT(DownloadTrackGet(5, p, true, 50, &info), "No valid case for switch variable 'state'");
}

TEST(DownloadTrack, NothingRequestedYetIsNoProgress)
{
    // Between the server's info packet and the first request every count is 0: 0 of 0 files
    // is not a finished download.
    FileCliProgress p{};
    DownloadTrackBegin(p, false, false, 0);
    DownloadTrackInfo info;
    DownloadTrackGet(FILECLI_STATE_CONNECTED, p, true, 10, &info);
    EXPECT_EQ(info.fraction, 0u);
    EXPECT_EQ(info.percent, 0u);
    EXPECT_NE(info.phase, (uint32_t)DOWNLOAD_PHASE_DONE);
    // Once files are asked for and all arrive, the end value comes.
    p.totalFileCount = p.downloadIndex = p.bloatIndex = 3;
    // totalBytes is still 0 here, so the end value has to come from the file counts.
    DownloadTrackGet(FILECLI_STATE_CONNECTED, p, true, 20, &info);
    EXPECT_EQ(info.fraction, 4096u);
    DownloadTrackEnd();
}

TEST(DownloadTrack, WaitingHoldsTheFractionAndHidesTheFilesLeft)
{
    FakeClient client(std::vector<uint32_t>(20, 10000));
    DownloadTrackBegin(client.progress, true, false, 0);
    DownloadTrackInfo info;
    for (int i = 0; i < 10; ++i)
        client.Receive(10000);
    DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, 1000, &info);
    // Half of the 200,000 bytes are in, but the true passed to DownloadTrackBegin keeps progress
    // at 0 until DownloadTrackClearPending.
    EXPECT_EQ(info.fraction, 0u);
    EXPECT_EQ(info.filesLeft, -1);
    DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, false, 1000, &info); // disabled
    EXPECT_EQ(info.percent, 0u);
    EXPECT_EQ(info.phase, (uint32_t)DOWNLOAD_PHASE_DONE);
    DownloadTrackClearPending();
    DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, 2000, &info);
    EXPECT_GT(info.fraction, 0u);
    EXPECT_EQ(info.filesLeft, 10);
    client.progress.waiting = 1; // the client itself does not know its files yet
    const uint32_t held = info.fraction;
    client.Receive(10000);
    DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, 3000, &info);
    EXPECT_EQ(info.fraction, held);
    EXPECT_EQ(info.filesLeft, -1);
    // With tracking disabled the percentage depends on the pending flag, not on progress.waiting:
    // it was 0 before DownloadTrackClearPending and is 100 now.
    DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, false, 3000, &info);
    EXPECT_EQ(info.percent, 100u);
    EXPECT_EQ(info.fraction, 4096u);
    EXPECT_EQ(info.change, 100u);
}

TEST(DownloadTrack, SpeedFallsOffWhenDataStopsAndTheArchiveIsFlushedEveryFiveSeconds)
{
    FakeClient client(std::vector<uint32_t>(100, 100000));
    uint32_t now = 0;
    DownloadTrackBegin(client.progress, false, false, now);
    DownloadTrackInfo info;
    unsigned flushes = 0;
    // The 50 steps bring 50,000 bytes, half of the first file, so speed has to be measured inside
    // a file rather than from finished ones.
    for (int i = 0; i < 50; ++i) // 1,000 bytes every 100 ms: 10,000 bytes per second
    {
        now += 100;
        client.Receive(1000);
        DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, now, &info);
        flushes += info.flushArchive;
    }
    EXPECT_EQ(info.speed, 10000u);
    EXPECT_EQ(flushes, 1u); // at 5,000 ms
    uint32_t previous = info.speed;
    for (int i = 0; i < 5; ++i)
    {
        now += 1000;
        DownloadTrackGet(FILECLI_STATE_CONNECTED, client.progress, true, now, &info);
        // The drop must be strict at each of the five polls, so the speed may not reach 0 before
        // the last one.
        EXPECT_LT(info.speed, previous);
        previous = info.speed;
        flushes += info.flushArchive;
    }
    EXPECT_EQ(flushes, 2u); // and at 10,000 ms
}

} // namespace
