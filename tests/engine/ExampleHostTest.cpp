// The example host tried as a new user would: failures it must notice and
// explain in one line, inputs it must refuse before they cost gigabytes,
// parameters it must make discoverable, files it must not write through
// links, and plug-in texts it must not let loose on the terminal.
#include <GL/glew.h>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/EarlyPipeReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/TgaFile.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;
using kavo::pendrel::enginetest::HostWithin;
using kavo::pendrel::enginetest::ReadFile;

std::string VariantDir(const std::string& variant) { return std::string(PENDREL_TESTPLUGINS_DIR) + "/" + variant; }

std::string SmallPicture(const ::pendrel::test::TempDir& dir) {
  QImage image(4, 4, QImage::Format_RGBA8888);
  image.fill(QColor(10, 20, 30));
  const std::string in = dir.File("in.png");
  EXPECT_TRUE(image.save(QString::fromStdString(in)));
  return in;
}

// One line on standard error, a failure status and no output file.
void ExpectRefused(const HostRun& run, const std::string& out, const std::string& what) {
  EXPECT_NE(run.status, 0) << what;
  EXPECT_EQ(run.err.rfind("pendrel-host: ", 0), 0u) << what << ": " << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
  EXPECT_FALSE(fs::exists(out)) << what;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A few hundred bytes whose header promises a picture of width x height.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  const std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", std::string(64, '\0')) +
         Chunk("IEND", "");
}

