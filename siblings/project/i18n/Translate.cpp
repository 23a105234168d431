/*
 * Forwards translation requests unchanged to QCoreApplication::translate, plural count included.
 */
#include "siblings/project/i18n/Translate.h"

#include <QCoreApplication>

namespace kavo::project {

QString Translate(const char* context, const char* text, const char* disambiguation, int n) {
  return QCoreApplication::translate(context, text, disambiguation, n);
}

}  // namespace kavo::project
