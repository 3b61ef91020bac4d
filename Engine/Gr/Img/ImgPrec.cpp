#include "Engine/Gr/Img/ImgPrec.h"

#include "Base/Rtl/Err.h"

namespace
{

struct IImgPrecTable
{
    uint32_t v[IMG_PREC_ENTRIES];
};

constexpr IImgPrecTable IImgPrecBuild()
{
    IImgPrecTable t{};
    for (uint32_t a = 0; a < 16; ++a)
    {
        t.v[IMG_PREC_UP_5_4 + a] = EQ_UP(5, 4, a);
        t.v[IMG_PREC_UP_6_4 + a] = EQ_UP(6, 4, a);
        t.v[IMG_PREC_UP_8_4 + a] = EQ_UP(8, 4, a);
    }
    for (uint32_t a = 0; a < 32; ++a)
    {
        t.v[IMG_PREC_DN_4_5 + a] = EQ_DN(4, 5, a);
        t.v[IMG_PREC_UP_6_5 + a] = EQ_UP(6, 5, a);
        t.v[IMG_PREC_UP_8_5 + a] = EQ_UP(8, 5, a);
    }
    for (uint32_t a = 0; a < 64; ++a)
    {
        t.v[IMG_PREC_DN_4_6 + a] = EQ_DN(4, 6, a);
        t.v[IMG_PREC_DN_5_6 + a] = EQ_DN(5, 6, a);
        t.v[IMG_PREC_UP_8_6 + a] = EQ_UP(8, 6, a);
    }
    for (uint32_t a = 0; a < 256; ++a)
    {
        t.v[IMG_PREC_DN_4_8 + a] = EQ_DN(4, 8, a);
        t.v[IMG_PREC_DN_5_8 + a] = EQ_DN(5, 8, a);
        t.v[IMG_PREC_DN_6_8 + a] = EQ_DN(6, 8, a);
    }
    return t;
}

constexpr IImgPrecTable s_imgPrec = IImgPrecBuild();

} // namespace

const uint32_t (&g_imgPrecTable)[IMG_PREC_ENTRIES] = s_imgPrec.v;

void ImgPrecVerify()
{
    for (uint32_t a = 0; a < 16; ++a)
    {
        unsigned offset = IMG_PREC_UP_5_4 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_UP(5, 4, a), "g_imgPrecTable[offset] == EQ_UP(5, 4, a)");
        offset = IMG_PREC_UP_6_4 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_UP(6, 4, a), "g_imgPrecTable[offset] == EQ_UP(6, 4, a)");
        offset = IMG_PREC_UP_8_4 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_UP(8, 4, a), "g_imgPrecTable[offset] == EQ_UP(8, 4, a)");
    }
    for (uint32_t a = 0; a < 32; ++a)
    {
        unsigned offset = IMG_PREC_DN_4_5 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_DN(4, 5, a), "g_imgPrecTable[offset] == EQ_DN(4, 5, a)");
        offset = IMG_PREC_UP_6_5 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_UP(6, 5, a), "g_imgPrecTable[offset] == EQ_UP(6, 5, a)");
        offset = IMG_PREC_UP_8_5 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_UP(8, 5, a), "g_imgPrecTable[offset] == EQ_UP(8, 5, a)");
    }
    for (uint32_t a = 0; a < 64; ++a)
    {
        unsigned offset = IMG_PREC_DN_4_6 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_DN(4, 6, a), "g_imgPrecTable[offset] == EQ_DN(4, 6, a)");
        offset = IMG_PREC_DN_5_6 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_DN(5, 6, a), "g_imgPrecTable[offset] == EQ_DN(5, 6, a)");
        offset = IMG_PREC_UP_8_6 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_UP(8, 6, a), "g_imgPrecTable[offset] == EQ_UP(8, 6, a)");
    }
    for (uint32_t a = 0; a < 256; ++a)
    {
        unsigned offset = IMG_PREC_DN_4_8 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_DN(4, 8, a), "g_imgPrecTable[offset] == EQ_DN(4, 8, a)");
        offset = IMG_PREC_DN_5_8 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_DN(5, 8, a), "g_imgPrecTable[offset] == EQ_DN(5, 8, a)");
        offset = IMG_PREC_DN_6_8 + a;
        ASSERT_TEXT(g_imgPrecTable[offset] == EQ_DN(6, 8, a), "g_imgPrecTable[offset] == EQ_DN(6, 8, a)");
    }
}
