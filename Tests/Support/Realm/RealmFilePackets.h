// The file-server packets a server sends, as bytes, written from the packet format with no code
// of the client's: every packet is {sequence byte, type byte, u16 length with the header, body},
// fields little-endian. Header-only: the test file server sends them, and the fuzz seed writer
// writes them as a server's byte stream.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Realm
{

enum FilePacketType : uint8_t
{
    kFileHello = 0,
    kFileInfo = 2,
    kFileRequest = 3,
    kFileHeader = 5,
    kFileData = 6,
    kFileAck = 7,
    kFileKeepAlive = 8,
    kFileClearQueue = 15,
    kFileWindow = 16,
};

// The sequence byte of a client's first packets, which the server echoes.
constexpr uint8_t kFileFirstSequence = 0xF1;

inline void FilePut32(std::vector<uint8_t>* out, uint32_t v)
{
    for (unsigned b = 0; b < 4; ++b)
        out->push_back((uint8_t)(v >> (8 * b)));
}

// One packet; `length` replaces the length field when not negative (a hostile server's lie).
inline std::vector<uint8_t> FilePacket(uint8_t sequence, uint8_t type, const uint8_t* body, size_t bytes,
                                       int length = -1)
{
    const uint16_t field = (uint16_t)(length < 0 ? 4 + bytes : (size_t)length);
    std::vector<uint8_t> packet = {sequence, type, (uint8_t)field, (uint8_t)(field >> 8)};
    if (bytes)
        packet.insert(packet.end(), body, body + bytes);
    return packet;
}

// The info packet's body: the third id, the dependency table's id, the program's id, 16 zeros.
inline std::vector<uint8_t> FileInfoBody(uint32_t programFileId, uint32_t dependFileId, uint32_t thirdId)
{
    std::vector<uint8_t> body;
    FilePut32(&body, thirdId);
    FilePut32(&body, dependFileId);
    FilePut32(&body, programFileId);
    for (unsigned i = 0; i < 4; ++i)
        FilePut32(&body, 0);
    return body;
}

// A file header's body: file id, uncompressed size, compressed size, checksum.
inline std::vector<uint8_t> FileHeaderBody(uint32_t fileId, uint32_t size, uint32_t compressedSize, uint32_t checksum)
{
    std::vector<uint8_t> body;
    FilePut32(&body, fileId);
    FilePut32(&body, size);
    FilePut32(&body, compressedSize);
    FilePut32(&body, checksum);
    return body;
}

// zlib's CRC-32 of the bytes continued over the file id's four little-endian bytes.
inline uint32_t FileChecksum(const std::vector<uint8_t>& bytes, uint32_t fileId)
{
    const uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16), (uint8_t)(fileId >> 24)};
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, bytes.data(), (uInt)bytes.size());
    crc = crc32(crc, id, 4);
    return (uint32_t)crc;
}

} // namespace Realm
