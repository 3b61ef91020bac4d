// The template list and its entries.
#include "Vy/Ui/Templates/TemplatesList.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Os/Exe/ExePath.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Vy/Account/AcctTemplateStore.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Templates/TemplatesHelpers.h"
#include "Vy/Ui/Templates/TemplatesSummary.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>

namespace
{
namespace tlist
{

constexpr uint32_t ENTRY_CHILD_HIGHLIGHT = 0, ENTRY_CHILD_NAME = 1;
// An entry answers these four. The numbers belong to the receiver: 84 and 86 sent to the list
// control instead empty it and remove a row.
constexpr uint32_t ENTRY_MSG_DESELECTED = 84, ENTRY_MSG_SELECTED = 85, ENTRY_MSG_KEY = 86, ENTRY_MSG_SET_AGENT = 87;
// Raised by an entry to its parent. They reach CTemplatesList::OnNotify wrapped in a
// CtlFrameListNotify under LIST_NOTIFY_ITEM, so the value 8 here does not clash with
// LIST_NOTIFY_DESELECTED.
constexpr uint32_t ENTRY_NOTIFY_SELECT = 8, ENTRY_NOTIFY_ACTIVATE = 9, ENTRY_NOTIFY_RESORT = 10;
constexpr uint32_t LIST_NOTIFY_ITEM = 7, LIST_NOTIFY_DESELECTED = 8, LIST_NOTIFY_SELECTED = 9;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8, COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t COLOR_ERROR_SELECTED = 0xFFB4B4B4, COLOR_ERROR = 0xFFA0A0A0;
// The icon covers 2 to 18 from the left edge (ICON_LEFT plus ICON_SIDE), so a name starting at 20
// clears it by 2.
constexpr float ENTRY_TEXT_LEFT = 20, ENTRY_MIN_HEIGHT = 20, TIP_WIDE_ENTRY = 250;
constexpr uint32_t TIP_VALUE = 10;
constexpr float WAIT_FADE_SECONDS = 0.25f;
constexpr unsigned ICON_SIDE = 16, ICON_IMAGES = 3;
constexpr float ICON_LEFT = 2, ICON_BELOW_TOP = 4;
constexpr uint32_t ICON_ART_FLAGS = 18;

enum IEntryKind : uint32_t
{
    ENTRY_PARENT,
    ENTRY_FOLDER,
    ENTRY_TEMPLATE,
};

// What AddEntry hands to a new row. It lives on AddEntry's stack, so OnCreate copies the fields
// out and keeps no pointer to it.
struct IEntryCreate
{
    IEntryKind kind;
    uint32_t id;
    uint32_t agent;
};

// Packs kind and id into one child code: folder 5 gives 10, template 5 gives 11. The low bit tells
// the kind and halving gives the id back. Selection and OpenSelected take an even code that halves
// to 0 as the parent row, so the parent code and the folder ids have to respect that.
uint32_t IEntryCode(IEntryKind kind, uint32_t id)
{
    return kind == ENTRY_PARENT ? TEMPLATES_LIST_PARENT_CODE : kind == ENTRY_FOLDER ? 2 * id : 2 * id + 1;
}

// The entry kind's icon in the shared image list.
unsigned IIcon(IEntryKind kind)
{
    return kind == ENTRY_PARENT ? TEMPLATES_LIST_ICON_PARENT : kind == ENTRY_FOLDER ? TEMPLATES_LIST_ICON_FOLDER : TEMPLATES_LIST_ICON_TEMPLATE;
}

// A folder's name: its path after the last backslash.
const char16_t* IFolderName(uint32_t dirId)
{
    // The result points into the store's path and is not a copy; a path without a backslash is
    // returned whole. "Arena\Duo" gives "Duo".
    const char16_t* path = AccountCliTemplateGetFolderPath(dirId);
    const char16_t* slash = StrRChr(path, u'\\');
    return slash ? slash + 1 : path;
}

// The entries' icons (folder, parent, template), one image list for every entry; it lives while
// any entry does.
HFrameImageList s_icons;

class CTemplatesEntry : public CtlInstance<CTemplatesEntry>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_icons, "!s_icons");
        s_icons = UiImageListCreate(TEMPLATES_LIST_ICON_ART, 0, UI_ART_OP, ICON_ART_FLAGS, {ICON_SIDE, ICON_SIDE},
                                    {TEMPLATES_LIST_ICON_ART_WIDTH, ICON_SIDE}, ICON_IMAGES);
    }
    static void OnClassShutdown()
    {
        HandleCloseSafe(s_icons);
        // Emptying the handle lets the assertion in the next OnClassInit hold and makes the paint
        // code's test for icons fail until then.
        s_icons = HFrameImageList();
    }

    void OnCreate(uintptr_t createParam)
    {
        const IEntryCreate& c = *(const IEntryCreate*)createParam;
        m_kind = c.kind;
        m_id = c.id;
        // The row keeps its own copy of the name, because ENTRY_MSG_KEY hands out a pointer to it.
        m_name = m_kind == ENTRY_PARENT ? u".." : m_kind == ENTRY_FOLDER ? IFolderName(m_id) : AccountCliTemplateGetName(m_id);
        const unsigned highlight = FrameCreate(m_frameId, 0, ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(highlight, -1);
        const unsigned text = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetText(text, m_name.c_str());
        if (m_kind == ENTRY_TEMPLATE)
        {
            // Whether a template can be applied depends on its data and on the agent's secondary
            // professions, so a change to either must trigger a new check. Parent and folder rows
            // have nothing to check and do not register.
            FrameRegisterMsg(m_frameId, ACCOUNT_TEMPLATE_MSG_CHANGED);
            FrameRegisterMsg(m_frameId, TEMPLATES_MSG_SECONDARY_BITS);
            const TemplatesTipCreate tip = {m_id, c.agent};
            FrameSetTip(m_frameId, 0, TemplatesTipProc, (uintptr_t)&tip, sizeof(tip));
        }
        m_agent = c.agent;
        // No re-sort is asked for here, since the code that adds rows sends 94 to the list once it
        // is done. Paint is still called below because CheckApply paints only when the error state
        // changes, and a row without an error starts out unchanged.
        CheckApply(false);
        Paint();
    }

    // The row takes the width offered and grows past it for a long name: a name 300 wide in 200
    // available gives 320. The height never falls below 20, which leaves room for the icon.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        const Vec2 text = FrameMeasureUnbounded(FrameGetChild(m_frameId, ENTRY_CHILD_NAME));
        msg->result = {std::max(msg->availableWidth, text.x + ENTRY_TEXT_LEFT), std::max(text.y, ENTRY_MIN_HEIGHT)};
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case ENTRY_MSG_DESELECTED:
            case ENTRY_MSG_SELECTED:
                m_selected = hdr.msgId == ENTRY_MSG_SELECTED;
                Paint();
                break;
            // The name in the key is borrowed from m_name, so a key must not be used after its row
            // is gone.
            case ENTRY_MSG_KEY:
                *(TemplatesListKey*)lparam = {m_kind != ENTRY_TEMPLATE, m_id, m_error, m_name.c_str()};
                break;
            case ENTRY_MSG_SET_AGENT:
                if ((uint32_t)wparam != m_agent)
                {
                    m_agent = (uint32_t)wparam;
                    // The tip was created with the old agent in its parameters, so it has to be
                    // set again for the new one.
                    if (m_kind == ENTRY_TEMPLATE)
                    {
                        const TemplatesTipCreate tip = {m_id, m_agent};
                        FrameSetTip(m_frameId, 0, TemplatesTipProc, (uintptr_t)&tip, sizeof(tip));
                    }
                    CheckApply(true);
                }
                break;
            // Every registered template row receives this for whichever template changed, so the
            // id is compared first.
            case ACCOUNT_TEMPLATE_MSG_CHANGED:
                if ((uint32_t)wparam == m_id)
                    CheckApply(true);
                break;
            case TEMPLATES_MSG_SECONDARY_BITS:
                // The parameter points to the agent's id and may be null; news about other agents
                // is ignored.
                if (wparam && *(const uint32_t*)wparam == m_agent)
                    CheckApply(true);
                break;
            case FRAME_MSG_MOUSE_DOWN:
            {
                const FrameMouseMsg& m = *(const FrameMouseMsg*)wparam;
                // The selection is asked for before the activation because OpenSelected reads the
                // list's selection, not the row that was clicked. In the other order a double
                // click could open the previously selected folder.
                FrameNotifyParent(m_frameId, ENTRY_NOTIFY_SELECT, 0, 0);
                if (m.flags & FRAME_MOUSE_FLAG_DOUBLE)
                    FrameNotifyParent(m_frameId, ENTRY_NOTIFY_ACTIVATE, 0, 0);
                break;
            }
            case FRAME_MSG_PAINT:
            {
                // The kind's icon before the name, a little below the top edge.
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                if ((paint.layers & 0x1) && s_icons)
                {
                    // Y grows upwards here. With the outer top at 100 the image spans 80 to 96,
                    // and x runs from 2 to 18 past the left edge.
                    const Rect& r = paint.outer;
                    const float top = r.y1 - ICON_BELOW_TOP, left = r.x0 + ICON_LEFT;
                    UiAddImage(m_frameId, {left, top - ICON_SIDE, left + ICON_SIDE, top}, s_icons, IIcon(m_kind), 0);
                }
                break;
            }
            case FRAME_MSG_GET_INSETS:
                // The client border: 1 each side, 2 under the row, none above.
                *(Rect*)lparam = {1, 2, 1, 0};
                *result = 0;
                return true;
            case FRAME_MSG_LAYOUT:
            {
                const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
                FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_HIGHLIGHT), {0, 0},
                             {layout.clientWidth, layout.clientHeight});
                // The width is held at zero for rows narrower than the icon column: a client width
                // of 15 would otherwise give -5.
                FrameSetRect(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), {ENTRY_TEXT_LEFT, 0},
                             {std::max(layout.clientWidth - ENTRY_TEXT_LEFT, 0.0f), layout.clientHeight});
                if (m_kind == ENTRY_TEMPLATE)
                {
                    // Rows at least 250 wide anchor the tip at x 250; narrower ones anchor it at
                    // their left edge with a different position code.
                    const bool wide = layout.clientWidth >= TIP_WIDE_ENTRY;
                    const Vec2 origin = {wide ? TIP_WIDE_ENTRY : 0.0f, 0};
                    FrameSetTipPosition(m_frameId, wide ? 3 : 5, TIP_VALUE, &origin);
                }
                break;
            }
            default:
                break;
        }
        (void)lparam;
        return false;
    }

