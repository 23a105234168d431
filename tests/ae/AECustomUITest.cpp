// The custom user interface of an After Effects-style effect through the
// test plug-in ae_customui: event contexts, drawing read back from a small
// framebuffer at two zooms, the mouse and key tables, parameters written
// back, About through scripted dialogs, and Options.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/OpenGLContext.h"
#include "foundation/dialogs/ScriptedDialogs.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ae/AEDrawTarget.h"
#include "tests/ae/AERenderFixture.h"

namespace {

using pendrel::test::AEDrawTarget;
using pendrel::test::AERenderFixture;
namespace project = kavo::project;
using Pixel = std::array<uint8_t, 4>;
using Plugin = project::AbstractPlugin;

// Loads ae_customui and sets up the instance; the log is cleared so that each test sees only the
// calls it makes.
class CustomUIFixture : public AERenderFixture {
 public:
  CustomUIFixture() : AERenderFixture("ae_customui", 25.0, GL_RGBA8, "PENDREL_AE_CUSTOMUI_LOG") {
    Effect().SetupInstance(&Instance());
    ClearLog();
  }
  void SetMode(int mode) {
    // The plug-in exports this setter for its test mode; the ASSERT returns only from SetMode, not
    // from the test.
    auto set = reinterpret_cast<void (*)(int)>(PluginSymbol("AECustomUISetMode"));
    ASSERT_NE(set, nullptr);
    set(mode);
  }
  void Draw(const char* name, int width, int height, double scale, double zoom, double blue = 0.0) {
    // Six view values: the scale twice, the zoom, two zeros and the background's blue.
    const double values[6] = {scale, scale, zoom, 0.0, 0.0, blue};
    File().CustomUIRender(&Instance(), "", name, 0, 0, 0, 0, 1, width, height, values);
  }
  bool Mouse(project::AbstractPluginInstance& instance, int type, int x, int y, double button,
             Plugin::CursorShape* cursor = nullptr, const char* name = nullptr) {
    return File().CustomUIMouseEvent(&instance, "", name, 1000, 1000, 0, 0, 250, type, 32, 16, 1, 1, 1, x, y, button,
                                     cursor);
  }
  bool Key(int type, int key, const std::string& text) {
    return File().CustomUIKeyEvent(&Instance(), "", nullptr, 0, 0, 0, 0, 1, type, key, text);
  }
};

TEST(AECustomUI, TheFirstFocusGainSetsUpTheContextOnceAndShutdownForgetsIt) {
  CustomUIFixture f;
  EXPECT_FALSE(f.File().HasEventContext(&f.Instance()));
  // Before setup, gaining focus answers false each time and creates no context.
  EXPECT_FALSE(f.Effect().CustomUIGainFocus(&f.Instance(), nullptr, 0));
  EXPECT_FALSE(f.Effect().CustomUIGainFocus(&f.Instance(), nullptr, 0));
  // Setup creates the context, and the log shows one creation only.
  f.Effect().CustomUISetup(&f.Instance(), nullptr);
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"new_context window=0"}));
  EXPECT_TRUE(f.File().HasEventContext(&f.Instance()));
  // A control's focus creates nothing.
  f.ClearLog();
  f.File().ShutdownInstance(&f.Instance());
  EXPECT_FALSE(f.File().HasEventContext(&f.Instance())) << "a later instance at this address starts afresh";
  f.Effect().SetupInstance(&f.Instance());
  // Focus given to control "2" creates no context, even on a freshly set up instance.
  EXPECT_FALSE(f.Effect().CustomUIGainFocus(&f.Instance(), "2", 0));
  EXPECT_FALSE(f.File().HasEventContext(&f.Instance()));
}

