// The media module's sound reader: FFmpeg demuxes and decodes the file's
// best sound stream, swresample converts it to 16-bit frames at the rate
// asked for. One or two channels keep their count through the conversion
// (a two-channel file is heard as left and right whatever speakers its
// header names); more are mixed down by swresample's own matrix.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "siblings/project/assets/MediaSound.h"

namespace {

using kavo::project::kMediaSoundMaxFrames;
using kavo::project::MediaSound;

constexpr int kMaxRate = 768000;
// swresample mixes at most this many channels.
constexpr int kMaxChannels = 64;

// A source the sound engine cannot play is refused before a converter (and
// its buffers, sized by the rate) is made for it.
std::string SourceOutsideBounds(int rate, int channels) {
  if (rate > kMaxRate || rate < 0)
    return "the sound's rate of " + std::to_string(rate) + " Hz is outside 1 to 768000 Hz";
  if (channels > kMaxChannels || channels < 0)
    return "the sound's " + std::to_string(channels) + " channels are outside 1 to " + std::to_string(kMaxChannels);
  return std::string();
}
// A sound stream starting this much later than the file is taken to start
// with it: a larger gap is a broken timestamp, not silence to play.
constexpr double kMaxLeadSeconds = 60.0;

std::string Reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  // What the converter was made for.
  int inRate = 0;
  int inFormat = -1;
  int inChannels = 0;
  int outChannels = 0;
  bool first = true;
  std::vector<int16_t> converted;

  ~Decoder() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

bool Fail(MediaSound& sound, std::string why) {
  sound.error = std::move(why);
  return false;
}

// Appends `count` frames of `channels` values (1 or 2) as stereo.
bool Append(MediaSound& sound, const int16_t* values, int count, int channels) {
  if (count <= 0) return true;
  if (sound.Frames() + count > kMediaSoundMaxFrames) return Fail(sound, "the sound is longer than it can hold");
  const size_t at = sound.samples.size();
  sound.samples.resize(at + 2 * static_cast<size_t>(count));
  int16_t* out = sound.samples.data() + at;
  if (channels == 2) {
    std::memcpy(out, values, 4 * static_cast<size_t>(count));
  } else {
    for (int n = 0; n < count; ++n) out[2 * n] = out[2 * n + 1] = values[n];
  }
  return true;
}

// Drains what the converter holds.
bool Flush(Decoder& d, MediaSound& sound) {
  if (!d.swr) return true;
  for (;;) {
    const int room = std::max(swr_get_out_samples(d.swr, 0), 0) + 32;
    d.converted.resize(static_cast<size_t>(room) * d.outChannels);
    auto* out = reinterpret_cast<uint8_t*>(d.converted.data());
    const int got = swr_convert(d.swr, &out, room, nullptr, 0);
    if (got < 0) return Fail(sound, "cannot convert the sound: " + Reason(got));
    if (got == 0) return true;
    if (!Append(sound, d.converted.data(), got, d.outChannels)) return false;
  }
}

// A converter from the frame's format to 16-bit at `rate`.
bool MakeConverter(Decoder& d, const AVFrame& frame, int rate, MediaSound& sound) {
  if (!Flush(d, sound)) return false;
  swr_free(&d.swr);
  const int channels = frame.ch_layout.nb_channels;
  if (channels <= 0) return Fail(sound, "the sound has no channels");
  if (std::string why = SourceOutsideBounds(frame.sample_rate, channels); !why.empty()) return Fail(sound, why);
  AVChannelLayout in{};
  AVChannelLayout out{};
  if (channels <= 2) {
    // Kept as they are: no remixing between the two sides.
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, channels);
  } else {
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, channels);
    else
      av_channel_layout_copy(&in, &frame.ch_layout);
    av_channel_layout_default(&out, 2);
  }
  const int made = swr_alloc_set_opts2(&d.swr, &out, AV_SAMPLE_FMT_S16, rate, &in,
                                       static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (made < 0 || swr_init(d.swr) < 0) return Fail(sound, "cannot convert the sound's format");
  d.inRate = frame.sample_rate;
  d.inFormat = frame.format;
  d.inChannels = channels;
  d.outChannels = channels <= 2 ? channels : 2;
  return true;
}

