/*
 * Keeps the character preview in step with the creation choices: CCrDoll turns the context's
 * broadcasts into messages to the owner frame, carrying the appearance word or the item of one
 * equipment slot. An item is sent only when its files are here and no play is pending; until then
 * the slot is sent empty, its bit stands in m_waitingSlots and the prepare pass polls it again.
 * CCrDownload, a child of the doll, shows icons for waiting slots. Creation slots and equipment
 * slots are numbered separately, and CrSlotGetEquipSlot maps the first to the second.
 */
#include "Vy/Ui/Create/CrDoll.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Download/DnApi.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrFrame.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPregame.h"

#include <set>

namespace
{

constexpr unsigned ITEM_FILES_MAX = 16;
constexpr uint32_t ITEM_DATA_COMPOSITE = 4;
constexpr uint32_t DOWNLOAD_TEXT = 684;
constexpr uint32_t DOWNLOAD_MSG_ADD = 84;
constexpr uint32_t DOWNLOAD_MSG_REMOVE = 85;
constexpr unsigned EQUIP_HEAD = 4;
// Indexed by equipment slot. Cell 0 means no icon, so slots 0 and 1 wait without one; slots 2, 7
// and 8 share cell 2.
const unsigned s_iconCell[9] = {0, 0, 2, 3, 4, 5, 6, 2, 2};
constexpr uint32_t DOWNLOAD_ICONS_ART = 122641; // 128 x 64 in cells of 32 x 32
constexpr unsigned DOWNLOAD_ICON_CELLS = 8;
constexpr float DOWNLOAD_ICON_SIDE = 24, DOWNLOAD_ICON_PITCH = 28;
HFrameImageList s_downloadIcons;

// Files asked for once for as long as the program runs.
std::set<uint32_t>& IAsked()
{
    static std::set<uint32_t> s_asked;
    return s_asked;
}

// Returns 1 when the file is here, 0 while it may still come, -1 when it will not. The first call
// for a missing file requests it and returns 0, so -1 can come from the second call at the
// earliest.
int IOwnFileState(uint32_t fileId)
{
    if (FileIdExists(HArchive(), fileId, 0))
        return 1;
    if (IAsked().insert(fileId).second)
    {
        DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
        return 0;
    }
    return DownloadMayArrive(fileId) ? 0 : -1;
}

bool IOwnItemFiles(uint32_t item, uint32_t* files, unsigned max, unsigned* count)
{
    *count = 0;
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return false;
    // Without the composite flag, fileId is itself the one file needed; with it, fileId is a
    // composite id that expands to a list of files.
    if (!(data->flags & ITEM_DATA_COMPOSITE))
    {
        files[(*count)++] = data->fileId;
        return true;
    }
    TArray<uint32_t> list{8};
    CompositeGetItemFileIds(1, &data->fileId, &list);
    // Ids past max are left out, so the caller's answer covers only the first max files.
    for (unsigned i = 0; i < list.Count() && *count < max; ++i)
        files[(*count)++] = list[i];
    return true;
}

const CrDollFiles s_ownFiles = {IOwnFileState, IOwnItemFiles, ItemCliValidate};
const CrDollFiles* s_files = &s_ownFiles;

// The answer comes back through the pointer during the broadcast; if nobody writes to it, no play
// is pending.
bool IPlayPending()
{
    uint32_t pending = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_QUERY_PLAY_PENDING, (uintptr_t)&pending, 0);
    return pending != 0;
}

enum class Files
{
    READY,
    WAITING,
    FAILED,
};

// Stops at the first file that is not here, so files are requested one after another: with two
// missing, the second is asked for only once the first has arrived. An item with no files is
// READY.
Files IItemFiles(uint32_t item)
{
    uint32_t files[ITEM_FILES_MAX];
    unsigned count = 0;
    if (!s_files->itemFiles(item, files, ITEM_FILES_MAX, &count))
        return Files::FAILED;
    for (unsigned i = 0; i < count; ++i)
    {
        const int state = s_files->fileState(files[i]);
        if (state < 0)
            return Files::FAILED;
        if (!state)
            return Files::WAITING;
    }
    return Files::READY;
}