// The plug-in's rectangle, line and image where its Drawbot coordinates
// put them, y down from the top of the view; the caller's framebuffer and
// context afterwards.
TEST(AECustomUI, TheOverlayDrawsAtDrawbotPlacesAtZoomOneAndHalf) {
  CustomUIFixture f;
  {
    AEDrawTarget target(32, 16);
    const auto context = kavo::platform::CurrentGLContextHandle();
    f.Draw(nullptr, 32, 16, 1.0, 1.0);
    // At zoom 1 the plug-in's rectangle equals the 32 x 16 target and the downsample factor is
    // 1/1.
    ASSERT_EQ(f.Log(), (std::vector<std::string>{"draw window=0 rect=0,0,32,16 down=1/1 index=0 drawbot=00000000"}));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The caller's framebuffer binding and GL context must still be current after the draw.
    EXPECT_EQ(static_cast<GLuint>(bound), target.Framebuffer());
    EXPECT_EQ(kavo::platform::CurrentGLContextHandle(), context);
    EXPECT_EQ(target.PixelFromTop(2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(9, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(10, 3), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(target.PixelFromTop(5, 6), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(target.PixelFromTop(10, 12), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(10, 11), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(target.PixelFromTop(24, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(25, 2), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(24, 3), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(target.PixelFromTop(25, 3), (Pixel{255, 255, 255, 255}));
  }
  f.ClearLog();
  {
    // Half zoom: two plug-in units a pixel; the view shows 64 x 32 units.
    AEDrawTarget target(32, 16);
    f.Draw(nullptr, 32, 16, 0.5, 0.5);
    // At zoom 0.5 the rectangle doubles to 64 x 32 and the downsample factor is 512/1024, so a
    // pixel shows two plug-in units.
    ASSERT_EQ(f.Log(),
              (std::vector<std::string>{"draw window=0 rect=0,0,64,32 down=512/1024 index=0 drawbot=00000000"}));
    EXPECT_EQ(target.PixelFromTop(1, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(4, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(target.PixelFromTop(5, 1), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(target.PixelFromTop(1, 3), (Pixel{0, 0, 0, 0}));
    // The line at 6.25 pixels down covers row 5 or 6.
    const Pixel green{0, 255, 0, 255};
    // Rasterising a line at 6.25 pixels may fill either neighbouring row, so both are accepted.
    EXPECT_TRUE(target.PixelFromTop(5, 6) == green || target.PixelFromTop(5, 5) == green);
    EXPECT_EQ(target.PixelFromTop(2, 0), (Pixel{0, 0, 0, 0}));
  }
}

TEST(AECustomUI, AControlClearsToItsBackgroundAndDrawsAtItsIndex) {
  CustomUIFixture f;
  AEDrawTarget target(32, 16);
  // Control "2" with blue 1.0: an uncovered pixel shows the background (0, 0, 255, 0), and the
  // plug-in's red rectangle is still drawn.
  f.Draw("2", 32, 16, 1.0, 1.0, 1.0);
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"draw window=2 rect=0,0,32,16 down=1/1 index=2 drawbot=00000000"}));
  EXPECT_EQ(target.PixelFromTop(30, 8), (Pixel{0, 0, 255, 0}));
  EXPECT_EQ(target.PixelFromTop(3, 3), (Pixel{255, 0, 0, 255}));
  GLfloat clear[4] = {1, 1, 1, 1};
  // The array is preset to ones, so a read-back 0 in blue shows that the clear colour was
  // restored.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[2], 0.0f) << "the caller's clear colour is back";
  f.ClearLog();
  // No such control; scales and zooms the overlay cannot divide by.
  f.Draw("9", 32, 16, 1.0, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [scale, zoom] : std::vector<std::pair<double, double>>{{0.0, 1.0}, {nan, 1.0}, {1.0, 0.0},
                                                                          {1.0, nan}, {1.0, HUGE_VAL}})
    f.Draw(nullptr, 32, 16, scale, zoom);
  // An unknown control and every scale or zoom of 0, NaN or infinity must send nothing to the
  // plug-in.
  EXPECT_TRUE(f.Log().empty());
}

TEST(AECustomUI, AClickDragsUntilReleaseAndWritesFlaggedParametersBack) {
  CustomUIFixture f;
  Plugin::CursorShape cursor = Plugin::BusyCursor;
  // A release with no drag under way is not sent and answers false.
  EXPECT_FALSE(f.Mouse(f.Instance(), Plugin::MouseRelease, 1, 1, 0.0)) << "no drag: not sent";
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MousePress, 5, 6, 1.0));
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MouseMove, 7, 8, 1.0, &cursor));
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MouseRelease, 9, 6, 0.0));
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MouseMove, 3, 4, 0.0, &cursor));
  // The move without the button, after the drag ended, was sent as a cursor query, and the
  // plug-in's cursor maps to the pointing hand.
  EXPECT_EQ(cursor, Plugin::PointingHandCursor);
  // A control keeps its y.
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MousePress, 5, 6, 1.0, nullptr, "2"));
  // A move without the button ends that drag.
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MouseMove, 6, 6, 0.0, nullptr, "2"));
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MouseMove, 6, 6, 0.0, nullptr, "2"));
  // The overlay's y is flipped against the height of 16 (6 becomes 10, 8 stays 8, 4 becomes 12),
  // while control "2" keeps y = 6.
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"click window=0 x=5 y=10 clicks=1", "drag x=7 y=8 last=0 refcon=4242",
                                               "drag x=9 y=10 last=1 refcon=4242", "cursor x=3 y=12",
                                               "click window=2 x=5 y=6 clicks=1", "drag x=6 y=6 last=1 refcon=4242",
                                               "cursor x=6 y=6"}));
  // The click set the slider to its x at the event's time.
  EXPECT_EQ(project::ValueAtTimeAs<int>(*f.Instance().Properties(), "1", 1000), 5);
}

