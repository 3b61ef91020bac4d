// The frame layer: reading the in-memory stream, finding frame headers, header and side
// information, and the stream operations.
#include "Engine/Sound/Mp3Local.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace
{

bool s_mp3Started;

// Bit rates in kbit/s by version bit x 15 + index (row 0 MPEG-2 and 2.5, row 1 MPEG-1).
const uint16_t s_mp3Bitrates[30] = {
    0, 8,  16, 24, 32, 40, 48, 56, 64,  80,  96,  112, 128, 144, 160,
    0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320,
};

// Sampling rates by version bit x 4 + MPEG-2.5 flag x 8 + frequency index.
const uint16_t s_mp3Rates[12] = {22050, 24000, 16000, 0,     44100, 48000,
                                 32000, 0,     11025, 12000, 8000,  0};

// The scan gives up once this many bytes past its start are consumed without a frame.
constexpr unsigned kMaxScanBytes = 4096;

size_t IRead(Mp3Decoder* mp, void* dst, size_t bytes)
{
    size_t left = mp->dataBytes - mp->readPos;
    size_t n = bytes < left ? bytes : left;
    if (!n)
        return 0;
    memcpy(dst, mp->data + mp->readPos, n);
    mp->readPos += n;
    return n;
}

struct IBits
{
    const uint8_t* p;
    unsigned pos;
    unsigned Get(unsigned n)
    {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i, ++pos)
            v = (v << 1) | ((p[pos >> 3] >> (7 - (pos & 7))) & 1);
        return v;
    }
};

void IParseHeader(const uint8_t* b, Mp3Header* h)
{
    h->mpeg25 = ((b[1] >> 4) & 1) ^ 1;
    h->version = (b[1] >> 3) & 1;
    h->layer = (b[1] >> 1) & 3;
    h->protection = b[1] & 1;
    h->bitrateIndex = b[2] >> 4;
    h->freqIndex = (b[2] >> 2) & 3;
    h->padding = (b[2] >> 1) & 1;
    h->privateBit = b[2] & 1;
    h->mode = b[3] >> 6;
    h->modeExt = (b[3] >> 4) & 3;
    h->copyright = (b[3] >> 3) & 1;
    h->original = (b[3] >> 2) & 1;
    h->emphasis = b[3] & 3;
}

bool IHeaderAcceptable(Mp3Decoder* mp, const Mp3Header& h)
{
    // Free format (index 0) has no frame length in the header; such streams are refused.
    if (h.bitrateIndex == 15 || h.bitrateIndex == 0 || h.freqIndex == 3 || h.layer != 1)
        return false;
    if (h.mpeg25 && h.version) // the reserved version
        return false;
    if (mp->refSet && (h.version != mp->ref.version || h.mpeg25 != mp->ref.mpeg25 ||
                       h.freqIndex != mp->ref.freqIndex))
        return false;
    return true;
}

void IParseSideInfo(Mp3Decoder* mp)
{
    IBits bits{mp->sideBytes, 0};
    unsigned nch = mp->channels;
    if (mp->header.version)
    {
        mp->mainDataBegin = bits.Get(9);
        bits.Get(nch == 1 ? 5 : 3);
        for (unsigned ch = 0; ch < nch; ++ch)
            for (unsigned band = 0; band < 4; ++band)
                mp->scfsi[ch][band] = (uint8_t)bits.Get(1);
    }
    else
    {
        mp->mainDataBegin = bits.Get(8);
        bits.Get(nch == 1 ? 1 : 2);
        memset(mp->scfsi, 0, sizeof(mp->scfsi));
    }
    for (unsigned g = 0; g < mp->granules; ++g)
    {
        for (unsigned ch = 0; ch < nch; ++ch)
        {
            Mp3GranuleInfo& gi = mp->gr[g][ch];
            memset(&gi, 0, sizeof(gi));
            gi.part23Length = (uint16_t)bits.Get(12);
            gi.bigValues = (uint16_t)bits.Get(9);
            gi.globalGain = (uint16_t)bits.Get(8);
            gi.scalefacCompress = (uint16_t)bits.Get(mp->header.version ? 4 : 9);
            gi.windowSwitching = (uint8_t)bits.Get(1);
            if (gi.windowSwitching)
            {
                gi.blockType = (uint8_t)bits.Get(2);
                gi.mixedBlock = (uint8_t)bits.Get(1);
                for (unsigned r = 0; r < 2; ++r)
                    gi.tableSelect[r] = (uint8_t)bits.Get(5);
                for (unsigned w = 0; w < 3; ++w)
                    gi.subblockGain[w] = (uint8_t)bits.Get(3);
                // Block type 0 with window switching is forbidden; it is decoded as a long block
                // of type 0 (the window of type 0), which keeps every table lookup in range.
                gi.region0Count = (gi.blockType == 2 && !gi.mixedBlock) ? 8 : 7;
                gi.region1Count = (uint8_t)(20 - gi.region0Count);
            }
            else
            {
                for (unsigned r = 0; r < 3; ++r)
                    gi.tableSelect[r] = (uint8_t)bits.Get(5);
                gi.region0Count = (uint8_t)bits.Get(4);
                gi.region1Count = (uint8_t)bits.Get(3);
            }
            if (mp->header.version)
                gi.preflag = (uint8_t)bits.Get(1);
            gi.scalefacScale = (uint8_t)bits.Get(1);
            gi.count1Table = (uint8_t)bits.Get(1);
        }
    }
}

