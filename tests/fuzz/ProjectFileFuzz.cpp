// The project-file reader: any bytes either give a project or a
// ProjectFileError; a project read writes a file that reads back to the
// same text. Files are not looked at (pictures are taken as they are
// described), so the input alone decides.
#include <memory>
#include <string>

#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

PENDREL_FUZZ_TARGET(project_file) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ProjectFileOptions options;
  options.folder = "/nonexistent-project-folder";
  options.checkFiles = false;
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