TEST(ExampleHost, ARenderWhosePluginFailedSaysWhyAndWritesNothing) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string out = dir.File("out.png");
  const HostRun run = Host(dir, {"render", "--plugins", VariantDir("setup_fails"), "--effect", "Test Plugin", "--in",
                                 in, "--out", out});
  ExpectRefused(run, out, "render set-up fails");
  EXPECT_NE(run.err.find("Failed to initialize shaders"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("setup_fails.kvpl"), std::string::npos) << "names the file\n" << run.err;
  EXPECT_EQ(run.out.find("Rendered"), std::string::npos) << run.out;

  // A plug-in that cannot make its controls (its message 2) is named with
  // its file, once, by every job that takes it.
  for (const char* job : {"render", "info"}) {
    SCOPED_TRACE(job);
    std::vector<std::string> args = {job, "--plugins", VariantDir("controls_fail")};
    if (std::string(job) == "render") args.insert(args.end(), {"--effect", "Test Plugin", "--in", in, "--out", out});
    else args.push_back("Test Plugin");
    const HostRun refused = Host(dir, args);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.err, "pendrel-host: " + std::string(job) + ": Test Plugin (" + VariantDir("controls_fail") +
                               "/controls_fail.kvpl) cannot make its controls: QueryProperties returned error 0\n");
    EXPECT_EQ(refused.out, "") << refused.out;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(ExampleHost, PicturesTooLargeAreRefusedBeforeDecoding) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("out.png");
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  ASSERT_GT(maxSide, 0);

  // Wider than GL can hold, yet small: a real picture.
  QImage wide(maxSide + 1, 1, QImage::Format_RGBA8888);
  wide.fill(Qt::white);
  const std::string widePath = dir.File("wide.png");
  ASSERT_TRUE(wide.save(QString::fromStdString(widePath)));
  HostRun run = Host(dir, {"render", "--in", widePath, "--out", out});
  ExpectRefused(run, out, "wider than GL");
  EXPECT_NE(run.err.find(std::to_string(maxSide)), std::string::npos) << run.err;

  // A tiny file promising 12000 x 12000: refused from its header alone.
  const std::string bomb = dir.Write("bomb.png", PngHeaderOnly(12000, 12000));
  run = Host(dir, {"render", "--in", bomb, "--out", out});
  ExpectRefused(run, out, "decompression bomb");
  EXPECT_NE(run.err.find("12000 x 12000"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("67108864"), std::string::npos) << run.err;
}

TEST(ExampleHost, InfoSetsUpAnOpenFXInstanceAsRenderWould) {
  ::pendrel::test::TempDir dir;
  // The example filter and transition: each created, then destroyed before
  // the job ends (the sanitizers watch both).
  for (const char* effect : {"Tint", "Wipe"}) {
    const HostRun run = Host(dir, {"info", effect});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("OpenFX instance: created\n"), std::string::npos) << effect << "\n" << run.out;
    EXPECT_EQ(run.out.find("Failed to create"), std::string::npos) << run.out;
  }
  // A native effect has no OpenFX instance to speak of.
  const HostRun run = Host(dir, {"info", "Invert"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("OpenFX instance"), std::string::npos) << run.out;
}

TEST(ExampleHost, InfoListsAnEffectsParametersWithoutTheEnginesOwn) {
  ::pendrel::test::TempDir dir;
  HostRun run = Host(dir, {"info", "Curves"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Name, type, default and range of each; text values quoted.
  const std::vector<std::string> expected = {"channel", "choice", "0 to 3", "mix", "float", "100", "0 to 100",
                                             "Choices of channel: 0 Master, 1 Red, 2 Green, 3 Blue"};
  for (const std::string& text : expected) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  EXPECT_NE(run.out.find("curves tool"), std::string::npos) << run.out;

  // A native effect: the engine's labels are no parameters of it.
  run = Host(dir, {"info", "Invert"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("KV_Persistant_Message"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no parameters"), std::string::npos) << run.out;

  run = Host(dir, {"info", "No Such Effect"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(ExampleHost, SetRefusesTheEnginesOwnControls) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string out = dir.File("out.png");
  for (const char* name : {"KV_Persistant_Message_Error", "KV_Persistant_Message_Info"}) {
    const HostRun run = Host(dir, {"render", "--in", in, "--out", out, "--set", std::string(name) + "=hello"});
    ExpectRefused(run, out, name);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("info"), std::string::npos) << "points to the list: " << run.err;
  }
}

TEST(ExampleHost, CurvesSaysWhyItCannotRender) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string out = dir.File("out.png");
  const HostRun run = Host(dir, {"render", "--in", in, "--out", out, "--effect", "Curves"});
  ExpectRefused(run, out, "Curves");
  EXPECT_NE(run.err.find("curves tool"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("code -3"), std::string::npos) << run.err;
}

TEST(ExampleHost, AnEffectThatFailedToLoadGivesTheLoadersReason) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string out = dir.File("out.png");
  const HostRun run =
      Host(dir, {"render", "--plugins", VariantDir("unresolved"), "--effect", "unresolved", "--in", in, "--out", out});
  ExpectRefused(run, out, "unresolved symbol");
  EXPECT_NE(run.err.find("KvTest_DefinedNowhere"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("unresolved.kvpl"), std::string::npos) << run.err;
}

TEST(ExampleHost, OutputNeverGoesThroughAPlantedLink) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string victim = dir.Write("victim.txt", "precious");
  const std::string out = dir.File("out.png");
  // Links where the old fixed temporary name and the output itself would be.
  fs::create_symlink(victim, dir.File(".out.png.part"));
  fs::create_symlink(victim, out);
  const HostRun run = Host(dir, {"render", "--in", in, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_FALSE(QImage(QString::fromStdString(out)).isNull());
  // Readable by others as any new file (the umask decides), not mkstemp's 0600.
  EXPECT_NE(fs::status(out).permissions() & fs::perms::owner_read, fs::perms::none);
  // Nothing else left behind: no temporary file.
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{".out.png.part", "in.png", "out.png", "stderr.txt",
                                                                 "stdout.txt", "victim.txt"}));
}

TEST(ExampleHost, AnOutputThatCannotBeWrittenSaysWhy) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string folder = dir.File("frames/x");
  fs::remove(folder);
  fs::create_directories(folder);
  fs::create_directories(dir.File("shot.png"));
  const struct {
    std::vector<std::string> args;
    std::string cause;
  } cases[] = {
      {{"render", "--in", in, "--out", folder}, ": is a folder"},
      {{"render", "--in", in, "--out", dir.File("shot.png")}, ": is a folder"},
      {{"text", "a", "--out", folder}, ": is a folder"},
      {{"audio", "--out", folder}, ": is a folder"},
      // A device is written to in place, and its refusal is the system's.
      {{"audio", "--out", "/dev/full"}, ": No space left on device"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const HostRun run = Host(dir, c.args);
    EXPECT_EQ(run.status, 1) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: ", 0), 0u) << joined << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << joined << "\n" << run.err;
    EXPECT_NE(run.err.find(c.cause + "\n"), std::string::npos) << joined << "\n" << run.err;
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Nodes that are no files at the output's name, for every job that writes a
// picture: /dev/null takes the picture (PNG, as no suffix says otherwise),
// a pipe someone reads gets the PNG's bytes in place, a pipe nobody reads, a
// socket and a block device with no driver are refused in one line; none is
// replaced by a file.
TEST(ExampleHost, DevicesPipesAndSocketsAtTheOutputsNameAreNeverReplaced) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string model = dir.Write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const std::string node = dir.File("nodes/o.png");
  fs::remove(node);
  const std::vector<std::vector<std::string>> jobs = {
      {"render", "--in", in}, {"text", "a"}, {"compose"}, {"model", "--in", model}};
  auto withOut = [](std::vector<std::string> args, const std::string& out) {
    args.insert(args.end(), {"--out", out});
    return args;
  };
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.front());
    const HostRun devNull = Host(dir, withOut(job, "/dev/null"));
    EXPECT_EQ(devNull.status, 0) << devNull.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A reader on a pipe, its end open before the host starts: the picture
    // arrives through it.
    ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
    const int readEnd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    std::atomic<bool> hostDone{false};
    std::string heard;
    std::thread reader([&] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n > 0) {
          heard.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 && hostDone.load()) {
          break;  // every writer gone, the host too
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
    });
    const HostRun piped = Host(dir, withOut(job, node));
    hostDone = true;
    reader.join();
    ::close(readEnd);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(heard.substr(0, 4), "\x89PNG");
    QImage picture;
    EXPECT_TRUE(
        picture.loadFromData(reinterpret_cast<const uchar*>(heard.data()), static_cast<int>(heard.size()), "PNG"));
    EXPECT_TRUE(fs::is_fifo(node));

    const auto start = std::chrono::steady_clock::now();
    const HostRun unread = Host(dir, withOut(job, node));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "pendrel-host: " + job.front() + ": cannot write " + node + ": a pipe nobody reads\n");
    EXPECT_TRUE(fs::is_fifo(node));
    fs::remove(node);

    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", node.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const HostRun socketRun = Host(dir, withOut(job, node));
    EXPECT_EQ(socketRun.status, 1);
    EXPECT_EQ(socketRun.err, "pendrel-host: " + job.front() + ": cannot write " + node + ": is a socket\n");
    EXPECT_TRUE(fs::is_socket(node));
    ::close(listener);
    fs::remove(node);

    // A major number no driver has; left out where nodes cannot be made.
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(240, 77)) == 0) {
      const HostRun block = Host(dir, withOut(job, node));
      EXPECT_EQ(block.status, 1);
      EXPECT_EQ(std::count(block.err.begin(), block.err.end(), '\n'), 1) << block.err;
      EXPECT_NE(block.err.find("cannot write " + node + ": "), std::string::npos) << block.err;
      EXPECT_TRUE(fs::is_block_file(node));
      fs::remove(node);
    }
    EXPECT_TRUE(fs::is_empty(dir.File("nodes")));
  }
}

// A pipe whose reader leaves after ten bytes, as `head -c 10` does, and a
// link to it: the job fails in one line with the system's reason, not by a
// signal, and the pipe stays.
TEST(ExampleHost, AnOutputPipeWhoseReaderLeavesEarlyIsSaidInOneLine) {
  ::pendrel::test::TempDir dir;
  const std::string node = dir.File("early.wav");
  const std::string link = dir.File("link.wav");
  ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
  for (const std::string& out : {node, link}) {
    SCOPED_TRACE(out);
    ::pendrel::test::EarlyPipeReader reader(node, 10);
    ASSERT_TRUE(reader.Opened());
    // A second of stereo sound: more than the pipe holds.
    const HostRun run = Host(dir, {"audio", "--out", out});
    EXPECT_TRUE(reader.Join());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "pendrel-host: audio: cannot write " + out + ": Broken pipe\n");
    EXPECT_TRUE(fs::is_fifo(node));
  }
}

