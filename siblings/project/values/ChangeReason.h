#pragma once
// Why a property changed, as the application reports it. Reasons 0 to 3 are
// the ones the engine tells apart; other values are passed on untouched.
namespace kavo::project {

using ChangeReason = int;

// The application's keyframe interpolation code; the project passes it on.
using KavoKeyFrameTemporalType = int;

}  // namespace kavo::project