private:
    // Whether the template cannot be applied to the target (always false without one).
    void CheckApply(bool tell)
    {
        if (m_kind != ENTRY_TEMPLATE)
            return;
        bool error = false;
        // Without an agent the error is false, so clearing the target also clears an error found
        // earlier.
        if (m_agent)
        {
            unsigned readError = 0;
            if (AccountCliTemplateGetType(m_id) == ACCOUNT_TEMPLATE_TYPE_SKILL)
            {
                AccountTemplateDataSkill data;
                // Data that cannot be read counts as an error too. The || stops there, so the
                // apply check never sees data that failed to load.
                error = !AccountCliTemplateGetSkillData(m_id, &data, &readError) ||
                        !TemplatesSkillsCanApply(m_agent, data, nullptr);
            }
            else
            {
                AccountTemplateDataEquip data;
                error = !AccountCliTemplateGetEquipData(m_id, &data, &readError) ||
                        !TemplatesEquipmentCanApply(m_agent, data, nullptr, nullptr);
            }
        }
        // Leaving when nothing changed spares a repaint and, more importantly, a re-sort for each
        // repeated message.
        if (error == m_error)
            return;
        m_error = error;
        Paint();
        // The error state is part of the sort key, so the list must move this row; OnNotify
        // answers by sending 95 with the row's code.
        if (tell)
            FrameNotifyParent(m_frameId, ENTRY_NOTIFY_RESORT, 0, 0);
    }

    // Pushes m_error and m_selected into the children. The error picks the grey pair and the
    // selection picks the brighter colour of the pair, so whoever changes either flag must call
    // this afterwards.
    void Paint()
    {
        const uint32_t color = m_error ? (m_selected ? COLOR_ERROR_SELECTED : COLOR_ERROR)
                                       : (m_selected ? COLOR_SELECTED : COLOR_NORMAL);
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_CHILD_NAME), 88, color, 0);
        FrameSendMsg(FrameGetChild(m_frameId, ENTRY_CHILD_HIGHLIGHT), GM_SELECTION_MSG_SELECT, m_selected ? 1 : 0, 0);
    }

    IEntryKind m_kind = ENTRY_PARENT;
    uint32_t m_id = 0, m_agent = 0;
    bool m_error = false, m_selected = false;
    std::u16string m_name;
};

