// Big integers: Montgomery's product and square for 8-limb (512-bit) moduli on mulx, adcx and
// adox. A row adds one limb times a limb string into a window of limbs held in registers, with
// two carry chains running side by side (the low halves of the products on the carry flag, the
// high halves on the overflow flag); the compiler keeps the window in registers between rows,
// so the products and the reduction touch memory only to read their operands.
#include "Base/Crypt/BigNumLocal.h"

#if defined(__x86_64__)

#include <cstring>

namespace
{

// The text of one step of a row: w[J] += low(rdx * b[J]) on the carry chain, w[J + 1] +=
// high(...) on the overflow chain.
#define BN8_STEP(J, K)                                                                             \
    "mulx 8*" #J "(%[b]), %[lo], %[hi]\n\t"                                                        \
    "adcx %[lo], %[w" #J "]\n\t"                                                                   \
    "adox %[hi], %[w" #K "]\n\t"
// The last step of a row of N products: the high half starts the new top limb w[N], which takes
// both chains' carries.
#define BN8_LAST(J, N)                                                                             \
    "mulx 8*" #J "(%[b]), %[lo], %[w" #N "]\n\t"                                                   \
    "adcx %[lo], %[w" #J "]\n\t"                                                                   \
    "mov $0, %k[lo]\n\t"                                                                           \
    "adox %[lo], %[w" #N "]\n\t"                                                                   \
    "adcx %[lo], %[w" #N "]\n\t"
// The first step of a row that starts from nothing: w[0], w[1] are the product itself, and the
// carry flag is cleared for the steps after it.
#define BN8_FIRST                                                                                  \
    "xor %k[lo], %k[lo]\n\t"                                                                       \
    "mulx (%[b]), %[w0], %[w1]\n\t"
// w[J] += low(rdx * b[J]) with the carry of the step before; w[J + 1] is the high half.
#define BN8_FRESH(J, K)                                                                            \
    "mulx 8*" #J "(%[b]), %[lo], %[w" #K "]\n\t"                                                   \
    "adc %[lo], %[w" #J "]\n\t"

// The window w[0, N] of a row of N products: w[0, N) read and written, w[N] written.
#define BN8_W1 [w0] "+r"(w[0]), [w1] "=&r"(w[1])
#define BN8_W2 [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "=&r"(w[2])
#define BN8_W3 [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "=&r"(w[3])
#define BN8_W4 [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "=&r"(w[4])
#define BN8_W5                                                                                     \
    [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]),           \
        [w5] "=&r"(w[5])
#define BN8_W6                                                                                     \
    [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]),           \
        [w5] "+r"(w[5]), [w6] "=&r"(w[6])
#define BN8_W8                                                                                     \
    [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]),           \
        [w5] "+r"(w[5]), [w6] "+r"(w[6]), [w7] "+r"(w[7]), [w8] "=&r"(w[8])
#define BN8_IN [b] "r"(b), "d"(x), "m"(*(const Limb(*)[N])b)

