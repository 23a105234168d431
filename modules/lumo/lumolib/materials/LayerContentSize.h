#pragma once
// The size of a layer's or sequence clip's own picture, before effects: what
// its masks are laid out on.
#include <cstdint>

namespace kavo::project {
class AbstractLayer;
class AbstractSequenceObject;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

// 0 x 0 for kinds without a picture of their own and for media that is
// offline without a proxy that has video.
void GetLayerContentSize(const kavo::project::AbstractLayer& layer, const kavo::project::Project& project,
                         int32_t& width, int32_t& height);
void GetSequenceObjectContentSize(const kavo::project::AbstractSequenceObject& object,
                                  const kavo::project::Project& project, int32_t& width, int32_t& height);

}  // namespace kavo::lumo::lib
