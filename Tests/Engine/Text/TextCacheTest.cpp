// The text cache: record bodies, bad records and unknown ids that still complete their decodes,
// polling of late files through the download function, eviction, cancelling, nested strings and
// parameter substitution.
#include "TextTestSupport.h"

#include "Tests/Support/TestArchive.h"

#include <memory>

using namespace texttest;

namespace
{

class TextCacheTest : public TextFixture
{
};

struct BodyCase
{
    const char* name;
    Bytes record;
    std::u16string expected;
};

// "strnu" as 5-bit codes 8, 9, 10, 11, 12 take 25 bits; the 25th is 0, so 3 bytes hold all
// five characters once bits past the body read as zeros.
Bytes ThreeBytesAtFiveBits()
{
    Bytes body = strfile::PackedBody(u"strnu", 0x41, 5);
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body[3], 0);
    body.resize(3);
    return strfile::Record(0x41, 5, body);
}

TEST_F(TextCacheTest, RecordBodiesDecodeRawOrPacked)
{
    const BodyCase cases[] = {
        {"raw", strfile::RawRecord(u"Hello, \u00E9\u4E2D!"), u"Hello, \u00E9\u4E2D!"},
        {"raw ends at a zero", strfile::Record(0, 16, {'a', 0, 0, 0, 'b', 0}), u"a"},
        {"empty", strfile::EmptyRecord(), u""},
        {"3 bytes at 5 bits give 5 characters", ThreeBytesAtFiveBits(), u"strnu"},
        // Codes 8 and 9 then 0: the text ends there.
        {"code 0 ends the text", strfile::Record(0x41, 5, {0x28, 0x01, 0x13}), u"st"},
        // 16 bits, base 0 and an odd body: packed, the second code half read past the end.
        {"odd 16-bit body is packed", strfile::Record(0, 16, {0x08, 0x00, 0x09}), u"st"},
        {"alphabet above the fixed codes", strfile::PackedRecord(u"ABC xyz", 0x41, 7),
         u"ABC xyz"},
        {"one bit per character", strfile::Record(0x41, 1, {0x01}), u"0"},
        {"keyed raw", strfile::Keyed(strfile::RawRecord(u"secret"), 0x8899AABBCCDDEEFFull),
         u"secret"},
        {"keyed packed", strfile::Keyed(strfile::PackedRecord(u"mum's 1%%", 0x41, 6), 0x7F00),
         u"mum's 1%"},
    };
    constexpr unsigned COUNT = sizeof(cases) / sizeof(cases[0]);
    std::vector<Bytes> records;
    for (const BodyCase& c : cases)
        records.push_back(c.record);
    TextSetDownloadFunc(nullptr, COUNT);
    SetFiles(0, {records});
    for (unsigned i = 0; i < COUNT; ++i)
    {
        const bool keyed = std::string(cases[i].name).rfind("keyed", 0) == 0;
        const uint64_t key = i == 8 ? 0x8899AABBCCDDEEFFull : 0x7F00;
        const Words coded = keyed ? KeyedString(i, key) : WordsOf(TextEncodeString(i));
        EXPECT_EQ(Decode(coded), cases[i].expected) << cases[i].name;
    }
    // Without its key a keyed record is noise (or refused), never the text.
    EXPECT_NE(Decode(TextEncodeString(8)), u"secret");
}

TEST_F(TextCacheTest, CachedStringsCompleteBeforeDecodeReturnsAndAgeOut)
{
    TextSetDownloadFunc(nullptr, 2);
    SetFiles(0, {{strfile::RawRecord(u"one"), strfile::RawRecord(u"two")}});
    EXPECT_EQ(Decode(TextEncodeString(0)), u"one");
    unsigned cached = 0;
    TextGetDecodeCounts(&cached, nullptr);
    EXPECT_EQ(cached, 2u);

    DecodeResult results[2];
    TextDecode(TextEncodeString(1), OnDecoded, &results[1]);
    EXPECT_TRUE(results[1].done);
    EXPECT_EQ(results[1].text, u"two");
    TextDecode(TextEncodeString(0), OnDecoded, &results[0]);
    EXPECT_TRUE(results[0].done);

    // Used no more than 60000 ms ago: kept; one more millisecond: gone.
    TextUpdate(60000);
    TextGetDecodeCounts(&cached, nullptr);
    EXPECT_EQ(cached, 2u);
    TextUpdate(1);
    TextGetDecodeCounts(&cached, nullptr);
    EXPECT_EQ(cached, 0u);
    EXPECT_EQ(Decode(TextEncodeString(1)), u"two"); // read again
}

