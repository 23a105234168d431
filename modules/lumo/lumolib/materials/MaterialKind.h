#pragma once
// The kind code every material carries as its first member. Several passes
// branch on it, so the numbers are fixed.
#include <cstdint>

namespace kavo::lumo::lib {

enum MaterialKind : int32_t {
  MaterialKind_Effect3DLayer = 0,
  MaterialKind_Composition = 1,
  MaterialKind_DefaultParticle = 2,
  MaterialKind_PreviewParticle = 3,
  // The application's editor-sequence material; never made here.
  MaterialKind_EditorSequence = 4,
  MaterialKind_Grade = 5,
  MaterialKind_Image = 6,
  MaterialKind_Invalid = 7,  // missing or offline media
  MaterialKind_Solid = 8,
  MaterialKind_TextBox = 9,
  MaterialKind_Video = 10,
  MaterialKind_WorldGrid = 11,
  MaterialKind_Model3D = 12,
};

// Kinds whose picture is made by the material itself (3D effect, grade, text
// box, 3D model): effects are told the content is generated.
inline bool IsGeneratedContentKind(int32_t kind) {
  return kind == MaterialKind_Effect3DLayer || kind == MaterialKind_Grade || kind == MaterialKind_TextBox ||
         kind == MaterialKind_Model3D;
}

}  // namespace kavo::lumo::lib
