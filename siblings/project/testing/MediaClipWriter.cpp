/*
 * Builds media files for tests through FFmpeg, then damages them or reads them back. Each writer
 * works in the same order. It allocates an output context, an encoder and a stream, and opens the
 * encoder after its global-header flag is set. It then writes the header, sends frames and drains
 * every packet the encoder yields into the muxer. Finally it flushes with a null frame and writes
 * the trailer. Writer owns a video file's FFmpeg objects, and SoundTrack adds a stereo stream
 * beside them. FrameBytes reopens a written file to find each video packet's byte span, which the
 * damaging functions overwrite or cut.
 */
#include "siblings/project/testing/MediaClipWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kavo::project::testing {

namespace {

// Owns one video encoder and its output file. The destructor frees whatever was allocated, so
// every early `return false` below leaves nothing open. Null members are passed to FFmpeg's free
// functions, which accept null.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  // Durations of the frames by their timestamps, for encoders that leave
  // them out of their packets.
  std::map<int64_t, int64_t> durations;

  ~Writer() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      // The file's I/O is closed before the context is freed, because avformat_free_context does
      // not close it.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Moves every packet the encoder has ready into the muxer. EAGAIN (more input needed) and EOF
  // (fully flushed after a null frame) both end the loop with success. Any other negative result,
  // or a muxer error, returns false.
  bool Drain() {
    for (;;) {
      const int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      // A missing duration is looked up in `durations` by the packet's timestamp, which stays
      // correct when B-frames reorder packets. An unknown timestamp gets 1, one tick of the
      // encoder's time base.
      if (packet->duration == 0) {
        const auto known = durations.find(packet->pts);
        packet->duration = known != durations.end() ? known->second : 1;
      }
      // Timestamps are converted from the encoder's base to the stream's, because the muxer may
      // change the stream's base in avformat_write_header.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

// A sound encoder and its stream in an output file.
struct SoundTrack {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;

  // Only the encoder is freed; the stream belongs to the format context.
  ~SoundTrack() { avcodec_free_context(&codec); }

  // Adds the stream; before the file's header is written.
  bool Open(AVFormatContext* format, const std::string& name, int32_t rate) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    // An unknown encoder name or a non-positive rate fails before anything is added to the file.
    if (!encoder || rate <= 0) return false;
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(encoder);
    if (!stream || !codec) return false;
    // 16-bit or float, interleaved or planar: what the encoder takes first.
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    const AVSampleFormat packed = av_get_packed_sample_fmt(codec->sample_fmt);
    // Write fills only 16-bit or float samples, so an encoder whose first format is neither is
    // refused here.
    if (packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_FLT) return false;
    codec->sample_rate = rate;
    // Two channels in the default stereo layout, to match Write's interleaved left, right input.
    av_channel_layout_default(&codec->ch_layout, 2);
    // One tick per sample, so a frame's pts is the index of its first sample.
    codec->time_base = AVRational{1, rate};
    codec->bit_rate = 128000;
    // A single thread, so the output bytes are the same on every run.
    codec->thread_count = 1;
    // Must be set before avcodec_open2, so the encoder puts its headers in extradata for
    // containers that store them only once.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, encoder, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
    stream->time_base = codec->time_base;
    return true;
  }

  // Works like Writer::Drain, but packets keep whatever durations the encoder gives them.
  bool Drain(AVFormatContext* format, AVPacket* packet) {
    for (;;) {
      const int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }

  // Encodes all of `sound` (stereo 16-bit frames) and writes its packets.
  bool Write(AVFormatContext* format, const std::vector<int16_t>& sound) {
    // Packet and frame are local and freed on every path. A failed allocation leaves ok false,
    // which skips both the loop and the flush.
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = packet && frame;
    // `sound` holds left, right pairs, so the stereo frame count is half its size; an odd trailing
    // sample is never read.
    const int64_t frames = static_cast<int64_t>(sound.size() / 2);
    // Encoders with a fixed frame size get exactly that many samples per chunk. Those reporting 0
    // get chunks of 1024.
    const int64_t chunk = codec->frame_size > 0 ? codec->frame_size : 1024;
    const bool planar = av_sample_fmt_is_planar(codec->sample_fmt);
    const bool floats = av_get_packed_sample_fmt(codec->sample_fmt) == AV_SAMPLE_FMT_FLT;
    for (int64_t first = 0; ok && first < frames; first += chunk) {
      av_frame_unref(frame);
      frame->format = codec->sample_fmt;
      frame->sample_rate = codec->sample_rate;
      // The last chunk may be shorter: 2500 frames in chunks of 1024 give 1024, 1024 and 452.
      frame->nb_samples = static_cast<int>(std::min(chunk, frames - first));
      // New buffers for every chunk, so a reference the encoder still holds to the previous
      // frame's data is not overwritten.
      ok = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
      for (int n = 0; ok && n < frame->nb_samples; ++n)
        for (int c = 0; c < 2; ++c) {
          const int16_t v = sound[static_cast<size_t>(2 * (first + n) + c)];
          // Planar formats keep one plane per channel, indexed by n. Packed ones interleave both
          // channels in plane 0 at 2n + c. For n = 3, c = 1 that is plane 1 index 3, or plane 0
          // index 7.
          uint8_t* plane = frame->extended_data[planar ? c : 0];
          const size_t at = planar ? static_cast<size_t>(n) : static_cast<size_t>(2 * n + c);
          // Float samples are scaled into [-1, 1): -32768 becomes -1.0, and 32767 becomes just
          // under 1.0.
          if (floats)
            reinterpret_cast<float*>(plane)[at] = static_cast<float>(v) / 32768.0f;
          else
            reinterpret_cast<int16_t*>(plane)[at] = v;
        }
      // The pts counts samples, so chunks start at 0, 1024, 2048 and so on.
      frame->pts = first;
      ok = ok && avcodec_send_frame(codec, frame) >= 0 && Drain(format, packet);
    }
    // A null frame flushes the encoder, and its remaining packets are drained before success is
    // reported.
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && Drain(format, packet);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
  }
};

}  // namespace

// Looks the name up among the encoders FFmpeg was built with; nothing is opened.
bool HasEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()) != nullptr; }

