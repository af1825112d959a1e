// The program's own exponentials e^x in single and double precision, used by
// the run and the analysis in place of the platform's, so that every platform
// computes the same bits. Both reduce x to k*ln2/N + r with a table of 2^(i/N)
// and a short polynomial in r, every step a separate IEEE operation in double
// precision: nothing here needs or may use a fused multiply-add, and the whole
// build is compiled with -ffp-contract=off so that the compiler fuses nothing
// either. The common arguments are handled here inline; infinities, NaN,
// overflow, underflow and the tiny arguments of the double exponential go to
// exponential.cpp, which also holds the tables and says where they come from.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

// Every operation must round to its own type: no wider evaluation of
// intermediate results.
static_assert(FLT_EVAL_METHOD == 0, "the exponentials need float and double arithmetic without excess precision");

// Single precision: 2^(k/32) from a table of 32 entries and a cubic in r,
// evaluated in double and rounded once to float.
constexpr std::int32_t SINGLE_TABLE_BITS = 5;
constexpr std::int32_t SINGLE_TABLE_SIZE = 1 << SINGLE_TABLE_BITS;
// tab[i] = bits of 2^(i/32) minus i << 47, so that adding k << 47 to
// tab[k % 32] gives the bits of 2^(k/32) for any k the single range can reach.
extern const std::uint64_t SINGLE_EXP2_TABLE[SINGLE_TABLE_SIZE];
// |x| >= 88 (the top 12 bits of |x| at or above those of 88.0f) or NaN: the
// result may overflow or underflow, and goes to SingleExponentialBeyond.
constexpr std::uint32_t SINGLE_BEYOND_TOP = 0x42b;
constexpr double SINGLE_N_OVER_LN2 = 0x1.71547652b82fep+0 * SINGLE_TABLE_SIZE;
// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer in
// the current rounding mode and leaves that integer in the low bits.
constexpr double ROUNDING_SHIFT = 0x1.8p+52;
// 2^(r/32) ~= 1 + C2 r + C1 r^2 + C0 r^3 for |r| <= 1/2.
constexpr double SINGLE_C0 = 0x1.c6af84b912394p-5 / SINGLE_TABLE_SIZE / SINGLE_TABLE_SIZE / SINGLE_TABLE_SIZE;
constexpr double SINGLE_C1 = 0x1.ebfce50fac4f3p-3 / SINGLE_TABLE_SIZE / SINGLE_TABLE_SIZE;
constexpr double SINGLE_C2 = 0x1.62e42ff0c52d6p-1 / SINGLE_TABLE_SIZE;

// Double precision: 2^(k/128) as a scale and a relative tail from a table of
// 128 pairs, and a polynomial of degree 5 in r.
constexpr std::int32_t DOUBLE_TABLE_BITS = 7;
constexpr std::int32_t DOUBLE_TABLE_SIZE = 1 << DOUBLE_TABLE_BITS;
// 2^(i/128) ~= H_i (1 + T_i): tab[2i] = bits of T_i, tab[2i + 1] = bits of H_i
// minus i << 45.
extern const std::uint64_t DOUBLE_EXP2_TABLE[2 * DOUBLE_TABLE_SIZE];
// The top 12 bits of |x| (sign and exponent) below those of 2^-54 (e^x rounds
// to 1 + x) or at or above those of 512 (the scale may leave the double range)
// send x to DoubleExponentialBeyond.
constexpr std::uint32_t DOUBLE_TINY_TOP = 0x3c9;
constexpr std::uint32_t DOUBLE_LARGE_TOP = 0x408;
constexpr double DOUBLE_N_OVER_LN2 = 0x1.71547652b82fep0 * DOUBLE_TABLE_SIZE;
// -ln2/128 in two parts: the high part has trailing zeros, so k times it is
// exact for every k of the double range.
constexpr double DOUBLE_MINUS_LN2_HIGH = -0x1.62e42fefa0000p-8;
constexpr double DOUBLE_MINUS_LN2_LOW = -0x1.cf79abc9e3b3ap-47;
// e^r - 1 ~= r + C2 r^2 + C3 r^3 + C4 r^4 + C5 r^5 for |r| <= ln2/256.
constexpr double DOUBLE_C2 = 0x1.ffffffffffdbdp-2;
constexpr double DOUBLE_C3 = 0x1.555555555543cp-3;
constexpr double DOUBLE_C4 = 0x1.55555cf172b91p-5;
constexpr double DOUBLE_C5 = 0x1.1111167a4d017p-7;

