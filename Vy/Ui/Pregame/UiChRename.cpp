// The rename dialog.
#include "Vy/Ui/Pregame/UiChRename.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Net/Gm/GmName.h"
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
constexpr uint32_t TEXT_PAID_PROMPT = 87530;
constexpr uint32_t TEXT_RETYPE = 87531;
constexpr uint32_t TEXT_NEW_NAME = 87532;
constexpr uint32_t TEXT_NONE_LEFT = 87733;
constexpr uint32_t TEXT_SOME_LEFT = 87734;
constexpr uint32_t TEXT_NOT_RETYPED = 87735;
constexpr uint32_t TEXT_RETYPED = 87736;
constexpr uint32_t TEXT_CONFIRM = 87755;
constexpr uint32_t QUESTION_ACCEPTED = 12;

struct RenameResult
{
    uint32_t result;
    char16_t newName[RENAME_NAME_CHARS];
    char16_t oldName[RENAME_NAME_CHARS];
};

// What both rename dialogs share: the names, the request and its result.
class CUiChRenameBase : public UiCtlInstance
{
public:
    void OnFrameEnable(bool enabled) override
    {
        Buttons();
        if (const unsigned name = FrameGetChild(m_frameId, m_nameCode))
            FrameEnable(name, enabled);
    }

    void OnFrameNet(const FrameMsgNetEvent& event) override
    {
        if (event.code != m_resultEvent || !m_pending || !event.data || event.bytes < sizeof(RenameResult))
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
            Succeeded();
            char16_t names[2 * RENAME_NAME_CHARS] = {};
            memcpy(names, m_old, sizeof(char16_t) * RENAME_NAME_CHARS);
            memcpy(names + RENAME_NAME_CHARS, m_new, sizeof(char16_t) * RENAME_NAME_CHARS);
            FrameNotifyParent(m_frameId, RENAME_CLICKED, (uintptr_t)names, 0);
            Close();
        }
        else if (result.result != 1)
        {
            UiErrorRecord record = {};
            record.code = result.result;
            UiErrorCreateDialog(m_frameId, UI_CH_RENAME_CHILD_ERROR, m_resultEvent, record);
        }
    }

protected:
    void Create(uintptr_t createParam, uint32_t resultEvent)
    {
        m_resultEvent = resultEvent;
        if (createParam)
            StrCopy(m_old, (const char16_t*)createParam, RENAME_NAME_CHARS + 1);
        const CtlBtnCreateParam cancel = {TextEncodeString(TEXT_CANCEL)};
        FrameCreate(m_frameId, 0x442300, UI_CH_RENAME_CHILD_CANCEL, UiCtlBtnFrameProc, (uintptr_t)&cancel, nullptr);
        const CtlBtnCreateParam rename = {TextEncodeString(TEXT_RENAME)};
        FrameCreate(m_frameId, 0x444300, UI_CH_RENAME_CHILD_RENAME, UiCtlBtnFrameProc, (uintptr_t)&rename, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_NET_EVENT);
    }

    unsigned MakeText(uint32_t code, uint32_t styles, const uint16_t* coded)
    {
        const unsigned text = FrameCreate(m_frameId, styles, code, UiCtlTextFrameProc, 0, nullptr);
        CtlTextSetCodedText(text, coded);
        return text;
    }

    void Close()
    {
        if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
            FrameDestroy(m_frameId);
    }

    void Cancel()
    {
        FrameNotifyParent(m_frameId, 8, 0, 0);
        Close();
    }

    // Reads the new name and sends the request.
    void Send(void (*request)(const char16_t*, const char16_t*))
    {
        NewName(m_new);
        FrameEnable(m_frameId, false);
        m_pending = true;
        request(m_old, m_new);
    }

    void NewName(char16_t* out) const
    {
        memset(out, 0, sizeof(char16_t) * (RENAME_NAME_CHARS + 1));
        if (const unsigned name = FrameGetChild(m_frameId, m_nameCode))
            FrameSendMsg(name, UI_NAME_MSG_GET_NAME, RENAME_NAME_CHARS, (uintptr_t)out);
        out[RENAME_NAME_CHARS] = 0;
    }

    // Whether the name control accepts a name other than the current one.
    bool NewNameOffered() const
    {
        uint32_t valid = 0;
        char16_t typed[RENAME_NAME_CHARS + 1];
        NewName(typed);
        if (const unsigned name = FrameGetChild(m_frameId, m_nameCode))
            FrameSendMsg(name, UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&valid);
        return valid && typed[0] && StrCmp(typed, m_old, RENAME_NAME_CHARS);
    }

    void SetButtons(bool renameOffered)
    {
        const bool enabled = FrameIsEnabled(m_frameId);
        if (const unsigned cancel = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_CANCEL))
            FrameEnable(cancel, enabled);
        if (const unsigned rename = FrameGetChild(m_frameId, UI_CH_RENAME_CHILD_RENAME))
            FrameEnable(rename, enabled && renameOffered);
    }

    virtual void Buttons() = 0;
    virtual void Succeeded() {}

    char16_t m_old[RENAME_NAME_CHARS + 1] = {};
    char16_t m_new[RENAME_NAME_CHARS + 1] = {};
    uint32_t m_resultEvent = 0;
    uint32_t m_nameCode = UI_CH_RENAME_CHILD_NAME;
    bool m_pending = false;
};

