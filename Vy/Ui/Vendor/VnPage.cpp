// The vendor window and the base of its pages.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace IVnPageFile
{

// Builds the vendor window around one paged control and supplies the behaviour its service pages
// share. A service record arrives in a message, the window finds the row for that service and adds
// a page that gets the record as its create parameter. Page notifications come back wrapped by the
// paged control, and an exit among them destroys the window. The page base drops results unless
// its own transaction is pending, so a derived page sets the flag when it starts one. The filter
// buttons run through one shared procedure, told apart by their art and two function pointers.
constexpr uint32_t PAGES_STYLES = 0x2280;
constexpr uint32_t PAGES_NOTIFY_SELECTED = 7, PAGES_NOTIFY_PAGE = 8;
constexpr uint32_t PAGES_MSG_PAGE_FRAME = 88;

class CVnFrame : public UiCtlInstance
{
public:
    // A null record is still answered as handled, but adds no page.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        if (hdr.msgId != VN_MSG_ADD_SERVICE)
            return false;
        *result = 0;
        if (wparam)
            AddPage(wparam);
        return true;
    }

    void OnFrameCreate(uintptr_t) override
    {
        FrameCreate(m_frameId, PAGES_STYLES, VN_CHILD_PAGES, UiCtlPageFrameProc, 0, u"Pages");
        // A window offered only services it has no page for closes at the next tick.
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE_TICK);
    }

    // Waiting for the tick lets several services be offered in a row: an unknown one followed by a
    // known one leaves the count at 1, and the window stays open.
    void OnFrameTick(const FrameMsgUpdateTick&) override
    {
        if (m_closeDue && !m_pageCount)
            FrameDestroy(m_frameId);
    }

    // Two notifications matter here. A new selection is passed on to each page, while a page's own
    // notification arrives inside a CtlPageNotify, so the exit code is looked for one level down.
    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode != VN_CHILD_PAGES)
        {
            LogMsg(2, "Vendor window: notification %u from child %u", msg.notifyId, msg.childCode);
            return;
        }
        const unsigned pages = FrameGetChild(m_frameId, VN_CHILD_PAGES);
        if (msg.notifyId == PAGES_NOTIFY_SELECTED)
        {
            for (uint32_t code = 0; code < m_pageCount; ++code)
            {
                // Starts at zero so that a code the control doesn't answer is skipped.
                unsigned page = 0;
                FrameSendMsg(pages, PAGES_MSG_PAGE_FRAME, code, (uintptr_t)&page);
                if (page)
                    FrameSendMsg(page, VN_MSG_PAGE_SWITCH, 0, 0);
            }
        }
        else if (msg.notifyId == PAGES_NOTIFY_PAGE && msg.wparam &&
                 ((const CtlPageNotify*)msg.wparam)->notifyId == VN_NOTIFY_EXIT)
            FrameDestroy(m_frameId);
    }

    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (const unsigned pages = FrameGetChild(m_frameId, VN_CHILD_PAGES))
            FrameSetRect(pages, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const unsigned pages = FrameGetChild(m_frameId, VN_CHILD_PAGES);
        // The window asks for the size its pages want, or for nothing when the paged control is
        // absent.
        msg->result = pages ? FrameMeasure(pages, {msg->availableWidth, msg->availableHeight}) : Vec2{0, 0};
    }

private:
    void AddPage(uintptr_t record)
    {
        const uint32_t service = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_SERVICE);
        const VnPageRow* row = VnPageTableRow(service);
        // A service can be missing from the table or have a row without a page procedure; both end
        // the same way.
        if (!row || !row->page)
        {
            // The server offered a service this window has no page for.
            LogMsg(2, "Vendor window: service %u has no page", service);
            m_closeDue = true;
            return;
        }
        // The caption lives on this stack frame, so its address is good only during the call
        // below.
        const CtlBtnCreateParam caption = {TextEncodeString(row->caption)};
        // The count before the increment is the new page's code: the first page gets 0, the second
        // 1. The loop in OnFrameNotify relies on these codes having no gaps.
        CtlPageAddPage(FrameGetChild(m_frameId, VN_CHILD_PAGES), {(uintptr_t)&caption, 0, m_pageCount, row->page, record});
        ++m_pageCount;
        // A further page can change the measured size, so the parent has to lay the window out
        // again.
        FrameRequestParentLayout(m_frameId);
    }

    uint32_t m_pageCount = 0;
    // Set once and not cleared; a non-zero page count is what overrules it.
    bool m_closeDue = false;
};

} // namespace IVnPageFile

using namespace IVnPageFile;

uintptr_t VnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnFrame>(hdr, wparam, lparam);
}

