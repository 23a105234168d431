/*
 * Packs the shadow part of a lit program's light uniforms: ClampShadowLightRange picks the lights,
 * then a ShadowSlotWriter fills zeroed per-light and per-entry arrays through BeginLight, AddMap
 * or AddEmptyEntry, and EndLight, and uploads them. Each light takes exactly six consecutive
 * entries, so light k owns entries 6k to 6k+5. The writer shares the caller's binding list: each
 * texture is added once, keyed by its GL name, and Upload gives every binding its unit.
 * BindShadowMapTextures and UnbindShadowMapTextures then bind and release those units around the
 * draw.
 */
#include "modules/lumo/lumolib/materials/ShadowMapUniforms.h"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

// Example: capacity 4, count 10, first 2, last 9 gives lo 2, hi min(9, 9) = 9, then min(9, 2 + 3)
// = 5, so [2, 5]. The 64-bit values keep lo + capacity - 1 from overflowing.
ShadowLightRange ClampShadowLightRange(int32_t capacity, size_t count, int32_t first, int32_t last) {
  ShadowLightRange range;
  if (capacity <= 0 || count == 0 || last < first) return range;
  const int64_t lo = std::max<int64_t>(first, 0);
  int64_t hi = std::min<int64_t>(last, static_cast<int64_t>(count) - 1);
  // The arrays hold `capacity` lights: a longer range is cut there.
  hi = std::min<int64_t>(hi, lo + capacity - 1);
  if (hi < lo) return range;
  range.first = static_cast<int32_t>(lo);
  range.last = static_cast<int32_t>(hi);
  return range;
}

// Example with base 8: index 1 gives 9, index 2 would be 10 and becomes 13, and index 3 gives 14.
// A base of 10 to 12 starts at 13.
int32_t ShadowTextureUnit(int32_t base, int32_t index) {
  constexpr int32_t kFirstReserved = 10;
  constexpr int32_t kFirstAfterReserved = 13;
  if (base >= kFirstAfterReserved) return base + index;
  if (base >= kFirstReserved) return kFirstAfterReserved + index;
  const int32_t unit = base + index;
  return unit < kFirstReserved ? unit : unit + (kFirstAfterReserved - kFirstReserved);
}

// maxUnits_ is read from GL here, so the constructor needs the current context. Every array is
// zeroed at full capacity, so slots no light fills upload as zero.
ShadowSlotWriter::ShadowSlotWriter(int32_t capacity, bool linearColor, uint32_t firstFreeUnit, int32_t samplerCount,
                                   ShadowMapBindingList& bindings)
    : capacity_(std::max(capacity, 0)),
      linear_(linearColor),
      unitBase_(static_cast<int32_t>(firstFreeUnit) - static_cast<int32_t>(GL_TEXTURE0)),
      samplerCount_(samplerCount),
      maxUnits_(0),
      bindings_(bindings) {
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  maxUnits_ = units;
  const size_t entries = static_cast<size_t>(capacity_) * kShadowMapsPerLight;
  colors_.assign(static_cast<size_t>(capacity_) * 3, 0.0f);
  opacities_.assign(static_cast<size_t>(capacity_), 0.0f);
  diffusions_.assign(static_cast<size_t>(capacity_), 0.0f);
  directions_.assign(entries * 3, 0.0f);
  matrices_.assign(entries * 16, 0.0f);
  masks_.assign(entries * 4, 0.0f);
  indices_.assign(entries, 0.0f);
  // Textures already in the list keep their indices. For a GL name listed twice, emplace keeps the
  // first index.
  for (size_t i = 0; i < bindings_.size(); ++i) {
    if (bindings_[i].texture) indexByName_.emplace(bindings_[i].texture->Name(), static_cast<int32_t>(i));
  }
}

void ShadowSlotWriter::BeginLight(const kavo::project::KavoColor& shadowColor, float shadowOpacity,
                                  float shadowDiffusion) {
  // Setting lightEntries_ to six makes LightHasRoom false, so the light's AddMap, AddEmptyEntry
  // and EndLight calls write nothing. lights_ stays at the capacity.
  if (lights_ >= capacity_) {  // the range is cut to the capacity; never written past it
    lightEntries_ = kShadowMapsPerLight;
    return;
  }
  colors_[static_cast<size_t>(lights_) * 3 + 0] = shadowColor.R(linear_);
  colors_[static_cast<size_t>(lights_) * 3 + 1] = shadowColor.G(linear_);
  colors_[static_cast<size_t>(lights_) * 3 + 2] = shadowColor.B(linear_);
  opacities_[static_cast<size_t>(lights_)] = shadowOpacity;
  diffusions_[static_cast<size_t>(lights_)] = shadowDiffusion;
  ++lights_;
  lightEntries_ = 0;
}

bool ShadowSlotWriter::LightHasRoom() const {
  // lights_ > 0 rejects entries before any BeginLight. The total check keeps entries_ inside the
  // arrays.
  return lights_ > 0 && lightEntries_ < kShadowMapsPerLight && entries_ < lights_ * kShadowMapsPerLight;
}

int32_t ShadowSlotWriter::BindingIndex(const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  if (!texture) return -1;
  const auto found = indexByName_.find(texture->Name());
  if (found != indexByName_.end()) return found->second;
  const int32_t index = static_cast<int32_t>(bindings_.size());
  // A new texture is refused when no free unit was given, its unit would reach
  // GL_MAX_TEXTURE_IMAGE_UNITS, or the program has no sampler for its index.
  if (unitBase_ < 0 || ShadowTextureUnit(unitBase_, index) >= maxUnits_ || index >= samplerCount_) return -1;
  // The unit offset stays 0 until Upload sets it.
  bindings_.push_back({0, texture});
  indexByName_.emplace(texture->Name(), index);
  return index;
}

