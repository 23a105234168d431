#include "modules/lumo/lumolib/geometry/ListsByGenerator.h"

#include <unordered_map>

#include "modules/lumo/lumolib/geometry/ParallelChunks.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace kavo::lumo::lib {

void ForEachListByGenerator(const std::vector<std::shared_ptr<TriangleList>>& lists,
                            const std::function<void(TriangleList&)>& body) {
  // One set per generator, in the order of first appearance; a list without
  // a generator is a set of its own.
  std::vector<std::vector<TriangleList*>> sets;
  std::unordered_map<const TextureCoordGenerator*, size_t> setOf;
  for (const auto& list : lists) {
    if (!list) continue;
    const TextureCoordGenerator* generator = list->Geometry().Generator().get();
    if (!generator) {
      sets.push_back({list.get()});
      continue;
    }
    const auto found = setOf.emplace(generator, sets.size());
    if (found.second) sets.emplace_back();
    sets[found.first->second].push_back(list.get());
  }
  if (sets.empty()) return;
  ForEachChunk(sets.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i != end; ++i)
      for (TriangleList* list : sets[i]) body(*list);
  });
}

}  // namespace kavo::lumo::lib
