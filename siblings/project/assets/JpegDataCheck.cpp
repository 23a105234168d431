/*
 * Decodes a JPEG fully with libjpeg to catch damaged scan data that libjpeg reports only as a
 * warning. Decode runs the whole decompression with errors turned into a longjmp back to its
 * setjmp, while OnMessage keeps the text of the first warning in Errors. JpegDataDamaged answers
 * true only when such a warning was seen; JpegFileDataDamaged reads a regular file's bytes and
 * hands them to it.
 */
#include "siblings/project/assets/JpegDataCheck.h"
#include "siblings/project/assets/PartialPictureCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

namespace kavo::project {

namespace {

// `manager` must stay the first member: libjpeg hands back a pointer to it as `info->err`, and the
// callbacks cast that pointer to Errors*.
struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char first[JMSG_LENGTH_MAX];
  bool warned;
};

// Replaces libjpeg's error_exit, which does not return; the jump lands at the setjmp in Decode,
// which destroys the decompressor and returns false.
void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

// Level -1 is a warning of damaged data; higher levels are trace messages.
void OnMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<Errors*>(info->err);
  // Only the first warning is kept; later warnings and trace messages (level 0 and up) are
  // dropped.
  if (level >= 0 || errors->warned) return;
  errors->warned = true;
  info->err->format_message(info, errors->first);
}

// The decoding itself, apart from any object with a destructor: longjmp
// leaves this frame.
bool Decode(const uint8_t* data, size_t size, Errors& errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnError;
  errors.manager.emit_message = OnMessage;
  errors.warned = false;
  errors.first[0] = '\0';
  jpeg_create_decompress(&info);
  // jpeg_create_decompress must run before this point so that jpeg_destroy_decompress is valid on
  // every jump back here.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Output scaling, fast DCT and no smoothing cut the work after entropy decoding; the entropy
  // decoding itself still reads every scan, so its warnings still come.
  info.scale_num = 1;
  info.scale_denom = 8;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  info.buffered_image = FALSE;
  jpeg_start_decompress(&info);
  const size_t row = static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components);
  // A single output row, taken from the image pool that libjpeg frees when the image is finished
  // or destroyed; `row ? row : 1` keeps the width above zero.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(row ? row : 1), 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  // Finishing reads on to the end-of-image marker, where more damage can raise a warning.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool JpegDataDamaged(const uint8_t* data, size_t size, std::string* reason) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  Errors errors{};
  const bool decoded = Decode(data, size, errors);
  // The warning decides, not whether decoding ended: an error without an earlier warning gives
  // false.
  if (!errors.warned) return false;
  (void)decoded;  // a warning before an error still tells what went wrong
  if (reason) *reason = errors.first;
  return true;
}

bool JpegFileDataDamaged(int fd, std::string* reason) {
  struct stat info {};
  // Only regular files of at least 4 bytes are read; anything else is answered false without
  // reading.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 4) return false;
  const std::vector<uint8_t> bytes = ReadFileStart(fd, static_cast<size_t>(info.st_size));
  return JpegDataDamaged(bytes.data(), bytes.size(), reason);
}

}  // namespace kavo::project
