// Big integers: division with remainder.
#include "Base/Crypt/BigNumLocal.h"

void BigNumDivide(const BigNum& numer, const BigNum& denom, BigNum* remainder, BigNum* quotient)
{
    ASSERT_TEXT(!remainder || remainder != quotient, "instance != remainder");
    ASSERT_TEXT(denom.Count() && denom[denom.Count() - 1], "b.Count() && b[b.Count() - 1]");
    if (BigNumCompare(numer, denom) < 0)
    {
        // The outputs may alias the inputs: set the remainder before clearing the quotient.
        if (remainder)
            *remainder = numer;
        if (quotient)
            quotient->m_val.SetCount(0);
        return;
    }

    // Schoolbook long division by a divisor shifted so that its top bit is set.
    const unsigned n = BigNumLimbCount(denom), m = BigNumLimbCount(numer);
    BigNumTemp d(n + 1), u(m + 2), q(m - n + 2);
    BigNumToLimbs(d.Ptr(), n, denom);
    BigNumToLimbs(u.Ptr(), m, numer);
    const unsigned s = (unsigned)__builtin_clzll(d.Ptr()[n - 1]);
    BigNumShiftLimbsLeft(d.Ptr(), d.Ptr(), n, s); // the limb shifted out is zero
    BigNumShiftLimbsLeft(u.Ptr(), u.Ptr(), m, s);
    BigNumDivLimbs(u.Ptr(), m + 1, BigNumMakeDivisor(d.Ptr(), n), q.Ptr());
    if (remainder)
    {
        BigNumShiftLimbsRight(u.Ptr(), u.Ptr(), n, s);
        BigNumFromLimbs(remainder, u.Ptr(), n);
    }
    if (quotient)
        BigNumFromLimbs(quotient, q.Ptr(), m - n + 2);
}

void BigNumMod(BigNum* result, const BigNum& a, const BigNum& m)
{
    ASSERT(m.Count() && (m[m.Count() - 1] >> 31));
    BigNumDivide(a, m, result, nullptr);
}
