// The user agreement dialog.
#include "Vy/Ui/Account/ActDlgEula.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileFlags.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Ui/Account/ActFrLogin.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <cstring>

namespace
{

// Shows the agreement that belongs to a territory and reports whether the player accepts it.
// OnCreate builds the children, checks the territory and calls Load, which finds the territory's
// row, reads the file for the current text language and turns it into one list item per paragraph
// with ActDlgEulaSplit. A language change runs Load again on the same list. The version sent with
// Accept is the one Load last took from the row.
constexpr uint32_t EULA_TEXT_TITLE = 82;
constexpr uint32_t EULA_TEXT_ACCEPT = 83;
constexpr uint32_t EULA_TEXT_DECLINE = 84;
constexpr int32_t EULA_TITLE_STYLE = 8;
constexpr int32_t EULA_LINE_STYLE = 4;
constexpr uint32_t EULA_ACCEPT_STYLES = 0x44000;
constexpr uint32_t EULA_DECLINE_STYLES = 0x42000;
constexpr char16_t EULA_BOM = 0xfeff;
constexpr uint32_t EULA_TEXT_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;

class CActDlgEula : public CtlInstance<CActDlgEula>
{
public:
    // A null parameter becomes -1 and takes the same path as an unknown territory. In that case
    // m_territory keeps its initial value, which stops later language changes from calling Load.
    void OnCreate(uintptr_t createParam)
    {
        const int32_t territory = createParam ? *(const int32_t*)createParam : -1;
        const unsigned title = FrameCreate(m_frameId, 0, ACT_DLG_EULA_TITLE, CtlTextProc, 0, u"TxtTitle");
        CtlTextSetCodedText(title, TextEncodeString(EULA_TEXT_TITLE));
        FrameSetTextStyle(title, EULA_TITLE_STYLE);
        // The page description is a local whose address is passed on, so it is good for the
        // duration of the FrameCreate call.
        const CtlViewCreate page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, EULA_TEXT_STYLES, ACT_DLG_EULA_TEXT, UiCtlViewFrameProc, (uintptr_t)&page, u"TxtEula");
        UiCtlBtnCreate(m_frameId, EULA_ACCEPT_STYLES, ACT_DLG_EULA_ACCEPT, EULA_TEXT_ACCEPT, u"BtnAccept");
        UiCtlBtnCreate(m_frameId, EULA_DECLINE_STYLES, ACT_DLG_EULA_DECLINE, EULA_TEXT_DECLINE, u"BtnDecline");
        FrameApplyForm(m_frameId, u"ActDlgEula");
        FrameRegisterMsg(m_frameId, FRAME_MSG_SCALE_OPTION);
        if (territory < 0 || (uint32_t)territory >= CONST_EULA_TERRITORIES)
        {
            LogMsg(LOG_ERROR, "Account: no agreement for territory %d; only Decline is offered", territory);
            FrameEnable(Child(ACT_DLG_EULA_ACCEPT), false);
            return;
        }
        m_territory = (uint32_t)territory;
        Load();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Despite its name, this message is handled as a change of text language. The range test
        // keeps ConstEulaGet from being called with the "no territory" value.
        if (hdr.msgId == FRAME_MSG_SCALE_OPTION && m_territory < CONST_EULA_TERRITORIES)
            Load();
        else if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.notifyId != CTLBTN_NOTIFY_CLICK ||
                (n.childCode != ACT_DLG_EULA_ACCEPT && n.childCode != ACT_DLG_EULA_DECLINE))
                return false;
            // Both buttons go off before the host is told, so one dialog gives one answer even if
            // it stays up for a while.
            FrameEnable(Child(ACT_DLG_EULA_ACCEPT), false);
            FrameEnable(Child(ACT_DLG_EULA_DECLINE), false);
            if (n.childCode == ACT_DLG_EULA_ACCEPT)
                FrameNotifyParent(m_frameId, ACT_DLG_EULA_NOTIFY_ACCEPT, m_version, 0);
            else
                FrameNotifyParent(m_frameId, ACT_DLG_EULA_NOTIFY_DECLINE, 0, 0);
        }
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Reads the agreement of the territory in the text language and fills the text.
    void Load()
    {
        // Load may run several times and numbers its items from 0 each time, so the list is reset
        // before new paragraphs are added.
        const unsigned list = CtlViewGetPageFrame(Child(ACT_DLG_EULA_TEXT));
        FrameSendMsg(list, 84, 0, 0);
        const ConstEulaRow* row = ConstEulaGet(m_territory);
        // Keeps the index inside the row's file table; a language without its own file falls back
        // to entry 0.
        unsigned language = TextGetLanguage();
        if (language >= CONST_TXTEMB_VARIANTS)
            language = 0;
        // The version belongs to the row, not to a language, and is set before the file is opened.
        m_version = row->value;
        // The buffer starts out zeroed because the name is copied as raw bytes, without adding a
        // terminator.
        char16_t name[5] = {};
        memcpy(name, row->file[language].chars, sizeof(row->file[language].chars));
        unsigned error = 0;
        const HFile file = FileOpen(name, FILE_OPEN_READ, &error);
        if (!file)
            return;
        unsigned bytes = 0;
        const void* data = FileLockData(file, &bytes);
        // Less than one whole character counts as no data.
        if (!data || bytes < sizeof(char16_t))
        {
            LogMsg(LOG_ERROR, "Account: the agreement file of language %u has no data", language);
            FrameEnable(Child(ACT_DLG_EULA_ACCEPT), false);
        }
        else
        {
            TArray<char16_t> text;
            // The division drops an odd last byte: 7 bytes give 3 characters, and 6 bytes are
            // copied.
            text.SetCount(bytes / sizeof(char16_t));
            memcpy(text.Ptr(), data, text.Count() * sizeof(char16_t));
            TArray<TArray<char16_t>> paragraphs;
            ActDlgEulaSplit(text.Ptr(), text.Count(), &paragraphs);
            for (unsigned i = 0; i < paragraphs.Count(); ++i)
            {
                const unsigned line = CtlFrameListCreateItem(list, 0, i, CtlTextProc, 0);
                FrameSetTextStyle(line, EULA_LINE_STYLE);
                CtlTextSetText(line, paragraphs[i].Ptr());
            }
        }
        // The text was copied out above, so the file's data can be released here, before its
        // handle is closed.
        FileUnlockData(file, data);
        HandleClose(file);
    }

    // The initial value is one past the last valid row and stands for "no territory".
    uint32_t m_territory = CONST_EULA_TERRITORIES;
    uint32_t m_version = 0;
};

} // namespace

// Appends to paragraphs, each ended with a zero that is part of its count. Reading stops at chars
// or at the first zero character. "a", CR LF, CR LF, "b" gives "a", "" and "b", so blank lines
// survive, while a break at the very end adds no empty paragraph.
void ActDlgEulaSplit(const char16_t* text, unsigned chars, TArray<TArray<char16_t>>* paragraphs)
{
    unsigned at = chars && text[0] == EULA_BOM ? 1 : 0;
    while (at < chars && text[at])
    {
        TArray<char16_t>& line = *paragraphs->New();
        while (at < chars && text[at] && text[at] != u'\r' && text[at] != u'\n')
            line.Add(text[at++]);
        line.Add(0);
        // Taking an optional CR and then an optional LF makes CR LF one break. LF CR is two,
        // because the CR is met at the start of the next paragraph.
        if (at < chars && text[at] == u'\r')
            ++at;
        if (at < chars && text[at] == u'\n')
            ++at;
    }
}

uintptr_t ActDlgEulaProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CActDlgEula::FrameProc(hdr, wparam, lparam);
}
