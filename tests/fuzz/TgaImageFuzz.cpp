// The TGA decoder over any bytes: the header check and the decoder agree,
// a picture decoded holds every pixel it reports and is opaque where it
// reports no alpha, and a refusal always gives its reason.
#include <string>

#include "siblings/project/assets/TgaImage.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

// Pixels small enough to decode within the fuzzer's memory.
constexpr int64_t kDecodeBudget = int64_t{1} << 22;

}  // namespace

PENDREL_FUZZ_TARGET(tga_image) {
  TgaInfo info;
  std::string headerReason;
  const bool header = ReadTgaInfo(data, size, kDecodeBudget, info, &headerReason);
  FUZZ_CHECK(header || !headerReason.empty());
  if (header) FUZZ_CHECK(LooksLikeTga(data, size));
  TgaPicture picture;
  std::string reason;
  const bool decoded = DecodeTga(data, size, kDecodeBudget, picture, &reason);
  if (!decoded) {
    FUZZ_CHECK(!reason.empty());
    FUZZ_CHECK(picture.bgra.empty());
    return 0;
  }
  FUZZ_CHECK(header);
  FUZZ_CHECK(picture.info.width == info.width && picture.info.height == info.height);
  FUZZ_CHECK(picture.info.alpha == info.alpha);
  FUZZ_CHECK(picture.info.width > 0 && picture.info.height > 0);
  FUZZ_CHECK(picture.bgra.size() == static_cast<size_t>(picture.info.width) * picture.info.height * 4);
  if (!picture.info.alpha)
    for (size_t i = 3; i < picture.bgra.size(); i += 4) FUZZ_CHECK(picture.bgra[i] == 255);
  return 0;
}
