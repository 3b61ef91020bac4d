// libFuzzer target of string files: after two bytes of settings the input is one string file of a
// language, read through the text cache as the client reads it. Byte 0 gives the strings per file
// (1-32, bits 0-4) and the language (0-5, the rest); byte 1 gives which strings are asked for with
// a key (bit i % 8) and the keys. Every string of the file, and one past it, is decoded with
// number, literal and nested parameters, so raw, packed and keyed records all go through
// substitution and the fixups of the language. Whatever the file, every decode must complete (a
// decode left waiting aborts) and nothing may read out of bounds or assert. Run with
// FUZZ_STRINGS_SEEDS=<dir> it writes seed files there instead.
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/StringFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// A plain buffer: it must outlive the exit handler that removes the file.
const char* FilePath()
{
    static char path[64];
    if (!path[0])
        snprintf(path, sizeof(path), "/tmp/TextStringFileFuzz.%d", (int)getpid());
    return path;
}

uint64_t KeyOf(uint8_t keys, unsigned index)
{
    return 0x7F00 + (uint64_t)keys * 0x1000193ull + index;
}

bool IsKeyed(uint8_t keys, unsigned index)
{
    return (keys >> (index % 8)) & 1;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

void WriteSeeds(const char* folder)
{
    using strfile::Bytes;
    const std::u16string texts[] = {
        u"[AN] %str1% has %num1% apple[S]",
        u"%str3% und [DER] [F]Frau",
        u"[LE] [F]arme, %num1% cheval[AL]",
        u"%str1%[FYTHIBQ] %num1%",
        u"[UN] [PM]%str1%\\[x\\] 100%%",
        u"Il est content[F:\"contente] <b>%str2%</b>",
    };
    unsigned n = 0;
    for (uint8_t keys : {0x00, 0x55, 0xFF})
        for (unsigned language = 0; language < 6; ++language)
        {
            const unsigned perFile = 6;
            Bytes file = {(uint8_t)((perFile - 1) | language << 5), keys};
            for (unsigned i = 0; i < perFile; ++i)
            {
                const std::u16string& text = texts[(i + language) % 6];
                Bytes record = i % 2 ? strfile::RawRecord(text)
                                     : strfile::PackedRecord(text, 0x20, 7 + (i % 3) * 4);
                if (IsKeyed(keys, i))
                    record = strfile::Keyed(record, KeyOf(keys, i));
                file.insert(file.end(), record.begin(), record.end());
            }
            WriteFile(std::string(folder) + "/seed" + std::to_string(n++), file.data(),
                      file.size());
        }
}

void AddValue(std::vector<uint16_t>* words, uint64_t value)
{
    std::vector<uint16_t> digits;
    do
    {
        digits.insert(digits.begin(), (uint16_t)(0x100 + value % 0x7F00));
        value /= 0x7F00;
    } while (value);
    for (size_t i = 0; i + 1 < digits.size(); ++i)
        digits[i] |= 0x8000;
    words->insert(words->end(), digits.begin(), digits.end());
}

std::vector<uint16_t> WordsOf(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++);
    return words;
}

// The coded string of string index: keyed when byte 1 says so, with parameters of every kind
// and a nested string naming the next index.
std::vector<uint16_t> CodedFor(unsigned index, unsigned perFile, uint8_t keys)
{
    std::vector<uint16_t> head;
    AddValue(&head, index);
    if (IsKeyed(keys, index))
        AddValue(&head, KeyOf(keys, index));
    head.push_back(TERM_FINAL);
    const std::vector<uint16_t> nested = WordsOf(TextEncodeString((index + 1) % perFile));
    return WordsOf(TextEncodeFromLiteral(head.data(), 1, index * 1111u, 7, u"a[b]\\", 11,
                                         nested.data(), 0));
}

struct Done
{
    unsigned count = 0;
};

void OnText(void* param, const char16_t* text)
{
    if (!text)
        abort();
    ++((Done*)param)->count;
}

} // namespace

// Seeds are written before libFuzzer starts, so that leaving is not taken for a finding.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = getenv("FUZZ_STRINGS_SEEDS"))
    {
        WriteSeeds(seeds);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_setup = false;
    if (!s_setup)
    {
        atexit([] { remove(FilePath()); });
        s_setup = true;
    }
    if (size < 2)
        return 0;
    const unsigned perFile = (data[0] & 31) + 1;
    const unsigned language = (data[0] >> 5) % 6;
    const uint8_t keys = data[1];
    WriteFile(FilePath(), data + 2, size - 2);
    char16_t path[MAX_PATH];
    if (!ExePathFromNative(FilePath(), path, MAX_PATH))
        abort();

    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    TextSetDownloadFunc(nullptr, perFile);
    const char16_t* names[] = {path};
    TextSetLanguageFiles(language, 1, names);
    TextSetLanguage(language);
    TextSetGender(keys & 1);

    Done done;
    for (unsigned index = 0; index <= perFile; ++index)
        TextDecode(CodedFor(index, perFile, keys).data(), OnText, &done);
    for (unsigned wait = 0; done.count <= perFile; ++wait)
    {
        if (wait > 20000)
            abort(); // a decode never completed
        TextUpdate(16);
        if (done.count <= perFile)
            usleep(100);
    }
    if (TextGetDecodeCounts(nullptr, nullptr))
        abort();
    TextRecycleBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    while (ExeFileIsPathOpenForTests(path))
        usleep(50);
    return 0;
}
