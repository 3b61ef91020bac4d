// The stored login: one account name and password for the game ("Orrendel"), kept in a file of
// the user's data folder that only the user may read ($XDG_DATA_HOME/Orrendel/Credential, else
// ~/.local/share/Orrendel/Credential).
//
// Any thread; each call reads or writes the file once. A missing, unreadable or damaged file
// reads as no credential (damage is logged). The password copy handed to the read callback is
// wiped when the callback returns.
#pragma once

#include "Base/Rtl/Types.h"

struct OsCredential
{
    const char16_t* userName;
    const char16_t* password;
};

// Called with the credential, or null when there is none.
using OsCredReadProc = void (*)(const OsCredential* credential, void* userData);
// Called with 1 on success, 0 on failure.
using OsCredResultProc = void (*)(int succeeded, void* userData);

void OsCredRead(OsCredReadProc callback, void* userData);
// Both answer 1 on success, 0 on failure, and hand the same to the callback when one is given.
int OsCredWrite(const char16_t* userName, const char16_t* password, OsCredResultProc callback,
                void* userData);
int OsCredDelete(OsCredResultProc callback, void* userData);
