/*
 * Declares the interface of a loaded plug-in: identity and descriptive queries, the property
 * managers and UI trees it offers per location, per-instance setup, saving, restoring and change
 * notifications, and custom viewer controls fed by mouse, key and focus events. Per-instance
 * operations receive the application's AbstractPluginInstance, so one plug-in object serves every
 * instance of it. The trailing numbers count the virtual operations in declaration order from the
 * destructor at 0; the kind-specific subclasses continue at 46. Six operations have default
 * bodies, so a plug-in overrides them only when it offers that feature.
 */
#pragma once
// A plug-in as the application sees it. The engine implements it for every
// plug-in it loads; the order of the virtual operations is part of the
// contract with the application and must not change.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "siblings/project/plugins/ExternalTypes.h"
#include "siblings/project/values/ChangeReason.h"

namespace kavo::project {

class AbstractPlugin {
 public:
  // Kinds of plug-in.
  enum PluginType : int {
    Type2D = 0,
    TypeAudio = 1,
    TypeVideoTransition = 2,
    TypeAudioTransition = 3,
    TypeGeometry = 4,
    TypeBehavior = 5
  };

  // A four-part version, all parts 0 by default. Only equality is defined, so versions can be
  // matched but not ordered with these operators.
  struct VersionInfo {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Revision = 0;
    int32_t Build = 0;
    // A hidden friend, found only through argument lookup on VersionInfo.
    friend bool operator==(const VersionInfo& a, const VersionInfo& b) {
      return a.Major == b.Major && a.Minor == b.Minor && a.Revision == b.Revision && a.Build == b.Build;
    }
  };

  // Where the application shows the plug-in; native plug-ins answer the same everywhere.
  enum PluginLocation : int { LocationTimeline = 0, LocationSequence = 1 };
  // Viewer hint: 1 draws the plug-in's overlay.
  enum OverlayMode : int { OverlayNone = 0, OverlayCustom = 1 };
  // A move, a button going down, a button coming up.
  enum MouseEventType : int { MouseMove = 0, MousePress = 1, MouseRelease = 2 };
  enum KeyEventType : int { KeyPress = 0, KeyRelease = 1, KeyRepeat = 2 };
  // Qt's cursor-shape numbering.
  enum CursorShape : int {
    // Gaps are Qt shapes left out of this list; the values match Qt::CursorShape, so one converts
    // to the other by a cast.
    ArrowCursor = 0,
    CrossCursor = 2,
    SizeVerCursor = 5,
    SizeHorCursor = 6,
    SizeBDiagCursor = 7,
    SizeFDiagCursor = 8,
    SizeAllCursor = 9,
    PointingHandCursor = 13,
    BusyCursor = 16,
    OpenHandCursor = 17
  };

  using Instance = AbstractPluginInstance;

  // The class holds no data, so the defaulted copy and move operations have nothing to copy at
  // this level.
  AbstractPlugin() = default;
  AbstractPlugin(const AbstractPlugin&) = default;
  AbstractPlugin(AbstractPlugin&&) = default;
  AbstractPlugin& operator=(const AbstractPlugin&) = default;
  AbstractPlugin& operator=(AbstractPlugin&&) = default;

