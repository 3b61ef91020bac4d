/*
 * Writes images with the JPEG writer and decodes them again with libjpeg, so the check does not
 * depend on the engine's own code. Decode turns libjpeg's fatal errors into a false result by way
 * of DecodeErrorExit and longjmp. The other tests cover refused input and the stream callback that
 * appends to a byte array.
 */
#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"

#include <csetjmp>

#include <jpeglib.h>

namespace
{

struct DecodeError
{
    // Must stay the first member: cinfo->err points at mgr, and DecodeErrorExit casts that pointer
    // to the whole struct to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg does not allow error_exit to return, so control goes back to the setjmp in Decode, which
// destroys the decompressor and reports failure.
void DecodeErrorExit(j_common_ptr cinfo)
{
    longjmp(((DecodeError*)cinfo->err)->jump, 1);
}

// Decodes a JPEG with libjpeg into BGRX texels; false when it is not a complete JPEG.
bool Decode(const std::vector<uint8_t>& file, unsigned* width, unsigned* height, std::vector<uint8_t>* bgrx)
{
    // Static storage keeps its values across longjmp, where changed automatic variables may be
    // lost. It also means that two calls cannot run at once.
    static jpeg_decompress_struct cinfo;
    static DecodeError error;
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = DecodeErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Has to come after the header is read, which sets a default, and before decompression starts.
    // Four bytes per texel in BGRX order match XRGB 8888 in little-endian memory, so the caller
    // can compare after a plain memcpy.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    bgrx->resize((size_t)*width * *height * 4);
    // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends the
    // loop.
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = bgrx->data() + (size_t)cinfo.output_scanline * *width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

TEST(ImgJpeg, WrittenImagesDecodeBackClosely)
{
    const Coord2u dims = {64, 40};
    const std::vector<uint32_t> pixels = TestMakeImage(TEST_IMAGE_CLOUDS, dims.x, dims.y, false);
    TestImg img(GR_FORMAT_XRGB8888, dims);
    memcpy(img.Level(), pixels.data(), pixels.size() * 4);
    TArray<uint8_t> array(0x10000);
    ASSERT_TRUE(ImgJpegWrite(img.bits, nullptr, GR_FORMAT_XRGB8888, dims, 1, &array));
    unsigned w, h;
    std::vector<uint8_t> bgrx;
    ASSERT_TRUE(Decode(TestBytes(array), &w, &h, &bgrx));
    ASSERT_EQ(w, dims.x);
    ASSERT_EQ(h, dims.y);
    std::vector<uint32_t> decoded(w * h);
    memcpy(decoded.data(), bgrx.data(), bgrx.size());
    // Quality 95 on a smooth picture: a small error.
    EXPECT_LT(TestRmse(pixels.data(), decoded.data(), pixels.size(), true, false), 3.0);

    // A 1 x 1 image is a complete file of its own.
    TArray<uint8_t> one;
    ASSERT_TRUE(ImgJpegWrite(img.bits, nullptr, GR_FORMAT_XRGB8888, {1, 1}, 1, &one));
    // A JPEG file starts with the marker FF D8 and ends with FF D9.
    const std::vector<uint8_t> f = TestBytes(one);
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0xD8);
    EXPECT_EQ(f[f.size() - 2], 0xFF);
    EXPECT_EQ(f[f.size() - 1], 0xD9);
    ASSERT_TRUE(Decode(f, &w, &h, &bgrx));
    EXPECT_EQ(w * h, 1u);
}

TEST(ImgJpeg, RefusesOtherFormatsEmptyImagesAndMoreLevels)
{
    TestImg argb(GR_FORMAT_ARGB8888, {4, 4}, 2);
    TArray<uint8_t> array;
    EXPECT_FALSE(ImgJpegWrite(argb.bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, &array));
    // This call and the next name an accepted format, so the empty size and the second level are
    // what get refused.
    EXPECT_FALSE(ImgJpegWrite(argb.bits, nullptr, GR_FORMAT_XRGB8888, {0, 0}, 1, &array));
    EXPECT_FALSE(ImgJpegWrite(argb.bits, nullptr, GR_FORMAT_XRGB8888, {4, 4}, 2, &array));
    EXPECT_EQ(array.Count(), 0u);
}

TEST(ImgJpeg, StreamAppendsWhatItIsGiven)
{
    TArray<uint8_t> array;
    // The element already there shows that the stream appends instead of overwriting, and the 99
    // below shows that an empty write still stores its count.
    array.Add(7);
    ImgJpegStream stream = {&array};
    uint32_t written = 99;
    EXPECT_EQ(ImgJpegStreamWrite(&stream, nullptr, 0, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(array.Count(), 1u);
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(ImgJpegStreamWrite(&stream, bytes, 3, &written), 0);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(TestBytes(array), (std::vector<uint8_t>{7, 1, 2, 3}));
}
