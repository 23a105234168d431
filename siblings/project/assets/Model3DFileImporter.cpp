/*
 * Loads the model module once and runs each bounded import through a child process: ImportFile and
 * ImportMemory wrap a module call in an ImportCall, and ImportBounded runs it on a large stack via
 * RunBoundedImport. AnswerImport writes the child's result to a descriptor, and ReadAnswer parses
 * those bytes back in the parent. The answer is one tag byte: 'R' followed by a reason, or 'A'
 * followed by the opened-file list and the wire model. The in-process variants call the module
 * directly, with no bounds. Every path first needs ModelModule to have loaded the module, and a
 * load failure becomes the error.
 */
#include "siblings/project/assets/Model3DFileImporter.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "siblings/project/assets/ImportProcess.h"
#include "siblings/project/assets/LargeStackThread.h"
#include "siblings/project/assets/Model3DWire.h"
#include "siblings/project/assets/SiblingModule.h"
#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

namespace {

// The module's entry points, or null with the reason it could not be loaded.
const Model3DImportEntryPoints* ModelModule(std::string& error) {
  // call_once makes the module load and symbol lookup happen once per process, even when first
  // imports run concurrently. A failed load is not retried, so every later call reports the same
  // failure.
  static std::once_flag once;
  static const Model3DImportEntryPoints* points = nullptr;
  static std::string* failure = new std::string;  // never destroyed: imports may run during exit
  std::call_once(once, [] {
    void* handle = OpenSiblingModule("libkavomodel.so", *failure);
    if (!handle) return;
    const auto entry = reinterpret_cast<decltype(&KavoModelImportEntryPoints)>(
        dlsym(handle, "KavoModelImportEntryPoints"));
    // A missing symbol and an entry function that returns null both leave a null table here.
    points = entry ? entry() : nullptr;
    if (!points) *failure = "libkavomodel.so lacks its entry point";
  });
  if (!points) error = "cannot load the model importer: " + *failure;
  return points;
}

// Loops until all bytes are written, because write may take only part of them. An interrupted call
// is retried, while an error or a zero-byte write returns false.
bool WriteAll(int fd, const void* bytes, size_t size) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t done = ::write(fd, b, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    b += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Writes a 4-byte length in host byte order, then the UTF-8 bytes; this is the per-file framing
// ReadAnswer expects.
void WriteText(int fd, const std::wstring& text) {
  const QByteArray utf8 = QString::fromStdWString(text).toUtf8();
  const uint32_t n = static_cast<uint32_t>(utf8.size());
  WriteAll(fd, &n, 4) && WriteAll(fd, utf8.constData(), n);
}

// The import's answer: 'R' and a reason, or 'A', the files the reader
// opened (a count, then each a length and UTF-8) and the asset.
using ImportCall = std::function<std::shared_ptr<Model3DAsset>(std::vector<std::wstring>* opened, std::string*)>;

// Runs the import call, turns its outcome into the answer on fd, and returns whether the writes
// succeeded. A bad_alloc thrown by the reader, or a reason that mentions it, becomes a message
// naming the memory bound. memoryBytes >> 20 converts bytes to MiB, so 536870912 gives 512. An
// empty reason is replaced so the parent always gets text.
bool AnswerImport(int fd, const ImportCall& call, const ImportBounds& bounds) {
  std::string reason;
  std::vector<std::wstring> opened;
  std::shared_ptr<Model3DAsset> asset;
  try {
    asset = call(&opened, &reason);
  } catch (const std::bad_alloc&) {
    reason = "std::bad_alloc";
  }
  if (!asset) {
    if (reason.find("std::bad_alloc") != std::string::npos)
      reason = "Damaged model: a count in the file asks for more memory than an import may use (" +
               std::to_string(bounds.memoryBytes >> 20) + " MiB)";
    if (reason.empty()) reason = "Damaged model: its reader refused it without a reason";
    // The reason carries no length: it runs to the end of the answer.
    return WriteAll(fd, "R", 1) && WriteAll(fd, reason.data(), reason.size());
  }
  if (!WriteAll(fd, "A", 1)) return false;
  const uint32_t count = static_cast<uint32_t>(opened.size());
  if (!WriteAll(fd, &count, 4)) return false;
  for (const auto& file : opened) WriteText(fd, file);
  // The model's wire form follows the last file name.
  return WriteModel3DWire(*asset, [fd](const void* bytes, size_t size) { return WriteAll(fd, bytes, size); });
}

// The parent's side: the answer read back, trusting nothing.
std::shared_ptr<Model3DAsset> ReadAnswer(const uint8_t* data, size_t size, const Model3DImportOptions& options,
                                         std::vector<std::wstring>* opened, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  if (!data || size == 0) return fail("the import gave no answer");
  const struct {
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
    const uint8_t* bytes;
    size_t length;
  } answer{data, size};
  // A refusal is the rest of the bytes, read as the reason.
  if (data[0] == 'R') {
    std::string reason(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (reason.empty()) reason = "Damaged model: its reader refused it without a reason";
    return fail(reason);
  }
  // Five bytes is the least an 'A' answer can hold: the tag and the 4-byte file count.
  if (data[0] != 'A' || answer.size() < 5) return fail("the import's answer is damaged (no model)");
  size_t at = 1;
  uint32_t count = 0;
  std::memcpy(&count, answer.data() + at, 4);
  at += 4;
  // Each listed file needs at least its 4-byte length, so a count above the remaining bytes
  // divided by 4 cannot fit. Rejecting it first keeps the loop from running to a huge count. For
  // example, with 13 bytes, at is 5 and 8 remain, so any count above 2 fails.
  if (count > (answer.size() - at) / 4) return fail("the import's answer is damaged (files)");
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    // Every length and name is checked against the bytes left before it is read, so a truncated
    // answer fails instead of reading past the end.
    if (answer.size() - at < 4) return fail("the import's answer is damaged (files)");
    std::memcpy(&n, answer.data() + at, 4);
    at += 4;
    if (n > answer.size() - at) return fail("the import's answer is damaged (files)");
    if (opened)
      opened->push_back(
          QString::fromUtf8(reinterpret_cast<const char*>(answer.data() + at), static_cast<int>(n)).toStdWString());
    at += n;
  }
  // Whatever follows the file list is the model's wire form.
  return ReadModel3DWire(answer.data() + at, answer.size() - at, options, error);
}

// Returns null unless the answer callback ran and ReadAnswer produced an asset. The same error
// pointer goes to RunBoundedImport and ReadAnswer, so either may fill it.
std::shared_ptr<Model3DAsset> ImportBounded(const ImportCall& call, const ImportBounds& bounds,
                                            const Model3DImportOptions& options, std::vector<std::wstring>* opened,
                                            std::string* error) {
  std::shared_ptr<Model3DAsset> asset;
  // The child runs on a copy of this thread's stack: a large one.
  RunWithLargeStack([&] {
    RunBoundedImport([&](int fd) { return AnswerImport(fd, call, bounds); }, bounds,
                     [&](const ImportAnswer& answer) {
                       asset = ReadAnswer(answer.Data(), answer.Size(), options, opened, error);
                     },
                     error);
  });
  return asset;
}

}  // namespace

// If stat fails, size stays 0 and is still passed to ImportBoundsForFile. The filename is set here
// in the parent, after the answer has been read.
std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportFile(const std::wstring& path,
                                                              const Model3DImportOptions& options, std::string* error,
                                                              std::vector<std::wstring>* opened) {
  std::string reason;
  const Model3DImportEntryPoints* module = ModelModule(reason);
  if (!module) {
    if (error) *error = reason;
    return nullptr;
  }
  struct stat info {};
  const QByteArray path8 = QString::fromStdWString(path).toUtf8();
  const uint64_t size = ::stat(path8.constData(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  auto asset = ImportBounded(
      [&](std::vector<std::wstring>* files, std::string* why) {
        return module->importFileHere(path, options, files, why);
      },
      ImportBoundsForFile(size), options, opened, error);
  if (asset) asset->SetFilename(path);
  return asset;
}

std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportMemory(const uint8_t* data, size_t size,
                                                                const std::string& formatHint,
                                                                const Model3DImportOptions& options,
                                                                std::string* error) {
  std::string reason;
  const Model3DImportEntryPoints* module = ModelModule(reason);
  if (!module) {
    if (error) *error = reason;
    return nullptr;
  }
  // Empty input is refused before any child is started.
  if (!data || size == 0) {
    if (error) *error = "No data";
    return nullptr;
  }
  // Keyed here: the child's IDs are its own copy of ours.
  const std::wstring key = L"memory-" + NewObjectID().ToWString();
  return ImportBounded(
      [&](std::vector<std::wstring>*, std::string* why) {
        return module->importMemoryHere(data, size, formatHint, options, key, why);
      },
      ImportBoundsForFile(size), options, nullptr, error);
}

// Runs the module's reader on this thread with no child and no bounds, so a crash or runaway
// allocation in the reader affects this process.
std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportFileInProcess(const std::wstring& path,
                                                                       const Model3DImportOptions& options,
                                                                       std::string* error) {
  std::string reason;
  if (const Model3DImportEntryPoints* module = ModelModule(reason)) return module->importFile(path, options, error);
  if (error) *error = reason;
  return nullptr;
}

std::shared_ptr<Model3DAsset> Model3DFileImporter::ImportMemoryInProcess(const uint8_t* data, size_t size,
                                                                         const std::string& formatHint,
                                                                         const Model3DImportOptions& options,
                                                                         std::string* error) {
  std::string reason;
  if (const Model3DImportEntryPoints* module = ModelModule(reason))
    return module->importMemory(data, size, formatHint, options, error);
  if (error) *error = reason;
  return nullptr;
}

}  // namespace kavo::project
