#include "karaokestate.h"

#include <cmath>

namespace {

// The channel filter makes any layout stereo first, so a mono or surround
// file takes it too, then puts one side on both speakers.
QByteArray channelFilter(KaraokeState::Channels channels)
{
    switch (channels) {
    case KaraokeState::Channels::Left:
        return "@qs-channels:lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=c0|c1=c0]";
    case KaraokeState::Channels::Right:
        return "@qs-channels:lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=c1|c1=c1]";
    case KaraokeState::Channels::NoVocals: {
        // What both channels share (the singer, in the centre) goes; what
        // differs stays on its own side, so the sound stays wide. The
        // centre's bass below about 150 Hz stays too: without it there is
        // no accompaniment to sing to. dialoguenhance gives the centre as a
        // third channel; its low part is added back through a crossover
        // that sums to the whole centre, so nothing is left above it.
        const QByteArray graph =
            "aformat=channel_layouts=stereo,dialoguenhance=original=1:enhance=0,asplit[qsa][qsb];"
            "[qsb]lowpass=f=150,lowpass=f=150[qslow];"
            "[qsa][qslow]amerge=inputs=2,"
            "pan=stereo|c0=c0-0.75*c2+0.75*c5|c1=c1-0.75*c2+0.75*c5";
        // The graph holds brackets, so it is quoted by its length.
        return "@qs-channels:lavfi=graph=%" + QByteArray::number(graph.size()) + '%' + graph;
    }
    case KaraokeState::Channels::Stereo:
        break;
    }
    return {};
}

QByteArray keyFilter(int key)
{
    if (key == 0)
        return {};
    // Played faster by the key's ratio and resampled, every partial moves
    // up in tune with its level kept; atempo then brings the tempo back.
    // Rubber Band kept the spectral envelope where the partials had been,
    // so a flute or a held note lost its upper partials by up to 35 dB,
    // and it cost ten times the CPU.
    const double ratio = std::pow(2.0, key / 12.0);
    return "@qs-key:lavfi=[aresample=48000,asetrate=" +
           QByteArray::number(qRound(48000 * ratio)) + ",aresample=48000,atempo=" +
           QByteArray::number(1 / ratio, 'f', 6) + ']';
}

// The chosen track's two channels out of the merged ones.
QByteArray trackFilter(const KaraokeState &state, int merged)
{
    if (merged < 2)
        return {};
    const int first = 2 * (shownTrack(state, merged) - 1);
    return "@qs-track:lavfi=[pan=stereo|c0=c" + QByteArray::number(first) + "|c1=c" +
           QByteArray::number(first + 1) + ']';
}

} // namespace

int tracksToMerge(int audioTracks)
{
    return audioTracks >= 2 && audioTracks <= kMaxMergedTracks ? audioTracks : 0;
}

QByteArray mergeGraph(int merged)
{
    if (merged < 2)
        return {};
    QByteArray graph, inputs;
    for (int i = 1; i <= merged; ++i) {
        const QByteArray n = QByteArray::number(i);
        graph += "[aid" + n + "]aformat=channel_layouts=stereo[qs" + n + "];";
        inputs += "[qs" + n + ']';
    }
    return graph + inputs + "amerge=inputs=" + QByteArray::number(merged) + "[ao]";
}

QByteArray audioFilters(const KaraokeState &state, int merged)
{
    QList<QByteArray> chain;
    for (const QByteArray &filter :
         {trackFilter(state, merged), channelFilter(state.channels), keyFilter(state.key)}) {
        if (!filter.isEmpty())
            chain << filter;
    }
    return chain.join(',');
}

int shownTrack(const KaraokeState &state, int trackCount)
{
    return trackCount > 0 && state.track > trackCount ? 1 : state.track;
}

KaraokeStep karaokeCommands(const KaraokeApplied &applied, const KaraokeState &to, int trackCount,
                            int merged)
{
    using Kind = KaraokeCommand::Kind;
    KaraokeStep step;
    step.applied = {audioFilters(to, merged), shownTrack(to, trackCount)};
    if (applied.filters != step.applied.filters)
        step.commands.append({Kind::Filters, {"set", "af", *step.applied.filters}});
    // Merged tracks all play; aid means nothing then.
    if (merged < 2 && applied.track != step.applied.track)
        step.commands.append({Kind::Track, {"set", "aid", QByteArray::number(step.applied.track)}});
    return step;
}
