// The small PF suites, the event coordinate callbacks, the path vertex
// conversion and the After Effects time step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/plugin/AEPluginFile.h"
#include "engine/manager/PluginManager.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/values/KavoTime.h"
#include "tests/ae/AETestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;
using pendrel::test::CopyAETestPlugin;
using pendrel::test::TempDir;
using pendrel::test::WidePath;

// Checks PF_AppGetColor type by type. The listed types map to fixed colours, and several types
// share one colour. Any type outside the table (2000, 81, 999, 1005, -2) still returns PF_Err_NONE
// but leaves the colour as it was.
TEST(PFAppSuite, ColoursByType) {
  const PF_App_Color untouched{1, 2, 3};
  struct Case {
    int type;
    PF_App_Color want;
  } cases[] = {
      {1003, {0x9696, 0x9696, 0x9696}}, {1004, {0x9696, 0x9696, 0x9696}}, {2, {0x9696, 0x9696, 0x9696}},
      {77, {0x9696, 0x9696, 0x9696}},   {6, {0x2121, 0x2323, 0x2525}},    {53, {0x2121, 0x2323, 0x2525}},
      {-1, {0, 0, 0}},                  {79, {0, 0, 0}},                  {80, {0xFFFF, 0xFFFF, 0xFFFF}},
      {44, {0x8080, 0x8080, 0x8080}},   {45, {0xFFFF, 0, 0}},             {46, {0xFFFF, 0xFFFF, 0}},
      {47, {0, 0xFFFF, 0}},             {48, {0, 0xFFFF, 0xFFFF}},        {0, {0x3131, 0x3131, 0x3333}},
      {1000, {0x3131, 0x3131, 0x3333}}, {1002, {0x3131, 0x3131, 0x3333}}, {2000, untouched},
      {81, untouched},                  {999, untouched},                 {1005, untouched},
      {-2, untouched},
  };
  for (const Case& c : cases) {
    // The colour is reset to the marker each round, so a type that writes nothing can be told
    // apart from one that writes the previous case's colour.
    PF_App_Color color = untouched;
    EXPECT_EQ(ae::PF_AppGetColor(static_cast<PF_App_ColorType>(c.type), &color), PF_Err_NONE) << c.type;
    EXPECT_EQ(color.red, c.want.red) << c.type;
    EXPECT_EQ(color.green, c.want.green) << c.type;
    EXPECT_EQ(color.blue, c.want.blue) << c.type;
  }
  // A null colour pointer is rejected with PF_Err_INTERNAL_STRUCT_DAMAGED, even for a type that
  // maps to a colour.
  EXPECT_EQ(ae::PF_AppGetColor(2, nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
  PF_App_Color bg{};
  // The background colour matches the colour given to types 0, 1000 and 1002.
  EXPECT_EQ(ae::PF_AppGetBgColor(&bg), PF_Err_NONE);
  EXPECT_EQ(bg.red, 0x3131);
  EXPECT_EQ(bg.blue, 0x3333);
  // The flag starts at 1, so the test proves PF_IsRenderEngine writes 0 rather than leaving the
  // value.
  PF_Boolean engine = 1;
  EXPECT_EQ(ae::PF_IsRenderEngine(&engine), PF_Err_NONE);
  EXPECT_EQ(engine, 0);
}

// PF_Fixed is 16.16 fixed point, so each value is fixed / 65536. The expected results show the
// value passes through a float. (1 << 30) + 1 is 16384 plus 1/65536, which a float's 24-bit
// mantissa rounds to 16384.0. 0x7FFFFFFF, just under 32768, rounds up to 32768.0.
TEST(PFParamValueSuites, FixedPointGoesThroughSinglePrecision) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  struct Case {
    PF_Fixed fixed;
    double want;
  } cases[] = {{(1 << 30) + 1, 16384.0}, {65536, 1.0}, {-98304, -1.5}, {1, 1.0 / 65536}, {0x7FFFFFFF, 32768.0}};
  for (const Case& c : cases) {
    def.u.td.x_value = c.fixed;
    // y carries the negated value, so each case also checks the sign of the second coordinate.
    def.u.td.y_value = -c.fixed;
    A_FloatPoint p{};
    ASSERT_EQ(ae::PF_GetFloatingPointValueFromPointDef(nullptr, &def, &p), PF_Err_NONE);
    EXPECT_EQ(p.x, c.want) << c.fixed;
    EXPECT_EQ(p.y, -c.want) << c.fixed;
    // The angle reuses the same union storage; the point fields were already checked, so
    // overwriting them loses nothing.
    def.u.ad.value = c.fixed;
    A_FpLong angle = 0;
    ASSERT_EQ(ae::PF_GetFloatingPointValueFromAngleDef(nullptr, &def, &angle), PF_Err_NONE);
    EXPECT_EQ(angle, c.want) << c.fixed;
  }
  // PF_Pixel's fields run alpha, red, green, blue, so this is alpha 255, red 0, green 128, blue
  // 51. Each channel becomes channel / 255 as a float, giving 1, 0, 128/255 and 0.2.
  def.u.cd.value = PF_Pixel{255, 0, 128, 51};
  PF_PixelFloat color{};
  ASSERT_EQ(ae::PF_GetFloatingPointColorFromColorDef(nullptr, &def, &color), PF_Err_NONE);
  EXPECT_EQ(color.alpha, 1.0f);
  EXPECT_EQ(color.red, 0.0f);
  EXPECT_EQ(color.green, 128 / 255.0f);
  EXPECT_EQ(color.blue, 0.2f);
  // A null output is rejected with PF_Err_INTERNAL_STRUCT_DAMAGED. A null definition (below) gives
  // PF_Err_BAD_CALLBACK_PARAM and leaves the output at 5.
  EXPECT_EQ(ae::PF_GetFloatingPointColorFromColorDef(nullptr, &def, nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
  A_FpLong angle = 5;
  EXPECT_EQ(ae::PF_GetFloatingPointValueFromAngleDef(nullptr, nullptr, &angle), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(angle, 5);
}

// A probe file with parameter definitions of ids 7 and 9 (index 0 the
// input layer), an instance, and a plug-in manager whose application
// callbacks log.
class ParamUIFixture {
 public:
  // Members are built in declaration order. dir_ exists before path_ copies the probe into it, and
  // callbacks_ exists before manager_ takes its address. manager_ and file_ exist before instance_
  // and prog_ use them.
  ParamUIFixture()
      : path_(CopyAETestPlugin("probe", dir_.File("probe.aex"))),
        file_(std::make_unique<ae::AEPluginFile>(WidePath(path_), nullptr)),
        manager_(ae::PluginManager::Create(nullptr, WidePath(dir_.File("none")), L"", L"Host", 2000, &callbacks_, 0,
                                           ae::PluginManager::LogNothing, false, false, nullptr)),
        instance_(project::AbstractPluginInstance::KindEffect, zytl::ZyID(), nullptr, manager_.get()),
        prog_(PF_Cmd_USER_CHANGED_PARAM, manager_.get(), file_.get(), &instance_) {
    // The plug-in load is waited on before the file's properties are initialised and the two
    // definitions recorded. The definitions become parameter indices 1 and 2 in the order they are
    // recorded.
    manager_->WaitOnPluginLoad();
    file_->InitializeProperties();
    for (A_long id : {7, 9}) {
      PF_ParamDef def;
      std::memset(&def, 0, sizeof def);
      def.uu.id = id;
      file_->RecordParamDefinition(def);
    }
  }
  // Releases the plug-in file first, before prog_, instance_ and manager_ are destroyed, instead
  // of after them as reverse declaration order would give.
  ~ParamUIFixture() { file_.reset(); }

  // Sends a zeroed definition carrying only the UI flags, so each flag's effect on the property's
  // shown state is tested alone.
  PF_Err Update(int index, PF_ParamUIFlags flags) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.ui_flags = flags;
    return ae::PF_UpdateParamUI(prog_.Ref(), index, &def);
  }
  project::PluginInstance& Instance() { return instance_; }
  project::SimpleCallbacks& Callbacks() { return callbacks_; }
  ae::PFProg& Prog() { return prog_; }

 private:
  // The temporary directory holding the copied probe; it is declared first, so it is removed last.
  TempDir dir_;
  std::string path_;
  std::unique_ptr<ae::AEPluginFile> file_;
  project::SimpleCallbacks callbacks_;
  // Shared ownership here, while instance_ and prog_ receive only the raw pointer from get().
  std::shared_ptr<ae::PluginManager> manager_;
  project::PluginInstance instance_;
  ae::PFProg prog_;
};

// Index 1 is the definition with id 7 and index 2 the one with id 9. The property state is read
// back under the id as a string: 1 for shown, 0 for hidden. The hiding flags INVISIBLE, DISABLED
// and NO_ECW_UI alternate with NONE, TOPIC and CONTROL, so every step changes the state.
TEST(PFParamUtilsSuite, UpdateParamUIHidesAndShows) {
  ParamUIFixture f;
  struct Step {
    int index;
    PF_ParamUIFlags flags;
    const char* name;
    uint8_t shown;
  } steps[] = {
      {1, PF_PUI_INVISIBLE, "7", 0}, {1, PF_PUI_NONE, "7", 1},         {2, PF_PUI_DISABLED, "9", 0},
      {2, PF_PUI_TOPIC, "9", 1},     {2, PF_PUI_NO_ECW_UI, "9", 0},    {2, PF_PUI_CONTROL, "9", 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(f.Update(s.index, s.flags), PF_Err_NONE);
    EXPECT_EQ(f.Instance().PropertyState(s.name), s.shown) << s.index << " " << s.flags;
  }
  // Collects the logged application calls that begin with SetPropertyState; rfind at position 0 is
  // a prefix test.
  const auto stateCalls = [&] {
    std::vector<std::string> out;
    for (const std::string& call : f.Callbacks().Calls())
      if (call.rfind("SetPropertyState", 0) == 0) out.push_back(call);
    return out;
  };
  EXPECT_TRUE(stateCalls().empty()) << "no edit link: the application is not told";

  // With an edit link attached, one change produces exactly one SetPropertyState call, and that
  // call names property 7.
  kavo::project::EditLink link;
  f.Instance().SetEditLink(&link);
  EXPECT_EQ(f.Update(1, PF_PUI_INVISIBLE), PF_Err_NONE);
  const std::vector<std::string> calls = stateCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("7"), std::string::npos) << calls[0];
  // Detached before returning, because link is destroyed before f and the instance would otherwise
  // keep a pointer to it.
  f.Instance().SetEditLink(nullptr);
}

// Only indices 1 and 2 are valid. Index 3, negatives, 1000 and INT_MIN are all rejected with
// PF_Err_BAD_CALLBACK_PARAM.
TEST(PFParamUtilsSuite, UpdateParamUIOutsideTheDefinitions) {
  ParamUIFixture f;
  for (int index : {-1, 3, 1000, std::numeric_limits<int>::min()}) {
    EXPECT_EQ(f.Update(index, PF_PUI_INVISIBLE), PF_Err_BAD_CALLBACK_PARAM) << index;
  }
  EXPECT_EQ(ae::PF_UpdateParamUI(f.Prog().Ref(), 1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  // A null effect reference is reported as PF_Err_INVALID_INDEX before the null definition is
  // examined.
  EXPECT_EQ(ae::PF_UpdateParamUI(nullptr, 1, nullptr), PF_Err_INVALID_INDEX);
  // None of the rejected calls changed either property, so both stay shown.
  EXPECT_EQ(f.Instance().PropertyState("7"), 1);
  EXPECT_EQ(f.Instance().PropertyState("9"), 1);

  PF_State state;
  // Filled with 0xAB so that the zero comparison proves every byte was written.
  std::memset(&state, 0xAB, sizeof state);
  EXPECT_EQ(ae::PF_GetCurrentState(f.Prog().Ref(), 1, nullptr, nullptr, &state), PF_Err_NONE);
  const PF_State zero{};
  EXPECT_EQ(std::memcmp(&state, &zero, sizeof state), 0);
  A_Boolean same = 1;
  // The zeroed state is reported as not identical even to itself, so same is set to 0.
  EXPECT_EQ(ae::PF_AreStatesIdentical(f.Prog().Ref(), &state, &state, &same), PF_Err_NONE);
  EXPECT_EQ(same, 0);
}

TEST(PFEffectUISuite, OptionsButtonNameReachesTheFile) {
  ParamUIFixture f;
  const PF_EffectUISuite1* ui = nullptr;
  // The suite comes from the dispatcher; a return of 0 means it was served.
  ASSERT_EQ(ae::AcquireSuite(kPFEffectUISuite, 1, reinterpret_cast<const void**>(&ui)), 0);
  EXPECT_EQ(ui->PF_SetOptionsButtonName(f.Prog().Ref(), "Setup..."), PF_Err_NONE);
  EXPECT_EQ(f.Prog().file->OptionsButtonName(), "Setup...");
  // Failed calls, with a null name or a null effect reference, leave the name set earlier in
  // place.
  EXPECT_EQ(ui->PF_SetOptionsButtonName(f.Prog().Ref(), nullptr), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(ui->PF_SetOptionsButtonName(nullptr, "x"), PF_Err_INVALID_INDEX);
  EXPECT_EQ(f.Prog().file->OptionsButtonName(), "Setup...");
}

TEST(PFEventCallbacks, DrawingReferenceAndCoordinatesThroughTheContext) {
  ae::PFProg prog(PF_Cmd_EVENT, nullptr, nullptr, nullptr);
  ae::AEEventContextRecord record;
  record.prog = &prog;
  ae::AEEventContextRecord* pointer = &record;
  // The context handle points at a pointer to the record, one level of indirection like a handle,
  // so the callbacks dereference twice to reach prog.
  const PF_ContextH context = reinterpret_cast<PF_ContextH>(&pointer);

  DRAWBOT_DrawRef ref = nullptr;
  EXPECT_EQ(ae::PF_GetDrawingReference(context, &ref), PF_Err_NONE);
  // The drawing reference handed back is the address of the PFProg itself.
  EXPECT_EQ(static_cast<void*>(ref), static_cast<void*>(&prog));
  // On a null context, ref is cleared to null as well as the error being returned.
  EXPECT_EQ(ae::PF_GetDrawingReference(nullptr, &ref), PF_Err_INVALID_INDEX);
  EXPECT_EQ(ref, nullptr);
  // A record with the wrong magic is refused. Restoring kMagic lets the coordinate calls below
  // reach prog.
  record.magic = 0;
  EXPECT_EQ(ae::PF_GetDrawingReference(context, &ref), PF_Err_INVALID_INDEX);
  record.magic = ae::AEEventContextRecord::kMagic;

  prog.scaleX = 0.5;
  prog.scaleY = 4.0;
  // SourceToFrame divides by the scale: 100 / 0.5 gives 200, and 30 / 4 gives 7.5, which in 16.16
  // is exactly (30 << 16) / 4. FrameToSource multiplies back to the starting point.
  PF_FixedPoint p{100 << 16, 30 << 16};
  EXPECT_EQ(ae::SourceToFrame(nullptr, context, &p), PF_Err_NONE);
  EXPECT_EQ(p.x, 200 << 16);
  EXPECT_EQ(p.y, (30 << 16) / 4);
  EXPECT_EQ(ae::FrameToSource(nullptr, context, &p), PF_Err_NONE);
  EXPECT_EQ(p.x, 100 << 16);
  EXPECT_EQ(p.y, 30 << 16);
}

// ScalePoint with true divides by the scale and with false multiplies. The pair should therefore
// return near the start for every scale, including negative and very small ones.
TEST(PFEventCallbacks, SourceToFrameThenBackReturnsThePoint) {
  const double scales[] = {1.0, 0.5, 2.0, 1.0 / 3.0, 0.37, -1.5, 1e-3, 7.25};
  const PF_Fixed coordinates[] = {0, 1, -1, 65536, 1920 << 16, -(1080 << 16), (333 << 16) + 12345, 977 << 15};
  for (double s : scales)
    for (PF_Fixed x : coordinates) {
      // Skips pairs whose quotient would not fit a PF_Fixed; for example, (1920 << 16) / 1e-3 is
      // about 1.26e11.
      if (std::fabs(x / s) >= 2147483647.0) continue;  // held at the limits, tested below
      PF_FixedPoint p{x, -x};
      ASSERT_EQ(ae::ScalePoint(s, s, true, &p), PF_Err_NONE);
      ASSERT_EQ(ae::ScalePoint(s, s, false, &p), PF_Err_NONE);
      // Two truncations, each at most one unit, the first scaled back by s.
      const double tolerance = 1.0 + std::fabs(s) + 1e-9;
      EXPECT_LE(std::fabs(static_cast<double>(p.x) - x), tolerance) << s << " " << x;
      EXPECT_LE(std::fabs(static_cast<double>(p.y) + x), tolerance) << s << " " << x;
    }
  // Zero of either sign, NaN and infinity are rejected on either axis in either direction, and the
  // point is not changed.
  const double bad[] = {0.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity()};
  for (double s : bad) {
    PF_FixedPoint p{5 << 16, 6 << 16};
    EXPECT_EQ(ae::ScalePoint(s, 1.0, true, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(ae::ScalePoint(1.0, s, false, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p.x, 5 << 16);
    EXPECT_EQ(p.y, 6 << 16);
  }
  // Far out of range: held at the type's limits, not undefined.
  PF_FixedPoint big{0x7FFFFFFF, static_cast<PF_Fixed>(0x80000000u)};
  // 0x7FFFFFFF / 1e-6 and INT_MIN / 1e-6 lie far outside 32 bits, so the results clamp to the
  // largest and smallest PF_Fixed.
  EXPECT_EQ(ae::ScalePoint(1e-6, 1e-6, true, &big), PF_Err_NONE);
  EXPECT_EQ(big.x, std::numeric_limits<PF_Fixed>::max());
  EXPECT_EQ(big.y, std::numeric_limits<PF_Fixed>::min());
}

TEST(PFPathDataSuite, VertexConversionToFrameSpace) {
  // Each stored vertex is x, y, then the in and out tangents, all relative to the frame centre
  // with y pointing up.
  const std::vector<ae::StoredPathVertex> vertices = {{0, 0, -10, 5, 10, -5}, {100.5f, -50.25f, 0, 0, 1, 1}};
  struct Case {
    int index;
    ae::FrameSize frame;
    PF_PathVertex want;
  } cases[] = {
      {0, {1920, 1080}, {960, 540, 950, 535, 970, 545}},
      {1, {1920, 1080}, {1060.5, 590.25, 960, 540, 961, 539}},
      {1, {641, 361}, {421, 230.75, 320.5, 180.5, 321.5, 179.5}},
  };
  // Frame x is width / 2 + x and frame y is height / 2 - y, applied to the tangents the same way
  // rather than as offsets from the vertex. In 1920x1080, vertex 1 gives 960 + 100.5 = 1060.5 and
  // 540 + 50.25 = 590.25, and its tangent (1, 1) gives 961, 539. An odd 641x361 frame centres on
  // 320.5, 180.5.
  for (const Case& c : cases) {
    PF_PathVertex v{};
    ASSERT_EQ(ae::ConvertPathVertex(vertices, c.index, c.frame, &v), PF_Err_NONE);
    EXPECT_EQ(v.x, c.want.x);
    EXPECT_EQ(v.y, c.want.y);
    EXPECT_EQ(v.tan_in_x, c.want.tan_in_x);
    EXPECT_EQ(v.tan_in_y, c.want.tan_in_y);
    EXPECT_EQ(v.tan_out_x, c.want.tan_out_x);
    EXPECT_EQ(v.tan_out_y, c.want.tan_out_y);
  }
  PF_PathVertex untouched{1, 2, 3, 4, 5, 6};
  // Negative indices and indices past the two stored vertices are rejected, and the output vertex
  // keeps its x.
  for (int index : {-1, 2, 1 << 30}) {
    EXPECT_EQ(ae::ConvertPathVertex(vertices, index, {1920, 1080}, &untouched), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(untouched.x, 1);
  }
  // A null path is no path.
  A_long segments = 7;
  // segments starts at 7 so the test can see the count zeroed on failure.
  EXPECT_EQ(ae::PF_PathNumSegments(nullptr, nullptr, &segments), PF_Err_INVALID_INDEX);
  EXPECT_EQ(segments, 0);
  EXPECT_EQ(ae::PF_PathVertexInfo(nullptr, nullptr, 0, &untouched), PF_Err_INVALID_INDEX);
  // Preset to a non-null value so the test can see the failed checkout clear it.
  PF_PathOutlinePtr path = reinterpret_cast<PF_PathOutlinePtr>(&segments);
  EXPECT_EQ(ae::PF_CheckoutPath(nullptr, 1, 0, 1, 25, &path), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(path, nullptr);
}

// The frame is the layer's source size unless the layer takes the composition size. In that case
// it is the size of a composition holding the layer, or 1920x1080 when none does.
TEST(PFPathDataSuite, FrameSizeOfALayer) {
  auto image = project::ImageAsset::Create(L"Image", 640, 480);
  project::Project owner(L"Paths");
  owner.Assets().Add(image);
  auto layer = project::AssetLayer::Create(L"Layer", image, 0, 10);

  EXPECT_EQ(ae::PathFrameSize(*layer, &owner).width, 640) << "the source's size";
  EXPECT_EQ(ae::PathFrameSize(*layer, &owner).height, 480);
  layer->SetTakesCompositionSize(true);
  EXPECT_EQ(ae::PathFrameSize(*layer, &owner).width, 1920) << "no composition: the default frame";
  EXPECT_EQ(ae::PathFrameSize(*layer, &owner).height, 1080);
  // Once the composition is in the project and holds the layer, its 1280x720 is used.
  auto composition = project::CompositionAsset::Create(L"Comp", project::AudioVideoSettings(1280, 720, 25.0, 10));
  owner.Assets().Add(composition);
  ASSERT_TRUE(composition->AddLayer(layer));
  EXPECT_EQ(ae::PathFrameSize(*layer, &owner).width, 1280);
  EXPECT_EQ(ae::PathFrameSize(*layer, &owner).height, 720);
}

// Non-drop rates give powers of two that halve as the rate doubles: 15 gives 2048, 30 gives 1024,
// 60 gives 512 and 120 gives 256. 24, 23.976 and 25 share 1024, and 50 shares 512. Drop-frame
// 29.97 and 59.94 give 800 and 400. Zero, negative, NaN and infinite rates fall back to 32768, the
// value for 1 fps, and a huge rate stops at 1.
TEST(AETimeStep, StepPerFrameRate) {
  struct Case {
    double rate;
    int step;
  } cases[] = {
      {25, 1024}, {30, 1024},          {60, 512},      {29.97, 800},   {30000.0 / 1001, 800},
      {59.94, 400}, {24, 1024},        {23.976, 1024}, {15, 2048},     {50, 512},
      {120, 256}, {1, 32768},          {0, 32768},     {-25, 32768},   {std::nan(""), 32768},
      {std::numeric_limits<double>::infinity(), 32768}, {1e9, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ae::TimeStepForFrameRate(c.rate), c.step) << c.rate;
}

// 29.97, 59.94, their exact 1001 ratios and 29.975 count as drop-frame. 29.9, 59.9 and 23.976 do
// not, and the member form reads FrameRate.
TEST(AETimeStep, DropFrameRates) {
  for (double rate : {29.97, 30000.0 / 1001, 59.94, 60000.0 / 1001, 29.975})
    EXPECT_TRUE(project::KavoTime::IsDropFrameRate(rate)) << rate;
  for (double rate : {30.0, 29.9, 25.0, 60.0, 59.9, 23.976, 0.0, std::nan("")})
    EXPECT_FALSE(project::KavoTime::IsDropFrameRate(rate)) << rate;
  project::KavoTime t;
  t.FrameRate = 59.94;
  EXPECT_TRUE(t.IsDropFrameRate());
}

}  // namespace
