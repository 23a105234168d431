/*
 * Builds the property set that describes an image effect. The constructor gives the
 * plug-in-visible defaults and then registers every property member with the PropertyMap base.
 * Assignment copies each member's value and the overlay interact's state. OnPropertySet keeps the
 * embedded interact's main entry equal to whatever the plug-in stores in the overlay property, so
 * the host can later describe that interact.
 */
#include "ofx/plugin/EffectDescriptor.h"

#include <cstring>

namespace kavo::pendrel::OFX {

// Defaults are written with SetDirect before the members are registered below. The file path goes
// into element 0 of its property; Plugin_Impl passes the package's narrow bundle path here, or an
// empty string without a package.
EffectDescriptor::EffectDescriptor(const std::string& filePath) {
  type_.SetDirect(Properties::ObjectTypeImageEffect);
  singleInstance_.SetDirect(false);
  // Fully safe when the plug-in says nothing: it is then rendered
  // concurrently on one instance.
  threadSafety_.SetDirect(Properties::RenderFullySafe);
  hostFrameThreading_.SetDirect(true);
  multiResolution_.SetDirect(true);
  tiles_.SetDirect(true);
  temporalClipAccess_.SetDirect(false);
  fieldRenderTwice_.SetDirect(true);
  filePath_.SetDirect(0, filePath);
  openGL_.SetDirect(Properties::OpenGLRenderSupportedFalse);

  // Each property member is handed to the base by address, so the base works on these very
  // members. The second argument is true only for the type and the file path; every other property
  // is registered with false.
  AddStringProperty(&type_, true);
  AddStringProperty(&label_, false);
  AddStringProperty(&keywords_, false);
  AddStringProperty(&shortLabel_, false);
  AddStringProperty(&longLabel_, false);
  AddIntProperty(&version_, false);
  AddStringProperty(&versionLabel_, false);
  AddStringProperty(&description_, false);
  AddStringProperty(&contexts_, false);
  AddStringProperty(&grouping_, false);
  AddIntProperty(&singleInstance_, false);
  AddStringProperty(&threadSafety_, false);
  AddIntProperty(&hostFrameThreading_, false);
  // The overlay entry is the only pointer property; OnPropertySet and OverlayInteractEntry read
  // its element 0.
  AddPointerProperty(&overlay_, false);
  AddIntProperty(&multiResolution_, false);
  AddIntProperty(&tiles_, false);
  AddIntProperty(&temporalClipAccess_, false);
  AddStringProperty(&pixelDepths_, false);
  AddIntProperty(&fieldRenderTwice_, false);
  AddIntProperty(&multipleClipDepths_, false);
  AddIntProperty(&multipleClipPARs_, false);
  AddStringProperty(&slaveParams_, false);
  AddStringProperty(&filePath_, true);
  AddIntProperty(&sequentialRender_, false);
  AddStringProperty(&openGL_, false);
  AddStringProperty(&openGLPixelDepths_, false);
}

EffectDescriptor::~EffectDescriptor() = default;

// Assigns the property members one by one and does not assign the PropertyMap base part.
EffectDescriptor& EffectDescriptor::operator=(const EffectDescriptor& other) {
  // Self-assignment returns at once, before any member is touched.
  if (&other == this) return *this;
  type_ = other.type_;
  label_ = other.label_;
  keywords_ = other.keywords_;
  shortLabel_ = other.shortLabel_;
  longLabel_ = other.longLabel_;
  version_ = other.version_;
  versionLabel_ = other.versionLabel_;
  description_ = other.description_;
  contexts_ = other.contexts_;
  grouping_ = other.grouping_;
  singleInstance_ = other.singleInstance_;
  threadSafety_ = other.threadSafety_;
  hostFrameThreading_ = other.hostFrameThreading_;
  overlay_ = other.overlay_;
  multiResolution_ = other.multiResolution_;
  tiles_ = other.tiles_;
  temporalClipAccess_ = other.temporalClipAccess_;
  pixelDepths_ = other.pixelDepths_;
  fieldRenderTwice_ = other.fieldRenderTwice_;
  multipleClipDepths_ = other.multipleClipDepths_;
  multipleClipPARs_ = other.multipleClipPARs_;
  slaveParams_ = other.slaveParams_;
  filePath_ = other.filePath_;
  sequentialRender_ = other.sequentialRender_;
  openGL_ = other.openGL_;
  openGLPixelDepths_ = other.openGLPixelDepths_;
  // The interact goes through CopyFrom rather than assignment, so only its values and its
  // described state come across.
  interact_.CopyFrom(other.interact_);
  return *this;
}

// A null name or any other property name leaves the interact alone. When the plug-in sets the
// overlay property, element 0 is reinterpreted as its entry point. Storing a null pointer there
// clears the interact's main entry, and InteractDescriptor::Describe then answers
// kOfxStatErrUnknown without calling anything.
void EffectDescriptor::OnPropertySet(const char* name) {
  if (name != nullptr && std::strcmp(name, kOfxImageEffectPluginPropOverlayInteractV1) == 0) {
    interact_.SetMainEntry(reinterpret_cast<OfxPluginEntryPoint*>(overlay_[0]));
  }
}

}  // namespace kavo::pendrel::OFX
