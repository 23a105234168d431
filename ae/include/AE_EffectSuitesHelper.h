#ifndef PENDREL_AE_EFFECTSUITESHELPER_H
#define PENDREL_AE_EFFECTSUITESHELPER_H
/*
 * "AE Plugin Helper Suite2": the clipboard and the current tool.
 *
 * Written for Pendrel; suite name, version and member order follow the
 * published interface, the text is our own. Usable from C and C++.
 */

#include "AE_Effect.h"
#include "AE_SuiteSlot.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kPFHelperSuite2 "AE Plugin Helper Suite2"
#define kPFHelperSuite2Version2 2

typedef A_long PF_SuiteTool;

typedef struct PFHelperSuite2 {
  A_UnnamedSuiteSlot PF_ParseClipboard;
  SPAPI PF_Err (*PF_SetCurrentTool)(PF_SuiteTool tool);
  SPAPI PF_Err (*PF_GetCurrentTool)(PF_SuiteTool* toolP);
} PFHelperSuite2;

#ifdef __cplusplus
}
#endif

#endif