bool WriteEncodedSound(const std::string& path, const std::string& container, const std::string& encoder, int32_t rate,
                       const std::vector<int16_t>& sound) {
  // The log level is process-wide. It is lowered to warnings only if it is noisier, and it stays
  // lowered after this call.
  if (av_log_get_level() > AV_LOG_WARNING) av_log_set_level(AV_LOG_WARNING);
  AVFormatContext* format = nullptr;
  // A container name FFmpeg has no muxer for fails here, before anything is written.
  if (avformat_alloc_output_context2(&format, nullptr, container.c_str(), path.c_str()) < 0) return false;
  bool ok = false;
  {
    SoundTrack track;
    // The steps run in order and stop at the first failure. The stream must exist before the
    // header, and the trailer comes after every packet.
    ok = track.Open(format, encoder, rate) && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0 && track.Write(format, sound) && av_write_trailer(format) == 0;
  }
  // Closed by hand because no Writer owns `format`. The track's codec was already freed when its
  // block ended.
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

bool WriteLosslessClip(const std::string& path, int32_t width, int32_t height, int32_t frameCount,
                       int32_t frameRate, bool alpha, const ClipPixel& pixel) {
  // Writer's destructor releases everything on each of the early returns below.
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path.c_str()) < 0) return false;
  // Container and codec are fixed; a build without FFV1 returns false.
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (!encoder) return false;
  w.stream = avformat_new_stream(w.format, nullptr);
  w.codec = avcodec_alloc_context3(encoder);
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  if (!w.stream || !w.codec || !w.packet || !w.frame) return false;
  // Packed BGRA or BGR with a padding byte: FFV1 keeps RGB exactly.
  const AVPixelFormat pixelFormat = alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
  w.codec->width = width;
  w.codec->height = height;
  w.codec->pix_fmt = pixelFormat;
  // One tick per frame, so frame f gets pts f, and Drain's default duration of 1 is exactly one
  // frame.
  w.codec->time_base = AVRational{1, frameRate};
  w.codec->framerate = AVRational{frameRate, 1};
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.codec, encoder, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(w.stream->codecpar, w.codec) < 0) return false;
  w.stream->time_base = w.codec->time_base;
  w.stream->avg_frame_rate = w.codec->framerate;
  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(w.format, nullptr) < 0) return false;

  for (int32_t f = 0; f < frameCount; ++f) {
    // A new buffer for every frame, so frames the encoder still references are never overwritten.
    av_frame_unref(w.frame);
    w.frame->format = pixelFormat;
    w.frame->width = width;
    w.frame->height = height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    for (int32_t y = 0; y < height; ++y) {
      // Rows step by linesize, which may exceed width * 4 for alignment; within a row, pixels are
      // packed at 4 bytes each.
      uint8_t* row = w.frame->data[0] + static_cast<ptrdiff_t>(y) * w.frame->linesize[0];
      for (int32_t x = 0; x < width; ++x) {
        const auto bgra = pixel(f, x, y);
        // ClipPixel's bytes go in unchanged as B, G, R, A. With BGR0 the fourth byte lands in the
        // padding byte.
        for (int c = 0; c < 4; ++c) row[x * 4 + c] = bgra[static_cast<size_t>(c)];
      }
    }
    w.frame->pts = f;
    if (avcodec_send_frame(w.codec, w.frame) < 0 || !w.Drain()) return false;
  }
  // The null frame flushes the encoder; the trailer is written only after all packets.
  if (avcodec_send_frame(w.codec, nullptr) < 0 || !w.Drain()) return false;
  return av_write_trailer(w.format) == 0;
}

