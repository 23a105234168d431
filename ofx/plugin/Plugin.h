#pragma once
// One OpenFX plug-in of a package: the record its binary returned and what
// the host has decided about it. Describing it, its contexts and its actions
// come with the plug-in's own behaviour; this part holds what discovery and
// version settling need.
#include <string>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class PluginPackage;

class Plugin {
 public:
  // `record` belongs to the package's binary and lives while it is loaded.
  Plugin(PluginPackage* package, OfxPlugin* record, bool verbose);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  PluginPackage* Package() const { return package_; }
  OfxPlugin* Record() const { return record_; }
  const std::string& Identifier() const { return identifier_; }
  unsigned int VersionMajor() const { return versionMajor_; }
  unsigned int VersionMinor() const { return versionMinor_; }

  // Cleared when another plug-in of the same identifier and major version
  // wins, or the plug-in proves unusable.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // An older major version beside a newer one: kept, but not listed.
  bool IsSuperseded() const { return superseded_; }
  void SetSuperseded(bool superseded) { superseded_ = superseded; }
  // The plug-in's load action succeeded.
  bool IsLoaded() const { return loaded_; }
  bool IsUsable() const { return enabled_ && !superseded_; }
  // What describing found: contexts the host can offer the plug-in in.
  // False until the plug-in is described.
  bool SupportsTimelineEffects() const { return supportsTimeline_; }
  bool SupportsCompositionEffects() const { return supportsComposition_; }
  bool SupportsTransitions() const { return supportsTransition_; }
  bool SupportsAnyContext() const { return supportsTimeline_ || supportsComposition_ || supportsTransition_; }

  // Sends "OfxActionUnload" when the plug-in is loaded; nothing otherwise.
  void Unload();

 private:
  PluginPackage* package_;
  OfxPlugin* record_;
  bool verbose_;
  std::string identifier_;
  unsigned int versionMajor_ = 0;
  unsigned int versionMinor_ = 0;
  bool enabled_ = true;
  bool superseded_ = false;
  bool loaded_ = false;
  bool supportsTimeline_ = false;
  bool supportsComposition_ = false;
  bool supportsTransition_ = false;
};

}  // namespace kavo::pendrel::OFX
