/*
 * Gives a QString's UTF-8 text through Qt's toStdString.
 */
#include "foundation/xml/QStringToStdString.h"

#include <QString>

namespace kavo::pendrel {

std::string QStringToStdString(const QString& text) { return text.toStdString(); }

}  // namespace kavo::pendrel
