#include "engine/adapters/PluginAudioTransition.h"

#include <cstring>

#include "engine/host/KavoErrors.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/Transition.h"

namespace kavo::pendrel {

// The values and buffers are the application's and pass through unread.
// The answer is 0 whatever the plug-in answered: the plug-in file reports
// success for every render it sent, so callers have always had 0 here.
int PluginAudioTransition::Render(project::Transition* transition, int i1, int i2, int i3, int i4,
                                  unsigned char* buffer1, int size1, unsigned char* buffer2, int size2,
                                  unsigned char* buffer3, int size3, int i5, int i6, int i7, int i8) {
  tagKavoRenderContextAudioTransition rc;
  std::memset(&rc, 0, sizeof rc);
  void* noRenderer = nullptr;
  rc.renderer = &noRenderer;
  rc.value1 = i1;
  rc.value2 = i2;
  rc.value3 = i3;
  rc.value4 = i4;
  rc.buffer1 = buffer1;
  rc.size1 = size1;
  rc.buffer2 = buffer2;
  rc.size2 = size2;
  rc.buffer3 = buffer3;
  rc.size3 = size3;
  rc.value5 = i5;
  rc.value6 = i6;
  rc.value7 = i7;
  rc.value8 = i8;
  File()->Render(transition, RenderContextAudioTransition, &rc, -1, false, nullptr, PluginFile::LayerChain());
  return KavoSuccess;
}

}  // namespace kavo::pendrel