void ShadowSlotWriter::AddMap(const std::shared_ptr<zytl::gl::ZyTexture>& texture,
                              const zytl::matl::ZyMatrix<4, 4, float>& matrix,
                              const kavo::project::KavoColor& channelMask,
                              const zytl::matl::ZyVector<3, float>& direction) {
  if (!LightHasRoom()) return;
  const int32_t index = BindingIndex(texture);
  // An unbindable texture still uses one of the light's six entries, as an empty one.
  if (index < 0) {
    AddEmptyEntry();
    return;
  }
  const size_t e = static_cast<size_t>(entries_);
  std::copy(matrix.Data(), matrix.Data() + 16, matrices_.begin() + static_cast<std::ptrdiff_t>(e * 16));
  masks_[e * 4 + 0] = channelMask.R(linear_);
  masks_[e * 4 + 1] = channelMask.G(linear_);
  masks_[e * 4 + 2] = channelMask.B(linear_);
  // Alpha is taken as is. Only R, G and B follow the colour space.
  masks_[e * 4 + 3] = channelMask.A();
  // The index is sent as a float because the program's sampler-index uniform is a float array.
  indices_[e] = static_cast<float>(index);
  directions_[e * 3 + 0] = direction.x;
  directions_[e * 3 + 1] = direction.y;
  directions_[e * 3 + 2] = direction.z;
  ++entries_;
  ++lightEntries_;
}

void ShadowSlotWriter::AddEmptyEntry() {
  if (!LightHasRoom()) return;
  const size_t e = static_cast<size_t>(entries_);
  const zytl::matl::ZyMatrix<4, 4, float> identity;
  std::copy(identity.Data(), identity.Data() + 16, matrices_.begin() + static_cast<std::ptrdiff_t>(e * 16));
  std::fill(masks_.begin() + static_cast<std::ptrdiff_t>(e * 4), masks_.begin() + static_cast<std::ptrdiff_t>(e * 4 + 4),
            0.0f);
  // kEmptyShadowMapIndex (100) marks the entry as empty. Its mask is zeroed and its matrix is the
  // default-constructed one.
  indices_[e] = kEmptyShadowMapIndex;
  ++entries_;
  ++lightEntries_;
}

// Padding to six keeps entries_ at lights_ x 6, so the next light starts on its own block.
void ShadowSlotWriter::EndLight() {
  while (LightHasRoom()) AddEmptyEntry();
}

void ShadowSlotWriter::Upload(const ShadowUniformLocations& locations) {
  // Units are set for every binding, including the ones already in the list. Sampler uniforms are
  // set only where the program declares one.
  for (size_t i = 0; i < bindings_.size(); ++i) {
    bindings_[i].unitOffset = ShadowTextureUnit(unitBase_, static_cast<int32_t>(i));
    if (i < locations.samplers.size()) {
      glUniform1i(locations.samplers[i], bindings_[i].unitOffset);
      GLCheckRuntimeErrors();
    }
  }

  // The counts are the full capacity, not the lights written. GL ignores a location of -1, so
  // undeclared arrays are skipped.
  const GLsizei lights = capacity_;
  const GLsizei entries = capacity_ * kShadowMapsPerLight;
  glUniform3fv(locations.shadowColors, lights, colors_.data());
  GLCheckRuntimeErrors();
  glUniform1fv(locations.shadowOpacities, lights, opacities_.data());
  GLCheckRuntimeErrors();
  // Each matrix goes in its own call, limited to the locations the program declares.
  const size_t matrixCount = std::min(locations.textureMatrices.size(), static_cast<size_t>(entries));
  for (size_t s = 0; s < matrixCount; ++s) {
    glUniformMatrix4fv(locations.textureMatrices[s], 1, GL_FALSE, matrices_.data() + s * 16);
    GLCheckRuntimeErrors();
  }
  glUniform4fv(locations.channelMasks, entries, masks_.data());
  GLCheckRuntimeErrors();
  glUniform1fv(locations.samplerIndices, entries, indices_.data());
  GLCheckRuntimeErrors();
  if (locations.shadowDiffusions >= 0) glUniform1fv(locations.shadowDiffusions, lights, diffusions_.data());
  if (locations.directions >= 0) glUniform3fv(locations.directions, entries, directions_.data());
  GLCheckRuntimeErrors();
}

void BindShadowMapTextures(const ShadowMapBindingList& bindings) {
  for (const ShadowMapBinding& entry : bindings) {
    // Null entries are skipped here. UnbindShadowMapTextures still visits them.
    if (!entry.texture) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unitOffset));
    GLCheckRuntimeErrors();
    glBindTexture(GL_TEXTURE_2D, entry.texture->Name());
    GLCheckRuntimeErrors();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLCheckRuntimeErrors();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLCheckRuntimeErrors();
  }
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

void UnbindShadowMapTextures(const ShadowMapBindingList& bindings) {
  for (const ShadowMapBinding& entry : bindings) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(entry.unitOffset));
    GLCheckRuntimeErrors();
    // It uses the texture's own target, or GL_TEXTURE_2D when there is no texture or its target is
    // 0.
    const GLenum target = entry.texture && entry.texture->Target() ? entry.texture->Target() : GL_TEXTURE_2D;
    glBindTexture(target, 0);
    GLCheckRuntimeErrors();
  }
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
