#pragma once
// Maps a model names that could not be read: the model is drawn without
// them, and the job says so, one warning line per map.
#include <string>
#include <vector>

namespace kavo::lumo::lib {
class Renderer;
}
namespace kavo::project {
class Model3DAsset;
}

namespace pendrel::host {

// Tries every map of `asset`'s materials (loaded ones come from the
// renderer's cache) and gives a warning line (no line end) for each that
// cannot be read, with the reason where one is known. `said` holds the
// maps already named in this job.
std::vector<std::string> LostMapWarnings(const char* job, const kavo::project::Model3DAsset& asset,
                                         kavo::lumo::lib::Renderer& renderer, std::vector<std::wstring>& said);

}  // namespace pendrel::host
