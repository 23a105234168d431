#pragma once
// A count of the edits marked on project objects (a layer's or an effect's
// property or keys, a layer, asset or list changed), across every project
// of the process. What a renderer keeps of a drawn frame holds while the
// count it was drawn at is still the count: the next frame drawn after an
// edit shows it, without the application emptying a cache.
#include <cstdint>

namespace kavo::project {

uint64_t EditCount();
// Called where a change is marked; safe from any thread.
void CountEdit();

}  // namespace kavo::project
