// The mission selection window, its foe options panel and its list entries.
#include "Vy/Ui/GameWindows/GmSelectMission.h"
#include "Vy/Ui/GameWindows/GmWindow.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlMissionImage.h"

#include <algorithm>
#include <cmath>

namespace
{

// Lets the player choose a mission and a foe from an offer and reports the choice to the parent
// frame. The window keeps the valid missions and fills a list with one entry for each, after an
// entry for a random one; the foe panel keeps its own copy of the foe options. Selecting an entry
// passes through the window to the panel, which shows the mission's name. Random picks stay open
// until the choice is confirmed: the window then draws the mission, asks the panel for the foe's
// value, notifies its parent and destroys itself.
constexpr uint32_t MISSION_TEXT_CONFIRM = 31436, MISSION_TEXT_CANCEL = 24, MISSION_TEXT_LABEL = 837;
constexpr uint32_t MISSION_TEXT_RANDOM_FOE = 838, MISSION_TEXT_RANDOM_FOE_DESCRIPTION = 839;
constexpr uint32_t MISSION_TEXT_RANDOM_DESCRIPTION = 840, MISSION_TEXT_RANDOM_NAME = 841;
constexpr uint32_t MISSION_BUTTON_STYLES = 0x40100, MISSION_LIST_STYLES = 0x20000, MISSION_LIST_PAGE_STYLES = 0x18000;
constexpr uint32_t MISSION_FOES_STYLES = 0x100, MISSION_DROP_STYLES = 0x100, MISSION_VIEW_STYLES = 0x20100;
constexpr uint32_t MISSION_TEXT_STYLES = 0x80100, MISSION_IMAGE_STYLES = 0x100;
constexpr int32_t MISSION_NAME_TEXT_STYLE = 8;
// The same numbers serve at different levels: 7 is a button click, a drop-down choice or an
// entry's notice wrapped by the list, and 9 is the list's selection or an entry's double click.
// The child code and the wrapping tell them apart.
constexpr uint32_t MISSION_NOTIFY_CLICKED = 7, MISSION_LIST_NOTIFY_ITEM = 7, MISSION_LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t MISSION_ITEM_NOTIFY_SELECT = 8, MISSION_ITEM_NOTIFY_DOUBLE = 9;
constexpr uint32_t MISSION_ITEM_MSG_DESELECT = 84, MISSION_ITEM_MSG_SELECT = 85;
constexpr float MISSION_BUTTON_MIN_WIDTH = 100, MISSION_FOES_HEIGHT = 160, MISSION_ITEM_HEIGHT = 100;

unsigned IMissionChild(unsigned frame, uint32_t code)
{
    return FrameGetChild(frame, code);
}

// A scrolling view whose page shows a coded text.
unsigned IMissionTextView(unsigned parent, uint32_t code, const uint16_t* coded)
{
    // Both structures live on the stack and are passed by address, so they are good only until
    // this function returns.
    const CtlTextMlCreateParam text = {coded};
    const CtlViewCreate page = {0, CtlTextMlProc, (uintptr_t)&text};
    const unsigned view = FrameCreate(parent, MISSION_VIEW_STYLES, code, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
    return view;
}

void IMissionSetViewText(unsigned view, const uint16_t* coded)
{
    // The text belongs to the view's page and not to the view itself, so without a view or a page
    // there is nothing to set.
    if (const unsigned page = view ? CtlViewGetPageFrame(view) : 0)
        CtlTextMlSetCodedText(page, coded);
}

void IMissionNoMouse(unsigned frame)
{
    // Takes a child out of mouse handling, so that clicks and hovering over it reach the list
    // entry beneath, which handles them for its whole area.
    if (frame)
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
}

// ---- List entry -------------------------------------------------------------------------------

class CMissionListItem : public CtlInstance<CMissionListItem>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const uint32_t mission = (uint32_t)createParam;
        // These texts stay for the random entry, for a number at or above MISSIONS and for a
        // mission without client data.
        uint32_t nameText = MISSION_TEXT_RANDOM_NAME, descriptionText = MISSION_TEXT_RANDOM_DESCRIPTION;
        if (mission != GM_SELECT_MISSION_RANDOM)
            if (const ConstMissionClientData* data = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr)
                nameText = data->name, descriptionText = data->description;
        const unsigned highlight =
            FrameCreate(m_frameId, 0, GM_MISSION_ITEM_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // Puts the highlight behind its siblings, as it covers the whole entry and would otherwise
        // lie over the text and picture.
        FrameSetDepth(highlight, -1);
        const unsigned view = IMissionTextView(m_frameId, GM_MISSION_ITEM_CHILD_DESCRIPTION, TextEncodeString(descriptionText));
        const unsigned name =
            FrameCreate(m_frameId, MISSION_TEXT_STYLES, GM_MISSION_ITEM_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, MISSION_NAME_TEXT_STYLE);
        CtlTextSetCodedText(name, TextEncodeString(nameText));
        const unsigned image =
            FrameCreate(m_frameId, MISSION_IMAGE_STYLES, GM_MISSION_ITEM_CHILD_IMAGE, UiCtlMissionImageProc, mission, nullptr);
        for (const unsigned child : {highlight, view, name, image})
            IMissionNoMouse(child);
        // The page is a frame of its own inside the view, so the loop over the direct children
        // does not reach it.
        IMissionNoMouse(CtlViewGetPageFrame(view));
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, MISSION_ITEM_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                if (m.button != FRAME_MOUSE_BUTTON_LEFT)
                    break;
                // The parent may destroy this entry while handling the notice, so the frame number
                // is kept in a local and tested before the second notice.
                const unsigned self = m_frameId;
                // Selection goes first, also on a double click, because the window's confirmation
                // reads the list's selection.
                FrameNotifyParent(self, MISSION_ITEM_NOTIFY_SELECT, 0, 0);
                if (FrameIsValid(self) && (m.flags & FRAME_MOUSE_FLAG_DOUBLE))
                    FrameNotifyParent(self, MISSION_ITEM_NOTIFY_DOUBLE, 0, 0);
                break;
            }
            case FRAME_MSG_MOUSE_HOVER:
                FrameSendMsg(IMissionChild(m_frameId, GM_MISSION_ITEM_CHILD_HIGHLIGHT), GM_SELECTION_MSG_HIGHLIGHT, wparam ? 1 : 0, 0);
                break;
            case MISSION_ITEM_MSG_DESELECT:
            case MISSION_ITEM_MSG_SELECT:
                // A click does not mark the entry by itself; it only notifies the parent, and the
                // mark follows these two messages.
                FrameSendMsg(IMissionChild(m_frameId, GM_MISSION_ITEM_CHILD_HIGHLIGHT), GM_SELECTION_MSG_SELECT,
                             hdr.msgId == MISSION_ITEM_MSG_SELECT ? 1 : 0, 0);
                break;
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

private:
    // The highlight under everything, the picture at the left, the name and the description to
    // its right.
    void Arrange(const FrameMsgLayout& l)
    {
        // The line height e and half of it rounded up, g, are the spacing units: a line height of
        // 15 gives a g of 8.
        const float e = FrameGetTextHeight(m_frameId), g = std::ceil(e / 2);
        FrameSetRect(IMissionChild(m_frameId, GM_MISSION_ITEM_CHILD_HIGHLIGHT), {0, 0}, {l.clientWidth, l.clientHeight});
        float left = 0, top = l.clientHeight, bottom = 0;
        if (const unsigned image = IMissionChild(m_frameId, GM_MISSION_ITEM_CHILD_IMAGE))
        {
            const float w = std::min(FrameMeasure(image, {l.clientWidth, l.clientHeight}).x, l.clientWidth);
            FrameSetRect(image, {0, 0}, {w, l.clientHeight});
            left = w;
        }
        // Example with height 100, e = 16, g = 8 and a name 16 high: the name spans 76 to 92, and
        // the description starts at 60 and may reach down to 16, so it is at most 44 high.
        left += g, top -= g, bottom += e;
        const float width = std::max(l.clientWidth - left, 0.0f);
        if (const unsigned name = IMissionChild(m_frameId, GM_MISSION_ITEM_CHILD_NAME))
        {
            const Vec2 s = FrameMeasureUnbounded(name);
            top -= s.y;
            FrameSetRect(name, {left, top}, {std::min(s.x, width), s.y});
        }
        top -= e;
        if (const unsigned view = IMissionChild(m_frameId, GM_MISSION_ITEM_CHILD_DESCRIPTION))
        {
            // The description takes the height it asks for up to the room left, and 0 when the
            // name has used up the space.
            const float h = std::max(std::min(FrameMeasure(view, {width, 0}).y, top - bottom), 0.0f);
            FrameSetRect(view, {left, top - h}, {width, h});
        }
    }
};

// ---- Foe options ------------------------------------------------------------------------------

class CFoeOptionsPanel : public CtlInstance<CFoeOptionsPanel>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const TArray<GmFoeOption>* options = (const TArray<GmFoeOption>*)createParam;
        // Copied, so the panel does not need the caller's array after its creation.
        if (options)
            m_foeOptions.Append(options->Ptr(), options->Count());
        const unsigned drop = FrameCreate(m_frameId, MISSION_DROP_STYLES, GM_FOE_CHILD_DROP, UiCtlDropListFrameProc, 0, nullptr);
        IMissionTextView(m_frameId, GM_FOE_CHILD_DESCRIPTION, TextEncodeString(MISSION_TEXT_RANDOM_FOE_DESCRIPTION));
        const unsigned label = FrameCreate(m_frameId, MISSION_TEXT_STYLES, GM_FOE_CHILD_LABEL, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(label, TextEncodeString(MISSION_TEXT_LABEL));
        const unsigned mission = FrameCreate(m_frameId, MISSION_TEXT_STYLES, GM_FOE_CHILD_MISSION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(mission, MISSION_NAME_TEXT_STYLE);
        CtlTextSetCodedText(mission, TextEncodeString(MISSION_TEXT_RANDOM_NAME));
        // The random row must be added first: Value and ShowDescription take row 0 as random and
        // row n as option n - 1.
        CtlDropListAddItem(drop, TextEncodeString(MISSION_TEXT_RANDOM_FOE), 0);
        for (const GmFoeOption& option : m_foeOptions)
            CtlDropListAddItem(drop, TextEncodeString(option.nameText), 0);
        FrameSendMsg(drop, 95, 0, 0);
    }

    void OnMeasure(FrameMsgMeasure* msg) { msg->result = {msg->availableWidth, MISSION_FOES_HEIGHT}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case GM_FOE_MSG_VALUE:
                // The value goes out through lparam; the message result is 0 either way.
                if (lparam)
                    *(uint32_t*)lparam = Value();
                *result = 0;
                return true;
            case GM_FOE_MSG_MISSION:
            {
                const uint32_t mission = (uint32_t)wparam;
                // As in the list entries, the random name also stands in for a number out of range
                // or without client data.
                uint32_t text = MISSION_TEXT_RANDOM_NAME;
                if (mission != GM_SELECT_MISSION_RANDOM)
                    if (const ConstMissionClientData* data = mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr)
                        text = data->name;
                CtlTextSetCodedText(IMissionChild(m_frameId, GM_FOE_CHILD_MISSION), TextEncodeString(text));
                *result = 0;
                return true;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // For the drop-down, the notice's wparam is the chosen row.
                if (n.childCode == GM_FOE_CHILD_DROP && n.notifyId == MISSION_NOTIFY_CLICKED)
                    ShowDescription((uint32_t)n.wparam);
                break;
            }
            case FRAME_MSG_LAYOUT: Arrange(*(const FrameMsgLayout*)wparam); break;
            default: break;
        }
        return false;
    }

private:
    // Row 0 draws one of the options at random.
    uint32_t Value() const
    {
        // Without options there is nothing to draw from, and the remainder below would divide by
        // zero.
        if (!m_foeOptions.Count())
            return 0xFFFFFFFF;
        const uint32_t row = CtlDropListGetSelection(IMissionChild(m_frameId, GM_FOE_CHILD_DROP));
        // A row past the options is treated like row 0. With five options, row 3 gives index 2,
        // while a random number of 12 gives index 12 % 5 = 2. The draw is made anew on each call,
        // so asking twice can give two different foes.
        const uint32_t index = row == 0 || row > m_foeOptions.Count() ? RandomUnsigned() % m_foeOptions.Count() : row - 1;
        return m_foeOptions[index].value;
    }

