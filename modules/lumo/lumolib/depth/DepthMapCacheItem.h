#pragma once
// The stored depth of one layer's triangle list, kept in the composition's
// depth-map cache under the list's key so that later passes of the same
// composition find it (the effect-3D depth layers seed their depth tests
// from it).
#include <memory>
#include <string>

namespace zytl::gl {
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class TriangleList;

struct DepthMapCacheItem {
  // Multisample depth; empty until filled.
  std::shared_ptr<zytl::gl::ZyRenderBuffer> depthRenderBuffer;
  // Single-sample depth; empty until filled.
  std::shared_ptr<zytl::gl::ZyTexture> depthTexture;
  std::shared_ptr<TriangleList> owner;
};

// The list's name followed directly by the text of its layer ID.
std::wstring DepthMapKey(const TriangleList& list);

}  // namespace kavo::lumo::lib
