// The user agreement dialog ("ActDlgEula", the login frame's DLG_EULA): the agreement of the
// account's territory in the text language (the agreement rows of Vy/Const; a language of 11 or
// more reads the row's first file), with Accept and Decline.
//
// Children: 0 "TxtTitle" (text 82), 1 "TxtEula" (the text, one item per paragraph, a leading byte
// order mark left out), 2 "BtnAccept" (text 83), 3 "BtnDecline" (text 84). Accept tells the host 7
// with the agreement's version, Decline 8; either disables both buttons. A missing file leaves the
// text empty with Accept usable; a file whose data cannot be read disables Accept. A language
// change reads the text of the new language.
//
// The create parameter points to the territory (an int32). The territory is the server's: one
// outside the agreement rows is logged and the dialog offers Decline only.
//
// Interface thread only; nothing is locked.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

enum : uint32_t
{
    ACT_DLG_EULA_TITLE = 0,
    ACT_DLG_EULA_TEXT = 1,
    ACT_DLG_EULA_ACCEPT = 2,
    ACT_DLG_EULA_DECLINE = 3,
};

enum : uint32_t
{
    ACT_DLG_EULA_NOTIFY_ACCEPT = 7, // wparam: the version
    ACT_DLG_EULA_NOTIFY_DECLINE = 8,
};

uintptr_t ActDlgEulaProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// The paragraphs of an agreement text of `chars` characters: a leading byte order mark is left
// out and each line break (CR, LF or CR LF) ends a paragraph.
void ActDlgEulaSplit(const char16_t* text, unsigned chars, TArray<TArray<char16_t>>* paragraphs);
