// The upgrade confirmation: applying an upgrade component to an item would replace the upgrade
// already in it. The window names both, shows the one to be replaced with its details, and asks;
// closing it in any way but the confirmation cancels the upgrade.
#include "Vy/Ui/Inventory/Inventory.h"

#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/UiCtlInstance.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

constexpr uint32_t TEXT_QUESTION = 52391, TEXT_CANCEL = 24, TEXT_REPLACE = 39909;
constexpr uint32_t BUTTON_STYLES = 0x40300;
constexpr uint32_t NAME_PLAIN = 1, NAME_FULL = 65, INFO_FLAGS = 69;
constexpr int32_t NAME_TEXT_STYLE = 7;
constexpr float LINE = 18, IMAGE_WIDTH = 52, IMAGE_HEIGHT = 64;

class CInvUpgrade : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint32_t* w = (const uint32_t*)createParam;
        if (w)
            std::copy(w, w + 4, m_words);
        else
            LogMsg(LOG_ERROR, "Upgrade confirmation: no items");
        // Items the item client no longer knows show no name, picture or details.
        const uint32_t target = m_words[0], replaced = m_words[2], upgrade = m_words[3];
        const uint16_t *upgradeName = Name(upgrade, NAME_PLAIN), *targetName = Name(target, NAME_FULL);
        Text(INV_UPGRADE_CHILD_QUESTION,
             upgradeName && targetName
                 ? TextEncodeStringArgs(TEXT_QUESTION, TEXT_PARAM_CODED_FIRST, upgradeName, TEXT_PARAM_CODED_FIRST + 1,
                                        targetName, 0)
                 : TextEncodeStringArgs(TEXT_QUESTION, TEXT_PARAM_LITERAL_FIRST, u"", TEXT_PARAM_LITERAL_FIRST + 1, u"", 0));
        const GmItemImageCreate image = {0, 0, 0, GM_ITEM_KIND_ITEM};
        const unsigned picture = FrameCreate(m_frameId, 0, INV_UPGRADE_CHILD_IMAGE, GmCtlItemImageProc, (uintptr_t)&image, nullptr);
        const GmItemImageItem shown = {0, replaced, GM_ITEM_KIND_ITEM};
        FrameSendMsg(picture, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&shown, 0);
        FrameSetTextStyle(Text(INV_UPGRADE_CHILD_NAME, Name(replaced, NAME_FULL)), NAME_TEXT_STYLE);
        Text(INV_UPGRADE_CHILD_DETAIL, replaced && ItemCliValidate(replaced) ? ItemCliGetInfoText(replaced, INFO_FLAGS, 0) : nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, INV_UPGRADE_CHILD_CANCEL, TEXT_CANCEL, nullptr);
        UiCtlBtnCreate(m_frameId, BUTTON_STYLES, INV_UPGRADE_CHILD_REPLACE, TEXT_REPLACE, nullptr);
    }

    // Closed without the confirmation (the close box, Escape, the cancel button): the server hears
    // that the upgrade is off.
    void OnFrameCloseQuery(uintptr_t*) override
    {
        if (!m_answered)
            ItemCliUpgradeClose();
        m_answered = true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId != CTLBTN_NOTIFY_CLICK || m_answered)
            return;
        if (n.childCode == INV_UPGRADE_CHILD_CANCEL)
            FrameClose(m_frameId);
        else if (n.childCode == INV_UPGRADE_CHILD_REPLACE)
        {
            m_answered = true;
            ItemCliSendMsg82();
            FrameDestroy(m_frameId);
        }
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        Rect r = {0, 0, l.clientWidth, l.clientHeight};
        const float half = LINE / 2;
        // The question over the whole width at the top, then half a line.
        const Vec2 question = FrameMeasure(Child(INV_UPGRADE_CHILD_QUESTION), {r.x1 - r.x0, 0});
        FrameSetRect(Child(INV_UPGRADE_CHILD_QUESTION), {r.x0, r.y1 - question.y}, {r.x1 - r.x0, question.y});
        r.y1 -= question.y + half;
        // The buttons in the bottom right corner, the replace button half a line left of cancel.
        const Vec2 cancel = FrameMeasureUnbounded(Child(INV_UPGRADE_CHILD_CANCEL));
        const Vec2 replace = FrameMeasureUnbounded(Child(INV_UPGRADE_CHILD_REPLACE));
        FrameSetRect(Child(INV_UPGRADE_CHILD_CANCEL), {r.x1 - cancel.x, r.y0}, cancel);
        FrameSetRect(Child(INV_UPGRADE_CHILD_REPLACE), {r.x1 - cancel.x - half - replace.x, r.y0}, replace);
        r.y0 += std::max(cancel.y, replace.y);
        r = {r.x0 + half, r.y0 + half, r.x1, r.y1 - half};
        // The replaced item's picture at the top left, its name and details to its right.
        FrameSetRect(Child(INV_UPGRADE_CHILD_IMAGE), {r.x0, r.y1 - IMAGE_HEIGHT}, {IMAGE_WIDTH, IMAGE_HEIGHT});
        const float x = r.x0 + IMAGE_WIDTH + half, width = std::max(0.0f, r.x1 - x);
        const Vec2 name = FrameMeasure(Child(INV_UPGRADE_CHILD_NAME), {width, 0});
        FrameSetRect(Child(INV_UPGRADE_CHILD_NAME), {x, r.y1 - name.y}, {width, name.y});
        const float detailTop = r.y1 - name.y - half;
        FrameSetRect(Child(INV_UPGRADE_CHILD_DETAIL), {x, r.y0}, {width, std::max(0.0f, detailTop - r.y0)});
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float width = msg->availableWidth, half = LINE / 2;
        const float question = FrameMeasure(Child(INV_UPGRADE_CHILD_QUESTION), {width, 0}).y;
        const Vec2 cancel = FrameMeasureUnbounded(Child(INV_UPGRADE_CHILD_CANCEL));
        const Vec2 replace = FrameMeasureUnbounded(Child(INV_UPGRADE_CHILD_REPLACE));
        const float textWidth = std::max(0.0f, width - half - IMAGE_WIDTH - half);
        const float texts = FrameMeasure(Child(INV_UPGRADE_CHILD_NAME), {textWidth, 0}).y + half +
                            FrameMeasure(Child(INV_UPGRADE_CHILD_DETAIL), {textWidth, 0}).y;
        msg->result = {std::max(width, cancel.x + half + replace.x),
                       question + half + half + std::max(IMAGE_HEIGHT, texts) + half + std::max(cancel.y, replace.y)};
    }

private:
    unsigned Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    static const uint16_t* Name(uint32_t item, uint32_t flags)
    {
        return item && ItemCliValidate(item) ? ItemCliGetName(item, flags, 0) : nullptr;
    }

    unsigned Text(uint32_t code, const uint16_t* coded)
    {
        const CtlTextMlCreateParam param = {coded};
        const unsigned text = FrameCreate(m_frameId, 0, code, CtlTextMlProc, coded ? (uintptr_t)&param : 0, nullptr);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        return text;
    }

    uint32_t m_words[4] = {};
    bool m_answered = false;
};

} // namespace

uintptr_t InvUpgradeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CInvUpgrade>(hdr, wparam, lparam);
}
