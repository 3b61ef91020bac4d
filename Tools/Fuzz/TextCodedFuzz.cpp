// libFuzzer target of coded strings as a server sends them: the input, read as little-endian
// 16-bit words and ended with TERM_FINAL, is validated, has its player parameters substituted
// (types 13-15, and the range the first word names), and is decoded in languages 0-5 with both
// genders against string files whose 64 texts use every placeholder and fixup token. The files
// are read once at start-up, so every decode must complete before TextDecode returns (a decode
// left waiting aborts); nothing may read out of bounds or assert. Run with FUZZ_CODED_SEEDS=<dir>
// it writes seed strings there instead.
#include "Engine/Text/Text.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/StringFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr unsigned STRINGS = 64;
constexpr unsigned LANGUAGES_USED = 6;

const char16_t* const s_texts[] = {
    u"[AN] %str1%",
    u"%num1% apple[S] and [THE] [PROPER]%str2%",
    u"[LE] [F]%str1% de %num2% kilos",
    u"[UN] %num1% [PF]pommes [AL]",
    u"[DER] [M]%str1%, [EIN] [P]%str2%, mit [EINEM] [N]Kind[E]",
    u"[IL] [PM]%str3% [UN] [F]%str1% gatt[I] [HI][A][_]",
    u"[EL] [M]%str1% [UN] [PF]casas perro[ES]",
    u"%str1%[FYTHIBQ] %num1%[JSKRVWD] %str2%[QIZRBMJ]",
    u"Il est content[F:\"contente] [PLUR][SING][NOSEP]%num3%",
    u"\\[escaped\\] <b>bold</b> 100%% %bad% %num4% %num5% %num6%",
    u"%str1%%str2%%str3% [B] [NULL] [U]%num1%",
    u"open placeholder %str1",
    u"[unterminated",
    u"",
};

const char* FilePath(unsigned language)
{
    static char paths[LANGUAGES_USED][64];
    if (!paths[language][0])
        snprintf(paths[language], sizeof(paths[language]), "/tmp/TextCodedFuzz.%d.%u",
                 (int)getpid(), language);
    return paths[language];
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

const uint16_t* PlayerName(uint32_t player)
{
    return player & 1 ? nullptr : TextEncodeStringArgs(player % STRINGS, 7, u"name", 0);
}

// One string file per language, read before the first input.
void Setup()
{
    static bool s_done = false;
    if (s_done)
        return;
    s_done = true;
    static PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    atexit([] {
        for (unsigned language = 0; language < LANGUAGES_USED; ++language)
            remove(FilePath(language));
        PropContextSet(nullptr);
    });
    constexpr unsigned TEXTS = sizeof(s_texts) / sizeof(s_texts[0]);
    TextSetDownloadFunc(nullptr, STRINGS);
    static char16_t paths[LANGUAGES_USED][MAX_PATH];
    for (unsigned language = 0; language < LANGUAGES_USED; ++language)
    {
        std::vector<strfile::Bytes> records;
        for (unsigned i = 0; i < STRINGS; ++i)
        {
            const std::u16string text = s_texts[(i + language) % TEXTS];
            records.push_back(i % 2 ? strfile::RawRecord(text)
                                    : strfile::PackedRecord(text, 0x20, 16));
        }
        const strfile::Bytes file = strfile::File(records);
        WriteFile(FilePath(language), file.data(), file.size());
        if (!ExePathFromNative(FilePath(language), paths[language], MAX_PATH))
            abort();
        const char16_t* names[] = {paths[language]};
        TextSetLanguageFiles(language, 1, names);
        TextSetLanguage(language);
        Done done;
        for (unsigned i = 0; i < STRINGS; ++i)
            TextDecode(TextEncodeString(i), OnText, &done);
        for (unsigned wait = 0; done.count < STRINGS; ++wait)
        {
            if (wait > 50000)
                abort();
            TextUpdate(16);
            usleep(100);
        }
    }
    TextRecycleBuffers();
}

void WriteSeeds(const char* folder)
{
    Setup();
    std::vector<std::vector<uint16_t>> seeds;
    auto add = [&seeds](const uint16_t* coded) {
        std::vector<uint16_t> words;
        do
            words.push_back(*coded);
        while (*coded++);
        seeds.push_back(words);
    };
    const uint16_t* nested = TextEncodeStringArgs(3, 1, 7, 8, u"x[y]", 0);
    add(TextEncodeString(0));
    add(TextEncodeStringArgs(1, 1, 1234567, 7, u"Rurik", 8, u"orc", 0));
    add(TextEncodeStringArgs(2, 10, nested, 11, TextEncodeString(9), 13, 42, 14, 7, 0));
    add(TextConcatEncodedArgs(TextEncodeString(4), 5, 9, u"a", 2, 1, 0));
    add(TextEncodeStringArgs(8, 12, TextEncodeStringArgs(8, 7, u"self", 0), 0));
    add(TextEncodeStringArgs(70000, 3, 0, 0));
    const uint16_t keyed[] = {0x0106, 0x8101, 0x0100, 0x0101, 0x0105, 0x0000};
    add(keyed);
    unsigned n = 0;
    for (const std::vector<uint16_t>& words : seeds)
    {
        std::vector<uint8_t> bytes;
        for (uint16_t word : words)
        {
            bytes.push_back((uint8_t)word);
            bytes.push_back((uint8_t)(word >> 8));
        }
        WriteFile(std::string(folder) + "/seed" + std::to_string(n++), bytes.data(),
                  bytes.size());
    }
    TextRecycleBuffers();
}

void DecodeEverywhere(const uint16_t* coded)
{
    for (unsigned language = 0; language < LANGUAGES_USED; ++language)
        for (unsigned gender = 0; gender < 2; ++gender)
        {
            TextSetLanguage(language);
            TextSetGender(gender);
            Done done;
            TextDecode(coded, OnText, &done);
            if (done.count != 1)
                abort(); // every string is cached: it must complete at once
        }
}

} // namespace

// Seeds are written before libFuzzer starts, so that leaving is not taken for a finding.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = getenv("FUZZ_CODED_SEEDS"))
    {
        WriteSeeds(seeds);
        exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < size; i += 2)
        words.push_back((uint16_t)(data[i] | data[i + 1] << 8));
    words.push_back(TERM_FINAL);

    TextValidateCodedBounded(words.data(), (unsigned)words.size());
    TextValidateCoded(words.data());
    DecodeEverywhere(words.data());

    TextSubstituteSpec spec = {words.data(), 13, 15, PlayerName};
    const std::vector<uint16_t> substituted = [&] {
        std::vector<uint16_t> out;
        const uint16_t* p = TextEncodeSubstitute(&spec);
        do
            out.push_back(*p);
        while (*p++);
        return out;
    }();
    DecodeEverywhere(substituted.data());
    spec.firstSlot = words[0] & 15;
    spec.lastSlot = (words[0] >> 4) & 15;
    DecodeEverywhere(TextEncodeSubstitute(&spec));

    if (TextGetDecodeCounts(nullptr, nullptr))
        abort();
    TextRecycleBuffers();
    return 0;
}