// w[0, N] = w[0, N) + x * b[0, N): w[N] is written, not read. The caller ensures the sum fits
// in N + 1 limbs, so the top limb's two carries never overflow it.
template <unsigned N>
inline __attribute__((always_inline)) void IBn8AddRow(Limb* w, Limb x, const Limb* b)
{
    Limb lo, hi;
    if constexpr (N == 1)
        asm("xor %k[lo], %k[lo]\n\t" BN8_LAST(0, 1) : BN8_W1, [lo] "=&r"(lo) : BN8_IN : "cc");
    else if constexpr (N == 2)
        asm("xor %k[lo], %k[lo]\n\t" BN8_STEP(0, 1) BN8_LAST(1, 2)
            : BN8_W2, [lo] "=&r"(lo), [hi] "=&r"(hi)
            : BN8_IN
            : "cc");
    else if constexpr (N == 3)
        asm("xor %k[lo], %k[lo]\n\t" BN8_STEP(0, 1) BN8_STEP(1, 2) BN8_LAST(2, 3)
            : BN8_W3, [lo] "=&r"(lo), [hi] "=&r"(hi)
            : BN8_IN
            : "cc");
    else if constexpr (N == 4)
        asm("xor %k[lo], %k[lo]\n\t" BN8_STEP(0, 1) BN8_STEP(1, 2) BN8_STEP(2, 3) BN8_LAST(3, 4)
            : BN8_W4, [lo] "=&r"(lo), [hi] "=&r"(hi)
            : BN8_IN
            : "cc");
    else if constexpr (N == 5)
        asm("xor %k[lo], %k[lo]\n\t" BN8_STEP(0, 1) BN8_STEP(1, 2) BN8_STEP(2, 3) BN8_STEP(3, 4)
                BN8_LAST(4, 5)
            : BN8_W5, [lo] "=&r"(lo), [hi] "=&r"(hi)
            : BN8_IN
            : "cc");
    else if constexpr (N == 6)
        asm("xor %k[lo], %k[lo]\n\t" BN8_STEP(0, 1) BN8_STEP(1, 2) BN8_STEP(2, 3) BN8_STEP(3, 4)
                BN8_STEP(4, 5) BN8_LAST(5, 6)
            : BN8_W6, [lo] "=&r"(lo), [hi] "=&r"(hi)
            : BN8_IN
            : "cc");
    else
    {
        static_assert(N == 8, "rows of 1 to 6 and 8 products");
        asm("xor %k[lo], %k[lo]\n\t" BN8_STEP(0, 1) BN8_STEP(1, 2) BN8_STEP(2, 3) BN8_STEP(3, 4)
                BN8_STEP(4, 5) BN8_STEP(5, 6) BN8_STEP(6, 7) BN8_LAST(7, 8)
            : BN8_W8, [lo] "=&r"(lo), [hi] "=&r"(hi)
            : BN8_IN
            : "cc");
    }
}

// w[0, N] = x * b[0, N).
template <unsigned N>
inline __attribute__((always_inline)) void IBn8FirstRow(Limb* w, Limb x, const Limb* b)
{
    Limb lo;
    if constexpr (N == 7)
        asm(BN8_FIRST BN8_FRESH(1, 2) BN8_FRESH(2, 3) BN8_FRESH(3, 4) BN8_FRESH(4, 5)
                BN8_FRESH(5, 6) BN8_FRESH(6, 7) "adc $0, %[w7]\n\t"
            : [w0] "=&r"(w[0]), [w1] "=&r"(w[1]), [w2] "=&r"(w[2]), [w3] "=&r"(w[3]),
              [w4] "=&r"(w[4]), [w5] "=&r"(w[5]), [w6] "=&r"(w[6]), [w7] "=&r"(w[7]), [lo] "=&r"(lo)
            : BN8_IN
            : "cc");
    else
    {
        static_assert(N == 8, "first rows of 7 and 8 products");
        asm(BN8_FIRST BN8_FRESH(1, 2) BN8_FRESH(2, 3) BN8_FRESH(3, 4) BN8_FRESH(4, 5)
                BN8_FRESH(5, 6) BN8_FRESH(6, 7) BN8_FRESH(7, 8) "adc $0, %[w8]\n\t"
            : [w0] "=&r"(w[0]), [w1] "=&r"(w[1]), [w2] "=&r"(w[2]), [w3] "=&r"(w[3]),
              [w4] "=&r"(w[4]), [w5] "=&r"(w[5]), [w6] "=&r"(w[6]), [w7] "=&r"(w[7]),
              [w8] "=&r"(w[8]), [lo] "=&r"(lo)
            : BN8_IN
            : "cc");
    }
}

#undef BN8_STEP
#undef BN8_LAST
#undef BN8_FIRST
#undef BN8_FRESH
#undef BN8_W1
#undef BN8_W2
#undef BN8_W3
#undef BN8_W4
#undef BN8_W5
#undef BN8_W6
#undef BN8_W8
#undef BN8_IN

