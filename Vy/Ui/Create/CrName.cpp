// The name step's panels: the name entry and the mode options, and the camera help beside them.
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/UiStart.h"
#include "Vy/Ui/UiDraw.h"
#include "Base/Rtl/Handle.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/Controls/UiNameCreator.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrLocal.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/UiCtlInstance.h"

#include <algorithm>

namespace
{

constexpr uint32_t CR_NAME_SOUND = 175334;

} // namespace

namespace
{

constexpr uint32_t NAME_LABEL_TEXT = 359;
constexpr float NAME_GAP = 4;
constexpr uint32_t HELP_PICTURE_ART = 175120; // 64 x 128
constexpr Vec2 HELP_PICTURE_SIZE = {64, 128};
constexpr uint32_t HELP_PICTURE_FLAGS = GR_TEXTURE_NO_MIPMAP;
constexpr uint32_t NAME_STYLES = 0x300;
constexpr float MODE_GAP = 4;
constexpr uint32_t MODE_ICON_CHILD = 0;

// Holds no copy of the name: child 1 has it, and this panel passes requests on to that child and
// reports the name's validity to the context. Child 0 is the label.
class CCrName : public UiCtlInstance
{
public:
    // Adds the dialog class itself, so the creation frame's check after building the panel finds
    // it and does not add it a second time.
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        // A dialog of its own: the entry is enabled and disabled with the panel.
        FrameAddClass(m_frameId, CtlDefDlgProc, 0);
        // The ids 0 for the label and 1 for the entry are what the message, notify and layout
        // methods look the children up by.
        const unsigned label = FrameCreate(m_frameId, NAME_STYLES, 0, UiCtlTextFrameProc, 0, nullptr);
        CtlTextSetCodedText(label, TextEncodeString(NAME_LABEL_TEXT));
        FrameSetTextStyle(label, 7);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, CR_LABEL_COLOR, 0);
        const unsigned entry = FrameCreate(m_frameId, NAME_STYLES, 1, UiNameCreatorFrameProc, 0, nullptr);
        FrameSetFocus(entry);
    }

    // Both messages count as handled even without an entry. The get request then returns 0 and
    // leaves the caller's buffer as it was, which is why the creation frame clears its buffer
    // first.
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        const unsigned entry = FrameGetChild(m_frameId, 1);
        switch (hdr.msgId)
        {
            case CR_NAME_MSG_GET:
                // Capacity and buffer pass through unchanged, so the entry writes straight into
                // the caller's memory.
                if (entry)
                    *result = FrameSendMsg(entry, UI_NAME_MSG_GET_NAME, wparam, lparam);
                return true;
            case CR_NAME_MSG_RELEASE_FOCUS:
                if (entry)
                    FrameSendMsg(entry, UI_NAME_MSG_RELEASE_FOCUS, 0, 0);
                return true;
            default:
                return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Notifications of the label, and other kinds from the entry, say nothing about the name.
        if (n.childCode != 1 || n.notifyId != FRAME_NOTIFY_EX)
            return;
        // Each change of the name clicks.
        CrPlaySound(CR_NAME_SOUND);
        // Starts at 0, so a query left unanswered counts as an invalid name.
        uint32_t valid = 0;
        FrameSendMsg(FrameGetChild(m_frameId, 1), UI_NAME_MSG_IS_VALID, 0, (uintptr_t)&valid);
        CrContextSetNameValid(m_context, valid != 0);
    }

    // As wide as the wider child and as high as both with the gap: a label of 80 x 16 over an
    // entry of 120 x 24 gives 120 x 44. A missing child counts as 0 x 0, but the gap stays.
    void OnFrameMeasure(FrameMsgMeasure* measure) override
    {
        const Vec2 available = {measure->availableWidth, measure->availableHeight};
        Vec2 label = {}, entry = {};
        if (const unsigned child = FrameGetChild(m_frameId, 0))
            label = FrameMeasure(child, available);
        if (const unsigned child = FrameGetChild(m_frameId, 1))
            entry = FrameMeasure(child, available);
        measure->result = Vec2{label.x > entry.x ? label.x : entry.x, label.y + NAME_GAP + entry.y};
    }

    // The label along the top, the entry under it in the rest (the name entry does not measure
    // itself, so it takes the room rather than a measured height).
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        // Rectangles start at their lower edge, with y growing upwards. For a height of 100 and a
        // label 16 high, the label starts at 84 and the entry fills 0 to 80, which leaves the gap
        // of 4 between them.
        const float width = layout.clientWidth, height = layout.clientHeight;
        const unsigned label = FrameGetChild(m_frameId, 0), entry = FrameGetChild(m_frameId, 1);
        const Vec2 labelSize = label ? FrameMeasure(label, Vec2{width, height}) : Vec2{};
        if (label)
            FrameSetRect(label, Vec2{0, height - labelSize.y}, Vec2{width, labelSize.y});
        // The maximum keeps the entry's height from going negative in a panel too low for the
        // label and the gap.
        if (entry)
            FrameSetRect(entry, Vec2{0, 0}, Vec2{width, std::max(0.0f, height - labelSize.y - NAME_GAP)});
    }