class CUiChRename : public CUiChRenameBase
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        Create(createParam, UI_CH_RENAME_NET_RESULT);
        const unsigned name = FrameCreate(m_frameId, 0x300, UI_CH_RENAME_CHILD_NAME, UiNameCreatorFrameProc, 0, nullptr);
        MakeText(UI_CH_RENAME_CHILD_TEXT, 0x300, TextEncodeStringArgs(TEXT_PROMPT, TEXT_PARAM_LITERAL_FIRST, UiChShownName(m_old), 0));
        FrameSetFocus(name);
        Buttons();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != RENAME_CLICKED)
            return;
        if (n.childCode == UI_CH_RENAME_CHILD_CANCEL)
            Cancel();
        else if (n.childCode == UI_CH_RENAME_CHILD_RENAME)
            Send(UiChSelectGetNet()->rename);
        else if (n.childCode == UI_CH_RENAME_CHILD_NAME)
            Buttons();
    }

private:
    void Buttons() override { SetButtons(NewNameOffered()); }
};

class CUiChPaidRename : public CUiChRenameBase
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_nameCode = UI_CH_PAID_RENAME_CHILD_NAME;
        Create(createParam, UI_CH_PAID_RENAME_NET_RESULT);
        const UiChSelectNet* net = UiChSelectGetNet();
        const uint32_t bought = net->renamesBought(), used = net->renamesUsed();
        m_left = bought > used ? bought - used : 0;
        m_offered = m_left > 0; // not "bought differs from used": more used than bought leaves none
        MakeText(UI_CH_PAID_RENAME_CHILD_PROMPT, 0x300,
                 TextEncodeStringArgs(TEXT_PAID_PROMPT, TEXT_PARAM_LITERAL_FIRST, UiChShownName(m_old), TEXT_PARAM_NUMBER_FIRST, m_left,
                                      0));
        MakeText(UI_CH_PAID_RENAME_CHILD_LEFT, 0x20300, TextEncodeString(m_left ? TEXT_SOME_LEFT : TEXT_NONE_LEFT));
        MakeText(UI_CH_PAID_RENAME_CHILD_RETYPE_TEXT, 0x300, TextEncodeString(TEXT_RETYPE));
        const unsigned edit =
            FrameCreate(m_frameId, 0x2C300, UI_CH_PAID_RENAME_CHILD_RETYPE, UiCtlEditFrameProc, 0, nullptr);
        MakeText(UI_CH_PAID_RENAME_CHILD_CONFIRM, 0x20300, TextEncodeString(TEXT_NEW_NAME));
        MakeText(UI_CH_PAID_RENAME_CHILD_NEW_TEXT, 0x300, TextEncodeString(TEXT_NEW_NAME));
        FrameCreate(m_frameId, 0x300, UI_CH_PAID_RENAME_CHILD_NAME, UiNameCreatorFrameProc, 0, nullptr);
        FrameSetFocus(edit);
        Buttons();
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode == UI_CH_PAID_RENAME_CHILD_QUESTION)
        {
            if (n.notifyId == QUESTION_ACCEPTED)
                Send(UiChSelectGetNet()->paidRename);
            return;
        }
        if (n.notifyId != RENAME_CLICKED)
            return;
        if (n.childCode == UI_CH_RENAME_CHILD_CANCEL)
            Cancel();
        else if (n.childCode == UI_CH_RENAME_CHILD_RENAME)
            UiQuestionCreate(m_frameId, UI_CH_PAID_RENAME_CHILD_QUESTION, TextEncodeString(TEXT_CONFIRM));
        else if (n.childCode == UI_CH_PAID_RENAME_CHILD_NAME || n.childCode == UI_CH_PAID_RENAME_CHILD_RETYPE)
            Buttons();
    }

private:
    void Buttons() override
    {
        char16_t typed[RENAME_NAME_CHARS + 2] = {};
        if (const unsigned edit = FrameGetChild(m_frameId, UI_CH_PAID_RENAME_CHILD_RETYPE))
            CtlEditGetText(edit, typed, RENAME_NAME_CHARS + 2);
        GmNameNormalize(typed);
        const bool retyped = !StrCmp(typed, m_old, RENAME_NAME_CHARS + 1);
        if (retyped != m_retyped || !m_shown)
        {
            m_retyped = retyped;
            m_shown = true;
            if (const unsigned text = FrameGetChild(m_frameId, UI_CH_PAID_RENAME_CHILD_CONFIRM))
                CtlTextSetCodedText(text, TextEncodeString(retyped ? TEXT_RETYPED : TEXT_NOT_RETYPED));
        }
        SetButtons(NewNameOffered() && retyped && m_offered);
    }

    void Succeeded() override { UiChSelectGetNet()->addPaidRenameUsed(); }

    uint32_t m_left = 0;
    bool m_offered = false;
    bool m_retyped = false;
    bool m_shown = false;
};

} // namespace

uintptr_t UiChRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChRename>(hdr, wparam, lparam);
}

uintptr_t UiChPaidRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CUiChPaidRename>(hdr, wparam, lparam);
}
