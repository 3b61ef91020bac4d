// The data archive's windows in the offscreen window backend: the repair window follows the
// archive layer's reports and goes when they meet; the disc-install window shows the copy's
// percent and asks for a disc until OK, a new device or the close box answers.
#include <gtest/gtest.h>

#include "Base/Os/Window/OsWindow.h"
#include "Vy/Download/DnArchiveWin.h"
#include "Vy/Download/DnUi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const DnCtl* ArchiveCtl(DnDlg* dlg, uint32_t id)
{
    for (unsigned i = 0; i < dlg->m_count; ++i)
        if (dlg->m_controls[i]->m_id == id)
            return dlg->m_controls[i];
    return nullptr;
}

uint32_t ArchiveValue(DnDlg* dlg, uint32_t id)
{
    const DnCtl* ctl = ArchiveCtl(dlg, id);
    uint32_t v = ~0u;
    if (ctl && ctl->m_dataBytes == sizeof(v))
        memcpy(&v, ctl->m_data, sizeof(v));
    return v;
}

// The texts of the dialog's text controls, in list order.
std::vector<std::string> ArchiveTexts(DnDlg* dlg)
{
    std::vector<std::string> texts;
    for (unsigned i = 0; i < dlg->m_count; ++i)
        if (const DnCtlText* text = dynamic_cast<const DnCtlText*>(dlg->m_controls[i]))
            texts.emplace_back((const char*)text->m_data);
    return texts;
}

OsMsg ArchiveMsg(uint32_t type, uint32_t code, int32_t x = 0, int32_t y = 0)
{
    OsMsg m = {};
    m.type = type;
    m.code = code;
    m.x = x;
    m.y = y;
    return m;
}

class ArchiveWindows : public ::testing::Test
{
protected:
    void SetUp() override { OsWindowOffscreenBegin(1920, 1080, 96); }
    void TearDown() override { OsWindowOffscreenEnd(); }
};

TEST_F(ArchiveWindows, TheRepairWindowShowsDoneOutOfTotalAndGoesWhenTheyMeet)
{
    DnRepairProgress(5, 5); // nothing to repair: no window
    EXPECT_EQ(DnRepairGetWindow(), nullptr);
    EXPECT_EQ(OsWindowGetCurrent(), 0u);

    const uint64_t total = 3ull << 40; // past 32 bits: the value is computed in 64
    const struct
    {
        uint64_t done;
        uint32_t bar;
    } steps[] = {{0, 0}, {total / 4, 1024}, {total / 3, 1365}, {total - 1, 4095}};
    DnDlg* window = nullptr;
    for (const auto& step : steps)
    {
        DownloadWindowUi()->repairProgress(step.done, total);
        ASSERT_NE(DnRepairGetWindow(), nullptr);
        if (window)
        {
            EXPECT_EQ(DnRepairGetWindow(), window) << "one window for the whole repair";
        }
        window = DnRepairGetWindow();
        EXPECT_EQ(ArchiveValue(window, 1), step.bar) << step.done;
    }
    EXPECT_EQ(ArchiveTexts(window), std::vector<std::string>{"Repairing data archive..."});
    unsigned width, height;
    EXPECT_NE(OsWindowGetPixels(window, &width, &height), nullptr); // painted
    DownloadWindowUi()->repairProgress(total, total);
    EXPECT_EQ(DnRepairGetWindow(), nullptr);
    EXPECT_EQ(OsWindowGetCurrent(), 0u);
}

// A disc window that notes what the request showed when it was answered.
struct NotingDisc : DnDiscWindow
{
    std::vector<std::string> asked;
    void OnCommand(uint32_t id) override
    {
        asked = ArchiveTexts(this);
        DnDiscWindow::OnCommand(id);
    }
};

TEST_F(ArchiveWindows, TheDiscWindowAsksForADiscUntilOkANewDeviceOrTheCloseBoxAnswers)
{
    const struct
    {
        const char* name;
        std::vector<OsMsg> events;
        bool closeBox;
        int answer;
    } cases[] = {
        {"OK clicked",
         {ArchiveMsg(OS_MSG_BUTTON_DOWN, OS_BUTTON_LEFT, 400, 320),
          ArchiveMsg(OS_MSG_BUTTON_UP, OS_BUTTON_LEFT, 400, 320)},
         false,
         1},
        {"Enter on the focused OK",
         {ArchiveMsg(OS_MSG_KEY_DOWN, OS_KEY_ENTER), ArchiveMsg(OS_MSG_KEY_UP, OS_KEY_ENTER)},
         false,
         1},
        {"a disc arrived", {ArchiveMsg(OS_MSG_DEVICE_CHANGE, 1)}, false, 1},
        {"another device change",
         {ArchiveMsg(OS_MSG_DEVICE_CHANGE, 0), ArchiveMsg(OS_MSG_KEY_DOWN, OS_KEY_SPACE),
          ArchiveMsg(OS_MSG_KEY_UP, OS_KEY_SPACE)},
         false,
         1},
        {"close box", {}, true, 0},
    };
    for (const auto& k : cases)
    {
        NotingDisc window;
        DnDiscCreate(&window);
        window.SetProgress(40);
        EXPECT_EQ(ArchiveValue(&window, 2), 40u) << k.name;
        for (const OsMsg& m : k.events)
            OsWindowOffscreenPost(&window, m);
        if (k.closeBox)
            OsWindowOffscreenCloseBox(&window);
        EXPECT_EQ(window.AskForDisc(3), k.answer) << k.name;
        if (!window.asked.empty())
        {
            EXPECT_NE(std::find(window.asked.begin(), window.asked.end(), "Please insert disc 3."),
                      window.asked.end())
                << k.name;
        }
        // The request has gone and the copy's view is back with its percent.
        EXPECT_EQ(ArchiveCtl(&window, 1), nullptr) << k.name;
        EXPECT_EQ(ArchiveValue(&window, 2), 40u) << k.name;
        EXPECT_EQ(ArchiveTexts(&window),
                  (std::vector<std::string>{
                      "Disable virus scanner if you experience installation issues.",
                      "Installing data archive..."}))
            << k.name;
        EXPECT_EQ(window.Pump(), !k.closeBox) << k.name;
    }
}

} // namespace
