#pragma once
// Runs a body over triangle lists on worker threads. Projecting a list also
// re-frames the generator it shares with its copies and pieces, so lists
// that share one go to one task, in their order: the generator ends as a
// sequential walk would leave it.
#include <functional>
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class TriangleList;

void ForEachListByGenerator(const std::vector<std::shared_ptr<TriangleList>>& lists,
                            const std::function<void(TriangleList&)>& body);

}  // namespace kavo::lumo::lib
