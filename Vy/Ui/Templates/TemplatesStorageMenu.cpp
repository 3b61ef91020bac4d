// The template storage menu.
#include "Vy/Ui/Templates/TemplatesStorageMenu.h"

#include "Base/Rtl/Err.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Text/Text.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Templates/TemplatesCode.h"
#include "Vy/Ui/Templates/TemplatesWindows.h"
#include "Vy/Ui/UiDraw.h"

namespace
{
namespace tmenu
{

// Runs a drop-down menu that asks for the template windows by broadcast and opens none itself. The
// menu frame keeps just an agent and a type; a change of either, or a broadcast that a dialog it
// cares about was opened or closed, makes it tell its drop-down child to refresh. When that child
// reports that it has opened, the entries are worked out afresh from type, agent, map and open
// dialogs. A chosen entry comes back as its index, which selects the request to send. Texts and
// icons are looked up by that index, not by the position on screen.
constexpr uint32_t ENTRY_TEXTS[4] = {59953, 54455, 54456, 54457};
// Manage has one dialog number for both types. The others go in pairs, equipment before skills: 0
// and 1 for code, 2 and 3 for load, 5 and 6 for save.
constexpr unsigned DIALOG_MANAGE = 4;

// The faces: icon 0 is the menu button's, then one per entry, each with its highlighted form
// after it; the backgrounds are the resting and the open button.
constexpr uint32_t ART_BACKGROUNDS = TEMPLATES_MENU_BACKGROUND_ART, ART_ICONS = TEMPLATES_MENU_ICONS_ART,
                   ART_HIGHLIGHT = 152636;
// Indexed by entry index, so code takes icon 4, load 1, manage 3 and save 2.
constexpr uint32_t ICON_MENU = 0, ENTRY_ICONS[4] = {4, 1, 3, 2};
constexpr float ICON_SIDE = 23;

// An entry's icon frame reads its icon through a pointer that must outlive it.
const uintptr_t* IIconValue(uint32_t icon)
{
    // Static storage keeps these addresses valid for the whole run. Each value equals its own
    // index, so a pointer to element 3 reads as icon 3.
    static constexpr uintptr_t s_icons[TEMPLATES_MENU_ICONS] = {0, 1, 2, 3, 4};
    ASSERT_TEXT(icon < TEMPLATES_MENU_ICONS, "icon < STORAGE_ICONS");
    return &s_icons[icon];
}

// Elements 1 and 2 pick the background, 3 the highlight, 4 and 5 the icon. Icon images lie in
// pairs, so icon 3 is image 6 for element 5 and image 7 for element 4.
void IDrawFace(unsigned frame, const FrameElementMsg& e, const UiDropMenuFaces& faces)
{
    switch (e.element)
    {
        case 1:
        case 2: UiAddImage(frame, e.rect, faces.lists[0], e.element == 1 ? 1 : 0, e.layer); break;
        case 3: UiAddImage(frame, e.rect, faces.lists[2], 0, e.layer); break;
        case 4:
        case 5:
            ASSERT_TEXT(e.value < TEMPLATES_MENU_ICONS, "icon < STORAGE_ICONS");
            UiAddImage(frame, e.rect, faces.lists[1], (unsigned)e.value * 2 + (e.element == 4 ? 1 : 0), e.layer);
            break;
        default: break;
    }
}

// IDrawFace addresses the lists by position (0 backgrounds, 1 icons, 2 highlight), so their order
// here must not change on its own.
UiDropMenuFaces s_faces = {{{ART_BACKGROUNDS, 19, UI_ART_OP, 18, 24, 24, 64, 32, 2},
                            {ART_ICONS, 19, UI_ART_OP, 18, 24, 24, 128, 64, 2 * TEMPLATES_MENU_ICONS},
                            {ART_HIGHLIGHT, 21, 14, 0x100000, 32, 32, 32, 32, 1}},
                           ICON_SIDE, IDrawFace, {}};

// The answer is written through the address of a local, so it has to arrive before the broadcast
// returns. If nobody answers, the value stays 0 and the dialog counts as closed.
bool IDialogOpen(unsigned dialog)
{
    uint32_t open = 0;
    FrameBroadcastMsg(TEMPLATES_MSG_IS_OPEN, dialog, (uintptr_t)&open);
    return open != 0;
}

// The template dialogs of the other type do not concern a menu; manage concerns all.
bool IConcerns(unsigned dialog, uint32_t type)
{
    if (dialog == DIALOG_MANAGE)
        return true;
    // These numbers must agree with TemplatesStorageMenuDialog. With type 2 (none) neither branch
    // matches, so such a menu reacts to manage alone.
    const bool skillDialog = dialog == 1 || dialog == 3 || dialog == 6;
    return type == (skillDialog ? ACCOUNT_TEMPLATE_TYPE_SKILL : ACCOUNT_TEMPLATE_TYPE_EQUIP);
}

class CTemplatesMenu : public CtlInstance<CTemplatesMenu>
{
public:
    void OnCreate(uintptr_t)
    {
        const UiDropMenuCreate create = {TemplatesStorageMenuIconProc, (uintptr_t)IIconValue(ICON_MENU)};
        FrameCreate(m_frameId, 0, TEMPLATES_MENU_CHILD_DROP, UiCtlDropMenuFrameProc, (uintptr_t)&create, nullptr);
        // Opening and closing both change which entries are enabled, so the menu listens for both.
        for (uint32_t msg : {(uint32_t)TEMPLATES_MSG_CLOSE_DIALOG, (uint32_t)TEMPLATES_MSG_OPEN_LOAD, (uint32_t)TEMPLATES_MSG_OPEN_MANAGE,
                             (uint32_t)TEMPLATES_MSG_OPEN_SAVE, (uint32_t)TEMPLATES_MSG_OPEN_CODE})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Just the load, save and code requests carry a record here. For the agent, type and close
        // messages wparam is a plain number, so the pointer must not be read outside those cases.
        const uintptr_t* record = (const uintptr_t*)wparam;
        switch (hdr.msgId)
        {
            case TEMPLATES_MENU_MSG_SET_AGENT:
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    Refresh();
                }
                break;
            case TEMPLATES_MENU_MSG_SET_TYPE:
                ASSERT_TEXT(wparam <= ACCOUNT_TEMPLATE_TYPES, "type <= ACCOUNT_TEMPLATE_TYPES");
                if ((uint32_t)wparam != m_type)
                {
                    m_type = (uint32_t)wparam;
                    Refresh();
                }
                break;
            case TEMPLATES_MSG_CLOSE_DIALOG:
                if (wparam < 7 && IConcerns((unsigned)wparam, m_type))
                    Refresh();
                break;
            case TEMPLATES_MSG_OPEN_LOAD:
            case TEMPLATES_MSG_OPEN_SAVE:
                if (record && record[0] == m_type)
                    Refresh();
                break;
            case TEMPLATES_MSG_OPEN_CODE:
                // The code request has the agent first and the type second, while load and save
                // start with the type; Choose fills them in that order.
                if (record && record[1] == m_type)
                    Refresh();
                break;
            case TEMPLATES_MSG_OPEN_MANAGE:
                Refresh();
                break;
            case FRAME_MSG_NOTIFY:
            {
                const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
                if (n.childCode != TEMPLATES_MENU_CHILD_DROP)
                    break;
                // Filling on each opening makes the enabled states match the dialogs open at that
                // moment.
                if (n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
                    Fill();
                else if (n.notifyId == UI_DROP_MENU_NOTIFY_CHOSEN)
                    Choose((uint32_t)n.wparam);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    unsigned Drop() const { return FrameGetChild(m_frameId, TEMPLATES_MENU_CHILD_DROP); }

    void Refresh() { FrameSendMsg(Drop(), UI_DROP_MENU_MSG_REFRESH, 0, 0); }

    void Fill()
    {
        // Type 2 names no template list, so there is nothing to load for it.
        if (m_type < ACCOUNT_TEMPLATE_TYPES)
            AccountCliTemplateLoad(m_type);
        for (const TemplatesMenuEntry& e :
             TemplatesStorageMenuEntries(m_type, m_agent, MissionCliGetMap() == MISSION_MAP_GAME, IDialogOpen))
        {
            // With no agent the first row is manage, index 2: it gets text 54456 and icon 3
            // although it stands at the top.
            const UiDropMenuEntry entry = {e.index, nullptr, TemplatesStorageMenuIconProc,
                                           (uintptr_t)IIconValue(ENTRY_ICONS[e.index]),
                                           TextEncodeString(ENTRY_TEXTS[e.index])};
            FrameSendMsg(Drop(), e.enabled ? UI_DROP_MENU_MSG_ADD : UI_DROP_MENU_MSG_ADD_DISABLED, (uintptr_t)&entry, 0);
        }
    }

    // The records are locals, so whoever answers must take what it needs before the broadcast
    // returns. After the assert the default branch can only mean save, index 3.
    void Choose(uint32_t index)
    {
        ASSERT_TEXT(index < 4, "entryIndex < 4");
        switch (index)
        {
            case TEMPLATES_MENU_CODE:
            {
                const TemplatesCodeCreate create = {m_agent, m_type, u"", {}, nullptr};
                FrameBroadcastMsg(TEMPLATES_MSG_OPEN_CODE, (uintptr_t)&create, 0);
                break;
            }
            case TEMPLATES_MENU_LOAD:
            {
                const uintptr_t create[2] = {m_type, m_agent};
                FrameBroadcastMsg(TEMPLATES_MSG_OPEN_LOAD, (uintptr_t)create, 0);
                break;
            }
            case TEMPLATES_MENU_MANAGE:
            {
                const uintptr_t create[1] = {m_type};
                FrameBroadcastMsg(TEMPLATES_MSG_OPEN_MANAGE, (uintptr_t)create, 0);
                break;
            }
            default:
            {
                const uintptr_t create[2] = {m_type, m_agent};
                FrameBroadcastMsg(TEMPLATES_MSG_OPEN_SAVE, (uintptr_t)create, 0);
                break;
            }
        }
    }

    // Until a type is set the menu stands at "none" and offers manage alone.
    uint32_t m_agent = 0, m_type = ACCOUNT_TEMPLATE_TYPES;
};

} // namespace tmenu
} // namespace

uintptr_t TemplatesStorageMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tmenu::CTemplatesMenu::FrameProc(hdr, wparam, lparam);
}

uintptr_t TemplatesStorageMenuIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlDropMenuFaceProc(&tmenu::s_faces, hdr, wparam, lparam);
}

// Any type other than skills gets the equipment number: save gives 6 for skills and 5 otherwise.
unsigned TemplatesStorageMenuDialog(uint32_t index, uint32_t type)
{
    ASSERT_TEXT(index < 4, "entryIndex < 4");
    const bool skills = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    switch (index)
    {
        case TEMPLATES_MENU_CODE:
            return skills ? 1 : 0;
        case TEMPLATES_MENU_LOAD:
            return skills ? 3 : 2;
        case TEMPLATES_MENU_MANAGE:
            return tmenu::DIALOG_MANAGE;
        default:
            return skills ? 6 : 5;
    }
}

// Decides what the menu offers. Without an agent, load and save are left out altogether; an entry
// whose dialog is open stays in the list but disabled. For skills with an agent, in an explorable
// area with dialog 6 open, the result is load off, save off, manage on, code on.
std::vector<TemplatesMenuEntry> TemplatesStorageMenuEntries(uint32_t type, uint32_t agent, bool explorable,
                                                            bool (*isOpen)(unsigned dialog))
{
    ASSERT_TEXT(type <= ACCOUNT_TEMPLATE_TYPES, "type <= ACCOUNT_TEMPLATE_TYPES");
    std::vector<uint32_t> order;
    if (type == ACCOUNT_TEMPLATE_TYPES)
        order = {TEMPLATES_MENU_MANAGE};
    else if (agent)
        order = {TEMPLATES_MENU_LOAD, TEMPLATES_MENU_SAVE, TEMPLATES_MENU_MANAGE, TEMPLATES_MENU_CODE};
    else
        order = {TEMPLATES_MENU_MANAGE, TEMPLATES_MENU_CODE};
    std::vector<TemplatesMenuEntry> entries;
    for (uint32_t index : order)
    {
        bool enabled = !isOpen(TemplatesStorageMenuDialog(index, type));
        if (index == TEMPLATES_MENU_LOAD && explorable)
            enabled = false;
        entries.push_back({index, enabled});
    }
    return entries;
}
