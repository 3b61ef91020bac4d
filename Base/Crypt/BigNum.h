// Non-negative integers of any size, with what a Diffie-Hellman style key agreement needs:
// conversion from and to bytes, comparison, multiplication, division with remainder, modular
// exponentiation and a random number drawn from a caller-held seed.
//
// A BigNum is an array of 32-bit words, least significant first, always normalized: the top word
// is non-zero and zero has no words. Its byte form is little-endian and exactly 4 bytes per word,
// so the top bytes of the byte view may be zero and zero has no bytes.
//
// Cost: multiplication and division are quadratic in the word count; modular exponentiation is
// cubic (about 0.1 ms for a 512-bit exponent and modulus; odd moduli of up to 2304 bits run in
// Montgomery's form, about twice as fast, and odd 512-bit moduli two to three times as fast
// again, about 40 us, on processors with mulx, adcx and adox). Temporaries inside an operation
// live on the stack for operands of up to 1024 bits, so those inner loops allocate nothing.
//
// Results may be the same object as an operand unless a function says otherwise. All misuse is
// an assertion: a zero or unnormalized divisor, the remainder output equal to the quotient output,
// a shift of 32 or more, the seed passed as the result, null data with a non-zero byte count.
// No operation reports a recoverable error. A BigNum is used by one thread at a time.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

class BigNum
{
public:
    using Val = uint32_t;

    BigNum() = default;
    explicit BigNum(uint32_t value);
    BigNum(unsigned bytes, const void* data);
    BigNum(const BigNum& other);
    BigNum& operator=(const BigNum& other);

    unsigned Count() const { return m_val.Count(); }
    Val operator[](unsigned index) const { return m_val[index]; }

    TArray<Val> m_val{64};
};

// Word count (bytes + 3) / 4; the last partial word is zero above the given bytes. Asserts
// "data || !bytes".
void BigNumSetBytes(BigNum* num, unsigned bytes, const void* data);
// The words as bytes; *bytes = 4 * Count().
const void* BigNumGetBytes(const BigNum& num, unsigned* bytes);
void BigNumSetWord(BigNum* num, uint32_t value);

// 1 if a > b, -1 if a < b, 0 if equal.
int BigNumCompare(const BigNum& a, const BigNum& b);
void BigNumMul(BigNum* result, const BigNum& a, const BigNum& b);
void BigNumSquare(BigNum* result, const BigNum& a);
// Shifts by 0 to 31 bits.
void BigNumShiftLeft(BigNum* result, const BigNum& a, unsigned bits);
void BigNumShiftRight(BigNum* result, const BigNum& a, unsigned bits);
// The value whose bits first to first + count - 1 are ones; count 0 gives zero.
void BigNumSetBitRange(BigNum* result, unsigned first, unsigned count);

// numer = quotient * denom + remainder. Both outputs are optional; they must differ. denom must
// not be zero.
void BigNumDivide(const BigNum& numer, const BigNum& denom, BigNum* remainder, BigNum* quotient);
// a mod m, for an m whose top word has its highest bit set.
void BigNumMod(BigNum* result, const BigNum& a, const BigNum& m);
// base^exponent mod modulus; modulus must not be zero.
void BigNumModPow(BigNum* result, const BigNum& base, const BigNum& exponent,
                  const BigNum& modulus);
// Takes the general division-based exponentiation even for odd moduli, which otherwise go
// through Montgomery's form, so that tests can hold the two to the same results. Not for
// concurrent use with BigNumModPow.
void BigNumSetPortablePowForTests(bool portable);
// With `fast` false, odd 512-bit moduli take the portable Montgomery loops even where the
// processor has mulx, adcx and adox (CPU_ADX in Base/Rtl/Cpu.h). Returns whether the fast kernels
// are now in use. Not for concurrent use with BigNumModPow.
bool BigNumSetPowKernelsForTests(bool fast);
// A value below 2^bits drawn from the seed, which it advances. The seed's words are generator
// state and are kept as they are (an empty seed becomes the single word 0).
void BigNumRandom(BigNum* result, unsigned bits, BigNum* seed);