// Child 0 is the text and child slot + 1 the icon of that equipment slot. m_icons holds the icons
// now in the row, from left to right.
class CCrDownload : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        const unsigned text = FrameCreate(m_frameId, 0x22000, 0, UiCtlTextFrameProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncodeString(DOWNLOAD_TEXT));
        FrameShow(text, false);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        if (hdr.msgId == DOWNLOAD_MSG_ADD)
            Add((unsigned)wparam);
        else if (hdr.msgId == DOWNLOAD_MSG_REMOVE)
            Remove((unsigned)wparam);
        else
            return false;
        return true;
    }

    void OnFramePrepare(float elapsed) override
    {
        for (Icon& icon : m_icons)
        {
            // Elapsed time is added as it comes and capped at 1, so a slide lasts one unit of it.
            icon.progress = icon.progress + elapsed > 1 ? 1 : icon.progress + elapsed;
            if (const unsigned child = FrameGetChild(m_frameId, icon.slot + 1))
                FrameSetRect(child, Vec2{Position(icon), 0}, Vec2{DOWNLOAD_ICON_SIDE, DOWNLOAD_ICON_SIDE});
        }
    }

    // The text keeps its measured size at the row's origin; the icons follow it.
    void OnFrameLayout(const FrameMsgLayout&) override
    {
        if (const unsigned text = FrameGetChild(m_frameId, 0))
            FrameSetRect(text, Vec2{0, 0}, FrameMeasureUnbounded(text));
    }

private:
    struct Icon
    {
        // Position runs from one x to the other as progress goes from 0 to 1.
        float from, to, progress;
        unsigned slot;
    };

    static float Position(const Icon& icon) { return icon.from + (icon.to - icon.from) * icon.progress; }

    void Add(unsigned slot)
    {
        if (slot >= 9 || !s_iconCell[slot])
            return;
        for (const Icon& icon : m_icons)
            if (icon.slot == slot)
                return;
        // The text was created hidden and appears with the first icon; Remove fades it out again
        // with the last.
        if (m_icons.empty())
            if (const unsigned text = FrameGetChild(m_frameId, 0))
            {
                FrameShow(text, true);
                FrameFadeOpacity(text, 0, 1, 0.5f, 0);
            }
        // Progress 1 is only a filler here, as Place(true) sets all three numbers before they are
        // used.
        m_icons.push_back({0, 0, 1, slot});
        // Remove fades an icon's frame but keeps it, so a slot that waits again reuses its child.
        if (!FrameGetChild(m_frameId, slot + 1))
        {
            const CtlImageListRec icon = {s_downloadIcons, s_iconCell[slot]};
            FrameCreate(m_frameId, 0, slot + 1, CtlImageListProc, s_downloadIcons ? (uintptr_t)&icon : 0, nullptr);
        }
        FrameFadeOpacity(FrameGetChild(m_frameId, slot + 1), 0, 1, 0.5f, 0);
        Place(true);
    }

    void Remove(unsigned slot)
    {
        for (size_t i = 0; i < m_icons.size(); ++i)
            if (m_icons[i].slot == slot)
            {
                if (const unsigned child = FrameGetChild(m_frameId, slot + 1))
                    FrameFadeOpacity(child, 1, 0, 0.5f, 0);
                // Once erased, the icon is no longer moved by OnFramePrepare and fades out where
                // it stood while the others close the gap.
                m_icons.erase(m_icons.begin() + (long)i);
                Place(false);
                if (m_icons.empty())
                    if (const unsigned text = FrameGetChild(m_frameId, 0))
                        FrameFadeOpacity(text, 1, 0, 0.5f, 0);
                return;
            }
    }

    // Lays the row out again from the text's right edge. With a text 60 wide the targets are 64,
    // 92 and 120; removing the first icon slides the other two to 64 and 92. With newAtTarget the
    // last icon starts at its target instead of sliding in.
    void Place(bool newAtTarget)
    {
        float x = 4;
        if (const unsigned text = FrameGetChild(m_frameId, 0))
            x += FrameMeasureUnbounded(text).x;
        for (size_t i = 0; i < m_icons.size(); ++i)
        {
            Icon& icon = m_icons[i];
            // Position reads the old from, to and progress, so this must come before they are
            // overwritten; an icon caught in mid-slide then continues from where it is.
            icon.from = newAtTarget && i + 1 == m_icons.size() ? x : Position(icon);
            icon.to = x;
            icon.progress = 0;
            x += DOWNLOAD_ICON_PITCH;
        }
    }

    std::vector<Icon> m_icons;
};

