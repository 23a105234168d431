/*
 * Walks a plug-in folder depth first with an explicit stack of paths and collects regular files
 * whose lower-cased extension is in the list. Each folder's entries are sorted so that pops from
 * the stack come out in ascending name order. Read errors skip an entry or folder rather than
 * fail.
 */
#include "foundation/util/FindPluginFiles.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/text/FileName.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;

bool HasExtension(const fs::path& path, const std::vector<std::string>& extensions) {
  // Users of the Windows version expect extensions to match in any case.
  std::string ext = path.extension().string();
  // For example "Blur.OFX" gives ".ofx", so the list itself must be lower case.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace

std::vector<std::wstring> FindPluginFiles(const fs::path& folder, const std::vector<std::string>& extensions) {
  std::vector<std::wstring> found;
  // Entries still to visit, the next one last.
  std::vector<fs::path> pending;
  auto pushEntries = [&pending](const fs::path& dir) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // A missing or unreadable folder sets ec, so nothing is pushed; an error while stepping also
    // ends that folder's listing.
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    // The sort is descending because pops come from the back. For example "b", "a", "c" are pushed
    // as c, b, a, and "a" is popped first.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() > b.filename().native(); });
    // Appended after the siblings still pending, so a subfolder's entries are visited before the
    // rest of its parent's.
    pending.insert(pending.end(), entries.begin(), entries.end());
  };
  pushEntries(folder);
  while (!pending.empty()) {
    const fs::path path = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    // symlink_status does not follow links, so a link is seen as a link and skipped, including
    // links to folders.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      pushEntries(path);
      continue;
    }
    if (!fs::is_regular_file(status) || !HasExtension(path, extensions)) continue;
    // Names that are not UTF-8 keep their bytes: the file opens by them.
    found.push_back(kavo::platform::FileNameToWide(path.native()));
  }
  return found;
}

}  // namespace kavo::pendrel
