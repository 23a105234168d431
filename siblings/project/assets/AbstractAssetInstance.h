#pragma once
// One use of an asset inside a layer.
#include <memory>

#include "siblings/project/assets/AbstractAsset.h"

namespace kavo::project {

class AbstractAssetInstance {
 public:
  AbstractAssetInstance() = default;
  AbstractAssetInstance(const AbstractAssetInstance&) = default;
  AbstractAssetInstance(AbstractAssetInstance&&) = default;
  virtual ~AbstractAssetInstance() = default;

  virtual std::shared_ptr<AbstractAsset> Asset() const = 0;
};

}  // namespace kavo::project