uintptr_t CrDownloadProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The image list is shared by all instances, so it is made and closed with the class, not with
    // a frame.
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            s_downloadIcons = UiImageListCreate(DOWNLOAD_ICONS_ART, 0, UI_ART_OP, UI_ART_FLAGS, {32, 32}, {128, 64},
                                                DOWNLOAD_ICON_CELLS);
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_downloadIcons)
                HandleClose(s_downloadIcons);
            s_downloadIcons = HFrameImageList();
            break;
        default:
            break;
    }
    return UiCtlInstance::FrameProc<CCrDownload>(hdr, wparam, lparam);
}

// The create parameter is the CrContext, which the doll keeps as a plain pointer and does not
// free, so the context must outlive it.
class CCrDoll : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        ASSERT_TEXT(createParam, "msg.createParam");
        m_context = (CrContext*)createParam;
        GrTextureSetModifyThrottle(0); // the preview's dyes show at once
        // Must exist before the first UpdateSlot, since Download finds it as child 0 and drops the
        // message otherwise.
        FrameCreate(m_frameId, 0, 0, CrDownloadProc, 0, u"Download");
        for (uint32_t msg : {(uint32_t)CR_MSG_APPEARANCE, (uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_SLOT_ITEM,
                             (uint32_t)CR_MSG_FLAGS, (uint32_t)CR_MSG_STATE})
            FrameRegisterMsg(m_frameId, msg);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
        SendAppearance();
        // m_showHead has to match the flag before UpdateAllSlots, because SetSlotItem reads it.
        if (CrContextTestFlags(m_context, CR_FLAG_SHOW_HEAD) != m_showHead)
        {
            m_showHead = !m_showHead;
            UpdateSlot(0);
        }
        UpdateAllSlots();
        FrameApplyForm(m_frameId, u"CharCreate-Doll");
    }

    // The throttle setting is not tied to a frame, so it has to be put back when the doll goes.
    void OnFrameDestroy() override { GrTextureSetModifyThrottle(1); }

    void OnFrameShow(bool shown) override { Owner(UI_PREGAME_MSG_CREATE_SHOW, shown); }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case CR_MSG_APPEARANCE:
            case CR_MSG_SEX:
            {
                const uint32_t sex = CrContextGetSex(m_context), profession = CrContextGetProfession(m_context),
                               campaign = CrContextGetCampaign(m_context);
                const bool changed = sex != m_sex || profession != m_profession || campaign != m_campaign;
                m_sex = sex, m_profession = profession, m_campaign = campaign;
                // The channels are emptied before the new appearance goes out, so the old items
                // are not put on the new body; UpdateAllSlots then fills them again. Slots the
                // context reports busy are skipped there and stay empty for now.
                if (changed)
                {
                    for (uint32_t slot = 0; slot < 9; ++slot)
                    {
                        const uint32_t channel[2] = {0, slot};
                        Owner(UI_PREGAME_MSG_CREATE_SET_CHANNEL, (uintptr_t)channel);
                    }
                    SendAppearance();
                    UpdateAllSlots();
                }
                else
                    SendAppearance();
                return true;
            }
            case CR_MSG_SLOT_ITEM:
                if (wparam < CR_EQUIPMENT_SLOTS)
                    UpdateSlot((unsigned)wparam);
                return true;
            case CR_MSG_STATE:
                // SetSlotItem hides some slots depending on the state, so a change of step can
                // show or hide items that did not change themselves.
                UpdateAllSlots();
                return true;
            case CR_MSG_FLAGS:
                if (CrContextTestFlags(m_context, CR_FLAG_SHOW_HEAD) != m_showHead)
                {
                    m_showHead = !m_showHead;
                    UpdateSlot(0);
                }
                return true;
            default:
                return false;
        }
    }

    void OnFramePrepare(float elapsed) override
    {
        // While a play is pending, waiting slots are not polled and CompositePump does not run;
        // both resume on the first prepare after it.
        if (IPlayPending())
            return;
        for (unsigned slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
        {
            const unsigned e = CrSlotGetEquipSlot(slot);
            if (e >= CR_EQUIP_SLOT_NONE || !((m_waitingSlots >> e) & 1))
                continue;
            const uint32_t item = CrSlotGetEquippedItem(slot);
            if (!item)
            {
                // The item went while it waited: nothing more to wait for.
                m_waitingSlots &= ~(1u << e);
                Download(DOWNLOAD_MSG_REMOVE, e);
                SetSlotItem(e, 0);
                continue;
            }
            switch (IItemFiles(item))
            {
                case Files::READY:
                    SetSlotItem(e, item);
                    break;
                case Files::FAILED:
                    LogMsg(LOG_ERROR, "Creation: the files of item %u will not arrive; slot %u shows nothing", item, e);
                    // The channel was already sent empty when the wait began, so ending the wait
                    // is enough. A later UpdateSlot tests the item afresh.
                    m_waitingSlots &= ~(1u << e);
                    Download(DOWNLOAD_MSG_REMOVE, e);
                    break;
                case Files::WAITING:
                    break;
            }
        }
        CompositePump();
        (void)elapsed;
    }

    uint32_t WaitingSlotsForTests() const { return m_waitingSlots; }

private:
    // The wparam may point to a caller's local array, so the owner has to read it before the send
    // returns.
    void Owner(uint32_t msg, uintptr_t wparam)
    {
        if (const unsigned owner = CrContextGetOwnerFrame(m_context))
            FrameSendMsg(owner, msg, wparam, 0);
    }

    void Download(uint32_t msg, unsigned equipSlot)
    {
        if (const unsigned download = FrameGetChild(m_frameId, 0))
            FrameSendMsg(download, msg, equipSlot, 0);
    }

    void SendAppearance() { Owner(UI_PREGAME_MSG_CREATE_SET_APPEARANCE, CrContextGetAppearance(m_context)); }

    void UpdateAllSlots()
    {
        for (unsigned slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
            UpdateSlot(slot);
    }

    // Takes a creation slot. If an item that was waiting has gone, the empty slot is sent at once,
    // but its waiting bit and icon stay until the next prepare clears them.
    void UpdateSlot(unsigned slot)
    {
        if (CrContextIsSlotBusy(m_context, slot))
            return;
        const unsigned e = CrSlotGetEquipSlot(slot);
        if (e >= CR_EQUIP_SLOT_NONE)
            return;
        const uint32_t item = CrSlotGetEquippedItem(slot);
        // A pending play makes even an item with all its files wait, and the short circuit keeps
        // IItemFiles from requesting downloads meanwhile.
        if (item && (IPlayPending() || IItemFiles(item) != Files::READY))
        {
            SetSlotItem(e, 0);
            m_waitingSlots |= 1u << e;
            Download(DOWNLOAD_MSG_ADD, e);
        }
        else
            SetSlotItem(e, item);
    }

    // Takes an equipment slot. A nonzero item ends the wait before the hiding rules apply: an item
    // for slot 0 during CR_STATE_SEX loses its waiting bit, yet {0, 0} is sent. Entering
    // CR_STATE_BODY runs UpdateAllSlots, which sends the item itself.
    void SetSlotItem(unsigned e, uint32_t item)
    {
        if (item)
        {
            m_waitingSlots &= ~(1u << e);
            Download(DOWNLOAD_MSG_REMOVE, e);
        }
        const uint32_t state = CrContextGetState(m_context);
        if (e <= 1)
        {
            if (state != CR_STATE_BODY)
                item = 0;
        }
        else if (e == EQUIP_HEAD)
        {
            // The head item needs both the body step and the show-head flag.
            if (state != CR_STATE_BODY || !m_showHead)
                item = 0;
        }
        if (item && !s_files->itemKnown(item))
        {
            LogMsg(LOG_ERROR, "Invalid item id %u set on slot %u", item, e);
            item = 0;
        }
        const uint32_t channel[2] = {item, e};
        Owner(UI_PREGAME_MSG_CREATE_SET_CHANNEL, (uintptr_t)channel);
    }

    CrContext* m_context = nullptr;
    // The values last seen by the appearance and sex broadcasts. OnFrameCreate does not fill them,
    // so the first broadcast is compared with these defaults.
    uint32_t m_profession = 0, m_campaign = 3, m_sex = 2;
    // Bit e stands for equipment slot e, not for a creation slot.
    uint32_t m_waitingSlots = 0;
    bool m_showHead = false;
};

} // namespace

// Only the pointer is kept, so the table must live as long as it is in use; null restores the
// built-in one.
void CrDollSetFiles(const CrDollFiles* files)
{
    s_files = files ? files : &s_ownFiles;
}

// Returns 0, the same as for a slot without an icon, when equipSlot is out of range.
unsigned CrDollIconCell(unsigned equipSlot)
{
    return equipSlot < 9 ? s_iconCell[equipSlot] : 0;
}

uintptr_t CrDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCrDoll>(hdr, wparam, lparam);
}
