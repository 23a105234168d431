// The whole-file writer every output, preset and cache goes through: links
// at the name replaced and never followed, modes kept, long names written,
// concurrent writers leaving one whole file, a stopped writer leaving
// nothing. Each row runs with unnamed temporaries (where the file system
// has them) and with named ones, as on file systems without.
#include "platform/files/WholeFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/EarlyPipeReader.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kavo::platform::RemovePendingTemporaries;
using kavo::platform::UseNamedTemporariesOnly;
using kavo::platform::WholeFileResult;
using kavo::platform::WriteWholeFile;

std::string WholeFileRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> WholeFileNames(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

mode_t WholeFileMode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

mode_t WholeFileUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Runs the test body once with each kind of temporary.
class WholeFile : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseNamedTemporariesOnly(GetParam()); }
  void TearDown() override { UseNamedTemporariesOnly(false); }
  ::pendrel::test::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, WholeFile, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(WholeFile, NewFilesAndLinksAtTheName) {
  const std::string fresh = dir_.File("fresh.txt");
  ASSERT_TRUE(WriteWholeFile(fresh, "one", 0644).written);
  EXPECT_EQ(WholeFileRead(fresh), "one");
  EXPECT_EQ(WholeFileMode(fresh), 0644 & ~WholeFileUmask());

  // A link at the name, to a file and to nothing: replaced, never followed.
  const std::string victim = dir_.Write("victim.txt", "precious");
  const std::string linked = dir_.File("linked.txt");
  fs::create_symlink(victim, linked);
  const std::string dangling = dir_.File("dangling.txt");
  fs::create_symlink(dir_.File("made-through-the-link.txt"), dangling);
  for (const std::string& path : {linked, dangling}) {
    ASSERT_TRUE(WriteWholeFile(path, "mine").written) << path;
    EXPECT_FALSE(fs::is_symlink(path)) << path;
    EXPECT_EQ(WholeFileRead(path), "mine") << path;
    EXPECT_EQ(WholeFileMode(path), 0666 & ~WholeFileUmask()) << path;
  }
  EXPECT_EQ(WholeFileRead(victim), "precious");
  EXPECT_FALSE(fs::exists(dir_.File("made-through-the-link.txt")));
  EXPECT_EQ(WholeFileNames(dir_.Path()),
            (std::set<std::string>{"fresh.txt", "victim.txt", "linked.txt", "dangling.txt"}));
}

