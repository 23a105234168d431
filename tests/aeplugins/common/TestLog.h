/* Log(FORMAT, ...): appends one line to the file the environment variable
 * PENDREL_TEST_LOG_ENV names (define it before including), so that tests
 * read what the plug-in was handed; nothing without the variable. */
#ifndef PENDREL_TEST_AE_TEST_LOG_H
#define PENDREL_TEST_AE_TEST_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef PENDREL_TEST_LOG_ENV
#error "define PENDREL_TEST_LOG_ENV before including common/TestLog.h"
#endif

static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Log(const char* format, ...) {
  const char* path = getenv(PENDREL_TEST_LOG_ENV);
  FILE* f;
  va_list args;
  if (path == NULL) return;
  f = fopen(path, "a");
  if (f == NULL) return;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

#endif
