// The catalogue is header-only; this unit keeps every class compiled with the
// library's warnings.
#include "ofx/catalogue/PropertyCatalogue.h"
