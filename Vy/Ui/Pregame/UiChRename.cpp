// The rename dialog.
#include "Vy/Ui/Pregame/UiChRename.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <cstring>

namespace
{

constexpr unsigned RENAME_NAME_CHARS = 20;
constexpr uint32_t RENAME_CLICKED = 7;
constexpr uint32_t TEXT_CANCEL = 444;
constexpr uint32_t TEXT_RENAME = 445;
constexpr uint32_t TEXT_PROMPT = 446;

struct RenameResult
{
    uint32_t result;
    char16_t newName[RENAME_NAME_CHARS];
    char16_t oldName[RENAME_NAME_CHARS];
};

class CUiChRename : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        if (createParam)
            StrCopy(m_old, (const char16_t*)createParam, RENAME_NAME_CHARS + 1);
        const CtlBtnCreateParam cancel = {TextEncodeString(TEXT_CANCEL)};
        FrameCreate(m_frameId, 0x442300, UI_CH_RENAME_CHILD_CANCEL, UiCtlBtnFrameProc, (uintptr_t)&cancel, nullptr);
        const CtlBtnCreateParam rename = {TextEncodeString(TEXT_RENAME)};
        FrameCreate(m_frameId, 0x444300, UI_CH_RENAME_CHILD_RENAME, UiCtlBtnFrameProc, (uintptr_t)&rename, nullptr);
        const unsigned name = FrameCreate(m_frameId, 0x300, UI_CH_RENAME_CHILD_NAME, UiNameCreatorFrameProc, 0, nullptr);
        const unsigned text = FrameCreate(m_frameId, 0x300, UI_CH_RENAME_CHILD_TEXT, UiCtlTextFrameProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncodeStringArgs(TEXT_PROMPT, TEXT_PARAM_LITERAL_FIRST, m_old, 0));
        FrameSetFocus(name);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
        Buttons();
    }

    void OnFrameEnable(bool enabled) override
    {
        Buttons();
        if (const unsigned name = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_NAME))
            FrameEnable(name, enabled);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != RENAME_CLICKED)
            return;
        switch (n.childCode)
        {
            case UI_CH_RENAME_CHILD_CANCEL:
                FrameNotifyParent(m_frameId, 8, 0, 0);
                if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
                    FrameDestroy(m_frameId);
                break;
            case UI_CH_RENAME_CHILD_RENAME:
                NewName(m_new);
                FrameEnable(m_frameId, false);
                m_pending = true;
                UiChSelectGetNet()->rename(m_old, m_new);
                break;
            case UI_CH_RENAME_CHILD_NAME:
                Buttons();
                break;
            default:
                break;
        }
    }

    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        if (event.code != UI_CH_RENAME_NET_RESULT || !m_pending || !event.data || event.bytes < sizeof(RenameResult))
            return;
        RenameResult result;
        memcpy(&result, event.data, sizeof(result));
        if (StrCmp(result.oldName, m_old, RENAME_NAME_CHARS) || StrCmp(result.newName, m_new, RENAME_NAME_CHARS))
        {
            LogMsg(LOG_ERROR, "Character rename: a result for another rename is ignored");
            return;
        }
        m_pending = false;
        FrameEnable(m_frameId, true);
        if (result.result == 0)
        {
            char16_t names[2 * RENAME_NAME_CHARS] = {};
            memcpy(names, m_old, sizeof(char16_t) * RENAME_NAME_CHARS);
            memcpy(names + RENAME_NAME_CHARS, m_new, sizeof(char16_t) * RENAME_NAME_CHARS);
            FrameNotifyParent(m_frameId, RENAME_CLICKED, (uintptr_t)names, 0);
            if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
                FrameDestroy(m_frameId);
        }
        else if (result.result != 1)
        {
            UiErrorRecord record = {};
            record.code = result.result;
            UiErrorCreateDialog(m_frameId, UI_CH_RENAME_CHILD_ERROR, UI_CH_RENAME_NET_RESULT, record);
        }
    }

private:
    void NewName(char16_t* out) const
    {
        memset(out, 0, sizeof(char16_t) * (RENAME_NAME_CHARS + 1));
        if (const unsigned name = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_NAME))
            FrameSendMsg(name, UI_NAME_MSG_GET_NAME, RENAME_NAME_CHARS, (uintptr_t)out);
        out[RENAME_NAME_CHARS] = 0;
    }

    void Buttons()
    {
        const bool enabled = FrameIsEnabled(m_frameId);
        if (const unsigned cancel = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL))
            FrameEnable(cancel, enabled);
        uint32_t valid = 0;
        char16_t typed[RENAME_NAME_CHARS + 1];
        NewName(typed);
        if (const unsigned name = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_NAME))
            FrameSendMsg(name, UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&valid);
        if (const unsigned rename = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_RENAME))
            FrameEnable(rename, enabled && valid && typed[0] && StrCmp(typed, m_old, RENAME_NAME_CHARS));
    }

    char16_t m_old[RENAME_NAME_CHARS + 1] = {};
    char16_t m_new[RENAME_NAME_CHARS + 1] = {};
    bool m_pending = false;
};

} // namespace

uintptr_t UiChRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChRename>(hdr, wparam, lparam);
}
