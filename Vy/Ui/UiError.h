// Error texts: which localised text tells the player about a failed server transaction,
// disconnect or travel, from the error record and the context it came from (the transaction or
// message kind). The choice is a table lookup: a generic table by error code, rules by context
// (login, account, store and others), the store's detail table, suspension lengths and kinds,
// territory names. Codes and details outside the tables fall back to the generic text 1272; a
// record from the server is never trusted beyond that.
//
// Pure functions; any thread.
#pragma once

#include "Base/Rtl/Types.h"

// What the choice needs of an error record.
struct UiErrorRecord
{
    uint32_t code;
    uint32_t detail;            // store errors (contexts 55 and 59)
    uint32_t suspendMinutes;    // code 45 of the login context
    uint32_t suspendKind;
    uint32_t flags;             // context 29, code 19
    const char16_t* name;       // null: none
    const char16_t* address;    // the network address as text (at most 32 characters); null: none
    int32_t territory;          // the account's, for code 8
    uint16_t diag[4];           // login diagnostics, present when diag[0] is not 0
};

// The chosen text: its id, an optional nested text id or number as its parameter, and the code
// shown beside it (the error code, or code x 10000 + detail for store details).
struct UiErrorText
{
    uint32_t textId;
    uint32_t paramTextId; // 0 none
    uint32_t paramNumber; // hours of a suspension; 0 none
    uint32_t shownCode;
};

constexpr uint32_t UI_ERROR_TEXT_UNKNOWN = 1272;
constexpr uint32_t UI_TEXT_EMPTY = 100298;

UiErrorText UiErrorGetTextId(uint32_t context, const UiErrorRecord& record);
// The generic table's text of a code, with its parameter text (0 none).
uint32_t UiErrorGetGenericTextId(uint32_t code, uint32_t* paramTextId);
// The suspension's text, with the hours as its number (0 when the text takes none).
uint32_t UiErrorGetSuspensionTextId(uint32_t minutes, uint32_t kind, uint32_t* hours, uint32_t* paramTextId);
// The coded text of an error: the chosen text with its parameters (the record's name, the
// suspension's hours, the nested text), the address suffix and, for logins, the diagnostics.
// *shownCode receives the code shown beside it.
const uint16_t* UiErrorGetText(uint32_t context, const UiErrorRecord& record, uint32_t* shownCode);
// A name or address from the server made safe to show: copied (cut to `chars` with its
// terminator) with every control character replaced by '?'.
void UiErrorMakeSafeText(char16_t* dst, const char16_t* src, unsigned chars);
// The coded text of the generic table for a code.
const uint16_t* UiErrorGetGenericText(uint32_t code);
// The name of a territory (-2 international); the empty text for others.
uint32_t UiGetTerritoryTextId(int32_t territory);
