// The root's confirmation before a web address opens, and opening it.
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiRootLocal.h"

#include "Base/Os/Url.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Text/Text.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Ui.h"

namespace
{

// The flags that ask for the confirmation, by the kind of address.
enum : unsigned
{
    URL_PREF_WARN_GENERIC = 67,
    URL_PREF_WARN_WIKI = 68,
};

// The dialog: its texts, and the icon, OK (button 5), Cancel (button 2) and the check box.
enum : unsigned
{
    URL_TEXT_CONFIRM = 68604,
    URL_TEXT_CONFIRM_WIKI = 69099,
    URL_TEXT_DO_NOT_ASK = 68605,
    URL_TEXT_OK = 23,
    URL_TEXT_CANCEL = 24,
};
constexpr uint32_t URL_CONFIRM_STYLES = DLG_MSG_STYLE_ICON2 | DLG_MSG_STYLE_BUTTON5 |
                                        DLG_MSG_STYLE_BTN_CHECK | DLG_MSG_STYLE_THIRD_BUTTON;
// Pins the numeric value at compile time, so a change to one of the DLG_MSG_STYLE bits stops the
// build instead of quietly altering the dialog.
static_assert(URL_CONFIRM_STYLES == 0x2b000);
constexpr uint32_t URL_NOTIFY_CANCEL = 8; // button 2
constexpr uint32_t URL_NOTIFY_OK = 11;    // button 5

// Used for the question and for its answer: IRootUrlRequest reads this flag to decide whether to
// ask, and IRootUrlNotify clears it when the box is ticked. Silencing the question for wiki
// addresses therefore leaves it on for the others.
unsigned IUrlWarnPref(const char* url)
{
    return UiUrlIsWiki(url) ? URL_PREF_WARN_WIKI : URL_PREF_WARN_GENERIC;
}

// Text 68604; for the wiki a line break and text 69099 after it.
const uint16_t* IUrlConfirmText(bool wiki, TArray<uint16_t>* words)
{
    TextEncodeIntoNoArgs(words, URL_TEXT_CONFIRM);
    if (!wiki)
        return words->Ptr();
    *words->Top() = CONCAT_LITERAL;
    // The last word of the first text has just become CONCAT_LITERAL, so the line break joins that
    // text as a literal. The two terminators close the literal and the string before the next text
    // is appended.
    words->Add(u'\n');
    words->Add(TERM_INTERMEDIATE);
    words->Add(TERM_FINAL);
    return TextAppendEncodedNoArgs(words, URL_TEXT_CONFIRM_WIKI);
}

// The dialog keeps ownership of the address, so callers may read it but must not free it.
const char* IUrlCopyOf(unsigned dialog)
{
    const char* copy = (const char*)FrameGetUserData(dialog);
    ASSERT_TEXT(copy, "urlCopy");
    return copy;
}

} // namespace

void IRootUrlRequest(unsigned rootId, const char* url)
{
    if (!url || !url[0])
    {
        LogMsg(LOG_ERROR, "Interface: a web address to open was empty");
        return;
    }
    if (!PrefGetFlag(IUrlWarnPref(url)))
    {
        UiOpenUrlNow(url);
        return;
    }
    TArray<uint16_t> words{64};
    const unsigned dialog = IRootDialogCreate(rootId, UI_ROOT_CHILD_URL_CONFIRM, URL_CONFIRM_STYLES,
                                              IUrlConfirmText(UiUrlIsWiki(url), &words),
                                              URL_TEXT_OK, URL_TEXT_CANCEL, URL_TEXT_DO_NOT_ASK);
    // The dialog outlives this call, so it gets its own copy of the address. If no dialog could be
    // made, nothing is allocated and the address is not opened.
    if (dialog)
        FrameSetUserData(dialog, (uintptr_t)StrDupAnsi(url));
}

bool IRootUrlNotify(const FrameNotifyMsg& notify)
{
    if (notify.childCode != UI_ROOT_CHILD_URL_CONFIRM)
        return false;
    switch (notify.notifyId)
    {
        case FRAME_NOTIFY_DESTROYING:
            // Runs whichever way the dialog closes, so the button cases must not free the copy
            // themselves.
            MemFree((void*)FrameGetUserData(notify.childId));
            FrameSetUserData(notify.childId, 0);
            break;
        case URL_NOTIFY_CANCEL:
            FrameBroadcastMsg(UI_MSG_URL_DECLINED, (uintptr_t)IUrlCopyOf(notify.childId), 0);
            break;
        case URL_NOTIFY_OK:
        {
            const char* url = IUrlCopyOf(notify.childId);
            uint32_t checked = 0;
            // The dialog answers through the pointer; starting from 0, no answer counts as
            // unticked.
            FrameSendMsg(notify.childId, 85, 0, (uintptr_t)&checked);
            if (checked)
                PrefSetFlag(IUrlWarnPref(url), 0);
            UiOpenUrlNow(url);
            break;
        }
        default:
            break;
    }
    return true;
}

void UiOpenUrlNow(const char* url)
{
    ASSERT_TEXT(url, "url");
    ASSERT_TEXT(url[0], "url[0]");
    // A full-screen window would cover the browser, so it is minimised before the address opens.
    if (GrDeviceExists() && GrDeviceGetMode(HGrDevice()) == GR_MODE_FULLSCREEN)
        UiMinimizeWindow();
    UrlOpen(url);
    FrameBroadcastMsg(UI_MSG_URL_OPENED, (uintptr_t)url, 0);
}
