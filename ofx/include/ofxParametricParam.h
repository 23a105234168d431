#ifndef PENDREL_OFX_PARAMETRIC_PARAM_H
#define PENDREL_OFX_PARAMETRIC_PARAM_H
/*
 * OpenFX parametric parameters: the host capability this host states. The
 * parametric parameter type and its suite are not served.
 *
 * Written for Pendrel; names and values follow the published OpenFX standard.
 */

#include "ofxParam.h"

#define kOfxParamHostPropSupportsParametricAnimation "OfxParamHostPropSupportsParametricAnimation"

#endif /* PENDREL_OFX_PARAMETRIC_PARAM_H */
