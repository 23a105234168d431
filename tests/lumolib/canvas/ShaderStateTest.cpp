/*
 * Tests ShaderProgramTable and ShaderState against a live GL context from a renderer built for
 * each test. The table maps numbers 0 to 34 to program entries with the uniform locations they
 * set, filled directly or by a maker that runs on first use; UseProgram makes the entry's program
 * current and writes its matrix and, depending on the number, its sampler and size. ShaderState
 * records the current program and shader data, skips redundant GL calls, and releases data bound
 * to one program before another becomes current.
 */
#include <GL/glew.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/AbstractShaderData.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/lumofactory/CanvasPrograms.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::AbstractShaderData;
using kavo::lumo::lib::ShaderProgramTable;
using kavo::lumo::lib::ShaderState;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

// Reads the program GL itself has current, independent of what ShaderState records.
GLuint CurrentProgram() {
  GLint name = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &name);
  return static_cast<GLuint>(name);
}

// A program of the canvas vertex stage with a sampler and a size uniform, as
// a caller puts one into a number the table leaves empty.
std::shared_ptr<zytl::gl::ZyShaderProgram> SizedProgram() {
  return kavo::lumo::MakeCanvasProgram(kavo::lumo::kCanvasVertexShader, R"(#version 330 compatibility
uniform sampler2D sourceTexture;
uniform vec2 size;
in vec2 vTexCoord;
out vec4 fragColour;
void main() { fragColour = texture(sourceTexture, vTexCoord * size); }
)");
}

Matrix TestMatrix() {
  Matrix m;
  // Distinct values 1, 1.5, 2 up to 8.5, so a misplaced element fails the comparison.
  for (int k = 0; k < 16; ++k) m[k] = static_cast<float>(k) * 0.5f + 1.0f;
  return m;
}

class ShaderStateTest : public ::testing::Test {
 protected:
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = pendrel::test::MakeRendererWithGL();
  std::shared_ptr<ShaderState> state_ = renderer_->ShaderStateRef();
  ShaderProgramTable& table_ = *state_->ProgramTable();
};

