#include "platform/registry/Registry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/folders/HomeFolder.h"
#include "platform/registry/RegistryData.h"

namespace kavo::platform {
namespace {

using registry::RegistryData;

// What identifies one content of the file without reading it.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

// File times tick in coarse steps: a file written again within the tick of
// its last write keeps its stamp. A stamp that recent is not trusted, and
// the content is compared instead.
bool IsRecent(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - stamp.modified.tv_sec < 2;
}

struct Cache {
  std::mutex mutex;
  std::string path;
  FileStamp stamp;
  size_t contentHash = 0;
  size_t contentSize = 0;
  bool trusted = false;  // the stamp alone says the content is unchanged
  std::shared_ptr<const RegistryData> data;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

std::shared_ptr<const RegistryData> Empty() {
  static const auto empty = std::make_shared<const RegistryData>();
  return empty;
}

// The parse of the file's current content: the file is looked at on every
// query, so a change is seen at once, but parsed again only when it changed.
std::shared_ptr<const RegistryData> CurrentData() {
  const std::string path = RegistryFilePath();
  const FileStamp stamp = StampOf(path);
  if (!stamp.exists) return Empty();

  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.data && cache.trusted && cache.path == path && cache.stamp == stamp) return cache.data;

  std::ifstream in(path, std::ios::binary);
  if (!in) return Empty();
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return Empty();
  const std::string content = buffer.str();
  const size_t hash = std::hash<std::string>()(content);

  if (!(cache.data && cache.path == path && cache.contentSize == content.size() && cache.contentHash == hash)) {
    cache.data = std::make_shared<const RegistryData>(RegistryData::Parse(content));
    cache.path = path;
    cache.contentSize = content.size();
    cache.contentHash = hash;
  }
  cache.stamp = stamp;
  cache.trusted = !IsRecent(stamp);
  return cache.data;
}

}  // namespace

std::string RegistryFilePath() {
  const char* path = std::getenv("PENDREL_REGISTRY");
  if (path && *path) return path;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.config/pendrel/registry.ini";
}

// A key exists when a section names it or lies below it, as parents of a key
// exist on Windows.
bool RegistryKeyExists(const std::wstring& keyPath) { return CurrentData()->KeyExists(keyPath); }

std::optional<RegistryValue> RegistryQueryValue(const std::wstring& keyPath, const std::wstring& valueName) {
  return CurrentData()->QueryValue(keyPath, valueName);
}

std::vector<std::wstring> RegistrySubKeys(const std::wstring& keyPath) { return CurrentData()->SubKeys(keyPath); }

}  // namespace kavo::platform