// Outputs written over existing files and under long names: a replaced
// regular file keeps its mode, one the user may not write is refused as cp
// refuses it, and names up to the folder's limit are written.
TEST(ExampleHost, OutputsKeepTheModeOfWhatTheyReplaceAndTakeLongNames) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string work = dir.File("work/x");
  fs::remove(work);
  const std::string folder = fs::path(work).parent_path().string();
  const bool root = ::geteuid() == 0;
  const struct {
    std::string name;
    mode_t mode;  // of the file there before; 0: none
    bool written;
  } cases[] = {
      {"private.png", 0600, true},
      {"shared.png", 0664, true},
      // As root, the rule is the owner's mode kept.
      {"readonly.png", 0444, root},
      {std::string(246, 'n') + ".png", 0, true},  // 250 bytes
      {std::string(251, 'n') + ".png", 0, true},  // 255 bytes, the limit
      {std::string(251, 'o') + ".png", 0640, true},
  };
  for (const auto& c : cases) {
    const std::string out = folder + "/" + c.name;
    if (c.mode != 0) {
      std::ofstream(out) << "old";
      ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
    }
    const HostRun run = Host(dir, {"render", "--in", in, "--out", out});
    const std::string what = c.name.substr(0, 20) + " (" + std::to_string(c.name.size()) + " bytes)";
    if (c.written) {
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      EXPECT_FALSE(QImage(QString::fromStdString(out)).isNull()) << what;
      if (c.mode != 0) {
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << what;
      }
    } else {
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.err, "pendrel-host: render: cannot write " + out + ": Permission denied\n") << what;
      EXPECT_EQ(ReadFile(out), "old") << what;
    }
  }
  // Nothing left beside them.
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FolderEntries(folder), names);
}

