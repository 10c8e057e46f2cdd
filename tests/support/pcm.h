#pragma once

#include <QFile>
#include <QString>

#include <cmath>
#include <vector>

// What reaches the speakers in tests: mpv's PCM output writes raw 48 kHz
// stereo 16-bit samples to a file.
namespace pcm {

constexpr int kRate = 48000;

// Samples of both channels, as mpv wrote them.
struct Pcm {
    std::vector<float> left, right;
    double seconds() const { return double(left.size()) / kRate; }
};

inline Pcm read(const QString &path)
{
    QFile file(path);
    Pcm pcm;
    if (!file.open(QIODevice::ReadOnly))
        return pcm;
    const QByteArray bytes = file.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype frames = bytes.size() / 4;
    pcm.left.reserve(frames);
    pcm.right.reserve(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        pcm.left.push_back(samples[2 * i] / 32768.0f);
        pcm.right.push_back(samples[2 * i + 1] / 32768.0f);
    }
    return pcm;
}

// The power of one frequency in samples [from, to).
inline double goertzelPower(const std::vector<float> &x, size_t from, size_t to, double frequency)
{
    const double coeff = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace pcm
