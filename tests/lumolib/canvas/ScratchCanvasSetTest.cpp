/*
 * Checks that a renderer's ScratchCanvasSet keeps a running byte count of the canvases and
 * renderbuffers it adds, adds nothing when no canvas can be had, and on Clear drops everything and
 * hands the canvas memory back to the resource pool.
 */
#include <GL/glew.h>

#include <memory>

#include <gtest/gtest.h>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/ScratchCanvasSet.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::ScratchCanvasSet;

TEST(ScratchCanvasSetTest, CountsTheBytesOfWhatItHoldsUntilCleared) {
  auto renderer = pendrel::test::MakeRendererWithGL();
  ScratchCanvasSet& set = renderer->ScratchCanvases();
  // Cleared first because the renderer's set may already hold items.
  set.Clear();
  EXPECT_EQ(set.totalBytes, 0);

  set.AddCanvases(renderer->GetResourceManager(), 100, 50, GL_RGBA16F, 1);
  ASSERT_EQ(set.canvases.size(), 2u);
  // Two 100x50 GL_RGBA16F textures at 8 bytes per texel: 2 x 100 x 50 x 8 = 80000.
  EXPECT_EQ(set.totalBytes, 80000);
  EXPECT_NE(set.canvases[0]->Texture(), set.canvases[1]->Texture());
  EXPECT_EQ(set.canvases[1]->Width(), 100u);
  EXPECT_EQ(set.canvases[1]->PixelWidth(), 50u);  // quality 1

  set.AddRenderBuffer(renderer->GetResourceManager(), 1, GL_RGBA8, 100, 50);
  ASSERT_EQ(set.renderBuffers.size(), 1u);
  EXPECT_EQ(set.totalBytes, 80000 + static_cast<int64_t>(zytl::gl::ResourceByteSize(100, 50, GL_RGBA8, 1)));

  // A pool that cannot give a canvas adds nothing.
  EXPECT_THROW(set.AddCanvases(nullptr, 10, 10, GL_RGBA, 2), zytl::gl::ZyGLexception);
  EXPECT_EQ(set.canvases.size(), 2u);

  const auto pool = renderer->GetResourcePool();
  const int64_t freeBefore = pool->FreeBytes();
  set.Clear();
  EXPECT_EQ(set.totalBytes, 0);
  EXPECT_TRUE(set.canvases.empty());
  EXPECT_TRUE(set.renderBuffers.empty());
  // At least, because the pool may also count other freed bytes.
  EXPECT_GE(pool->FreeBytes(), freeBefore + 80000);  // back in the pool
}

}  // namespace