    void ShowDescription(uint32_t row)
    {
        uint32_t text = MISSION_TEXT_RANDOM_FOE_DESCRIPTION;
        // Row 0 and rows past the options keep the random foe's text; row 2 shows option 1.
        if (row > 0 && row <= m_foeOptions.Count())
            text = m_foeOptions[row - 1].descriptionText;
        IMissionSetViewText(IMissionChild(m_frameId, GM_FOE_CHILD_DESCRIPTION), TextEncodeString(text));
    }

    // The mission's name at the top; below it the label and the drop-down on one row; the foe's
    // description under the drop-down, a half line further in.
    void Arrange(const FrameMsgLayout& l)
    {
        // Example with height 160, e = 16, g = 8, texts 16 high and a drop-down 20 high: the
        // mission name spans 128 to 144, the drop-down 100 to 120, the label sits centred beside
        // it from 102, and the description has 8 to 92.
        const float e = FrameGetTextHeight(m_frameId), g = std::ceil(e / 2);
        float left = g, right = l.clientWidth, top = l.clientHeight - e, bottom = g;
        if (const unsigned mission = IMissionChild(m_frameId, GM_FOE_CHILD_MISSION))
        {
            const Vec2 s = FrameMeasureUnbounded(mission);
            top -= s.y;
            FrameSetRect(mission, {left, top}, {std::min(s.x, std::max(right - left, 0.0f)), s.y});
        }
        left += g, top -= g;
        const unsigned drop = IMissionChild(m_frameId, GM_FOE_CHILD_DROP);
        const float d = drop ? FrameMeasureUnbounded(drop).y : 0;
        // In a low panel the row is cut at the bottom margin instead of running out of the panel.
        const float rowBottom = std::max(top - d, bottom);
        if (const unsigned label = IMissionChild(m_frameId, GM_FOE_CHILD_LABEL))
        {
            const Vec2 s = FrameMeasureUnbounded(label);
            FrameSetRect(label, {left, rowBottom + (top - rowBottom - s.y) / 2}, s);
            // Moves the drop-down past the label; without a label it starts at the label's place.
            left += s.x + g;
        }
        if (drop)
            FrameSetRect(drop, {left, rowBottom}, {std::max(right - left, 0.0f), top - rowBottom});
        top = rowBottom;
        left += g, right -= g, top -= g;
        if (const unsigned view = IMissionChild(m_frameId, GM_FOE_CHILD_DESCRIPTION))
        {
            const float w = std::max(right - left, 0.0f);
            const float h = std::max(std::min(FrameMeasure(view, {w, 0}).y, top - bottom), 0.0f);
            FrameSetRect(view, {left, top - h}, {w, h});
        }
    }

