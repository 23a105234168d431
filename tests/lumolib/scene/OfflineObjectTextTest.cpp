/*
 * Checks the two helpers that label a missing object. OfflineObjectName takes the path part right
 * after the first "Objects" folder. OfflineObjectText builds the message shown for an asset, and
 * it names that part only when the asset is offline and a path under Objects is found.
 */
#include <string>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/scene/OfflineObjectText.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

TEST(OfflineObjectTextTest, NameIsTheFirstPartAfterObjects) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  };
  const Case cases[] = {
      {L"C:\\Media/Objects/Chair/chair.obj", L"Chair"},
      {L"C:\\Media\\Objects\\Table\\table.obj", L"Table"},
      {L"/home/user/Objects/Lamp/lamp.obj", L"Lamp"},
      {L"/home/user/Objects//Lamp/lamp.obj", L"Lamp"},  // empty parts are skipped
      {L"Objects/Desk", L"Desk"},
      {L"/a/Objects/One/Objects/Two", L"One"},  // the first "Objects" counts
      {L"/home/user/objects/Lamp/lamp.obj", L""},  // case-sensitive
      {L"/home/user/Media/lamp.obj", L""},
      {L"/home/user/Objects", L""},
      {L"/home/user/Objects/", L""},
      {L"", L""},
  };
  // Backslashes and forward slashes both split parts, so mixed Windows paths work. On failure the
  // message shows only the path's length.
  for (const Case& c : cases) EXPECT_EQ(lumo::OfflineObjectName(c.path), c.name) << std::wstring(c.path).size();
}

TEST(OfflineObjectTextTest, TextFromTheOfflineFileOrTheMergedSound) {
  project::testing::ProjectBuilder builder;
  auto media = builder.Media(L"clip", 64, 32, 25.0, 10);
  media->SetFilePath(L"/work/Objects/Chair/chair.obj");
  EXPECT_EQ(lumo::OfflineObjectText(*media), L"Offline Object");  // online
  EXPECT_FALSE(media->IsOffline());
  media->SetMediaAvailable(false);
  EXPECT_TRUE(media->IsOffline());
  // The asset is offline now, so the name after "Objects" in the file path joins the label after a
  // colon and a line break.
  EXPECT_EQ(lumo::OfflineObjectText(*media), L"Offline Object: \n\"Chair\"");
  media->SetMergedAudio(L"/work/Objects/Sofa/sound.wav", project::MediaFile_Offline);
  // An offline merged sound under Objects takes precedence over the file path for the name.
  EXPECT_EQ(lumo::OfflineObjectText(*media), L"Offline Object: \n\"Sofa\"");
  media->SetMediaAvailable(true);
  EXPECT_TRUE(media->IsOffline());  // the merged sound still is
  media->SetFilePath(L"/work/Media/clip.mov");
  media->SetMergedAudio(L"/work/Media/sound.wav", project::MediaFile_Offline);
  // The asset is still offline through the sound, but neither path has an Objects part, so only
  // the bare label remains.
  EXPECT_EQ(lumo::OfflineObjectText(*media), L"Offline Object");

  auto image = builder.Image(L"still", 8, 8);
  // An image asset gets the bare label too.
  EXPECT_EQ(lumo::OfflineObjectText(*image), L"Offline Object");
}

}  // namespace
