// The observer party panel: the team switch over the selected team's roster.
#include "Vy/Ui/Party/PtObserve.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrTexture.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Party/PtLocal.h"
#include "Vy/Ui/Party/PtRoster.h"
#include "Vy/Ui/Party/PtUtil.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Shows one observed team's roster below a bar of team buttons. The switch creates a button per
// usable team token and holds the selected party; the panel keeps no copy and asks for it whenever
// ShowTeam rebuilds the roster view. A checked button notifies the switch, which selects the party
// and notifies the panel, which rebuilds and then tells its own parent. Team buttons draw a
// material made from the team's colour and emblem, with image lists shared by the whole button
// class. A team button's child code is its party id plus one, and several methods convert between
// the two.
constexpr uint32_t OBSERVE_SWITCH_STYLES = 0x300, OBSERVE_VIEW_STYLES = 0x20300,
                   OBSERVE_PAGE_STYLES = 0x300;
constexpr uint32_t OBSERVE_TEAM_BUTTON_STYLES = 0x10A0000, OBSERVE_WINDOW_BUTTON_STYLES = 0x2000000;
// Stands in wherever the party client answers colour 0 for a team.
constexpr uint32_t OBSERVE_NEUTRAL_TEAM_COLOUR = 7;
// The first is the size a button reports when measured; the switch places its buttons by
// PT_OBSERVE_BUTTON instead.
constexpr float OBSERVE_BUTTON_MEASURE = 32, OBSERVE_CONTENT_INSET = 2;
// Bit positions in the paint message's layer mask: the highlight, layer 8, is drawn when bit 0x100
// is set.
constexpr unsigned OBSERVE_LAYER_FACE = 0, OBSERVE_LAYER_FRAME = 1, OBSERVE_LAYER_HIGHLIGHT = 8;
// Indices into the shared button image list, whose creation asks for exactly these six images.
constexpr unsigned OBSERVE_IMAGE_REST = 0, OBSERVE_IMAGE_ON = 1, OBSERVE_IMAGE_PUSHED = 2,
                   OBSERVE_IMAGE_HOVER = 3, OBSERVE_IMAGE_WINDOW = 4, OBSERVE_IMAGE_WINDOW_ON = 5;
// A team's look: modifiable textures, the plate (a red, the hue the colour rows turn from, light
// enough that the neutral row's grey is not black) a little darker than its row and the emblem
// brighter, with its two largest levels left off.
constexpr uint32_t OBSERVE_TEXTURE_FLAGS = 0x50, OBSERVE_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t OBSERVE_TEAM_PLATE = 0xFFFF6060;
// Added to the brightness of the team's colour row: a row at 0.1 gives a plate at -0.2 and an
// emblem at 0.7.
constexpr float OBSERVE_PLATE_BRIGHTNESS = -0.3f, OBSERVE_EMBLEM_BRIGHTNESS = 0.6f;
constexpr unsigned OBSERVE_EMBLEM_LEVELS_DROPPED = 2;
constexpr uint32_t OBSERVE_TIP_STYLES = 0x9, OBSERVE_TEXT_OPEN_WINDOW = 1234;

// The switch's walk: each child's top-left (x, row) for a width, and the size it measures. The
// last child is the open-window button. Laying out, the gap before that button is the wide one;
// measuring, the gap after it.
struct IObserveSwitchWalk
{
    // One entry per child in creation order, row 0 being the top row.
    std::vector<std::pair<float, unsigned>> places;
    Vec2 size;
};

// Suppose a button of 32, a gap of 4 and a wide gap of 12. Laying out two teams and the window
// button puts them at x 0, 36 and 80. With a width of 100 the third would end at 112, so it moves
// to x 0 of row 1 and the height becomes one button plus one PT_OBSERVE_ROW.
IObserveSwitchWalk IObserveWalk(unsigned children, float width, bool measure)
{
    IObserveSwitchWalk walk;
    float x = 0, widest = 0;
    unsigned row = 0;
    for (unsigned at = 0; at < children; ++at)
    {
        walk.places.push_back({x, row});
        const bool wide = measure ? at + 1 == children : at + 2 == children;
        x += PT_OBSERVE_BUTTON + (wide ? PT_OBSERVE_WINDOW_GAP : PT_OBSERVE_GAP);
        widest = std::max(widest, x + PT_OBSERVE_BUTTON);
        // Wraps when the next button would pass the right edge. The second test keeps the last
        // child from opening an empty row behind it.
        if (x > width - PT_OBSERVE_BUTTON && at + 1 < children)
        {
            x = 0;
            ++row;
        }
    }
    // Without children one row is still counted, so the height doesn't fall below one button.
    const unsigned rows = walk.places.empty() ? 1 : walk.places.back().second + 1;
    walk.size = {widest, PT_OBSERVE_BUTTON + PT_OBSERVE_ROW * (float)(rows - 1)};
    return walk;
}