// Finds the next acceptable header from `start` (-1: the read position) and reads its CRC word
// and side information. False when none is found within the scan limit or the data ends.
bool IFindFrame(Mp3Decoder* mp, long long start)
{
    mp->pcmBytes = 0;
    mp->pcmHanded = 0;
    if (start >= 0)
        mp->readPos = (size_t)start < mp->dataBytes ? (size_t)start : mp->dataBytes;
    uint8_t window[4] = {};
    unsigned consumed = 0;
    for (;;)
    {
        if (consumed > kMaxScanBytes)
            return false;
        uint8_t byte;
        if (IRead(mp, &byte, 1) != 1)
            return false;
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = byte;
        if (++consumed < 4)
            continue;
        if (window[0] != 0xFF || (window[1] & 0xE0) != 0xE0)
            continue;
        Mp3Header h;
        IParseHeader(window, &h);
        if (!IHeaderAcceptable(mp, h))
            continue;

        mp->header = h;
        if (!mp->refSet)
        {
            mp->refSet = true;
            mp->ref = h;
        }
        mp->headerBytes = 4;
        if (h.protection == 0)
        {
            uint8_t crc[2];
            if (IRead(mp, crc, 2) != 2)
                return false;
            mp->headerBytes = 6;
        }
        mp->channels = h.mode == 3 ? 1 : 2;
        mp->granules = h.version ? 2 : 1;
        if (h.version)
            mp->sideInfoBytes = mp->channels == 2 ? 32 : 17;
        else
            mp->sideInfoBytes = mp->channels == 2 ? 17 : 9;
        if (IRead(mp, mp->sideBytes, mp->sideInfoBytes) != mp->sideInfoBytes)
            return false;
        mp->bitrate = s_mp3Bitrates[h.version * 15 + h.bitrateIndex] * 1000u;
        mp->sampleRate = s_mp3Rates[h.version * 4 + h.mpeg25 * 8 + h.freqIndex];
        mp->frameBytes = mp->bitrate * (h.version ? 144 : 72) / mp->sampleRate;
        int mainBytes =
            (int)(h.padding + mp->frameBytes) - (int)mp->headerBytes - (int)mp->sideInfoBytes;
        mp->mainDataBytes = mainBytes > 0 ? (unsigned)mainBytes : 0;
        IParseSideInfo(mp);
        return true;
    }
}

} // namespace

void Mp3Startup()
{
    if (s_mp3Started)
        return;
    s_mp3Started = true;
    Mp3BuildTables();
    Mp3PickKernels();
}

void Mp3Shutdown()
{
    if (!s_mp3Started)
        return;
    Mp3FreeTables();
    s_mp3Started = false;
}

int Mp3Open(Mp3Decoder* mp, const void* data, size_t bytes, WAVEFORMATEX* format)
{
    ASSERT(s_mp3Started);
    memset(mp, 0, sizeof(*mp));
    mp->data = (const uint8_t*)data;
    mp->dataBytes = data ? bytes : 0;
    if (!IFindFrame(mp, 0))
    {
        LogMsg(LOG_ERROR, "Mp3Open: no Layer III frame in %u bytes", (unsigned)bytes);
        return 0;
    }
    // The first frame is decoded by the first Mp3Decode, which scans again from the start.
    mp->restartPos = 0;
    if (format)
        WaveFormatSetPcm(format, mp->channels, mp->sampleRate, 16);
    return 1;
}

int Mp3Decode(Mp3Decoder* mp, uint8_t** dstPtr, unsigned* dstBytes)
{
    ASSERT(s_mp3Started);
    ASSERT(mp);
    ASSERT(dstPtr);
    ASSERT(dstBytes);
    if (!IFindFrame(mp, mp->restartPos))
        return 0;
    mp->restartPos = -1;
    if (mp->dataBytes - mp->readPos < mp->mainDataBytes)
    {
        // A cut stream: this frame's main data is incomplete, and nothing follows it.
        mp->readPos = mp->dataBytes;
        return MP3_DECODE_CUT;
    }
    if (!Mp3DecodeFrameL3(mp))
        return 0;
    unsigned n = mp->pcmBytes;
    if (*dstBytes < n)
        return -2;
    memcpy(*dstPtr, mp->pcm, n);
    *dstPtr += n;
    *dstBytes -= n;
    mp->pcmHanded = n;
    return n > 0 ? 1 : 0;
}

unsigned Mp3FrameBytes(unsigned samplesPerSec, unsigned channels, unsigned bytesPerSample)
{
    ASSERT_TEXT(channels == 1 || channels == 2, "channels==1 || channels==2");
    ASSERT_TEXT(bytesPerSample == 2, "bytesPerSample == 2");
    return (samplesPerSec < 32000 ? 576u : 1152u) * channels * 2;
}
