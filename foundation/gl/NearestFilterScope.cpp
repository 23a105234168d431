/*
 * Switches the 2D texture bound on one unit to nearest filtering for the scope's lifetime and
 * restores its earlier min and mag filters afterwards. The active unit is put back after both the
 * change and the restore.
 */
#include <GL/glew.h>

#include "foundation/gl/NearestFilterScope.h"

namespace zytl::gl {

NearestFilterScope::NearestFilterScope(bool wanted, unsigned unit) {
  if (!wanted) return;
  GLint previous = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previous);
  // A GL_TEXTUREi enum is never 0, so 0 is free to mean the unit that is already active.
  unit_ = unit != 0 ? static_cast<GLint>(unit) : previous;
  glActiveTexture(static_cast<GLenum>(unit_));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
  // With no texture bound there is nothing to change, so active_ stays false and the destructor
  // does nothing.
  if (texture_ != 0) {
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    active_ = true;
  }
  glActiveTexture(static_cast<GLenum>(previous));
}

NearestFilterScope::~NearestFilterScope() {
  if (!active_) return;
  GLint previous = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &previous);
  glActiveTexture(static_cast<GLenum>(unit_));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // If another texture was bound on the unit meanwhile, its filters are left alone instead of
  // receiving the saved ones.
  if (bound == texture_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_);
  }
  glActiveTexture(static_cast<GLenum>(previous));
}

}  // namespace zytl::gl
