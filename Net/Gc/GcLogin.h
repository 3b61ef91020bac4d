// The login result record (event 14) and the login transaction, shared by the interface and the
// results.
#pragma once

#include "Net/Gc/GcAccount.h"
#include "Net/Gc/GcLocal.h"

struct GcLoginEvent
{
    uint32_t error;
    char16_t provider[32];
    char16_t accountName[64];
    char16_t characterName[20];
    uint8_t gameServer[24];
    uint32_t territory;
    uint8_t portalError[8];
    uint32_t accountValue;
    uint32_t unkept;
    uint32_t accountType;
    uint8_t accountId[16];
    uint8_t characterId[16];
    uint8_t zero[4];
    uint8_t accessMask[8];
    uint8_t featureMask[8];
    uint32_t oneByte;
    uint32_t paidRenamesUsed;
    uint32_t values[2];
};
// The offsets follow from the field sizes: 4 + 64 + 128 + 40 = 236 for gameServer. The four bytes
// of zero fill 316 to 319, which puts accessMask at 320, so that field cannot be dropped.
static_assert(sizeof(GcLoginEvent) == 352);
static_assert(offsetof(GcLoginEvent, gameServer) == 236);
static_assert(offsetof(GcLoginEvent, accessMask) == 320);

// These are the low 16 bits of a transaction's type: 0x80000011 & TRANS_KIND_MASK is 0x11,
// GC_KIND_CHARACTER_PLAY.
enum : unsigned
{
    GC_KIND_LOGIN = 1,
    GC_KIND_AUTH_DATA = 7,
    GC_KIND_CHARACTER_PLAY = 0x11,
    GC_KIND_DISTRICTS = 0x0E,
    GC_KIND_MAP_TRAVEL = 0x0F,
    GC_KIND_GAME_CONNECT = 0x10,
};

class GcTransLogin : public Gc::GcTrans
{
public:
    GcTransLogin() : GcTrans(0x80000001, 3) {}
    int OnConnect() override;
    void OnSendTrans() override;
    void OnPostEvent() override;
    void OnRecvGameServer(const uint8_t record[24], uint32_t territory) override;

    char16_t m_characterName[20] = {};
    bool m_noCharacter = false;
    char16_t m_userName[64] = {};
    uint8_t m_userId[16] = {};
    uint8_t m_token[16] = {};
    GcLoginEvent m_event{};
    // Kept outside m_event because the list varies in length, while the event record has a fixed
    // size of 352 bytes.
    TArray<GcFeatureCount> m_features;
};

class GcTransCharacterPlay : public Gc::GcTrans
{
public:
    GcTransCharacterPlay() : GcTrans(0x80000011, 3) {}
    void OnSendTrans() override;
    void OnPostEvent() override;
    void OnRecvGameServer(const uint8_t record[24], uint32_t territory) override;

    struct Event
    {
        uint32_t error;
        char16_t name[20];
        uint8_t characterId[16];
        uint8_t gameServer[24];
        uint32_t territory;
    } m_event{};
    // 4 + 40 + 16 + 24 + 4 = 88, so the record has no padding.
    static_assert(sizeof(Event) == 88);
};

class GcTransAuthData : public Gc::GcTrans
{
public:
    GcTransAuthData() : GcTrans(0x80000007, 3) {}
    void OnSendTrans() override;
    void OnPostEvent() override;

    unsigned m_bytes = 0;
    // Not initialized, unlike its neighbours. Only the first m_bytes bytes mean anything, and that
    // count starts at 0 and must not exceed 2048.
    uint8_t m_authData[2048];
    uint32_t m_eventError = 0;
};

// Replies that fill the travel transactions (GcApi.cpp).
void GcApiDistrictReply(Gc::GcTrans* trans, unsigned count, const uint32_t (*pairs)[2]);
void GcApiMapTravelReply(Gc::GcTrans* trans, uint32_t value1, uint32_t value2,
                         const uint8_t record[24], uint32_t value3);
