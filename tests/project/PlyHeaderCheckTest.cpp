/*
 * Tests PlyHeaderPlausible, which judges a PLY header from its text and the total file size before
 * any parser reads the file. It also tests that Model3DFileImporter::ImportMemory runs that check
 * first. PlyCheckOf hands over the text as header bytes and states the file size as the text
 * length plus extraBytes. It requires an empty error string exactly when the check passes. The
 * cases cover accepted ASCII and binary headers, counts that no file of that size can hold,
 * arithmetic overflow, a broken or missing end_header, unknown types and formats, and free-text
 * lines the reader skips.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/PlyHeaderCheck.h"

namespace {

using kavo::project::PlyHeaderPlausible;

// extraBytes lets a binary case claim a body without supplying its bytes.
bool PlyCheckOf(const std::string& text, uint64_t extraBytes = 0) {
  std::string error;
  const bool ok = PlyHeaderPlausible(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                     text.size() + extraBytes, &error);
  // A pass must leave error empty, and a refusal must fill it in.
  EXPECT_EQ(ok, error.empty()) << error;
  return ok;
}

// The header of a quad: four vertices of three floats each and one face given as a list of vertex
// indices.
const char kPlyQuadHeader[] =
    "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";

TEST(PlyHeaderCheck, HeadersAreTakenOrRefusedByWhatTheyDeclare) {
  const std::string quadBody = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
  // The two binary cases need 2 vertices of (4 + 8) bytes, 24 in all, so 24 extra bytes pass and
  // 23 fail. Two counts of 9223372036854775807 vertices of 8 bytes each overflow 64 bits. An
  // element with no properties still costs a byte, so 100000 of them cannot fit in a file of a few
  // dozen bytes. Free-text lines are allowed, but a property after one is refused, and a count
  // past the file is refused even after free text.
  struct Case {
    const char* name;
    std::string text;
    uint64_t extra;
    bool ok;
  } cases[] = {
      {"ascii quad", std::string(kPlyQuadHeader) + quadBody, 0, true},
      {"CR LF lines", "ply\r\nformat ascii 1.0\r\nelement vertex 1\r\nproperty float x\r\nend_header\r\n1\r\n", 0, true},
      {"binary, body large enough", "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                                    "property double y\nend_header\n", 24, true},
      {"binary, body one byte short", "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                                      "property double y\nend_header\n", 23, false},
      {"ascii count no file holds", "ply\nformat ascii 1.0\nelement vertex 4000000000\nproperty float x\n"
                                    "end_header\n1\n", 0, false},
      {"counts overflowing", "ply\nformat binary_big_endian 1.0\nelement a 9223372036854775807\nproperty double x\n"
                             "element b 9223372036854775807\nproperty double x\nend_header\n", 0, false},
      {"elements without properties cost a byte", "ply\nformat ascii 1.0\nelement vertex 100000\nend_header\n", 0,
       false},
      {"no end_header (the fuzzer's hang)",
       "ply\nformat ascii 1.0\neleme\x89t vertex 2\nproperty float x\nend_headeh\n1\n", 0, false},
      {"misspelled end_header only", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_headeh\n1\n", 0,
       false},
      {"unknown property type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n1\n", 0, false},
      {"property before an element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n", 0, false},
      {"negative count", "ply\nformat ascii 1.0\nelement vertex -3\nend_header\n", 0, false},
      {"no format", "ply\nelement vertex 1\nproperty float x\nend_header\n1\n", 0, false},
      {"unknown format", "ply\nformat ebcdic 1.0\nend_header\n", 0, false},
      {"not ply at all", "solid cube\nendsolid\n", 0, false},
      // Lines of free text, as Blender wrote them without "comment", and
      // obj_info: Assimp's reader skips them; the counts still count.
      {"free text (Blender)", "ply\nformat ascii 1.0\nCreated by Blender3D 247 - www.blender.org, source file: ''\n"
                              "element vertex 1\nproperty float x\nend_header\n1\n", 0, true},
      {"obj_info and comments", "ply\nformat ascii 1.0\nobj_info num_cols 2\ncomment a\nelement vertex 1\n"
                                "property float x\nend_header\n1\n", 0, true},
      // The reader ends an element's properties at such a line and drops
      // those after it: the element's size would be another than ours.
      {"a property after free text", "ply\nformat ascii 1.0\nelement vertex 1\n\xfeproperty float x\n"
                                     "property float y\nend_header\n1\n", 0, false},
      {"free text, a count past the file", "ply\nformat ascii 1.0\nCreated by Blender3D 247\n"
                                           "element vertex 4000000000\nproperty float x\nend_header\n1\n", 0, false},
  };
  // The case name labels any failing row.
  for (const Case& c : cases) EXPECT_EQ(PlyCheckOf(c.text, c.extra), c.ok) << c.name;
}

TEST(PlyHeaderCheck, TheImporterRefusesADamagedHeaderBeforeAssimpReadsIt) {
  const std::string hang = "ply\nformat ascii 1.0\neleme\x89t vertex 2\nproperty float x\nend_headeh\n1\n";
  std::string error;
  kavo::project::Model3DImportOptions options;
  // The "ply" hint routes the memory to the PLY path, where the header check refuses the broken
  // header before any parsing.
  EXPECT_FALSE(kavo::project::Model3DFileImporter::ImportMemory(reinterpret_cast<const uint8_t*>(hang.data()),
                                                                hang.size(), "ply", options, &error));
  // rfind starting at position 0 only matches at the front, so this checks that the error starts
  // with the given prefix.
  EXPECT_EQ(error.rfind("Damaged PLY header", 0), 0u) << error;
  // A sound file still loads.
  const std::string quad = std::string(kPlyQuadHeader) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
  error.clear();
  const auto asset = kavo::project::Model3DFileImporter::ImportMemory(
      reinterpret_cast<const uint8_t*>(quad.data()), quad.size(), "ply", options, &error);
  ASSERT_TRUE(asset) << error;
  // A sound file passes the check and still yields at least one geometry batch.
  EXPECT_FALSE(asset->GeometryBatches().empty());
}

}  // namespace
