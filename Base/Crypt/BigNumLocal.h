// Internals of the big integers. Values are stored as 32-bit words; the arithmetic runs on
// 64-bit limbs (two words each, least significant first), which halves the length of every carry
// chain and quarters the number of products.
#pragma once

#include "Base/Crypt/BigNum.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"

using Val = BigNum::Val;
using Limb = uint64_t;
using Wide = unsigned __int128;

enum : unsigned
{
    BIGNUM_LOCAL_LIMBS = 72, // limbs of a temporary kept on the stack: 4608 bits
};

// Limb storage of a temporary: on the stack when it fits, else on the heap.
class BigNumTemp
{
public:
    explicit BigNumTemp(unsigned limbs)
        : m_limbs(limbs <= BIGNUM_LOCAL_LIMBS ? m_local
                                              : (Limb*)ALLOC((size_t)limbs * sizeof(Limb)))
    {
    }
    ~BigNumTemp()
    {
        if (m_limbs != m_local)
            FREE(m_limbs);
    }
    BigNumTemp(const BigNumTemp&) = delete;
    BigNumTemp& operator=(const BigNumTemp&) = delete;
    Limb* Ptr() { return m_limbs; }

private:
    Limb m_local[BIGNUM_LOCAL_LIMBS];
    Limb* m_limbs;
};

inline unsigned BigNumLimbCount(const BigNum& num)
{
    return (num.Count() + 1) / 2;
}
// Copies the value into `limbs` limbs (at least BigNumLimbCount), zero above.
void BigNumToLimbs(Limb* out, unsigned limbs, const BigNum& num);
// Sets num to the value of count limbs, normalized.
void BigNumFromLimbs(BigNum* num, const Limb* limbs, unsigned count);

// out[0, na + nb) = a * b; out must not overlap the operands.
void BigNumMulLimbs(Limb* out, const Limb* a, unsigned na, const Limb* b, unsigned nb);
// out[0, 2n) = a * a; out must not overlap a.
void BigNumSquareLimbs(Limb* out, const Limb* a, unsigned n);

// A divisor of n limbs whose top bit is set, with the reciprocal of its top limb.
struct BigNumDivisor
{
    const Limb* d;
    unsigned n;
    Limb reciprocal; // floor((2^128 - 1) / top) - 2^64
};
BigNumDivisor BigNumMakeDivisor(const Limb* d, unsigned n);
// Divides u[0, un) (un >= n): the remainder is left in u[0, n), zero above, and the quotient's
// un - n + 1 limbs go to q when given. u must hold un + 1 limbs; the last is scratch.
void BigNumDivLimbs(Limb* u, unsigned un, const BigNumDivisor& divisor, Limb* q);

// Montgomery's product and square modulo an odd 8-limb m on mulx, adcx and adox (x86-64 with
// CPU_ADX only): out = a * b / 2^512 mod m for a, b < m, minv = -m^-1 mod 2^64; out may be an
// operand.
void BigNumMontMul8Adx(Limb* out, const Limb* a, const Limb* b, const Limb* m, Limb minv);
void BigNumMontSquare8Adx(Limb* out, const Limb* a, const Limb* m, Limb minv);

// out[0, n] = a[0, n) << bits and out[0, n) = a[0, n) >> bits (bits < 64; out may be a).
void BigNumShiftLimbsLeft(Limb* out, const Limb* a, unsigned n, unsigned bits);
void BigNumShiftLimbsRight(Limb* out, const Limb* a, unsigned n, unsigned bits);
