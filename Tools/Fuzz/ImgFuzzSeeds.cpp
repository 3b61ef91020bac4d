// Writes seed files for the image reader fuzz targets: small images of every format each writer
// stores, into <folder>/img<Target>/ (imgAtex, imgDds, ...).
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/TestRng.h"

#include <cstdio>
#include <string>

namespace
{

struct IFuzzWriter
{
    // Picks the folder, while name starts the file name: the BMP writers share imgBmp, and "bmp"
    // and "rle" keep their P8 files apart.
    const char* target;
    const char* name;
    ImgWriteProc write;
    // Ends with GR_FORMATS, the only thing that stops the loop in main, so at most seven formats
    // fit.
    unsigned formats[8];
};

const IFuzzWriter s_writers[] = {
    {"Atex", "atex", ImgAtexWrite, {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMATS}},
    {"Atex", "attx", ImgAttxWrite, {GR_FORMAT_DXT3, GR_FORMATS}},
    {"Dds", "dds", ImgDdsWrite, {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_AL88, GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMATS}},
    {"Bmp", "bmp", ImgBmpWrite, {GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_P8, GR_FORMATS}},
    {"Bmp", "rle", ImgBmpWriteRle, {GR_FORMAT_P8, GR_FORMATS}},
    {"Tga", "tga", ImgTgaWrite, {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_ARGB1555, GR_FORMAT_L8, GR_FORMAT_P8, GR_FORMATS}},
    {"Pcx", "pcx", ImgPcxWrite, {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8, GR_FORMATS}},
    {"Pcx", "dcx", ImgDcxWrite, {GR_FORMAT_P8, GR_FORMAT_L8, GR_FORMATS}},
    {"Psd", "psd", ImgPsdWrite, {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8, GR_FORMATS}},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: ImgFuzzSeeds <folder>\n");
        return 2;
    }
    const Coord2u dims = {32, 16};
    unsigned written = 0;
    for (const IFuzzWriter& w : s_writers)
        for (unsigned i = 0; w.formats[i] != GR_FORMATS; ++i)
        {
            const unsigned format = w.formats[i];
            // Relies on the compressed formats standing together in the enum, from DXT1 to DXTN.
            const bool chain = format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN;
            // Three levels are 32x16, 16x8 and 8x4; the remaining writers get the first alone.
            const unsigned levels = chain || w.write == ImgDcxWrite || w.write == ImgDdsWrite ? 3 : 1;
            // A picture with flat areas and detail, made as ARGB 8888 and converted.
            void** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
            // Seeded anew for each file, so every run and every format starts from the same
            // picture.
            TestRng rng(0x12345678);
            for (unsigned l = 0; l < levels; ++l)
            {
                const unsigned n = (dims.x >> l) * (dims.y >> l);
                for (unsigned t = 0; t < n; ++t)
                {
                    // Drawn for flat pixels too, so the detail does not depend on where the flat
                    // areas end. At level 0, n is 512: pixels 0 to 169 are zero, 170 to 255 one
                    // opaque colour, and the rest random with alpha of at least 0x80.
                    const uint32_t x = rng.Next();
                    ((uint32_t*)argb[l])[t] = t < n / 3 ? 0 : t < n / 2 ? 0xFF336699u : (x | 0x80000000u);
                }
            }
            uint32_t* palette = nullptr;
            void** bits = ImgMemAlloc(format, dims, levels, format == GR_FORMAT_P8 ? &palette : nullptr);
            // Filled before the conversion, which takes the palette as input. Entry 1 is
            // 0xFF010203; at entry 255 the product 0x010100FD carries into the top byte, but the
            // OR keeps alpha at 0xFF.
            if (palette)
                for (unsigned e = 0; e < 256; ++e)
                    palette[e] = 0xFF000000u | e * 0x010203u;
            ImgBltLevels(bits, palette, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, dims,
                         levels, 0, nullptr);
            TArray<uint8_t> array(0x10000);
            // A writer that refuses a format only loses that seed; both images are still freed
            // below.
            if (w.write(bits, palette, format, dims, levels, &array))
            {
                const std::string path = std::string(argv[1]) + "/img" + w.target + "/" + w.name + "-" +
                                         std::to_string(format);
                if (SaveFileBytes(path, array.Ptr(), array.Count()))
                    ++written;
            }
            MemFree(bits);
            MemFree(argb);
        }
    printf("%u seed files\n", written);
    // Single failures pass unnoticed here: the exit code is 1 only when no file at all was saved.
    return written ? 0 : 1;
}