TEST_P(WholeFile, ARegularFileKeepsItsModeAndAFolderOrDeviceTheirAnswers) {
  for (const mode_t mode : {0600, 0640, 0444, 0755}) {
    const std::string path = dir_.Write("kept.txt", "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // 0444: writable by root only, whose rule is the owner's mode kept.
    if ((mode & 0200) == 0 && ::geteuid() != 0) {
      fs::remove(path);
      continue;
    }
    ASSERT_TRUE(WriteWholeFile(path, "new", 0644).written) << std::oct << mode;
    EXPECT_EQ(WholeFileRead(path), "new");
    EXPECT_EQ(WholeFileMode(path), mode) << std::oct << mode;
    fs::remove(path);
  }
  // Set-id bits were the old owner's to give: not carried to our file.
  const std::string setId = dir_.Write("setid", "old");
  ASSERT_EQ(::chmod(setId.c_str(), 04755), 0);
  ASSERT_TRUE(WriteWholeFile(setId, "new").written);
  EXPECT_EQ(WholeFileMode(setId), 0755);

  const std::string folder = dir_.File("folder/x");
  fs::remove(folder);
  EXPECT_EQ(WriteWholeFile(dir_.File("folder"), "x").error, EISDIR);
  EXPECT_TRUE(fs::is_directory(dir_.File("folder")));
  EXPECT_TRUE(WriteWholeFile("/dev/null", "into the void").written);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(WriteWholeFile("/dev/full", "x").error, ENOSPC);
  EXPECT_EQ(WriteWholeFile(dir_.Path() + "/missing/x.txt", "x").error, ENOENT);
}

// Nodes that are no files are never replaced: devices and pipes are written
// in place (a pipe only while someone reads it), a socket is refused. The
// node is still there, of its kind, after each; nothing is left beside it.
TEST_P(WholeFile, DevicesPipesAndSocketsAtTheNameAreNeverReplaced) {
  const std::string fifo = dir_.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string heard;
  std::thread reader([&] { heard = WholeFileRead(fifo); });
  // The reader may not have opened its end yet: the writer is refused
  // until it has.
  WholeFileResult piped;
  for (int attempt = 0; attempt < 500 && !(piped = WriteWholeFile(fifo, "through the pipe")).written; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reader.join();
  EXPECT_TRUE(piped.written) << piped.error;
  EXPECT_EQ(heard, "through the pipe");

  const std::string socketPath = dir_.File("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A major number no driver has: opening the node fails, the node stays.
  const std::string block = dir_.File("disk");
  const bool haveBlock = ::mknod(block.c_str(), S_IFBLK | 0600, makedev(240, 77)) == 0;

  // Links to such nodes (as /dev/stdout is one) go where they lead, and
  // stay links.
  const std::string toNull = dir_.File("to-null"), toPipe = dir_.File("to-pipe"), toSocket = dir_.File("to-socket");
  ASSERT_EQ(::symlink("/dev/null", toNull.c_str()), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), toPipe.c_str()), 0);
  ASSERT_EQ(::symlink(socketPath.c_str(), toSocket.c_str()), 0);

  const auto start = std::chrono::steady_clock::now();
  const struct {
    const char* name;
    std::string path;
    mode_t kind;
    int error;  // 0: written
  } cases[] = {
      {"a pipe nobody reads", fifo, S_IFIFO, ENXIO},
      {"a socket", socketPath, S_IFSOCK, ENXIO},
      {"a block device", haveBlock ? block : std::string(), S_IFBLK, ENXIO},
      {"a character device", "/dev/null", S_IFCHR, 0},
      {"a link to a character device", toNull, S_IFLNK, 0},
      {"a link to a pipe nobody reads", toPipe, S_IFLNK, ENXIO},
      {"a link to a socket", toSocket, S_IFLNK, ENXIO},
  };
  for (const auto& c : cases) {
    if (c.path.empty()) {
      std::printf("(no block device node here: the row is left out)\n");
      continue;
    }
    const WholeFileResult result = WriteWholeFile(c.path, "bytes");
    EXPECT_EQ(result.written, c.error == 0) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name << ": " << std::strerror(result.error);
    struct stat st {};
    ASSERT_EQ(::lstat(c.path.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.name;
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  ::close(listener);
  std::set<std::string> expected{"pipe", "socket", "to-null", "to-pipe", "to-socket"};
  if (haveBlock) expected.insert("disk");
  EXPECT_EQ(WholeFileNames(dir_.Path()), expected);
}

// A link through one of our own descriptors to a regular file (standard
// output sent to a file): written through the descriptor, at its offset,
// never replaced; the link and the file stay what they were. Other links
// lead to no descriptor of ours.
TEST_P(WholeFile, ALinkThroughOurDescriptorIsWrittenThrough) {
  const std::string file = dir_.Write("target.txt", "");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "head:", 5), 5);
  const std::string link = dir_.File("through.txt");
  ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link.c_str()), 0);
  const std::string chain = dir_.File("chain.txt");
  ASSERT_EQ(::symlink(link.c_str(), chain.c_str()), 0);
  EXPECT_EQ(kavo::platform::DescriptorBehind(chain), fd);
  EXPECT_EQ(kavo::platform::DescriptorBehind("/dev/fd/" + std::to_string(fd)), fd);
  EXPECT_EQ(kavo::platform::DescriptorBehind(file), -1);
  EXPECT_TRUE(WriteWholeFile(chain, std::string("body")).written);
  EXPECT_TRUE(WriteWholeFile(link, std::string("+more")).written);
  ::close(fd);
  EXPECT_EQ(WholeFileRead(file), "head:body+more");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(chain));
  // The descriptor closed: the link leads nowhere of ours, and is replaced.
  EXPECT_EQ(kavo::platform::DescriptorBehind(link), -1);
}

// A reader that closes its end of the pipe early fails the write with
// EPIPE; the process lives on, with its signal mask, its handling of
// SIGPIPE and its pending signals as they were.
TEST_P(WholeFile, APipeWhoseReaderLeavesFailsWithoutASignal) {
  const std::string fifo = dir_.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string toPipe = dir_.File("to-pipe");
  ASSERT_EQ(::symlink(fifo.c_str(), toPipe.c_str()), 0);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &before), 0);
  sigset_t maskBefore;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore), 0);
  for (const std::string& path : {fifo, toPipe}) {
    SCOPED_TRACE(path);
    // The reader takes ten bytes and leaves, as `head -c 10` does.
    pendrel::test::EarlyPipeReader reader(fifo, 10);
    ASSERT_TRUE(reader.Opened());
    const WholeFileResult result = WriteWholeFile(path, std::string(size_t{8} << 20, 'x'));
    EXPECT_TRUE(reader.Join());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, EPIPE) << std::strerror(result.error);
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t maskAfter, pending;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter), 0);
  EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A file the user may not write is refused as cp refuses it. As root the