struct BadFileCase
{
    const char* name;
    Bytes third; // the record of string 2
    const char16_t* logged;
};

TEST_F(TextCacheTest, ABadRecordCompletesEveryWaitingDecodeAsEmpty)
{
    const BadFileCase cases[] = {
        {"17 bits per character", strfile::Record(0x41, 17, {1, 2, 3}),
         u"Invalid text string file data at language 0 string 2"},
        {"0 bits per character", strfile::Record(0x41, 0, {1}),
         u"Invalid text string file data at language 0 string 2"},
        {"size below the header", Bytes{5, 0, 0, 0, 16, 0},
         u"Invalid text string file data at language 0 string 2"},
        {"size past the file", Bytes{200, 0, 0, 0, 16, 0, 'x', 0},
         u"Invalid text string file data at language 0 string 2"},
        {"file ends inside a header", Bytes{8, 0, 0}, u"Invalid text string file data at language 0 string 2"},
    };
    for (const BadFileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_fileTag = c.name;
        TextSetDownloadFunc(nullptr, 4);
        std::vector<Bytes> records = {strfile::RawRecord(u"zero"), strfile::RawRecord(u"one"),
                                      c.third};
        if (c.third.size() >= 6)
            records.push_back(strfile::RawRecord(u"three"));
        // Every decode waits for the file, which is written after them.
        const std::vector<std::string> paths = NameFiles(0, 1);
        DecodeResult results[4];
        for (unsigned i = 0; i < 4; ++i)
            TextDecode(TextEncodeString(i), OnDecoded, &results[i]);
        EXPECT_EQ(WaitingDecodes(), 4u);
        WriteFiles(paths, {records});
        for (DecodeResult& result : results)
            EXPECT_TRUE(Pump(result));
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(results[0].text, u"zero");
        EXPECT_EQ(results[1].text, u"one");
        EXPECT_EQ(results[2].text, u"");
        EXPECT_EQ(results[3].text, u"");
        for (DecodeResult& result : results)
            EXPECT_EQ(result.calls, 1u);
        EXPECT_EQ(WaitingDecodes(), 0u);
    }
}