  virtual ~AbstractPlugin();                                                                   // 0
  // Returned by reference: the implementation must keep the ZyID alive as long as callers use it.
  virtual const zytl::ZyID& ID() const = 0;                                                    // 1
  virtual const std::string& ReverseDomainName() const = 0;                                    // 2
  virtual PluginType Type() const = 0;                                                         // 3
  virtual const std::wstring& Path() const = 0;                                                // 4
  virtual std::wstring Name() const = 0;                                                       // 5
  virtual std::wstring Keywords() const = 0;                                                   // 6
  virtual std::wstring Author() const = 0;                                                     // 7
  virtual std::wstring Copyright() const = 0;                                                  // 8
  virtual std::wstring CategoryPath() const = 0;                                               // 9
  virtual const VersionInfo& Version() const = 0;                                              // 10
  virtual int RequiredFeatures() const = 0;                                                    // 11
  // Takes the location, so a plug-in may give the timeline and the sequence different property
  // sets.
  virtual const std::shared_ptr<PropertyManager>& Properties(PluginLocation location) const = 0;  // 12
  virtual const std::shared_ptr<PropertyManager>& GlobalProperties() const = 0;               // 13
  virtual const std::shared_ptr<AbstractPluginUITreeNode>& UI(PluginLocation location) const = 0;  // 14
  virtual void SetupInstance(Instance* instance) = 0;                                          // 15
  virtual void ShutdownInstance(Instance* instance) = 0;                                       // 16
  virtual void SyncData(Instance* instance) const = 0;                                         // 17
  // Saving writes into an XML node, while restoring receives raw bytes and their count; the
  // instance's WriteInstanceBytes is the shown way to place such bytes under a node.
  virtual void SerializeInstanceData(Instance* instance, XmlDocument& document, XmlNode& node) const = 0;  // 18
  virtual void DeserializeInstanceData(Instance* instance, unsigned char* bytes, int size) = 0;  // 19
  // `savedBy` is a VersionInfo, so it can be matched against Version() with ==.
  virtual void NotifyInstanceRestored(Instance* instance, const VersionInfo& savedBy) const = 0;  // 20
  virtual void BeginNotifyPropertyChanged(Instance* instance, ChangeReason reason, bool flag) = 0;  // 21
  virtual void NotifyPropertyChanged(Instance* instance, const char* name, ChangeReason reason, bool flag) = 0;  // 22
  virtual void EndNotifyPropertyChanged(Instance* instance, ChangeReason reason, bool flag) = 0;  // 23
  virtual void NotifyBackgroundProcess(Instance* instance) = 0;                                // 24
  virtual void NotifySetParent(Instance* instance) = 0;                                        // 25
  virtual bool InitializePlugin(bool flag) = 0;                                                // 26
  virtual AbstractPluginManager* PluginManager() const = 0;                                    // 27
  virtual bool IsOFX() const = 0;                                                              // 28
  virtual bool IsAE() const = 0;                                                               // 29
  virtual bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                                       const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) = 0;  // 30
  // The default returns false without doing anything.
  virtual bool About(bool flag);                                                               // 31
  // Default: an empty name, and Options does nothing.
  virtual std::string OptionsButtonName();                                                     // 32
  virtual void Options(Instance* instance);                                                    // 33
  virtual std::string GetControlLayerAttachement() const;                                      // 34
  // Default: OverlayNone for every instance.
  virtual OverlayMode ViewerOverlayMode(Instance* instance);                                   // 35
  virtual void CustomUISetup(Instance* instance, const char* controlName) = 0;                 // 36
  virtual void CustomUIShutdown(Instance* instance, const char* controlName) = 0;              // 37
  virtual void CustomUIRender(Instance* instance, const char* controlName, int time, int viewportWidth,
                              int viewportHeight, double v1, double v2, double v3, double v4, double v5, double v6,
                              bool flag) = 0;                                                  // 38
  // Both `matrix` and `cursor` are non-const pointers, so besides the bool result the plug-in can
  // write through them.
  virtual bool CustomUIMouseEvent(Instance* instance, const char* controlName, int time, MouseEventType type,
                                  int viewportWidth, int viewportHeight, double v1, double v2, double v3, int i1,
                                  int i2, double d, int i3, int i4, int i5, int i6, float* matrix,
                                  CursorShape* cursor) = 0;                                    // 39
  // The text arrives by value, so the plug-in gets its own copy.
  virtual bool CustomUIKeyEvent(Instance* instance, const char* controlName, int time, KeyEventType type, int key,
                                std::string text) = 0;                                         // 40
  virtual bool CustomUIGainFocus(Instance* instance, const char* controlName, int time) = 0;  // 41
  virtual bool CustomUILoseFocus(Instance* instance, const char* controlName, int time) = 0;  // 42
  virtual bool CustomUIHasContextMenu(Instance* instance, int time) = 0;                       // 43
  virtual bool CustomUIContextMenu(Instance* instance, int time) = 0;                          // 44
  // The default returns null, so callers must expect no icon.
  virtual const QIcon* Icon();                                                                 // 45
};

}  // namespace kavo::project
