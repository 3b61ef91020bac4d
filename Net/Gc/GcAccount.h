// The account data of the authentication client, shared by its files (not for other modules).
#pragma once

#include "Base/Rtl/Array.h"
#include "Net/Gc/NetGameClient.h"

constexpr int NET_PENDING = -1;

struct GcFeatureCount
{
    uint16_t id;
    uint16_t count;
};

struct GcAccount
{
    EventContext* context = nullptr;
    MsgQueue* queue = nullptr;
    char16_t accountName[64] = {};
    char16_t provider[32] = {};
    char16_t characterName[20] = {};
    uint8_t characterId[16] = {};
    uint32_t loginKind = 0;
    uint8_t accountId[16] = {};
    uint32_t accountTerritory = 0;
    uint32_t territory = 0;
    uint32_t accountType = 0;
    uint64_t accessRaw = 0, featureRaw = 0, accessEffective = 0, featureEffective = 0;
    TArray<GcFeatureCount> features;
    uint32_t paidRenamesUsed = 0;
    uint32_t loginValue = 0;
    TArray<uint8_t> authData;
    int authDataError = NET_PENDING;
    TArray<NetCharacter> characters;
    int authRegion = -1;
    int authRegionPending = -1;
    int authFileState = -1;
    uint32_t ping[NET_PING_SAMPLES] = {};
    unsigned pingCount = 0;
    TArray<NetAccountMessage> messages;
};

GcAccount& GcAccountData();
void GcAccountReset();
// Replaces the masks and the feature counts (sorted by id) and recomputes the effective masks.
void GcAccountSetRights(const uint8_t access[8], const uint8_t feature[8], unsigned count,
                        const uint8_t* features);
NetCharacter* GcAccountFindCharacter(const char16_t* name, bool create);
