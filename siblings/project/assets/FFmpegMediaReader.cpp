#include "siblings/project/assets/FFmpegMediaReader.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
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
constexpr int64_t kForwardFrames = 16;
// A seek that lands after the time asked for (an open group of pictures, a
// damaged key frame) is tried again further back, this many times.
constexpr int kSeekRetries = 4;
// Packets read at opening for the first frame.
constexpr int64_t kOpeningPackets = 1000;
// Timestamps of damaged files may be anything: kept where differences of
// them cannot overflow.
constexpr int64_t kTimestampBound = int64_t{1} << 60;

int64_t DivideUp(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

int64_t Bounded(int64_t value) { return std::clamp(value, -kTimestampBound, kTimestampBound); }

// The demuxer's name is a list ("mov,mp4,m4a,3gp,3g2,mj2").
bool DemuxerIs(const AVFormatContext* format, const char* name) {
  const std::string names = std::string(",") + format->iformat->name + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

bool DecoderOfH263Family(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_H263I:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
      return true;
    default:
      return false;
  }
}

// Keeps the first two and the last two of the sorted `from`: all that the
// stand-in rule looks at.
void KeepEnds(const std::vector<int64_t>& from, std::vector<int64_t>& to) {
  to.clear();
  for (size_t i = 0; i < from.size(); ++i)
    if (i < 2 || i + 2 >= from.size()) to.push_back(from[i]);
}

// Turns `width` x `height` BGRA pixels by `turns` quarter turns clockwise
// into `out`.
void Turn(const uint8_t* in, int64_t width, int64_t height, int turns, uint8_t* out, int64_t outStride) {
  const int64_t outWidth = turns % 2 ? height : width;
  const int64_t outHeight = turns % 2 ? width : height;
  for (int64_t y = 0; y < outHeight; ++y) {
    uint8_t* row = out + y * outStride;
    for (int64_t x = 0; x < outWidth; ++x) {
      int64_t sx = x, sy = y;
      if (turns == 1) sx = y, sy = height - 1 - x;
      else if (turns == 2) sx = width - 1 - x, sy = height - 1 - y;
      else if (turns == 3) sx = width - 1 - y, sy = x;
      std::memcpy(row + 4 * x, in + 4 * (sy * width + sx), 4);
    }
  }
}

// Signs of damage that reach a reader from FFmpeg's threads: the decoder's
// complaints, by the packet (its serial number) whose decoding raised them,
// and the demuxer's.
struct DamageLog {
  std::mutex mutex;
  std::vector<int64_t> serials;  // ascending, as packets are decoded in order
  bool indexBroken = false;
  // The demuxer complained of the file's bytes.
  std::atomic<bool> demuxerComplained{false};

  void Note(int64_t serial) {
    std::lock_guard<std::mutex> lock(mutex);
    serials.insert(std::upper_bound(serials.begin(), serials.end(), serial), serial);
  }
  // Whether a packet from `first` to `last` (serials) was damaged.
  bool Within(int64_t first, int64_t last) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = std::lower_bound(serials.begin(), serials.end(), first);
    return it != serials.end() && *it <= last;
  }
};

// The readers alive, for FFmpeg's log callback to find a message's reader
// by its context's `opaque` (frame threads copy it into their contexts).
std::mutex g_readersMutex;
std::set<const void*> g_readers;

// The shortest run of zero bytes in a packet that only lost or unwritten
// bytes on a disk leave behind (and decoders often decode into a torn
// picture without a word), by codec; 0: not looked for. Start codes and
// emulation prevention keep even three zero bytes apart in H.264, HEVC and
// MPEG video; the entropy coders of VP8, VP9 and AV1 leave runs of up to a
// few dozen in sound data (probability updates left out).
size_t ZeroRunOfDamage(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
      return 16;
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
      return 256;
    default:
      return 0;
  }
}

// Whether `data` holds a run of `length` zero bytes. With `startCodes`
// (streams of start codes: MPEG video, H.264 and HEVC in MPEG-TS) zero
// bytes may stuff the stream before a start code or at a packet's end, so
// a run followed by 0x01 or reaching the end does not count.
bool HasZeroRun(const uint8_t* data, int size, size_t length, bool startCodes) {
  const uint8_t* end = data + std::max(size, 0);
  for (const uint8_t* p = data; p < end;) {
    // Zero bytes are rare in coded data: memchr finds each quickly.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    if (!zero) return false;
    const uint8_t* after = zero;
    while (after < end && *after == 0) ++after;
    const bool stuffing = startCodes && (after == end || *after == 0x01);
    if (static_cast<size_t>(after - zero) >= length && !stuffing) return true;
    p = after;
  }
  return false;
}

