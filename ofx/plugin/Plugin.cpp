#include "ofx/plugin/Plugin.h"

#include <cstdio>
#include <exception>

namespace kavo::pendrel::OFX {

Plugin::Plugin(PluginPackage* package, OfxPlugin* record, bool verbose)
    : package_(package), record_(record), verbose_(verbose) {
  if (record_ != nullptr) {
    if (record_->pluginIdentifier != nullptr) identifier_ = record_->pluginIdentifier;
    versionMajor_ = record_->pluginVersionMajor;
    versionMinor_ = record_->pluginVersionMinor;
  }
}

Plugin::~Plugin() { Unload(); }

void Plugin::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  if (record_ == nullptr || record_->mainEntry == nullptr) return;
  try {
    record_->mainEntry(kOfxActionUnload, nullptr, nullptr, nullptr);
  } catch (...) {
    // A C++ plug-in's exception must not leave through the host.
    if (verbose_) {
      std::fprintf(stdout, "Plugin exception: %s\n", identifier_.c_str());
      std::fflush(stdout);
    }
  }
}

}  // namespace kavo::pendrel::OFX
