/*
 * Builds archive images in memory and parses them back without calling the engine. A TaWriter
 * gathers entries and directory records while data is appended; WriteMft then stores the directory
 * and the MFT, and SetHeader has to follow to make the header point at that MFT. TaRead goes the
 * same way from the header to the MFT, the directory and the stream chains, and stops at the first
 * check that fails. The remaining helpers run real archives through the File API and collect log
 * messages.
 */
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Endian.h"
#include "Tests/Support/TestRng.h"

#include <zlib.h>

uint32_t TaCrc(const std::string& bytes)
{
    return (uint32_t)crc32(0, (const Bytef*)bytes.data(), (uInt)bytes.size());
}

namespace
{

// Neither overload checks bounds: the image must already be long enough for the whole value at
// `at`.
uint8_t* IAt(std::string* image, size_t at)
{
    return (uint8_t*)image->data() + at;
}
const uint8_t* IAt(const std::string& image, size_t at)
{
    return (const uint8_t*)image.data() + at;
}

} // namespace

void TaPut16(std::string* image, size_t at, uint16_t value)
{
    LeStore16(IAt(image, at), value);
}
void TaPut32(std::string* image, size_t at, uint32_t value)
{
    LeStore32(IAt(image, at), value);
}
void TaPut64(std::string* image, size_t at, uint64_t value)
{
    LeStore64(IAt(image, at), value);
}
uint16_t TaGet16(const std::string& image, size_t at)
{
    return LeLoad16(IAt(image, at));
}
uint32_t TaGet32(const std::string& image, size_t at)
{
    return LeLoad32(IAt(image, at));
}
uint64_t TaGet64(const std::string& image, size_t at)
{
    return LeLoad64(IAt(image, at));
}

std::string TaPattern(size_t bytes, uint32_t seed, bool compressible)
{
    std::string data(bytes, 0);
    // The multiplier is odd, so different seeds stay different after the 32-bit wrap.
    TestRng rng(seed * 2654435761u + 0x9E3779B9u);
    for (size_t i = 0; i < bytes; ++i)
    {
        const uint32_t x = rng.Next();
        // In each group of 64 bytes, 48 repeat one letter and 16 are random among a to d. With
        // seed 1 the first group repeats 'b', the second 'c'.
        if (compressible)
            data[i] = (i % 64 < 48) ? (char)('a' + (i / 64 + seed) % 7) : (char)('a' + x % 4);
        else
            data[i] = (char)x;
    }
    return data;
}

namespace
{

// One entry fills 24 bytes: offset 8, size 4, extraBytes 2, flags 1, stream 1, nextStream 4, crc
// 4. IGetEntry has to mirror any change made here.
void IPutEntry(std::string* image, size_t at, const TaEntry& entry)
{
    TaPut64(image, at, entry.offset);
    TaPut32(image, at + 8, entry.size);
    TaPut16(image, at + 12, entry.extraBytes);
    (*image)[at + 14] = (char)entry.flags;
    (*image)[at + 15] = (char)entry.stream;
    TaPut32(image, at + 16, entry.nextStream);
    TaPut32(image, at + 20, entry.crc);
}

TaEntry IGetEntry(const std::string& image, size_t at)
{
    TaEntry entry;
    entry.offset = TaGet64(image, at);
    entry.size = TaGet32(image, at + 8);
    entry.extraBytes = TaGet16(image, at + 12);
    entry.flags = (uint8_t)image[at + 14];
    entry.stream = (uint8_t)image[at + 15];
    entry.nextStream = TaGet32(image, at + 16);
    entry.crc = TaGet32(image, at + 20);
    return entry;
}

} // namespace

// The first 16 entries are reserved, so files start at index 16. Entry 1 describes the 32-byte
// header, 2 the directory and 3 the MFT itself; the place of entry 0 is taken by the MFT
// descriptor.
TaWriter::TaWriter(uint32_t blockSize_) : blockSize(blockSize_)
{
    image.assign(32, 0);
    entries.resize(16);
    for (unsigned i = 1; i <= 3; ++i)
        entries[i].flags = 3;
    entries[1].size = 32;
    // Gives a header with a matching CRC but no MFT; TaRead refuses the image until WriteMft and
    // another SetHeader have run.
    SetHeader(0, 0);
}

