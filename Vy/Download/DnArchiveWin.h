// The data archive's windows: the repair window shown while the archive layer repairs a damaged
// archive, and the window of the install from disc (DnArchive.h), with its request for the next
// disc. Both are download dialogs (DnDlg.h) of 512 x 360 titled like the patcher's windows, and
// both are pumped by the calls that use them: the repair progress handles one message per
// report, the disc window one per progress report and, while asking for a disc, every message
// with 10 ms sleeps until the user answers.
//
// Everything runs on the thread that opens the archive or runs the patcher; nothing here locks.
#pragma once

#include "Vy/Download/DnDlg.h"
#include "Vy/Download/DnUi.h"

// The disc install's window. Deleting it destroys its dialog.
class DnDiscWindow : public DnDlg, public IDnDiscView
{
public:
    void SetProgress(unsigned percent) override;
    bool Pump() override;
    // Shows the request over the view until OK is pressed or a device arrives (1) or the window
    // is closed (0), then builds the view again.
    int AskForDisc(unsigned disc) override;
    void OnCommand(uint32_t id) override;
    void OnDeviceArrival() override;

    int m_answer = -1; // while asking: 1 once the disc is said to be in
};
void DnDiscCreate(DnDiscWindow* window);

// The archive layer's repair report: opens the repair window while done differs from total and
// sets its bar to done / total; when they meet, shows the full bar once and closes the window.
void DnRepairProgress(uint64_t done, uint64_t total);
// The repair window while it shows, else null.
DnDlg* DnRepairGetWindow();
