// The project-file reader: any bytes either give a project or a
// ProjectFileError; a project read writes a file that reads back to the
// same text. Text alone is read without looking at files (pictures are
// taken as they are described), so the input alone decides. Text, a zero
// byte, then bytes: the bytes become "picture.png" in a folder of the
// target's own and the text is read as the application reads it, files
// checked, so that pictures whose header reads and whose pixels do not meet
// the reader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

const std::filesystem::path& PictureFolder() {
  static const std::filesystem::path folder = [] {
    const char* dir = std::getenv("TMPDIR");
    std::filesystem::path path =
        std::filesystem::path(dir && *dir ? dir : "/tmp") / ("pendrel-project-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Files outside the target's folder stay unread: no parent steps, no
// absolute paths, no character references that could spell either.
bool StaysInFolder(const std::string& text) {
  if (text.find("..") != std::string::npos || text.find('&') != std::string::npos) return false;
  for (size_t at = text.find("Path"); at != std::string::npos; at = text.find("Path", at + 1)) {
    size_t i = at + 4;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '=' || text[i] == '"' || text[i] == '\''))
      ++i;
    if (i < text.size() && text[i] == '/') return false;
  }
  return true;
}

}  // namespace

PENDREL_FUZZ_TARGET(project_file) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string text = input.substr(0, zero);
  ProjectFileOptions options;
  options.folder = "/nonexistent-project-folder";
  options.checkFiles = false;
  // Warnings are made (and dropped), so that their paths run too.
  size_t warnings = 0;
  options.warn = [&warnings](const std::string& line) { warnings += line.empty() ? 0 : 1; };
  if (zero != std::string::npos) {
    if (!StaysInFolder(text)) return 0;
    const std::filesystem::path picture = PictureFolder() / "picture.png";
    std::FILE* file = std::fopen(picture.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(input.data() + zero + 1, 1, input.size() - zero - 1, file);
    std::fclose(file);
    // Gone again when this input is done, however it ends.
    static thread_local struct Remover {
      std::filesystem::path path;
      ~Remover() {
        if (!path.empty()) std::remove(path.c_str());
      }
    } remover;
    remover.path = picture;
    options.folder = PictureFolder();
    options.checkFiles = true;
  }
  std::shared_ptr<Project> project;
  try {
    project = ReadProjectFile(text, options);
  } catch (const ProjectFileError&) {
    return 0;
  }
  FUZZ_CHECK(project != nullptr);
  const std::string written = WriteProjectFile(*project, options.folder);
  std::shared_ptr<Project> again;
  try {
    again = ReadProjectFile(written, options);
  } catch (const ProjectFileError&) {
    FUZZ_CHECK(!"a written project file reads back");
  }
  FUZZ_CHECK(WriteProjectFile(*again, options.folder) == written);
  return 0;
}