bool WriteEncodedClip(const std::string& path, const EncodedClip& clip, const ClipPixel& pixel) {
  // The encoders' statistics are no news to a test.
  if (av_log_get_level() > AV_LOG_WARNING) av_log_set_level(AV_LOG_WARNING);
  Writer w;
  // Checked before anything is allocated, because the rates and the time scale form the time bases
  // below.
  if (clip.rateNumerator <= 0 || clip.rateDenominator <= 0 || clip.timeScale <= 0) return false;
  // `times`, when given, needs exactly one start per frame: 50 frames need 50 entries.
  if (!clip.times.empty() && clip.times.size() != static_cast<size_t>(clip.frameCount)) return false;
  if (avformat_alloc_output_context2(&w.format, nullptr, clip.container.c_str(), path.c_str()) < 0) return false;
  const AVCodec* encoder = avcodec_find_encoder_by_name(clip.encoder.c_str());
  if (!encoder) return false;
  w.stream = avformat_new_stream(w.format, nullptr);
  w.codec = avcodec_alloc_context3(encoder);
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  if (!w.stream || !w.codec || !w.packet || !w.frame) return false;
  const AVPixelFormat pixelFormat = av_get_pix_fmt(clip.pixelFormat.c_str());
  if (pixelFormat == AV_PIX_FMT_NONE) return false;
  // A name FFmpeg doesn't know gives a negative value, which is rejected next; an empty name stays
  // unspecified.
  const int matrix = clip.colourMatrix.empty() ? AVCOL_SPC_UNSPECIFIED : av_color_space_from_name(clip.colourMatrix.c_str());
  const int range = clip.colourRange.empty() ? AVCOL_RANGE_UNSPECIFIED : av_color_range_from_name(clip.colourRange.c_str());
  if (matrix < 0 || range < 0) return false;
  const AVRational rate{clip.rateNumerator, clip.rateDenominator};
  // Without `times`, one tick is one frame (a rate of 25/1 gives 1/25). With `times`, one tick is
  // 1/timeScale second (1/1000 by default).
  const AVRational timeBase = clip.times.empty() ? av_inv_q(rate) : AVRational{1, clip.timeScale};
  w.codec->width = clip.width;
  w.codec->height = clip.height;
  w.codec->pix_fmt = pixelFormat;
  w.codec->time_base = timeBase;
  w.codec->framerate = rate;
  w.codec->gop_size = clip.gop;
  // A non-positive aspect part fails here, and the Writer frees what was already allocated.
  if (clip.aspectNumerator <= 0 || clip.aspectDenominator <= 0) return false;
  w.codec->sample_aspect_ratio = AVRational{clip.aspectNumerator, clip.aspectDenominator};
  w.codec->max_b_frames = clip.maxBFrames;
  w.codec->colorspace = static_cast<AVColorSpace>(matrix);
  w.codec->color_range = static_cast<AVColorRange>(range);
  // Only BT.709 and BT.2020 non-constant luminance also set primaries and transfer. Any other
  // matrix leaves them unspecified, as the context was allocated.
  if (matrix == AVCOL_SPC_BT709) {
    w.codec->color_primaries = AVCOL_PRI_BT709;
    w.codec->color_trc = AVCOL_TRC_BT709;
  } else if (matrix == AVCOL_SPC_BT2020_NCL) {
    w.codec->color_primaries = AVCOL_PRI_BT2020;
    w.codec->color_trc = AVCOL_TRC_BT2020_10;
  }
  w.codec->thread_count = 1;  // the same file every run
  for (const auto& [name, value] : clip.options) {
    // `qscale` turns on fixed-quality mode, with the quantiser scaled into FFmpeg's lambda units.
    // Every other name goes to the encoder's private options, and a name the encoder doesn't know
    // fails the call.
    if (name == "qscale") {
      w.codec->flags |= AV_CODEC_FLAG_QSCALE;
      w.codec->global_quality = FF_QP2LAMBDA * std::stoi(value);
    } else if (av_opt_set(w.codec->priv_data, name.c_str(), value.c_str(), 0) < 0) {
      return false;
    }
  }
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.codec, encoder, nullptr) < 0) return false;
  if (avcodec_parameters_from_context(w.stream->codecpar, w.codec) < 0) return false;
  w.stream->time_base = w.codec->time_base;
  // The nominal rate is given to the container even when `times` makes the frames uneven.
  w.stream->avg_frame_rate = rate;
  w.stream->sample_aspect_ratio = w.codec->sample_aspect_ratio;
  // Any multiple of four, negatives included (-4 % 4 is 0), needs no display matrix. The side data
  // must be on the stream before the header is written.
  if (clip.quarterTurns % 4 != 0) {
    // A display matrix turning the picture clockwise, as players show it.
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    AVPacketSideData* data = av_packet_side_data_new(&w.stream->codecpar->coded_side_data,
                                                     &w.stream->codecpar->nb_coded_side_data,
                                                     AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t), 0);
    // Newer libavformat keeps stream side data in the codec parameters; older versions attach it
    // to the stream, as in the other branch.
    uint8_t* matrix = data ? data->data : nullptr;
