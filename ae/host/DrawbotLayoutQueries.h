#pragma once
// Yes and no of the Drawbot supplier's pixel-layout queries, written
// through the second argument.
#include "DrawbotSuites.h"

namespace kavo::pendrel {

SPErr DrawbotAnswerTrue(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* answer);
SPErr DrawbotAnswerFalse(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* answer);

}  // namespace kavo::pendrel
