#pragma once
// Where a custom control's effect or transition stands when the application
// talks to it: the object that carries it and the times a plug-in needs for
// the application's time t (ms, relative to the layer, clip or transition).
#include <string>

namespace kavo::project {
class AbstractPluginManager;
class EffectInstance;
class Transition;
}  // namespace kavo::project

namespace kavo::pendrel {

struct CustomUITimes {
  int compositionTime = 0;
  int time = 0;
  int compositionFrame = 0;
  int frame = 0;
  int length = 1;
};

// Which of the editor sequence's lists holds the carrying clip.
enum class SequenceLookup { Visual, Audio };

// The text of the layer or clip that carries the effect, or for a transition
// the clip it starts from (the one it leads to when it has none).
std::string CustomUIObjectID(const project::EffectInstance& effect);
std::string CustomUIObjectID(const project::Transition& transition);

// Start values (t, t, 0, 0, 1) when nothing is found.
CustomUITimes EffectCustomUITimes(project::AbstractPluginManager* manager, project::EffectInstance& effect,
                                  SequenceLookup lookup, int t);
CustomUITimes TransitionCustomUITimes(project::AbstractPluginManager* manager, project::Transition& transition,
                                      SequenceLookup lookup, int t);

}  // namespace kavo::pendrel