#else
    uint8_t* matrix = av_stream_new_side_data(w.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
#endif
    if (!matrix) return false;
    // One quarter turn sets 90 degrees, three set 270.
    av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), 90.0 * clip.quarterTurns);
  }
  SoundTrack track;
  if (!clip.sound.empty() && !track.Open(w.format, clip.soundEncoder, clip.soundRate)) return false;
  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  AVDictionary* muxerOptions = nullptr;
  // avformat_write_header removes the options it uses from the dictionary, and whatever is left is
  // freed either way.
  for (const auto& [name, value] : clip.muxerOptions) av_dict_set(&muxerOptions, name.c_str(), value.c_str(), 0);
  const int header = avformat_write_header(w.format, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (header < 0) return false;
  // Converts the packed BGRA picture to the coded format at the same size; SWS_POINT takes nearest
  // samples without filtering.
  w.scaler = sws_getContext(clip.width, clip.height, AV_PIX_FMT_BGRA, clip.width, clip.height, pixelFormat,
                            SWS_POINT, nullptr, nullptr, nullptr);
  if (!w.scaler) return false;
  {
    // The picture coded by the matrix and range the clip is tagged with.
    int *inverse = nullptr, *table = nullptr;
    int sourceFull = 0, full = 0, brightness = 0, contrast = 0, saturation = 0;
    // Reads the scaler's current settings, so only the coefficients and the output range are
    // replaced.
    sws_getColorspaceDetails(w.scaler, &inverse, &sourceFull, &table, &full, &brightness, &contrast, &saturation);
    // swscale's tables are indexed by the tags' numbers.
    const int* coefficients = sws_getCoefficients(matrix);
    // An unspecified range keeps the range the scaler chose for the pixel format. "pc" (JPEG)
    // makes it full, and "tv" makes it limited.
    if (range != AVCOL_RANGE_UNSPECIFIED) full = range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(w.scaler, inverse, sourceFull, coefficients, full, brightness, contrast, saturation);
  }
  // One frame's length in ticks, used for the last frame's duration. It is 1 without `times`; with
  // a rate of 25/1 and a time scale of 1000 it is 40.
  const int64_t oneFrame = clip.times.empty() ? 1 : av_rescale_q(1, av_inv_q(rate), timeBase);
  for (int32_t f = 0; f < clip.frameCount; ++f) {
    const int64_t at = clip.times.empty() ? f : clip.times[static_cast<size_t>(f)];
    const int64_t next = f + 1 < clip.frameCount ? (clip.times.empty() ? f + 1 : clip.times[static_cast<size_t>(f) + 1])
                                                 : at + oneFrame;
    // Durations are keyed by start time for Drain: times {0, 40, 100} give 40, 60 and, for the
    // last frame, 40.
    w.durations[at] = next - at;
  }

  // One packed BGRA picture with a stride of width * 4, reused for every frame.
  std::vector<uint8_t> bgra(static_cast<size_t>(clip.width) * clip.height * 4);
  for (int32_t f = 0; f < clip.frameCount; ++f) {
    for (int32_t y = 0; y < clip.height; ++y)
      for (int32_t x = 0; x < clip.width; ++x) {
        const auto value = pixel(f, x, y);
        for (int c = 0; c < 4; ++c) bgra[(static_cast<size_t>(y) * clip.width + x) * 4 + c] = value[static_cast<size_t>(c)];
      }
    av_frame_unref(w.frame);
    w.frame->format = pixelFormat;
    w.frame->width = clip.width;
    w.frame->height = clip.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    const uint8_t* source[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {clip.width * 4, 0, 0, 0};
    // Converts all `height` rows, starting at row 0, into the frame's planes.
    sws_scale(w.scaler, source, sourceStrides, 0, clip.height, w.frame->data, w.frame->linesize);
    // The same timestamps the durations were keyed by, so Drain finds each one.
    w.frame->pts = clip.times.empty() ? f : clip.times[static_cast<size_t>(f)];
    // Some encoders (ProRes) tag each frame by the frame's own tags.
    w.frame->colorspace = w.codec->colorspace;
    w.frame->color_range = w.codec->color_range;
    w.frame->color_primaries = w.codec->color_primaries;
    w.frame->color_trc = w.codec->color_trc;
    if (avcodec_send_frame(w.codec, w.frame) < 0 || !w.Drain()) return false;
  }
  // Every video packet is drained before any sound is encoded; the sound then goes into the same
  // file.
  if (avcodec_send_frame(w.codec, nullptr) < 0 || !w.Drain()) return false;
  if (!clip.sound.empty() && !track.Write(w.format, clip.sound)) return false;
  return av_write_trailer(w.format) == 0;
}

namespace {

// Where the file keeps each frame's bytes (offset, size), in the encoder's
// frame order; empty when it cannot be read.
std::vector<std::pair<int64_t, int64_t>> FrameBytes(const std::string& path, bool fileOrder = false) {
  // Stays empty when the file won't open or has no video stream, which makes every caller below
  // return false.
  std::vector<std::pair<int64_t, int64_t>> spans;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return spans;
  // Without stream information no stream is picked, and `stream` stays -1.
  const bool read = avformat_find_stream_info(format, nullptr) >= 0;
  const int stream = read ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
  if (stream >= 0) {
    // Presentation order: the packets' timestamps sorted; packets without
    // one (AVI) in the file's order.
    std::vector<std::pair<int64_t, std::pair<int64_t, int64_t>>> frames;
    AVPacket* packet = av_packet_alloc();
    bool timed = true;
    while (packet && av_read_frame(format, packet) >= 0) {
      // Packets of other streams, and packets without a known file position, are skipped.
      if (packet->stream_index == stream && packet->pos >= 0) {
        // A single packet without a timestamp makes the whole list keep file order.
        timed = timed && packet->pts != AV_NOPTS_VALUE;
        frames.push_back({packet->pts, {packet->pos, packet->size}});
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The sort is stable, so packets with equal timestamps keep their file order. With `fileOrder`
    // the list stays in stored decoding order.
    if (timed && !fileOrder) std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& frame : frames) spans.push_back(frame.second);
  }
  // Frees the context along with the input it opened.
  avformat_close_input(&format);
  return spans;
}

}  // namespace

bool DamageClipFrames(const std::string& path, int32_t first, int32_t last, int64_t kept) {
  const auto frames = FrameBytes(path);
  // Frames are indexed in FrameBytes' presentation order, and `last` must be a frame present in
  // the file.
  if (first < 0 || last < first || last >= static_cast<int32_t>(frames.size())) return false;
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) return false;
  bool written = true;
  for (int32_t f = first; f <= last; ++f) {
    const auto& [whole, wholeSize] = frames[static_cast<size_t>(f)];
    // `kept` is clamped to the frame. With kept 10 and an 800-byte frame at 5000, bytes 5010 to
    // 5799 are zeroed; a kept of 0 or less zeroes all 800.
    const int64_t keep = std::clamp<int64_t>(kept, 0, wholeSize);
    const int64_t offset = whole + keep;
    const std::vector<uint8_t> zeros(static_cast<size_t>(wholeSize - keep), 0);
    // A frame kept whole has nothing zeroed (and no bytes to hand fwrite).
    if (zeros.empty()) continue;
    // Once a write fails the rest are skipped, but the file is still closed.
    written = written && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
              std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
  }
  // fclose flushes the buffered writes, so a failure there counts too.
  return std::fclose(file) == 0 && written;
}

bool ZeroPacketBytes(const std::string& path, int32_t packet, int64_t count) {
  const auto packets = FrameBytes(path, true);
  // Indexes packets in file order (FrameBytes with fileOrder), unlike DamageClipFrames.
  if (packet < 0 || packet >= static_cast<int32_t>(packets.size()) || count <= 0) return false;
  const auto& [offset, size] = packets[static_cast<size_t>(packet)];
  // When the packet is larger than `count`, zeroing starts in the middle: size 1000 and count 200
  // start at offset + 400 and zero bytes 400 to 599. A count of 1000 or more starts at offset + 1
  // and runs past the packet's end.
  const int64_t from = count < size ? offset + (size - count) / 2 : offset + 1;
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) return false;
  const std::vector<uint8_t> zeros(static_cast<size_t>(count), 0);
  const bool written = std::fseek(file, static_cast<long>(from), SEEK_SET) == 0 &&
                       std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
  return std::fclose(file) == 0 && written;
}

