#pragma once
// An imported Assimp scene as a model asset: triangles as non-indexed
// batches (positions, texture coordinates, tangents, normals), materials
// with their colours and maps (embedded ones decoded), the node tree as
// groups with a transform-node tree placing them. Part of the model module.
#include <assimp/scene.h>

#include <QString>
#include <memory>
#include <string>

#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DImportOptions.h"

namespace kavo::project {

// Whether every position a drawn triangle uses is a finite float: a reader
// turns "1e39", "inf" or "nan" into one that is not, and a model drawn
// with it zeroed would show nothing where the file placed something.
bool PositionsFinite(const aiScene& scene);
extern const char kNonFinitePositions[];

// Map paths are made absolute against `folder` (none for bytes in memory);
// embedded maps are keyed by `modelKey`, "*" and their index.
std::shared_ptr<Model3DAsset> MakeAsset(const aiScene* scene, const std::wstring& name, const QString& folder,
                                        const std::wstring& modelKey, const Model3DImportOptions& options);

// The renderer draws in single precision: a model whose extent does not
// fit there cannot be framed or lit. False, with `error` set.
bool ExtentFits(const Model3DAsset& asset, std::string* error);

}  // namespace kavo::project
