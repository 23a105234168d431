#pragma once
// Each suite's entry points, stored in the published order into the global
// host's tables. Every slot is filled.
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

namespace kavo::pendrel::OFX {

void FillPropertySuite(OfxPropertySuiteV1& suite);
void FillParameterSuite(OfxParameterSuiteV1& suite);
void FillTimeLineSuite(OfxTimeLineSuiteV1& suite);
void FillProgressSuite(OfxProgressSuiteV1& suite);
void FillImageEffectSuite(OfxImageEffectSuiteV1& suite);
void FillMultiThreadSuite(OfxMultiThreadSuiteV1& suite);
void FillMessageSuite(OfxMessageSuiteV2& suite);
void FillMemorySuite(OfxMemorySuiteV1& suite);
void FillInteractSuite(OfxInteractSuiteV1& suite);
void FillOpenGLRenderSuite(OfxImageEffectOpenGLRenderSuiteV1& suite);
void FillKelvro3DSuite(OfxKelvro3DSuiteV1& suite);

}  // namespace kavo::pendrel::OFX
