/*
 * Runs each format's checks when the file bears that format's suffix or its first bytes look like
 * that format, so a misnamed file is still checked. One file may go through several formats'
 * checks. The glTF and GLB checks run on every file, and the first refusal ends the run with its
 * reason in `error`.
 */
#include "siblings/project/assets/ModelFileChecks.h"

#include <algorithm>

#include "siblings/project/assets/ColladaCountsCheck.h"
#include "siblings/project/assets/FbxTextCheck.h"
#include "siblings/project/assets/GltfChecks.h"
#include "siblings/project/assets/OffCountsCheck.h"
#include "siblings/project/assets/PlyHeaderCheck.h"

namespace kavo::project {

bool ModelFileChecksPass(const uint8_t* data, size_t size, uint64_t fileSize, const std::string& suffix,
                     const ModelFileReader& read, std::string* error) {
  if ((suffix == "ply" || LooksLikePly(data, size)) &&
      !(PlyHeaderPlausible(data, size, fileSize, error) && PlyListCountsPlausible(data, size, fileSize, read, error)))
    return false;
  if ((suffix == "dae" || LooksLikeCollada(data, size)) && !ColladaCountsPlausible(fileSize, read, error)) return false;
  static const char kFbxHeader[] = "FBXHeaderExtension:";
  // The FBX text header is sought only in the first 4096 bytes at most. The search leaves out the
  // literal's terminating NUL, and null data skips it.
  const uint8_t* const sniffEnd = data + std::min<size_t>(size, 4096);
  if ((suffix == "fbx" || (data && std::search(data, sniffEnd, kFbxHeader, kFbxHeader + sizeof kFbxHeader - 1) != sniffEnd)) &&
      !(FbxTextIndicesPlausible(fileSize, read, error) && FbxTextConnectionsPlausible(fileSize, read, error)))
    return false;
  if ((suffix == "off" || LooksLikeOff(data, size)) &&
      !(OffCountsPlausible(data, size, fileSize, error) && OffFaceLinesPlausible(data, size, fileSize, read, error)))
    return false;
  return GlbLengthsPlausible(data, size, fileSize, error) && GltfNestingPlausible(data, size, error) &&
         GltfPrimitivesPlausible(data, size, error);
}

}  // namespace kavo::project