bool Convert(Decoder& d, const AVFrame& frame, int rate, MediaSound& sound) {
  if (frame.nb_samples <= 0 || frame.sample_rate <= 0) return true;
  const int channels = frame.ch_layout.nb_channels;
  // Frames of the sound's first packets stamped before the file's time 0
  // (never before the stream's: a codec's delay in Matroska and WebM) are
  // not heard, as FFmpeg leaves them out.
  int skip = 0;
  if (d.first) {
    const AVStream* stream = d.format->streams[d.stream];
    const int64_t pts = frame.best_effort_timestamp;
    const int64_t start = d.format->start_time != AV_NOPTS_VALUE ? std::max<int64_t>(d.format->start_time, 0) : 0;
    if (pts != AV_NOPTS_VALUE) {
      const double lead = pts * av_q2d(stream->time_base) - start / static_cast<double>(AV_TIME_BASE);
      if (lead < 0.0) {
        const double early = std::min(-lead * frame.sample_rate, static_cast<double>(frame.nb_samples));
        skip = static_cast<int>(std::llround(early));
        if (skip >= frame.nb_samples) return true;  // the next frame may still start early
      } else if (lead > 0.0 && lead < kMaxLeadSeconds && d.format->start_time != AV_NOPTS_VALUE) {
        // A sound track that starts after the file does (a video's, often)
        // begins with silence.
        const std::vector<int16_t> silence(static_cast<size_t>(lead * rate + 0.5), 0);
        if (!Append(sound, silence.data(), static_cast<int>(silence.size()), 1)) return false;
      }
    }
    d.first = false;
  }
  const int count = frame.nb_samples - skip;
  const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame.format));
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format));
  if (bytes <= 0 || channels <= 0) return true;
  std::vector<const uint8_t*> planes(planar ? static_cast<size_t>(channels) : 1);
  for (size_t c = 0; c < planes.size(); ++c)
    planes[c] = frame.extended_data[c] + static_cast<size_t>(skip) * bytes * (planar ? 1 : channels);
  // 16-bit frames of one or two channels at the rate asked for are taken as
  // they are: bit for bit what the file holds.
  if (!d.swr && frame.format == AV_SAMPLE_FMT_S16 && frame.sample_rate == rate && (channels == 1 || channels == 2))
    return Append(sound, reinterpret_cast<const int16_t*>(planes[0]), count, channels);
  if (!d.swr || d.inRate != frame.sample_rate || d.inFormat != frame.format || d.inChannels != channels)
    if (!MakeConverter(d, frame, rate, sound)) return false;
  const int room = swr_get_out_samples(d.swr, count) + 32;
  if (room <= 32) return true;
  d.converted.resize(static_cast<size_t>(room) * d.outChannels);
  auto* out = reinterpret_cast<uint8_t*>(d.converted.data());
  const int got = swr_convert(d.swr, &out, room, planes.data(), count);
  if (got < 0) return Fail(sound, "cannot convert the sound: " + Reason(got));
  return Append(sound, d.converted.data(), got, d.outChannels);
}

// Takes every frame the decoder has ready.
bool Receive(Decoder& d, int rate, MediaSound& sound) {
  for (;;) {
    const int got = avcodec_receive_frame(d.codec, d.frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return Fail(sound, "cannot decode the sound: " + Reason(got));
    const bool kept = Convert(d, *d.frame, rate, sound);
    av_frame_unref(d.frame);
    if (!kept) return false;
  }
}

bool Open(Decoder& d, const char* path, MediaSound& sound) {
  int code = avformat_open_input(&d.format, path, nullptr, nullptr);
  if (code < 0) return Fail(sound, "cannot open the file: " + Reason(code));
  code = avformat_find_stream_info(d.format, nullptr);
  if (code < 0) return Fail(sound, "cannot read the file's streams: " + Reason(code));
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d.stream < 0) return Fail(sound, "the file has no sound");
  const AVStream* stream = d.format->streams[d.stream];
  sound.sourceRate = stream->codecpar->sample_rate;
  sound.sourceChannels = stream->codecpar->ch_layout.nb_channels;
  if (std::string why = SourceOutsideBounds(sound.sourceRate, sound.sourceChannels); !why.empty())
    return Fail(sound, why);
  if (sound.sourceRate > 0) {
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
      sound.sourceFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, sound.sourceRate});
    else if (d.format->duration > 0)
      sound.sourceFrames = av_rescale(d.format->duration, sound.sourceRate, AV_TIME_BASE);
  }
  return true;
}

bool Decode(Decoder& d, int rate, MediaSound& sound) {
  AVStream* stream = d.format->streams[d.stream];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return Fail(sound, std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
  d.codec = avcodec_alloc_context3(decoder);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.codec || !d.packet || !d.frame) return Fail(sound, "out of memory");
  if (avcodec_parameters_to_context(d.codec, stream->codecpar) < 0) return Fail(sound, "cannot set up the decoder");
  d.codec->pkt_timebase = stream->time_base;
  const int code = avcodec_open2(d.codec, decoder, nullptr);
  if (code < 0) return Fail(sound, "cannot open the decoder: " + Reason(code));
  for (unsigned i = 0; i < d.format->nb_streams; ++i)
    if (static_cast<int>(i) != d.stream) d.format->streams[i]->discard = AVDISCARD_ALL;
  for (;;) {
    const int read = av_read_frame(d.format, d.packet);
    if (read < 0) {
      // A file that breaks off keeps what came before it.
      if (read != AVERROR_EOF) sound.error = "the file breaks off: " + Reason(read);
      break;
    }
    if (d.packet->stream_index == d.stream) {
      // A damaged packet is skipped, as a player skips it.
      const int sent = avcodec_send_packet(d.codec, d.packet);
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
        av_packet_unref(d.packet);
        return Fail(sound, "cannot decode the sound: " + Reason(sent));
      }
    }
    av_packet_unref(d.packet);
    if (!Receive(d, rate, sound)) return false;
  }
  avcodec_send_packet(d.codec, nullptr);
  if (!Receive(d, rate, sound) || !Flush(d, sound)) return false;
  return sound.Frames() > 0 || Fail(sound, sound.error.empty() ? "the sound holds no frames" : sound.error);
}

}  // namespace

extern "C" bool KavoMediaReadSound(const char* path, int sampleRate, MediaSound* sound) {
  if (!sound) return false;
  *sound = MediaSound();
  if (!path) return Fail(*sound, "no file");
  if (sampleRate < 0 || sampleRate > kMaxRate) return Fail(*sound, "the rate is outside 1 to 768000 Hz");
  Decoder d;
  if (!Open(d, path, *sound)) return false;
  if (sampleRate == 0) return true;
  sound->sampleRate = sampleRate;
  if (!Decode(d, sampleRate, *sound)) {
    // What was decoded before a failure is kept; nothing at all is a failure.
    return sound->Frames() > 0;
  }
  return true;
}
