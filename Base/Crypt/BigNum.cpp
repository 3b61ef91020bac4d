// Big integers: construction, conversion, comparison, shifts and products.
#include "Base/Crypt/BigNumLocal.h"

#include <algorithm>
#include <cstring>

// Values are stored as normalized 32-bit words, while products and shifts run on 64-bit limbs.
// Each such operation copies its operands into temporaries with BigNumToLimbs, runs a limb kernel
// there and stores the trimmed result with BigNumFromLimbs. The result is written only after the
// operands have been copied, which is what lets it be one of them. The setters that write words
// directly must leave a non-zero top word themselves, because BigNumCompare relies on it.
BigNum::BigNum(uint32_t value)
{
    BigNumSetWord(this, value);
}

BigNum::BigNum(unsigned bytes, const void* data)
{
    BigNumSetBytes(this, bytes, data);
}

BigNum::BigNum(const BigNum& other)
{
    m_val.Append(other.m_val.Ptr(), other.Count());
}

BigNum& BigNum::operator=(const BigNum& other)
{
    if (this != &other)
    {
        m_val.SetCount(other.Count());
        if (other.Count())
            memcpy(m_val.Ptr(), other.m_val.Ptr(), (size_t)other.Count() * sizeof(Val));
    }
    return *this;
}

void BigNumToLimbs(Limb* out, unsigned limbs, const BigNum& num)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "two words make a limb");
    const unsigned count = num.Count();
    ASSERT(limbs * 2 >= count);
    // An odd word count fills only half of its top limb, so the clear supplies the zero upper half
    // as well as any spare limbs.
    memset(out, 0, (size_t)limbs * sizeof(Limb));
    if (count)
        memcpy(out, num.m_val.Ptr(), (size_t)count * sizeof(Val));
}

void BigNumFromLimbs(BigNum* num, const Limb* limbs, unsigned count)
{
    while (count && !limbs[count - 1])
        --count;
    // The top limb is non-zero here, so one word is dropped only when its upper half is zero:
    // limbs {5, 7} give 2 * 2 - 1 = 3 words, {0, 2^32} give 4.
    const unsigned words = 2 * count - (count && !(limbs[count - 1] >> 32) ? 1 : 0);
    num->m_val.SetCount(words);
    if (words)
        memcpy(num->m_val.Ptr(), limbs, (size_t)words * sizeof(Val));
}

// Drops leading zero words.
static void INormalize(BigNum* num)
{
    unsigned count = num->Count();
    while (count && !num->m_val[count - 1])
        --count;
    ASSERT_TEXT(count <= num->Count(), "count <= Count()");
    num->m_val.SetCount(count);
}

void BigNumSetWord(BigNum* num, uint32_t value)
{
    num->m_val.SetCount(value ? 1 : 0);
    if (value)
        num->m_val[0] = value;
}

void BigNumSetBytes(BigNum* num, unsigned bytes, const void* data)
{
    ASSERT_TEXT(data || !bytes, "data || !bytes");
    const uint8_t* p = (const uint8_t*)data;
    const unsigned count = (bytes + 3) / 4;
    num->m_val.SetCount(count);
    for (unsigned w = 0; w < count; ++w)
    {
        Val word = 0;
        for (unsigned b = 0; b < 4 && 4 * w + b < bytes; ++b)
            word |= (Val)p[4 * w + b] << (8 * b);
        num->m_val[w] = word;
    }
    // High zero bytes can leave zero top words: five bytes 1, 0, 0, 0, 0 fill two words and shrink
    // to one.
    INormalize(num);
}

const void* BigNumGetBytes(const BigNum& num, unsigned* bytes)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words are the byte form");
    *bytes = num.Count() * (unsigned)sizeof(Val);
    return num.m_val.Ptr();
}

int BigNumCompare(const BigNum& a, const BigNum& b)
{
    const unsigned thisCount = a.Count(), compCount = b.Count();
    ASSERT_TEXT(!thisCount || a[thisCount - 1], "!thisCount || (*this)[thisCount - 1]");
    ASSERT_TEXT(!compCount || b[compCount - 1], "!compCount || a[compCount - 1]");
    // Without leading zero words, more words means a larger value.
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    for (unsigned i = thisCount; i--;)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    return 0;
}

void BigNumMul(BigNum* result, const BigNum& a, const BigNum& b)
{
    const unsigned na = BigNumLimbCount(a), nb = BigNumLimbCount(b);
    if (!na || !nb)
    {
        result->m_val.SetCount(0);
        return;
    }
    // The product needs its own buffer, as the kernel clears its output before reading the
    // operands.
    BigNumTemp x(na), y(nb), product(na + nb);
    BigNumToLimbs(x.Ptr(), na, a);
    BigNumToLimbs(y.Ptr(), nb, b);
    BigNumMulLimbs(product.Ptr(), x.Ptr(), na, y.Ptr(), nb);
    BigNumFromLimbs(result, product.Ptr(), na + nb);
}

void BigNumSquare(BigNum* result, const BigNum& a)
{
    const unsigned n = BigNumLimbCount(a);
    BigNumTemp x(n), square(2 * n);
    BigNumToLimbs(x.Ptr(), n, a);
    BigNumSquareLimbs(square.Ptr(), x.Ptr(), n);
    BigNumFromLimbs(result, square.Ptr(), 2 * n);
}

void BigNumShiftLeft(BigNum* result, const BigNum& a, unsigned bits)
{
    ASSERT_TEXT(bits < 8 * sizeof(Val), "b < 8 * sizeof(Val)");
    const unsigned n = BigNumLimbCount(a);
    // The extra limb takes the bits shifted out of the top; for zero, where n is 0, the kernel
    // still writes one limb.
    BigNumTemp x(n + 1);
    BigNumToLimbs(x.Ptr(), n, a);
    BigNumShiftLimbsLeft(x.Ptr(), x.Ptr(), n, bits);
    BigNumFromLimbs(result, x.Ptr(), n + 1);
}

void BigNumShiftRight(BigNum* result, const BigNum& a, unsigned bits)
{
    ASSERT_TEXT(bits < 8 * sizeof(Val), "b < 8 * sizeof(Val)");
    const unsigned n = BigNumLimbCount(a);
    BigNumTemp x(n);
    BigNumToLimbs(x.Ptr(), n, a);
    // Shifting in place works because each limb needs only itself and the one above, which is not
    // yet overwritten.
    BigNumShiftLimbsRight(x.Ptr(), x.Ptr(), n, bits);
    BigNumFromLimbs(result, x.Ptr(), n);
}

void BigNumSetBitRange(BigNum* result, unsigned first, unsigned count)
{
    const unsigned end = first + count;
    // A count of 0 is handled apart, since first = 40 would otherwise leave two zero words.
    const unsigned words = count ? (end + 31) / 32 : 0;
    result->m_val.SetCount(words);
    for (unsigned w = 0; w < words; ++w)
    {
        // The word's bits from `low` to below `high`, both within 0 to 32.
        const unsigned low = first > 32 * w ? std::min(first - 32 * w, 32u) : 0;
        const unsigned high = std::min(end - 32 * w, 32u);
        const Val below = high == 32 ? ~(Val)0 : ((Val)1 << high) - 1;
        // For first = 40 and count = 10, word 0 has low = high = 32 and becomes 0; word 1 has low
        // = 8, high = 18 and becomes 0x3FF00. Testing low < high also avoids a shift by 32. The
        // top word holds bit end - 1, so no normalizing is needed.
        result->m_val[w] = low < high ? below & ~(((Val)1 << low) - 1) : 0;
    }
}