    TArray<GmFoeOption> m_foeOptions;
};

// ---- Window -----------------------------------------------------------------------------------

class CSelectMissionWindow : public CGmWindow<CSelectMissionWindow>
{
    // OnNotify and Arrange are private here, and the base template needs access to them to pass on
    // its messages.
    friend class CGmWindow<CSelectMissionWindow>;

public:
    void OnCreate(uintptr_t createParam)
    {
        const GmSelectMissionCreate* create = (const GmSelectMissionCreate*)createParam;
        const GmSelectMissionOffer* offer = create ? create->list : nullptr;
        if (offer)
            for (const uint32_t mission : offer->missions)
            {
                // The random code is refused here because the window adds that entry itself, and
                // because a random pick must end in a real mission.
                if (mission != GM_SELECT_MISSION_RANDOM && mission < MISSIONS)
                    m_missionList.Add(mission);
                else
                    LogMsg(LOG_ERROR, "Mission selection: mission %u dropped from the offer", mission);
            }
        // The order of the tests matters: a list with missions in it proves that offer is not null
        // before its foes are read. A null create parameter or offer ends in the same branch.
        if (!m_missionList.Count() || !offer->foes.Count())
        {
            // No controls are created for such an offer, so neither Confirm nor a random draw can
            // run on an empty list.
            CloseAtNextTick("Mission selection: an offer without missions or foes closes");
            return;
        }
        UiCtlBtnCreate(m_frameId, MISSION_BUTTON_STYLES, GM_SELECT_MISSION_CHILD_CONFIRM, MISSION_TEXT_CONFIRM, nullptr);
        UiCtlBtnCreate(m_frameId, MISSION_BUTTON_STYLES, GM_SELECT_MISSION_CHILD_CANCEL, MISSION_TEXT_CANCEL, nullptr);
        const CtlViewCreate page = {MISSION_LIST_PAGE_STYLES, CtlFrameListSelectProc, 0};
        const unsigned view =
            FrameCreate(m_frameId, MISSION_LIST_STYLES, GM_SELECT_MISSION_CHILD_LIST, UiCtlViewFrameProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
        // The panel copies the options while it is being created, so the offer need not outlive
        // this call.
        FrameCreate(m_frameId, MISSION_FOES_STYLES, GM_SELECT_MISSION_CHILD_FOES, GmFoeOptionsPanelProc, (uintptr_t)&offer->foes,
                    nullptr);
        const unsigned list = List();
        // Each entry's code is its mission number, so the list's selection directly gives the
        // mission, or the random code.
        CtlFrameListCreateItem(list, 0, GM_SELECT_MISSION_RANDOM, GmMissionListItemProc, GM_SELECT_MISSION_RANDOM);
        for (const uint32_t mission : m_missionList)
            CtlFrameListCreateItem(list, 0, mission, GmMissionListItemProc, mission);
    }

private:
    unsigned List() const
    {
        // The entries belong to the view's page, so the list calls go to the page frame; 0 means
        // there is no view.
        const unsigned view = IMissionChild(m_frameId, GM_SELECT_MISSION_CHILD_LIST);
        return view ? CtlViewGetPageFrame(view) : 0;
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == GM_SELECT_MISSION_CHILD_CONFIRM && n.notifyId == MISSION_NOTIFY_CLICKED)
            Confirm();
        else if (n.childCode == GM_SELECT_MISSION_CHILD_CANCEL && n.notifyId == MISSION_NOTIFY_CLICKED)
            FrameDestroy(m_frameId);
        else if (n.childCode == GM_SELECT_MISSION_CHILD_LIST && n.notifyId == MISSION_LIST_NOTIFY_ITEM && n.wparam &&
                 ((const CtlFrameListNotify*)n.wparam)->notifyId == MISSION_ITEM_NOTIFY_DOUBLE)
            Confirm();
        else if (n.childCode == GM_SELECT_MISSION_CHILD_LIST && n.notifyId == MISSION_LIST_NOTIFY_SELECTED)
            FrameSendMsg(IMissionChild(m_frameId, GM_SELECT_MISSION_CHILD_FOES), GM_FOE_MSG_MISSION, n.wparam, 0);
    }