// t[0, 16) = a * b.
inline __attribute__((always_inline)) void IBn8Mul(Limb* t, const Limb* a, const Limb* b)
{
    IBn8FirstRow<8>(t, a[0], b);
    IBn8AddRow<8>(t + 1, a[1], b);
    IBn8AddRow<8>(t + 2, a[2], b);
    IBn8AddRow<8>(t + 3, a[3], b);
    IBn8AddRow<8>(t + 4, a[4], b);
    IBn8AddRow<8>(t + 5, a[5], b);
    IBn8AddRow<8>(t + 6, a[6], b);
    IBn8AddRow<8>(t + 7, a[7], b);
}

// t[0, 16) = a * a: each cross product once, then doubled, with the squares added in the same
// pass.
inline __attribute__((always_inline)) void IBn8Square(Limb* t, const Limb* a)
{
    // Row i adds a[i] * a[i + 1, 8) at limb 2i + 1 and ends at limb i + 8.
    t[0] = 0;
    IBn8FirstRow<7>(t + 1, a[0], a + 1);
    IBn8AddRow<6>(t + 3, a[1], a + 2);
    IBn8AddRow<5>(t + 5, a[2], a + 3);
    IBn8AddRow<4>(t + 7, a[3], a + 4);
    IBn8AddRow<3>(t + 9, a[4], a + 5);
    IBn8AddRow<2>(t + 11, a[5], a + 6);
    IBn8AddRow<1>(t + 13, a[6], a + 7);
    t[15] = 0;
    // t = 2t + the squares: the doubling on the overflow chain, the squares on the carry chain.
    // The square of an 8-limb value fits in 16 limbs, so neither chain carries out of the top.
    Limb lo, hi, x, y;
    asm volatile("xor %k[lo], %k[lo]\n\t"
#define BN8_DIAGONAL(I)                                                                            \
    "mov 8*" #I "(%[a]), %%rdx\n\t"                                                                \
    "mulx %%rdx, %[lo], %[hi]\n\t"                                                                 \
    "mov 16*" #I "(%[t]), %[x]\n\t"                                                                \
    "mov 16*" #I "+8(%[t]), %[y]\n\t"                                                              \
    "adox %[x], %[x]\n\t"                                                                          \
    "adcx %[lo], %[x]\n\t"                                                                         \
    "adox %[y], %[y]\n\t"                                                                          \
    "adcx %[hi], %[y]\n\t"                                                                         \
    "mov %[x], 16*" #I "(%[t])\n\t"                                                                \
    "mov %[y], 16*" #I "+8(%[t])\n\t"
                 BN8_DIAGONAL(0) BN8_DIAGONAL(1) BN8_DIAGONAL(2) BN8_DIAGONAL(3) BN8_DIAGONAL(4)
                     BN8_DIAGONAL(5) BN8_DIAGONAL(6) BN8_DIAGONAL(7)
#undef BN8_DIAGONAL
                 : [lo] "=&r"(lo), [hi] "=&r"(hi), [x] "=&r"(x), [y] "=&r"(y), "+m"(*(Limb(*)[16])t)
                 : [a] "r"(a), [t] "r"(t), "m"(*(const Limb(*)[8])a)
                 : "rdx", "cc");
}

