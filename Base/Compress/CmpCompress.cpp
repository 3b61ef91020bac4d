// Framing of the compressor: mode choice and the raw fallback.
#include "Base/Compress/Cmp.h"
#include "Base/Compress/CmpLocal.h"

#include "Base/Rtl/Mem.h"

// Encodes straight into outputData, then keeps the stream only if it is short enough.
void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData,
                 unsigned sourceBytes, const void* oldSourceData, unsigned oldSourceBytes,
                 unsigned flags)
{
    ASSERT(outputBytes);
    ASSERT(!flags);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(CmpDisjoint(outputData, sourceBytes, sourceData, sourceBytes));
    ASSERT(CmpDisjoint(outputData, sourceBytes, oldSourceData, oldSourceBytes));

    // A stream pays only when it saves at least 4 bytes, so sources under 8 bytes stay raw.
    if (sourceBytes >= 8)
    {
        // Both bounds are inclusive: a 100-byte source accepts old sizes from 50 to 200. The
        // 64-bit products cannot wrap.
        const bool delta = oldSourceData && (uint64_t)oldSourceBytes * 2 >= sourceBytes &&
                           (uint64_t)sourceBytes * 2 >= oldSourceBytes;
        // Rounds down to whole words: 11 source bytes allow 1 word, as 2 would save only 3 bytes.
        const uint64_t maxWords = (sourceBytes - 4) / 4;
        CmpBitWriter writer((uint8_t*)outputData, sourceBytes / 4);
        writer.Write(delta ? CMP_MODE_DELTA : CMP_MODE_PLAIN, 4);
        CmpDictEncode(&writer, (const uint8_t*)sourceData, sourceBytes,
                      (const uint8_t*)oldSourceData, delta ? oldSourceBytes : 0, delta, maxWords);
        writer.Flush();
        // A kept stream is shorter than the source, so CmpDecompress can take equal sizes to mean
        // raw bytes.
        if (writer.Words() <= maxWords)
        {
            *outputBytes = (unsigned)writer.Words() * 4;
            return;
        }
    }
    // The raw copy replaces anything a rejected stream left in outputData.
    if (sourceBytes)
        MemCopy(outputData, sourceData, sourceBytes);
    *outputBytes = sourceBytes;
}
