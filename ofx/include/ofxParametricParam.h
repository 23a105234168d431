#ifndef PENDREL_OFX_PARAMETRIC_PARAM_H
#define PENDREL_OFX_PARAMETRIC_PARAM_H
/*
 * OpenFX parametric parameters: their parameter type, the host capability
 * this host states and the name of their suite, which this host does not
 * serve (so it defines no parameter of this type).
 *
 * Written for Pendrel; names and values follow the published OpenFX standard.
 */

#include "ofxParam.h"

#define kOfxParametricParameterSuite "OfxParametricParameterSuite"

#define kOfxParamTypeParametric "OfxParamTypeParametric"

#define kOfxParamHostPropSupportsParametricAnimation "OfxParamHostPropSupportsParametricAnimation"

#endif /* PENDREL_OFX_PARAMETRIC_PARAM_H */
