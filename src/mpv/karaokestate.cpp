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
    case KaraokeState::Channels::Stereo:
        break;
    }
    return {};
}

QByteArray pitchScale(int key)
{
    return QByteArray::number(std::pow(2.0, key / 12.0), 'f', 6);
}

QByteArray keyFilter(int key)
{
    if (key == 0)
        return {};
    // Rubber Band changes the pitch and keeps the tempo. Its short window
    // costs less than half the CPU of the standard one, which took as much
    // as decoding a 720p video.
    return "@qs-key:rubberband=window=short:pitch-scale=" + pitchScale(key);
}

} // namespace

QByteArray audioFilters(const KaraokeState &state)
{
    QList<QByteArray> chain;
    for (const QByteArray &filter : {channelFilter(state.channels), keyFilter(state.key)}) {
        if (!filter.isEmpty())
            chain << filter;
    }
    return chain.join(',');
}

int shownTrack(const KaraokeState &state, int trackCount)
{
    return trackCount > 0 && state.track > trackCount ? 1 : state.track;
}

KaraokeStep karaokeCommands(const KaraokeApplied &applied, const KaraokeState &from,
                            const KaraokeState &to, int trackCount)
{
    using Kind = KaraokeCommand::Kind;
    KaraokeStep step;
    step.applied = {audioFilters(to), shownTrack(to, trackCount)};
    if (applied.filters != step.applied.filters) {
        KaraokeState before = to;
        before.key = from.key;
        // Only the key of a running key filter moved: retune it, so the
        // sound goes on without the chain being rebuilt.
        if (applied.filters && from.key != 0 && to.key != 0 &&
            *applied.filters == audioFilters(before))
            step.commands.append(
                {Kind::Pitch, {"af-command", "qs-key", "set-pitch", pitchScale(to.key)}});
        else
            step.commands.append({Kind::Filters, {"set", "af", *step.applied.filters}});
    }
    if (applied.track != step.applied.track)
        step.commands.append({Kind::Track, {"set", "aid", QByteArray::number(step.applied.track)}});
    return step;
}
