#pragma once
// The host record of one call into a native plug-in. The plug-in only carries
// the pointer back into the host callbacks; the record lives on the calling
// thread's stack for exactly one "PluginInfo" or "Notify" call.
//
// The type is the plug-in header's opaque `struct KavoHost`, completed here,
// so that the callbacks' first parameter is the very type the table names.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/resourcemanager/RendererReservations.h"
#include "sdk/kavo/KavoBase.h"
#include "sdk/kavo/KavoSceneRecords.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlNode.h"

namespace kavo::pendrel {
class PluginManager;
class PluginFile;
}  // namespace kavo::pendrel

namespace kavo::project {
class AbstractPluginInstance;
class AbstractLayer;
}  // namespace kavo::project

namespace kavo::lumo::lib {
class Renderer;
}

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::pendrel {

// What a counting call (null array) of a 3D-model callback answered. The
// filling call has no capacity argument, so it writes these very records,
// never more than were counted, even when the model changed in between;
// both calls belong to one plug-in call. Keyed by callback, thread, layer
// reference and time: two threads of one plug-in never fill from each
// other's count. `keepAlive` holds what the records point into.
struct ModelQuerySnapshot {
  enum Callback : int32_t { GeometryBatches = 0, Materials = 1, BatchesInstances = 2 };
  int32_t callback = GeometryBatches;
  std::thread::id thread;
  std::string layer;
  int32_t time = 0;
  std::vector<tag3DModelGeometry> batches;
  std::vector<tag3DModelMateiral> materials;
  std::vector<tag3DModelGeometryInstance> instances;
  std::vector<std::shared_ptr<const void>> keepAlive;
};

}  // namespace kavo::pendrel

// Members are declared so that their reverse order is the release order the
// callbacks rely on: the layer chain, the lock, the lent textures (back to
// the cache), the sample ranges, then the node and the document.
struct KavoHost {
  KavoHost() = default;
  KavoHost(const KavoHost&) = delete;
  KavoHost& operator=(const KavoHost&) = delete;

  kavo::pendrel::PluginManager* manager = nullptr;
  kavo::pendrel::PluginFile* pluginFile = nullptr;
  kavo::project::AbstractPluginInstance* instance = nullptr;
  bool inRender = false;
  int32_t frame = -1;
  int32_t cursor = 0;
  kavo::lumo::lib::Renderer* renderer = nullptr;
  bool inCustomUI = false;
  kavo::project::XmlDocument xmlDocument;
  kavo::project::XmlNode xmlNode;
  std::vector<std::pair<int64_t, int64_t>> sampleRanges;
  std::vector<std::shared_ptr<zytl::gl::ZyTexture>> reservedTextures;
  std::mutex reservedTexturesLock;
  std::vector<std::weak_ptr<kavo::project::AbstractLayer>> layerChain;
  // Not a message number until a call site sets it; never 11 by accident.
  int32_t message = -1;
  // Set only for the call that builds the file's properties and UI tree:
  // the control creators refuse every other call.
  bool initializingProperties = false;
  // What the call's render-context word points to (a RenderContextType), -1
  // when it points to nothing. Callbacks read only the fields that variant has.
  int32_t renderContextType = -1;
  // Renderer textures lent to this call, given back first when the record
  // goes; never those that other calls on the same renderer were lent.
  kavo::pendrel::RendererReservations rendererReservations;
  // The counting calls' answers of the 3D-model callbacks (see above).
  std::vector<kavo::pendrel::ModelQuerySnapshot> modelQueries;
  std::mutex modelQueriesLock;
};

namespace kavo::pendrel {
using ::KavoHost;
}  // namespace kavo::pendrel
