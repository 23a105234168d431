#pragma once
// Translation through the application's Qt catalogues.
#include <QString>

namespace kavo::project {

// QCoreApplication::translate in `context`; the text itself when no
// catalogue has it (also before a QCoreApplication exists).
QString Translate(const char* context, const char* text, const char* disambiguation = nullptr, int n = -1);

}  // namespace kavo::project