// FFmpeg's messages at `level` from `context`: a decoder's or demuxer's
// complaint noted with the reader it belongs to.
void NoteComplaint(void* context, int level, const char* message) {
  if (!context || level > AV_LOG_WARNING) return;
  const AVClass* kind = *static_cast<const AVClass* const*>(context);
  if (kind == avcodec_get_class()) {
    if (level > AV_LOG_ERROR) return;
    const auto* codec = static_cast<const AVCodecContext*>(context);
    std::lock_guard<std::mutex> lock(g_readersMutex);
    if (g_readers.count(codec->opaque)) static_cast<DamageLog*>(codec->opaque)->Note(codec->reordered_opaque);
  } else if (kind == avformat_get_class()) {
    const auto* format = static_cast<const AVFormatContext*>(context);
    std::lock_guard<std::mutex> lock(g_readersMutex);
    if (!g_readers.count(format->opaque)) return;
    auto* damage = static_cast<DamageLog*>(format->opaque);
    if (level <= AV_LOG_ERROR) damage->demuxerComplained = true;
    if (message && std::strstr(message, "broken or empty index")) {
      // An MXF file without its index (cut before it): seeks land by a
      // guess at the bit rate and stamp what they find with the time asked.
      std::lock_guard<std::mutex> inner(damage->mutex);
      damage->indexBroken = true;
    }
  }
}

void LogMessage(void* context, int level, const char* format, va_list args);

// The log callback is ours from the first reader on: it sees the
// complaints whether or not anyone reads FFmpeg's messages.
void InstallLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(LogMessage); });
}

// Sets `scaler` to convert `decoded` as FFmpeg's own conversion to RGB
// does (`ffmpeg -pix_fmt rgb24`): by the matrix and range the frame
// carries. A matrix it does not name (or names none of swscale's) is
// BT.601; an unspecified range is the pixel format's own (full for the
// "yuvj" formats and grey, limited for the others).
void SetColourDetails(SwsContext* scaler, const AVFrame* decoded) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(decoded->format));
  if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))) return;
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler, &inverse, &sourceFull, &table, &destinationFull, &brightness, &contrast,
                               &saturation) < 0)
    return;
  int space = decoded->colorspace;
  if (space < AVCOL_SPC_BT709 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO) space = AVCOL_SPC_BT470BG;
  const int* coefficients = sws_getCoefficients(space);
  int full = sourceFull;
  if (decoded->color_range != AVCOL_RANGE_UNSPECIFIED) full = decoded->color_range == AVCOL_RANGE_JPEG;
  // Tables are built anew only when the frames' tags change.
  if (inverse && full == sourceFull && std::memcmp(inverse, coefficients, 4 * sizeof(int)) == 0) return;
  sws_setColorspaceDetails(scaler, coefficients, full, coefficients, destinationFull, brightness, contrast,
                           saturation);
}

}  // namespace

// Frames are told apart by their own timestamps, in ticks of the stream's
// time base: a frame shows from its timestamp until the next frame's. The
// state keeps the frame at or before the time last asked for and, once
// decoded, the one after it, so that reading in order never decodes a
// frame twice.
struct FFmpegMediaReader::State {
  std::mutex mutex;
  int32_t status = MediaReaderStatus_CannotOpen;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* ahead = nullptr;
  SwsContext* scaler = nullptr;
  int streamIndex = -1;
  AVRational timeBase{0, 1};
  // Timestamp of the first frame the decoder gives: the media's time 0.
  int64_t origin = 0;
  // Ticks of one frame at the nominal rate (at least 1) and of the media.
  int64_t frameTicks = 1;
  int64_t durationTicks = 0;
  double rate = 0.0;
  // The size shown: turned and stretched as players show the picture.
  int32_t width = 0;
  int32_t height = 0;
  // Quarter turns clockwise the picture is shown with (display matrix), and
  // the picture scaled before it is turned.
  int turns = 0;
  std::vector<uint8_t> unturned;
  int32_t frameCount = 0;
  bool alpha = false;
  // AVI keeps no presentation times, and FFmpeg's guesses for reordered
  // frames there are a frame late: frames count in the order of its index.
  bool indexOrder = false;
  // Frames every `gridTicks` (the file says its rate is constant): once the
  // file shows damage (the decoder's or the demuxer's complaint), a decoded
  // frame further on than the next one on the grid has frames missing
  // before it, which the demuxer dropped with the damaged bytes. MPEG-TS
  // and MXF, made for constant rates, may drop them without a word: there
  // every gap is frames missing. (A recording that dropped frames, in
  // Matroska or MP4, holds the frame before the gap, as players do.)
  bool constantRate = false;
  bool gapsAreLoss = false;
  double gridTicks = 1.0;
  bool damageSeen = false;

