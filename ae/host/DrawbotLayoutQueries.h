#pragma once
// Yes and no of the Drawbot supplier's pixel-layout queries, written
// through the second argument.
#include "A.h"
#include "SPTypes.h"

namespace kavo::pendrel {

SPErr DrawbotAnswerTrue(void* supplier, A_Boolean* answer);
SPErr DrawbotAnswerFalse(void* supplier, A_Boolean* answer);

}  // namespace kavo::pendrel
