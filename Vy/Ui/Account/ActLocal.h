// What the account screens share: the login reply (event 14) as far as they read it, its error
// codes, and the error record of a failed login.
#pragma once

#include "Vy/Ui/UiError.h"

#include "Engine/Frame/Frame.h"

#include <cstring>

constexpr unsigned ACT_REPLY_ACCOUNT_AT = 68;
constexpr unsigned ACT_REPLY_TERRITORY_AT = 260;
constexpr unsigned ACT_REPLY_PORTAL_ERROR_AT = 264;
constexpr uint32_t ACT_ERROR_CONTEXT_LOGIN = 14;
constexpr uint32_t ACT_CANCEL_LOGIN = 1;

enum : uint32_t
{
    ACT_REPLY_OK = 0,
    ACT_REPLY_CANCELLED = 1,
    ACT_REPLY_LOGGED_OUT = 8,
    ACT_REPLY_BAD_PASSWORD = 11,
    ACT_REPLY_REGION = 3039,
    ACT_REPLY_REGION_SHOWN = 247,
};

// The error record of a login reply of `bytes` bytes with the code shown.
inline UiErrorRecord ActLoginErrorRecord(uint32_t error, const uint8_t* reply, unsigned bytes)
{
    UiErrorRecord record = {};
    record.code = error;
    if (reply && bytes >= ACT_REPLY_PORTAL_ERROR_AT + sizeof(record.diag))
    {
        memcpy(&record.territory, reply + ACT_REPLY_TERRITORY_AT, sizeof(record.territory));
        memcpy(record.diag, reply + ACT_REPLY_PORTAL_ERROR_AT, sizeof(record.diag));
    }
    return record;
}

// The result word that opens an answer's record; a record too short for one reads as cancelled.
inline uint32_t ActEventResult(const FrameMsgNetEvent& event)
{
    uint32_t result = ACT_REPLY_CANCELLED;
    if (event.data && event.bytes >= sizeof(result))
        memcpy(&result, event.data, sizeof(result));
    return result;
}
