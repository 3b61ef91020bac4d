// The template manage window, its pages and the rename dialog.
#include "Vy/Ui/Templates/TemplatesWindows.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesList.h"

#include <vector>

namespace
{
namespace tmanage
{

// Runs the window for browsing, deleting and renaming templates, with one tab page per template
// type. Each page owns a template list and acts on whatever that list reports as selected. The
// rename dialog is a child of its page and gets the folder and type by sending the page
// notifications that carry pointers to fill, so the page must answer before the call returns.
// Closing travels the other way: the page notifies the tab control, which forwards it to the
// window, and the window destroys itself. Results of deleting and renaming are posted as system
// messages.
constexpr uint32_t TEXT_CLOSE = 40, TEXT_DELETE = 54202, TEXT_OPEN = 59775, TEXT_PARENT = 27, TEXT_RELOAD = 59046;
constexpr uint32_t TEXT_RENAME = 63266, TEXT_CANCEL = 24, TEXT_RENAME_LABEL = 63267, TEXT_RENAME_TITLE = 63268;
constexpr uint32_t TEXT_DELETED = 54102, TEXT_NOT_DELETED = 54100, TEXT_DELETE_FAILED = 54101;
constexpr uint32_t TEXT_RENAMED = 63269, TEXT_NOT_RENAMED = 63270;
constexpr uint32_t TEXT_TAB_SKILLS = 54206, TEXT_TAB_EQUIP = 54205;
// The value 7 serves as a button click, a page's close request, the dialog's folder request and
// the list's LEFT notification. Handlers therefore sort by child code before they look at the id.
constexpr uint32_t NOTIFY_CLICKED = 7, PAGE_NOTIFY_CLOSE = 7, PAGE_NOTIFY_FORWARDED = 8, PAGE_MSG_SELECT = 91;
constexpr uint32_t DIALOG_NOTIFY_FOLDER = 7, DIALOG_NOTIFY_TYPE = 8, DIALOG_SKIN = 65;
constexpr uint32_t TABS_STYLES = 0x20000;
constexpr float BUTTON_WIDTH = 100, PAD = 6;

// Text that is not a plain literal is replaced by an empty string, so the message still goes out
// with that name blank. Otherwise the caller's own pointer comes back, and its string has to live
// until the text is encoded.
const char16_t* IPlain(const char16_t* text)
{
    return TextIsPlainLiteral(text) ? text : u"";
}

std::u16string IEditText(unsigned edit)
{
    // 261 zeroed characters: 260 of text and the terminator. The zeros also make a missing edit
    // box (0) read as an empty string.
    std::vector<char16_t> text(TEMPLATES_LIST_PATH_CHARS + 1, 0);
    if (edit)
        CtlEditGetText(edit, text.data(), TEMPLATES_LIST_PATH_CHARS + 1);
    return text.data();
}

class CTemplatesRename : public CtlInstance<CTemplatesRename>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    // createParam is the template id itself, not a pointer, and must not be 0. The dialog keeps
    // this id, so a later change of selection in the page's list does not alter which template is
    // renamed.
    void OnCreate(uintptr_t createParam)
    {
        m_templateId = (uint32_t)createParam;
        ASSERT_TEXT(m_templateId, "templateId");
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_RENAME_CHILD_CANCEL, TEXT_CANCEL, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_RENAME_CHILD_RENAME, TEXT_RENAME, nullptr);
        // The name box starts without text, so Rename starts disabled; OnMessage enables it once a
        // change leaves something in the box and disables it again when the box is emptied.
        FrameEnable(Child(TEMPLATES_RENAME_CHILD_RENAME), false);
        const unsigned name = FrameCreate(m_frameId, 0, TEMPLATES_RENAME_CHILD_NAME, UiCtlEditFrameProc, 0, u"Name");
        FrameSendMsg(name, 88, TEMPLATES_LIST_PATH_CHARS + 1, 0);
        const unsigned label =
            FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, TEMPLATES_RENAME_CHILD_LABEL, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(label, TextEncodeString(TEXT_RENAME_LABEL));
        FrameAddClass(m_frameId, UiCtlDlgFrameProc, DIALOG_SKIN);
        FrameSetTitle(m_frameId, TextEncodeStringArgs(TEXT_RENAME_TITLE, TEXT_PARAM_LITERAL_FIRST,
                                                          IPlain(AccountCliTemplateGetName(m_templateId)), 0u));
        FrameSetFocus(name);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(TEMPLATES_RENAME_CHILD_LABEL, 0, 1, 1);
        layout->AddFrame(TEMPLATES_RENAME_CHILD_NAME, 0, 1, 1);
        layout->AddSpacer(PAD, 1, 0);
        layout->BeginRow(3, 0, 1);
        for (uint32_t code : {TEMPLATES_RENAME_CHILD_RENAME, TEMPLATES_RENAME_CHILD_CANCEL})
            layout->AddFrame(code, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return false;
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.childCode == TEMPLATES_RENAME_CHILD_NAME && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            FrameEnable(Child(TEMPLATES_RENAME_CHILD_RENAME), !IEditText(Child(TEMPLATES_RENAME_CHILD_NAME)).empty());
        else if (n.notifyId == NOTIFY_CLICKED && n.childCode == TEMPLATES_RENAME_CHILD_CANCEL)
            FrameDestroy(m_frameId);
        else if (n.notifyId == NOTIFY_CLICKED && n.childCode == TEMPLATES_RENAME_CHILD_RENAME)
            Rename();
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Joins the folder shown by the page's list with the typed name and asks the store to rename.
    // Whether that works or not, a message is posted and the dialog closes.
    void Rename()
    {
        const std::u16string typed = IEditText(Child(TEMPLATES_RENAME_CHILD_NAME));
        if (typed.empty())
            return;
        // The page hands this buffer on to the list's GET_PATH message, which expects exactly
        // TEMPLATES_LIST_PATH_CHARS characters, so the two sizes must stay the same.
        char16_t folder[TEMPLATES_LIST_PATH_CHARS] = {};
        FrameNotifyParent(m_frameId, DIALOG_NOTIFY_FOLDER, (uintptr_t)folder, 0);
        // In folder "\Ladder\" the typed name "Build2" gives "Ladder\Build2" for the store. The
        // message further down puts the leading backslash back and shows "\Ladder\Build2".
        const std::u16string path = TemplatesListStoreName(folder) + typed;
        // Copied before the rename, because afterwards the store would no longer give the old name
        // for this id.
        const std::u16string oldName = AccountCliTemplateGetName(m_templateId);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        AccountCliTemplateRename(m_templateId, path.c_str(), &error);
        // Starts one past the last valid type. If the page does not fill it in, the range test
        // below falls back to type 0 instead of passing a bad type on.
        uint32_t type = ACCOUNT_TEMPLATE_TYPES;
        FrameNotifyParent(m_frameId, DIALOG_NOTIFY_TYPE, (uintptr_t)&type, 0);
        const uint16_t* typeName = TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, type < ACCOUNT_TEMPLATE_TYPES ? type : 0);
        const std::u16string shown = u"\\" + path;
        if (error == ACCOUNT_TEMPLATE_ERROR_NONE)
            TemplatesWorldGet().postSystem(TextEncodeStringArgs(TEXT_RENAMED, TEXT_PARAM_CODED_FIRST, typeName,
                                                                TEXT_PARAM_LITERAL_FIRST + 1, IPlain(oldName.c_str()),
                                                                TEXT_PARAM_LITERAL_FIRST + 2, IPlain(shown.c_str()), 0u));
        else
            TemplatesWorldGet().postSystem(TextEncodeStringArgs(TEXT_NOT_RENAMED, TEXT_PARAM_CODED_FIRST, typeName,
                                                                TEXT_PARAM_LITERAL_FIRST + 1, IPlain(oldName.c_str()), 0u));
        // Kept as the last step: the notifications above are sent through this frame, and the page
        // must still be able to answer them.
        FrameDestroy(m_frameId);
    }

