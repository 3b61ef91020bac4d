// The vendor window and the base of its pages.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <vector>

namespace IVnPageFile
{

constexpr uint32_t PAGES_STYLES = 0x2280;
constexpr uint32_t PAGES_NOTIFY_SELECTED = 7, PAGES_NOTIFY_PAGE = 8;
constexpr uint32_t PAGES_MSG_PAGE_FRAME = 88;

class CVnFrame : public UiCtlInstance
{
public:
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

    void OnFrameTick(const FrameMsgUpdateTick&) override
    {
        if (m_closeDue && !m_pageCount)
            FrameDestroy(m_frameId);
    }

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
        msg->result = pages ? FrameMeasure(pages, {msg->availableWidth, msg->availableHeight}) : Vec2{0, 0};
    }

private:
    void AddPage(uintptr_t record)
    {
        const uint32_t service = (uint32_t)VnServiceWord(record, VN_SERVICE_WORD_SERVICE);
        const VnPageRow* row = VnPageTableRow(service);
        if (!row || !row->page)
        {
            // The server offered a service this window has no page for.
            LogMsg(2, "Vendor window: service %u has no page", service);
            m_closeDue = true;
            return;
        }
        const CtlBtnCreateParam caption = {TextEncodeString(row->caption)};
        CtlPageAddPage(FrameGetChild(m_frameId, VN_CHILD_PAGES), {(uintptr_t)&caption, 0, m_pageCount, row->page, record});
        ++m_pageCount;
        FrameRequestParentLayout(m_frameId);
    }

    uint32_t m_pageCount = 0;
    bool m_closeDue = false;
};

} // namespace IVnPageFile

using namespace IVnPageFile;

uintptr_t VnFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnFrame>(hdr, wparam, lparam);
}

bool CVnPage::OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
{
    if (hdr.msgId != CHAR_MSG_DIALOG_VALUE && hdr.msgId != CHAR_MSG_DIALOG_KIND)
        return false;
    *result = 0;
    if (!wparam)
        return true;
    const uint32_t* words = (const uint32_t*)wparam;
    if (words[0] != m_service || !m_pending)
        return true;
    m_pending = false;
    OnPageResult(hdr.msgId == CHAR_MSG_DIALOG_VALUE, hdr.msgId == CHAR_MSG_DIALOG_VALUE ? words[1] : 0);
    return true;
}

void CVnPage::OnPageResult(bool failed, uint32_t error)
{
    if (failed)
        ShowFailure(TextEncodeString(VnTransactionErrorText(m_service, error)));
    else if (m_sound)
        HandleCloseSafe(UiPlaySound(m_sound, false));
}

void CVnPage::ShowFailure(const uint16_t* codedText)
{
    if (const unsigned old = Child(m_messageBoxCode))
        FrameDestroy(old);
    UiMessageBoxCreate(m_frameId, m_messageBoxCode, codedText, 0, false);
}

void CVnPage::OnFrameCreate(uintptr_t createParam)
{
    ASSERT_TEXT(createParam, "msg.createParam");
    ASSERT_TEXT(VnServiceWord(createParam, VN_SERVICE_WORD_SERVICE) == m_service, "service.service == m_service");
    FrameRegisterMsg(m_frameId, CHAR_MSG_DIALOG_VALUE);
    FrameRegisterMsg(m_frameId, CHAR_MSG_DIALOG_KIND);
    OnPageCreate(createParam);
}

void CVnPage::Exit()
{
    FrameNotifyParent(m_frameId, VN_NOTIFY_EXIT, 0, 0);
}

unsigned VnButton(unsigned page, uint32_t code, uint32_t text, bool disabled)
{
    const unsigned button = UiCtlBtnCreate(page, UI_BTN_STYLE_FRAMED, code, text, nullptr);
    if (button && disabled)
        FrameEnable(button, false);
    return button;
}

void VnAppendColoured(TArray<uint16_t>* out, const uint16_t* coded, const char16_t* markup)
{
    if (markup)
        TextAppendEncoded(out, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, markup, 0u);
    TextAppendCodedInto(out, coded);
    if (markup)
        TextAppendEncoded(out, TEXT_ID_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0u);
}

uintptr_t VnFilterButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    constexpr float SIZE = 32;
    switch (hdr.msgId)
    {
        case VN_FILTER_MSG_SET:
            FrameSetUserData(hdr.frameId, wparam);
            FrameClearContent(hdr.frameId);
            return 0;
        case VN_FILTER_MSG_GET: return FrameGetUserData(hdr.frameId);
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlBtnFrameProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN: return 0;
        case FRAME_MSG_MEASURE: ((FrameMsgMeasure*)wparam)->result = {SIZE, SIZE}; return 0;
        default: return FrameDefProc(hdr, wparam, lparam);
    }
}

void VnClassImageList(const FrameMsgHdr& hdr, HFrameImageList* list, uint32_t art, const Coord2u& imageDims,
                      const Coord2u& artDims, unsigned images)
{
    if (hdr.msgId == FRAME_MSG_CLASS_INIT)
    {
        ASSERT_TEXT(!*list, "!imageList");
        *list = UiImageListCreate(art, 0, UI_ART_OP, 18, imageDims, artDims, images);
    }
    else if (hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN && *list)
    {
        HandleClose(*list);
        *list = HFrameImageList();
    }
}

unsigned VnGoodsList(unsigned page, uint32_t code)
{
    const CtlViewCreate list = {CTL_FRAMELIST_STYLE_RESELECT | CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc, 0};
    const unsigned view = FrameCreate(page, 0x20000, code, UiCtlViewFrameProc, (uintptr_t)&list, u"ListItems");
    ASSERT_TEXT(view, "listView");
    FrameAddClass(view, UiCtlPanelFrameProc, 0);
    return VnGoodsListOf(view);
}

unsigned VnGoodsListOf(unsigned view)
{
    return view ? CtlViewGetPageFrame(view) : 0;
}
