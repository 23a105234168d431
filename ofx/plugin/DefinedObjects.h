#pragma once
// The clips, cameras and light sets a plug-in defines while it describes
// itself, in definition order: held alike by the plug-in and by each of its
// contexts.
#include <memory>
#include <vector>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class CameraDescriptor;
class ClipDescriptor;
class LightsDescriptor;

struct DefinedObjects {
  std::vector<std::shared_ptr<ClipDescriptor>> clips;
  std::vector<std::shared_ptr<CameraDescriptor>> cameras;
  std::vector<std::shared_ptr<LightsDescriptor>> lights;

  // The define entries: a null name answers kOfxStatErrValue; otherwise the
  // new descriptor is kept and its property set handed out.
  OfxStatus ClipDefine(const char* name, OfxPropertySetHandle* propertySet);
  OfxStatus CameraDefine(const char* name, OfxPropertySetHandle* propertySet);
  OfxStatus LightsDefine(const char* name, OfxPropertySetHandle* propertySet);
};

}  // namespace kavo::pendrel::OFX
