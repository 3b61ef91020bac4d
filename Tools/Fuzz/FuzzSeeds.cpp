// Writes seed inputs for fuzz targets from the test-side writers of Tests/Support, which follow the
// formats' layouts rather than the client's code, each into <folder>/<Target>/:
//   AcctTemplateFuzz    skill and equipment template codes, as UTF-16 text
//   MissionSummaryFuzz  character summary records of versions 3 to 7
//   MissionRecordFuzz   resume records, manifest record files and manifest step bytes
//   SndScriptFuzz       sound-script files (loops, waits, keys, strings)
//   FcProtoFuzz         a file server's byte stream (info, headers, data, keep-alives, the answer
//                       to a clear-queue request), cut into the target's reads
//   ImgAtexFuzz         ATEX and ATTX files with every kind of section and several levels
// Usage: FuzzSeeds <folder>
#include "Base/Compress/Cmp.h"
#include "Tests/Support/AtexWriter.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/Realm/RealmFilePackets.h"
#include "Tests/Support/ScriptAssembler.h"
#include "Tests/Support/SummaryRecordWriter.h"
#include "Tests/Support/TemplateCodeWriter.h"
#include "Tests/Support/TestRng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

std::string s_folder;
unsigned s_written;

void ISave(const char* target, const std::string& name, const Bytes& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(s_folder + "/" + target, error);
    if (SaveFileBytes(s_folder + "/" + target + "/" + name, bytes.data(), bytes.size()))
        ++s_written;
    else
        fprintf(stderr, "cannot write %s/%s/%s\n", s_folder.c_str(), target, name.c_str());
}

Bytes IUtf16(const std::u16string& text)
{
    Bytes out;
    for (char16_t ch : text)
    {
        out.push_back((uint8_t)ch);
        out.push_back((uint8_t)(ch >> 8));
    }
    return out;
}

void ITemplateCodes()
{
    // A skill template of version 0: type 14, version, widths, professions, one attribute, eight
    // skills of 12 bits.
    TemplateCodeBits skill;
    skill.Field(4, 14).Field(4, 0).Field(2, 0).Field(4, 1).Field(4, 0).Field(4, 1).Field(4, 2);
    skill.Field(6, 17).Field(4, 12).Field(4, 4);
    for (uint32_t id : {1u, 2u, 3u, 0u, 330u, 0u, 3435u, 0u})
        skill.Field(12, id);
    ISave("AcctTemplateFuzz", "skill", IUtf16(skill.Text()));
    // The same with a second profession and narrow fields, and an old code without a version.
    TemplateCodeBits narrow;
    narrow.Field(4, 14).Field(4, 0).Field(2, 0).Field(4, 5).Field(4, 1).Field(4, 2).Field(4, 0);
    narrow.Field(4, 3).Field(4, 9).Field(4, 1).Field(4, 0);
    for (unsigned k = 0; k < 8; ++k)
        narrow.Field(8, 10 * k);
    ISave("AcctTemplateFuzz", "skill-secondary", IUtf16(narrow.Text()));
    TemplateCodeBits old;
    old.Field(4, 3).Field(2, 0).Field(4, 1).Field(4, 0).Field(4, 0).Field(4, 0);
    for (unsigned k = 0; k < 8; ++k)
        old.Field(8, 0);
    ISave("AcctTemplateFuzz", "skill-old", IUtf16(old.Text()));
    // Equipment: type 15, version, widths, item count, then per item slot, PvP item, unlock
    // count, colour and the unlocks.
    TemplateCodeBits equip;
    equip.Field(4, 15).Field(4, 0).Field(4, 9).Field(4, 9).Field(3, 3);
    for (uint32_t k = 0; k < 3; ++k)
    {
        equip.Field(3, k).Field(9, 5 + 100 * k).Field(2, k).Field(4, k ? 13 : 0);
        for (uint32_t u = 0; u < k; ++u)
            equip.Field(9, 7 * k + 300 * u);
    }
    ISave("AcctTemplateFuzz", "equip", IUtf16(equip.Text()));
    // A template file: the skill code as text with a line end.
    const std::u16string text = skill.Text() + u"\r\n";
    ISave("AcctTemplateFuzz", "skill-file", Bytes(text.begin(), text.end()));
}

void ISummaryRecords()
{
    for (unsigned version = 3; version <= 7; ++version)
        for (unsigned count : {0u, 2u, 5u})
            ISave("MissionSummaryFuzz", "v" + std::to_string(version) + "-" + std::to_string(count),
                  SummaryRecordWriter::Record(version, 7u << 20 | 0x1234, 0x1 | 0x3 << 4 | 1 << 9 | 1 << 14, count));
}

