// Replays inputs through a fuzz target without libFuzzer, so that any compiler builds it and the
// test suite runs it: linked with one target's source, it calls the target's entry once per file.
//   <Target>Replay <file or folder>...
// A folder stands for every regular file in it, in name order. Each input is handed over in a heap
// block of exactly its size, as libFuzzer does, so the sanitizers catch a byte read too far. A
// target's optional initialiser runs first. Exit status 0 when every input was replayed; a fault
// in the target ends the program the way it would end the fuzzer (sanitizer report or abort).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

bool IReadFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s <file or folder>...\n", argv[0]);
        return 2;
    }
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        std::error_code error;
        if (std::filesystem::is_directory(argv[i], error))
        {
            std::vector<std::string> inFolder;
            for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
                if (entry.is_regular_file())
                    inFolder.push_back(entry.path().string());
            std::sort(inFolder.begin(), inFolder.end());
            paths.insert(paths.end(), inFolder.begin(), inFolder.end());
        }
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty())
    {
        fprintf(stderr, "%s: no inputs\n", argv[0]);
        return 1;
    }

    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<uint8_t> bytes;
    for (const std::string& path : paths)
    {
        if (!IReadFile(path, &bytes))
        {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
            return 1;
        }
        printf("replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
        fflush(stdout);
        // A block of exactly the input's size (one byte for an empty input, which is not passed).
        uint8_t* block = (uint8_t*)malloc(bytes.empty() ? 1 : bytes.size());
        if (!bytes.empty())
            memcpy(block, bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(block, bytes.size());
        free(block);
    }
    printf("%zu inputs replayed\n", paths.size());
    return 0;
}
