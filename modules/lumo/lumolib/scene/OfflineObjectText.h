#pragma once
// The text the missing-media material shows for an asset whose file is
// offline: "Offline Object", with the object's folder name below "Objects"
// when the path has one.
#include <string>

namespace kavo::project {
class AbstractAsset;
}

namespace kavo::lumo::lib {

std::wstring OfflineObjectText(const kavo::project::AbstractAsset& asset);

// The first non-empty part after the first part "Objects" of `path`, split
// at both "\" and "/"; empty when there is none.
std::wstring OfflineObjectName(const std::wstring& path);

}  // namespace kavo::lumo::lib
