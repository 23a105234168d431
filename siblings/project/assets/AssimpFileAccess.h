#pragma once
// How Assimp's readers reach files: only regular files (a FIFO or a device
// blocks or never ends), noted as they are opened, and text padded with line
// breaks where a reader would read past a line that fills its buffer. Part
// of the model module.
#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::project {

// Assimp's OBJ and PLY readers copy each line into a buffer exactly as long
// as the file, end it with a line break and no zero, and hand it to strtol:
// a line that fills that buffer (text whose only line break is its first or
// last byte) is read past its end. Two more line breaks after such text keep
// the buffer's last byte zero; readers of text take them as blank lines.
constexpr size_t kLineBreakPadding = 2;

// Line breaks (as the readers take them) in the bytes, counted up to `enough`.
size_t CountLineBreaks(const uint8_t* data, size_t size, size_t enough);

// Files the importer opens, the model and those beside it (an OBJ's MTL,
// a glTF's buffers): only regular files. Those opened are noted in
// `opened`, when given.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
 public:
  explicit RegularFilesOnly(std::vector<std::wstring>* opened = nullptr) : opened_(opened) {}
  bool Exists(const char* path) const override;
  Assimp::IOStream* Open(const char* path, const char* mode) override;

 private:
  std::vector<std::wstring>* opened_;
};

// Bytes in memory refer to no files.
class NoFiles : public Assimp::DefaultIOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
};

}  // namespace kavo::project
