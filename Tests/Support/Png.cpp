/*
 * Encodes pixel buffers as 8-bit PNG files, decodes such files back, and builds or compares images
 * in memory. The public readers and writers are thin wrappers over one shared encoder and one
 * shared decoder, which work on bytes with a channel count of 3 or 4. Decoding gathers the
 * compressed data, inflates it and undoes the row filters from top to bottom; the wrappers then
 * convert the rows to the channel count the caller wants.
 */
#include "Tests/Support/Png.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <zlib.h>

namespace
{
// Most significant byte first, as PNG stores its integers: 258 becomes 00 00 01 02.
void IPut32(std::string* out, uint32_t v)
{
    const char bytes[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    out->append(bytes, 4);
}

// The length counts only the data, while the CRC covers type and data, so both are joined in one
// buffer first. An empty chunk still takes 12 bytes.
void IChunk(std::string* out, const char* type, const std::string& data)
{
    IPut32(out, (uint32_t)data.size());
    std::string body(type, 4);
    body += data;
    out->append(body);
    IPut32(out, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
}

uint32_t IGet32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};


bool IPngWrite(const std::string& path, unsigned width, unsigned height, unsigned channels, const uint8_t* pixels)
{
    std::string raw;
    for (unsigned y = 0; y < height; ++y)
    {
        // Each row starts with its filter type; 0 means the bytes are stored unchanged, so the
        // encoder needs no prediction.
        raw.push_back(0);
        raw.append((const char*)pixels + (size_t)y * width * channels, (size_t)width * channels);
    }
    // compress2 takes the buffer's capacity here and replaces it with the size used, hence the
    // later shrink.
    uLongf packedSize = compressBound((uLong)raw.size());
    std::string packed(packedSize, '\0');
    if (compress2((Bytef*)packed.data(), &packedSize, (const Bytef*)raw.data(), (uLong)raw.size(), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string out((const char*)kSignature, 8);
    std::string header;
    IPut32(&header, width);
    IPut32(&header, height);
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end.
    header += std::string(channels == 4 ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5);
    IChunk(&out, "IHDR", header);
    IChunk(&out, "IDAT", packed);
    IChunk(&out, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), (std::streamsize)out.size());
    return (bool)file;
}

// The rows of an 8-bit RGB or RGBA file, `channels` bytes per pixel.
bool IPngRead(const std::string& path, unsigned* width, unsigned* height, unsigned* channelsOut,
              std::vector<uint8_t>* rowsOut)
{
    std::ifstream file(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const uint8_t* p = (const uint8_t*)data.data();
    if (data.size() < 8 || memcmp(p, kSignature, 8) != 0)
        return false;
    size_t at = 8;
    unsigned channels = 0;
    // PNG may split one zlib stream over several IDAT chunks at any byte, so their payloads are
    // joined before inflating.
    std::string packed;
    while (at + 12 <= data.size())
    {
        const uint32_t length = IGet32(p + at);
        const std::string type(data.data() + at + 4, 4);
        if (at + 12 + length > data.size())
            return false;
        const uint8_t* body = p + at + 8;
        if (type == "IHDR")
        {
            *width = IGet32(body);
            *height = IGet32(body + 4);
            // Accepts only 8 bits per channel, colour type 2 (RGB) or 6 (RGBA), without
            // interlacing.
            if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[12] != 0)
                return false;
            channels = body[9] == 2 ? 3 : 4;
        }
        else if (type == "IDAT")
            packed.append((const char*)body, length);
        else if (type == "IEND")
            break;
        at += 12 + length;
    }
    if (!channels)
        return false;
    const size_t stride = (size_t)*width * channels;
    // One extra byte per row holds the filter type: a 2 by 2 RGB image has stride 6 and needs
    // exactly 14 bytes.
    std::string raw((stride + 1) * *height, '\0');
    uLongf rawSize = (uLongf)raw.size();
    if (uncompress((Bytef*)raw.data(), &rawSize, (const Bytef*)packed.data(), (uLong)packed.size()) != Z_OK ||
        rawSize != raw.size())
        return false;

    std::vector<uint8_t>& rows = *rowsOut;
    rows.assign(stride * *height, 0);
    for (unsigned y = 0; y < *height; ++y)
    {
        const uint8_t filter = (uint8_t)raw[y * (stride + 1)];
        const uint8_t* in = (const uint8_t*)raw.data() + y * (stride + 1) + 1;
        uint8_t* out = rows.data() + y * stride;
        const uint8_t* up = y ? out - stride : nullptr;
        for (size_t x = 0; x < stride; ++x)
        {
            // Neighbours come from the decoded output, not the filtered input: a is left, b above,
            // c above left. Those outside the image count as 0.
            const int a = x >= channels ? out[x - channels] : 0;
            const int b = up ? up[x] : 0;
            const int c = (up && x >= channels) ? up[x - channels] : 0;
            int predicted = 0;
            switch (filter)
            {
                case 0: predicted = 0; break;
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4:
                {
                    // Paeth picks the neighbour nearest to a + b - c, with ties going to a, then
                    // b. For a = 10, b = 20, c = 12 the distances are 8, 2 and 6, so b is used.
                    const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
                    predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return false;
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            out[x] = (uint8_t)(in[x] + predicted);
        }
    }
    *channelsOut = channels;
    return true;
}
} // namespace

bool PngWrite(const std::string& path, const RgbImage& image)
{
    return IPngWrite(path, image.width, image.height, 3, image.rgb.data());
}

bool PngWriteRgba(const std::string& path, const RgbaImage& image)
{
    return IPngWrite(path, image.width, image.height, 4, image.rgba.data());
}

// Alpha in an RGBA file is dropped, not blended.
bool PngRead(const std::string& path, RgbImage* image)
{
    unsigned channels;
    std::vector<uint8_t> rows;
    if (!IPngRead(path, &image->width, &image->height, &channels, &rows))
        return false;
    image->rgb.resize((size_t)image->width * image->height * 3);
    for (size_t i = 0, n = (size_t)image->width * image->height; i < n; ++i)
        memcpy(&image->rgb[i * 3], &rows[i * channels], 3);
    return true;
}

bool PngReadRgba(const std::string& path, RgbaImage* image)
{
    unsigned channels;
    std::vector<uint8_t> rows;
    if (!IPngRead(path, &image->width, &image->height, &channels, &rows))
        return false;
    image->rgba.resize((size_t)image->width * image->height * 4);
    for (size_t i = 0, n = (size_t)image->width * image->height; i < n; ++i)
    {
        memcpy(&image->rgba[i * 4], &rows[i * channels], 3);
        // RGB files have no alpha, so their pixels become opaque.
        image->rgba[i * 4 + 3] = channels == 4 ? rows[i * channels + 3] : 255;
    }
    return true;
}

// Takes the bytes from red down to blue and ignores alpha: 0xFFD8C090 gives D8, C0, 90.
RgbImage ImageFromArgb(unsigned width, unsigned height, const uint32_t* pixels)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.reserve((size_t)width * height * 3);
    for (size_t i = 0; i < (size_t)width * height; ++i)
        for (int shift : {16, 8, 0})
            image.rgb.push_back((uint8_t)(pixels[i] >> shift));
    return image;
}

// A pixel counts once, when its largest channel difference exceeds the tolerance; a difference
// equal to it passes. Images of different size return one more than a's pixel count, a value no
// real comparison can reach: 9 for a 4 by 2 image.
size_t ImageCountDiffering(const RgbImage& a, const RgbImage& b, unsigned tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return (size_t)a.width * a.height + 1;
    size_t count = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
    {
        unsigned worst = 0;
        for (int k = 0; k < 3; ++k)
        {
            const unsigned d = (unsigned)abs((int)a.rgb[i + k] - (int)b.rgb[i + k]);
            worst = d > worst ? d : worst;
        }
        count += worst > tolerance;
    }
    return count;
}
