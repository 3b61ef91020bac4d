// The chat's internals shared by its files: the window's classes and the slash commands.
#pragma once

#include "Vy/Ui/Hud/Chat/GmChat.h"

// Carries out a slash command of the typed text: the game master's (only with the rights) and
// everyone's ("wiki", "report", "help"); false when the text is no command here and goes to the
// server as typed. whisperWithName: the whisper tab with a recipient, whose name is `name`.
bool GmChatRunCommand(const char16_t* text, bool whisperWithName, const char16_t* name);

// The plain names of a name set of coded strings, each with its terminator.
void GmChatPlainNames(const TArray<uint16_t>& set, TArray<char16_t>* names);

uintptr_t GmChatQuietProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatPlainProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatEditProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatWarningProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatFiltersProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
