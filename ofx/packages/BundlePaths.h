#pragma once
// Names derived from an OpenFX bundle folder "NAME.ofx.bundle": the binary
// "NAME.ofx" and its path for this platform.
#include <string>

namespace kavo::pendrel::OFX {

// Whether the last path component ends in ".ofx.bundle", in any case.
bool IsBundlePath(const std::wstring& path);
// "NAME.ofx", or empty when `bundlePath` is not a bundle path.
std::wstring BundleBinaryName(const std::wstring& bundlePath);
// bundle + "/Contents/Linux-x86-64/" + binary name, as the file name's
// bytes (FileName.h); empty when
// `bundlePath` is not a bundle path.
std::string BundleBinaryPath(const std::wstring& bundlePath);

}  // namespace kavo::pendrel::OFX
