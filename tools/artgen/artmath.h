// Arithmetic of the artwork generator. The committed bitmaps must come out byte for byte the same
// with any compiler, optimisation level or C library, so only IEEE +, -, *, / and sqrt are used:
// sine and cosine are our own series here (a library sin, or a compiler folding one at build
// time, may round differently in the last place), and random numbers come from a fixed xorshift.
#pragma once
#include <math.h>
#include <stdint.h>

namespace art {

const double kPi = 3.14159265358979323846;

inline double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double lerpd(double a, double b, double t) { return a + (b - a) * t; }
inline double smoothstep(double e0, double e1, double v) {
    double t = clampd((v - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Sine by range reduction to [-pi/2, pi/2] and a Taylor series to x^17 (error below 1e-15).
inline double detSin(double x) {
    double k = floor(x / (2.0 * kPi) + 0.5);
    x -= k * (2.0 * kPi);
    if (x > kPi / 2.0) x = kPi - x;
    else if (x < -kPi / 2.0) x = -kPi - x;
    double x2 = x * x, term = x, sum = x;
    for (int n = 1; n <= 8; ++n) {
        term = -term * x2 / (double)((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}
inline double detCos(double x) { return detSin(x + kPi / 2.0); }
inline double degToRad(double d) { return d * (kPi / 180.0); }

// xorshift32: a tiny generator of our own with a fixed seed per picture.
struct ArtRandom {
    uint32_t state;
};
inline uint32_t nextRandom(ArtRandom& r) {
    uint32_t x = r.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    r.state = x;
    return x;
}
// Uniform in [0, 1).
inline double randomUnit(ArtRandom& r) { return (double)(nextRandom(r) >> 8) / 16777216.0; }

} // namespace art