void IPut32(Bytes& b, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// The mission client's records, laid out from their formats: a selector byte and an age byte,
// then the record.
void IMissionRecords()
{
    for (uint8_t age : {0, 10, 11})
    {
        Bytes r = {0, age, 1};
        IPut32(r, 38024);
        for (uint32_t v : {21u, 4u, 1u})
            IPut32(r, v);
        for (unsigned i = 0; i < 24; ++i)
            r.push_back((uint8_t)(0xA0 + i));
        IPut32(r, 33);
        IPut32(r, 0);
        for (unsigned i = 0; i < 16; ++i)
            r.push_back((uint8_t)i);
        IPut32(r, 13000000);
        IPut32(r, (uint32_t)crc32(0, r.data() + 2, 69));
        ISave("MissionRecordFuzz", "resume-" + std::to_string(age), r);
    }
    // A chunk container of type 4: {time, 877}, the 112-byte mask, the 877 values.
    Bytes m = {1, 0, 'f', 'f', 's', 't', 4};
    IPut32(m, 0);
    IPut32(m, 12);
    IPut32(m, 0x89ABCDEF);
    IPut32(m, 0x01234567);
    IPut32(m, 877);
    IPut32(m, 1);
    IPut32(m, 112);
    for (unsigned i = 0; i < 112; ++i)
        m.push_back((uint8_t)(i * 7));
    IPut32(m, 2);
    IPut32(m, 877 * 4);
    for (uint32_t i = 0; i < 877; ++i)
        IPut32(m, i * i);
    ISave("MissionRecordFuzz", "manifest-record", m);
    ISave("MissionRecordFuzz", "steps", Bytes{2, 0, 2, 0, 10, 0, 0, 0, 0x00, 0xFE, 1, 0, 0xFF, 0x10, 0, 0, 0});
}

Bytes IFileOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void ISoundScripts()
{
    // A counted loop with waits.
    ScriptAssembler loop;
    loop.Push(3).Store(5).Op(3);
    loop.Label("top").Push(250).Op(11);
    loop.Load(5).Push(1).Op(5).Store(5).Jump(8, "top");
    ISave("SndScriptFuzz", "loop", IFileOf(loop.File()));
    // Context and global keys, arithmetic.
    ScriptAssembler keys;
    keys.Push(77).Push(12).Op(44).Push(12).Op(45).Export(0x1000);
    keys.Push(0x1000).Op(47).Push(1).Op(4).Export(0x1001);
    keys.Push(2).Push(1).Push(3).Op(39).Export(0x1002).Push(-4).Push(-2).Op(12).Export(0x1003);
    ISave("SndScriptFuzz", "keys", IFileOf(keys.File()));
    // Strings in the table with code that names them, and a wait of its own.
    ScriptAssembler strings;
    strings.String(u"Sound\\One.wav").String(u"Music\\Two.mp3").String(u"");
    strings.Push(0).Push(1).Op(13).Push(1000).Op(11).Jump(9, "end").Push(5).Label("end").Op(3);
    ISave("SndScriptFuzz", "strings", IFileOf(strings.File()));
}

// A server's packets as the target reads them: each read is a control byte, then control x 8 bytes.
// Control 0x20 (reads of 256 bytes) sets none of the target's other switches.
Bytes IReads(const Bytes& stream)
{
    Bytes input;
    for (size_t at = 0; at < stream.size(); at += 256)
    {
        input.push_back(0x20);
        input.insert(input.end(), stream.begin() + at, stream.begin() + std::min(at + 256, stream.size()));
    }
    return input;
}

void IAppend(Bytes* out, const Bytes& packet)
{
    out->insert(out->end(), packet.begin(), packet.end());
}

// The header and the data packets of one file, its payload cut into packets of `chunk` bytes.
void IAppendFile(Bytes* out, uint8_t sequence, uint32_t fileId, const Bytes& file, bool compress, size_t chunk)
{
    Bytes payload = file;
    if (compress)
    {
        unsigned bytes = 0;
        CmpCompress(payload.data(), &bytes, file.data(), (unsigned)file.size(), nullptr, 0, 0);
        payload.resize(bytes);
    }
    const Bytes header = Realm::FileHeaderBody(fileId, (uint32_t)file.size(), (uint32_t)payload.size(),
                                               Realm::FileChecksum(file, fileId));
    IAppend(out, Realm::FilePacket(sequence, Realm::kFileHeader, header.data(), header.size()));
    for (size_t at = 0; at < payload.size(); at += chunk)
        IAppend(out, Realm::FilePacket(sequence, Realm::kFileData, payload.data() + at,
                                       std::min(chunk, payload.size() - at)));
}

void IFileServerStreams()
{
    const uint8_t seq = Realm::kFileFirstSequence;
    TestRng rng(0xF17E);
    Bytes noise(3000);
    rng.Fill(noise.data(), noise.size());
    Bytes text;
    for (unsigned k = 0; text.size() < 5000; ++k)
        for (char c : "the file server sends this text again and again ")
            if (c)
                text.push_back((uint8_t)c);

    const Bytes info = Realm::FileInfoBody(4101, 4102, 0);
    // The info packet, then a stored file in one data packet and a keep-alive.
    Bytes one;
    IAppend(&one, Realm::FilePacket(seq, Realm::kFileInfo, info.data(), info.size()));
    IAppendFile(&one, seq, 900101, Bytes(noise.begin(), noise.begin() + 100), false, 32768);
    IAppend(&one, Realm::FilePacket(seq, Realm::kFileKeepAlive, nullptr, 0));
    ISave("FcProtoFuzz", "stored", IReads(one));
    // Two files in small data packets, one compressed, the sequence moving on between them.
    Bytes two;
    IAppend(&two, Realm::FilePacket(seq, Realm::kFileInfo, info.data(), info.size()));
    IAppendFile(&two, seq, 900201, noise, false, 700);
    IAppendFile(&two, (uint8_t)(seq + 1), 900301, text, true, 512);
    ISave("FcProtoFuzz", "two-files", IReads(two));
    // A file cut short by the answer to a clear-queue request naming it.
    Bytes cleared;
    IAppend(&cleared, Realm::FilePacket(seq, Realm::kFileInfo, info.data(), info.size()));
    const Bytes header = Realm::FileHeaderBody(900401, 2000, 2000, 0);
    IAppend(&cleared, Realm::FilePacket(seq, Realm::kFileHeader, header.data(), header.size()));
    IAppend(&cleared, Realm::FilePacket(seq, Realm::kFileData, noise.data(), 600));
    Bytes id;
    Realm::FilePut32(&id, 900401);
    IAppend(&cleared, Realm::FilePacket(seq, Realm::kFileClearQueue, id.data(), id.size()));
    ISave("FcProtoFuzz", "cleared", IReads(cleared));
    // A packet longer than a short one, which the client assembles across reads.
    Bytes longPacket;
    IAppend(&longPacket, Realm::FilePacket(seq, Realm::kFileInfo, info.data(), info.size()));
    IAppendFile(&longPacket, seq, 900501, noise, false, 2500);
    ISave("FcProtoFuzz", "long-packet", IReads(longPacket));
}

// Blocks of level k of a w x h image.
unsigned IAtexBlocks(unsigned w, unsigned h, unsigned k)
{
    const unsigned lw = w >> k ? w >> k : 1, lh = h >> k ? h >> k : 1;
    return (lw + 3) / 4 * ((lh + 3) / 4);
}

void IAtexFiles()
{
    TestRng rng(0xA7E8);
    // Every section with runs of 1, 2 to 17 and 18 and each class, then raw words.
    AtexWriter dxt1("ATEX", "DXT1", 80, 4); // 20 blocks
    dxt1.BeginLevel(AtexWriter::TRANSPARENT | AtexWriter::SOLID_COLOR);
    dxt1.Pair(18, 1, false).Pair(2, 0, false);
    dxt1.Bits(24, 0x336699).Pair(1, 1, false).Pair(1, 0, false);
    for (unsigned k = 0; k < 2; ++k)
        dxt1.Raw(rng.Next());
    dxt1.EndLevel();
    // The smaller levels raw.
    for (unsigned level = 1; level < 4; ++level)
    {
        dxt1.BeginLevel(0);
        for (unsigned k = 0; k < 2 * IAtexBlocks(80, 4, level); ++k)
            dxt1.Raw(rng.Next());
        dxt1.EndLevel();
    }
    ISave("ImgAtexFuzz", "dxt1-sections", dxt1.File());

    AtexWriter dxt5("ATEX", "DXT5", 32, 8); // 8 x 2 blocks
    dxt5.BeginLevel(AtexWriter::ALPHA_BYTE | AtexWriter::SOLID_COLOR);
    dxt5.Bits(8, 0x80).Pair(5, 2, true).Pair(2, 1, true).Pair(9, 0, true);
    dxt5.Bits(24, 0xFF8000).Pair(16, 1, false);
    for (unsigned k = 0; k < 2 * 9; ++k)
        dxt5.Raw(rng.Next());
    ISave("ImgAtexFuzz", "dxt5-sections", dxt5.EndLevel().File());

    AtexWriter dxt3("ATEX", "DXT3", 16, 16); // 4 x 4 blocks
    dxt3.BeginLevel(AtexWriter::ALPHA_NIBBLE).Bits(4, 0xA).Pair(1, 2, true).Pair(14, 1, true).Pair(1, 0, true);
    for (unsigned k = 0; k < 2 + 2 * 16; ++k)
        dxt3.Raw(rng.Next());
    ISave("ImgAtexFuzz", "dxt3-sections", dxt3.EndLevel().File());

    // A terrain tile: the border blocks of its four quarters are not stored.
    AtexWriter tile("ATTX", "DXT3", 256, 256);
    tile.BeginLevel(AtexWriter::TERRAIN_BORDERS);
    for (unsigned k = 0; k < 4 * 3136; ++k)
        tile.Raw(rng.Next());
    ISave("ImgAtexFuzz", "attx-borders", tile.EndLevel().File());

    // Formats without a colour half or with luminance, raw.
    for (const char* format : {"DXTA", "DXTL", "DXTN", "DXT2", "DXT4"})
    {
        AtexWriter raw("ATEX", format, 8, 4); // 2 blocks of one half (DXTA) or two
        raw.BeginLevel(0);
        for (unsigned k = 0; k < (std::string(format) == "DXTA" ? 4u : 8u); ++k)
            raw.Raw(rng.Next());
        ISave("ImgAtexFuzz", std::string("raw-") + format, raw.EndLevel().File());
    }
}

// Cinematic scripts: position tokens, a camera turn with look-at and field of view, texts, sounds,
// fades, and group runs (header 1, with group bytes).
void ICinematicScripts()
{
    const std::vector<uint8_t> camera = {
        0,                                                   // no group bytes
        8, 1, 100, 0, 0, 0, 200, 0, 0, 0, 50, 0, 0, 0,       // position token 1
        9, 2, 44, 1, 0, 0, 200, 0, 0, 0,                     // position token 2 on the terrain
        23, 0, 0, 0, 0, 0, 100, 0, 172, 0, 10, 0,            // angle at 0 ms
        23, 0, 232, 3, 0, 0, 200, 0, 0x54, 0xFF, 30, 1,      // angle at 1000 ms, interpolated
        25, 0, 0, 0, 0, 0, 20, 0, 25, 0, 208, 7, 0, 0, 116, 9, // field of view
        30, 0, 0, 0, 0, 0, 1, 0, 30, 0, 232, 3, 0, 0, 2, 1,  // look-at from token 1 to 2
        33, 1, 0, 0, 0, 0, 1, 24, 1, 0, 0, 0, 0, 0,          // track 1: a character, the game camera
        27, 1, 100, 0, 0, 0, 1, 0, 0, 0,                     // height offset of token 1
    };
    ISave("CinematicScriptFuzz", "camera", camera);
    const std::vector<uint8_t> actions = {
        1,                                                          // group bytes
        90, 5, 0, 0, 0, 0, 0, 3,                                    // run group 5, three levels
        10, 5, 0, 10, 0, 0, 0, 0xE8, 3,                             // fades in group 5
        12, 5, 0, 20, 0, 0, 0, 0xF4, 1, 3,
        34, 6, 0, 0, 0, 0, 0, 'H', 0, 'i', 0, 0, 0, 4,              // a text
        41, 6, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0, 0, 'B', 0, 0, 0, // speech of token 1
        13, 6, 0, 0, 0, 0, 0, 2, 50, 44, 1,                         // a volume fade
        15, 6, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x45, 0x23, 0, 0, 80,     // a sound at token 1
        51, 6, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0,               // an animation
        86, 6, 0, 0, 0, 0, 0, 50, 20, 5,                            // post-processing
        90, 5, 0, 0, 0, 0, 0, 1,                                    // group 5 again
    };
    ISave("CinematicScriptFuzz", "actions", actions);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: FuzzSeeds <folder>\n");
        return 2;
    }
    s_folder = argv[1];
    ITemplateCodes();
    ISummaryRecords();
    IMissionRecords();
    ISoundScripts();
    IFileServerStreams();
    IAtexFiles();
    ICinematicScripts();
    printf("%u seed files\n", s_written);
    return s_written ? 0 : 1;
}
