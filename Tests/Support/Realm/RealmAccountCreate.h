// The realm's side of the account creation request (authentication message 57: the transaction,
// the login hash of the new account's name and password, the name, which is the player's e-mail
// address). The realm answers it with the transaction result (message 3): 0 made, else a refusal.
// The login hash is the realm's own: SHA-1 over the password and then the lower-case name, both
// as UTF-16 little-endian, each 32-bit word of the digest least significant byte first, so that
// a password typed at a later login can be checked against it.
#pragma once

#include "Tests/Support/Realm/RealmWire.h"

#include <array>
#include <cstdint>
#include <string>

namespace Realm
{

constexpr uint16_t kAuthAccountCreate = 57;

struct AccountRequest
{
    uint32_t trans = 0;
    std::array<uint8_t, 20> loginHash{};
    std::string name; // UTF-8, lower case
};

// The request in `msg`; false when it is not one or its fields are malformed.
bool ReadAccountRequest(const Message& msg, AccountRequest* out);
// An address the realm makes an account for: one '@' with a name before it and a dotted domain
// after it, printable ASCII without spaces, at most 63 characters.
bool AccountNamePlausible(const std::string& name);
// The login hash of `name` (lowered) and `password` (both UTF-8).
std::array<uint8_t, 20> AccountLoginHash(const std::string& name, const std::string& password);

} // namespace Realm