    void Confirm()
    {
        uint32_t code = 0;
        // Nothing is selected when the window opens, so Confirm can come first; the window then
        // stays open.
        if (!CtlFrameListGetSelection(List(), &code))
        {
            LogMsg(LOG_ERROR, "Mission selection: confirmed without a selection");
            return;
        }
        // The foe value stays 0xFFFFFFFF if the panel does not fill it in.
        GmSelectMissionChoice choice = {code, 0xFFFFFFFF};
        // The parent receives a real mission and not the random code. With three missions, a
        // random number of 7 picks index 1.
        if (code == GM_SELECT_MISSION_RANDOM)
            choice.mission = m_missionList[RandomUnsigned() % m_missionList.Count()];
        FrameSendMsg(IMissionChild(m_frameId, GM_SELECT_MISSION_CHILD_FOES), GM_FOE_MSG_VALUE, 0, (uintptr_t)&choice.foeValue);
        const unsigned self = m_frameId;
        // The choice lives on this stack, so the parent must copy what it needs before returning
        // from the notice.
        FrameNotifyParent(self, GM_SELECT_MISSION_NOTIFY_CHOSEN, (uintptr_t)&choice, 0);
        // The parent may already have destroyed the window or begun to, so the saved number is
        // tested before anything else is done with it.
        if (FrameIsValid(self) && !FrameIsDestroying(self))
            FrameDestroy(self);
    }

