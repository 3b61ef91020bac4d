// A screenshot through the two steps: the shot waits with the cursor (and the interface when
// asked) hidden, then the screen is written as JPEG, or as BMP with the "bmp" parameter, into the
// user's "Screens" folder, the chat is told, and everything returns.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Tests/Support/TestSupport.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Param/Param.h"
#include "Vy/Ui/UiScreenshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{

using namespace uitest;

std::vector<uint32_t> s_chatChannels;

uintptr_t IChatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == COMM_MSG_POST)
        s_chatChannels.push_back((uint32_t)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// The first bytes of the file of that name (the last part of the client's path) under a folder;
// the file layer writes in the background, so it is waited for (5 s at most).
std::string IFirstBytes(const std::string& folder, const std::u16string& path, unsigned count)
{
    const std::string name = INarrow(path.substr(path.find_last_of(u"\\/") + 1));
    for (int tries = 0; tries < 500; ++tries)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().filename() == name && std::filesystem::file_size(entry.path()) >= count)
            {
                std::ifstream in(entry.path().string(), std::ios::binary);
                std::string bytes(count, '\0');
                in.read(bytes.data(), count);
                return in ? bytes : std::string();
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

class UiScreenshotShotTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_chatChannels.clear();
        const unsigned chat = FrameCreate(0, 0, 0x7EEE0002, IChatProc, 0, nullptr);
        FrameRegisterMsg(chat, COMM_MSG_POST);
    }
    void TearDown() override
    {
        ParamSetFlag(PARAM_BMP, 0);
        UiFixture::TearDown();
    }

    TempDir m_documents;
    ScopedEnv m_env{"XDG_DOCUMENTS_DIR", m_documents.Path()};

    // The path the next shot takes, as a .jpg.
    static std::u16string NextPath()
    {
        char16_t folder[MAX_PATH], path[MAX_PATH];
        InGetUserDataPath(folder, MAX_PATH);
        EXPECT_EQ(UiScreenshotMakePath(folder, MAX_PATH, path), 1);
        return path;
    }
};

TEST_F(UiScreenshotShotTest, TheShotIsWrittenAsJpegOrBitmapAndEverythingReturns)
{
    const struct
    {
        const char* what;
        uint32_t bmp;
        bool hide;
        const char* magic;
    } cases[] = {
        {"JPEG with the interface", 0, false, "\xFF\xD8"},
        {"bitmap without the interface", 1, true, "BM"},
    };
    for (const auto& c : cases)
    {
        ParamSetFlag(PARAM_BMP, c.bmp);
        std::u16string path = NextPath();
        if (c.bmp)
            path.replace(path.size() - 3, 3, u"bmp");
        UiScreenshotBegin(c.hide);
        EXPECT_TRUE(UiScreenshotIsWaiting()) << c.what;
        EXPECT_FALSE(FrameIsCursorShown()) << c.what;
        EXPECT_EQ(FrameIsInterfaceShown(), !c.hide) << c.what;
        UiScreenshotBegin(!c.hide); // a second press while waiting changes nothing
        EXPECT_EQ(FrameIsInterfaceShown(), !c.hide) << c.what;
        Step();
        EXPECT_TRUE(UiScreenshotCapture()) << c.what;
        EXPECT_EQ(IFirstBytes(m_documents.Path(), path, 2), c.magic) << c.what;
        EXPECT_FALSE(UiScreenshotIsWaiting()) << c.what;
        EXPECT_TRUE(FrameIsCursorShown()) << c.what;
        EXPECT_TRUE(FrameIsInterfaceShown()) << c.what;
        EXPECT_EQ(s_chatChannels, std::vector<uint32_t>{10}) << c.what;
        s_chatChannels.clear();
    }
}

} // namespace
