// The compressor and decoder against zlib's deflate (level 6) and inflate on the sample files,
// and against libdeflate (level 6) on the real-files corpus in 256 KiB blocks (the generated
// sample files as a second column, "/generated"). Each side decodes what its own compressor made.
// The compressor pairs also report the total compressed sizes as counters (the libdeflate pair
// zlib's level 6 besides). The libdeflate pairs run their two sides alternately within one
// benchmark (Bench/Support/BenchPair.h), so that both meet the machine's same load.
#include "Base/Compress/Cmp.h"
#include "Bench/Support/BenchPair.h"
#include "Bench/Support/RealCorpus.h"
#include "Tests/Support/FileBytes.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The order here is the index order of ICorpus(), and the decode benchmarks pair packed[i] with
// file i by that index.
const char* const s_files[] = {"text.txt",   "table.bin",  "image.bmp",
                               "repeat.bin", "random.bin", "text-new.txt"};

Bytes ILoad(const char* name)
{
    const std::string data = ReadFileBytes(std::string(CMP_CORPUS_DIR) + "/" + name);
    return Bytes(data.begin(), data.end());
}

const std::vector<Bytes>& ICorpus()
{
    // Filled on the first call and kept for the program's life, so the files are read once and the
    // returned reference stays valid. A caller that times its loop has to call this beforehand, or
    // the reading is timed too.
    static const std::vector<Bytes> s_corpus = []
    {
        std::vector<Bytes> corpus;
        for (const char* name : s_files)
            corpus.push_back(ILoad(name));
        return corpus;
    }();
    return s_corpus;
}

size_t ICorpusBytes()
{
    size_t total = 0;
    for (const Bytes& file : ICorpus())
        total += file.size();
    return total;
}

// Returns the compressed size and leaves exactly that many bytes in OUT. A vector keeps its
// capacity when it shrinks, so a buffer passed in again allocates only when a larger source comes
// along.
size_t IOursCompress(const Bytes& source, Bytes* out)
{
    out->resize(source.size());
    unsigned bytes = 0;
    CmpCompress(out->data(), &bytes, source.data(), (unsigned)source.size(), nullptr, 0, 0);
    // Trimmed to the reported length, because the decode benchmarks pass the vector's size as the
    // compressed size.
    out->resize(bytes);
    return bytes;
}

// Sets up and tears down a whole zlib stream for every call, so in BM_CmpCompress that cost is
// part of the measured time.
size_t ITheirsCompress(const Bytes& source, Bytes* out)
{
    z_stream z{};
    // Negative window bits select raw deflate, without zlib's header and checksum, with a 32 KiB
    // window. The inflate side must be opened with the same -15.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked after the initialisation. With
    // this much room a single deflate call with Z_FINISH completes the stream.
    out->resize(deflateBound(&z, source.size()));
    z.next_in = (Bytef*)source.data();
    z.avail_in = (uInt)source.size();
    z.next_out = out->data();
    z.avail_out = (uInt)out->size();
    deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return out->size();
}

