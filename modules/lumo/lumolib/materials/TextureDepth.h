#pragma once
// A layer's picture turned into a depth buffer for plug-ins that ask for a
// layer's depth: a quad over the camera's width x height whose fragments
// take their depth from the picture (the depth program's channel).
#include <cstdint>
#include <memory>

namespace zytl::gl {
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class AbstractMaterial;
class Camera;
class Renderer;
class TriangleList;
struct DepthWriteProgram;

// A pool depth texture (GL_DEPTH_COMPONENT32F) of the camera's size. The
// picture's texture coordinates run from 0 to (uExtent, vExtent): the part
// of `texture` it occupies. Leaves the surface detached with framebuffer 0
// bound, its canvases sized to the camera at quality 2.
std::shared_ptr<zytl::gl::ZyTexture> RenderTextureDepth(const DepthWriteProgram& program, const Camera& camera,
                                                        Renderer& renderer,
                                                        const std::shared_ptr<zytl::gl::ZyTexture>& texture,
                                                        float uExtent = 1.0f, float vExtent = 1.0f);
// The same into a pool depth render buffer on the surface's multisample
// framebuffer, beside its colour render buffer (kept there when it has the
// camera's size, else replaced by a new one of multisample mode 1).
std::shared_ptr<zytl::gl::ZyRenderBuffer> RenderTextureDepthMultisample(
    const DepthWriteProgram& program, const Camera& camera, Renderer& renderer,
    const std::shared_ptr<zytl::gl::ZyTexture>& texture, float uExtent = 1.0f, float vExtent = 1.0f);

// The camera a layer's depth is seen through: `camera`, or without one the
// default camera of the parent list's material (of `own` when the parent
// list has none).
std::shared_ptr<Camera> PictureDepthCamera(const std::shared_ptr<Camera>& camera,
                                           const std::shared_ptr<TriangleList>& parentList,
                                           const AbstractMaterial& own);
// The depth of the picture in `texture` through the renderer's depth
// program: at quality 3 into `depthRenderBuffer`, else into `depthTexture`.
// The surface is bound again afterwards.
void WritePictureDepth(Renderer& renderer, const Camera& camera, int32_t quality,
                       const std::shared_ptr<zytl::gl::ZyTexture>& texture, float uExtent, float vExtent,
                       std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                       std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer);

}  // namespace kavo::lumo::lib
