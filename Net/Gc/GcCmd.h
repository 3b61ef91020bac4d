// The authentication-server and game-server command connections: protocol callbacks for the
// connection manager, the handshake follow-ups and the senders that transactions use.
//
// Threads: the client's event context only (dispatcher, timers, transaction pump); no locks.
#pragma once

#include "Base/Rtl/Types.h"

struct MsgConn;
struct NtSock;
struct ExeNetAddr;

enum : unsigned
{
    GC_AUTH_FILE_ID = 10,
    GC_AUTH_FILE_MAX_BYTES = 0x8000,
    GC_AUTH_DATA_CHUNK_BYTES = 512,
    GC_GAME_HELLO_BYTES = 64,
};

// Registration of the protocols (network start-up and shutdown).
void GcAuthCmdRegister();
void GcAuthCmdUnregister();
void GcGameCmdRegister();
void GcGameCmdUnregister();

int GcAuthCmdConnCallback(unsigned code, NtSock* socket, unsigned bytes, const void* data,
                          void** conn);
int GcGameCmdConnCallback(unsigned code, NtSock* socket, unsigned bytes, const void* data,
                          void** conn);

int GcAuthCmdIsLoggedIn();
void GcAuthCmdReconnect(unsigned dnsIndex);
void GcAuthCmdGetClientGuid(uint8_t out[16]);

void GcAuthCmdSendHeartbeat();
void GcAuthCmdSendLogin(uint32_t trans, const uint8_t userId[16], const uint8_t token[16],
                        const char16_t* characterName, const char16_t* provider);
void GcAuthCmdSendCharacterPlay(uint32_t trans, const char16_t* name);
void GcAuthCmdSendCharacterDelete(uint32_t trans, const char16_t* name);
void GcAuthCmdSendLogout(uint32_t code);
void GcAuthCmdSendFriendStatus(uint32_t status);
void GcAuthCmdSendText(const char16_t* text);
int GcAuthCmdSendChatText(const char16_t* text);
void GcAuthCmdSendLoginAnswer(uint8_t answer);
void GcAuthCmdSetLanguage(unsigned language);
void GcAuthCmdSendAuthData(uint32_t trans, unsigned bytes, const void* data);
void GcAuthCmdSendDistrictCounts(uint32_t trans, uint32_t a, uint32_t b, uint32_t c);
void GcAuthCmdSendMapTravel(uint32_t trans, int32_t travelCode, uint32_t value1, uint32_t value2,
                            uint32_t territory, uint32_t extra, const uint8_t targetId[16]);

// Credential proofs are made from the current login hash and the connection's server value.
void GcAuthCmdSendAccountChangeName(uint32_t trans, const uint8_t currentHash[20],
                                    const uint8_t newHash[20], const char16_t* currentName,
                                    const char16_t* newName);
void GcAuthCmdSendAccountChangePass(uint32_t trans, const uint8_t currentHash[20],
                                    const uint8_t newHash[20]);
void GcAuthCmdSendAccountResendEmail(uint32_t trans);
void GcAuthCmdSendAccountResetPass(uint32_t trans, const char16_t* name);
// A new account: its name (the e-mail address) and the login hash of that name and its password.
void GcAuthCmdSendAccountCreate(uint32_t trans, const uint8_t loginHash[20], const char16_t* name);
void GcAuthCmdSendCharacterCreate(uint32_t trans, const char16_t* name, unsigned bytes,
                                  const void* data);
void GcAuthCmdSendCharacterRename(uint32_t trans, const char16_t* oldName, const char16_t* newName);
void GcAuthCmdSendCharacterPaidRename(uint32_t trans, const char16_t* oldName,
                                      const char16_t* newName);
void GcAuthCmdSendFriendUpdate(uint32_t trans, uint32_t state, const uint8_t friendId[16]);
void GcAuthCmdSendFriendUpdateByName(uint32_t trans, uint32_t state, const char16_t* character,
                                     const char16_t* friendName);
void GcAuthCmdSendFriendRename(uint32_t trans, const uint8_t friendId[16], const char16_t* name);
void GcAuthCmdSendShopInit(uint32_t trans);
void GcAuthCmdSendShopCatalog(uint32_t trans);
void GcAuthCmdSendShopCheckout(uint32_t trans, uint64_t platformUser, uint32_t value,
                               unsigned count, const uint32_t* itemIds, const uint32_t* seconds);
void GcAuthCmdSendShopEnd(uint32_t trans);
void GcAuthCmdSendShopPromotionBits(uint32_t trans);

// Game server.
void GcGameCmdConnect(uint32_t transId, const ExeNetAddr* serverAddress, unsigned bytes,
                      const void* connectRecord);
int GcGameCmdIsConnecting();
uint32_t GcGameCmdGetDisconnectReason();
MsgConn* GcGameCmdGetConn();
void GcGameCmdDisconnect(uint32_t error);
uint32_t GcGameCmdGetTransId();
// The address of the game server being connected to or connected (family 0 when none): set by
// GcGameCmdConnect, cleared when that connect fails or the connection has gone.
void GcGameCmdGetServerAddress(ExeNetAddr* out);
// Resets the once-per-process client id (tests).
void GcGameCmdResetForTests();
// Makes conn the game connection that GcGameCmdGetConn answers, or none (tests of the game
// clients drive a connection of their own).
void GcGameCmdSetConnForTests(MsgConn* conn);
// Sets the address GcGameCmdGetServerAddress answers (null: none).
void GcGameCmdSetServerAddressForTests(const ExeNetAddr* address);
