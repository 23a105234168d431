#pragma once
// The list type of plug-in lists.
#include <vector>

namespace kavo::project {

template <class T>
using ZyList = std::vector<T>;

}  // namespace kavo::project
