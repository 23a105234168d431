#pragma once
// Project file texts of nested and wide compositions, made on the spot for
// the tests and benchmarks of large projects (no large fixture files).
#include <string>

namespace kavo::project::testing {

// Compositions "c0" ... "c<n-1>" of `side` x `side` pixels, each holding
// one layer that shows the next; the last holds a solid of `solid` pixels a
// side, colour "R G B A". With `innermostFirst` the file lists the
// compositions from the last to the first.
std::string ChainProjectText(int levels, int side = 32, int solid = 32, const std::string& color = "1 0 0 1",
                             bool innermostFirst = false);

// Compositions "d0" ... "d<n-1>", each holding two layers that show the
// next, the second with `secondBlend`; the last holds one solid.
std::string DiamondProjectText(int levels, const std::string& secondBlend = "multiply", int side = 32,
                               int solid = 16, const std::string& color = "1 0 1 1");

// One composition "wide" holding `layers` layers of one solid.
std::string WideProjectText(int layers, int side = 32);

// A solid element with `count` attributes besides its own (in the project
// file's Assets).
std::string CrowdedElementProjectText(int count);

}  // namespace kavo::project::testing
