/*
 * Derives the binary name and the Linux x86-64 binary path of an OpenFX bundle folder from the
 * path string alone, without touching the file system. Trailing slashes are ignored, and the
 * suffix check ignores ASCII case only.
 */
#include "ofx/packages/BundlePaths.h"

#include "platform/text/FileName.h"

namespace kavo::pendrel::OFX {

namespace {

const std::wstring kBundleSuffix = L".ofx.bundle";

// For example, "/a/Foo.ofx.bundle//" gives "Foo.ofx.bundle", while a lone "/" keeps its slash and
// gives an empty name.
std::wstring LastComponent(const std::wstring& path) {
  std::wstring trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == L'/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind(L'/');
  return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool IsBundlePath(const std::wstring& path) {
  const std::wstring name = LastComponent(path);
  if (name.size() < kBundleSuffix.size()) return false;
  const std::size_t start = name.size() - kBundleSuffix.size();
  for (std::size_t i = 0; i < kBundleSuffix.size(); ++i) {
    if (AsciiLower(name[start + i]) != kBundleSuffix[i]) return false;
  }
  return true;
}

std::wstring BundleBinaryName(const std::wstring& bundlePath) {
  if (!IsBundlePath(bundlePath)) return std::wstring();
  // The name keeps its own case, so "Foo.OFX.Bundle" gives "Foo.OFX".
  const std::wstring name = LastComponent(bundlePath);
  // ".bundle" off the end.
  return name.substr(0, name.size() - 7);
}

std::string BundleBinaryPath(const std::wstring& bundlePath) {
  const std::wstring binary = BundleBinaryName(bundlePath);
  if (binary.empty()) return std::string();
  std::wstring folder = bundlePath;
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  // The platform folder is fixed here, so only the Linux x86-64 binary is ever named.
  return kavo::platform::WideToFileName(folder + L"/Contents/Linux-x86-64/" + binary);
}

}  // namespace kavo::pendrel::OFX
