// The skill list's menu buttons (sort method, view mode, rarity filter, two-state, sealed deck)
// and the icons of their faces and entries.
#include "Vy/Ui/SkillList/GmCtlSkList.h"

#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <array>

namespace skmenu
{

enum : uint32_t
{
    DROP_MENU_STYLES = 640,
    TEXT_DISABLED_FILTER = 58762,
    TEXT_DISABLED = 3,
    ART_BACKGROUND = 293022,
    ART_ICONS = 277156,
    ART_HIGHLIGHT = 152636,
};
// Handed to the drop menu faces through s_faces.
constexpr float ICON_SIDE = 23;
// Has to agree with the 17 entries behind GmSkListMenuImage, since IDrawIcon checks an icon
// against this number before asking for its image.
constexpr uint32_t ICON_COUNT = 17;

// An entry's icon frame reads its value through a pointer to it: one word per icon, where the
// frame may keep pointing.
const uintptr_t* IIconValue(uint32_t icon)
{
    // Built at compile time with static storage, so the addresses given to menu entries stay valid
    // after the handler that passed them has returned.
    static constexpr auto s_icons = [] {
        std::array<uintptr_t, ICON_COUNT> icons{};
        for (uint32_t i = 0; i < ICON_COUNT; ++i)
            icons[i] = i;
        return icons;
    }();
    return icon < ICON_COUNT ? &s_icons[icon] : nullptr;
}

// The notification the list gets from a button of a mode.
uint32_t INotifyOf(uint32_t mode)
{
    switch (mode)
    {
        case GM_SKMENU_RARITY: return 7;
        case GM_SKMENU_TWO_STATE: return 8;
        case GM_SKMENU_SORT: return 9;
        // View and sealed deck both end here, so the id alone does not tell the receiver which of
        // the two changed.
        default: return 10;
    }
}

// Wraps one drop menu and ties it to the value table of its mode. A value arrives either by
// message from outside or as the user's choice in the menu; both go through SetValue, which
// updates the face and the tip. Only the user's choice is reported to the parent, so setting a
// value from outside sends no notification back.
class CGmSkListMenuButton : public CtlInstance<CGmSkListMenuButton>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The mode must be stored first, because SetValue finds its row through it. The child menu
        // must also exist before SetValue, which sends it the icon.
        m_mode = (uint32_t)createParam;
        const GmSkMenuValue* values = nullptr;
        ASSERT_TEXT(GmSkListMenuValues(m_mode, &values), "No valid case for switch variable 'm_menuMode'");
        const UiDropMenuCreate create = {GmCtlSkListMenuIconProc, 0};
        FrameCreate(m_frameId, DROP_MENU_STYLES, 0, UiCtlDropMenuFrameProc, (uintptr_t)&create, nullptr);
        SetValue(values[0].value, true);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_ENABLE:
                // The child is switched along with the button, and the tip is rewritten because a
                // disabled button explains itself with a different text.
                FrameEnable(Menu(), wparam != 0);
                UpdateTip();
                return false;
            case FRAME_MSG_NOTIFY: OnNotify(*(const FrameNotifyMsg*)wparam); return false;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                FrameSetRect(Menu(), {0, 0}, {l.clientWidth, l.clientHeight});
                return false;
            }
            default: break;
        }
        if (hdr.msgId >= 84 && hdr.msgId <= 88)
        {
            // Messages 84 to 88 belong to modes 1 to 5 in turn: 86 - 83 = 3, so only a button of
            // mode 3 accepts 86. A mismatch is logged and left unhandled.
            if (hdr.msgId - 83 != m_mode)
            {
                LogMsg(LOG_ERROR, "Skill list menu: message %u to a button of mode %u", hdr.msgId, m_mode);
                return false;
            }
            SetValue((uint32_t)wparam, false);
            *result = 0;
            return true;
        }
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // The button has no size of its own and takes that of its menu; without one the result is
        // left untouched.
        if (const unsigned menu = Menu())
            msg->result = FrameMeasure(menu, {msg->availableWidth, msg->availableHeight});
    }

