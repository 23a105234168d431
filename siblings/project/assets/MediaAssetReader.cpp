/*
 * Loads the media module once, on first need, and hands out its file readers. MediaModuleOnce
 * holds the state in a never-destroyed object whose mutex serialises loading, handler changes and
 * symbol lookups. OpenMediaFileReader returns the module's reader, or an UnreadableMedia when the
 * module could not be loaded. A log handler set before loading is kept and passed to the module
 * once it loads.
 */
#include "siblings/project/assets/MediaAssetReader.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "siblings/project/assets/FFmpegMediaReader.h"
#include "siblings/project/assets/MediaSound.h"
#include "siblings/project/assets/SiblingModule.h"

namespace kavo::project {

int32_t MediaAssetReader::GetVideoFrameOpenGLUsingFrameRate(double, int32_t, uint32_t, int32_t, int32_t, uint32_t) {
  return 1;  // no hardware route
}

namespace {

constexpr char kMediaModuleName[] = "libkavomedia.so";

// A file no reader could be made for: the media module is missing.
class UnreadableMedia : public MediaAssetReader {
 public:
  int32_t Status() const override { return MediaReaderStatus_CannotOpen; }
  bool HasVideo() const override { return false; }
  bool VideoCanDecodeToDataType(ZyChannelDataType) const override { return false; }
  int32_t GetVideoFrameUsingFrameRate(double, int32_t, int32_t, int32_t, ZyImageChannels, ZyChannelDataType,
                                      ZyFrameResolution, MediaByteArray&, int32_t&, uint8_t*, int64_t, int32_t&,
                                      int32_t&, void*, int32_t&, int32_t) override {
    // Every frame request answers NotReady and leaves the output arguments untouched.
    return MediaFrame_NotReady;
  }
};

struct MediaModuleState {
  std::mutex mutex;
  // `tried` is set on the first attempt, whether or not it succeeds, so a failed load is never
  // retried.
  bool tried = false;
  decltype(&KavoMediaOpenReader) open = nullptr;
  decltype(&KavoMediaSetLog) setLog = nullptr;
  void* handle = nullptr;
  MediaLogHandler handler = nullptr;
};

MediaModuleState& MediaModuleOnce() {
  static MediaModuleState* module = new MediaModuleState;  // never destroyed: readers may outlive statics
  return *module;
}

// Loads the module once (it stays: its readers and FFmpeg's threads may
// live until exit). Called with the module's mutex held.
void LoadMediaModuleLocked(MediaModuleState& module) {
  if (module.tried) return;
  module.tried = true;
  std::string error;
  void* handle = OpenSiblingModule(kMediaModuleName, error);
  if (handle) {
    module.open = reinterpret_cast<decltype(module.open)>(dlsym(handle, "KavoMediaOpenReader"));
    module.setLog = reinterpret_cast<decltype(module.setLog)>(dlsym(handle, "KavoMediaSetLog"));
    // Both entry points are required; with either missing, the handle is dropped and the module
    // counts as absent.
    if (!module.open || !module.setLog) {
      handle = nullptr;
      module.open = nullptr;
      module.setLog = nullptr;
      error = std::string(kMediaModuleName) + " lacks its entry points";
    }
  }
  // The failure is reported once, to the handler when one is already set, otherwise to stderr.
  if (!module.open) {
    const std::string message = "cannot load the media reader: " + error;
    if (module.handler)
      module.handler(message.c_str());
    else
      std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  module.handle = handle;
  // A handler set before loading reaches the module here.
  if (module.handler) module.setLog(module.handler);
}

}  // namespace

std::shared_ptr<MediaAssetReader> OpenMediaFileReader(const std::string& path) {
  MediaModuleState& module = MediaModuleOnce();
  decltype(&KavoMediaOpenReader) open = nullptr;
  {
    // The lock covers only loading and copying the entry point; readers are opened outside it, so
    // several can be opened at once.
    std::lock_guard<std::mutex> lock(module.mutex);
    LoadMediaModuleLocked(module);
    open = module.open;
  }
  if (!open) return std::make_shared<UnreadableMedia>();
  // The shared_ptr takes ownership of the pointer the module returns and deletes it with the
  // default deleter.
  return std::shared_ptr<MediaAssetReader>(open(path.c_str()));
}

void* MediaModuleEntry(const char* name) {
  MediaModuleState& module = MediaModuleOnce();
  std::lock_guard<std::mutex> lock(module.mutex);
  LoadMediaModuleLocked(module);
  // Null when the module did not load or lacks the named symbol.
  return module.handle ? dlsym(module.handle, name) : nullptr;
}

void SetMediaLogHandler(MediaLogHandler handler) {
  MediaModuleState& module = MediaModuleOnce();
  std::lock_guard<std::mutex> lock(module.mutex);
  module.handler = handler;
  // Before the module loads, the handler is only stored; LoadMediaModuleLocked passes it on.
  if (module.setLog) module.setLog(handler);
}

}  // namespace kavo::project
