/* The log of a fixture bundle: lines of "key=value" that a test reads
   through ProbeLog after opening the binary a second time. Each bundle
   compiles its own copy. */
#ifndef PENDREL_OFX_FIXTURE_LOG_H
#define PENDREL_OFX_FIXTURE_LOG_H

#include <stdarg.h>
#include <stdio.h>

#include "ofxCore.h"

static char g_log[1 << 16];
static size_t g_used;

static void Log(const char* format, ...) {
  va_list args;
  int written;
  if (g_used + 1 >= sizeof g_log) return;
  va_start(args, format);
  written = vsnprintf(g_log + g_used, sizeof g_log - g_used, format, args);
  va_end(args);
  if (written < 0) return;
  g_used += (size_t)written < sizeof g_log - g_used ? (size_t)written : sizeof g_log - g_used - 1;
}

OfxExport const char* ProbeLog(void) { return g_log; }

OfxExport void ProbeLogClear(void) {
  g_used = 0;
  g_log[0] = '\0';
}

#endif
