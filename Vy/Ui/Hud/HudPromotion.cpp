// The store promotion message.
#include "Vy/Ui/Hud/HudPromotion.h"

#include "Vy/Ui/Hud/HudLocal.h"
#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Const/ConstStore.h"
#include "Vy/Const/ConstTime.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <vector>

namespace
{

// Turns a promotion record into a text box with a countdown. GmPromotionRead copies the record,
// GmPromotionParse makes a state from it and judges whether it can be shown, and CPromotion
// composes the whole text anew each time Update runs. The channel, looked up once at creation from
// the account's features, selects text ids, closing lines and what the link does. Timer 0 drives
// the countdown as long as GmPromotionTick reports time left; timer 1 closes a box that has
// nothing to show.
constexpr uint32_t GM_PROMOTION_BACK = 0xE0141008;
constexpr uint32_t GM_PROMOTION_TEXT_STYLES = 0x280;
// The retailers' store pages of sales channels 79 (two) and 81 (one).
constexpr const char* GM_PROMOTION_PAGES_79[2] = {"https://retailer-one.orrendel.example/store",
                                                  "https://retailer-one.orrendel.example/store/orrendel"};
// The null entry keeps this array the same type as the one above, so OnFrameNotify can choose
// between them in one expression; the loop there skips it.
constexpr const char* GM_PROMOTION_PAGES_81[2] = {"https://retailer-two.orrendel.example/store", nullptr};
constexpr uint32_t GM_PROMOTION_LINK_NOTIFY = FRAME_NOTIFY_EX + 1; // the marked-up text's anchor

class CPromotion : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_channel = GmPromotionChannel();
        // Without a create parameter the state stays zeroed, so valid is false and the box closes
        // like one with a bad message.
        m_state = createParam ? GmPromotionParse(GmPromotionRead(*(const GmPromotionCreate*)createParam))
                              : GmPromotionState{};
        if (!m_state.valid)
        {
            LogMsg(2, "Promotion: a message the box cannot show");
            // The box is destroyed from OnFrameTimer, not in the middle of its own creation. Until
            // then it has no text child, which measure and layout allow for.
            FrameSetTimer(m_frameId, 1, 0);
            return;
        }
        FrameCreate(m_frameId, GM_PROMOTION_TEXT_STYLES, 0, CtlTextMlProc, 0, nullptr);
        Update(0);
    }

    void Update(float elapsed)
    {
        // Time is taken off first, so the text below shows the new remainder. The tick also keeps
        // it from going negative, which the unsigned conversion further down needs.
        const bool running = GmPromotionTick(&m_state, elapsed);
        const uint32_t p = m_state.promotion;
        const std::vector<uint16_t> name = HudCopyCoded(TextEncodeString(m_channel == 79 ? 82764 : ConstAccountGetPromotionTitle(p, 0)));
        // Three channels replace the promotion's own description with a fixed one; channel 79
        // replaces the title as well.
        uint32_t descId = ConstAccountGetPromotionText(p, 0);
        if (m_channel == 79)
            descId = 82766;
        else if (m_channel == 81)
            descId = 88083;
        else if (m_channel == 82)
            descId = 88082;
        const std::vector<uint16_t> desc = HudCopyCoded(TextEncodeString(descId));
        // Fractions are dropped, so 59.9 counts as 59 and already takes the under-a-minute format
        // for an unflagged type 2.
        const uint32_t seconds = (uint32_t)m_state.secondsLeft;
        const std::vector<uint16_t> left = HudCopyCoded(m_state.type == 2 && !m_state.flag && seconds < 60
                                                     ? ConstTimeFormatElapsed(seconds)
                                                     : ConstTimeFormatDuration(seconds));
        const uint32_t id = GmPromotionTextId(m_state, m_channel);
        std::vector<uint16_t> text;
        if (m_state.type == 1)
        {
            const std::vector<uint16_t> end = HudCopyCoded(ConstTimeFormatDate(TimeUnixToFileTime(m_state.endTime), 1));
            text = HudCopyCoded(TextEncodeStringArgs(id, 1, p, 10, name.data(), 11, end.data(), 12, left.data(), 0));
        }
        else if (m_state.type == 2 && !m_state.flag)
            text = HudCopyCoded(TextEncodeStringArgs(id, 1, p, 10, name.data(), 11, left.data(), 0));
        else
            text = HudCopyCoded(TextEncodeStringArgs(id, 1, p, 10, name.data(), 11, desc.data(), 0));
        // True for type 1 and unflagged type 2 outside channel 78. Those texts have no slot for
        // the description, so it is appended; the remaining texts took it as argument 11.
        const bool tail = m_state.type != 0 && !(m_state.type == 2 && m_state.flag) && m_channel != 78;
        if (tail)
            text = HudCopyCoded(TextConcatCoded(text.data(), TextEncodeStringArgs(82406, 10, desc.data(), 0)));
        // Channels 79 and 81 close with their own line, for type 0 too. Other channels get the
        // general line only after an appended description, so type 0 ends without one there.
        if (m_state.type == 0 || tail)
        {
            if (m_channel == 79)
                text = HudCopyCoded(TextConcatCoded(text.data(), TextEncodeStringArgs(82767, 1, 79u, 0)));
            else if (m_channel == 81)
                text = HudCopyCoded(TextConcatCoded(text.data(), TextEncodeStringArgs(91505, 1, 81u, 0)));
            else if (tail)
                text = HudCopyCoded(TextConcatCoded(text.data(), TextEncodeString(82765)));
        }
        CtlTextMlSetCodedText(FrameGetChild(m_frameId, 0), text.data());
        // Type 0 never runs and is written once. A countdown that reaches 0 gets a last text and
        // no new timer; the box itself stays open.
        if (running)
            FrameSetTimer(m_frameId, 0, 1);
    }

    void OnFrameTimer(const FrameMsgTimer& t) override
    {
        if (t.timerId == 1)
            FrameDestroy(m_frameId);
        else if (t.timerId == 0)
            Update(t.elapsed > 0 ? t.elapsed : 1);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != 0 || n.notifyId != GM_PROMOTION_LINK_NOTIFY)
            return;
        // Accounts bought through a retailer go to that retailer's store pages; the box stays.
        if (m_channel == 79 || m_channel == 81)
        {
            for (const char* page : m_channel == 79 ? GM_PROMOTION_PAGES_79 : GM_PROMOTION_PAGES_81)
                if (page)
                    UiOpenUrl(page);
            return;
        }
        // Without a retailer channel the link asks for the store through a broadcast and the box
        // closes itself.
        FrameBroadcastMsg(UI_MSG_STORE_OPEN, 1, 0);
        FrameDestroy(m_frameId);
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & 1)
            UiAddSolidQuad(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, GM_PROMOTION_BACK, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const unsigned text = FrameGetChild(m_frameId, 0);
        m->result = {(float)GM_PROMOTION_WIDTH, text ? FrameMeasure(text, {(float)GM_PROMOTION_WIDTH, 0}).y : 0};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        if (const unsigned text = FrameGetChild(m_frameId, 0))
            FrameSetRect(text, {0, 0}, {l.clientWidth, l.clientHeight});
    }

    uint32_t m_channel = GM_PROMOTION_CHANNEL_NONE;
    GmPromotionState m_state = {};
};

} // namespace