uintptr_t IEntryProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CTemplatesEntry::FrameProc(hdr, wparam, lparam);
}

// Asks a row for its sort key. The message is answered before the send returns, so a local key can
// be passed; it starts zeroed, with a null name, in case the frame does not fill it.
TemplatesListKey IKey(unsigned item)
{
    TemplatesListKey key = {};
    FrameSendMsg(item, ENTRY_MSG_KEY, 0, (uintptr_t)&key);
    return key;
}

// The list's sort callback, given two row frames. It returns 1 when a belongs after b and 0
// otherwise, equal rows included; it never returns a negative value.
int ISort(unsigned a, unsigned b)
{
    return TemplatesListAfter(IKey(a), IKey(b)) ? 1 : 0;
}

// Shows one folder of one template type. SET_TYPE or RELOAD loads the store, Rebuild turns the
// folder at m_path into rows, and the store's added, removed and loaded messages keep them
// current. User actions come back through OnNotify and are passed on to the parent frame.
class CTemplatesList : public CtlInstance<CTemplatesList>
{
public:
    void OnCreate(uintptr_t)
    {
        const unsigned entries = FrameCreate(m_frameId, 0, TEMPLATES_LIST_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr);
        // The sort callback is set before the first row exists. The list stays empty until
        // SET_TYPE gives it a type.
        FrameSendMsg(entries, 98, (uintptr_t)&ISort, 0);
        FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, TEMPLATES_LIST_CHILD_PATH, CtlTextProc, 0, nullptr);
        for (uint32_t msg : {ACCOUNT_TEMPLATE_MSG_ADDED, ACCOUNT_TEMPLATE_MSG_REMOVED, ACCOUNT_TEMPLATE_MSG_LOADED})
            FrameRegisterMsg(m_frameId, msg);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t*)
    {
        switch (hdr.msgId)
        {
            case TEMPLATES_LIST_MSG_GET_PATH:
                ASSERT_TEXT(wparam, "path");
                // The caller's buffer must hold TEMPLATES_LIST_PATH_CHARS characters; OpenSelected
                // cuts m_path one short of that to leave room for the terminator.
                StrCopy((char16_t*)wparam, m_path.c_str(), TEMPLATES_LIST_PATH_CHARS);
                break;
            case TEMPLATES_LIST_MSG_GET_SEL:
                ASSERT_TEXT(wparam, "selection");
                *(TemplatesListSel*)wparam = Selection();
                break;
            case TEMPLATES_LIST_MSG_OPEN:
                OpenSelected();
                break;
            case TEMPLATES_LIST_MSG_RELOAD:
                Reload();
                break;
            case TEMPLATES_LIST_MSG_SELECT:
                ASSERT_TEXT(wparam, "selection");
                Select(*(const TemplatesListSel*)wparam);
                break;
            case TEMPLATES_LIST_MSG_SET_AGENT:
                if ((uint32_t)wparam != m_agent)
                {
                    // Kept as well as sent, because AddEntry passes it to rows created later.
                    m_agent = (uint32_t)wparam;
                    ForEachEntry([this](unsigned item) { FrameSendMsg(item, ENTRY_MSG_SET_AGENT, m_agent, 0); });
                }
                break;
            case TEMPLATES_LIST_MSG_SET_TYPE:
                // The count itself is accepted and means no type: the rows are then emptied and
                // nothing is loaded.
                ASSERT_TEXT(wparam <= ACCOUNT_TEMPLATE_TYPES, "type <= ACCOUNT_TEMPLATE_TYPES");
                if ((uint32_t)wparam != m_type)
                {
                    m_type = (uint32_t)wparam;
                    // The placeholder was created for the old type, and Reload makes a new one
                    // only when none is there, so the old one has to go first.
                    if (const unsigned wait = Child(TEMPLATES_LIST_CHILD_WAIT))
                        FrameDestroy(wait);
                    if (m_type < ACCOUNT_TEMPLATE_TYPES)
                        Reload();
                    else
                        FrameSendMsg(Child(TEMPLATES_LIST_CHILD_ENTRIES), 84, 0, 0);
                }
                break;
            case ACCOUNT_TEMPLATE_MSG_ADDED:
                // Templates of other types are ignored, and so is one that already has a row,
                // since two rows would share a child code.
                if (m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateGetType((uint32_t)wparam) == m_type &&
                    !FrameGetChild(Child(TEMPLATES_LIST_CHILD_ENTRIES), IEntryCode(ENTRY_TEMPLATE, (uint32_t)wparam)))
                {
                    AddEntry(ENTRY_TEMPLATE, (uint32_t)wparam);
                    FrameSendMsg(Child(TEMPLATES_LIST_CHILD_ENTRIES), 94, 0, 0);
                }
                break;
            case ACCOUNT_TEMPLATE_MSG_REMOVED:
            {
                const unsigned entries = Child(TEMPLATES_LIST_CHILD_ENTRIES);
                const uint32_t code = IEntryCode(ENTRY_TEMPLATE, (uint32_t)wparam);
                // The message covers every type, so the row may not exist here.
                if (FrameGetChild(entries, code))
                    FrameSendMsg(entries, 86, code, 0);
                break;
            }
            case ACCOUNT_TEMPLATE_MSG_LOADED:
                // The end of a load that Reload could not finish at once. Rebuild then restores
                // the selection that Reload kept before unloading.
                if ((uint32_t)wparam == m_type && m_type < ACCOUNT_TEMPLATE_TYPES)
                {
                    if (const unsigned wait = Child(TEMPLATES_LIST_CHILD_WAIT))
                        FrameFadeOpacity(wait, 1, 0, WAIT_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
                    Rebuild();
                }
                break;
            case FRAME_MSG_NOTIFY:
                OnNotify(*(const FrameNotifyMsg*)wparam);
                break;
            case FRAME_MSG_LAYOUT:
                Layout(*(const FrameMsgLayout*)wparam);
                break;
            default:
                break;
        }
        (void)lparam;
        return false;
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    template <typename Fn> void ForEachEntry(Fn fn)
    {
        // The walk goes from code to code: the next row is looked up from the current row's code,
        // so fn must not remove the row it is given.
        const unsigned entries = Child(TEMPLATES_LIST_CHILD_ENTRIES);
        uint32_t code = 0;
        for (unsigned item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(entries, CTL_FRAMELIST_AFTER, code, &code))
            fn(item);
    }

    // The path at the top, the entries under it, the placeholder over the entries.
    void Layout(const FrameMsgLayout& layout)
    {
        const float w = layout.clientWidth, h = layout.clientHeight;
        const float text = FrameMeasure(Child(TEMPLATES_LIST_CHILD_PATH), {w, 0}).y;
        // Y grows upwards, so the path sits at the high end. With a height of 300 and text 16
        // high, the path starts at 284 and the entries fill 0 to 284.
        FrameSetRect(Child(TEMPLATES_LIST_CHILD_PATH), {0, std::max(h - text, 0.0f)}, {w, text});
        const Vec2 listSize = {w, std::max(h - text, 0.0f)};
        FrameSetRect(Child(TEMPLATES_LIST_CHILD_ENTRIES), {0, 0}, listSize);
        if (const unsigned wait = Child(TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0, 0}, listSize);
    }

    // Message 101 fills two words: whether a row is selected, and its code. Code 11 gives template
    // 5 and code 10 gives folder 5. No selection is {0, 1} and the parent row is {0, 0}, so
    // isTemplate alone does not prove there is a template.
    TemplatesListSel Selection() const
    {
        uint32_t sel[2] = {};
        FrameSendMsg(Child(TEMPLATES_LIST_CHILD_ENTRIES), 101, 0, (uintptr_t)sel);
        if (!sel[0])
            return {0, 1};
        if (sel[1] & 1)
            return {sel[1] / 2, 1};
        return {sel[1] / 2, 0};
    }

    void Select(const TemplatesListSel& sel)
    {
        const unsigned entries = Child(TEMPLATES_LIST_CHILD_ENTRIES);
        // {0, 1} asks for no selection. {0, 0} asks for the parent row, which the root folder (a
        // path of one character) lacks, so there it clears the selection too.
        if (!sel.id && (sel.isTemplate || m_path.size() <= 1))
        {
            FrameSendMsg(entries, 100, 0, 0);
            return;
        }
        const uint32_t code = sel.id ? IEntryCode(sel.isTemplate ? ENTRY_TEMPLATE : ENTRY_FOLDER, sel.id)
                                     : TEMPLATES_LIST_PARENT_CODE;
        // A row that is absent or hidden leaves the current selection as it was.
        if (const unsigned item = FrameGetChild(entries, code); item && FrameIsShown(item))
            FrameSendMsg(entries, 102, code, 0);
    }

    void ShowPath()
    {
        std::u16string text;
        if (m_type < ACCOUNT_TEMPLATE_TYPES)
        {
            char16_t root[MAX_PATH] = {};
            AccountCliTemplateGetRootPath(m_type, root);
            text = root;
        }
        // m_path begins with a backslash, so it joins the root path without a separator. With no
        // type, m_path stands alone.
        text += m_path;
        CtlTextSetText(Child(TEMPLATES_LIST_CHILD_PATH), text.c_str());
    }

    void Reload()
    {
        if (m_type >= ACCOUNT_TEMPLATE_TYPES)
            return;
        // This must come before the unload: the ids behind the rows do not survive it, and the
        // kept kind and name are what Rebuild matches on.
        KeepSelection();
        AccountCliTemplateUnload(m_type);
        AccountCliTemplateLoad(m_type);
        ShowPath();
        if (AccountCliTemplateIsReady(m_type))
            Rebuild();
        else if (!Child(TEMPLATES_LIST_CHILD_WAIT))
        {
            // The type and the wait kind, in the order CTemplatesWait reads them; 0 is the one
            // wait kind it accepts.
            const uint32_t create[2] = {m_type, 0};
            FrameCreate(m_frameId, 0, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc, (uintptr_t)create, nullptr);
        }
    }

    void AddEntry(IEntryKind kind, uint32_t id)
    {
        const IEntryCreate create = {kind, id, m_agent};
        // The packed code becomes the row's child code, which is how the other methods find a row
        // through FrameGetChild.
        CtlFrameListCreateItem(Child(TEMPLATES_LIST_CHILD_ENTRIES), 0, IEntryCode(kind, id), IEntryProc,
                               (uintptr_t)&create);
    }

    void Rebuild()
    {
        if (m_type >= ACCOUNT_TEMPLATE_TYPES || !AccountCliTemplateIsReady(m_type))
            return;
        const unsigned entries = Child(TEMPLATES_LIST_CHILD_ENTRIES);
        // A selection already kept by Reload is left alone; a direct call, as from OpenSelected,
        // keeps the current one now, before the rows are emptied.
        if (!m_kept)
            KeepSelection();
        // Emptying and reselecting make the list send its own notifications; while this is set,
        // OnNotify does not pass them on as the user's choice.
        m_rebuilding = true;
        FrameSendMsg(entries, 84, 0, 0);
        if (m_path.size() > 1)
            AddEntry(ENTRY_PARENT, 0);
        // The store's folder names carry no leading backslash: "\Arena\" becomes "Arena\" and the
        // root becomes an empty filter.
        const std::u16string filter = TemplatesListStoreName(m_path);
        uint32_t id = 0;
        while (AccountCliTemplateNextFolder(m_type, filter.c_str(), &id))
            AddEntry(ENTRY_FOLDER, id);
        // The id doubles as the iteration cursor, so it must restart at 0 or the templates would
        // be listed from the last folder's id on.
        id = 0;
        while (AccountCliTemplateNextInFolder(m_type, filter.c_str(), &id))
            AddEntry(ENTRY_TEMPLATE, id);
        FrameSendMsg(entries, 94, 0, 0);
        // A reload hands out new ids: the entry of the same kind and name is the one kept.
        if (m_kept)
            ForEachEntry([&](unsigned item) {
                // The parent row counts as a folder named "..", so it is restored the same way. If
                // no row matches, nothing is selected.
                const TemplatesListKey key = IKey(item);
                if (key.folder == m_keptFolder && m_keptName == key.name)
                    FrameSendMsg(entries, 102, FrameGetChildCode(item), 0);
            });
        m_kept = false;
        m_rebuilding = false;
    }

    // Remembers the selected row by kind and name. The name is copied because the row that owns it
    // is about to be destroyed. With nothing selected m_kept is false and the other two fields are
    // not read.
    void KeepSelection()
    {
        uint32_t sel[2] = {};
        const unsigned entries = Child(TEMPLATES_LIST_CHILD_ENTRIES);
        FrameSendMsg(entries, 101, 0, (uintptr_t)sel);
        const unsigned item = sel[0] ? FrameGetChild(entries, sel[1]) : 0;
        m_kept = item != 0;
        if (item)
        {
            const TemplatesListKey key = IKey(item);
            m_keptFolder = key.folder;
            m_keptName = key.name;
        }
    }

    void OpenSelected()
    {
        const TemplatesListSel sel = Selection();
        // Covers a template and an empty selection alike, since Selection reports both with
        // isTemplate set.
        if (sel.isTemplate)
            return;
        if (sel.id)
        {
            // Wraps the store's path in backslashes: "Arena\Duo" becomes "\Arena\Duo\", the form
            // that the parent and store name helpers take apart.
            std::u16string path = u"\\";
            path += AccountCliTemplateGetFolderPath(sel.id);
            path += u'\\';
            m_path = path.substr(0, TEMPLATES_LIST_PATH_CHARS - 1);
        }
        else
            m_path = TemplatesListParentPath(m_path);
        ShowPath();
        Rebuild();
    }

    void OnNotify(const FrameNotifyMsg& n)
    {
        if (n.childCode != TEMPLATES_LIST_CHILD_ENTRIES)
            return;
        if (n.notifyId == LIST_NOTIFY_SELECTED)
        {
            if (m_rebuilding)
                return;
            const TemplatesListSel sel = Selection();
            FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_SELECTED, (uintptr_t)&sel, 0);
        }
        else if (n.notifyId == LIST_NOTIFY_DESELECTED)
        {
            // The parameter is the code of the row left. Odd codes are templates, and halving
            // gives the id: 11 reports template 5. Folders are not reported.
            if (!m_rebuilding && (n.wparam & 1))
                FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_LEFT, n.wparam / 2, 0);
        }
        else if (n.notifyId == LIST_NOTIFY_ITEM && n.wparam)
        {
            const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
            if (item.notifyId == ENTRY_NOTIFY_RESORT)
                FrameSendMsg(Child(TEMPLATES_LIST_CHILD_ENTRIES), 95, item.itemCode, 0);
            else if (item.notifyId == ENTRY_NOTIFY_ACTIVATE)
            {
                // The activation passes the packed code on, unlike the LEFT notification above,
                // which passes the id.
                if (item.itemCode & 1)
                    FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_ACTIVATE, item.itemCode, 0);
                else
                {
                    OpenSelected();
                    // Rebuild kept the list's own notifications quiet, so the parent is told here,
                    // with id 0, that the former selection is gone.
                    FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_LEFT, 0, 0);
                }
            }
        }
    }

    // The folder shown, starting with a backslash; "\" alone is the root, which is why the code
    // tests for a size above 1.
    std::u16string m_path = u"\\";
    uint32_t m_agent = 0, m_type = ACCOUNT_TEMPLATE_TYPES;
    bool m_rebuilding = false, m_kept = false, m_keptFolder = false;
    std::u16string m_keptName;
};