// ---- Team button ------------------------------------------------------------------------------

HFrameImageList s_btnImageList;
// Like the list above, shared by all buttons of the class: created at class init and closed at
// class shutdown.
HFrameImageList s_highlightImageList;

// One per button, allocated on the create message, reached through *hdr.param and deleted on
// destroy.
struct IObserveButton
{
    // Owned here: closed when another team is set and when the button goes.
    HGrMaterial material; // the team's look; none for the open-window button
};

// The state is asked from the control each time, not stored here, so drawing and insets follow it
// without bookkeeping.
bool IObserveOn(unsigned frameId)
{
    return CtlGetMsg86(frameId) != 0;
}

bool IObservePushed(unsigned frameId)
{
    return CtlGetMsg87(frameId) != 0;
}

// The frame image of a team button: on, else pushed (buttons that act on release), else under
// the mouse, else at rest.
unsigned IObserveFrameImage(const FrameMsgHdr& hdr)
{
    if (IObserveOn(hdr.frameId))
        return OBSERVE_IMAGE_ON;
    const bool hover = FrameIsUnderMouse(hdr.frameId);
    if (!(hdr.styles & CTLBTN_STYLE_ON_PRESS) && IObservePushed(hdr.frameId))
        return OBSERVE_IMAGE_PUSHED;
    return hover ? OBSERVE_IMAGE_HOVER : OBSERVE_IMAGE_REST;
}

// Draws just the layers named in the mask. A team button has a face and a frame around it; the
// window button has a single face image that also carries its on state. Both get the highlight
// under the mouse.
void IObservePaint(const FrameMsgHdr& hdr, const IObserveButton& button, const FrameMsgContent& paint)
{
    const bool team = FrameGetChildCode(hdr.frameId) != PT_OBSERVE_SWITCH_CHILD_WINDOW;
    const bool on = IObserveOn(hdr.frameId);
    // The offset is applied once here, so face, frame and highlight of an on button move together.
    Rect r = paint.outer;
    if (on)
        r = {r.x0 + UI_BTN_PRESSED_OFFSET.x, r.y0 + UI_BTN_PRESSED_OFFSET.y,
             r.x1 + UI_BTN_PRESSED_OFFSET.x, r.y1 + UI_BTN_PRESSED_OFFSET.y};
    if (paint.layers & (1u << OBSERVE_LAYER_FACE))
    {
        if (!team)
            UiAddImage(hdr.frameId, r, s_btnImageList, on ? OBSERVE_IMAGE_WINDOW_ON : OBSERVE_IMAGE_WINDOW,
                       OBSERVE_LAYER_FACE);
        else if (button.material)
        {
            uint32_t argb = 0;
            // The child code is the party id plus one: the button with code 5 asks for the colour
            // of party 4.
            const uint32_t colour = PtWorldGet().teamColor(FrameGetChildCode(hdr.frameId) - 1);
            ConstColorGetArgb(&argb, colour ? colour : OBSERVE_NEUTRAL_TEAM_COLOUR);
            UiAddMaterialQuad(hdr.frameId, r, button.material, argb, OBSERVE_LAYER_FACE);
        }
    }
    if (team && (paint.layers & (1u << OBSERVE_LAYER_FRAME)))
        UiAddImage(hdr.frameId, r, s_btnImageList, IObserveFrameImage(hdr), OBSERVE_LAYER_FRAME);
    if ((paint.layers & (1u << OBSERVE_LAYER_HIGHLIGHT)) && FrameIsUnderMouse(hdr.frameId))
        UiAddImage(hdr.frameId, r, s_highlightImageList, 0, OBSERVE_LAYER_HIGHLIGHT);
}

