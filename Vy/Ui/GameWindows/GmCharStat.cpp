// The character stat frame and its tooltip.
#include "Vy/Ui/GameWindows/GmCharStat.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"

namespace
{

// Shows one character stat as a label and value, and explains it in a tooltip. The frame checks
// its stat index, creates one child control, and rereads the value from the character client when
// that stat changes. The tooltip is a separate source object that holds only the stat index and
// builds its text from current values. The three free functions pick the label, the tooltip text
// and the changes that make an open tooltip stale.
constexpr uint32_t STAT_STYLES = 0x280;
constexpr uint32_t STAT_MSG_LABEL = 84, STAT_MSG_VALUE = 86;
constexpr unsigned STAT_LEVEL = 9, STAT_POINTS = 13, STAT_POINTS_TOTAL = 14;
constexpr uint32_t TEXT_NONE = 3, TEXT_LEVEL = 768, TEXT_LEVEL_TIP = 769, TEXT_POINTS = 772, TEXT_POINTS_TIP = 773;

struct IStatTipCreate
{
    // The stat travels in the record's value, from which Make builds the source.
    UiTipSourceCreate source; // value: the stat
};

class CStatTip : public CUiTipSource
{
public:
    explicit CStatTip(uint32_t stat) : m_stat(stat) {}
    static CUiTipSource* Make(const UiTipSourceCreate* record) { return new CStatTip(record->value); }
    // Reads the stats when the text is asked for, so a rebuilt tooltip shows current figures.
    const uint16_t* GetText() override { return GmCharStatTip(m_stat, CharCliGetStat); }
    bool OnFrameMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t) override
    {
        return GmCharStatTipRefresh(m_stat, hdr.msgId, (uint32_t)wparam);
    }
    void GetMsgIds(TArray<uint32_t>* ids) override { ids->Add(CHAR_MSG_STAT_CHANGED); }

private:
    uint32_t m_stat;
};

class CCharStat : public CtlInstance<CCharStat>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // Returns before the child is made and before m_stat is set, so the frame stays empty and
        // OnMessage ignores changes.
        if (createParam >= CHAR_STATS)
        {
            LogMsg(LOG_ERROR, "GmCharStat: stat %u is past the table", (unsigned)createParam);
            return;
        }
        m_stat = (uint32_t)createParam;
        const unsigned child = FrameCreate(m_frameId, STAT_STYLES, GM_CHAR_STAT_CHILD, UiCtlStatFrameProc, 0, nullptr);
        if (GmCharStatLabel(m_stat) == TEXT_NONE)
            LogMsg(LOG_ERROR, "GmCharStat has no name for stat %u.", m_stat);
        FrameSendMsg(child, STAT_MSG_LABEL, (uintptr_t)TextEncodeString(GmCharStatLabel(m_stat)), 0);
        const IStatTipCreate tip = {{CStatTip::Make, m_stat}};
        FrameSetTip(child, 0, UiTipSourceFrameProc, (uintptr_t)&tip, sizeof tip);
        // Sets the value once by hand, since change messages only cover later changes.
        FrameSendMsg(child, STAT_MSG_VALUE, CharCliGetStat(m_stat), 0);
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // The message carries the changed stat's index, not its value, so the value is read again.
        if (hdr.msgId == CHAR_MSG_STAT_CHANGED && m_stat < CHAR_STATS && wparam == m_stat)
            FrameSendMsg(FrameGetChild(m_frameId, GM_CHAR_STAT_CHILD), STAT_MSG_VALUE, CharCliGetStat(m_stat), 0);
        return false;
    }

    void OnMeasure(FrameMsgMeasure* msg)
    {
        // A frame whose stat was rejected has no child and leaves the result as it was.
        if (const unsigned child = FrameGetChild(m_frameId, GM_CHAR_STAT_CHILD))
            msg->result = FrameMeasure(child, {msg->availableWidth, msg->availableHeight});
    }

private:
    // One past the last valid index, meaning that no stat is set.
    uint32_t m_stat = CHAR_STATS;
};

} // namespace

uint32_t GmCharStatLabel(unsigned stat)
{
    return stat == STAT_LEVEL ? TEXT_LEVEL : stat == STAT_POINTS ? TEXT_POINTS : TEXT_NONE;
}

const uint16_t* GmCharStatTip(unsigned stat, uint32_t (*statValue)(unsigned stat))
{
    if (stat == STAT_LEVEL)
        return TextEncodeString(TEXT_LEVEL_TIP);
    if (stat != STAT_POINTS)
        return TextEncodeString(TEXT_NONE);
    // More points than the total (the server's figures out of step) spend none rather than wrap.
    const uint32_t points = statValue(STAT_POINTS), total = statValue(STAT_POINTS_TOTAL);
    // The arguments are the points spent and the total: with 12 left of 50 the text gets 38 and
    // 50.
    return TextEncodeStringArgs(TEXT_POINTS_TIP, TEXT_PARAM_NUMBER_FIRST, total > points ? total - points : 0u,
                                TEXT_PARAM_NUMBER_FIRST + 1, total, 0u);
}

bool GmCharStatTipRefresh(unsigned stat, uint32_t msgId, uint32_t changed)
{
    // The points tooltip is worked out from two stats, so a change of either one makes it stale.
    // With stat 13 shown, changes of 13 and 14 return true and a change of 9 returns false. The
    // level's tooltip is a fixed string and needs no rebuild.
    return msgId == CHAR_MSG_STAT_CHANGED && stat == STAT_POINTS && (changed == STAT_POINTS || changed == STAT_POINTS_TOTAL);
}

uintptr_t GmCharStatProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CCharStat::FrameProc(hdr, wparam, lparam);
}
