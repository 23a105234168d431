#include "siblings/project/testing/MediaClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kavo::project::testing {

namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;

  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  bool Drain() {
    for (;;) {
      const int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      if (packet->duration == 0) packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

}  // namespace

bool WriteLosslessClip(const std::string& path, int32_t width, int32_t height, int32_t frameCount,
                       int32_t frameRate, bool alpha, const ClipPixel& pixel) {
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path.c_str()) < 0) return false;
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
    av_frame_unref(w.frame);
    w.frame->format = pixelFormat;
    w.frame->width = width;
    w.frame->height = height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = w.frame->data[0] + static_cast<ptrdiff_t>(y) * w.frame->linesize[0];
      for (int32_t x = 0; x < width; ++x) {
        const auto bgra = pixel(f, x, y);
        for (int c = 0; c < 4; ++c) row[x * 4 + c] = bgra[static_cast<size_t>(c)];
      }
    }
    w.frame->pts = f;
    if (avcodec_send_frame(w.codec, w.frame) < 0 || !w.Drain()) return false;
  }
  if (avcodec_send_frame(w.codec, nullptr) < 0 || !w.Drain()) return false;
  return av_write_trailer(w.format) == 0;
}

}  // namespace kavo::project::testing