// Returns a texture the caller has to close, or an empty handle when the emblem has no picture;
// the team then shows its plate alone.
HGrTexture IObserveEmblem(const uint32_t* tabardWords, const ConstDyeRecord& row)
{
    CompositeTabard tabard;
    // Copied bytewise into the struct, so the words must cover at least sizeof(CompositeTabard).
    memcpy(&tabard, tabardWords, sizeof(tabard));
    const uint32_t fileId = ConstGuildGetEmblem(tabard.emblem);
    if (!fileId)
    {
        LogMsg(LOG_ERROR, "Party observer: emblem %u has no picture", tabard.emblem);
        return HGrTexture();
    }
    char16_t path[16];
    FileMakeArchivePath(fileId, path);
    const HGrTexture emblem = GrTextureCreateFromFile(path, OBSERVE_TEXTURE_FLAGS);
    // Done before unpacking and adjusting, so those steps don't spend work on levels that are
    // dropped. A picture with a 128 top level goes on from 32.
    for (unsigned level = 0; level < OBSERVE_EMBLEM_LEVELS_DROPPED; ++level)
        GrTextureRemoveLevel(emblem, 1);
    GrTextureUnpack(emblem, 1);
    GrTextureAdjust(emblem, row.brightness + OBSERVE_EMBLEM_BRIGHTNESS, row.contrast, row.hue, row.saturation,
                    row.lightness);
    return emblem;
}