uint64_t TaWriter::Append(const std::string& bytes)
{
    // Rounds the end up to a block: with 32 bytes and 512-byte blocks the data goes to 512 and
    // zeros fill 32 to 511. The tail stays unpadded until the next call.
    const size_t aligned = (image.size() + blockSize - 1) / blockSize * blockSize;
    image.resize(aligned, 0);
    image += bytes;
    return aligned;
}

// Needs at least one stream for the returned index to name an entry. Several ids share one chain
// by getting directory records with the same head.
uint32_t TaWriter::AddFile(const std::vector<uint32_t>& ids,
                           const std::vector<std::pair<unsigned, std::string>>& streams)
{
    const uint32_t head = (uint32_t)entries.size();
    for (size_t i = 0; i < streams.size(); ++i)
    {
        TaEntry entry;
        const std::string& data = streams[i].second;
        entry.offset = data.empty() ? 0 : Append(data);
        entry.size = (uint32_t)data.size();
        entry.flags = i == 0 ? 3 : 1;
        entry.stream = (uint8_t)streams[i].first;
        // The entry is not pushed yet, so its own index is entries.size() and its successor's is
        // one more. Two streams added first give entry 16 pointing to 17, and 17 pointing to 0,
        // the end.
        entry.nextStream = i + 1 < streams.size() ? (uint32_t)entries.size() + 1 : 0;
        entry.crc = data.empty() ? 0 : TaCrc(data);
        entries.push_back(entry);
    }
    for (uint32_t id : ids)
        directory.push_back({id, head});
    return head;
}

// The directory goes first because its offset and CRC belong in entry 2 of the MFT. Earlier copies
// stay in the image, and the header is left alone.
uint64_t TaWriter::WriteMft(uint32_t generation)
{
    std::string dir(directory.size() * 8, 0);
    for (size_t i = 0; i < directory.size(); ++i)
    {
        TaPut32(&dir, i * 8, directory[i].first);
        TaPut32(&dir, i * 8 + 4, directory[i].second);
    }
    entries[2] = TaEntry{};
    entries[2].flags = 3;
    if (!dir.empty())
    {
        entries[2].offset = Append(dir);
        entries[2].size = (uint32_t)dir.size();
        entries[2].crc = TaCrc(dir);
    }
    const uint32_t count = (uint32_t)entries.size();
    std::string mft(count * 24, 0);
    TaPut32(&mft, 0, TA_MFT_SIGNATURE);
    TaPut32(&mft, 4, generation);
    TaPut32(&mft, 12, count);
    // The MFT records its own place, so the offset is worked out before the copy exists. It must
    // match what Append computes below, so nothing may be appended in between.
    const size_t at = (image.size() + blockSize - 1) / blockSize * blockSize;
    entries[3] = TaEntry{};
    entries[3].flags = 3;
    entries[3].offset = at;
    entries[3].size = count * 24;
    for (uint32_t i = 1; i < count; ++i)
        IPutEntry(&mft, i * 24, entries[i]);
    // Bytes 72 to 95 are entry 3, which holds this CRC and therefore cannot be covered by it. The
    // entry is stored again once the CRC is known.
    const std::string covered = mft.substr(0, 72) + mft.substr(96);
    entries[3].crc = TaCrc(covered);
    IPutEntry(&mft, 3 * 24, entries[3]);
    Append(mft);
    return at;
}

void TaWriter::SetHeader(uint64_t mftOffset, uint32_t mftBytes, uint32_t flags, bool crcOk)
{
    image[0] = 0x33;
    image[1] = 'T';
    image[2] = 'S';
    image[3] = 0x1A;
    TaPut32(&image, 4, 32);
    TaPut32(&image, 8, blockSize);
    // Covers just the first 12 bytes, which must be set before this. The MFT's place and the flags
    // can change without touching the CRC; crcOk false flips its lowest bit.
    TaPut32(&image, 12, TaCrc(image.substr(0, 12)) ^ (crcOk ? 0 : 1));
    TaPut64(&image, 16, mftOffset);
    TaPut32(&image, 24, mftBytes);
    TaPut32(&image, 28, flags);
}