// out = t / 2^512 mod m for t < m^2 (Montgomery's reduction): eight rows each clear the lowest
// limb left with a multiple of m, then the top half of t is added and m subtracted once when
// the sum reaches it.
inline __attribute__((always_inline)) void IBn8Reduce(Limb* out, const Limb* t, const Limb* m,
                                                      Limb minv)
{
    Limb w[16];
    memcpy(w, t, 8 * sizeof(Limb));
    IBn8AddRow<8>(w, w[0] * minv, m);
    IBn8AddRow<8>(w + 1, w[1] * minv, m);
    IBn8AddRow<8>(w + 2, w[2] * minv, m);
    IBn8AddRow<8>(w + 3, w[3] * minv, m);
    IBn8AddRow<8>(w + 4, w[4] * minv, m);
    IBn8AddRow<8>(w + 5, w[5] * minv, m);
    IBn8AddRow<8>(w + 6, w[6] * minv, m);
    IBn8AddRow<8>(w + 7, w[7] * minv, m);
    // r = w[8, 16) + t[8, 16) < 2m, with its carry limb c, goes to out; then r - m is taken in
    // place and replaces it unless it borrowed and c is clear. Volatile: the result leaves only
    // through memory, so the compiler would otherwise see nothing that uses it.
    Limb c;
    asm volatile(
        "add (%[t]), %[r0]\n\t"
        "adc 8(%[t]), %[r1]\n\t"
        "adc 16(%[t]), %[r2]\n\t"
        "adc 24(%[t]), %[r3]\n\t"
        "adc 32(%[t]), %[r4]\n\t"
        "adc 40(%[t]), %[r5]\n\t"
        "adc 48(%[t]), %[r6]\n\t"
        "adc 56(%[t]), %[r7]\n\t"
        "sbb %[c], %[c]\n\t" // c = -carry
        "mov %[r0], (%[out])\n\t"
        "mov %[r1], 8(%[out])\n\t"
        "mov %[r2], 16(%[out])\n\t"
        "mov %[r3], 24(%[out])\n\t"
        "mov %[r4], 32(%[out])\n\t"
        "mov %[r5], 40(%[out])\n\t"
        "mov %[r6], 48(%[out])\n\t"
        "mov %[r7], 56(%[out])\n\t"
        "sub (%[m]), %[r0]\n\t"
        "sbb 8(%[m]), %[r1]\n\t"
        "sbb 16(%[m]), %[r2]\n\t"
        "sbb 24(%[m]), %[r3]\n\t"
        "sbb 32(%[m]), %[r4]\n\t"
        "sbb 40(%[m]), %[r5]\n\t"
        "sbb 48(%[m]), %[r6]\n\t"
        "sbb 56(%[m]), %[r7]\n\t"
        // The carry flag is now set exactly when r < m: a borrow with c clear.
        "sbb $0, %[c]\n\t"
        "cmovc (%[out]), %[r0]\n\t"
        "cmovc 8(%[out]), %[r1]\n\t"
        "cmovc 16(%[out]), %[r2]\n\t"
        "cmovc 24(%[out]), %[r3]\n\t"
        "cmovc 32(%[out]), %[r4]\n\t"
        "cmovc 40(%[out]), %[r5]\n\t"
        "cmovc 48(%[out]), %[r6]\n\t"
        "cmovc 56(%[out]), %[r7]\n\t"
        "mov %[r0], (%[out])\n\t"
        "mov %[r1], 8(%[out])\n\t"
        "mov %[r2], 16(%[out])\n\t"
        "mov %[r3], 24(%[out])\n\t"
        "mov %[r4], 32(%[out])\n\t"
        "mov %[r5], 40(%[out])\n\t"
        "mov %[r6], 48(%[out])\n\t"
        "mov %[r7], 56(%[out])\n\t"
        : [r0] "+r"(w[8]), [r1] "+r"(w[9]), [r2] "+r"(w[10]), [r3] "+r"(w[11]), [r4] "+r"(w[12]),
          [r5] "+r"(w[13]), [r6] "+r"(w[14]), [r7] "+r"(w[15]), [c] "=&r"(c)
        : [t] "r"(t + 8), [m] "r"(m), [out] "r"(out)
        : "cc", "memory");
}

} // namespace

void BigNumMontMul8Adx(Limb* out, const Limb* a, const Limb* b, const Limb* m, Limb minv)
{
    Limb t[16];
    IBn8Mul(t, a, b);
    IBn8Reduce(out, t, m, minv);
}

void BigNumMontSquare8Adx(Limb* out, const Limb* a, const Limb* m, Limb minv)
{
    Limb t[16];
    IBn8Square(t, a);
    IBn8Reduce(out, t, m, minv);
}

#endif