private:
    CrContext* m_context = nullptr;
};

// One mode option: its texts, the value given to the icon control, and the context flag its
// checkbox stands for.
struct ModeRow
{
    uint32_t label;
    uint32_t icon;
    uint32_t tooltip;
    uint32_t flag;
    // Build adds CTLBTN_STYLE_CHECKBOX to this value, so a row with 0 is a checkbox as well.
    uint32_t styles;
};
// The index is also the button's child code, by which OnFrameNotify finds the flag to change.
const ModeRow s_modes[2] = {
    {79790, 0, 79791, CR_FLAG_MODE_A, 0},
    {79792, 3, 79793, CR_FLAG_MODE_B, CTLBTN_STYLE_CHECKBOX},
};

// The context's flags are the state and the checkboxes only mirror them. A change of chapter or
// flags from elsewhere throws the buttons away and builds them again; a click goes the other way,
// into the context.
class CCrModes : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_context = CrPanelContext(createParam);
        // The chapter matters because it decides whether the second button exists.
        FrameRegisterMsg(m_frameId, CR_MSG_CHAPTER);
        FrameRegisterMsg(m_frameId, CR_MSG_FLAGS);
        Build();
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId != CR_MSG_CHAPTER && hdr.msgId != CR_MSG_FLAGS)
            return false;
        // A flag message caused by this panel's own click is swallowed: rebuilding would destroy
        // the button whose notification is still being handled. Chapter messages rebuild
        // regardless.
        if (hdr.msgId == CR_MSG_FLAGS && m_updating)
            return true;
        Build();
        // The number of buttons may have changed, so the parent is asked for a new layout too.
        FrameRequestLayout(m_frameId);
        if (const unsigned parent = FrameGetParent(m_frameId))
            FrameRequestLayout(parent);
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The first test also guards the index into s_modes. The notification after
        // CTLBTN_NOTIFY_CHECKED is taken as unchecked.
        if (n.childCode > 1 || (n.notifyId != CTLBTN_NOTIFY_CHECKED && n.notifyId != CTLBTN_NOTIFY_CHECKED + 1))
            return;
        // Covers exactly the context call, so flag messages that arrive while it runs are
        // recognised as the panel's own.
        m_updating = true;
        if (n.notifyId == CTLBTN_NOTIFY_CHECKED)
            CrContextSetFlags(m_context, s_modes[n.childCode].flag);
        else
            CrContextClearFlags(m_context, s_modes[n.childCode].flag);
        m_updating = false;
    }

    // Stacks the buttons from the top down. At a height of 60 with buttons 20 high, the first
    // starts at 40 and the second at 16, after the gap of 4. The icon is held inside the row: at
    // width 200, a button measuring 190 x 20 would put it at 194, so it goes to 180.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        const float width = layout.clientWidth;
        float y = layout.clientHeight;
        for (uint32_t code = 0; code < 2; ++code)
        {
            const unsigned button = FrameGetChild(m_frameId, code);
            // A button that was not built takes no room and no gap.
            if (!button)
                continue;
            const Vec2 size = FrameMeasure(button, Vec2{width, y});
            y -= size.y;
            FrameSetRect(button, Vec2{0, y}, Vec2{width, size.y});
            // The icon, a square of the button's height, right after the label.
            if (const unsigned icon = FrameGetChild(button, MODE_ICON_CHILD))
                FrameSetRect(icon, Vec2{std::min(size.x + MODE_GAP, std::max(0.0f, width - size.y)), 0},
                             Vec2{size.y, size.y});
            y -= MODE_GAP;
        }
    }