    // Cancel and then Confirm at the bottom right, the foe panel above them, the list above it.
    void Arrange(const FrameMsgLayout& l)
    {
        float right = l.clientWidth, row = 0;
        // Placed from the right edge inward, so Cancel comes first. In a width of 400, a Cancel of
        // 100 spans 300 to 400 and a Confirm of 130 spans 170 to 300; the taller of the two sets
        // the row's height.
        for (const uint32_t code : {GM_SELECT_MISSION_CHILD_CANCEL, GM_SELECT_MISSION_CHILD_CONFIRM})
            if (const unsigned button = IMissionChild(m_frameId, code))
            {
                const Vec2 s = FrameMeasureUnbounded(button);
                const float w = std::max(s.x, MISSION_BUTTON_MIN_WIDTH);
                right -= w;
                FrameSetRect(button, {right, 0}, {w, s.y});
                row = std::max(row, s.y);
            }
        float bottom = row;
        if (const unsigned foes = IMissionChild(m_frameId, GM_SELECT_MISSION_CHILD_FOES))
        {
            // With a height of 500 and a button row of 24, the foe panel takes its 160 up to 184
            // and the list gets the other 316. In a low window the panel is cut to the room left
            // and the list gets 0.
            const float h = std::min(FrameMeasure(foes, {l.clientWidth, 0}).y, std::max(l.clientHeight - bottom, 0.0f));
            FrameSetRect(foes, {0, bottom}, {l.clientWidth, h});
            bottom += h;
        }
        if (const unsigned list = IMissionChild(m_frameId, GM_SELECT_MISSION_CHILD_LIST))
            FrameSetRect(list, {0, bottom}, {l.clientWidth, std::max(l.clientHeight - bottom, 0.0f)});
    }

    // Holds only numbers below MISSIONS, without the random code, and is not empty once the
    // controls exist.
    TArray<uint32_t> m_missionList;
};

} // namespace

// The create parameter points to a GmSelectMissionCreate, which is read only during creation.
uintptr_t GmSelectMissionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CSelectMissionWindow::FrameProc(hdr, wparam, lparam);
}

// The create parameter points to the array of foe options; with null the panel offers the random
// row alone and its value is 0xFFFFFFFF.
uintptr_t GmFoeOptionsPanelProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CFoeOptionsPanel::FrameProc(hdr, wparam, lparam);
}

// The create parameter is the mission number itself, or GM_SELECT_MISSION_RANDOM.
uintptr_t GmMissionListItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CMissionListItem::FrameProc(hdr, wparam, lparam);
}
