#pragma once

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

// Power spectra of what reached the speakers, for judging a filter by the
// levels it leaves in each band.
namespace spectrum {

inline void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The mean power spectrum of samples [from, to): Hann frames of n (a power
// of two), half overlapping. Bin k is k * rate / n Hz.
struct Power {
    std::vector<double> bins;
    double rate = 0;
    size_t n = 0;
    double hz(size_t k) const { return double(k) * rate / double(n); }

    // The power between lo and hi Hz.
    double band(double lo, double hi) const
    {
        double sum = 0;
        for (size_t k = 0; k < bins.size(); ++k) {
            if (hz(k) >= lo && hz(k) < hi)
                sum += bins[k];
        }
        return sum;
    }
    double total() const { return band(0, rate); }

    // The strongest frequency, refined between its neighbours.
    double peak() const
    {
        size_t best = 1;
        for (size_t k = 1; k + 1 < bins.size(); ++k) {
            if (bins[k] > bins[best])
                best = k;
        }
        const double a = std::log(bins[best - 1] + 1e-30), b = std::log(bins[best] + 1e-30),
                     c = std::log(bins[best + 1] + 1e-30);
        const double offset = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
        return hz(best) + offset * rate / double(n);
    }
};

inline Power power(const std::vector<float> &x, size_t from, size_t to, double rate,
                   size_t n = 16384)
{
    Power p{std::vector<double>(n / 2 + 1, 0.0), rate, n};
    std::vector<double> window(n);
    for (size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
    std::vector<std::complex<double>> a(n);
    int frames = 0;
    for (size_t start = from; start + n <= to && start + n <= x.size(); start += n / 2) {
        for (size_t i = 0; i < n; ++i)
            a[i] = x[start + i] * window[i];
        fft(a);
        for (size_t k = 0; k <= n / 2; ++k)
            p.bins[k] += std::norm(a[k]);
        ++frames;
    }
    for (double &v : p.bins)
        v /= frames > 0 ? frames : 1;
    return p;
}

inline double dB(double power) { return 10 * std::log10(power + 1e-30); }

} // namespace spectrum