// The job stopped (SIGTERM) while it writes a large output: the old output
// stays whole and nothing else is left in its folder.
TEST(ExampleHost, AJobStoppedWhileWritingLeavesTheOldOutputAndNoTemporary) {
  ::pendrel::test::TempDir dir;
  const std::string work = dir.File("work/x");
  fs::remove(work);
  const std::string folder = fs::path(work).parent_path().string();
  // Noise, so that compressing it at level 9 takes a while.
  QImage picture(3000, 3000, QImage::Format_RGB32);
  uint32_t state = 12345;
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      state = state * 1664525u + 1013904223u;
      line[x] = 0xFF000000u | (state >> 8);
    }
  }
  const std::string in = dir.File("in.bmp");
  ASSERT_TRUE(picture.save(QString::fromStdString(in)));
  const std::string out = folder + "/same.png";
  std::ofstream(out) << "old output";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execl(PENDREL_HOST_BINARY, PENDREL_HOST_BINARY, "render", "--in", in.c_str(), "--out", out.c_str(),
            "--png-compression", "9", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Writing has begun once the job holds a file of the output's folder open.
  bool writing = false;
  int status = 0;
  bool ended = false;
  for (int tries = 0; tries < 12000 && !writing && !ended; ++tries) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec)) {
      const fs::path target = fs::read_symlink(entry.path(), ec);
      if (!ec && target.parent_path() == fs::path(folder) && target.filename() != "same.png") writing = true;
    }
    if (!writing) {
      ended = ::waitpid(child, &status, WNOHANG) == child;
      ::usleep(10000);
    }
  }
  if (!ended) {
    ::kill(child, SIGTERM);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  ASSERT_TRUE(writing) << "the job ended (status " << status << ") before it was seen writing";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(ReadFile(out), "old output");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"same.png"});
}

TEST(ExampleHost, DefaultOutputGoesToTheCurrentFolder) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string work = dir.File("work/x");
  fs::remove(work);
  const std::string folder = fs::path(work).parent_path().string();
  const HostRun run = Host(dir, {"render", "--in", in}, folder);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = folder + "/pendrel-render.png";
  EXPECT_FALSE(QImage(QString::fromStdString(written)).isNull());
  EXPECT_NE(run.out.find(written), std::string::npos) << run.out;
}

