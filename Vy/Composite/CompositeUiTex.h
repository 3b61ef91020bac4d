// The user-interface pictures of a model file: the model's UI picture (chunk 4003) and its mask
// (chunk 4010) as textures.
//
// For an archive name (a file id) the pictures are streams 1 and 12 of the model file's archive
// entry, unpacked from the model file when stream 1 is missing; the textures are handles whose
// contents load in the background. For an ordinary path the file is read now as a chunk file
// and only the UI picture is made: a chunk that passes its header checks but whose image does
// not decode gives a white 4 x 4 texture. Every failure shows only as a null out; nothing is
// logged. The caller owns and closes the handles it receives.
//
// Threads: the thread that owns the graphics context; the ordinary-path case reads and decodes
// on the calling thread.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    MODEL_UI_CHUNK_PICTURE = 4003,
    MODEL_UI_CHUNK_MASK = 4010,
    MODEL_UI_STREAM_PICTURE = 1,
    MODEL_UI_STREAM_MASK = 12,
};

// Each out may be null; a given one is set to null first.
void ModelLoadUiImpostorTextures(const char16_t* path, HGrTexture* texture, uint32_t textureFlags, HGrTexture* mask,
                                 uint32_t maskFlags);