// Builds on CtlBtnProc, named as the base at class creation. Cases that return handle the message
// alone; those that break let FrameDefProc see it too.
uintptr_t IObserveButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_INIT:
            // Both lists must be empty here: a second init without a shutdown between would lose
            // the handles.
            ASSERT_TEXT(!s_btnImageList, "!s_btnImageList");
            // Cells of 32 x 32 in a sheet of 128 x 64 give room for eight, of which six are used.
            s_btnImageList = UiImageListCreate(PT_ART_OBSERVE_BUTTONS, 0, UI_ART_OP, 18, {32, 32}, {128, 64}, 6);
            ASSERT_TEXT(!s_highlightImageList, "!s_highlightImageList");
            s_highlightImageList = UiImageListCreate(PT_ART_OBSERVE_HIGHLIGHT, 0, UI_ART_OP, 18, {32, 32}, {32, 32}, 1);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            HandleCloseSafe(s_btnImageList);
            HandleCloseSafe(s_highlightImageList);
            // Emptied after closing, so a later class init passes its asserts.
            s_btnImageList = s_highlightImageList = HFrameImageList();
            return 0;
        case FRAME_MSG_CREATE:
        {
            // The object is stored before FrameDefProc runs, so a message arriving during the
            // base's creation already finds it.
            ASSERT_TEXT(hdr.param && !*hdr.param, "!obj");
            *hdr.param = (uintptr_t) new IObserveButton;
            return FrameDefProc(hdr, wparam, lparam);
        }
        case FRAME_MSG_DESTROY:
        {
            IObserveButton* button = (IObserveButton*)*hdr.param;
            // The material can still be empty if no team was ever set, as with the window button.
            HandleCloseSafe(button->material);
            delete button;
            *hdr.param = 0;
            // Leaves the switch, so the base still gets its own destroy message.
            break;
        }
        case PT_OBSERVE_BUTTON_MSG_TEAM:
        {
            // The old look is closed before the new one takes its place, so a button can be given
            // another team at any time.
            IObserveButton* button = (IObserveButton*)*hdr.param;
            HandleCloseSafe(button->material);
            button->material = PtObserveTeamMaterial((uint32_t)wparam);
            // What was drawn with the old material is discarded, so the button is painted again.
            FrameClearContent(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_ELEMENT:
            // The face and the indicator are this button's own drawing.
            return 0;
        case FRAME_MSG_PAINT:
            IObservePaint(hdr, *(const IObserveButton*)*hdr.param, *(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_GET_INSETS:
        {
            // The window button has no frame to keep clear of and takes the base's insets.
            if (FrameGetChildCode(hdr.frameId) == PT_OBSERVE_SWITCH_CHILD_WINDOW)
                break;
            Rect insets = {OBSERVE_CONTENT_INSET, OBSERVE_CONTENT_INSET, OBSERVE_CONTENT_INSET,
                           OBSERVE_CONTENT_INSET};
            // Insets of 2 all round become 3, 1, 1, 3. The sums stay 4, so the content keeps its
            // size and moves one to the right and, as y counts up, one down.
            if (IObserveOn(hdr.frameId) || IObservePushed(hdr.frameId))
                insets = {insets.x0 + 1, insets.y0 - 1, insets.x1 - 1, insets.y1 + 1};
            *(Rect*)lparam = insets;
            return 0;
        }
        case FRAME_MSG_MEASURE:
            // The base measures first and its result is then overwritten, so the size doesn't
            // depend on any label.
            FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {OBSERVE_BUTTON_MEASURE, OBSERVE_BUTTON_MEASURE};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// ---- Team switch ------------------------------------------------------------------------------

class CPtObserveSwitch : public CtlInstance<CPtObserveSwitch>
{
public:
    // Creates the team buttons in token order and the window button last, because IObserveWalk
    // sets the last child apart.
    void OnCreate(uintptr_t)
    {
        const PtWorld& w = PtWorldGet();
        TArray<uint32_t> tokens;
        w.teamTokens(&tokens);
        for (const uint32_t token : tokens)
        {
            const uint32_t party = w.teamParty(token);
            // Child codes have to be unique, so a token without a party or with one already listed
            // is logged and skipped.
            if (!party || FrameGetChild(m_frameId, party + 1))
            {
                LogMsg(LOG_ERROR, "Party observer: team token %u names no new party", token);
                continue;
            }
            const unsigned button = FrameCreate(m_frameId, OBSERVE_TEAM_BUTTON_STYLES, party + 1,
                                                PtObserveButtonProc, 0, nullptr);
            // Sent after creation because the handler stores the material in the object that the
            // create message allocates.
            FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_TEAM, party, 0);
            UiTipSetText(button, OBSERVE_TIP_STYLES, PtTeamDisplayName(party));
            m_order.push_back(party + 1);
            // The first usable team becomes the selection. This has to wait for its button, as
            // Select does nothing without one, and it sends no notification: the panel asks for
            // itself.
            if (!m_selected)
                Select(party);
        }
        const unsigned window =
            FrameCreate(m_frameId, OBSERVE_WINDOW_BUTTON_STYLES, PT_OBSERVE_SWITCH_CHILD_WINDOW,
                        PtObserveButtonProc, 0, nullptr);
        UiTipSetText(window, OBSERVE_TIP_STYLES, TextEncodeString(OBSERVE_TEXT_OPEN_WINDOW));
        m_order.push_back(PT_OBSERVE_SWITCH_CHILD_WINDOW);
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        m->result = IObserveWalk((unsigned)m_order.size(), m->availableWidth, true).size;
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_OBSERVE_SWITCH_MSG_SELECTED:
                // Answers 0 when no team could be listed.
                ASSERT_TEXT(wparam, "partyId");
                *(uint32_t*)wparam = m_selected;
                return false;
            case PT_OBSERVE_SWITCH_MSG_SELECT:
                // Reads only the party from the request; the rectangle in it plays no part here.
                if (wparam)
                    Select(((const PtObserveRequest*)wparam)->party);
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                // Run with the layout variant of the gaps. Its places line up with m_order index
                // by index.
                const IObserveSwitchWalk walk =
                    IObserveWalk((unsigned)m_order.size(), l.clientWidth, false);
                for (size_t at = 0; at < m_order.size(); ++at)
                {
                    const auto [x, row] = walk.places[at];
                    // Rows count down from the top edge. With a height of 80, a button of 32 and a
                    // row step of 36, row 0 lies at y 48 and row 1 at y 12.
                    FrameSetRect(
                        FrameGetChild(m_frameId, m_order[at]),
                        {x, l.clientHeight - PT_OBSERVE_BUTTON - PT_OBSERVE_ROW * (float)row},
                        {PT_OBSERVE_BUTTON, PT_OBSERVE_BUTTON});
                }
                return false;
            }
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                // Sorted out first, so the window button's code isn't turned into a party id
                // below.
                if (n.childCode == PT_OBSERVE_SWITCH_CHILD_WINDOW)
                {
                    if (n.notifyId == CTLBTN_NOTIFY_CLICK)
                        RequestWindow();
                }
                else if (n.notifyId == CTLBTN_NOTIFY_CHECKED)
                {
                    // Selects before notifying, because the panel answers the notification by
                    // asking this switch for its selected party.
                    Select(n.childCode - 1);
                    FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_TEAM, n.childCode - 1, 0);
                }
                return false;
            }
            default:
                return false;
        }
    }

