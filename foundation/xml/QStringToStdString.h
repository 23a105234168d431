#pragma once
// Narrow (UTF-8) text of a QString, for messages built from Qt values.
#include <string>

class QString;

namespace kavo::pendrel {

std::string QStringToStdString(const QString& text);

}  // namespace kavo::pendrel
