// Coded text decoded for frames through the text cache: string files fetched late through a
// download function, a second decode for the same frame and key that replaces the first, and
// frames destroyed while their decodes wait.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Tests/Engine/Event/EventTestSupport.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace
{

using namespace frtest;

// Three string files of two strings each, named by archive file id; none is in the archive until
// the download function asked for it, and then only three interface frames later.
constexpr uint32_t CODED_FIRST_FILE = 0x6101;
constexpr unsigned CODED_DOWNLOAD_FRAMES = 3;
const char16_t* const CODED_STRINGS[] = {u"zero", u"one", u"two", u"three", u"four", u"five"};

std::vector<uint32_t> s_downloadsAsked;
CTestArchive* s_codedArchive;
std::map<uint32_t, unsigned> s_downloadFrames; // interface frames since the download was asked
// The text cache after the last interface frame.
unsigned s_waitingDecodes, s_pendingFiles;

void ICodedOnDownload(uint32_t fileId)
{
    s_downloadsAsked.push_back(fileId);
}

// "<child code>:<key>:<text>" per FRAME_MSG_TEXT_DECODED, in arrival order.
Trace s_decoded;

bool ICodedRecordDecoded(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
{
    if (hdr.msgId != FRAME_MSG_TEXT_DECODED)
        return false;
    const FrameMsgTextDecoded& msg = *(const FrameMsgTextDecoded*)wparam;
    std::string text;
    for (const char16_t* c = msg.text; *c; ++c)
        text += (char)*c;
    s_decoded.push_back(ILabel(hdr.frameId) + ":" + std::to_string(msg.key) + ":" + text);
    return false;
}

// The interface's part in each frame: the text cache is advanced, and downloads finish.
void ICodedTextFrame(const EventHandlerHdr*, const void* data)
{
    TextUpdate(evtest::IU32(data));
    for (uint32_t id : s_downloadsAsked)
        if (++s_downloadFrames[id] == CODED_DOWNLOAD_FRAMES)
        {
            const uint32_t first = (id - CODED_FIRST_FILE) * 2;
            s_codedArchive->Put(id, strfile::File({strfile::RawRecord(CODED_STRINGS[first]),
                                                   strfile::RawRecord(CODED_STRINGS[first + 1])}));
        }
    s_waitingDecodes = TextGetDecodeCounts(nullptr, &s_pendingFiles);
}

void ICodedStart(const EventHandlerHdr* hdr, const void* data)
{
    evtest::ICreateHandler(hdr, data);
    FrameInitializeForTests(1024, 768);
    TextSetDownloadFunc(ICodedOnDownload, 2);
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < 3; ++i)
        names.push_back(CTestArchive::Name(CODED_FIRST_FILE + i));
    const char16_t* pointers[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    TextSetLanguageFiles(0, 3, pointers);
    EventRegisterHandler(EVENT_UPDATE, ICodedTextFrame, 0);
}

// The frame system and the text cache on the interface's live context, whose own property
// context holds the text context; every text call runs inside it.
class FrameCodedText : public evtest::EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        s_hook = ICodedRecordDecoded;
        s_decoded.clear();
        s_downloadsAsked.clear();
        s_downloadFrames.clear();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        s_codedArchive = m_archive.get();
        evtest::s_context = EventCreateContext(ICodedStart, 0, nullptr, nullptr);
        Schedule();
    }

    void TearDown() override
    {
        InContext(FrameShutdown);
        s_hook = nullptr;
        EventFixture::TearDown();
        s_codedArchive = nullptr;
        m_archive.reset();
        ExeIoShutdown();
    }

    static unsigned Create(unsigned parent, uint32_t code)
    {
        return FrameCreate(parent, 0, code, ITraceProc, 0, nullptr);
    }

    // Runs fn inside the context now.
    void InContext(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Schedule();
    }

    // Interface frames until the files asked for are read and no decode waits.
    void Settle()
    {
        for (int i = 0; i < 60 && (i == 0 || s_waitingDecodes || s_pendingFiles); ++i)
            ScheduleAfter(16);
        EXPECT_EQ(s_waitingDecodes, 0u);
        EXPECT_EQ(s_pendingFiles, 0u);
    }

    static Trace Sorted(Trace trace)
    {
        std::sort(trace.begin(), trace.end());
        return trace;
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};

TEST_F(FrameCodedText, ASecondDecodeForTheSameFrameAndKeyReplacesTheFirst)
{
    unsigned a = 0;
    InContext(
        [&]
        {
            a = Create(0, 1);
            const unsigned b = Create(0, 2);
            FrameDecodeCodedText(a, TextEncodeString(0), 7);
            // Replaces the first: the same frame and key.
            FrameDecodeCodedText(a, TextEncodeString(1), 7);
            FrameDecodeCodedText(a, TextEncodeString(2), 8); // another key of the frame
            FrameDecodeCodedText(b, TextEncodeString(0), 7); // the same key on another frame
        });
    EXPECT_EQ(s_downloadsAsked, (std::vector<uint32_t>{CODED_FIRST_FILE, CODED_FIRST_FILE + 1}));
    ScheduleAfter(16);
    EXPECT_EQ(s_decoded, Trace{});
    Settle();
    EXPECT_EQ(Sorted(s_decoded), (Trace{"1:7:one", "1:8:two", "2:7:zero"}));

    // The replacing decode completes at once (its string is cached) while the one it replaced
    // still waits for its file: when that file arrives nothing more is delivered.
    s_decoded.clear();
    InContext(
        [&]
        {
            FrameDecodeCodedText(a, TextEncodeString(4), 9);
            FrameDecodeCodedText(a, TextEncodeString(0), 9);
        });
    EXPECT_EQ(s_decoded, Trace{"1:9:zero"});
    Settle();
    EXPECT_EQ(s_downloadsAsked.back(), CODED_FIRST_FILE + 2);
    EXPECT_EQ(s_decoded, Trace{"1:9:zero"});
    // The file was read all the same: a later decode of its string completes at once.
    InContext([&] { FrameDecodeCodedText(a, TextEncodeString(5), 9); });
    EXPECT_EQ(s_decoded, (Trace{"1:9:zero", "1:9:five"}));
}

TEST_F(FrameCodedText, ADestroyedFrameGetsNoCompletion)
{
    unsigned window = 0, child = 0;
    InContext(
        [&]
        {
            window = Create(0, 1);
            child = Create(window, 2);
            FrameDecodeCodedText(window, TextEncodeString(0), 7);
            FrameDecodeCodedText(window, TextEncodeString(2), 8);
            FrameDecodeCodedText(child, TextEncodeString(1), 7);
            FrameDecodeCodedText(Create(0, 3), TextEncodeString(3), 7);
            FrameDestroy(window); // the child goes with it
        });
    // The next interface frame frees the ids; new frames take them before the files arrive.
    ScheduleAfter(16);
    InContext(
        [&]
        {
            const unsigned reused[] = {Create(0, 4), Create(0, 5)};
            EXPECT_EQ(std::min(reused[0], reused[1]), std::min(window, child));
            EXPECT_EQ(std::max(reused[0], reused[1]), std::max(window, child));
        });
    Settle();
    EXPECT_EQ(s_decoded, Trace{"3:7:three"});

    // A frame destroyed by its first completion gets none of the others waiting with it, though
    // they complete in the same update.
    unsigned reader = 0;
    InContext(
        [&]
        {
            reader = Create(0, 6);
            FrameDecodeCodedText(reader, TextEncodeString(4), 1);
            FrameDecodeCodedText(reader, TextEncodeString(5), 2);
            FrameDecodeCodedText(reader, TextEncodeString(4), 3);
        });
    s_hook = [](const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        ICodedRecordDecoded(hdr, wparam, lparam, result);
        if (hdr.msgId != FRAME_MSG_TEXT_DECODED)
            return false;
        FrameDestroy(hdr.frameId);
        *result = 0;
        return true;
    };
    s_decoded.clear();
    Settle();
    ASSERT_EQ(s_decoded.size(), 1u);
    EXPECT_FALSE(FrameIsValid(reader));
}

} // namespace
