// The root's notices: how long the player has played, posted to the chat every hour of play, and
// the rating notice shown every hour where the account's territory asks for it.
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiRootLocal.h"

#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiStart.h"

namespace
{

constexpr float PLAY_TIME_CHECK_SECONDS = 300;
constexpr uint32_t PLAY_TIME_NOTICE_MINUTES = 60;
constexpr uint32_t PLAY_TIME_LONG_MINUTES = 120; // beyond it the longer text
constexpr unsigned PLAY_TIME_CHANNEL = 2;
enum : unsigned
{
    PLAY_TIME_TEXT = 31476,
    PLAY_TIME_TEXT_LONG = 31477,
};

// The rating notice: for accounts of territory 1 with the notice's preference flag set; its art
// (the territory's rating art, 256 x 128) shows for 3.5 s and fades in and out over 0.25 s.
constexpr float RATING_PERIOD_SECONDS = 3600;
constexpr float RATING_FIRST_SECONDS = 1;
constexpr uint32_t RATING_TERRITORY = 1;
constexpr unsigned RATING_PREF_FLAG = 18;
constexpr uint32_t RATING_STYLES = 0x20;
constexpr uint32_t RATING_ART = 106033;
constexpr float RATING_ART_WIDTH = 256, RATING_ART_HEIGHT = 128;
constexpr float RATING_SHOW_SECONDS = 3.5f;
constexpr float RATING_FADE_SECONDS = 0.25f;
constexpr uint32_t RATING_TIMER_HIDE = 0;

uintptr_t IRatingFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            FrameSetTimer(hdr.frameId, RATING_TIMER_HIDE, RATING_SHOW_SECONDS);
            break;
        case FRAME_MSG_TIMER:
            // Gone once faded, so that the next hour's notice starts its showing time again.
            FrameFadeOpacity(hdr.frameId, 1, 0, RATING_FADE_SECONDS, FRAME_FADE_DESTROY);
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (paint.layers & 0x1)
                UiAddArt(hdr.frameId, paint.client, RATING_ART,
                         {RATING_ART_WIDTH, RATING_ART_HEIGHT}, {0, 0},
                         {RATING_ART_WIDTH, RATING_ART_HEIGHT}, UI_ART_OP, UI_ART_FLAGS, 0);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

void IRootPlayState(unsigned rootId, uint32_t a, uint32_t b)
{
    FrameKillTimer(rootId, UI_ROOT_TIMER_PLAY_TIME);
    if (a || b)
        FrameSetTimer(rootId, UI_ROOT_TIMER_PLAY_TIME, PLAY_TIME_CHECK_SECONDS);
}

void IRootPlayTimeCheck(unsigned rootId)
{
    FrameSetTimer(rootId, UI_ROOT_TIMER_PLAY_TIME, PLAY_TIME_CHECK_SECONDS);
    UiContext* context = UiContextGet();
    const uint32_t now = TimeGetMinutes2001();
    if (now - context->lastNoticeMinutes < PLAY_TIME_NOTICE_MINUTES)
        return;
    context->lastNoticeMinutes = now;
    const uint32_t played = now - context->createMinutes;
    const unsigned text = played > PLAY_TIME_LONG_MINUTES ? PLAY_TIME_TEXT_LONG : PLAY_TIME_TEXT;
    TArray<uint16_t> elapsed{32};
    TextAppendCodedInto(&elapsed, ConstTimeFormatElapsed(played * 60));
    CommCliPostCodedMessage(PLAY_TIME_CHANNEL,
                            TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, elapsed.Ptr(), 0));
}

void IRootRatingStart(unsigned rootId)
{
    FrameKillTimer(rootId, UI_ROOT_TIMER_RATING);
    FrameSetTimer(rootId, UI_ROOT_TIMER_RATING, RATING_FIRST_SECONDS);
}

void IRootRatingStop(unsigned rootId)
{
    FrameKillTimer(rootId, UI_ROOT_TIMER_RATING);
}

void IRootRatingCheck(unsigned rootId)
{
    FrameSetTimer(rootId, UI_ROOT_TIMER_RATING, RATING_PERIOD_SECONDS);
    if (NetGameClientGetAccountTerritory() != RATING_TERRITORY || !PrefGetFlag(RATING_PREF_FLAG))
        return;
    unsigned notice = FrameGetChild(rootId, UI_ROOT_CHILD_RATING);
    if (!notice)
    {
        notice = FrameCreate(rootId, RATING_STYLES, UI_ROOT_CHILD_RATING, IRatingFrameProc, 0,
                             u"RatingKorea");
        FrameSetRect(notice, {0, 0}, {RATING_ART_WIDTH, RATING_ART_HEIGHT});
    }
    FrameSetDepth(notice, 1);
    FrameFadeOpacity(notice, 0, 1, RATING_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    FrameApplyForm(rootId, u"UiRoot");
}