private:
    // The buttons whose condition holds, each showing its context flag.
    void Build()
    {
        // Starting from nothing makes Build repeatable and frees the child codes for the new
        // buttons. In PvP the panel then stays empty.
        FrameDestroyChildren(m_frameId);
        if (CrContextIsPvp(m_context))
            return;
        for (uint32_t code = 0; code < 2; ++code)
        {
            // The second mode is offered in chapter 1 only; elsewhere child 1 does not exist,
            // which the layout allows for.
            if (code == 1 && CrContextGetChapter(m_context) != 1)
                continue;
            const ModeRow& row = s_modes[code];
            const CtlBtnCreateParam param = {TextEncodeString(row.label)};
            const unsigned button = FrameCreate(m_frameId, row.styles | CTLBTN_STYLE_CHECKBOX, code,
                                                UiCtlBtnFrameProc, (uintptr_t)&param, nullptr);
            // Reading the flag back from the context carries the check mark over a rebuild.
            FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, CrContextTestFlags(m_context, row.flag), 0);
            // The mode's icon beside the label, which leaves the clicks to the button, and the
            // mode's tooltip on the button.
            const unsigned icon = FrameCreate(button, 0, MODE_ICON_CHILD, UiCtlModeIconFrameProc, row.icon, u"ModeIcon");
            FrameSetMouseFlags(icon, 0, FRAME_MOUSE_ALL);
            UiTipSetText(button, 0, TextEncodeString(row.tooltip));
        }
    }

    CrContext* m_context = nullptr;
    bool m_updating = false;
};

// Fixed content that depends on nothing in the context, so the create parameter is not looked at
// and no messages are registered.
class CCrCameraHelp : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned text = FrameCreate(m_frameId, 0, 0, UiCtlTextFrameProc, 0, u"TxtHelp");
        CtlTextSetCodedText(text, TextEncodeString(438));
        FrameSetTextStyle(text, 16);
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, CR_LABEL_COLOR, 0);
        // The picture: a texture of its own (the art is taller than wide).
        char16_t name[UI_ART_NAME_CHARS];
        const HGrTexture texture = GrTextureCreateFromFile(UiArtName(HELP_PICTURE_ART, name), HELP_PICTURE_FLAGS);
        const CtlImgRec picture = {texture, {1, 1}, {0, 0}, HELP_PICTURE_SIZE};
        // With its mouse flags cleared, the picture does not take the mouse.
        FrameSetMouseFlags(FrameCreate(m_frameId, 0, 1, CtlImgProc, (uintptr_t)&picture, u"ImgHelp"), 0,
                           FRAME_MOUSE_ALL);
        // Closed only after the image control has been created from the record; earlier, the
        // control would be given a handle already released.
        HandleCloseSafe(texture);
        // Comes last, when both named children exist for the form to place.
        FrameApplyForm(m_frameId, u"CharCreate-CameraHelp");
    }
};

} // namespace

uintptr_t CrNameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrName>(hdr, wparam, lparam);
}

uintptr_t CrModesProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrModes>(hdr, wparam, lparam);
}

uintptr_t CrCameraHelpProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrCameraHelp>(hdr, wparam, lparam);
}
