// MPEG audio Layer III decoding of streams held whole in memory (MPEG-1, MPEG-2 and MPEG-2.5).
//
// The decode tasks turn a compressed sample or a music file into 16-bit interleaved PCM one frame
// at a time: `Mp3Open` finds the first frame and yields the PCM format, `Mp3Decode` decodes the
// next frame into the caller's buffer, and a second `Mp3Open` on the same data starts over.
//
// Cost: `Mp3Startup` builds the tables once (Huffman trees and lookups, powers, gains, windows)
// and picks the SIMD kernels the processor offers; after that every frame uses lookups only. A
// decoder state is a fixed-size record of about 50 KB that owns no heap memory.
//
// Threads: `Mp3Startup` runs once before any decoding; afterwards the tables are read-only and
// any number of states may decode at once, each used by one thread at a time.
//
// Failure: the data is untrusted. Garbage between frames is skipped (up to 4096 bytes), headers
// that change version or rate are garbage, a frame whose main data lies before the stream
// decodes as silence, and corrupt Huffman data never writes past the frame. A stream that ends
// inside a frame's main data (a cut file) delivers the frames before that one and then answers
// MP3_DECODE_CUT once; the caller, who knows the file, says so. A stream that cannot be opened
// returns 0 from `Mp3Open` (logged).
#pragma once

#include "Engine/Sound/WaveFormat.h"

#include <cstddef>
#include <cstdint>

enum : unsigned
{
    MP3_RESERVOIR_BYTES = 8192,
    // Room past the reservoir that the bit reader may touch on corrupt data (always zeros).
    MP3_RESERVOIR_SLACK = 4096,
    MP3_MAX_FRAME_PCM_BYTES = 1152 * 2 * 2,
    MP3_SIDE_INFO_MAX = 32,
};

// `Mp3Decode`'s answer when the data ends inside the next frame's main data.
constexpr int MP3_DECODE_CUT = -3;

// Side information of one granule and channel.
struct Mp3GranuleInfo
{
    uint16_t part23Length;
    uint16_t bigValues;
    uint16_t globalGain;
    uint16_t scalefacCompress;
    uint8_t windowSwitching;
    uint8_t blockType;
    uint8_t mixedBlock;
    uint8_t tableSelect[3];
    uint8_t subblockGain[3];
    uint8_t region0Count;
    uint8_t region1Count;
    uint8_t preflag;
    uint8_t scalefacScale;
    uint8_t count1Table;
};

struct Mp3Header
{
    uint8_t mpeg25;     // 1 for MPEG-2.5
    uint8_t version;    // 1 = MPEG-1, 0 = MPEG-2 or 2.5
    uint8_t layer;      // layer code (1 = Layer III)
    uint8_t protection; // 0: a CRC word follows the header
    uint8_t bitrateIndex;
    uint8_t freqIndex;
    uint8_t padding;
    uint8_t privateBit;
    uint8_t mode; // 3 = mono
    uint8_t modeExt;
    uint8_t copyright;
    uint8_t original;
    uint8_t emphasis;
};

struct Mp3Decoder
{
    // Synthesis: per channel a ring of 16 vectors of 64 floats and the newest slot's index.
    alignas(16) float synth[2][16][64];
    // Overlap halves of the inverse MDCT, per channel by time sample, then subband.
    alignas(16) float overlap[2][18][32];
    alignas(16) int16_t pcm[MP3_MAX_FRAME_PCM_BYTES / 2];
    unsigned synthSlot[2];

    const uint8_t* data;
    size_t dataBytes;
    size_t readPos;

    uint8_t sideBytes[MP3_SIDE_INFO_MAX + 6];
    unsigned headerBytes; // 4, or 6 with the CRC word
    unsigned sideInfoBytes;

    alignas(16) uint8_t reservoir[MP3_RESERVOIR_BYTES + MP3_RESERVOIR_SLACK];
    unsigned reservoirFill;

    Mp3Header header;
    bool refSet;
    Mp3Header ref;

    unsigned channels;
    unsigned granules;
    unsigned bitrate;
    unsigned sampleRate;
    unsigned frameBytes;
    unsigned mainDataBytes;

    unsigned mainDataBegin;
    uint8_t scfsi[2][4];
    Mp3GranuleInfo gr[2][2];
    uint8_t scalefacL[2][22];
    uint8_t scalefacS[2][13][3];

    unsigned pcmBytes;
    unsigned pcmHanded;
    long long restartPos; // 0 after an open, -1 = go on from the read position
    unsigned framesDecoded;
};

// Builds the tables on the first call; later calls do nothing.
void Mp3Startup();
// Frees what `Mp3Startup` built.
void Mp3Shutdown();

// Opens a stream: zeroes the state, finds the first frame and fills `format` (when not null)
// with its channels and rate. 1 on success, 0 when no Layer III frame starts within the first
// 4097 bytes.
int Mp3Open(Mp3Decoder* mp, const void* data, size_t bytes, WAVEFORMATEX* format);

// Decodes one frame to the destination, advancing `*dstPtr` and reducing `*dstBytes`. 1 when PCM
// was delivered, 0 at the end of the data or when no frame can be read, -2 when the frame's PCM
// does not fit (nothing is copied and that frame is lost), MP3_DECODE_CUT when the data ends
// inside the frame's main data (nothing is delivered; the next call answers 0).
int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, unsigned* dstBytes);

// PCM bytes of one frame: (576 below 32000 Hz, else 1152) x channels x 2.
unsigned Mp3FrameBytes(unsigned samplesPerSec, unsigned channels, unsigned bytesPerSample);

// Kernel sets of the synthesis and inverse MDCT, from the portable one up; `Mp3Startup` picks
// the widest the processor has.
enum EMp3Kernels : unsigned
{
    MP3_KERNELS_PORTABLE,
    MP3_KERNELS_SSE,
    MP3_KERNELS_AVX2,   // x86-64-v3, with fused multiply-add
    MP3_KERNELS_AVX512, // AVX-512 F, BW and VL
    MP3_KERNELS_COUNT,
};

// Test seam: forces a kernel set. False, and nothing changes, when the processor lacks it.
bool Mp3UseKernelsForTests(unsigned kernels);
// The set `Mp3Startup` picked.
unsigned Mp3BestKernels();