// e^x of a finite x from about -104 to 88.7, the arguments that neither
// overflow nor underflow to 0: x*32/ln2 = k + r with an integer k and
// |r| <= 1/2, e^x = 2^(k/32) 2^(r/32).
inline float SingleExponentialReduced(float x) {
    const double xd = x;
    const double z = SINGLE_N_OVER_LN2 * xd;
    double kd = z + ROUNDING_SHIFT;
    const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
    kd = kd - ROUNDING_SHIFT;
    const double r = z - kd;
    const std::uint64_t t = SINGLE_EXP2_TABLE[ki % SINGLE_TABLE_SIZE] + (ki << (52 - SINGLE_TABLE_BITS));
    const double s = std::bit_cast<double>(t);
    const double p = SINGLE_C0 * r + SINGLE_C1;
    const double r2 = r * r;
    double y = SINGLE_C2 * r + 1.0;
    y = p * r2 + y;
    y = y * s;
    return static_cast<float>(y);
}

// e^x of |x| >= 88, an infinity or NaN (exponential.cpp).
float SingleExponentialBeyond(float x);

// e^x in single precision, within 0.502 ULP of the exact value.
inline float Exponential(float x) {
    const std::uint32_t absTop = (std::bit_cast<std::uint32_t>(x) >> 20) & 0x7ff;
    if (absTop >= SINGLE_BEYOND_TOP) [[unlikely]] {
        return SingleExponentialBeyond(x);
    }
    return SingleExponentialReduced(x);
}

// The reduction of the double exponential: x = k*ln2/128 + r, with
// 2^(k/128) e^r ~= scale (1 + tmp). Out: tmp, the bits of scale (valid as a
// double only for -1023*128 < k < 1024*128) and ki, whose low 32 bits hold k.
inline void DoubleExponentialReduce(double x, double& tmp, std::uint64_t& scaleBits, std::uint64_t& ki) {
    const double z = DOUBLE_N_OVER_LN2 * x;
    double kd = z + ROUNDING_SHIFT;
    ki = std::bit_cast<std::uint64_t>(kd);
    kd = kd - ROUNDING_SHIFT;
    const double r = x + kd * DOUBLE_MINUS_LN2_HIGH + kd * DOUBLE_MINUS_LN2_LOW;
    const std::uint64_t index = 2 * (ki % DOUBLE_TABLE_SIZE);
    const std::uint64_t top = ki << (52 - DOUBLE_TABLE_BITS);
    const double tail = std::bit_cast<double>(DOUBLE_EXP2_TABLE[index]);
    scaleBits = DOUBLE_EXP2_TABLE[index + 1] + top;
    // e^x - scale ~= scale (tail + e^r - 1).
    const double r2 = r * r;
    tmp = tail + r + r2 * (DOUBLE_C2 + r * DOUBLE_C3) + r2 * r2 * (DOUBLE_C4 + r * DOUBLE_C5);
}

// e^x of |x| < 2^-54, |x| >= 512, an infinity or NaN (exponential.cpp).
double DoubleExponentialBeyond(double x);

// e^x in double precision, within 0.52 ULP of the exact value.
inline double Exponential(double x) {
    const std::uint32_t absTop = (std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
    if (absTop - DOUBLE_TINY_TOP >= DOUBLE_LARGE_TOP - DOUBLE_TINY_TOP) [[unlikely]] {
        return DoubleExponentialBeyond(x);
    }
    double tmp;
    std::uint64_t scaleBits;
    std::uint64_t ki;
    DoubleExponentialReduce(x, tmp, scaleBits, ki);
    const double scale = std::bit_cast<double>(scaleBits);
    return scale + scale * tmp;
}