// Both messages carry the service in their first word. The value message means failure, with the
// error in the second word; the kind message means success and is passed on with error 0.
bool CVnPage::OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
{
    if (hdr.msgId != CHAR_MSG_DIALOG_VALUE && hdr.msgId != CHAR_MSG_DIALOG_KIND)
        return false;
    *result = 0;
    if (!wparam)
        return true;
    const uint32_t* words = (const uint32_t*)wparam;
    // Results of other services, or ones this page isn't waiting for, are consumed without effect.
    if (words[0] != m_service || !m_pending)
        return true;
    // Cleared before the handler runs, so a handler that starts the next transaction keeps its own
    // SetPending.
    m_pending = false;
    OnPageResult(hdr.msgId == CHAR_MSG_DIALOG_VALUE, hdr.msgId == CHAR_MSG_DIALOG_VALUE ? words[1] : 0);
    return true;
}

void CVnPage::OnPageResult(bool failed, uint32_t error)
{
    // The text depends on the service as well as on the error.
    if (failed)
        ShowFailure(TextEncodeString(VnTransactionErrorText(m_service, error)));
    else if (m_sound)
        HandleCloseSafe(UiPlaySound(m_sound, false));
}

void CVnPage::ShowFailure(const uint16_t* codedText)
{
    // The new box takes the same child code, so the old one has to go first.
    if (const unsigned old = Child(m_messageBoxCode))
        FrameDestroy(old);
    UiMessageBoxCreate(m_frameId, m_messageBoxCode, codedText, 0, false);
}

void CVnPage::OnFrameCreate(uintptr_t createParam)
{
    ASSERT_TEXT(createParam, "msg.createParam");
    // The page must be created with a record of the service it was constructed for; results are
    // matched against that same number.
    ASSERT_TEXT(VnServiceWord(createParam, VN_SERVICE_WORD_SERVICE) == m_service, "service.service == m_service");
    // Subscribed before OnPageCreate, so the derived page builds itself with the results already
    // registered.
    FrameRegisterMsg(m_frameId, CHAR_MSG_DIALOG_VALUE);
    FrameRegisterMsg(m_frameId, CHAR_MSG_DIALOG_KIND);
    OnPageCreate(createParam);
}

void CVnPage::Exit()
{
    // The parent is the paged control, which hands the notification to the window in wrapped form.
    FrameNotifyParent(m_frameId, VN_NOTIFY_EXIT, 0, 0);
}

unsigned VnButton(unsigned page, uint32_t code, uint32_t text, bool disabled, const char16_t* name)
{
    const unsigned button = UiCtlBtnCreate(page, UI_BTN_STYLE_FRAMED, code, text, name);
    if (button && disabled)
        FrameEnable(button, false);
    return button;
}

