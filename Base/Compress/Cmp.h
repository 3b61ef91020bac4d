// Compression of byte blocks held wholly in memory.
//
// Two modes share one bit-stream format, which is also written by the servers and found in
// stored content, so it never changes: the plain mode is a dictionary coder with Huffman-coded
// symbols; the delta mode codes a block against an older version of the same data, so an update
// costs only what changed. Compressed data is always judged together with the size of the
// uncompressed data, which the caller keeps: compressed data as large as the uncompressed data is
// those bytes stored raw.
//
// The decoder runs a fast loop, with fewer checks and matches copied in whole chunks, while
// output and input are far from their ends, and a careful loop for the rest.
//
// Cost: CmpCompress allocates its dictionaries and block buffers per call, in one block (192 KiB
// plus 12 bytes per source byte, at most 576 KiB; in delta mode 1 MiB, 4 bytes per old byte and
// 4 more per source byte besides) and works in time roughly linear in the source. CmpDecompress
// allocates nothing and runs in time linear in the output.
//
// Failure: CmpCompress never fails; it falls back to the raw bytes when compression does not
// save at least 4 bytes. CmpDecompress returns false on corrupt data, after logging
// "CmpDecompress(): corrupt data" at severity Error; the output then holds whatever was written.
// Whatever the input, the decoder reads and writes only inside the buffers it is given.
// Broken preconditions (overlapping buffers, compressedBytes > outputBytes, a null old source
// with a non-zero size, non-zero flags) are assertion failures.
//
// Both are reentrant: any thread may call them at any time.
#pragma once

#include "Base/Rtl/Types.h"

// Compresses sourceBytes bytes into outputData, which must hold sourceBytes bytes. With an old
// version of the data (oldSourceData, or null with oldSourceBytes 0) whose size is within a
// factor of two of the source, the output is a delta against it. On return *outputBytes is at
// most sourceBytes; when it equals sourceBytes, outputData holds the source raw. flags must be 0.
void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData,
                 unsigned sourceBytes, const void* oldSourceData, unsigned oldSourceBytes,
                 unsigned flags);

// Expands compressedBytes bytes into exactly outputBytes bytes. A delta needs the old version
// it was made against (oldSourceData, or null with oldSourceBytes 0).
bool CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData,
                   unsigned compressedBytes, const void* oldSourceData, unsigned oldSourceBytes);

// Decodes with the careful loop alone, so that tests can hold the fast loop to its results. Not
// for concurrent use with CmpDecompress.
void CmpSetSlowDecodeForTests(bool slow);
