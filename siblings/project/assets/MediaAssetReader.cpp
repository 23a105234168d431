#include "siblings/project/assets/MediaAssetReader.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "siblings/project/assets/FFmpegMediaReader.h"

namespace kavo::project {

int32_t MediaAssetReader::GetVideoFrameOpenGLUsingFrameRate(double, int32_t, uint32_t, int32_t, int32_t, uint32_t) {
  return 1;  // no hardware route
}

namespace {

constexpr char kModuleName[] = "libkavomedia.so";

// A file no reader could be made for: the media module is missing.
class UnreadableMedia : public MediaAssetReader {
 public:
  int32_t Status() const override { return MediaReaderStatus_CannotOpen; }
  bool HasVideo() const override { return false; }
  bool VideoCanDecodeToDataType(ZyChannelDataType) const override { return false; }
  int32_t GetVideoFrameUsingFrameRate(double, int32_t, int32_t, int32_t, ZyImageChannels, ZyChannelDataType,
                                      ZyFrameResolution, MediaByteArray&, int32_t&, uint8_t*, int64_t, int32_t&,
                                      int32_t&, void*, int32_t&, int32_t) override {
    return MediaFrame_NotReady;
  }
};

struct MediaModule {
  std::mutex mutex;
  bool tried = false;
  decltype(&KavoMediaOpenReader) open = nullptr;
  decltype(&KavoMediaSetLog) setLog = nullptr;
  MediaLogHandler handler = nullptr;
};

MediaModule& Module() {
  static MediaModule* module = new MediaModule;  // never destroyed: readers may outlive statics
  return *module;
}

// The module beside this library first (the build and an installed tree
// keep them together), then wherever the loader looks.
void* LoadModule(std::string& error) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OpenMediaFileReader), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kModuleName;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* reason = dlerror();
    error = reason ? reason : path;
  }
  if (void* handle = dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL)) return handle;
  if (error.empty()) {
    const char* reason = dlerror();
    error = reason ? reason : kModuleName;
  }
  return nullptr;
}

// Loads the module once (it stays: its readers and FFmpeg's threads may
// live until exit). Called with the module's mutex held.
void LoadLocked(MediaModule& module) {
  if (module.tried) return;
  module.tried = true;
  std::string error;
  void* handle = LoadModule(error);
  if (handle) {
    module.open = reinterpret_cast<decltype(module.open)>(dlsym(handle, "KavoMediaOpenReader"));
    module.setLog = reinterpret_cast<decltype(module.setLog)>(dlsym(handle, "KavoMediaSetLog"));
    if (!module.open || !module.setLog) {
      module.open = nullptr;
      module.setLog = nullptr;
      error = std::string(kModuleName) + " lacks its entry points";
    }
  }
  if (!module.open) {
    const std::string message = "cannot load the media reader: " + error;
    if (module.handler)
      module.handler(message.c_str());
    else
      std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  if (module.handler) module.setLog(module.handler);
}

}  // namespace

std::shared_ptr<MediaAssetReader> OpenMediaFileReader(const std::string& path) {
  MediaModule& module = Module();
  decltype(&KavoMediaOpenReader) open = nullptr;
  {
    std::lock_guard<std::mutex> lock(module.mutex);
    LoadLocked(module);
    open = module.open;
  }
  if (!open) return std::make_shared<UnreadableMedia>();
  return std::shared_ptr<MediaAssetReader>(open(path.c_str()));
}

void SetMediaLogHandler(MediaLogHandler handler) {
  MediaModule& module = Module();
  std::lock_guard<std::mutex> lock(module.mutex);
  module.handler = handler;
  if (module.setLog) module.setLog(handler);
}

}  // namespace kavo::project
