#pragma once
// One entry of the named resource cache: a texture (kind 1) or a vertex
// buffer (kind 2), shared with whoever found it.
#include <cstdint>
#include <memory>
#include <variant>

namespace zytl::gl {
class ZyTexture;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

enum CacheResourceKind : int32_t {
  CacheResourceKind_Texture = 1,
  CacheResourceKind_VertexBuffer = 2,
};

struct CacheResource {
  int32_t kind = 0;
  // Kind 1 holds alternative 0, kind 2 alternative 1.
  std::variant<std::shared_ptr<zytl::gl::ZyTexture>, std::shared_ptr<zytl::gl::ZyVertexBufferObject>> resource;
};

}  // namespace kavo::lumo::lib
