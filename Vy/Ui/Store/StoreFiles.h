// The store's on-demand files: the pictures and texts that store items name, fetched from the
// file servers while a page waits for them.
//
// A request asks the download layer once per file id, opens the file from the archive and polls
// it; the first time a file is seen loaded, STORE_MSG_FILE_READY is broadcast with its id. A file
// that cannot be opened answers 0 and is tried again at the next request. The records live until
// StoreFileReleaseAll (the store window's end), which closes every open file.
//
// Interface thread only.
#pragma once

#include "Vy/Ui/Store/StoreCart.h"

#include "Base/Rtl/Handles.h"

// 1 when the file is loaded, 0 otherwise (also for file id 0).
int StoreFileRequest(uint32_t fileId, bool closeWhenReady);
// Every file of every item of the category that applies to the region key.
void StoreFileRequestCategory(unsigned category, unsigned regionKey);
void StoreFileReleaseAll();
// A store picture from the archive as a material (the caller closes it; null when the file
// cannot be read). A highlighted picture is brightened on its own texture.
HGrMaterial StoreLoadImageMaterial(uint32_t fileId, bool highlight);
// Records held (for tests).
unsigned StoreFileCount();

// The requester and the broadcast, replaceable for tests (null: the download layer and
// FrameBroadcastMsg).
using StoreFileDownloadProc = void (*)(uint32_t fileId);
void StoreFileSetProcs(StoreFileDownloadProc download, StoreBroadcastProc broadcast);