private:
    // Does nothing for party 0, a party without a button or the one already selected. It doesn't
    // notify the parent, so a caller that wants the panel to follow has to see to that.
    void Select(uint32_t party)
    {
        const unsigned button = FrameGetChild(m_frameId, party + 1);
        if (!party || !button || party == m_selected)
            return;
        // There is no old button on the first selection, when m_selected is still 0.
        if (const unsigned old = m_selected ? FrameGetChild(m_frameId, m_selected + 1) : 0)
        {
            FrameSendMsg(old, CTLBTN_MSG_SET_CHECKED, 0, 0);
            FrameSetDepth(old, 0);
        }
        FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, 1, 0);
        FrameSetDepth(button, 1);
        // Set last, because the code above needs the previous party to find the button to release.
        m_selected = party;
    }

    void RequestWindow()
    {
        const Rect r = FrameGetOuterRect(FrameGetChild(m_frameId, PT_OBSERVE_SWITCH_CHILD_WINDOW));
        // Carries the button's outer rectangle, with y1 placed ahead of y0, and the selected
        // party. It is a local, so a receiver that needs it after the notification has to copy it.
        const PtObserveRequest request = {r.x0, r.y1, r.x1, r.y0, m_selected};
        FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_WINDOW, (uintptr_t)&request, 0);
    }

    // Party id, not child code; 0 until a team is selected.
    uint32_t m_selected = 0;
    std::vector<uint32_t> m_order; // child codes in creation order
};

// ---- Panel ------------------------------------------------------------------------------------

class CPtObserve : public CtlInstance<CPtObserve>
{
public:
    // The switch comes first: its own creation selects the first team, which ShowTeam then asks
    // for. Without a team no view is made, so other methods test for the view.
    void OnCreate(uintptr_t)
    {
        FrameCreate(m_frameId, OBSERVE_SWITCH_STYLES, PT_OBSERVE_CHILD_SWITCH, PtObserveSwitchProc,
                    0, nullptr);
        ShowTeam();
    }

    void OnMeasure(FrameMsgMeasure* m)
    {
        const Vec2 bar =
            FrameMeasure(FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH), {m->availableWidth, 0});
        const unsigned view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW);
        const float roster = view ? FrameMeasure(view, {m->availableWidth, 0}).y : 0;
        // The gap is counted even without a view. A bar of 32, a gap of 4 and a roster of 200
        // would give 236.
        m->result = {m->availableWidth, bar.y + PT_OBSERVE_PANEL_GAP + roster};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case PT_OBSERVE_MSG_LIST_HEIGHT:
                // A null wparam is ignored; without a view the caller gets 0.
                if (wparam)
                {
                    const unsigned view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW);
                    *(float*)wparam = view ? FrameMeasure(view, {0, 0}).y : 0;
                }
                return false;
            case PT_OBSERVE_MSG_SHOW:
                if (wparam)
                {
                    // The switch changes its selection silently, so ShowTeam is called directly.
                    // If the switch doesn't know the party, its selection stays and the roster is
                    // rebuilt for that same team.
                    FrameSendMsg(FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH),
                                 PT_OBSERVE_SWITCH_MSG_SELECT, wparam, 0);
                    ShowTeam();
                }
                return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                const unsigned bar = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH);
                // Measured at the real width because the number of button rows, and so the height,
                // depends on it. The bar takes the top and the roster what remains.
                const float h = FrameMeasure(bar, {l.clientWidth, 0}).y;
                FrameSetRect(bar, {0, l.clientHeight - h}, {l.clientWidth, h});
                FrameSetRect(
                    FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW), {0, 0},
                    {l.clientWidth, std::max(l.clientHeight - h - PT_OBSERVE_PANEL_GAP, 0.0f)});
                return false;
            }
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                return false;
            default:
                return false;
        }
    }

