// The operation table between the I/O front end (ExeIo*.cpp) and the completion-queue back end
// that implements it (Base/Os/Exe/Nt). The front end checks arguments and calls through it; the
// back end defines the one constant instance. Nothing else includes this header.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Os/Exe/IoSocket.h"

struct ExeIoApi
{
    // Run loop and services.
    void (*requestExit)();
    void (*run)();
    void (*initialize)();
    void (*destroy)(unsigned waitMs);
    void (*sleep)(unsigned ms);
    void (*postCall)(ExeIoCallProc proc, void* param);
    void* (*pageAlloc)(size_t bytes);
    void (*pageFree)(void* block);
    void (*addrShutdown)(unsigned waitMs);

    // Files.
    NtFile* (*fileOpen)(const char16_t* path, IoFileNotifyProc notify, unsigned* error,
                        unsigned flags, void* param, uint64_t* size, uint64_t* lastWrite);
    void (*fileClose)(NtFile* file, uint64_t truncateSize);
    uint32_t (*fileRead)(NtFile* file, uint64_t offset, void* buffer, unsigned bytes,
                         unsigned flags, void* param);
    uint32_t (*fileWrite)(NtFile* file, uint64_t offset, const void* buffer, unsigned bytes,
                          unsigned flags, void* param);
    uint32_t (*fileFlush)(NtFile* file, uint64_t truncateSize, unsigned notify, void* param);
    unsigned (*fileSectorSize)(NtFile* file);
    int (*fileWait)(NtFile* file, uint32_t ioId, unsigned waitMs);
    uint32_t (*fileMarker)(NtFile* file, unsigned notify, void* param);
    void (*fileSetLastWriteTime)(NtFile* file, uint64_t lastWrite);

    // Sockets.
    void (*sockConnect)(unsigned* cancelId, const ExeNetAddr* remote, IoSocketNotifyProc notify,
                        void* param, const void* firstData, unsigned firstBytes,
                        unsigned timeLimitMs, uint32_t localAddr, unsigned localPort,
                        unsigned sendBuffer, unsigned recvBuffer);
    void (*sockConnectCancel)(IoSocketNotifyProc notify, unsigned cancelId);
    int (*sockSend)(NtSock* sock, const void* data, unsigned bytes);
    int (*sockWrite)(NtSock* sock, const void* buffer, unsigned bytes, void* param);
    void (*sockDisconnect)(NtSock* sock);
    void (*sockDelete)(NtSock* sock);
    void (*sockSetNotify)(NtSock* sock, IoSocketNotifyProc notify);
    void (*sockSetSendBufferMin)(NtSock* sock, unsigned bytes);
    void (*sockSetNagle)(NtSock* sock, int on);
    NtListenPort* (*listen)(unsigned port, IoSocketNotifyProc notify, unsigned sendBuffer,
                            unsigned recvBuffer, uint32_t localAddr);
    void (*listenStop)(NtListenPort* port);
    void (*listenSetBuffers)(NtListenPort* port, unsigned sendBuffer, unsigned recvBuffer);
    unsigned (*listenGetPort)(const NtListenPort* port);
};

// Defined by the back end.
extern const ExeIoApi g_ntIoApi;