// Compresses every sample file with COMPRESS; the total compressed size is a counter.
template <size_t (*COMPRESS)(const Bytes&, Bytes*)> void BM_CmpCompress(benchmark::State& state)
{
    ICorpus(); // read before timing starts
    Bytes out;
    size_t total = 0;
    for (auto _ : state)
    {
        // Restarted on each pass, so the counter holds the size of one pass and does not grow with
        // the number of iterations.
        total = 0;
        for (const Bytes& file : ICorpus())
            total += COMPRESS(file, &out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts uncompressed bytes, so the throughput of both compressors is comparable even where
    // their output sizes differ.
    state.SetBytesProcessed((int64_t)(state.iterations() * ICorpusBytes()));
    state.counters["compressed"] = (double)total;
}

void BM_CmpDecompressOurs(benchmark::State& state)
{
    // Packed before the timed loop, so only decoding is measured.
    std::vector<Bytes> packed(ICorpus().size());
    for (size_t i = 0; i < packed.size(); ++i)
        IOursCompress(ICorpus()[i], &packed[i]);
    Bytes out;
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i)
        {
            const Bytes& file = ICorpus()[i];
            // The decoder is told the exact original size, which is taken from the source file and
            // not from the packed data.
            out.resize(file.size());
            if (!CmpDecompress(out.data(), (unsigned)out.size(), packed[i].data(),
                               (unsigned)packed[i].size(), nullptr, 0))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed((int64_t)(state.iterations() * ICorpusBytes()));
}

void BM_CmpDecompressTheirs(benchmark::State& state)
{
    std::vector<Bytes> packed(ICorpus().size());
    for (size_t i = 0; i < packed.size(); ++i)
        ITheirsCompress(ICorpus()[i], &packed[i]);
    z_stream z{};
    // One stream serves all the files: inflateReset below readies it for the next one without
    // allocating again, and keeps the raw format chosen here.
    inflateInit2(&z, -15);
    Bytes out;
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i)
        {
            const Bytes& file = ICorpus()[i];
            out.resize(file.size());
            inflateReset(&z);
            z.next_in = packed[i].data();
            z.avail_in = (uInt)packed[i].size();
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            // Z_STREAM_END means the final block was reached. Any other result, such as running
            // out of input or output room, counts as a failure.
            if (inflate(&z, Z_FINISH) != Z_STREAM_END)
                state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    inflateEnd(&z);
    state.SetBytesProcessed((int64_t)(state.iterations() * ICorpusBytes()));
}

size_t IBytes(const std::vector<Bytes>& corpus)
{
    size_t total = 0;
    for (const Bytes& block : corpus)
        total += block.size();
    return total;
}

size_t ILibdeflateCompress(const Bytes& source, Bytes* out)
{
    // Allocated on a thread's first call and reused for every later block, so the allocation is
    // not repeated in the timed passes.
    static thread_local libdeflate_compressor* s_compressor = libdeflate_alloc_compressor(6);
    out->resize(libdeflate_deflate_compress_bound(s_compressor, source.size()));
    // The inner call runs before the outer resize, so it still sees the full bound as its room;
    // the result then trims the buffer. libdeflate returns 0 when the output does not fit, which
    // the bound rules out.
    out->resize(libdeflate_deflate_compress(s_compressor, source.data(), source.size(), out->data(),
                                            out->size()));
    return out->size();
}

using CorpusFn = const std::vector<Bytes>& (*)();

// Both compressors over a corpus; the total compressed sizes are counters (as percentages of the
// corpus, zlib level 6's too, outside the timing).
template <CorpusFn CORPUS> void BM_CorpusCompress(benchmark::State& state)
{
    const std::vector<Bytes>& corpus = CORPUS();
    // Shared by both sides and overwritten by each block; only the sizes are kept.
    Bytes out;
    size_t ours = 0, theirs = 0;
    BenchInterleaved(
        state, (double)IBytes(corpus), BenchUnit::BYTES,
        [&]
        {
            ours = 0;
            for (const Bytes& block : corpus)
                ours += IOursCompress(block, &out);
            benchmark::DoNotOptimize(out.data());
        },
        [&]
        {
            theirs = 0;
            for (const Bytes& block : corpus)
                theirs += ILibdeflateCompress(block, &out);
            benchmark::DoNotOptimize(out.data());
        });
    size_t zlib = 0;
    for (const Bytes& block : corpus)
        zlib += ITheirsCompress(block, &out);
    const double bytes = (double)IBytes(corpus);
    // Smaller is better: 1,000,000 bytes packed into 250,000 give 100.0 * 250000 / 1000000 = 25.
    state.counters["percent"] = 100.0 * (double)ours / bytes;
    state.counters["libdeflate6percent"] = 100.0 * (double)theirs / bytes;
    state.counters["zlib6percent"] = 100.0 * (double)zlib / bytes;
}

// Both decoders over a corpus, each decoding its own compressor's output of every block.
template <CorpusFn CORPUS> void BM_CorpusDecompress(benchmark::State& state)
{
    const std::vector<Bytes>& corpus = CORPUS();
    std::vector<Bytes> ours(corpus.size()), theirs(corpus.size());
    for (size_t i = 0; i < corpus.size(); ++i)
    {
        IOursCompress(corpus[i], &ours[i]);
        ILibdeflateCompress(corpus[i], &theirs[i]);
    }
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    // Starts at the real corpus's block size, so resizing to that or less does not allocate. A
    // larger block makes it grow.
    Bytes out(BENCH_REAL_BLOCK_BYTES);
    bool failed = false;
    BenchInterleaved(
        state, (double)IBytes(corpus), BenchUnit::BYTES,
        [&]
        {
            for (size_t i = 0; i < ours.size(); ++i)
            {
                out.resize(corpus[i].size());
                // The right side of |= is always evaluated, so every block is still decoded after
                // a failure, and one failure stays recorded until the check at the end.
                failed |= !CmpDecompress(out.data(), (unsigned)out.size(), ours[i].data(),
                                         (unsigned)ours[i].size(), nullptr, 0);
                benchmark::DoNotOptimize(out.data());
            }
        },
        [&]
        {
            for (size_t i = 0; i < theirs.size(); ++i)
            {
                out.resize(corpus[i].size());
                // With a null pointer for the actual output size, libdeflate succeeds only if the
                // block fills the output exactly, so a short result also counts as a failure.
                failed |= libdeflate_deflate_decompress(decompressor, theirs[i].data(), theirs[i].size(),
                                                        out.data(), out.size(), nullptr) != LIBDEFLATE_SUCCESS;
                benchmark::DoNotOptimize(out.data());
            }
        });
    libdeflate_free_decompressor(decompressor);
    if (failed)
        state.SkipWithError("decode failed");
}

} // namespace

BENCHMARK(BM_CmpCompress<IOursCompress>)->Name("CmpCompress/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpCompress<ITheirsCompress>)
    ->Name("CmpCompress/theirs")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDecompressOurs)->Name("CmpDecompress/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CmpDecompressTheirs)->Name("CmpDecompress/theirs")->Unit(benchmark::kMicrosecond);

// UseManualTime reports the time handed over for each iteration; the loop's own clock would cover
// both sides together.
BENCHMARK(BM_CorpusDecompress<BenchRealBlocks>)
    ->Name("CmpDecompressVsLibdeflate")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Here each block is a whole sample file, since ICorpus does not split them.
BENCHMARK(BM_CorpusDecompress<ICorpus>)
    ->Name("CmpDecompressVsLibdeflate/generated")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorpusCompress<BenchRealBlocks>)
    ->Name("CmpCompressVsLibdeflate")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorpusCompress<ICorpus>)
    ->Name("CmpCompressVsLibdeflate/generated")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