// Without markup just the coded text is appended. With it, the opening mark-up and the closing tag
// go in as separate literals around the text, so the text itself stays coded.
void VnAppendColoured(TArray<uint16_t>* out, const uint16_t* coded, const char16_t* markup)
{
    if (markup)
        TextAppendEncoded(out, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, markup, 0u);
    TextAppendCodedInto(out, coded);
    if (markup)
        TextAppendEncoded(out, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
}

namespace IVnPageFile
{

// The faces of one kind of filter button: its backgrounds, the check mark and the light under the
// mouse, each an image list of the class.
struct IFilterArt
{
    HFrameImageList faces, check, light;
};
// One set for each button class, shared by its buttons and filled and emptied by the class
// messages.
IFilterArt s_professionArt, s_itemTypeArt;

// `faceOf` turns the kept value into an image index, negative for no background, and `tipOf` sets
// the tooltip for a value.
uintptr_t IFilterButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, IFilterArt* art, uint32_t facesArt,
                            unsigned faces, int (*faceOf)(uint32_t), void (*tipOf)(unsigned, uint32_t))
{
    constexpr float SIZE = 32;
    constexpr Coord2u CELL = {(uint32_t)SIZE, (uint32_t)SIZE};
    switch (hdr.msgId)
    {
        case VN_FILTER_MSG_SET:
            // The value is stored before the content is cleared, because the next drawing reads it
            // back to choose the face.
            FrameSetUserData(hdr.frameId, wparam);
            tipOf(hdr.frameId, (uint32_t)wparam);
            FrameClearContent(hdr.frameId);
            return 0;
        case VN_FILTER_MSG_GET: return FrameGetUserData(hdr.frameId);
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlBtnFrameProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // A sheet of 256 by 128 holds 8 by 4 cells of 32, so `faces` can't exceed 32.
            VnClassImageList(hdr, &art->faces, facesArt, CELL, {256, 128}, faces);
            VnClassImageList(hdr, &art->check, VN_FILTER_CHECK_ART, CELL, CELL, 1);
            VnClassImageList(hdr, &art->light, VN_FILTER_LIGHT_ART, CELL, CELL, 1);
            return 0;
        case FRAME_MSG_ELEMENT:
        {
            const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
            if (e.element != 0)
                return 0;
            const unsigned id = hdr.frameId;
            const int face = faceOf((uint32_t)FrameGetUserData(id));
            // Faces come in pairs: value face 4 draws image 4 at rest and 5 while pushed.
            if (art->faces && face >= 0)
                UiAddImage(id, e.rect, art->faces, (unsigned)face + (CtlGetMsg87(id) ? 1 : 0), e.layer);
            // The rising layers keep the check mark above the face and the light above both.
            if (art->check && CtlGetMsg86(id))
                UiAddImage(id, e.rect, art->check, 0, e.layer + 1);
            if (art->light && FrameIsUnderMouse(id) && FrameIsEnabled(id))
                UiAddImage(id, e.rect, art->light, 0, e.layer + 2);
            return 0;
        }
        // Answered without drawing, so no caption covers the image.
        case CTLBTN_MSG_DRAW_CAPTION: return 0;
        case FRAME_MSG_GET_INSETS: *(Rect*)lparam = {0, 0, 0, 0}; return 0;
        case FRAME_MSG_MEASURE: ((FrameMsgMeasure*)wparam)->result = {SIZE, SIZE}; return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

int IProfessionFace(uint32_t profession)
{
    return (int)VnProfessionFace(profession);
}

// The profession's name, opening from the button's upper right corner upwards and to the right.
void IProfessionTip(unsigned button, uint32_t profession)
{
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    UiTipSetText(button, 0, TextEncodeString(ConstCharGetProfessionName(profession)));
    FrameSetTipPosition(button, VN_PROFESSION_TIP_ANCHOR, VN_PROFESSION_TIP_ALIGN, &VN_PROFESSION_TIP_OFFSET);
}

} // namespace IVnPageFile

uint32_t VnProfessionFace(uint32_t profession)
{
    // Indexed by profession. The entries are even because the following image is the pushed one:
    // profession 3 gives 10, and 11 while pushed.
    static constexpr uint32_t FACES[] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16};
    // Zero and values past the table fall back to face 20, so a profession button has a background
    // whatever its value.
    return profession < std::size(FACES) && profession ? FACES[profession] : 20;
}

// Type 12 gives face 20. Type 0 has the real face 0, which is why an unlisted type answers -1
// instead.
int VnItemTypeFace(uint32_t type)
{
    static constexpr struct
    {
        uint32_t type, face;
    } FACES[] = {{0, 0}, {2, 4}, {5, 8}, {12, 20}, {15, 6}, {22, 22}, {26, 10}, {27, 2}, {32, 12}, {35, 14}, {36, 16}, {40, 18}};
    for (const auto& row : FACES)
        if (row.type == type)
            return (int)row.face;
    return -1;
}

uintptr_t VnProfessionFilterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IFilterButtonProc(hdr, wparam, lparam, &s_professionArt, VN_PROFESSION_FACES_ART, VN_PROFESSION_FACES,
                             IProfessionFace, IProfessionTip);
}

uintptr_t VnItemTypeFilterProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IFilterButtonProc(hdr, wparam, lparam, &s_itemTypeArt, VN_ITEM_TYPE_FACES_ART, VN_ITEM_TYPE_FACES, VnItemTypeFace,
                             VnItemTypeTip);
}

unsigned VnProfessionButtonCreate(unsigned page, uint32_t code, uint32_t styles, uint32_t profession, const char16_t* name)
{
    const unsigned button = FrameCreate(page, styles, code, VnProfessionFilterProc, 0, name);
    // The value goes in by message so that the tooltip is set along with it.
    FrameSendMsg(button, VN_FILTER_MSG_SET, profession, 0);
    return button;
}

void VnClassImageList(const FrameMsgHdr& hdr, HFrameImageList* list, uint32_t art, const Coord2u& imageDims,
                      const Coord2u& artDims, unsigned images)
{
    if (hdr.msgId == FRAME_MSG_CLASS_INIT)
    {
        // Two initialisations without a shutdown between them would lose the first list's handle.
        ASSERT_TEXT(!*list, "!imageList");
        *list = UiImageListCreate(art, 0, UI_ART_OP, 18, imageDims, artDims, images);
    }
    else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN && *list)
    {
        // The handle is emptied after closing, so a later initialisation passes the assertion
        // above.
        HandleClose(*list);
        *list = HFrameImageList();
    }
}

unsigned VnGoodsList(unsigned page, uint32_t code)
{
    // Passed by address from this stack frame, so it serves for the creation call alone.
    const CtlViewCreate list = {CTL_FRAMELIST_STYLE_RESELECT | CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc, 0};
    const unsigned view = FrameCreate(page, 0x20000, code, UiCtlViewFrameProc, (uintptr_t)&list, u"ListItems");
    ASSERT_TEXT(view, "listView");
    FrameAddClass(view, UiCtlPanelFrameProc, 0);
    return VnGoodsListOf(view);
}

unsigned VnGoodsListOf(unsigned view)
{
    // A zero view gives a zero list, so callers needn't test the view first.
    return view ? CtlViewGetPageFrame(view) : 0;
}
