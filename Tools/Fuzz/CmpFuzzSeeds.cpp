// Writes the seed inputs of the decoder's fuzz target: the sample files compressed in plain
// mode (with and without old data beside them) and as deltas against their older versions (with
// the right old data, with none and with the wrong one).
//
// Usage: CmpFuzzSeeds <sample folder> <seed folder>
#include "Base/Compress/Cmp.h"
#include "Tests/Support/FileBytes.h"
#include "Tools/Fuzz/CmpFuzzInput.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes ILoad(const std::string& path)
{
    const std::string data = ReadFileBytes(path);
    return Bytes(data.begin(), data.end());
}

// Appends the low 24 bits, lowest byte first, as the fuzz target's IRead24 takes them back:
// 0x012345 becomes 45 23 01. Higher bits are dropped.
void IPut24(Bytes* out, size_t value)
{
    for (unsigned b = 0; b < 3; ++b)
        out->push_back((uint8_t)(value >> (8 * b)));
}

// Lays the parts out in the order the target consumes them. A null old leaves out both the
// old-data size and the bytes, and flag 0 tells the target so. With 2 old bytes and 5 compressed
// ones the seed takes 1 + 3 + 3 + 2 + 5 = 14 bytes.
bool IWriteSeed(const std::string& folder, const std::string& name, size_t outputBytes,
                const Bytes* old, const Bytes& compressed)
{
    Bytes input;
    input.push_back(old ? (uint8_t)CMP_FUZZ_WITH_OLD : (uint8_t)0);
    IPut24(&input, outputBytes);
    if (old)
    {
        IPut24(&input, old->size());
        input.insert(input.end(), old->begin(), old->end());
    }
    input.insert(input.end(), compressed.begin(), compressed.end());
    return SaveFileBytes(folder + "/" + name, input.data(), input.size());
}

Bytes ICompress(const Bytes& source, const Bytes* old)
{
    Bytes out(source.size());
    unsigned bytes = 0;
    CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(),
                old ? old->data() : nullptr, old ? (unsigned)old->size() : 0, 0);
    // The buffer was as large as the source; without this cut its unused tail would enter the seed
    // as compressed data.
    out.resize(bytes);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: CmpFuzzSeeds <sample folder> <seed folder>\n");
        return 2;
    }
    const std::string samples = argv[1], seeds = argv[2];
    // Once a write fails, the && chains skip the remaining writes and the exit code becomes 1.
    bool ok = true;
    const Bytes repeat = ILoad(samples + "/repeat.bin");
    for (const char* name : {"text.txt", "table.bin", "image.bmp", "repeat.bin", "random.bin"})
    {
        const Bytes source = ILoad(samples + "/" + name);
        if (source.empty())
        {
            fprintf(stderr, "CmpFuzzSeeds: cannot read %s\n", name);
            return 1;
        }
        const Bytes packed = ICompress(source, nullptr);
        ok = ok && IWriteSeed(seeds, std::string("plain-") + name, source.size(), nullptr, packed);
        // The same stream again, now beside old data it was not compressed against.
        ok = ok &&
             IWriteSeed(seeds, std::string("plain-old-") + name, source.size(), &repeat, packed);
    }
    const char* pairs[][2] = {{"text-old.txt", "text-new.txt"}, {"table-old.bin", "table-new.bin"}};
    for (const auto& pair : pairs)
    {
        const Bytes old = ILoad(samples + "/" + pair[0]), source = ILoad(samples + "/" + pair[1]);
        const Bytes packed = ICompress(source, &old);
        const std::string name = pair[1];
        // One delta stream goes out three times and only the old data differs, so the decoder also
        // meets deltas whose base is absent or holds other bytes.
        ok = ok && IWriteSeed(seeds, "delta-" + name, source.size(), &old, packed);
        ok = ok && IWriteSeed(seeds, "delta-noold-" + name, source.size(), nullptr, packed);
        ok = ok && IWriteSeed(seeds, "delta-wrongold-" + name, source.size(), &repeat, packed);
    }
    return ok ? 0 : 1;
}