private:
    unsigned Menu() const { return FrameGetChild(m_frameId, 0); }

    // Returns a pointer into the static table, which is why m_row can be kept and rows can be
    // compared by address.
    const GmSkMenuValue* Find(uint32_t value) const
    {
        const GmSkMenuValue* values = nullptr;
        const unsigned n = GmSkListMenuValues(m_mode, &values);
        for (unsigned i = 0; i < n; ++i)
            if (values[i].value == value)
                return &values[i];
        return nullptr;
    }

    void SetValue(uint32_t value, bool force)
    {
        const GmSkMenuValue* row = Find(value);
        // An unknown value is logged and the previous row stays in force, face and tip included.
        if (!row)
        {
            LogMsg(LOG_ERROR, "Skill list menu: no value %u in mode %u", value, m_mode);
            return;
        }
        if (!force && row == m_row)
            return;
        m_row = row;
        // The face is given the icon number, not the value: the two differ in most tables, and the
        // drawing code knows only icons.
        FrameSendMsg(Menu(), UI_DROP_MENU_MSG_SET_VALUE, row->icon, 0);
        UpdateTip();
    }

    void UpdateTip()
    {
        unsigned button = 0;
        FrameSendMsg(Menu(), UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
        ASSERT_TEXT(button, "buttonFrameId");
        if (!m_row)
            return;
        // Relies on the numeric order of the modes: those up to GM_SKMENU_TWO_STATE share the
        // filter text when disabled, later ones use the other text.
        const uint32_t text = FrameIsEnabled(m_frameId) ? m_row->tipText
                              : m_mode <= GM_SKMENU_TWO_STATE ? TEXT_DISABLED_FILTER
                                                              : TEXT_DISABLED;
        UiTipSetText(button, 0, TextEncodeString(text));
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode != 0)
            return;
        if (n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
        {
            const GmSkMenuValue* values = nullptr;
            const unsigned count = GmSkListMenuValues(m_mode, &values);
            for (unsigned i = 0; i < count; ++i)
            {
                // The entry carries the table value, which comes back in the chosen notification,
                // while its icon travels as a pointer into the static array.
                const UiDropMenuEntry entry = {values[i].value, nullptr, GmCtlSkListMenuIconProc,
                                               (uintptr_t)IIconValue(values[i].icon),
                                               TextEncodeString(values[i].itemText)};
                FrameSendMsg(Menu(), UI_DROP_MENU_MSG_ADD, (uintptr_t)&entry, 0);
            }
        }
        else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
        {
            SetValue((uint32_t)n.wparam, false);
            // Sent even when the user picks the current value again, since SetValue returning
            // early does not stop it. The parent is told the value of the row now in force, so a
            // rejected choice reports the old one.
            FrameNotifyParent(m_frameId, INotifyOf(m_mode), m_row ? m_row->value : 0, 0);
        }
    }

    uint32_t m_mode = 0;
    const GmSkMenuValue* m_row = nullptr;
};

// Elements 1 and 2 draw the background, 3 the highlight, and 4 and 5 the icon, where 4 takes the
// second image of the pair. Icon 5, for example, is image 18 for element 5 and 19 for element 4.
void IDrawIcon(unsigned frame, const FrameElementMsg& e, const UiDropMenuFaces& faces)
{
    const bool enabled = FrameIsEnabled(frame);
    switch (e.element)
    {
        case 1:
        case 2: UiAddImage(frame, e.rect, faces.lists[0], enabled ? (e.element == 1 ? 2 : 1) : 0, e.layer); break;
        case 3: UiAddImage(frame, e.rect, faces.lists[2], 0, e.layer); break;
        case 4:
        case 5:
        {
            const uint32_t icon = e.value;
            if (icon >= ICON_COUNT)
                break;
            // Disabled buttons lose their own icon: 0 to 2 share image 11, 3 and 4 share image 6,
            // and higher icons draw nothing.
            if (enabled)
                UiAddImage(frame, e.rect, faces.lists[1], GmSkListMenuImage(icon) + (e.element == 4 ? 1 : 0), e.layer);
            else if (icon == 3 || icon == 4)
                UiAddImage(frame, e.rect, faces.lists[1], 6, e.layer);
            else if (icon <= 2)
                UiAddImage(frame, e.rect, faces.lists[1], 11, e.layer);
            break;
        }
        default: break;
    }
}

// IDrawIcon picks from these lists by position, background 0, icons 1 and highlight 2, so their
// order must not change. One object serves all buttons and is passed by address at each call.
UiDropMenuFaces s_faces = {{{ART_BACKGROUND, 19, UI_ART_OP, 18, 24, 24, 64, 64, 3},
                             {ART_ICONS, 19, UI_ART_OP, 18, 24, 24, 256, 128, 36},
                             {ART_HIGHLIGHT, 21, 14, 0x100000, 32, 32, 32, 32, 1}},
                            ICON_SIDE, IDrawIcon, {}};

} // namespace skmenu

// The creation parameter is the menu mode itself, not a pointer to a structure.
uintptr_t GmCtlSkListMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return skmenu::CGmSkListMenuButton::FrameProc(hdr, wparam, lparam);
}

// Draws both the closed button's face and the entries of the opened menu; OnCreate and OnNotify
// hand it over for these two uses.
uintptr_t GmCtlSkListMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlDropMenuFaceProc(&skmenu::s_faces, hdr, wparam, lparam);
}
