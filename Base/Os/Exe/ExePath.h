// The boundary between the program's paths and the file system's.
//
// Inside the program paths are UTF-16 in the Windows grammar: '\' or '/' separators, an optional
// drive "X:" or a server-and-share prefix "\\server\share". An absolute path of the program on
// Linux has no drive: "\home\user\x" is the native "/home/user/x". The file system takes UTF-8
// POSIX paths; every OS call on a path goes through ExePathToNative, and every path the OS hands
// back comes in through ExePathFromNative. docs/ARCHITECTURE.md ("Paths") tells the whole rule.
//
// To native:
// - '\' and '/' become '/'; runs of separators collapse to one.
// - A drive "X:" (any letter) names the one root: "C:\x" is "/x"; "C:x" is "x", relative to the
//   current directory.
// - A server-and-share path has no native counterpart: the conversion fails (ENOENT).
// - Text is encoded as proper UTF-8 (surrogate pairs as one 4-byte sequence). A lone low
//   surrogate U+DC80..U+DCFF stands for the raw byte 0x80..0xFF of a native name that is not
//   UTF-8 (see below); any other lone surrogate fails (EILSEQ).
// - Case: the file system is case-sensitive, the program's names are not. When the converted
//   path does not exist as written, each component that does not exist is looked up in its
//   folder ignoring case (ExePathFoldChar); several candidates resolve to the smallest name in
//   byte order. The first component found in neither way ends the lookup: it and the rest stay as
//   written (a file about to be created). This costs one lstat for a path that exists as written
//   and a folder scan per mismatching component otherwise.
//
// From native: UTF-8 is decoded ('/' becomes '\'); each byte that is not part of a valid sequence
// becomes U+DC00 + byte, so every native name survives the round trip.
//
// Both return 1, or 0 with an empty result and errno set (ENAMETOOLONG when it does not fit).
// Any thread.
#pragma once

#include "Base/Rtl/Types.h"

// Program paths are at most MAX_PATH characters with the terminator unless a routine says more.
constexpr unsigned MAX_PATH = 260;
// Enough bytes for the native form of any program path of MAX_PATH characters.
constexpr unsigned EXE_NATIVE_PATH_BYTES = 4 * MAX_PATH;

int ExePathToNative(const char16_t* path, char* native, unsigned nativeBytes);
int ExePathFromNative(const char* native, char16_t* path, unsigned pathChars);

// A program path as the user knows it, for messages: the drive dropped, separators '/' (runs of
// them one), the text otherwise as it is ("C:\\home\\ann\\Vy.dat" shows "/home/ann/Vy.dat"). No
// lookup on the disk, no allocation: safe in a crash report. Cut to fit; always terminated.
// Answers the length.
unsigned ExePathToDisplay(const char16_t* path, char16_t* display, unsigned displayChars);

// The one case rule for file names: A-Z and the Latin-1 capitals U+00C0..U+00DE (but U+00D7)
// fold to their small letters; everything else is compared as it is.
char16_t ExePathFoldChar(char16_t ch);

// The client's own folder in the user's data folder, native and without a trailing '/':
// "$XDG_DATA_HOME/<product name>" when XDG_DATA_HOME is absolute, else
// "$HOME/.local/share/<product name>". 0 with an empty result when there is neither or it does not
// fit. Neither looked up nor created.
int ExePathUserData(char* native, unsigned nativeBytes);
