/*
 * Answers a plug-in's get_platform_data request from the call's effect reference. It writes the
 * main window as a pointer-sized value, or the plug-in file's path as zero-terminated UTF-8 cut to
 * at most kPlatformPathLimit bytes; any other request writes nothing.
 */
#include "ae/host/PlatformData.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {

PF_Err GetPlatformData(PF_ProgPtr effectRef, PF_PlatDataID which, void* data) {
  if (data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    PFProg* prog = PFProg::From(effectRef);
    if (which == PF_PlatData_MAIN_WND) {
      void* window = prog != nullptr && prog->manager != nullptr ? prog->manager->WindowHandle() : nullptr;
      // Copied as raw bytes, so the caller's buffer needs room for one pointer but no particular
      // alignment; a missing record or manager writes a null window.
      std::memcpy(data, &window, sizeof window);
    } else if (which == PF_PlatData_EXE_FILE_PATH_DEPRECATED || which == PF_PlatData_RES_FILE_PATH_DEPRECATED) {
      std::string path;
      if (prog != nullptr && prog->file != nullptr) path = kavo::platform::WideToUtf8(prog->file->Path());
      // The caller's buffer must hold kPlatformPathLimit + 1 bytes. Example: for a 300-byte path
      // whose byte 259 is a UTF-8 continuation byte, the loop backs the cut up to that character's
      // lead byte, so the whole character is dropped.
      size_t length = std::min<size_t>(path.size(), kPlatformPathLimit);
      // Never end inside a character.
      while (length > 0 && length < path.size() && (static_cast<unsigned char>(path[length]) & 0xC0) == 0x80)
        --length;
      char* out = static_cast<char*>(data);
      std::memcpy(out, path.data(), length);
      out[length] = '\0';
    }
  } catch (...) {
    // Nothing reaches the plug-in; what was written stays.
  }
  // Success is the answer for every request, including unknown ones and ones cut short by an
  // exception.
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