  bool haveFrame = false;
  bool haveAhead = false;
  bool drained = false;  // the decoder gave its last frame
  bool demuxDone = false;
  int64_t framePts = 0, frameSpan = 0;  // span 0: unknown
  int64_t aheadPts = 0, aheadSpan = 0;
  bool lastOutputKnown = false;
  int64_t lastOutput = 0;
  // Index position of the last packet sent, and frames come out since
  // without one (AVI).
  int64_t lastDts = 0;
  bool lastDtsKnown = false;
  int64_t drainedFrames = 0;
  // Timestamps of packets sent to the decoder whose frames have not come
  // out (sorted).
  std::vector<int64_t> pending;
  // Frames that never came out between the frame and the one ahead (or
  // after the frame, once drained): the first two and the last two.
  std::vector<int64_t> missing;
  // Frames skipped since the last one given, and whether frames now come
  // from the decoder built on missing ones.
  std::vector<int64_t> skipped;
  bool tainted = false;
  int consecutiveErrors = 0;
  int64_t packetBudget = -1;  // packets the decoder may still be sent; -1: any
  // The time from which the file, read to its end, held no frames; -1 while
  // none is known.
  int64_t cutAt = -1;
  int32_t seeks = 0;
  // Packets sent are numbered (the decoder hands the number on to the
  // frame): a frame is built on the packets from the last key packet
  // before it up to its own, in decoding order.
  DamageLog damage;
  size_t damageZeroRun = 0;
  bool zeroRunStartCodes = false;
  // Seeks cannot be trusted (an MXF file without its index): every frame is
  // reached by decoding on from the start.
  bool seekFromStart = false;
  int64_t serial = 0;
  int64_t serialAfterSeek = 1;
  std::vector<int64_t> keySerials;
  // Presentation times of packets by serial, while their frames may come.
  std::vector<std::pair<int64_t, int64_t>> serialTimes;

