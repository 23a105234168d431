#pragma once
// The result codes live where the plug-in hosts can see them too.
#include "foundation/util/KavoErrors.h"