// refusal is made in a child that becomes an ordinary user.
TEST_P(WholeFile, AFileTheUserMayNotWriteIsRefused) {
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
  const std::string path = dir_.Write("readonly.txt", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const uid_t nobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(100);
    const WholeFileResult result = WriteWholeFile(path, "new");
    ::_exit(result.written ? 101 : result.error == EACCES ? 0 : 102);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100 no user to become, 101 written, 102 another reason";
  EXPECT_EQ(WholeFileRead(path), "old");
  EXPECT_EQ(WholeFileNames(dir_.Path()), std::set<std::string>{"readonly.txt"});
}

TEST_P(WholeFile, NamesUpToTheFoldersLimitAreWritten) {
  for (const size_t length : {250u, 254u, 255u}) {
    const std::string path = dir_.File(std::string(length, 'n'));
    ASSERT_TRUE(WriteWholeFile(path, "long").written) << length;
    EXPECT_EQ(WholeFileRead(path), "long");
    ASSERT_TRUE(WriteWholeFile(path, "again").written) << length;
    EXPECT_EQ(WholeFileRead(path), "again");
    fs::remove(path);
  }
  bool filled = false;
  const WholeFileResult tooLong = WriteWholeFile(dir_.Path() + "/" + std::string(256, 'n'), [&](int) {
    filled = true;
    return true;
  });
  EXPECT_EQ(tooLong.error, ENAMETOOLONG);
  EXPECT_FALSE(filled) << "refused before any work";
  EXPECT_TRUE(WholeFileNames(dir_.Path()).empty());
}

TEST_P(WholeFile, AFailedFillLeavesTheOldFileAndNothingElse) {
  const std::string path = dir_.Write("kept.txt", "old");
  const WholeFileResult result = WriteWholeFile(path, [](int fd) {
    EXPECT_TRUE(kavo::platform::WriteAllBytes(fd, "half", 4));
    errno = ENOSPC;
    return false;
  });
  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_EQ(WholeFileRead(path), "old");
  EXPECT_EQ(WholeFileNames(dir_.Path()), std::set<std::string>{"kept.txt"});
}

// Two writers of one name at once, files of different lengths: every round
// leaves one of the two whole.
TEST_P(WholeFile, ConcurrentWritersLeaveOneWholeFile) {
  const std::string path = dir_.File("same.txt");
  const std::string shorter(3000, 's');
  const std::string longer(3009, 'L');
  for (int round = 0; round < 20; ++round) {
    std::thread a([&] { EXPECT_TRUE(WriteWholeFile(path, shorter).written); });
    std::thread b([&] { EXPECT_TRUE(WriteWholeFile(path, longer).written); });
    a.join();
    b.join();
    const std::string text = WholeFileRead(path);
    EXPECT_TRUE(text == shorter || text == longer) << "round " << round << ": " << text.size() << " bytes";
    EXPECT_EQ(WholeFileNames(dir_.Path()), std::set<std::string>{"same.txt"});
  }
}

// A writer stopped by SIGTERM in the middle: the handler removes what it
// made, the old file stays whole.
TEST_P(WholeFile, AWriterStoppedBySigtermLeavesNothing) {
  const std::string path = dir_.Write("out.bin", "old output");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = [](int) {
      RemovePendingTemporaries();
      ::_exit(15);
    };
    ::sigaction(SIGTERM, &action, nullptr);
    WriteWholeFile(path, [](int fd) {
      const std::string block(1 << 16, 'x');
      for (int i = 0; i < 16; ++i)
        if (!kavo::platform::WriteAllBytes(fd, block.data(), block.size())) return false;
      ::raise(SIGTERM);
      return true;
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 15) << "stopped in the middle of the write";
  EXPECT_EQ(WholeFileRead(path), "old output");
  EXPECT_EQ(WholeFileNames(dir_.Path()), std::set<std::string>{"out.bin"});
}

}  // namespace