// The placeholder laid over the entries while a type loads. It takes two words, type and wait
// kind, checks them and adds the tip frame's look; it keeps no state.
class CTemplatesWait : public CtlInstance<CTemplatesWait>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        const uint32_t* create = (const uint32_t*)createParam;
        ASSERT_TEXT(create && create[0] < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
        ASSERT_TEXT(create[1] < 1, "waitType < TEMPLATES_WAIT_TYPES");
        FrameAddClass(m_frameId, UiCtlTipFrameProc, 0);
    }
};

} // namespace tlist
} // namespace

uintptr_t TemplatesListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tlist::CTemplatesList::FrameProc(hdr, wparam, lparam);
}

uintptr_t TemplatesWaitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return tlist::CTemplatesWait::FrameProc(hdr, wparam, lparam);
}

// Strict order for the sort: parent row, folders, templates that can be applied, then those in
// error, each group by natural name order. Equal keys give false both ways round.
bool TemplatesListAfter(const TemplatesListKey& a, const TemplatesListKey& b)
{
    if (a.folder != b.folder)
        return !a.folder;
    // Id 0 marks the parent row. When exactly one of the two is the parent, the other comes after
    // it whatever the names are.
    if (a.folder && (!a.id || !b.id) && a.id != b.id)
        return a.id != 0;
    if (!a.folder && a.errorDetected != b.errorDetected)
        return a.errorDetected;
    return CtlStrCmpNatural(a.name ? a.name : u"", b.name ? b.name : u"") > 0;
}

// Drops the last folder: "\Arena\Duo\" loses its final backslash, the last one left is at index 6,
// and the first 7 characters give "\Arena\". The root and an empty path both give "\", so going up
// never leaves the root.
std::u16string TemplatesListParentPath(const std::u16string& path)
{
    std::u16string parent = path;
    if (!parent.empty() && parent.back() == u'\\')
        parent.pop_back();
    const size_t slash = parent.rfind(u'\\');
    if (slash == std::u16string::npos)
        return u"\\";
    return parent.substr(0, slash + 1);
}

// Removes one leading backslash and keeps the trailing one; a path without a leading backslash
// comes back unchanged.
std::u16string TemplatesListStoreName(const std::u16string& path)
{
    return !path.empty() && path[0] == u'\\' ? path.substr(1) : path;
}
