#include "accompaniment.h"

#include <algorithm>
#include <cmath>

namespace listen {
namespace {

constexpr size_t kFrame = kRate / 20; // 50 ms

// Whether x has a voice's pitch: its shortest strongly repeating period
// lies between 1/400 and 1/80 s. A higher tone (a whistle, a test tone)
// repeats sooner and is not taken for a voice.
bool voicedPitch(const float *x, size_t n)
{
    double previous = 1;
    bool rising = false;
    for (size_t lag = 2; lag <= kRate / 80; ++lag) {
        double sum = 0, e1 = 0, e2 = 0;
        for (size_t i = 0; i + lag < n; ++i) {
            sum += double(x[i]) * x[i + lag];
            e1 += double(x[i]) * x[i];
            e2 += double(x[i + lag]) * x[i + lag];
        }
        const double r = e1 > 0 && e2 > 0 ? sum / std::sqrt(e1 * e2) : 0;
        // The first peak over 0.5 is the period.
        if (rising && r < previous && previous > 0.5)
            return lag - 1 >= kRate / 400;
        rising = r > previous;
        previous = r;
    }
    return false;
}

} // namespace

PairFigures comparePair(const std::vector<float> &a, const std::vector<float> &b)
{
    PairFigures f;
    const size_t frames = std::min(a.size(), b.size()) / kFrame;
    struct Frame {
        double ea, eb, ed;
    };
    std::vector<Frame> stats(frames);
    double loudest = 0;
    for (size_t k = 0; k < frames; ++k) {
        Frame &s = stats[k];
        s = {};
        for (size_t i = k * kFrame; i < (k + 1) * kFrame; ++i) {
            const double d = double(a[i]) - b[i];
            s.ea += double(a[i]) * a[i];
            s.eb += double(b[i]) * b[i];
            s.ed += d * d;
        }
        loudest = std::max(loudest, s.ea + s.eb);
    }
    // Loud: within 40 dB of the loudest frame and above the noise floor.
    const auto loud = [&](const Frame &s) {
        return s.ea + s.eb > std::max(loudest * 1e-4, kFrame * 1e-7);
    };
    double ea = 0, eb = 0, ed = 0, ad = 0, bd = 0;
    std::vector<double> diffs;
    for (size_t k = 0; k < frames; ++k) {
        if (!loud(stats[k]))
            continue;
        ++f.loudFrames;
        ea += stats[k].ea;
        eb += stats[k].eb;
        ed += stats[k].ed;
        diffs.push_back(stats[k].ed);
        for (size_t i = k * kFrame; i < (k + 1) * kFrame; ++i) {
            const double d = double(a[i]) - b[i];
            ad += a[i] * d;
            bd += b[i] * d;
        }
    }
    if (f.loudFrames == 0 || ed < 1e-4 * (ea + eb)) {
        f.same = true;
        return f;
    }
    f.extra = (ea - eb) / ed;
    f.withA = ad / std::sqrt(ea * ed);
    f.withB = bd / std::sqrt(eb * ed);
    // Paused: the difference 26 dB under its own strong frames.
    std::vector<double> sorted = diffs;
    std::sort(sorted.begin(), sorted.end());
    const double strong = sorted[sorted.size() * 9 / 10];
    int quiet = 0, active = 0, voiced = 0;
    std::vector<float> d(kFrame);
    for (size_t k = 0; k < frames; ++k) {
        if (!loud(stats[k]))
            continue;
        if (stats[k].ed < strong * 0.0025) {
            ++quiet;
        } else if (stats[k].ed > strong * 0.1) {
            ++active;
            for (size_t i = 0; i < kFrame; ++i)
                d[i] = a[k * kFrame + i] - b[k * kFrame + i];
            if (voicedPitch(d.data(), kFrame))
                ++voiced;
        }
    }
    f.paused = double(quiet) / f.loudFrames;
    f.voiced = active > 0 ? double(voiced) / active : 0;
    return f;
}

int voiceSide(const PairFigures &f)
{
    if (f.same || f.loudFrames < 40 || f.paused < 0.08 || f.voiced < 0.25)
        return 0;
    // a = b + v: b knows nothing of the difference, a carries its energy
    // (less where coding noise adds to the difference of a quiet voice).
    if (std::abs(f.withB) < 0.12 && f.withA > 0.03 && f.extra > 0.5 && f.extra < 1.5)
        return 1;
    if (std::abs(f.withA) < 0.12 && f.withB < -0.03 && f.extra < -0.5 && f.extra > -1.5)
        return -1;
    return 0;
}

bool ownParts(const PairFigures &f)
{
    // The difference never rests and goes with the sides' own parts.
    return !f.same && f.loudFrames >= 40 && f.paused < 0.05 &&
           std::max(std::abs(f.withA), std::abs(f.withB)) > 0.2;
}

namespace {

QString describe(const PairFigures &f)
{
    return QStringLiteral("extra %1, with a %2, with b %3, paused %4, voiced %5, frames %6")
        .arg(f.extra, 0, 'f', 2)
        .arg(f.withA, 0, 'f', 2)
        .arg(f.withB, 0, 'f', 2)
        .arg(f.paused, 0, 'f', 2)
        .arg(f.voiced, 0, 'f', 2)
        .arg(f.loudFrames);
}

std::vector<float> mono(const Track &t)
{
    std::vector<float> m(t.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (t.left[i] + t.right[i]);
    return m;
}

} // namespace

Finding findAccompaniment(const SoundSample &sample)
{
    Finding finding;
    if (!sample.ok || sample.tracks.empty())
        return finding;
    using Form = Finding::Form;
    if (sample.tracks.size() == 1) {
        const PairFigures f = comparePair(sample.tracks[0].left, sample.tracks[0].right);
        finding.why = describe(f);
        if (const int side = voiceSide(f); side != 0) {
            finding.form = Form::Channels;
            finding.voice = side > 0 ? 0 : 1;
            finding.accompaniment = 1 - finding.voice;
        } else if (ownParts(f)) {
            finding.form = Form::Ordinary;
        }
        return finding;
    }
    // Tracks: the accompaniment is the one every other track holds with a
    // voice added (two language versions and the accompaniment, say).
    std::vector<std::vector<float>> tracks;
    for (const Track &t : sample.tracks)
        tracks.push_back(mono(t));
    int found = -1;
    for (int j = 0; j < int(tracks.size()); ++j) {
        bool all = true;
        for (int i = 0; i < int(tracks.size()) && all; ++i) {
            if (i != j) {
                const PairFigures f = comparePair(tracks[size_t(i)], tracks[size_t(j)]);
                finding.why += QStringLiteral("[%1 over %2: %3] ").arg(i + 1).arg(j + 1).arg(describe(f));
                all = voiceSide(f) > 0;
            }
        }
        if (all) {
            if (found >= 0)
                return {Form::Unsure, -1, -1, finding.why};
            found = j;
        }
    }
    if (found >= 0) {
        finding.form = Form::Tracks;
        finding.accompaniment = found;
        finding.voice = found == 0 ? 1 : 0;
    }
    return finding;
}

} // namespace listen
