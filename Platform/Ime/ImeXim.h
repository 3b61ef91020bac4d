// The XIM back end: the input method running on the X server (named by XMODIFIERS), in the
// classic style. Its preedit becomes the composition, its commits the result string; XIM keeps
// no candidate lists or reading strings for clients, so none are reported.
#pragma once

#include "Platform/Ime/ImeBackend.h"

#include <X11/Xlib.h>

// Opens the input method of the display; null when none is running (or the locale is not
// supported). The object lives until ImeXimDestroy.
ImeBackend* ImeXimCreate(Display* display);
void ImeXimDestroy(ImeBackend* backend);

// Looks up the characters of a key press through the active XIM input context, if there is one
// and it is enabled: returns true with the characters the key types (none when the press carried
// the input method's commit, which goes to the composition as its result). False: no input
// context, use the plain lookup.
bool ImeXimLookup(XKeyEvent* key, char16_t* out, unsigned max, unsigned* count);
