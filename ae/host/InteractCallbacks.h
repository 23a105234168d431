#pragma once
// The served slots of PF_InteractCallbacks; the effect reference is the
// call's PFProg. A null effect reference answers 513, a null record 516.
#include "AE_Effect.h"
#include "AE_EffectUI.h"

namespace kavo::pendrel {

// 516 outside the definitions; 512 when the value cannot be read (missing,
// or of another type than the parameter's).
PF_Err CheckoutParamCallback(PF_ProgPtr ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
PF_Err CheckinParamCallback(PF_ProgPtr ref, PF_ParamDef* param);
PF_Err AddParamCallback(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def);
// 517 when the call's renderer was aborted.
PF_Err AbortCallback(PF_ProgPtr ref);
// A progress dialog during the two interactive commands (517 once the user
// cancelled it); elsewhere, or without widgets, as abort.
PF_Err ProgressCallback(PF_ProgPtr ref, A_long current, A_long total);
PF_Err RegisterUICallback(PF_ProgPtr ref, struct _PF_CustomUIInfo* info);

}  // namespace kavo::pendrel
