// Text data for engine tests that lay text out: DejaVu Sans only, through a
// font configuration that holds nothing else.
#pragma once

#include <memory>

namespace kavo::lumo {
class LumoTextData;
}

namespace kavo::pendrel::enginetest {

std::shared_ptr<lumo::LumoTextData> DejaVuTextData();

}  // namespace kavo::pendrel::enginetest