bool HasRawControls(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {  // C1 controls, U+0080 to U+009F
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next < 0xA0) return true;
    }
  }
  return false;
}

TEST(ExampleHost, ListPrintsPluginTextsEscaped) {
  ::pendrel::test::TempDir dir;
  // The hostile plug-in, and a copy whose file name (logged) carries escapes.
  const std::string folder = dir.File("plugins/x");
  fs::remove(folder);
  const fs::path plugins = fs::path(folder).parent_path();
  fs::copy_file(VariantDir("hostile_text") + "/hostile_text.kvpl", plugins / "hostile.kvpl");
  fs::copy_file(VariantDir("testplugin") + "/testplugin.kvpl", plugins / "evil\x1b[2J\x07.kvpl");
  const HostRun run = Host(dir, {"list", "--plugins", plugins.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(HasRawControls(run.out)) << run.out;
  EXPECT_NE(run.out.find("Evil\\e[31mRed\\r\\nFAKE ROW\\u{9B}"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Tests|\\e]0;owned\\x07"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("evil\\e[2J\\x07.kvpl"), std::string::npos) << run.out;
  // No forged table row.
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("FAKE ROW", 0), 0u) << line;
}

}  // namespace

namespace {

TEST(ExampleHost, ListTreeShowsTheCategoriesAndInfoTheOpenFXFolders) {
  ::pendrel::test::TempDir dir;
  const std::string folder = dir.File("plugins/x");
  fs::remove(folder);
  const fs::path plugins = fs::path(folder).parent_path();
  fs::copy_file(VariantDir("testplugin") + "/testplugin.kvpl", plugins / "testplugin.kvpl");
  const HostRun run = Host(dir, {"list", "--plugins", plugins.string(), "--tree"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::size_t tree = run.out.find("\nCategory tree:\nRoot\n");
  ASSERT_NE(tree, std::string::npos) << run.out;
  // The built-in curves plug-in sits in a category of its own.
  EXPECT_NE(run.out.find("    [", tree), std::string::npos) << run.out;
  EXPECT_LT(tree, run.out.find("\nManager log:")) << run.out;

  const HostRun info = Host(dir, {"info"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("OpenFX folders:\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  /usr/OFX/KelvroPro\n  /usr/OFX/Plugins\n"), std::string::npos) << info.out;

  // With --plugins, that folder is shown and searched first.
  const HostRun mine = Host(dir, {"info", "--plugins", plugins.string()});
  ASSERT_EQ(mine.status, 0) << mine.err;
  EXPECT_NE(mine.out.find("\nPlug-in folder: " + plugins.string() + "\n"), std::string::npos) << mine.out;
  EXPECT_NE(mine.out.find("OpenFX folders:\n  " + plugins.string() + "\n"), std::string::npos) << mine.out;
  EXPECT_EQ(mine.out.find("Example plug-in folder"), std::string::npos) << mine.out;

  // The top-level help names both.
  const HostRun help = Host(dir, {"--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("  list [--plugins DIR] [--tree]\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  info [EFFECT] [--plugins DIR]\n"), std::string::npos) << help.out;
}

// A picture with detail everywhere, so that its compressed data is large.
QImage NoisyPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      image.setPixel(x, y, 0xFF000000u | (state >> 8));
    }
  return image;
}

std::string EncodedPicture(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

// A 24-bit BMP's headers declaring 100000 x -100000 pixels (top-down), and
// one row of them.
std::string HugeBmp() {
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::string info = le(40, 4) + le(100000, 4) + le(static_cast<uint32_t>(-100000), 4) + le(1, 2) + le(24, 2) +
                           le(0, 4) + le(0, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
  const std::string row(300000, '\x40');
  return "BM" + le(static_cast<uint32_t>(14 + info.size() + row.size()), 4) + le(0, 4) + le(54, 4) + info + row;
}

// Damaged pictures and bad values: the libraries' own messages never reach
// standard error, our line says what failed.
TEST(ExampleHost, DamagedPicturesAndBadValuesAreOneLine) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("out.png");
  const std::string png = EncodedPicture(NoisyPicture(256, 256), "png");
  std::string badCrc = png;
  badCrc[29] = static_cast<char>(badCrc[29] ^ 0x55);  // the IHDR chunk's CRC
  const std::string empty = std::string("\x89PNG\r\n\x1a\n", 8) +
                            Chunk("IHDR", BigEndian(0) + BigEndian(0) + std::string("\x08\x06\x00\x00\x00", 5)) +
                            Chunk("IEND", "");
  const std::string jpeg = EncodedPicture(NoisyPicture(64, 64), "jpg");
  // A 640 x 480 JPEG damaged in its scan three ways: cut and closed with
  // an end-of-image marker, 2,000 bytes zeroed, an end marker inside.
  const std::string large = EncodedPicture(NoisyPicture(640, 480), "jpg");
  const size_t scan = large.find("\xFF\xDA"), middle = scan + (large.size() - scan) / 2;
  std::string zeroed = large, marked = large;
  zeroed.replace(middle, 2000, std::string(2000, '\0'));
  marked.replace(middle, 2, "\xFF\xD9");
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;",
                        43);
  const std::string bmp = EncodedPicture(NoisyPicture(64, 48), "bmp");
  const std::string webp = EncodedPicture(NoisyPicture(64, 48), "webp");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  } rows[] = {
      {"truncated PNG", {"render", "--in", dir.Write("cut.png", png.substr(0, png.size() / 2))}, 1, "cut.png"},
      {"bad IHDR CRC", {"render", "--in", dir.Write("crc.png", badCrc)}, 1, "crc.png"},
      {"0 x 0 PNG", {"render", "--in", dir.Write("empty.png", empty)}, 1, "empty.png"},
      {"truncated JPEG", {"render", "--in", dir.Write("cut.jpg", jpeg.substr(0, 120))}, 1, "cut.jpg"},
      // libjpeg decodes what is there and only warns; the rest came grey.
      {"JPEG cut in its scan", {"render", "--in", dir.Write("half.jpg", jpeg.substr(0, jpeg.size() / 2))}, 1,
       "half.jpg: Premature end of JPEG file"},
      // Pictures the libraries read only in part, drawn grey, transparent
      // or wrong: refused with the reason.
      {"JPEG cut and closed", {"render", "--in", dir.Write("closed.jpg", large.substr(0, middle) + "\xFF\xD9")}, 1,
       "closed.jpg: Corrupt JPEG data: premature end of data segment"},
      {"JPEG zeroed", {"render", "--in", dir.Write("zeroed.jpg", zeroed)}, 1, "zeroed.jpg: Corrupt JPEG data"},
      {"JPEG end marker in its scan", {"render", "--in", dir.Write("marked.jpg", marked)}, 1,
       "marked.jpg: Corrupt JPEG data"},
      {"GIF cut", {"render", "--in", dir.Write("cut.gif", gif.substr(0, 40))}, 1,
       "cut.gif: the GIF ends before its trailer (cut short)"},
      {"BMP cut", {"render", "--in", dir.Write("cut.bmp", bmp.substr(0, bmp.size() / 2))}, 1,
       "rows of pixels (cut short)"},
      {"BMP of a header alone", {"render", "--in", dir.Write("head.bmp", bmp.substr(0, 54))}, 1,
       "head.bmp: the BMP holds 0 of its 48 rows"},
      {"WebP cut", {"render", "--in", dir.Write("cut.webp", webp.substr(0, webp.size() / 2))}, 1, "cut.webp: "},
      {"empty WAV", {"audio", "--in", dir.Write("empty.wav", "")}, 1, "empty.wav: the file is empty"},
      // Refused by Qt's reader without a word.
      {"BMP of 100000 x -100000", {"render", "--in", dir.Write("huge.bmp", HugeBmp())}, 1,
       "huge.bmp: its header gives no size the image reader accepts"},
      {"font index", {"font", "DejaVu Sans", "--index", "99999"}, 2, "--index"},
      {"font size", {"font", "DejaVu Sans", "--size", "0"}, 2, "--size"},
      {"font name missing", {"font"}, 2, "a font name"},
      {"layout alignment", {"layout", "Hello", "--align", "9"}, 2, "--align"},
      {"layout argument", {"layout", "Hello", "--nope"}, 2, "--nope"},
      {"layout width 0", {"layout", "Hello", "--width", "0"}, 2, "--width wants a number of pixels from 1"},
      {"layout width -1", {"layout", "Hello", "--width", "-1"}, 2, "--width wants a number of pixels from 1"},
      {"list argument", {"list", "--nope"}, 2, "--nope"},
      {"list of a file", {"list", "--plugins", dir.Write("plain.txt", "x")}, 1, "list: not a folder: "},
      {"info argument", {"info", "Invert", "--nope"}, 2, "--nope"},
      {"unknown command", {"nope"}, 2, "nope"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = row.args;
    if (args.front() == "render") args.insert(args.end(), {"--out", out});
    const HostRun run = Host(dir, args);
    ExpectRefused(run, out, row.what);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("libpng"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
  }
  // The whole pictures of those kinds are drawn.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"whole.jpg", large}, {"whole.gif", gif},
                                    {"whole.bmp", bmp}, {"whole.webp", webp}}) {
    const HostRun whole = Host(dir, {"render", "--in", dir.Write(name, bytes), "--out", out});
    EXPECT_EQ(whole.status, 0) << name << ": " << whole.err;
  }
  // The library's reason is folded into our line.
  const HostRun cut = Host(dir, {"render", "--in", dir.File("cut.png"), "--out", out});
  EXPECT_NE(cut.err.find("cannot read image " + dir.File("cut.png") + ": Read Error"), std::string::npos) << cut.err;
}

// A run-length TGA (FFmpeg's default) renders as its pixels; Qt's own
// TGA reader knows none.
TEST(ExampleHost, RunLengthTgaIsRead) {
  ::pendrel::test::TempDir dir;
  std::vector<pendrel::test::RGBA8> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pixels.push_back({static_cast<uint8_t>(x < 4 ? 200 : 20), 40, 60, 255});
  pendrel::test::TgaLayout layout;
  layout.imageType = 10;
  layout.depth = 24;
  layout.alphaBits = 0;
  const std::string in = dir.Write("rle.tga", pendrel::test::EncodeTga(pixels, 8, 8, layout));
  const std::string out = dir.File("out.png");
  const HostRun run = Host(dir, {"render", "--in", in, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const QImage image(QString::fromStdString(out));
  ASSERT_EQ(image.width(), 8);
  // Through the default effect, Invert.
  EXPECT_EQ(qRed(image.pixel(1, 1)), 255 - 200);
  EXPECT_EQ(qRed(image.pixel(6, 6)), 255 - 20);
}

// Standard output as the picture: through a link of our own to
// /proc/self/fd/1 with standard output sent to a file, the picture lands in
// that file and the link stays; the status line goes to standard error.
// Into a pipe whose reader leaves early: one line and a status, no signal.
TEST(ExampleHost, StandardOutputTakesThePictureAndTheLineGoesToStandardError) {
  ::pendrel::test::TempDir dir;
  const std::string in = dir.Write("in.png", EncodedPicture(NoisyPicture(64, 48), "png"));
  const std::string link = dir.File("link.png");
  std::filesystem::create_symlink("/proc/self/fd/1", link);
  const HostRun run = Host(dir, {"render", "--in", in, "--out", link});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  QImage picture;
  EXPECT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(run.out.data()), static_cast<int>(run.out.size())));
  EXPECT_EQ(picture.width(), 64);
  EXPECT_EQ(run.err.rfind("Wrote ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // The same picture over its own input through the link: refused.
  const HostRun over = Host(dir, {"render", "--in", dir.File("stdout.txt"), "--out", link});
  EXPECT_EQ(over.status, 1) << over.err;
  EXPECT_NE(over.err.find("would replace"), std::string::npos) << over.err;
  // A large picture into `head -c 10`.
  const std::string big = dir.Write("big.png", EncodedPicture(NoisyPicture(1024, 1024), "png"));
  const std::string command = "'" + std::string(PENDREL_HOST_BINARY) + "' render --in '" + big +
                              "' --out /dev/stdout 2>'" + dir.File("pipe.err") + "' | head -c 10 >/dev/null; echo ${PIPESTATUS[0]} >'" +
                              dir.File("pipe.status") + "'";
  ASSERT_EQ(std::system(("bash '" + dir.Write("pipe.sh", command + "\n") + "'").c_str()), 0);
  const std::string status = kavo::pendrel::enginetest::ReadFile(dir.File("pipe.status"));
  const std::string err = kavo::pendrel::enginetest::ReadFile(dir.File("pipe.err"));
  EXPECT_EQ(status, "1\n") << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("/dev/stdout"), std::string::npos) << err;
}

// A FIFO would block the open until a writer comes, /dev/zero never ends:
// every input is refused unless it is a regular file, within seconds.
TEST(ExampleHost, InputsThatAreNoRegularFilesAreRefused) {
  ::pendrel::test::TempDir dir;
  const std::string in = SmallPicture(dir);
  const std::string out = dir.File("out.png");
  const std::string fifo = dir.File("pipe.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir.Path()}) {
    const struct {
      const char* what;
      std::vector<std::string> args;
    } rows[] = {
        {"compose FILE", {"compose", path, "--out", out}},
        {"render --in", {"render", "--in", path, "--out", out}},
        {"render --to", {"render", "--in", in, "--to", path, "--effect", "Crossfade", "--out", out}},
        {"font --file", {"font", "DejaVu Sans", "--file", path}},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + " " + path);
      // Generous for a loaded machine; the old code never ended.
      const HostRun run = HostWithin(dir, 120, row.args);
      ExpectRefused(run, out, row.what);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(path + ": not a readable file"), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("Opened from"), std::string::npos) << run.out;
    }
  }
  // Regular files behind links keep working.
  const std::string link = dir.File("link.png");
  fs::create_symlink(in, link);
  HostRun run = Host(dir, {"render", "--in", link, "--out", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(out));
  const std::string fontLink = dir.File("font.ttf");
  fs::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", fontLink);
  run = Host(dir, {"font", "DejaVu Sans", "--file", fontLink});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Face: DejaVu Serif"), std::string::npos) << run.out;
}

// Names are bytes: a name that is not UTF-8 is read and written as given,
// or refused where the engine takes wide text; never replaced.
TEST(ExampleHost, NamesThatAreNotUtf8AreUsedAsGivenOrRefused) {
  ::pendrel::test::TempDir dir;
  const std::string odd = "\xff\xfe";
  const std::string in = dir.Path() + "/" + odd + ".png";
  fs::copy_file(SmallPicture(dir), in);
  const std::string out = dir.Path() + "/out-" + odd + ".png";
  HostRun run = Host(dir, {"render", "--in", in, "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  {
    // Read back through the same bytes.
    QFile file;
    const int fd = ::open(out.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << "no file under the name given";
    ASSERT_TRUE(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QImage image;
    ASSERT_TRUE(image.load(&file, "png"));
    EXPECT_EQ(image.size(), QSize(4, 4));
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(255 - 10, 255 - 20, 255 - 30));  // Invert
  }

  const std::string folder = dir.Path() + "/pre_" + odd;
  const std::string plugins = dir.Path() + "/plug_" + odd;
  fs::create_directory(plugins);
  const struct {
    const char* what;
    std::vector<std::string> args;
  } refused[] = {
      {"presets --presets", {"presets", "--presets", folder, "--effect", "Gain", "--save", "Q", "--set", "gain=10"}},
      {"presets --plugins", {"presets", "--plugins", plugins}},
      {"render --plugins", {"render", "--plugins", plugins, "--in", in, "--out", dir.File("o.png")}},
      {"compose --plugins", {"compose", "--plugins", plugins, "--out", dir.File("o.png")}},
      {"font --file", {"font", "DejaVu Sans", "--file", in}},
      {"model --in", {"model", "--in", in, "--out", dir.File("o.png")}},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.what);
    run = Host(dir, row.args);
    ExpectRefused(run, dir.File("o.png"), row.what);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("the path is not UTF-8 text: "), std::string::npos) << run.err;
  }
  // Nothing written anywhere under a replaced name, nor under the name given.
  EXPECT_FALSE(fs::exists(folder));
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().string().find("\xEF\xBF\xBD"), std::string::npos) << entry.path();
}

}  // namespace