    uint32_t m_templateId = 0;
};

uintptr_t IRenameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTemplatesRename::FrameProc(hdr, wparam, lparam);
}

class CTemplatesPage : public CtlInstance<CTemplatesPage>
{
public:
    // createParam is the template type itself. The button states set here are those for an empty
    // selection, and SET_TYPE is sent last so that list notifications find the buttons in place.
    // No agent is sent, since this window applies nothing to a character.
    void OnCreate(uintptr_t createParam)
    {
        m_type = (uint32_t)createParam;
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_CLOSE, TEXT_CLOSE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_DELETE, TEXT_DELETE, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_OPEN, TEXT_OPEN, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_RELOAD, TEXT_RELOAD, nullptr);
        UiCtlBtnCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_RENAME, TEXT_RENAME, nullptr);
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_DELETE), false);
        FrameShow(Child(TEMPLATES_PAGE_CHILD_OPEN), false);
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_RENAME), false);
        const unsigned list = FrameCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_LIST, TemplatesListProc, 0, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, m_type, 0);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->BeginRow(3, 0, 1);
        layout->AddFrame(TEMPLATES_PAGE_CHILD_LIST, 3, 1, 1);
        layout->AddFrame(TEMPLATES_PAGE_CHILD_RELOAD, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->BeginRow(3, 0, 1);
        // Delete and Open share the row, and Update shows one or the other depending on the
        // selection.
        for (uint32_t code : {TEMPLATES_PAGE_CHILD_DELETE, TEMPLATES_PAGE_CHILD_OPEN, TEMPLATES_PAGE_CHILD_RENAME,
                              TEMPLATES_PAGE_CHILD_CLOSE})
            layout->AddFrame(code, 0, 1, 1)->SetDims({BUTTON_WIDTH, 0}, Ui::CLayout::DIMS_TYPE_EXACT);
        layout->EndGroup();
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
            OnNotify(*(const FrameNotifyMsg*)wparam);
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    TemplatesListSel Selection() const
    {
        // Starts as "nothing selected", which has isTemplate set to 1. Callers that need a real
        // template must test id as well.
        TemplatesListSel sel = {0, 1};
        FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SEL, (uintptr_t)&sel, 0);
        return sel;
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        // The list and the dialog are dealt with first and return, because their ids overlap with
        // NOTIFY_CLICKED. A double click in the list has no action here.
        switch (n.childCode)
        {
            case TEMPLATES_PAGE_CHILD_LIST:
                if (n.notifyId == TEMPLATES_LIST_NOTIFY_LEFT || n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED)
                    Update();
                return;
            case TEMPLATES_PAGE_CHILD_DIALOG:
                // wparam points to a buffer inside CTemplatesRename::Rename. It is passed straight
                // to the list, which writes the shown folder's path into it.
                if (n.notifyId == DIALOG_NOTIFY_FOLDER && n.wparam)
                    FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, n.wparam, 0);
                else if (n.notifyId == DIALOG_NOTIFY_TYPE && n.wparam)
                    *(uint32_t*)n.wparam = m_type;
                return;
            default:
                break;
        }
        if (n.notifyId != NOTIFY_CLICKED)
            return;
        switch (n.childCode)
        {
            case TEMPLATES_PAGE_CHILD_CLOSE:
                // The page cannot close the window itself; it tells the tab control, and
                // CTemplatesManage::OnMessage picks up the forwarded notification.
                FrameNotifyParent(m_frameId, PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            case TEMPLATES_PAGE_CHILD_DELETE:
                Delete();
                break;
            case TEMPLATES_PAGE_CHILD_OPEN:
                FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_OPEN, 0, 0);
                Update();
                break;
            case TEMPLATES_PAGE_CHILD_RELOAD:
                FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, 0, 0);
                break;
            case TEMPLATES_PAGE_CHILD_RENAME:
            {
                const TemplatesListSel sel = Selection();
                if (sel.isTemplate && sel.id)
                {
                    // A page has a single dialog child code, so a dialog still open for an earlier
                    // template is destroyed before the new one is created.
                    if (const unsigned old = Child(TEMPLATES_PAGE_CHILD_DIALOG))
                        FrameDestroy(old);
                    FrameCreate(m_frameId, 0, TEMPLATES_PAGE_CHILD_DIALOG, IRenameProc, sel.id, nullptr);
                }
                break;
            }
            default:
                break;
        }
    }

    void Update()
    {
        const TemplatesListSel sel = Selection();
        const unsigned del = Child(TEMPLATES_PAGE_CHILD_DELETE), open = Child(TEMPLATES_PAGE_CHILD_OPEN);
        // A folder or the ".." entry swaps Delete for Open. Id 0 here is the parent entry and
        // takes the parent caption.
        if (!sel.isTemplate)
        {
            FrameShow(del, false);
            FrameShow(open, true);
            CtlBtnSetCodedText(open, TextEncodeString(sel.id ? TEXT_OPEN : TEXT_PARENT));
        }
        else
        {
            FrameShow(del, true);
            FrameShow(open, false);
            // With nothing selected (id 0) Delete stays visible but disabled.
            FrameEnable(del, sel.id != 0);
        }
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_RENAME), sel.isTemplate != 0);
    }

    void Delete()
    {
        const TemplatesListSel sel = Selection();
        if (!sel.isTemplate || !sel.id)
            return;
        // Name, store and type are taken before the delete, since the message needs them and the
        // id no longer stands for a template once it succeeds.
        const std::u16string name = AccountCliTemplateGetName(sel.id);
        const unsigned store = AccountCliTemplateGetStore(sel.id), type = AccountCliTemplateGetType(sel.id);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const bool deleted = AccountCliTemplateDelete(sel.id, &error);
        // A failed delete gives text 54100 for a file error and 54101 for any other error.
        const uint32_t text = deleted ? TEXT_DELETED : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_NOT_DELETED : TEXT_DELETE_FAILED;
        TemplatesWorldGet().postSystem(TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, TemplatesGetTypeName(store, type),
                                                            TEXT_PARAM_LITERAL_FIRST + 1, IPlain(name.c_str()), 0u));
        // Asks the list for its selection again so that the buttons match what is selected after
        // the delete.
        Update();
    }

    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
};

