/*
 * Builds images byte by byte and compares them with what the Riff calls accept, return and save.
 * An image is a four-byte signature, one type byte and then chunks, each made of an id, a byte
 * count and the data. Chunk data is read between a lock and an unlock and written between a begin
 * and an end call, and small helpers wrap both pairs for the tests. Saved images are compared
 * whole, so the order of the chunks counts as much as their content.
 */
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

namespace
{

// Hand-assembled images: "ffst", the type, then {id, bytes, data} chunks.
std::string Header(uint8_t type)
{
    // The type is appended as one raw byte, not as a digit, so Header(4) is five bytes long and
    // ends in 0x04.
    return std::string("ffst", 4) + (char)type;
}

// A declared size of ~0u stands for the real size of the data. Another value goes into the chunk
// header unchanged, so Chunk(9, "nine", 50) promises 50 bytes and supplies 4.
std::string Chunk(uint32_t id, const std::string& data, uint32_t declared = ~0u)
{
    std::string out(8, 0);
    TaPut32(&out, 0, id);
    TaPut32(&out, 4, declared == ~0u ? (uint32_t)data.size() : declared);
    return out + data;
}

// Copies the bytes into a string before the unlock, so the locked pointer is not used after it.
// When the lock gives null, the marker text is returned and no unlock follows.
std::string Chunk(HRiff riff, uint32_t id)
{
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return "<none>";
    std::string out((const char*)data, bytes);
    RiffChunkUnlock(riff, id);
    return out;
}

std::string Save(HRiff riff)
{
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    return std::string((const char*)out.Ptr(), out.Count());
}

// Writes into the array that the begin call hands out. That array has to start empty even for an
// id that already holds data, or a second Fill would append to the old bytes.
void Fill(HRiff riff, uint32_t id, const std::string& data)
{
    TArray<uint8_t>* array = RiffChunkBeginWrite(riff, id);
    for (char c : data)
        array->Add((uint8_t)c);
    RiffChunkEndWrite(riff, id);
}

} // namespace

TEST(Riff, GetTypeChecksLengthSignatureAndType)
{
    struct Case
    {
        std::string image;
        unsigned type;
    };
    // Zero is both the invalid type and the answer for a refused image. The failing cases each
    // break one rule: type 9 is out of range, the cut header is four bytes long instead of five,
    // and "fxst" spoils the signature. Bytes after the header, such as "xyz", do not matter.
    const Case cases[] = {{Header(4), 4},  {Header(8) + "xyz", 8},
                          {Header(9), 0},  {Header(4).substr(0, 4), 0},
                          {"fxst\x02", 0}, {Header(0), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RiffGetType(c.image.data(), (unsigned)c.image.size()), c.type) << c.image;
}

TEST(Riff, OpensChunksAndSavesThemBack)
{
    struct Case
    {
        const char* name;
        std::string image;
        std::string saved; // what RiffSave gives back
        std::string chunk7, chunk9;
    };
    const Case cases[] = {
        {"header only", Header(2), Header(2), "<none>", "<none>"},
        {"two chunks", Header(2) + Chunk(7, "seven") + Chunk(9, "nine"),
         Header(2) + Chunk(7, "seven") + Chunk(9, "nine"), "seven", "nine"},
        {"later duplicate wins", Header(3) + Chunk(7, "old data") + Chunk(9, "n") + Chunk(7, "new"),
         Header(3) + Chunk(7, "new") + Chunk(9, "n"), "new", "n"},
        {"truncated chunk ends the walk", Header(2) + Chunk(7, "seven") + Chunk(9, "nine", 50),
         Header(2) + Chunk(7, "seven"), "seven", "<none>"},
        {"short trailing header", Header(2) + Chunk(7, "seven") + "abc",
         Header(2) + Chunk(7, "seven"), "seven", "<none>"},
        {"empty chunk dropped", Header(2) + Chunk(9, "") + Chunk(7, "x"), Header(2) + Chunk(7, "x"),
         "x", "<none>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both ways of opening must give the same results. The image belongs to the case table and
        // so outlives the handle, which matters when the data is not copied.
        for (const unsigned flags : {0u, (unsigned)RIFF_OPEN_NO_COPY})
        {
            HRiff riff = RiffOpen(flags, (unsigned)c.image.size(), c.image.data());
            EXPECT_EQ(Chunk(riff, 7), c.chunk7);
            EXPECT_EQ(Chunk(riff, 9), c.chunk9);
            EXPECT_EQ(Save(riff), c.saved);
            HandleClose(riff);
        }
    }
}

TEST(Riff, LogsDiscardedEmptyChunks)
{
    // The queue exists before the image is opened and is read after the handle is closed, so it
    // catches the message whichever call logs it.
    LogQueue* log = LogQueueCreate(0);
    const std::string image = Header(2) + Chunk(0x1234, "");
    HRiff riff = RiffOpen(0, (unsigned)image.size(), image.data());
    // Starts at 5 so that the zero expected below proves the failed lock wrote the count.
    unsigned bytes = 5;
    EXPECT_EQ(RiffChunkLock(riff, 0x1234, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    HandleClose(riff);
    EXPECT_TRUE(TaLogged(TaLogLines(log), "Riff: Discarding zero byte chunk 4660"));
    LogQueueDestroy(log);
}

TEST(Riff, WritesReplaceAndAppendChunksInOrder)
{
    HRiff riff = RiffCreate(7);
    Fill(riff, 1, "one");
    Fill(riff, 2, "two");
    Fill(riff, 3, ""); // kept but never saved
    // Rewriting chunk 1 keeps its place ahead of chunk 2, so the save gives 1, 2 and not 2, 1.
    Fill(riff, 1, "uno!");
    EXPECT_EQ(Save(riff), Header(7) + Chunk(1, "uno!") + Chunk(2, "two"));
    const std::string saved = Save(riff);
    HandleClose(riff);

    // Append mode keeps the chunks of the image and puts new ids after them. An id that is already
    // there may not be written again, which the assertion on chunk 1 checks.
    HRiff append = RiffOpen(RIFF_CREATE_APPEND, (unsigned)saved.size(), saved.data());
    Fill(append, 5, "five");
    EXPECT_EQ(Save(append), Header(7) + Chunk(1, "uno!") + Chunk(2, "two") + Chunk(5, "five"));
    EXPECT_ASSERT(RiffChunkBeginWrite(append, 1), "!(riff->flags & RIFF_CREATE_APPEND)");
    HandleClose(append);
}

TEST(Riff, MisuseIsAnAssertion)
{
    // Five bytes long, so the length is right and the signature alone is wrong. RiffGetType
    // answers 0 for such an image, but RiffOpen asserts.
    const std::string bad = "fxst\x02";
    EXPECT_ASSERT(RiffOpen(0, (unsigned)bad.size(), bad.data()),
                  "hdr->signature == RIFF_SIGNATURE");
    const std::string type = Header(9);
    EXPECT_ASSERT(RiffOpen(0, (unsigned)type.size(), type.data()), "hdr->type < RIFF_TYPES");
    EXPECT_ASSERT(RiffCreate(0), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    const std::string image = Header(2) + Chunk(7, "seven");
    // Flags of 0 allow neither writing nor appending. Chunk 7 does exist, so the unlock below
    // fails for want of a lock and not for want of a chunk.
    HRiff riff = RiffOpen(0, (unsigned)image.size(), image.data());
    EXPECT_ASSERT(RiffChunkUnlock(riff, 7), "chunk->readLock");
    EXPECT_ASSERT(RiffChunkBeginWrite(riff, 7),
                  "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    HandleClose(riff);
}
