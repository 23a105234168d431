#pragma once
// Action arguments that exist once per clip: their OpenFX name is a fixed
// prefix followed by the clip's name, built once when the object is made and
// kept for its lifetime.
#include <string>

#include "ofx/catalogue/CatalogueSupport.h"

namespace kavo::pendrel::OFX::Properties {

namespace detail {

inline std::string ClipPropertyName(const char* prefix, const char* clipName) {
  return std::string(prefix) + (clipName != nullptr ? clipName : "");
}

}  // namespace detail

// A per-clip property's whole name, made once by the clip and outliving
// every property given it: the per-call arguments then build no name.
struct KeptName {
  const char* text;
};

class ClipRegionOfInterest : public Double4 {
 public:
  ClipRegionOfInterest(const char* clipName, double initial)
      : name_(detail::ClipPropertyName(kOfxImageClipPropRoI_, clipName)) {
    ResetTo({initial, initial, initial, initial});
  }
  ClipRegionOfInterest(KeptName name, double initial) : kept_(name.text) {
    ResetTo({initial, initial, initial, initial});
  }
  const char* Name() const override { return kept_ != nullptr ? kept_ : name_.c_str(); }
  OfxStatus Reset() override { return ResetTo({0.0, 0.0, 0.0, 0.0}); }

 private:
  const std::string name_;
  const char* const kept_ = nullptr;
};

class ImageClipPAR : public Double1 {
 public:
  ImageClipPAR(const char* clipName, double initial)
      : name_(detail::ClipPropertyName(kOfxKelvroImageClipPropPAR_, clipName)) {
    ResetTo({initial});
  }
  const char* Name() const override { return name_.c_str(); }
  OfxStatus Reset() override { return ResetTo({1.0}); }

 private:
  const std::string name_;
};

class ImageClipFrameRange : public VarDouble {
 public:
  explicit ImageClipFrameRange(const char* clipName)
      : name_(detail::ClipPropertyName(kOfxKelvroImageClipPropFrameRange_, clipName)) {}
  explicit ImageClipFrameRange(KeptName name) : kept_(name.text) {}
  const char* Name() const override { return kept_ != nullptr ? kept_ : name_.c_str(); }

 private:
  const std::string name_;
  const char* const kept_ = nullptr;
};

class ImageClipComponents : public Enum1<ImageComponent> {
 public:
  explicit ImageClipComponents(const char* clipName)
      : name_(detail::ClipPropertyName(kOfxKelvroImageClipPropComponents_, clipName)) {}
  const char* Name() const override { return name_.c_str(); }

 private:
  const std::string name_;
};

class ImageClipDepth : public Enum1<PixelDepth> {
 public:
  explicit ImageClipDepth(const char* clipName)
      : name_(detail::ClipPropertyName(kOfxKelvroImageClipPropDepth_, clipName)) {}
  const char* Name() const override { return name_.c_str(); }

 private:
  const std::string name_;
};

}  // namespace kavo::pendrel::OFX::Properties