uintptr_t IPageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTemplatesPage::FrameProc(hdr, wparam, lparam);
}

class CTemplatesManage : public CtlInstance<CTemplatesManage>
{
public:
    static void OnClassCreate(FrameClassCreateMsg& msg) { msg.baseProc = CtlDefDlgProc; }

    // createParam is a pointer, possibly null, to words of which the first is the type to open on.
    // {1} opens the equipment tab; null or {5} opens the skills tab, type 0.
    void OnCreate(uintptr_t createParam)
    {
        const uintptr_t* create = (const uintptr_t*)createParam;
        const uint32_t first = create && create[0] < ACCOUNT_TEMPLATE_TYPES ? (uint32_t)create[0] : 0;
        const unsigned pages = FrameCreate(m_frameId, TABS_STYLES, TEMPLATES_MANAGE_CHILD_PAGES, UiCtlPageFrameProc, 0, u"Pages");
        // Indexed by template type, so the order must be skills (0), then equipment (1).
        const uint32_t captions[ACCOUNT_TEMPLATE_TYPES] = {TEXT_TAB_SKILLS, TEXT_TAB_EQUIP};
        for (uint32_t type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
        {
            const CtlBtnCreateParam caption = {TextEncodeString(captions[type])};
            // The type number goes in twice; CTemplatesPage::OnCreate receives it as its
            // createParam. The caption is a local of this loop pass and is handed over by address.
            CtlPageAddPage(pages, {(uintptr_t)&caption, 0, type, IPageProc, type});
        }
        FrameSendMsg(pages, PAGE_MSG_SELECT, first, 0);
    }

    void SetupLayout(Ui::CLayout* layout) override
    {
        layout->BeginColumn(3, 3, 1);
        layout->AddFrame(TEMPLATES_MANAGE_CHILD_PAGES, 3, 1, 1);
        layout->EndGroup();
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId == FRAME_MSG_NOTIFY)
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            // The tab control wraps a page's notification in a CtlPageNotify, so both layers are
            // checked: the outer id says it was forwarded, the inner one that the page asked to
            // close.
            if (n.childCode == TEMPLATES_MANAGE_CHILD_PAGES && n.notifyId == PAGE_NOTIFY_FORWARDED && n.wparam &&
                ((const CtlPageNotify*)n.wparam)->notifyId == PAGE_NOTIFY_CLOSE)
                FrameDestroy(m_frameId);
        }
        return false;
    }
};

} // namespace tmanage
} // namespace

uintptr_t TemplatesManageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tmanage::CTemplatesManage::FrameProc(hdr, wparam, lparam);
}
