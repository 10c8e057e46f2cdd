/*
 * Opens a media file, gives each audio stream its own decoder and resampler, and fills one Track
 * per stream until all have the asked length or the file ends. A packet goes to the decoder with
 * its stream index, and the frames that come out pass through convert() into that decoder's Track.
 * After reading, decoders and resamplers are drained and the tracks cut to one length. ok is set
 * only at the very end, so every early return hands back a sample that is not ok.
 */
#include "soundsample.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace listen {
namespace {

// Owns codec and resampler, while track only points into the sample being filled. A copy would
// free both contexts twice, so these are held by unique_ptr.
struct Decoder {
    int stream = -1;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    Track *track = nullptr;
    ~Decoder()
    {
        swr_free(&resampler);
        avcodec_free_context(&codec);
    }
};

// On failure, whatever was already allocated stays in d for its destructor to free.
bool openDecoder(AVFormatContext *format, int stream, Decoder &d)
{
    const AVCodecParameters *par = format->streams[stream]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    // The MPEG audio decoders come in a float variant too, twice as fast
    // here (we want floats anyway) and the same sound to within rounding.
    const std::string floatName = std::string(codec->name) + "float";
    if (const AVCodec *floating = avcodec_find_decoder_by_name(floatName.c_str()))
        codec = floating;
    d.stream = stream;
    d.codec = avcodec_alloc_context3(codec);
    if (!d.codec || avcodec_parameters_to_context(d.codec, par) < 0 ||
        avcodec_open2(d.codec, codec, nullptr) < 0)
        return false;
    // A stream may give a channel count without a layout: two channels then count as stereo, and
    // none as mono.
    AVChannelLayout in{};
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || d.codec->ch_layout.nb_channels == 0)
        av_channel_layout_default(&in, qMax(1, d.codec->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in, &d.codec->ch_layout);
    // Anything to two float planes: a mono track comes out the same on both.
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    const int made = swr_alloc_set_opts2(&d.resampler, &out, AV_SAMPLE_FMT_FLTP, kRate, &in,
                                         d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    return made >= 0 && swr_init(d.resampler) >= 0;
}

void convert(Decoder &d, const AVFrame *frame, size_t limit)
{
    // An upper bound that includes samples the resampler still holds, so the buffers below are
    // large enough. A null frame feeds nothing and only draws out that rest.
    const int room = swr_get_out_samples(d.resampler, frame ? frame->nb_samples : 0);
    if (room <= 0)
        return;
    std::vector<float> l(static_cast<size_t>(room)), r(static_cast<size_t>(room));
    uint8_t *planes[2] = {reinterpret_cast<uint8_t *>(l.data()),
                          reinterpret_cast<uint8_t *>(r.data())};
    const int got = swr_convert(d.resampler, planes, room,
                                frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                frame ? frame->nb_samples : 0);
    // An error makes got negative and adds nothing. Both sides grow together, so the size of left
    // stands for both.
    for (int i = 0; i < got && d.track->left.size() < limit; ++i) {
        d.track->left.push_back(l[size_t(i)]);
        d.track->right.push_back(r[size_t(i)]);
    }
}

} // namespace

SoundSample readSoundSample(const QByteArray &path, double seconds)
{
    SoundSample sample;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.constData(), nullptr, nullptr) < 0)
        return sample;
    // Declared before the decoders, so it is destroyed after them.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> closer(
        format, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0)
        return sample;
    std::vector<std::unique_ptr<Decoder>> decoders;
    for (unsigned i = 0; i < format->nb_streams && decoders.size() < size_t(kMaxTracks); ++i) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto d = std::make_unique<Decoder>();
        if (!openDecoder(format, int(i), *d))
            return sample; // a track we cannot hear makes the comparison meaningless
        decoders.push_back(std::move(d));
    }
    if (decoders.empty())
        return sample;
    // Sized once before the pointers are taken: growing the vector later would leave them
    // dangling.
    sample.tracks.resize(decoders.size());
    for (size_t i = 0; i < decoders.size(); ++i)
        decoders[i]->track = &sample.tracks[i];
    // Other streams (the picture) are not even read into packets.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = AVDISCARD_ALL;
    for (const auto &d : decoders)
        format->streams[d->stream]->discard = AVDISCARD_DEFAULT;

    // In samples per channel: 20 seconds at 8000 Hz give 160000.
    const size_t limit = size_t(seconds * kRate);
    const auto full = [&] {
        for (const auto &d : decoders) {
            if (d->track->left.size() < limit)
                return false;
        }
        return true;
    };
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // The end of the file and a read error both stop here, and what was decoded so far is kept.
    while (!full() && av_read_frame(format, packet) >= 0) {
        for (const auto &d : decoders) {
            if (d->stream != packet->stream_index)
                continue;
            // A packet the decoder refuses is skipped, and reading goes on with the next.
            if (avcodec_send_packet(d->codec, packet) >= 0) {
                while (avcodec_receive_frame(d->codec, frame) >= 0)
                    convert(*d, frame, limit);
            }
        }
        av_packet_unref(packet);
    }
    // A null packet makes the decoder give up its delayed frames. They still pass through the
    // resampler, so that is drained last.
    for (const auto &d : decoders) {
        avcodec_send_packet(d->codec, nullptr);
        while (avcodec_receive_frame(d->codec, frame) >= 0)
            convert(*d, frame, limit);
        convert(*d, nullptr, limit);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    // Tracks compared sample by sample must be equally long.
    size_t shortest = limit;
    for (const Track &t : sample.tracks)
        shortest = std::min(shortest, t.left.size());
    for (Track &t : sample.tracks) {
        t.left.resize(shortest);
        t.right.resize(shortest);
    }
    // One track without samples cuts all of them to nothing, and the sample is not ok.
    sample.ok = shortest > 0;
    return sample;
}

} // namespace listen
