// The dialog module's registrations.
#include "Vy/Ui/Dialog/UiDialogs.h"

#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiDlgNet.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Dialog/UiGameMenu.h"
#include "Vy/Ui/Dialog/UiReconnect.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiRoot.h"

// Hands the Game frame its dialog functions, then gives the root frame the game menu class and
// dialog procs. The table is static because its address is passed on and must stay valid after the
// return.
void UiDialogRegister()
{
    static const UiGameDialogs s_dialogs = {UiErrorCreateDialog, UiMessageBoxCreate, UiReconnectCreate,
                                            UiQuestionCreate,    DlgNetCancel};
    UiGameSetDialogs(&s_dialogs);
    UiRootAddClass(UiGameMenuClassProc);
    UiRootSetDialogProcs(UiCtlDlgMsgProc, UiCtlDlgFrameProc);
}
