// What the project library opens: a project file and the pictures it names
// must be regular files. A FIFO blocks an open until a writer comes and a
// device never ends; either would hang the application that loads them.
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;
namespace fs = std::filesystem;

// Runs `body` in a child process: its exit status, or -1 when it did not end
// within `seconds` (it is killed then). The old code never ended.
int InputsChildStatus(const std::function<int()>& body, int seconds = 60) {
  const pid_t child = ::fork();
  if (child == 0) {
    int status = 3;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int raw = 0;
  while (::waitpid(child, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &raw, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
}

// 0: refused with "not a readable file" (or `expected`); 1: refused
// otherwise; 2: loaded.
int InputsLoadStatus(const std::string& path, const std::string& expected) {
  try {
    project::LoadProjectFile(path);
    return 2;
  } catch (const project::ProjectFileError& e) {
    return std::string(e.what()).find(expected) != std::string::npos ? 0 : 1;
  }
}

TEST(ProjectFileInputs, ProjectFilesThatAreNoRegularFilesAreRefused) {
  pendrel::test::TempDir dir;
  const std::string fifo = dir.File("pipe.pendrel");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Larger than any project file, yet no disk space: refused after reading
  // no more than the limit, whatever size the file reported at its open.
  const std::string huge = dir.File("huge.pendrel");
  std::ofstream(huge).put('<');
  fs::resize_file(huge, (std::uintmax_t{64} << 20) + 1);
  const struct {
    const char* what;
    std::string path;
    const char* message;
  } rows[] = {
      {"FIFO", fifo, "not a readable file"},
      {"endless device", "/dev/zero", "not a readable file"},
      {"folder", dir.Path(), "not a readable file"},
      {"larger than the limit", huge, "is not a project file (size)"},
      {"missing", dir.File("none.pendrel"), "cannot open"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(InputsChildStatus([&] { return InputsLoadStatus(row.path, row.message); }), 0);
  }

  // A regular file, also through a link, loads as before.
  project::testing::ProjectBuilder builder;
  builder.Composition(L"Main", 16, 16, 25.0, 10);
  const std::string file = dir.File("real.pendrel");
  project::SaveProjectFile(*builder.Get(), file);
  const std::string link = dir.File("link.pendrel");
  fs::create_symlink(file, link);
  EXPECT_EQ(project::LoadProjectFile(link)->Assets().Assets().size(), 1u);
}

TEST(ProjectFileInputs, PicturesThatAreNoRegularFilesAreRefused) {
  pendrel::test::TempDir dir;
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(QColor(10, 20, 30));
  const std::string real = dir.File("real.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(real)));
  const std::string link = dir.File("link.png");
  fs::create_symlink(real, link);

  // The asset of a FIFO or a device is offline, at once; a link reads.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(InputsChildStatus([&] {
                const auto asset = project::ImageAsset::Create(fs::path(path).wstring());
                return asset->Width() == 0 && asset->Status() != project::ImageAssetStatus_Online ? 0 : 1;
              }),
              0);
  }
  EXPECT_EQ(project::ImageAsset::Create(fs::path(link).wstring())->Width(), 4);

  // A project naming one is refused, naming the element and the path.
  project::testing::ProjectBuilder builder;
  auto image = project::ImageAsset::Create(fs::path(real).wstring());
  builder.Get()->Assets().Add(image);
  const std::string good = project::WriteProjectFile(*builder.Get(), dir.Path());
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    std::string text = good;
    const size_t at = text.find("Path=\"real.png\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 15, "Path=\"" + path + "\"");
    project::ProjectFileOptions options;
    options.folder = dir.Path();
    EXPECT_EQ(InputsChildStatus([&] {
                try {
                  project::ReadProjectFile(text, options);
                  return 2;
                } catch (const project::ProjectFileError& e) {
                  return std::string(e.what()).find("not a readable file " + path) != std::string::npos ? 0 : 1;
                }
              }),
              0);
  }
}

}  // namespace