TEST(AECustomUI, DragsBelongToTheirInstanceAndCursorsMapToShapes) {
  CustomUIFixture f;
  // A second instance of the same effect, layer and composition.
  project::EffectInstance other(project::AbstractPluginInstance::KindEffect, zytl::ZyID(), f.EffectPointer(),
                                &f.Manager(), f.Layer()->ID(), f.Composition()->ID(), nullptr);
  f.Effect().SetupInstance(&other);
  f.ClearLog();
  EXPECT_TRUE(f.Mouse(f.Instance(), Plugin::MousePress, 5, 6, 1.0));
  Plugin::CursorShape cursor = Plugin::ArrowCursor;
  // The first instance's drag does not carry over: the second instance's move with the button held
  // arrives as a cursor query.
  EXPECT_TRUE(f.Mouse(other, Plugin::MouseMove, 7, 8, 1.0, &cursor));
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"click window=0 x=5 y=10 clicks=1", "cursor x=7 y=8"}));
  EXPECT_EQ(cursor, Plugin::PointingHandCursor);
  f.SetMode(4);
  // Mode 4 makes the plug-in answer a cursor that maps to BusyCursor.
  EXPECT_TRUE(f.Mouse(other, Plugin::MouseMove, 7, 8, 1.0, &cursor));
  EXPECT_EQ(cursor, Plugin::BusyCursor);
  f.SetMode(0);
  // The second instance is shut down before it goes out of scope.
  f.Effect().ShutdownInstance(&other);
}

TEST(AECustomUI, KeysArriveByTheKeyMap) {
  struct Case {
    int type;
    int key;
    const char* text;
    bool sent;
    const char* logged;
  } cases[] = {
      {Plugin::KeyPress, 65307, "", true, "key code=6"},
      {Plugin::KeyPress, 65364, "", true, "key code=2d"},
      {Plugin::KeyPress, 97, "a", true, "key code=80000041"},
      {Plugin::KeyPress, 0, "\xC3\xA9", true, "key code=800000c9"},  // é upper-cased
      {Plugin::KeyPress, 0, "", true, "key code=0"},                  // no character at all
      {Plugin::KeyRelease, 97, "a", false, nullptr},
  };
  CustomUIFixture f;
  // The two key codes map to plug-in codes 6 and 2d, while characters carry the high bit
  // 0x80000000 over their upper-case code ('a' becomes 80000041); a release is not sent and logs
  // nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    f.ClearLog();
    EXPECT_EQ(f.Key(c.type, c.key, c.text), c.sent);
    EXPECT_EQ(f.Log(), c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}

TEST(AECustomUI, AboutShowsThePluginsMessageThroughTheDialogs) {
  struct Case {
    int mode;
    bool answer;
    std::vector<std::string> shown;
  } cases[] = {
      {0, true, {"message: Custom UI / Custom UI test"}},
      {1, true, {}},
      {2, false, {}},
      {3, true, {"message: Custom UI / " + std::string(256, 'x')}},  // no end inside the array
  };
  CustomUIFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto dialogs = std::make_shared<kavo::pendrel::ScriptedDialogs>();
    // Scripted dialogs are swapped in for each case and restored before checking, so a failing
    // case does not leave them installed.
    const auto before = kavo::pendrel::SetDialogs(dialogs);
    f.SetMode(c.mode);
    EXPECT_EQ(f.Effect().About(false), c.answer);
    kavo::pendrel::SetDialogs(before);
    EXPECT_EQ(dialogs->Shown(), c.shown);
  }
  f.SetMode(0);
}

TEST(AECustomUI, OptionsSendsTheDialogCommandWithTheInstancesData) {
  CustomUIFixture f;
  f.Effect().Options(&f.Instance());
  f.Effect().Options(&f.Instance());
  // Each Options call sends the dialog command with a sequence number counting up from 1.
  EXPECT_EQ(f.Log(), (std::vector<std::string>{"dialog seq=1", "dialog seq=2"}));
}

// About keeps whatever global data the plug-in answers while another
// thread's calls hand the stored data in.
TEST(AECustomUI, AboutOnOneThreadAndGenericCallsOnAnotherShareTheGlobalData) {
  CustomUIFixture f;
  f.SetMode(1);
  // The handle is taken beforehand, so the check at the end shows it unchanged after the
  // concurrent calls.
  const PF_Handle global = f.File().GlobalData();
  constexpr int kCalls = 1500;
  int refused = 0;
  // About runs on its own thread while this thread makes the same number of generic calls into the
  // same plug-in.
  std::thread about([&] {
    for (int i = 0; i < kCalls; ++i)
      if (!f.Effect().About(false)) ++refused;
  });
  const A_Time time{0, 1000};
  int failed = 0;
  for (int i = 0; i < kCalls; ++i)
    if (f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, nullptr) != PF_Err_NONE) ++failed;
  about.join();
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(failed, 0);
  // After both threads finish, the plug-in file still holds the same global data handle.
  EXPECT_EQ(f.File().GlobalData(), global);
  f.SetMode(0);
}

}  // namespace
