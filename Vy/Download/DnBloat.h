// Expansion of fetched files: content files travel compact and are expanded (bloated) into their
// full form when the archive writer stores them. The kind of a file comes from its first bytes;
// each kind's expander is registered at start-up (images, models and client maps here, the map
// module writing a map's expansion into stream 1 of its file id itself, the model layer its
// streams likewise; terrain textures by their own module). A file of no kind, of a kind without
// an expander, or of a container type the client does not take (logged) is stored as it came; its
// loader refuses it later if it must.
//
// Any thread that the archive writer runs on; an expander keeps its state in the continuation.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

enum DownloadFileKind : unsigned
{
    DOWNLOAD_KIND_NONE = 0,
    DOWNLOAD_KIND_IMAGE = 1,      // "ATEX"
    DOWNLOAD_KIND_SERVER_MAP = 2, // container type 1: never meant for the client
    DOWNLOAD_KIND_MAP = 3,        // container type 3
    DOWNLOAD_KIND_MODEL = 4,      // container type 2
    DOWNLOAD_KIND_MODEL5 = 5,     // container type 5
    DOWNLOAD_KIND_TERRAIN = 6,    // "ATTX"
    DOWNLOAD_KIND_OTHER = 7,      // container type 8
    DOWNLOAD_KIND_RIFF4 = 8,      // container type 4 (written by the map and terrain writers)
    DOWNLOAD_KINDS = 9,
};

// An expander: 1 on success, 0 on failure; a non-null *continuation after the call means more
// steps remain (the archive writer calls again with it).
using DownloadExpandProc = int (*)(uint32_t fileId, unsigned bytes, const void* data, TArray<uint8_t>* expanded,
                                   void** continuation);

unsigned DownloadBloatKind(unsigned bytes, const void* data);
// Bit 0: expand on the client's event context; bit 1: the expansion may wait. 3 for maps, else 0.
unsigned DownloadBloatOnContext(unsigned bytes, const void* data);
// Registers the image, model and map expanders; the other kinds' modules call DownloadBloatRegister.
void DownloadBloatStartup();
void DownloadBloatRegister(unsigned kind, DownloadExpandProc proc);
// Expands one file into `expanded` (emptied on the first step). *failed: the expander refused the
// file (the writer discards it and fetches it again). A result that is shorter than the file or
// does not begin with its bytes is logged and kept; an empty one (the expander stored its result
// itself, in other streams of the file id, as maps and models do) leaves the file to be stored as it came.
void DownloadBloat(uint32_t fileId, unsigned bytes, const void* data, int* failed, TArray<uint8_t>* expanded,
                   void** continuation);
// Tests: forgets every expander.
void DownloadBloatResetForTests();
