// The file client's progress record and states, as the download front end reads them.
#pragma once

#include "Base/Rtl/Types.h"

enum EFileCliState : unsigned
{
    FILECLI_STATE_LOOKUP = 0,
    FILECLI_STATE_CONNECT = 1,
    FILECLI_STATE_CONNECTED = 2,
    FILECLI_STATE_COMPLETE = 3,
    FILECLI_STATE_CONNECT_FAILURE = 4, // no server could be found
};

struct FileCliProgress
{
    uint32_t arrivingBytes;      // received of the file now arriving (0 when none)
    uint32_t arrivingSize;       // compressed size of that file
    uint32_t downloadIndex;      // files counted as downloaded (arrived, already on the way, given up)
    uint32_t countedNotArrived;  // of those, files that did not arrive from a server
    uint32_t bloatIndex;         // files whose request is finished or abandoned
    uint32_t totalFileCount;     // requests ever made for a file
    uint32_t totalBytes;         // received from the file servers
    uint32_t waiting;            // 1 while the program file id or some request's files are unknown
};
static_assert(sizeof(FileCliProgress) == 32);
