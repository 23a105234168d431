#pragma once
// Nearest sampling of one unit's 2D texture for the draws queued while the
// scope lives, its own filters put back after. Only where every tap lands on
// a texel centre, where it reads what linear filtering reads: a software
// rasteriser pays several times over for the linear path.
namespace zytl::gl {

class NearestFilterScope {
 public:
  // `unit` is a GL_TEXTUREi; 0 means the active unit. Nothing happens
  // unless `wanted`. The active unit is left as it was.
  NearestFilterScope(bool wanted, unsigned unit = 0);
  // The filters come back when the same texture is still bound there.
  ~NearestFilterScope();
  NearestFilterScope(const NearestFilterScope&) = delete;
  NearestFilterScope& operator=(const NearestFilterScope&) = delete;

 private:
  bool active_ = false;
  int unit_ = 0, texture_ = 0, min_ = 0, mag_ = 0;
};

}  // namespace zytl::gl
