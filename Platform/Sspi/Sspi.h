// Security contexts of an authentication package (the integrated login of the web portal): a
// layer of our own standing where the platform's security support provider would be. This system
// has no such provider, so the feature reports itself off: SspiIsAvailable answers false and
// SspiCreate answers null, and callers take their path without integrated login.
//
// The interface keeps the shape callers rely on, so that a provider can be added behind it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

enum : unsigned
{
    SSPI_OK = 0,
    SSPI_LOGON_DENIED = 11,
    SSPI_FAILED = 48,
    SSPI_NO_SESSION_KEY = 51,
};

class SspiContext
{
public:
    virtual unsigned AcquireCredentials(const char* domain, unsigned domainChars, const char* user,
                                        unsigned userChars, const char* password,
                                        unsigned passwordChars) = 0;
    virtual unsigned AcquireDefaultCredentials() = 0;
    // The next token for the peer; *complete when the exchange is done.
    virtual unsigned Step(const void* input, unsigned inputBytes, TArray<uint8_t>* token,
                          int* complete) = 0;
    virtual unsigned QueryUserName(TArray<uint8_t>* out) = 0;
    virtual unsigned QuerySessionKey(TArray<uint8_t>* out) = 0;
    virtual ~SspiContext() = default;
};

bool SspiIsAvailable();
// A context of the package in the client (non-zero) or server direction; null when the system
// has no provider for it.
SspiContext* SspiCreate(const char* package, int direction);