bool CutClipAfterFrame(const std::string& path, int32_t frame) {
  const auto frames = FrameBytes(path);
  // A following frame is required, so the last frame, or a file that can't be read, returns false.
  if (frame < 0 || frame + 1 >= static_cast<int32_t>(frames.size())) return false;
  // Where the next frame's record starts (its header precedes its bytes).
  const int64_t end = frames[static_cast<size_t>(frame)].first + frames[static_cast<size_t>(frame)].second;
  const int64_t next = frames[static_cast<size_t>(frame) + 1].first;
  std::error_code error;
  // If the next frame's recorded position lies before this frame's end, the cut is made at the
  // end, so this frame stays whole. A 500-byte frame at 1000 followed by one at 1520 leaves a
  // 1520-byte file.
  std::filesystem::resize_file(path, static_cast<uintmax_t>(std::max(end, next)), error);
  // Failure is reported through the error code, not as an exception.
  return !error;
}

// Bits 0 to 4 run left to right across the top half and bits 5 to 9 across the bottom; higher bits
// of `frame` are not shown. With width 160, x = 50 falls in column 1 (250 / 160). Frame 6 (bits 1
// and 2) makes columns 1 and 2 of the top half white.
std::array<uint8_t, 4> FrameNumberPixel(int32_t frame, int32_t x, int32_t y, int32_t width, int32_t height) {
  // max(width, 1) avoids division by zero, and min puts any x at or past width in the last column.
  const int32_t column = std::min(4, x * 5 / std::max(width, 1));
  const int32_t row = std::min(1, y * 2 / std::max(height, 1));
  const bool set = (frame >> (row * 5 + column)) & 1;
  const uint8_t level = set ? 255 : 0;
  // Grey levels, so B, G and R are equal; alpha is always opaque.
  return {level, level, level, 255};
}

// Samples each block's centre. For 160 x 96, bit 7 (column 2, row 1) is read at x = 80, y = 72,
// which FrameNumberPixel places in that same block.
int32_t ReadFrameNumber(const uint8_t* rows, int64_t rowBytes, int32_t width, int32_t height) {
  int32_t number = 0;
  for (int32_t bit = 0; bit < 10; ++bit) {
    const int32_t column = bit % 5;
    const int32_t row = bit / 5;
    const int32_t x = (2 * column + 1) * width / 10;
    const int32_t y = (2 * row + 1) * height / 4;
    const uint8_t* p = rows + y * rowBytes + static_cast<int64_t>(x) * 4;
    // An alpha below 250 at any centre fails the whole read.
    if (p[3] < 250) return -1;
    const int level = (p[0] + p[1] + p[2]) / 3;
    // Levels 65 to 191 are neither white nor black. Levels 0 to 64 read as a clear bit, and 192
    // and up as a set one.
    if (level > 64 && level < 192) return -1;
    if (level >= 192) number |= 1 << bit;
  }
  return number;
}

}  // namespace kavo::project::testing