TEST_F(ShaderStateTest, UseProgramSetsTheUniformsEachNumberTakes) {
  // Number 20 is empty in the default table, as the next test shows, so a caller's entry fills it.
  table_.SetEntry(20, kavo::lumo::MakeCanvasProgramEntry(SizedProgram()));
  table_.SetEntry(17, kavo::lumo::MakeCanvasProgramEntry(SizedProgram()));  // a number without a sampler
  const Matrix m = TestMatrix();
  struct Case {
    int32_t number;
    bool setsSampler;
    bool setsSize;
  } cases[] = {{3, true, false}, {16, false, false}, {18, true, false}, {20, true, true}, {17, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ShaderProgramTable::Entry& entry = table_.At(c.number);
    const GLuint name = entry.program->Name();
    // Plant values the call must overwrite (or leave).
    glUseProgram(name);
    if (entry.samplerLocation >= 0) glUniform1i(entry.samplerLocation, 5);
    if (entry.sizeLocation >= 0) glUniform2f(entry.sizeLocation, -1.0f, -1.0f);
    glUseProgram(0);

    table_.UseProgram(c.number, m, 7.0f, 9.0f);
    EXPECT_EQ(CurrentProgram(), name);
    float matrix[16] = {};
    glGetUniformfv(name, entry.matrixLocation, matrix);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(matrix[k], m[k]) << k;
    if (entry.samplerLocation >= 0) {
      GLint sampler = -1;
      glGetUniformiv(name, entry.samplerLocation, &sampler);
      // Unit 0 replaces the planted 5 only for numbers that set the sampler.
      EXPECT_EQ(sampler, c.setsSampler ? 0 : 5);
    } else {
      EXPECT_FALSE(c.setsSampler);
    }
    if (entry.sizeLocation >= 0) {
      float size[2] = {};
      glGetUniformfv(name, entry.sizeLocation, size);
      EXPECT_EQ(size[0], c.setsSize ? 7.0f : -1.0f);
      EXPECT_EQ(size[1], c.setsSize ? 9.0f : -1.0f);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(ShaderStateTest, BadNumbersAndEmptyEntriesAreRefusedBeforeAnyGLCall) {
  const GLuint planted = table_.At(3).program->Name();
  glUseProgram(planted);
  // -1 and 35 fall outside the table; 1 is inside but empty, so it fails as a logic error instead.
  EXPECT_THROW(table_.UseProgram(-1, Matrix(), 0, 0), std::out_of_range);
  EXPECT_THROW(table_.UseProgram(35, Matrix(), 0, 0), std::out_of_range);
  EXPECT_THROW(table_.UseProgram(1, Matrix(), 0, 0), std::logic_error);  // no program 1
  EXPECT_THROW(state_->UseTableProgram(35, Matrix(), 0, 0), std::out_of_range);
  EXPECT_THROW(state_->UseTableProgram(20, Matrix(), 0, 0), std::logic_error);
  // The planted program is still current in GL and ShaderState recorded none, so each refusal came
  // before any change.
  EXPECT_EQ(CurrentProgram(), planted);
  EXPECT_FALSE(state_->CurrentProgram());
  EXPECT_THROW(table_.SetEntry(35, {}), std::out_of_range);
}

// An entry given by a maker is compiled the first time it is asked for, then
// kept; a maker that fails is asked again. The factory's own table is lazy.
TEST_F(ShaderStateTest, EntriesOfAMakerAreMadeOnFirstUseAndKept) {
  int made = 0;
  bool fail = true;
  // Throws while fail is set and counts each call, so the test can tell when the maker runs.
  table_.SetEntryMaker(21, [&] {
    ++made;
    if (fail) throw std::runtime_error("compile failed");
    return kavo::lumo::MakeCanvasProgramEntry(SizedProgram());
  });
  EXPECT_TRUE(table_.HasProgram(21));
  EXPECT_EQ(made, 0);
  // The failed make stores nothing, so the next At calls the maker again.
  EXPECT_THROW(table_.At(21), std::runtime_error);
  fail = false;
  const GLuint name = table_.At(21).program->Name();
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(glIsProgram(name));
  EXPECT_EQ(table_.At(21).program->Name(), name);
  table_.UseProgram(21, TestMatrix(), 1, 1);
  EXPECT_EQ(CurrentProgram(), name);
  // Neither the second At nor UseProgram ran the maker again.
  EXPECT_EQ(made, 2);

  // SetEntry replaces a maker; a maker replaces a made entry.
  table_.SetEntry(21, {});
  EXPECT_FALSE(table_.HasProgram(21));
  EXPECT_THROW(table_.At(21), std::logic_error);
  EXPECT_THROW(table_.SetEntryMaker(35, [] { return ShaderProgramTable::Entry{}; }), std::out_of_range);

  auto lazy = kavo::lumo::MakeCanvasProgramTable();
  // HasProgram answers for the factory's numbers without making them; At(3) then returns the same
  // program each time.
  for (int number : {0, 3, 16, 29}) EXPECT_TRUE(lazy->HasProgram(number)) << number;
  EXPECT_FALSE(lazy->HasProgram(20));
  EXPECT_NE(lazy->At(3).program->Name(), 0u);
  EXPECT_EQ(lazy->At(3).program, lazy->At(3).program);
}

// A parameter set that records its releases and the program current then.
class RecordingData : public AbstractShaderData {
 public:
  explicit RecordingData(std::shared_ptr<zytl::gl::ZyShaderProgram> program) : program_(std::move(program)) {}
  // Records GL's current program at the moment of release, showing whether release came before the
  // switch.
  void Release(ShaderState&) override { releasedWhileCurrent.push_back(CurrentProgram()); }
  std::shared_ptr<zytl::gl::ZyShaderProgram> Program() const override { return program_; }
  std::vector<GLuint> releasedWhileCurrent;

 private:
  std::shared_ptr<zytl::gl::ZyShaderProgram> program_;
};

TEST_F(ShaderStateTest, ProgramsAreMadeCurrentOnceAndDataOfAnotherProgramIsReleasedFirst) {
  const auto a = table_.At(3).program;
  const auto b = table_.At(16).program;
  EXPECT_TRUE(state_->UseProgram(a));
  EXPECT_EQ(CurrentProgram(), a->Name());
  glUseProgram(0);  // behind the state's back: a second call must not touch GL
  // False: ShaderState still records a as current, so it makes no GL call and GL keeps program 0.
  EXPECT_FALSE(state_->UseProgram(a));
  EXPECT_EQ(CurrentProgram(), 0u);
  glUseProgram(a->Name());

  auto data = std::make_shared<RecordingData>(a);
  // False because a is already current; the data is recorded all the same.
  EXPECT_FALSE(state_->UseShaderData(a, data));
  EXPECT_EQ(state_->CurrentShaderData(), data);
  EXPECT_FALSE(state_->UseProgram(a));  // the data belongs to a: kept
  EXPECT_TRUE(data->releasedWhileCurrent.empty());

  // Switching to b releases the data while a is still current in GL, then clears it.
  EXPECT_TRUE(state_->UseProgram(b));
  ASSERT_EQ(data->releasedWhileCurrent.size(), 1u);
  EXPECT_EQ(data->releasedWhileCurrent[0], a->Name());  // released before b became current
  EXPECT_FALSE(state_->CurrentShaderData());
  EXPECT_EQ(state_->CurrentProgram(), b);
  EXPECT_EQ(CurrentProgram(), b->Name());

  // A table program releases data and records its program; Release ends
  // with none current.
  auto other = std::make_shared<RecordingData>(b);
  state_->UseShaderData(b, other);
  // 34 is in range but empty in this table.
  EXPECT_THROW(state_->UseTableProgram(34, Matrix(), 0, 0), std::logic_error);
  EXPECT_EQ(state_->CurrentShaderData(), other);  // refused before anything changed
  // A table program is a change of program, so the data bound to b is released; the state then
  // records entry 3's program, which is a.
  EXPECT_TRUE(state_->UseTableProgram(3, Matrix(), 0, 0));
  EXPECT_EQ(other->releasedWhileCurrent.size(), 1u);
  EXPECT_EQ(state_->CurrentProgram(), a);
  state_->Release();
  EXPECT_FALSE(state_->CurrentProgram());
  EXPECT_EQ(CurrentProgram(), 0u);
}

}  // namespace
