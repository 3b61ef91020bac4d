// The adaptive-music library adapter: finds the outside library through the registry value
// "Software\DirectSong\MusicPath", loads its module and drives it through its eight exports. At
// most one stream is open; stream ids count up over the run, so a stale id reads nothing. When
// the library is absent every call answers no (state 0, or 1 when installed but unusable).
//
// Threads: Init and Shutdown on the main thread while the decode thread is stopped; Read and
// QueryFormat on the decode thread; Open, QueryVolume and Close on the main thread.
#pragma once

#include "Engine/Sound/WaveFormat.h"

#include <cstdint>

enum : uint32_t
{
    ARTISTRY_STATE_ABSENT = 0,
    ARTISTRY_STATE_UNUSABLE = 1,
    ARTISTRY_STATE_READY = 2,
    ARTISTRY_STATE_STREAMING = 3,
};

int ArtistryInit();
void ArtistryShutdown();
uint32_t ArtistryGetState();
uint32_t ArtistryOpen(const void* musicContext);
int ArtistryQueryFormat(uint32_t stream, WAVEFORMATEX* format);
uint32_t ArtistryRead(uint32_t stream, void* dest, uint32_t bytes);
int ArtistryQueryVolume(uint32_t stream);
void ArtistryClose(uint32_t stream);