  ~State() {
    {
      std::lock_guard<std::mutex> lock(g_readersMutex);
      g_readers.erase(&damage);
    }
    sws_freeContext(scaler);
    av_frame_free(&ahead);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  void Open(const std::string& path) {
    {
      std::lock_guard<std::mutex> lock(g_readersMutex);
      g_readers.insert(&damage);
    }
    InstallLog();
    format = avformat_alloc_context();
    if (!format) return;
    format->opaque = &damage;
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
    // VP8 and VP9 keep alpha as a second picture in the packets' block
    // additions (WebM), which only libvpx's decoders read.
    bool blockAlpha = false;
    if (decoder->id == AV_CODEC_ID_VP8 || decoder->id == AV_CODEC_ID_VP9) {
      const AVDictionaryEntry* mode = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
      const AVCodec* vpx =
          avcodec_find_decoder_by_name(decoder->id == AV_CODEC_ID_VP9 ? "libvpx-vp9" : "libvpx");
      if (mode && std::atoi(mode->value) != 0 && vpx) {
        decoder = vpx;
        blockAlpha = true;
      }
    }
    damageZeroRun = ZeroRunOfDamage(decoder->id);
    // H.264 and HEVC in MP4 or Matroska keep lengths before their units
    // (their set-up data starts with version 1), elsewhere start codes.
    const AVCodecParameters* parameters = stream->codecpar;
    const bool lengthPrefixed = (decoder->id == AV_CODEC_ID_H264 || decoder->id == AV_CODEC_ID_HEVC) &&
                                parameters->extradata_size > 0 && parameters->extradata[0] == 1;
    zeroRunStartCodes = damageZeroRun != 0 && decoder->id != AV_CODEC_ID_VP8 && decoder->id != AV_CODEC_ID_VP9 &&
                        decoder->id != AV_CODEC_ID_AV1 && !lengthPrefixed;
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0) return;
    codec->opaque = &damage;
    // Frame threads: a frame late in a long group of pictures costs what
    // FFmpeg's own seek costs.
    codec->thread_count = 0;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Damage the decoder would conceal (drawing a torn picture, or an
    // earlier one again) fails the packet instead, or marks the frame: that
    // frame is missing. FFmpeg's frame threads mark H.264 frames only now
    // and then; its H.263 family (MPEG-4 part 2 among it) marks them
    // reliably but aborts the process when failing a damaged B-frame on
    // frame threads, so it only marks.
    codec->err_recognition = AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CRCCHECK;
    if (!DecoderOfH263Family(decoder->id)) codec->err_recognition |= AV_EF_EXPLODE;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    ahead = av_frame_alloc();
    if (!packet || !frame || !ahead) return;

    timeBase = stream->time_base;
    if (timeBase.num <= 0 || timeBase.den <= 0) return;
    indexOrder = DemuxerIs(format, "avi");
    AVRational guessed = av_guess_frame_rate(format, stream, nullptr);
    rate = guessed.num > 0 && guessed.den > 0 ? av_q2d(guessed) : 0.0;
    width = stream->codecpar->width;
    height = stream->codecpar->height;
    if (width <= 0 || height <= 0) return;
    turns = QuarterTurns(stream);
    // Stretched by the sample aspect ratio before it is turned.
    int32_t shownWidth = width;
    const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
    if (aspect.num > 0 && aspect.den > 0 && av_cmp_q(aspect, AVRational{1, 1}) != 0) {
      const double stretched = std::round(static_cast<double>(width) * aspect.num / aspect.den);
      if (stretched >= 1.0 && stretched <= 16384.0) shownWidth = static_cast<int32_t>(stretched);
    }
    width = turns % 2 ? height : shownWidth;
    height = turns % 2 ? shownWidth : height;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(stream->codecpar->format));
    alpha = blockAlpha || (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA));
    if (width <= 0 || height <= 0 || !(rate > 0.0) || !std::isfinite(rate)) return;
    const double secondsPerTick = av_q2d(timeBase);
    frameTicks = std::max<int64_t>(1, std::llround(std::min(1.0 / rate / secondsPerTick, 1.0e15)));
    // A variable rate shows as an average unlike the rate of its shortest
    // frames; files of it whose frames were dropped as they were recorded
    // may still say both alike (Matroska, MPEG-TS): hence the damage too.
    constantRate = !indexOrder && stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 &&
                   av_cmp_q(stream->avg_frame_rate, stream->r_frame_rate) == 0;
    gridTicks = std::min(1.0 / av_q2d(stream->avg_frame_rate) / secondsPerTick, 1.0e15);
    if (!(gridTicks >= 1.0)) constantRate = false;
    gapsAreLoss = DemuxerIs(format, "mpegts") || DemuxerIs(format, "mxf");
    status = MediaReaderStatus_Ready;
    // Time 0 is the first frame the decoder gives; a file whose first
    // frames cannot be decoded still opens, from where its stream starts.
    origin = indexOrder || stream->start_time == AV_NOPTS_VALUE ? 0 : Bounded(stream->start_time);
    // A file whose start is damaged is not read to its end here.
    packetBudget = kOpeningPackets;
    if (Pull(frame, framePts, frameSpan)) {
      origin = framePts;
      haveFrame = true;
    }
    packetBudget = -1;
    {
      std::lock_guard<std::mutex> lock(damage.mutex);
      seekFromStart = damage.indexBroken;
    }
    // The length is the stream's duration; containers that keep none for
    // the stream (Matroska) give the file's, which counts from the file's
    // time 0, not from the first frame.
    double seconds = 0.0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      seconds = static_cast<double>(stream->duration) * secondsPerTick;
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
      seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
      const double first = static_cast<double>(origin) * secondsPerTick;
      if (!indexOrder && first > 0.0 && first < seconds) seconds -= first;
    } else if (stream->nb_frames > 0) {
      seconds = static_cast<double>(stream->nb_frames) / rate;
    }
    // An AVI file's header counts the frames written; a cut file loses its
    // index (at the end), and FFmpeg's length with it: the frames past what
    // it holds are missing, not outside the video.
    if (indexOrder && stream->nb_frames > 0) seconds = std::max(seconds, static_cast<double>(stream->nb_frames) / rate);
    const double frames = std::ceil(seconds * rate - 1e-3);
    frameCount = !(frames > 0.0) ? 0
                 : frames >= static_cast<double>(std::numeric_limits<int32_t>::max())
                     ? std::numeric_limits<int32_t>::max()
                     : static_cast<int32_t>(frames);
    durationTicks = static_cast<int64_t>(std::min(seconds / secondsPerTick, 1.0e15));
  }

  // Quarter turns clockwise that the stream's display matrix asks for, as
  // players turn the picture; other angles are not turned.
  static int QuarterTurns(const AVStream* stream) {
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    const AVPacketSideData* data = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const uint8_t* matrix = data && data->size >= 9 * 4 ? data->data : nullptr;
#else
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (size < 9 * 4) matrix = nullptr;
#endif
    if (!matrix) return 0;
    // The matrix turns counter-clockwise by the angle it gives.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(angle)) return 0;
    const double quarters = angle / 90.0;
    const double nearest = std::round(quarters);
    if (std::fabs(quarters - nearest) > 0.01) return 0;
    return static_cast<int>(((static_cast<int64_t>(nearest) % 4) + 4) % 4);
  }

  int64_t TimestampOf(const AVFrame* decoded) {
    if (decoded->pkt_dts == AV_NOPTS_VALUE) ++drainedFrames;
    if (indexOrder) {
      // FFmpeg stamps a frame with the index position of the packet that
      // brought it out, which trails by the decoder's reordering delay.
      // Frames drained at the end come after the last packet's.
      const int64_t position = decoded->pkt_dts != AV_NOPTS_VALUE ? Bounded(decoded->pkt_dts) : lastDts + drainedFrames;
      return position - codec->has_b_frames;
    }
    int64_t pts = decoded->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = decoded->pts;
    if (pts == AV_NOPTS_VALUE) return lastOutputKnown ? lastOutput + frameTicks : origin;
    return Bounded(pts);
  }

  void Seek(int64_t target) {
    ++seeks;
    if (avformat_seek_file(format, streamIndex, std::numeric_limits<int64_t>::min(), target, target, 0) < 0)
      avformat_seek_file(format, streamIndex, std::numeric_limits<int64_t>::min(), target,
                         std::numeric_limits<int64_t>::max(), 0);
    avcodec_flush_buffers(codec);
    av_frame_unref(frame);
    av_frame_unref(ahead);
    haveFrame = haveAhead = drained = demuxDone = false;
    lastOutputKnown = false;
    lastDts = 0;
    lastDtsKnown = false;
    drainedFrames = 0;
    pending.clear();
    missing.clear();
    skipped.clear();
    tainted = false;
    serialAfterSeek = serial + 1;
  }

  // Whether the frame decoded from the packet numbered `built` is built on
  // a damaged packet: one from the last key packet before it (or the first
  // after a seek) up to its own.
  bool BuiltOnDamage(int64_t built) {
    if (built < serialAfterSeek || built > serial) return false;
    const auto key = std::upper_bound(keySerials.begin(), keySerials.end(), built);
    const int64_t first = key == keySerials.begin() ? serialAfterSeek : std::max(*(key - 1), serialAfterSeek);
    return damage.Within(first, built);
  }

  // The decoder's next frame into `into`, its timestamp and span, and the
  // frames missing since the last one in `missing`. A frame the decoder
  // says it concealed damage in is missing. Frames decoded after missing
  // ones up to the next key frame are built on what is missing (FFmpeg
  // fills in what it lacks without saying so): they count as missing too.
  // False when no frame is left.
  bool Pull(AVFrame* into, int64_t& pts, int64_t& span) {
    for (;;) {
      if (!Receive(into)) return false;
      pts = TimestampOf(into);
      bool gap = false;
      if (indexOrder) {
        gap = lastOutputKnown && pts > lastOutput + 1;
      } else {
        const auto end = std::upper_bound(pending.begin(), pending.end(), pts);
        for (auto it = pending.begin(); it != end; ++it)
          if (lastOutputKnown && *it > lastOutput && *it < pts) {
            skipped.push_back(*it);
            gap = true;
          }
        pending.erase(pending.begin(), end);
        if (into->decode_error_flags || (into->flags & AV_FRAME_FLAG_CORRUPT) || damage.demuxerComplained)
          damageSeen = true;
        if (constantRate && (damageSeen || gapsAreLoss) && lastOutputKnown && pts > lastOutput) {
          // The grid's frames between the last one and this one (besides
          // those whose packets came): the first two and the last two are
          // all the stand-in rule looks at.
          const int64_t lost = std::llround(static_cast<double>(pts - lastOutput) / gridTicks) - 1;
          for (int64_t k = 1; k <= lost; ++k) {
            if (k == 3 && lost > 4) k = lost - 1;
            skipped.push_back(lastOutput + std::llround(static_cast<double>(k) * gridTicks));
            gap = true;
          }
        }
      }
      if (gap) tainted = true;
      if (into->key_frame || into->pict_type == AV_PICTURE_TYPE_I) tainted = false;
      if (into->decode_error_flags || (into->flags & AV_FRAME_FLAG_CORRUPT)) tainted = true;
      if (BuiltOnDamage(into->reordered_opaque)) {
        damageSeen = true;
        tainted = true;
      }
      if (!tainted) break;
      if (!indexOrder) skipped.push_back(pts);
    }
    if (indexOrder && lastOutputKnown && pts > lastOutput + 1) {
      const int64_t first = lastOutput + 1;
      const int64_t last = pts - 1;
      for (int64_t at = first; at <= std::min(first + 1, last); ++at) skipped.push_back(at);
      for (int64_t at = std::max(first + 2, last - 1); at <= last; ++at) skipped.push_back(at);
    }
    std::sort(skipped.begin(), skipped.end());
    skipped.erase(std::unique(skipped.begin(), skipped.end()), skipped.end());
    KeepEnds(skipped, missing);
    skipped.clear();
    // Other containers' durations are decoding-order steps, not the frames'
    // spans once frames are reordered: the next frame tells.
    span = indexOrder ? 1 : 0;
    lastOutput = pts;
    lastOutputKnown = true;
    return true;
  }

  // The decoder's next frame, whatever it is built on.
  bool Receive(AVFrame* into) {
    av_frame_unref(into);
    for (;;) {
      int result = avcodec_receive_frame(codec, into);
      if (result == 0) return true;
      if (result == AVERROR_EOF) return false;
      if (result != AVERROR(EAGAIN)) {
        // A packet that would not decode: its frame is missing. A decoder
        // that fails without taking more input has given up.
        damageSeen = true;
        if (++consecutiveErrors > 8) return false;
        continue;
      }
      if (demuxDone) return false;
      result = av_read_frame(format, packet);
      if (result < 0) {
        demuxDone = true;
        avcodec_send_packet(codec, nullptr);  // drains the frames held back
        continue;
      }
      if (packet->stream_index == streamIndex) {
        if (packetBudget == 0) {
          av_packet_unref(packet);
          return false;
        }
        if (packetBudget > 0) --packetBudget;
        consecutiveErrors = 0;
        if (packet->dts != AV_NOPTS_VALUE) {
          lastDts = Bounded(packet->dts);
          lastDtsKnown = true;
        }
        if (!indexOrder && packet->pts != AV_NOPTS_VALUE) {
          const int64_t at = Bounded(packet->pts);
          pending.insert(std::upper_bound(pending.begin(), pending.end(), at), at);
        }
        // Numbered for the frame it brings and the decoder's complaints.
        codec->reordered_opaque = ++serial;
        if (packet->flags & AV_PKT_FLAG_KEY) {
          keySerials.push_back(serial);
          if (keySerials.size() > 64) keySerials.erase(keySerials.begin(), keySerials.begin() + 32);
        }
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) ||
            (damageZeroRun && packet->data &&
             HasZeroRun(packet->data, packet->size, damageZeroRun, zeroRunStartCodes))) {
          damageSeen = true;
          damage.Note(serial);
        }
        const int sent = avcodec_send_packet(codec, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) damageSeen = true;
      }
      av_packet_unref(packet);
    }
  }

  // After the last frame: the frames sent that never came out and, when
  // the media lasts longer than those, the frames that would follow them
  // (a cut file holds none of them, whatever its index says).
  void MissingAtEnd() {
    std::vector<int64_t> after = skipped;
    int64_t last = framePts;
    for (int64_t at : pending)
      if (at > framePts) {
        after.push_back(at);
        last = std::max(last, at);
      }
    const int64_t ownSpan = frameSpan > 0 ? frameSpan
                            : frame->pkt_duration > 0 ? Bounded(frame->pkt_duration)
                                                      : frameTicks;
    const int64_t end = origin + durationTicks;
    auto from = [&](int64_t next) {
      if (next >= end) return;
      after.push_back(next);
      after.push_back(next + frameTicks);
    };
    // The frames right after the last one too: the demuxer may have lost
    // them with their packets before the ones sent.
    from(framePts + std::max<int64_t>(ownSpan, 1));
    if (last != framePts) from(last + frameTicks);
    std::sort(after.begin(), after.end());
    after.erase(std::unique(after.begin(), after.end()), after.end());
    KeepEnds(after, missing);
  }

  // Seeks for the frame at `t`: 1 with a frame at or before it, 2 with
  // the frame after it standing in, 0 when none can be had.
  int SeekFor(int64_t t) {
    int64_t target = seekFromStart ? origin : t;
    for (int attempt = 0; attempt <= kSeekRetries; ++attempt) {
      Seek(target);
      int64_t landed = t;
      if (Pull(frame, framePts, frameSpan)) {
        haveFrame = true;
        if (framePts <= t) return 1;
        landed = std::min(framePts, t);
      }
      if (target <= origin) break;
      const int64_t back =
          attempt + 1 < kSeekRetries ? std::min(frameTicks, kTimestampBound >> 8) << (2 * (attempt + 1)) : kTimestampBound;
      target = std::max(origin, landed - back);
    }
    // A frame missing at the start: the next one stands in for it.
    if (haveFrame && framePts - t <= frameTicks) return 2;
    haveFrame = false;
    return 0;
  }

  // Whether the decoder was sent the key frame that `t` needs already, so
  // that decoding on costs less than a seek (a frame late in a long group
  // of pictures).
  bool SentKeyFrameOf(int64_t t) const {
    if (!lastDtsKnown) return false;
    AVStream* stream = format->streams[streamIndex];
    const int entry = av_index_search_timestamp(stream, t, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* key = entry >= 0 ? avformat_index_get_entry(stream, entry) : nullptr;
    return key && key->timestamp <= lastDts;
  }

  // The frame shown at `t`: 1 the frame, 2 the frame after it standing in
  // for a missing one, 0 none (frames missing around `t`). A stand-in is
  // only ever the next frame to the one asked for.
  int Find(int64_t t) {
    // Past the end of a file read to where it breaks off: nothing there to
    // seek to (a seek in a file that lost its index lands anywhere).
    if (cutAt >= 0 && t >= cutAt) return 0;
    const int64_t window = kForwardFrames * frameTicks;
    const bool reuse =
        haveFrame && framePts <= t && (seekFromStart || t - framePts <= window || SentKeyFrameOf(t));
    if (!reuse) {
      const int sought = SeekFor(t);
      if (sought != 1) return sought == 2 ? 1 : 0;
    }
    for (;;) {
      if (!haveAhead) {
        // The frame's own span holds `t`: nothing after it is needed.
        if (frameSpan > 0 && t < framePts + frameSpan) return 1;
        if (drained) break;
        if (!Pull(ahead, aheadPts, aheadSpan)) {
          drained = true;
          MissingAtEnd();
          // Read to the file's end: the frames missing there stay missing.
          if (demuxDone && missing.size() >= 2 && missing.front() > framePts)
            cutAt = cutAt >= 0 ? std::min(cutAt, missing[1]) : missing[1];
          break;
        }
        haveAhead = true;
      }
      if (aheadPts > t) break;
      std::swap(frame, ahead);
      framePts = aheadPts;
      frameSpan = aheadSpan;
      haveAhead = false;
      av_frame_unref(ahead);
    }
    if (missing.empty() || t < missing.front()) return 1;
    if (missing.size() == 1 || t < missing[1]) return 1;
    if (haveAhead && t >= missing.back()) return 2;
    return 0;
  }

  // The file's frame at `t`, counted at its nominal rate.
  int64_t FileFrame(int64_t t) const {
    return static_cast<int64_t>(std::floor(static_cast<double>(t - origin) * av_q2d(timeBase) * rate + 1e-6));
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
  if ((channels != ZyImageChannels_BGRA && channels != ZyImageChannels_RGBA) || dataType != ZyChannelDataType_UInt8 ||
      !buffer)
    return MediaFrame_Unsupported;
  int64_t divisor = 1;
  if (resolution == ZyFrameResolution_Half) divisor = 2;
  else if (resolution == ZyFrameResolution_Quarter) divisor = 4;
  else if (resolution != ZyFrameResolution_Full) return MediaFrame_Unsupported;

  const double askedRate = std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : s.rate;
  if (frame < 0 || frame >= MediaVideoStream(s.width, s.height, s.frameCount, s.rate).FrameCount(askedRate))
    return MediaFrame_OutOfRange;
  // The layer's media time in ticks; a millionth of a tick absorbs the
  // rounding of rates such as 30000/1001.
  const double ticks = static_cast<double>(frame) / askedRate / av_q2d(s.timeBase);
  const int64_t at = s.origin + static_cast<int64_t>(std::floor(std::min(ticks, 1.0e15) * (1.0 + 1e-12) + 1e-6));

  const int64_t outWidth = DivideUp(s.width, divisor);
  const int64_t outHeight = DivideUp(s.height, divisor);
  const int64_t stride = outWidth * 4;
  if (stride * outHeight > capacity) return MediaFrame_TooSmall;

  const int found = s.Find(at);
  if (!found) {
    NoteUndecodableFrame(s.FileFrame(at));
    return MediaFrame_DecodeFailed;
  }
  const AVFrame* decoded = found == 2 ? s.ahead : s.frame;
  // Scaled as stored (stretched by its sample aspect), then turned.
  const bool turned = s.turns != 0;
  const int64_t scaledWidth = s.turns % 2 ? outHeight : outWidth;
  const int64_t scaledHeight = s.turns % 2 ? outWidth : outHeight;
  const int flags = divisor == 1 && scaledWidth == decoded->width ? SWS_POINT : SWS_AREA;
  s.scaler = sws_getCachedContext(s.scaler, decoded->width, decoded->height,
                                  static_cast<AVPixelFormat>(decoded->format), static_cast<int>(scaledWidth),
                                  static_cast<int>(scaledHeight),
                                  channels == ZyImageChannels_RGBA ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA, flags, nullptr,
                                  nullptr, nullptr);
  if (!s.scaler) return MediaFrame_DecodeFailed;
  SetColourDetails(s.scaler, decoded);
  const int64_t scaledStride = scaledWidth * 4;
  if (turned) s.unturned.resize(static_cast<size_t>(scaledStride * scaledHeight));
  uint8_t* planes[4] = {turned ? s.unturned.data() : buffer, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(scaledStride), 0, 0, 0};
  if (sws_scale(s.scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides) !=
      static_cast<int>(scaledHeight))
    return MediaFrame_DecodeFailed;
  if (turned) Turn(s.unturned.data(), scaledWidth, scaledHeight, s.turns, buffer, stride);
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

namespace kavo::project {
namespace {

std::atomic<MediaLogHandler> g_logHandler{nullptr};

void LogMessage(void* context, int level, const char* format, va_list args) {
  NoteComplaint(context, level, format);
  const MediaLogHandler handler = g_logHandler.load();
  if (!handler) {
    av_log_default_callback(context, level, format, args);
    return;
  }
  if (level > AV_LOG_ERROR) return;
  char line[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  if (n > 0) handler(line);
}

}  // namespace
}  // namespace kavo::project

extern "C" kavo::project::MediaAssetReader* KavoMediaOpenReader(const char* path) {
  return new kavo::project::FFmpegMediaReader(path);
}

extern "C" void KavoMediaSetLog(kavo::project::MediaLogHandler handler) {
  kavo::project::g_logHandler.store(handler);
  kavo::project::InstallLog();
}
