// Test-side archive writer, reader and corrupter, written from the file format alone (CRCs from
// zlib), so that the engine is checked against an independent idea of the layout.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct LogQueue;

constexpr uint32_t TA_MFT_SIGNATURE = 0x1A74664D;

uint32_t TaCrc(const std::string& bytes);
void TaPut16(std::string* image, size_t at, uint16_t value);
void TaPut32(std::string* image, size_t at, uint32_t value);
void TaPut64(std::string* image, size_t at, uint64_t value);
uint16_t TaGet16(const std::string& image, size_t at);
uint32_t TaGet32(const std::string& image, size_t at);
uint64_t TaGet64(const std::string& image, size_t at);

// Deterministic bytes for tests (xorshift); `compressible` repeats short runs of a small alphabet.
std::string TaPattern(size_t bytes, uint32_t seed, bool compressible = false);

// A test with a folder of its own (m_path: the archive in it) and a reader of the log; the I/O
// engine is shut down at its end.
class TaTest : public ::testing::Test
{
protected:
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override
    {
        LogQueueDestroy(m_log);
        ExeIoShutdown();
    }

    TempDir m_dir;
    std::string m_path = m_dir.File("Vy.dat");
    LogQueue* m_log = nullptr;
};

struct TaEntry
{
    uint64_t offset = 0;
    uint32_t size = 0;
    uint16_t extraBytes = 0;
    uint8_t flags = 0;
    uint8_t stream = 0;
    uint32_t nextStream = 0;
    uint32_t crc = 0;
};

// Builds an archive image: header block, data extents, directories and MFT copies appended in
// the order asked, each block-aligned.
class TaWriter
{
public:
    explicit TaWriter(uint32_t blockSize = 512);

    uint64_t Append(const std::string& bytes);
    // A file of the given streams (the first heads the chain) named by every id; its head index.
    uint32_t AddFile(const std::vector<uint32_t>& ids,
                     const std::vector<std::pair<unsigned, std::string>>& streams);
    // Writes the directory and an MFT copy of the current entries; the MFT's offset.
    uint64_t WriteMft(uint32_t generation);
    // Header pointing at an MFT; crcOk false stores a wrong header CRC.
    void SetHeader(uint64_t mftOffset, uint32_t mftBytes, uint32_t flags = 0, bool crcOk = true);
    uint32_t MftBytes() const { return (uint32_t)(entries.size() * 24); }

    uint32_t blockSize;
    std::string image;
    std::vector<TaEntry> entries;
    std::vector<std::pair<uint32_t, uint32_t>> directory; // (file id, entry index)
};

// What a test reads out of an archive image with its own parser.
struct TaStream
{
    unsigned stream;
    std::string stored;
    uint16_t extraBytes;
};
struct TaContents
{
    bool ok = false; // header, MFT and directory parsed and every CRC matched
    std::string error;
    uint32_t blockSize = 0;
    uint32_t flags = 0;
    uint32_t generation = 0;
    std::vector<TaEntry> entries;
    std::map<uint32_t, uint32_t> ids;                // file id -> head entry
    std::map<uint32_t, std::vector<TaStream>> files; // head entry -> streams in chain order
};
TaContents TaRead(const std::string& image);

// Sessions over the File API.

// Opens an archive (flags of FileFlags.h); null on failure with *error.
HArchive TaOpen(const std::string& nativePath, unsigned flags, unsigned* error = nullptr);
// Closes the handle and waits until the file layer has closed the file.
void TaClose(HArchive archive, const std::string& nativePath);
// A stream's contents through the File API; found is false when it does not open.
std::string TaReadStream(HArchive archive, uint32_t fileId, unsigned stream, bool* found = nullptr);
// Every message logged since the reader was created, as UTF-8-ish ASCII.
std::vector<std::string> TaLogLines(LogQueue* reader);
bool TaLogged(const std::vector<std::string>& lines, const std::string& text);