TaContents TaRead(const std::string& image)
{
    TaContents out;
    // Returns what was parsed so far with `ok` still false, so a test can look at the fields read
    // before the failing check.
    auto fail = [&](const char* why)
    {
        out.error = why;
        return out;
    };
    if (image.size() < 32)
        return fail("short");
    if ((uint8_t)image[0] != 0x33 || image[1] != 'T' || image[2] != 'S' || image[3] != 0x1A)
        return fail("signature");
    if (TaGet32(image, 12) != TaCrc(image.substr(0, 12)))
        return fail("header crc");
    out.blockSize = TaGet32(image, 8);
    out.flags = TaGet32(image, 28);
    const uint64_t mftOffset = TaGet64(image, 16);
    const uint32_t mftBytes = TaGet32(image, 24);
    // The MFT must consist of whole 24-byte entries and hold at least the 16 reserved ones, 384
    // bytes.
    if (mftOffset + mftBytes > image.size() || mftBytes % 24 || mftBytes < 16 * 24)
        return fail("mft bounds");
    const std::string mft = image.substr(mftOffset, mftBytes);
    if (TaGet32(mft, 0) != TA_MFT_SIGNATURE || TaGet32(mft, 12) != mftBytes / 24)
        return fail("descriptor");
    out.generation = TaGet32(mft, 4);
    for (uint32_t i = 0; i < mftBytes / 24; ++i)
        out.entries.push_back(IGetEntry(mft, i * 24));
    if (TaCrc(mft.substr(0, 72) + mft.substr(96)) != out.entries[3].crc)
        return fail("mft crc");
    const TaEntry& dirEntry = out.entries[2];
    const std::string dir = image.substr(dirEntry.offset, dirEntry.size);
    if (dirEntry.size && TaCrc(dir) != dirEntry.crc)
        return fail("directory crc");
    // Records are 8 bytes, the id and then its head entry. Id 0 marks a free slot.
    for (size_t i = 0; i + 8 <= dir.size(); i += 8)
        if (TaGet32(dir, i))
            out.ids[TaGet32(dir, i)] = TaGet32(dir, i + 4);
    for (const auto& [id, head] : out.ids)
    {
        // Linked ids name the same head, whose streams are collected once.
        if (out.files.count(head))
            continue;
        std::vector<TaStream>& streams = out.files[head];
        for (uint32_t index = head; index; index = out.entries.at(index).nextStream)
        {
            const TaEntry& entry = out.entries.at(index);
            TaStream s{entry.stream, image.substr(entry.offset, entry.size), entry.extraBytes};
            if ((entry.size ? TaCrc(s.stored) : 0) != entry.crc)
                return fail("stream crc");
            streams.push_back(s);
            // A stream number is one byte, so a chain of distinct streams has at most 256 entries.
            // A longer one repeats itself, and this ends the walk if it runs in a circle.
            if (streams.size() > 256)
                return fail("chain");
        }
    }
    out.ok = true;
    return out;
}

#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/TestSupport.h"

HArchive TaOpen(const std::string& nativePath, unsigned flags, unsigned* error)
{
    return FileOpenArchive(ProgramPathOf(nativePath).c_str(), flags, error, nullptr);
}

// The file layer may still hold the file after HandleClose returns. Waiting lets the test reopen
// or change it next; running out of time fails the test but does not stop it.
void TaClose(HArchive archive, const std::string& nativePath)
{
    HandleClose(archive);
    const std::u16string path = ProgramPathOf(nativePath);
    EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(path.c_str()); }, 10000));
}

// A missing stream and an empty one both give an empty string; only `found` tells them apart.
std::string TaReadStream(HArchive archive, uint32_t fileId, unsigned stream, bool* found)
{
    HFile file = FileOpenArchiveId(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    if (found)
        *found = (bool)file;
    if (!file)
        return std::string();
    unsigned bytes = 0;
    void* data = FileLockData(file, &bytes);
    // Copied before the unlock and close below, after which the buffer must not be used.
    std::string out((const char*)data, bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return out;
}

std::vector<std::string> TaLogLines(LogQueue* reader)
{
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t* text = LogQueueRead(reader, &severity))
    {
        std::string line;
        // Each UTF-16 unit from 128 up becomes one '?', so a surrogate pair gives two. The
        // severity is dropped.
        for (; *text; ++text)
            line += *text < 128 ? (char)*text : '?';
        lines.push_back(line);
    }
    return lines;
}

// A case-sensitive search for part of a line; text split over two messages is not found.
bool TaLogged(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
