// The reconnect prompt and the re-authentication panel.
//
// The reconnect prompt ("DlgReconnect") asks whether to return to the game the player was last
// in: Yes tells the parent 7, No tells it 8. Its create parameter is a UiReconnectParam; with the
// countdown flag its Yes button stays disabled for three seconds while a timer line counts
// "00:03", "00:02", "00:01" down (text 1130 with minutes and seconds written with two digits);
// at 0 the line goes and Yes is usable. The prompts share one image list of the native dialogs'
// icons (archive file 144535), made with the first and released with the last.
//
// The re-authentication panel is embedded where a fresh password is needed: a text (484) and a
// button (485) that opens the password re-entry host (UiErrorDlg.h) as its child 2; the button is
// disabled while the host is open and usable again when the host answers 7.
//
// UiCountdown is the countdown itself: seconds starting negative and counting up to 0.
//
// Interface thread only; nothing is locked. A prompt without its create parameter is an
// assertion ("msg.createParam").
#pragma once

#include "Engine/Frame/Frame.h"

struct UiReconnectParam
{
    uint32_t countdown; // non-zero: hold Yes back for three seconds
    const uint16_t* message; // coded
};

enum : uint32_t
{
    UI_RECONNECT_CHILD_ICON = 0,
    UI_RECONNECT_CHILD_MESSAGE = 1,
    UI_RECONNECT_CHILD_TIMER = 2,
    UI_RECONNECT_CHILD_YES = 3,
    UI_RECONNECT_CHILD_NO = 4,
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_HOST = 2,
};

constexpr uint32_t UI_RECONNECT_ICONS = 144535;
constexpr uint32_t UI_COUNTDOWN_TEXT = 1130;

struct UiCountdown
{
    float seconds = 0;

    void Start(float value) { seconds = value; }
    // Adds the elapsed time; true when the whole-second value (floor) changed.
    bool Advance(float elapsed);
    int32_t Whole() const;
    // Text 1130 with the minutes and seconds of |Whole()|, each "%02i".
    const uint16_t* Text() const;
    // The two literal parameters of Text(): minutes, seconds.
    void Parts(char16_t minutes[8], char16_t seconds[8]) const;
};

uintptr_t UiReconnectProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// A prompt with the coded text as the parent's child (styles 0x20), replacing one of that code.
unsigned UiReconnectCreate(unsigned parent, uint32_t childCode, const uint16_t* text, bool countdown);
uintptr_t UiReauthPromptProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
