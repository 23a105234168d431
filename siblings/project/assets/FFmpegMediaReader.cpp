#include "siblings/project/assets/FFmpegMediaReader.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <limits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "siblings/project/assets/MediaVideoStream.h"

namespace kavo::project {

namespace {

// Frames this far ahead of the decoder are reached by decoding on; further
// ones (and any behind it) by a seek.
constexpr int64_t kForwardWindow = 16;

int64_t DivideUp(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

struct FFmpegMediaReader::State {
  std::mutex mutex;
  int32_t status = MediaReaderStatus_CannotOpen;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int streamIndex = -1;
  AVRational timeBase{0, 1};
  int64_t startPts = 0;
  double rate = 0.0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameCount = 0;
  bool alpha = false;
  // Index of the frame the decoder gives next; -1 after a seek.
  int64_t nextIndex = 0;
  bool demuxDone = false;
  int32_t seeks = 0;

  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  void Open(const std::string& path) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return;
    if (avformat_find_stream_info(format, nullptr) < 0) return;
    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0) {
      status = MediaReaderStatus_NoVideo;
      return;
    }
    status = MediaReaderStatus_NoDecoder;
    AVStream* stream = format->streams[streamIndex];
    if (!decoder) return;
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0) return;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!packet || !frame) return;

    timeBase = stream->time_base;
    if (timeBase.num <= 0 || timeBase.den <= 0) return;
    startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    AVRational guessed = av_guess_frame_rate(format, stream, nullptr);
    rate = guessed.num > 0 && guessed.den > 0 ? av_q2d(guessed) : 0.0;
    width = stream->codecpar->width;
    height = stream->codecpar->height;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(stream->codecpar->format));
    alpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    if (stream->nb_frames > 0) {
      frameCount = static_cast<int32_t>(std::min<int64_t>(stream->nb_frames, std::numeric_limits<int32_t>::max()));
    } else if (rate > 0.0) {
      // Containers that keep no count (Matroska) give the duration.
      double seconds = 0.0;
      if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        seconds = static_cast<double>(stream->duration) * av_q2d(timeBase);
      else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
      const double frames = std::round(seconds * rate);
      frameCount = frames >= static_cast<double>(std::numeric_limits<int32_t>::max())
                       ? std::numeric_limits<int32_t>::max()
                       : static_cast<int32_t>(frames);
    }
    if (width <= 0 || height <= 0 || !(rate > 0.0) || !std::isfinite(rate)) return;
    status = MediaReaderStatus_Ready;
  }

  int64_t IndexOf(const AVFrame* decoded) const {
    int64_t pts = decoded->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = decoded->pts;
    if (pts == AV_NOPTS_VALUE) return nextIndex >= 0 ? nextIndex : 0;
    // Timestamps of damaged files may be anything: kept in range of the
    // frame numbers.
    const double index =
        std::round((static_cast<double>(pts) - static_cast<double>(startPts)) * av_q2d(timeBase) * rate);
    if (!(index > -1.0e9)) return -1;
    if (!(index < 1.0e18)) return static_cast<int64_t>(1.0e18);
    return static_cast<int64_t>(index);
  }

  void Seek(int64_t index) {
    ++seeks;
    const double offset = std::floor(static_cast<double>(index) / rate / av_q2d(timeBase));
    const double target = static_cast<double>(startPts) + offset;
    const int64_t timestamp = target > -9.0e18 && target < 9.0e18 ? static_cast<int64_t>(target) : startPts;
    if (av_seek_frame(format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(format, streamIndex, startPts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    demuxDone = false;
    nextIndex = -1;
  }

  // 1 a frame, 0 the end of the stream, -1 an error.
  int ReceiveFrame() {
    for (;;) {
      int result = avcodec_receive_frame(codec, frame);
      if (result == 0) return 1;
      if (result == AVERROR_EOF) return 0;
      if (result != AVERROR(EAGAIN)) return -1;
      if (demuxDone) return 0;
      result = av_read_frame(format, packet);
      if (result < 0) {
        demuxDone = true;
        avcodec_send_packet(codec, nullptr);  // drains the frames held back
        continue;
      }
      if (packet->stream_index == streamIndex) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }

  bool DecodeIndex(int64_t index) {
    if (nextIndex < 0 || index < nextIndex || index >= nextIndex + kForwardWindow) Seek(index);
    for (;;) {
      const int received = ReceiveFrame();
      if (received <= 0) return false;
      const int64_t got = IndexOf(frame);
      nextIndex = got + 1;
      // A frame past the one asked for stands in for a missing one.
      if (got >= index) return true;
      av_frame_unref(frame);
    }
  }
};

FFmpegMediaReader::FFmpegMediaReader(const std::string& path) : state_(std::make_unique<State>()) {
  state_->Open(path);
}

FFmpegMediaReader::~FFmpegMediaReader() = default;

int32_t FFmpegMediaReader::Status() const { return state_->status; }

bool FFmpegMediaReader::HasVideo() const { return state_->status == MediaReaderStatus_Ready; }

bool FFmpegMediaReader::VideoCanDecodeToDataType(ZyChannelDataType type) const {
  return type == ZyChannelDataType_UInt8;
}

std::shared_ptr<MediaVideoStream> FFmpegMediaReader::VideoStreamInfo() const {
  if (state_->status != MediaReaderStatus_Ready) return nullptr;
  auto stream = std::make_shared<MediaVideoStream>(state_->width, state_->height, state_->frameCount, state_->rate);
  stream->SetAlpha(state_->alpha ? MediaAlphaMode_Premultiplied : MediaAlphaMode_None);
  return stream;
}

int32_t FFmpegMediaReader::SeekCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->seeks;
}

int32_t FFmpegMediaReader::GetVideoFrameUsingFrameRate(double frameRate, int32_t frame, int32_t, int32_t,
                                                       ZyImageChannels channels, ZyChannelDataType dataType,
                                                       ZyFrameResolution resolution, MediaByteArray&, int32_t&,
                                                       uint8_t* buffer, int64_t capacity, int32_t& width,
                                                       int32_t& height, void*, int32_t& rowBytes, int32_t) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.status != MediaReaderStatus_Ready) return MediaFrame_NotReady;
  if (channels != ZyImageChannels_BGRA || dataType != ZyChannelDataType_UInt8 || !buffer)
    return MediaFrame_Unsupported;
  int64_t divisor = 1;
  if (resolution == ZyFrameResolution_Half) divisor = 2;
  else if (resolution == ZyFrameResolution_Quarter) divisor = 4;
  else if (resolution != ZyFrameResolution_Full) return MediaFrame_Unsupported;

  const double askedRate = std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : s.rate;
  if (frame < 0) return MediaFrame_OutOfRange;
  const double at = std::floor(static_cast<double>(frame) * s.rate / askedRate + 1e-6);
  if (!(at < static_cast<double>(s.frameCount))) return MediaFrame_OutOfRange;
  const auto index = static_cast<int64_t>(at);

  const int64_t outWidth = DivideUp(s.width, divisor);
  const int64_t outHeight = DivideUp(s.height, divisor);
  const int64_t stride = outWidth * 4;
  if (stride * outHeight > capacity) return MediaFrame_TooSmall;

  if (!s.DecodeIndex(index)) return MediaFrame_DecodeFailed;
  const AVFrame* decoded = s.frame;
  const int flags = divisor == 1 ? SWS_POINT : SWS_AREA;
  s.scaler = sws_getCachedContext(s.scaler, decoded->width, decoded->height,
                                  static_cast<AVPixelFormat>(decoded->format), static_cast<int>(outWidth),
                                  static_cast<int>(outHeight), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
  if (!s.scaler) return MediaFrame_DecodeFailed;
  uint8_t* planes[4] = {buffer, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  if (sws_scale(s.scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides) !=
      static_cast<int>(outHeight))
    return MediaFrame_DecodeFailed;
  if (s.alpha) {
    // The renderer draws frames with alpha as premultiplied colour.
    for (int64_t y = 0; y < outHeight; ++y) {
      uint8_t* p = buffer + y * stride;
      for (int64_t x = 0; x < outWidth; ++x, p += 4) {
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
      }
    }
  }
  width = static_cast<int32_t>(outWidth);
  height = static_cast<int32_t>(outHeight);
  rowBytes = static_cast<int32_t>(stride);
  return MediaFrame_Decoded;
}

}  // namespace kavo::project

namespace {

std::atomic<kavo::project::MediaLogHandler> g_logHandler{nullptr};

void ForwardLog(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  const kavo::project::MediaLogHandler handler = g_logHandler.load();
  if (!handler) return;
  char line[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  if (n > 0) handler(line);
}

}  // namespace

extern "C" kavo::project::MediaAssetReader* KavoMediaOpenReader(const char* path) {
  return new kavo::project::FFmpegMediaReader(path);
}

extern "C" void KavoMediaSetLog(kavo::project::MediaLogHandler handler) {
  g_logHandler.store(handler);
  av_log_set_callback(handler ? ForwardLog : av_log_default_callback);
}
