#pragma once
// Outputs that would replace what the job reads: a frame written over the
// project file, or over a picture a later frame still shows, loses the
// input and draws from the replacement. Files are compared by device and
// inode, so that another name for the same file (a link, "./", a relative
// path) is caught too.
#include <string>
#include <vector>

namespace kavo::project {
class Project;
}

namespace pendrel::host {

struct JobInput {
  std::string path;
  std::string role;  // how the line names it: "the project file", "the input picture"...
};

// Throws a JobError (status 1) for the first of `outputs` that is one of
// `inputs`, in one line naming both.
void RefuseOutputsOverInputs(const char* job, const std::vector<std::string>& outputs,
                             const std::vector<JobInput>& inputs);

// The project file and every file the loaded project reads: pictures,
// media, models and the maps its models name.
std::vector<JobInput> ProjectInputs(const std::string& projectFile, const kavo::project::Project& project);

}  // namespace pendrel::host