GmPromotionMsg GmPromotionRead(const GmPromotionCreate& create)
{
    // Type 3 marks an unusable message, which GmPromotionParse leaves invalid. The kind is tested
    // before it indexes the word counts: kinds 0, 1 and 2 copy 1, 4 and 3 words, and the rest of
    // data stays zero.
    GmPromotionMsg msg = {3, {}};
    static constexpr unsigned words[3] = {1, 4, 3};
    if (create.kind >= 3 || !create.record)
        return msg;
    msg.type = (uint32_t)create.kind;
    std::copy(create.record, create.record + words[create.kind], msg.data);
    return msg;
}

uint32_t GmPromotionChannel()
{
    // The lowest channel wins if several features are set. Channel 79, for example, is read from
    // feature 68.
    for (uint32_t channel = GM_PROMOTION_CHANNEL_FIRST; channel < GM_PROMOTION_CHANNEL_TERM; ++channel)
        if (HudWorldGet().accountFeature(channel - 11) > 0)
            return channel;
    return GM_PROMOTION_CHANNEL_NONE;
}

GmPromotionState GmPromotionParse(const GmPromotionMsg& msg)
{
    GmPromotionState s = {false, msg.type, msg.data[0], 0, 0, 0};
    switch (msg.type)
    {
        case 0: break;
        case 1:
            s.secondsLeft = (float)msg.data[1];
            s.endTime = msg.data[3];
            break;
        case 2:
        {
            s.secondsLeft = (float)msg.data[1];
            s.flag = msg.data[2];
            const uint32_t current = HudWorldGet().currentPromotion();
            // A flagged type 2 shows the promotion now current, if there is one, in place of the
            // id in the record.
            if (s.flag && current != GM_PROMOTION_NONE)
                s.promotion = current;
            break;
        }
        default: return s;
    }
    // Checked after the possible replacement, so the id that is finally used is the one held to
    // the range.
    s.valid = s.promotion < ACCOUNT_PROMOTIONS;
    return s;
}

// Type 0 gives 82404 on channel 78, 82405 from 79 up to the last channel and 81955 otherwise. A
// flagged type 2 ignores the channel, and an unknown type gives 0.
uint32_t GmPromotionTextId(const GmPromotionState& s, uint32_t channel)
{
    const bool retail = channel >= 79 && channel < GM_PROMOTION_CHANNEL_TERM;
    switch (s.type)
    {
        case 0: return channel == 78 ? 82404 : retail ? 82405 : 81955;
        case 1: return channel == 78 ? 82799 : 81953;
        case 2:
            if (s.flag)
                return 83571;
            return channel == 78 ? 82800 : 81954;
    }
    return 0;
}

bool GmPromotionTick(GmPromotionState* s, float elapsed)
{
    // With 0.4 s left and 1 s elapsed the result is 0, not -0.6, and the function returns false.
    s->secondsLeft = std::max(0.0f, s->secondsLeft - elapsed);
    return (s->type == 1 || s->type == 2) && s->secondsLeft > 0;
}

uintptr_t GmPromotionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CPromotion>(hdr, wparam, lparam);
}
