#pragma once
// How a layer takes part in screen-space ambient occlusion.
#include <cstdint>

namespace kavo::lumo::lib {

struct AmbientOcclusionSettings {
  bool cast = false;                // "castAmbientOcclusion"
  bool receive = false;             // "receiveAmbientOcclusion"
  int32_t samples = 4;              // "aoSamples"
  int32_t sampleRadius = 15;        // "aoSampleRadius"
  float intensity = 0.5f;           // "aoIntensity" / 100
  float depthScale = 0.1f;          // "aoDepthScale" / 100
  float bias = 0.01f;               // "aoBias", unscaled
  int32_t blurRadius = 5;           // "aoBlurRadius"
  float depthFallOff = 0.1f;        // "aoDepthFallOff" / 100
  bool includeSemiTransparentTriangles = false;  // model-3D layers only

  // Flags and ints exactly, the float settings within float tolerance.
  friend bool operator==(const AmbientOcclusionSettings& a, const AmbientOcclusionSettings& b);
  friend bool operator!=(const AmbientOcclusionSettings& a, const AmbientOcclusionSettings& b) { return !(a == b); }
};

}  // namespace kavo::lumo::lib
