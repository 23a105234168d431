#pragma once
// Writes video clips for tests and benchmarks, so that no sample media is
// ever needed: small lossless ones (FFV1 in Matroska), and ones made by
// FFmpeg's lossy encoders as users' files are.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavo::project::testing {

// BGRA of pixel (x, y) (y = 0 is the top row) of `frame`.
using ClipPixel = std::function<std::array<uint8_t, 4>(int32_t frame, int32_t x, int32_t y)>;

// `frameCount` frames of width x height at `frameRate` (a whole number);
// with `alpha` the clip keeps the alpha channel, else it is dropped. False
// when FFmpeg refuses any step.
bool WriteLosslessClip(const std::string& path, int32_t width, int32_t height, int32_t frameCount,
                       int32_t frameRate, bool alpha, const ClipPixel& pixel);

// A clip made by one of FFmpeg's encoders.
struct EncodedClip {
  std::string container = "mp4";  // FFmpeg's muxer name: "avi", "mp4", "matroska"
  std::string encoder = "libx264";  // "mpeg4", "libx264", ...
  int32_t width = 160;
  int32_t height = 96;
  int32_t frameCount = 50;
  // The nominal rate, rateNumerator / rateDenominator frames a second.
  int32_t rateNumerator = 25;
  int32_t rateDenominator = 1;
  int32_t maxBFrames = 0;
  int32_t gop = 12;
  // The pixel format coded (FFmpeg's name: "yuv420p", "yuv422p10le",
  // "yuva420p"), and the colour matrix and range the clip is made with and
  // tagged with (FFmpeg's names: "bt709", "bt2020nc", "smpte170m"; "tv",
  // "pc"); empty: untagged, made as BT.601 in the format's own range.
  std::string pixelFormat = "yuv420p";
  std::string colourMatrix;
  std::string colourRange;
  // Encoder options ("preset=veryfast", "qscale=4").
  std::vector<std::pair<std::string, std::string>> options;
  // Frame f starts at times[f] / timeScale seconds; empty: at f / rate.
  std::vector<int64_t> times;
  int32_t timeScale = 1000;
  // Muxer options ("movflags=+faststart").
  std::vector<std::pair<std::string, std::string>> muxerOptions;
  // How players show the picture: turned by quarter turns clockwise (the
  // display matrix) and its pixels this wide for their height.
  int32_t quarterTurns = 0;
  int32_t aspectNumerator = 1;
  int32_t aspectDenominator = 1;
  // A sound track beside the video (none when `sound` is empty): 16-bit
  // stereo frames (left, right) at `soundRate`, through `soundEncoder`.
  std::string soundEncoder = "aac";
  int32_t soundRate = 48000;
  std::vector<int16_t> sound;
};

// False when FFmpeg refuses any step (an encoder it lacks among them).
bool WriteEncodedClip(const std::string& path, const EncodedClip& clip, const ClipPixel& pixel);

// A file of sound alone: `sound` (16-bit stereo frames) at `rate` through
// FFmpeg's `encoder` into `container` ("ogg", "webm"). False when FFmpeg
// refuses any step.
bool WriteEncodedSound(const std::string& path, const std::string& container, const std::string& encoder, int32_t rate,
                       const std::vector<int16_t>& sound);

// Whether the linked FFmpeg has the encoder named so.
bool HasEncoder(const std::string& name);

// Zeroes the bytes of the frames first to last (the encoder's frame
// numbers) where the file keeps them, as damage on a disk does: the file
// still opens. The first `kept` bytes of each frame are left, so that the
// decoder finds the frame and hides what it lost. False when the file cannot
// be read or rewritten.
bool DamageClipFrames(const std::string& path, int32_t first, int32_t last, int64_t kept = 0);
// Zeroes `count` bytes of the file from inside the data of its video packet
// `packet` (counted in the file's order, which is decoding order): from
// its middle when the packet holds them, else from its second byte on, on
// into whatever follows. False when the file cannot be read or rewritten.
bool ZeroPacketBytes(const std::string& path, int32_t packet, int64_t count);
// Cuts the file after the bytes of `frame` (frames stored in the encoder's
// order, without B-frames), as an interrupted copy leaves it.
bool CutClipAfterFrame(const std::string& path, int32_t frame);

// A picture that tells its frame number through lossy coding: ten blocks
// (five across, two down), white for a set bit, black for a clear one.
std::array<uint8_t, 4> FrameNumberPixel(int32_t frame, int32_t x, int32_t y, int32_t width, int32_t height);
// The number such a picture shows in BGRA rows (top row first), read at
// the blocks' centres; -1 when a centre is neither clearly white nor
// clearly black, or not opaque.
int32_t ReadFrameNumber(const uint8_t* rows, int64_t rowBytes, int32_t width, int32_t height);

}  // namespace kavo::project::testing
