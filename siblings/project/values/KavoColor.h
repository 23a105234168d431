#pragma once
// Colour of the project model: four floats and whether red, green and blue
// are stored in linear light. Readers convert on request so that a colour
// written in display space reads back in linear light in a linear project.
namespace kavo::project {

class KavoColor {
 public:
  KavoColor() = default;  // opaque black
  KavoColor(float r, float g, float b, float a = 1.0f, bool linear = false)
      : r_(r), g_(g), b_(b), a_(a), linear_(linear) {}

  KavoColor(const KavoColor&) = default;
  KavoColor(KavoColor&&) = default;
  KavoColor& operator=(const KavoColor&) = default;
  KavoColor& operator=(KavoColor&&) = default;

  // Red, green, blue in linear light when `linear`, else in display (sRGB) space.
  float R(bool linear = false) const { return Channel(r_, linear); }
  float G(bool linear = false) const { return Channel(g_, linear); }
  float B(bool linear = false) const { return Channel(b_, linear); }
  float A() const { return a_; }
  void SetA(float a) { a_ = a; }
  bool IsLinear() const { return linear_; }

  // The same colour with its channels stored in the requested space.
  KavoColor InSpace(bool linear) const { return KavoColor(R(linear), G(linear), B(linear), a_, linear); }

  static float SrgbToLinear(float v);
  static float LinearToSrgb(float v);

  // Same storage space and (within float tolerance) the same channels.
  friend bool operator==(const KavoColor& a, const KavoColor& b);
  friend bool operator!=(const KavoColor& a, const KavoColor& b) { return !(a == b); }

 private:
  float Channel(float v, bool linear) const {
    if (linear == linear_) return v;
    return linear ? SrgbToLinear(v) : LinearToSrgb(v);
  }

  float r_ = 0.0f;
  float g_ = 0.0f;
  float b_ = 0.0f;
  float a_ = 1.0f;
  bool linear_ = false;
};

}  // namespace kavo::project