TEST_F(TextCacheTest, UnknownIdsAndMalformedStringsDecodeEmptyAtOnce)
{
    TextSetDownloadFunc(nullptr, 2);
    SetFiles(0, {{strfile::RawRecord(u"zero"), strfile::RawRecord(u"one")}});
    struct Case
    {
        const char* name;
        Words words;
        const char16_t* logged;
    } cases[] = {
        {"id past the files", WordsOf(TextEncodeString(2)), u"Unknown string id 2 in language 0"},
        {"word 7", {0x0100, 0x0007, 0x0000}, u"Invalid coded string"},
        {"literal run first", {0x0003, 'a', 0x0001, 0x0000}, u"Invalid coded string"},
        {"word 5 in a run", {0x0100, 0x0003, 'a', 0x0005, 0x0001, 0x0000}, u"Invalid coded string"},
        {"nested string cut", {0x0100, 0x010A, 0x0101, 0x0000}, u"Invalid coded string"},
    };
    for (const Case& c : cases)
    {
        DecodeResult result;
        TextDecode(c.words.data(), OnDecoded, &result);
        EXPECT_TRUE(result.done) << c.name;
        EXPECT_EQ(result.text, u"") << c.name;
        EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
    // A language without files knows no id.
    TextSetLanguage(3);
    EXPECT_EQ(Decode(TextEncodeString(0)), u"");
    EXPECT_TRUE(Logged(u"Unknown string id 0 in language 3"));
    EXPECT_EQ(WaitingDecodes(), 0u);
}

TEST_F(TextCacheTest, ControlCharactersGiveAnEmptyText)
{
    TextSetDownloadFunc(nullptr, 4);
    SetFiles(0, {{strfile::RawRecord(u"tab\there"), strfile::RawRecord(u"cr\rhere"),
                  strfile::RawRecord(u"two\nlines"), strfile::RawRecord(u"%str1%")}});
    EXPECT_EQ(Decode(TextEncodeString(0)), u"");
    EXPECT_TRUE(Logged(u"Invalid string:"));
    EXPECT_TRUE(Logged(u"0074 0061 0062 0009 0068 0065 0072 0065"));
    EXPECT_EQ(Decode(TextEncodeString(1)), u"");
    EXPECT_TRUE(Logged(u"Invalid string:"));
    EXPECT_TRUE(Logged(u"0063 0072 000d 0068 0065 0072 0065"));
    EXPECT_EQ(Decode(TextEncodeString(2)), u"two\nlines");
    EXPECT_EQ(Decode(TextEncodeStringArgs(3, 7, u"x\x1fy", 0)), u"");
    EXPECT_TRUE(Logged(u"Invalid string:"));
}

TEST_F(TextCacheTest, NestedStringsWaitForTheirParts)
{
    TextSetDownloadFunc(nullptr, 3);
    // Strings 0-2 in one file, 3-5 in another, so that the parts arrive at different times.
    SetFiles(0, {{strfile::RawRecord(u"[AN] %str1%"), strfile::RawRecord(u"old %str1%"),
                  strfile::RawRecord(u"<%str1%>")},
                 {strfile::RawRecord(u"(%str1%)"), strfile::RawRecord(u"%str2% and %str3%"),
                  strfile::RawRecord(u"Rurik")}});
    // an (old owl)
    const Words inner = WordsOf(TextEncodeStringArgs(1, 7, u"owl", 0));
    EXPECT_EQ(Decode(TextEncodeStringArgs(0, 10, inner.data(), 0)), u"an old owl");
    // Two nested strings in two files, one of them nested again.
    const Words deep = WordsOf(TextEncodeStringArgs(3, 10, TextEncodeString(5), 0));
    EXPECT_EQ(Decode(TextEncodeStringArgs(4, 11, inner.data(), 12, deep.data(), 0)),
              u"old owl and (Rurik)");
    // A string nested inside itself, directly or further down, decodes there as empty.
    const Words self = WordsOf(TextEncodeStringArgs(2, 7, u"x", 0));
    EXPECT_EQ(Decode(TextEncodeStringArgs(2, 10, self.data(), 0)), u"<>");
    EXPECT_TRUE(Logged(u"String 2 is nested inside itself"));
    const Words middle = WordsOf(TextEncodeStringArgs(3, 10, self.data(), 0));
    EXPECT_EQ(Decode(TextEncodeStringArgs(2, 10, middle.data(), 0)), u"<()>");
    EXPECT_EQ(WaitingDecodes(), 0u);
}

const uint16_t* PlayerName(uint32_t player)
{
    return player == 42 ? TextEncodeString(2) : nullptr;
}

const uint16_t* BrokenName(uint32_t)
{
    static const uint16_t s_broken[] = {0x0003, 'a', 0x0000}; // a run without its end
    return s_broken;
}

TEST_F(TextCacheTest, SubstitutedParametersBecomeNestedStrings)
{
    TextSetDownloadFunc(nullptr, 3);
    SetFiles(0, {{strfile::RawRecord(u"%str1% waves at %str2% (%num1%)"),
                  strfile::RawRecord(u"unused"), strfile::RawRecord(u"Rurik")}});
    // Types 13 and 14 name players: they become nested strings of types 10 and 11, or empty
    // literals; the number of type 1 is outside the range and stays.
    const Words coded = WordsOf(TextEncodeStringArgs(0, 13, 42, 14, 7, 1, 3, 0));
    TextSubstituteSpec spec = {coded.data(), 13, 15, PlayerName};
    const Words substituted = WordsOf(TextEncodeSubstitute(&spec));
    const Words nested = WordsOf(TextEncodeString(2));
    Words expected = {0x0100, 0x010A};
    expected.insert(expected.end(), nested.begin(), nested.end() - 1);
    expected.insert(expected.end(), {0x0001, 0x0108, 0x0001, 0x0101, 0x0103, 0x0000});
    EXPECT_EQ(substituted, expected);
    EXPECT_EQ(Decode(substituted), u"Rurik waves at  (3)");

    // A result that is not a valid coded string gives string 0.
    spec.callback = BrokenName;
    EXPECT_EQ(WordsOf(TextEncodeSubstitute(&spec)), (Words{0x0100, 0x0000}));
    const uint16_t invalid[] = {0x0100, 0x0007, 0x0000};
    spec.codedString = invalid;
    EXPECT_EQ(WordsOf(TextEncodeSubstitute(&spec)), (Words{0x0100, 0x0000}));
}

// ---- Cancelling and decoding from a result function --------------------------------------------

struct Chain
{
    DecodeResult first;
    DecodeResult second;
};

void OnFirstDecodeAgain(void* param, const char16_t* text)
{
    Chain* chain = (Chain*)param;
    OnDecoded(&chain->first, text);
    TextDecode(TextEncodeString(1), OnDecoded, &chain->second);
}

TEST_F(TextCacheTest, CancelledDecodesNeverCallAndResultsMayDecodeAgain)
{
    TextSetDownloadFunc(nullptr, 2);
    const std::vector<std::string> paths = NameFiles(0, 1);
    DecodeResult cancelled, kept;
    TextDecode(TextEncodeString(0), OnDecoded, &cancelled);
    TextDecode(TextEncodeString(0), OnDecoded, &kept);
    TextCancelDecode(OnDecoded, &cancelled);
    EXPECT_EQ(WaitingDecodes(), 2u);
    WriteFiles(paths, {{strfile::RawRecord(u"zero"), strfile::RawRecord(u"one")}});
    EXPECT_TRUE(Pump(kept));
    EXPECT_FALSE(cancelled.done);
    EXPECT_EQ(WaitingDecodes(), 0u);

    Chain chain;
    TextDecode(TextEncodeString(0), OnFirstDecodeAgain, &chain);
    EXPECT_TRUE(chain.first.done);
    EXPECT_EQ(chain.second.text, u"one");
    EXPECT_EQ(WaitingDecodes(), 0u);
}

// ---- Polling files that arrive late ------------------------------------------------------------

class TextDownloadTest : public TextFixture
{
protected:
    void TearDown() override
    {
        m_archive.reset();
        TextFixture::TearDown();
    }

    void OpenArchive()
    {
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
    }

    static std::u16string ArchiveName(uint32_t id) { return CTestArchive::Name(id); }
    void PutArchived(uint32_t id, const Bytes& bytes) { m_archive->Put(id, bytes); }

    static void OnDownload(uint32_t fileId) { s_downloads.push_back(fileId); }

    std::unique_ptr<CTestArchive> m_archive;
    static inline std::vector<uint32_t> s_downloads;
};

TEST_F(TextDownloadTest, MissingFilesAreDownloadedOnceAndPolledWithBackOff)
{
    s_downloads.clear();
    OpenArchive();
    TextSetDownloadFunc(OnDownload, 1);
    const std::u16string fast = ArchiveName(0x5101), slow = ArchiveName(0x5102);
    const char16_t* names[] = {fast.c_str(), slow.c_str()};
    TextSetLanguageFiles(0, 2, names);

    DecodeResult early, late;
    TextDecode(TextEncodeString(0), OnDecoded, &early);
    TextDecode(TextEncodeString(1), OnDecoded, &late);
    EXPECT_EQ(s_downloads, (std::vector<uint32_t>{0x5101, 0x5102}));

    // In steps of 10 ms the files are polled when their wait crosses 32, 64, ... 256 ms, then 384,
    // 512 ... The first file appears at 45 ms and is read at 70; the second at 270 and read at
    // 390, not before.
    unsigned waited = 0;
    unsigned earlyAt = 0, lateAt = 0;
    while (waited < 600)
    {
        if (waited == 40)
            PutArchived(0x5101, strfile::File({strfile::RawRecord(u"early")}));
        if (waited == 270)
            PutArchived(0x5102, strfile::File({strfile::RawRecord(u"late")}));
        TextUpdate(10);
        waited += 10;
        if (early.done && !earlyAt)
            earlyAt = waited;
        if (late.done && !lateAt)
            lateAt = waited;
    }
    EXPECT_EQ(earlyAt, 70u);
    EXPECT_EQ(lateAt, 390u);
    EXPECT_EQ(early.text, u"early");
    EXPECT_EQ(late.text, u"late");
    EXPECT_EQ(s_downloads.size(), 2u);
    unsigned pendingFiles = 1;
    TextGetDecodeCounts(nullptr, &pendingFiles);
    EXPECT_EQ(pendingFiles, 0u);
}

} // namespace
