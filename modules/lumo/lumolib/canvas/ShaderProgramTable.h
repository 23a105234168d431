#pragma once
// The renderer's 35 fixed canvas programs, numbered 0 to 34. Each entry is a
// program and three uniform locations: matrix, sampler and size. The renderer
// library fills the table; numbers with a meaning here: 3 textured copy, 16
// flat vertex colour, 18 and 19 textured draws with a vertex colour, 20 the
// only one with a size uniform; 0, 16, 17, 33 and 34 have no sampler.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/zytl/matl/ZyMatrix.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class ShaderProgramTable {
 public:
  static constexpr int32_t kProgramCount = 35;

  struct Entry {
    std::shared_ptr<zytl::gl::ZyShaderProgram> program;
    int32_t matrixLocation = -1;
    int32_t samplerLocation = -1;
    int32_t sizeLocation = -1;
  };

  // Numbers outside 0..34 throw std::out_of_range.
  void SetEntry(int32_t number, Entry entry);
  // As SetEntry, but the entry is made by `make` when it is first asked for
  // (in a current GL context) and kept: a render compiles only the programs
  // it draws with. A maker that throws is asked again next time.
  void SetEntryMaker(int32_t number, std::function<Entry()> make);
  // The entry of `number`; std::out_of_range outside 0..34, std::logic_error
  // for an entry without a program. No GL call, except the first time for an
  // entry given by a maker.
  const Entry& At(int32_t number) const;
  // True for a made entry and for one a maker will make.
  bool HasProgram(int32_t number) const;

  // Makes program `number` current and sets its matrix, its sampler (unit 0)
  // unless it has none, and for 20 the size (sx, sy). Bad numbers and empty
  // entries throw before any GL call.
  void UseProgram(int32_t number, const zytl::matl::ZyMatrix<4, 4, float>& matrix, float sx, float sy) const;

  // Programs without a sampler uniform.
  static bool HasNoSampler(int32_t number);

 private:
  mutable std::array<Entry, kProgramCount> entries_;
  std::array<std::function<Entry()>, kProgramCount> makers_;
};

}  // namespace kavo::lumo::lib
