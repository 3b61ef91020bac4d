// Internals of the message layer shared by its files.
#pragma once

#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/List.h"
#include "Net/Msg/Msg.h"

#include <atomic>

// What the decoder of whole messages knows of a received row beforehand: its leading fields that
// are whole 32-bit words on the wire and in the message (DWORD forms and 4-byte INTs), copied as
// one block on a little-endian host.
struct MsgRecvPlan
{
    uint16_t fixedBytes;
    uint16_t fixedFields;
};

struct MsgChannel
{
    std::atomic<unsigned> refCount{1};
    TLink link;
    unsigned protocolId = 0;
    const void* owner = nullptr;
    unsigned maxRecvBytes = 0;
    unsigned sendLimit = 0;
    unsigned recvLimit = 0;
    TArray<MsgSendDesc> sendMsgs;
    TArray<MsgRecvDesc> recvMsgs;
    TArray<MsgRecvPlan> recvPlans; // by id, as many as recvMsgs
};

struct MsgQueue
{
    TList<MsgConn> conns;
    uint32_t lastFlush = 0;
    unsigned flushMs = 0;
};

struct MsgConn
{
    NtSock* socket = nullptr;
    unsigned protocolId = 0;
    MsgChannel* channel = nullptr;
    TLink queueLink;
    MsgQueue* queue = nullptr;

    // Receive state: the row being decoded (null between messages) and the place inside it.
    const MsgRecvDesc* recvMsg = nullptr;
    unsigned recvField = 0;       // index of the current field word in recvMsg->cmds
    unsigned recvStructStart = 0; // index of the group's first field word, 0 when none
    unsigned recvStructCount = 0; // repetitions still to read after the current one
    unsigned recvFieldOffset = 0;
    unsigned recvFieldBytes = 0;
    unsigned recvFieldMaxBytes = 0;
    bool recvEnabled = true;
    bool sendEnabled = true;
    unsigned writeOffset = 0; // into msgBuffer
    unsigned outBytes = 0;    // pending in outBuffer

    // Input reader.
    const uint8_t* in = nullptr;
    const uint8_t* inEnd = nullptr;
    uint32_t acc = 0;
    unsigned accBytes = 0;

    bool idFlag = true;
    unsigned error = 0;
    unsigned msgId = 0;
    unsigned mode = MSGCONN_MODE_HANDSHAKE;
    MsgConnNotifyProc notify = nullptr;
    uint8_t key[20] = {};
    CptRc4 recvCipher;
    CptRc4 sendCipher;

    // A handshake packet cut across blocks.
    uint8_t handshake[255];
    unsigned handshakeBytes = 0;

    uint8_t publicValue[64];
    unsigned publicBytes = 0;

    MsgConnOutputProc outputProc = nullptr;
    void* outputParam = nullptr;

    uint8_t outBuffer[MSG_OUTPUT_BUFFER_BYTES];
    unsigned msgBufferBytes = 0;
    alignas(8) uint8_t msgBuffer[1]; // msgBufferBytes follow
};

// Key agreement and cipher (MsgCipher.cpp).
// shared and public receive little-endian numbers of at most 64 bytes; both sizes are 0 when the
// record is not one this client knows.
void MsgKeyAgreement(unsigned paramBytes, const void* params, unsigned seedBytes, const void* seed,
                     uint8_t shared[64], unsigned* sharedBytes, uint8_t publicValue[64],
                     unsigned* publicBytes);
void MsgCipherInit(CptRc4* cipher, const uint8_t* key, unsigned bytes);

// The plan of a received row (MsgDecode.cpp).
MsgRecvPlan MsgRecvPlanMake(const MsgRecvDesc& row);

// Decoder (MsgDecode.cpp): runs over mc->in .. mc->inEnd; 0 on a decode failure.
int MsgDispatchStream(MsgConn* mc, void* context);

// Output (MsgSend.cpp).
void MsgConnWriteBytes(MsgConn* mc, const void* data, unsigned bytes);