private:
    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode == PT_OBSERVE_CHILD_SWITCH)
        {
            // The party in the notification isn't read; ShowTeam asks the switch, which has
            // already changed its selection.
            if (n.notifyId == PT_OBSERVE_NOTIFY_TEAM)
                ShowTeam();
            else if (n.notifyId == PT_OBSERVE_NOTIFY_WINDOW)
                FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_WINDOW, n.wparam, 0);
            return;
        }
        // Past this point only the view's content-size report is left.
        if (n.childCode != PT_OBSERVE_CHILD_VIEW || n.notifyId != CTL_VIEW_NOTIFY_CONTENT_SIZE)
            return;
        const unsigned view = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW);
        uint32_t dirty = 0;
        // The roster is the page inside the view, so the request goes to that page. With dirty
        // still 0 the size report is kept from the parent.
        FrameSendMsg(CtlViewGetPageFrame(view), PT_ROSTER_MSG_DIRTY, (uintptr_t)&dirty, 0);
        if (dirty)
            FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_CHANGED, 0, 0);
    }

    // A new roster view for the switch's team.
    void ShowTeam()
    {
        uint32_t party = 0;
        FrameSendMsg(FrameGetChild(m_frameId, PT_OBSERVE_CHILD_SWITCH),
                     PT_OBSERVE_SWITCH_MSG_SELECTED, (uintptr_t)&party, 0);
        // Leaves before anything is destroyed, so an existing view stays.
        if (!party)
        {
            LogMsg(LOG_ERROR, "Party observer: the match has no team to show");
            return;
        }
        // The old view goes first because the new one takes the same child code.
        if (const unsigned old = FrameGetChild(m_frameId, PT_OBSERVE_CHILD_VIEW))
            FrameDestroy(old);
        const CtlViewCreate page = {OBSERVE_PAGE_STYLES, PtRosterProc, party};
        FrameCreate(m_frameId, OBSERVE_VIEW_STYLES, PT_OBSERVE_CHILD_VIEW, UiCtlViewFrameProc,
                    (uintptr_t)&page, nullptr);
        FrameRequestLayout(m_frameId);
        // Sent last, so a parent that measures the panel in response finds the new view.
        FrameNotifyParent(m_frameId, PT_OBSERVE_NOTIFY_TEAM, party, 0);
    }
};

} // namespace

// Gives the bar's size without a frame. The extra one is the window button, which the switch
// appends to the teams.
Vec2 PtObserveSwitchMeasure(unsigned teams, float width)
{
    return IObserveWalk(teams + 1, width, true).size;
}

// Builds a team's look from a plate and, where there is one, the emblem over it. The caller owns
// the returned material and has to close it.
HGrMaterial PtObserveTeamMaterial(uint32_t party)
{
    const PtWorld& w = PtWorldGet();
    const uint32_t colour = w.teamColor(party);
    const ConstDyeRecord& row = *ConstColorGetInfo(colour ? colour : OBSERVE_NEUTRAL_TEAM_COLOUR);
    HGrTexture textures[2];
    unsigned count = 0;
    textures[count] = GrTextureCreateSolidColorEx(&OBSERVE_TEAM_PLATE, OBSERVE_TEXTURE_FLAGS);
    // Adjusts the plate at index 0 and moves count on to 1, where the emblem goes if the team has
    // one.
    GrTextureAdjust(textures[count++], row.brightness + OBSERVE_PLATE_BRIGHTNESS, row.contrast, row.hue,
                    row.saturation, row.lightness);
    if (const uint32_t* tabard = w.teamEmblem(party))
        if (const HGrTexture emblem = IObserveEmblem(tabard, row))
            textures[count++] = emblem;
    // The plate is loaded and the emblem blended over it. Without an emblem count is 1, so the
    // material is told of the plate alone.
    const int32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_BLEND};
    const HGrMaterial material =
        GrMaterialCreate(count, textures, ops, nullptr, nullptr, nullptr, OBSERVE_MATERIAL_FLAGS, 0);
    // Gives up this function's own texture handles once the material has been made from them.
    for (unsigned at = 0; at < count; ++at)
        HandleClose(textures[at]);
    return material;
}

uintptr_t PtObserveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObserve::FrameProc(hdr, wparam, lparam);
}

uintptr_t PtObserveSwitchProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CPtObserveSwitch::FrameProc(hdr, wparam, lparam);
}

// The entry the switch creates its buttons with, for the teams and the window button alike.
uintptr_t PtObserveButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return IObserveButtonProc(hdr, wparam, lparam);
}
