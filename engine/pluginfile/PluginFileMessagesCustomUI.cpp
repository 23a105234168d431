// Messages of a plug-in's custom user-interface controls.
#include <GL/glew.h>

#include <cstring>
#include <string>

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/PluginFilePrivate.h"
#include "engine/pluginfile/PluginMessageTables.h"
#include "siblings/project/project/Project.h"

namespace kavo::pendrel {

namespace {

using project::AbstractPlugin;
using project::AbstractPluginInstance;

// The record every custom user-interface message starts from.
tagKavoCustomUIContext MakeContext(const std::string& objectID, const char* controlName) {
  // Zeroing makes every field a caller does not set read as 0 or null. The record borrows
  // objectID's buffer, so it is valid only while that string lives. Each caller keeps its by-value
  // objectID alive until SendCustomUI returns.
  tagKavoCustomUIContext context;
  std::memset(&context, 0, sizeof context);
  context.objectID = objectID.c_str();
  context.controlName = controlName;
  return context;
}

void SetTimes(tagKavoCustomUIContext& context, int compositionTime, int time, int compositionFrame, int frame,
              int length) {
  // These are copied as given; nothing here checks them against each other or against the length.
  context.compositionTime = compositionTime;
  context.time = time;
  context.compositionFrame = compositionFrame;
  context.frame = frame;
  context.length = length;
}

// The viewer the control is drawn in or receives events from.
void SetViewer(tagKavoCustomUIContext& context, int viewportWidth, int viewportHeight, double pixelScaleX,
               double pixelScaleY, double value3) {
  // The callers pass their first three viewer values as pixelScaleX, pixelScaleY and viewerValue3,
  // in that order.
  context.viewportWidth = viewportWidth;
  context.viewportHeight = viewportHeight;
  context.pixelScaleX = pixelScaleX;
  context.pixelScaleY = pixelScaleY;
  context.viewerValue3 = value3;
}

}  // namespace

// The custom-UI context travels as the render context, typed RenderContextCustomUI. The event
// record, if any, travels separately as message data. linearColor is filled in from the project
// settings only when both a manager and a project are found; otherwise it keeps the 0 from
// MakeContext. The call counts as handled only on KAVO_NOTIFY_OK.
bool PluginFile::SendCustomUI(AbstractPluginInstance* instance, int message, tagKavoCustomUIContext& context,
                              void* messageData, lumo::lib::Renderer* renderer, int* cursor) const {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, LayerChain());
  host.inCustomUI = true;
  if (d_->manager && instance) {
    if (std::shared_ptr<project::Project> project = d_->manager->CurrentProjectForEffectInstance(instance))
      context.linearColor = project->Settings().UseLinearColor() ? 1 : 0;
  }
  api.renderContext = &context;
  api.renderContextType = RenderContextCustomUI;
  api.messageData = messageData;
  const int result = SendMessage(host, api, message);
  // The cursor code is copied whether or not the plug-in handled the message.
  if (cursor) *cursor = host.cursor;
  return result == KAVO_NOTIFY_OK;
}

// Set-up and shut-down carry only the object and control names. Their results are ignored.
void PluginFile::CustomUISetup(AbstractPluginInstance* instance, std::string objectID, const char* controlName) {
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_SETUP, context, nullptr, nullptr, nullptr);
}

void PluginFile::CustomUIShutdown(AbstractPluginInstance* instance, std::string objectID, const char* controlName) {
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_SHUTDOWN, context, nullptr, nullptr, nullptr);
}

void PluginFile::CustomUIRender(AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                                int compositionTime, int time, int compositionFrame, int frame, int length,
                                int viewportWidth, int viewportHeight, double v1, double v2, double v3, double v4,
                                double v5, double v6, bool flag) {
  // A failed shader set-up drops the frame: the plug-in gets no render message, and no error is
  // reported from here.
  if (!InitializeShaders()) return;
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  SetViewer(context, viewportWidth, viewportHeight, v1, v2, v3);
  // The last three viewer values become the background colour components. The flag is reduced to 0
  // or 1.
  context.backgroundRed = v4;
  context.backgroundGreen = v5;
  context.backgroundBlue = v6;
  context.flag = flag ? 1 : 0;
  SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_RENDER, context, nullptr, nullptr, nullptr);
}

bool PluginFile::CustomUIMouseEvent(AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                                    int compositionTime, int time, int compositionFrame, int frame, int length,
                                    AbstractPlugin::MouseEventType type, int viewportWidth, int viewportHeight,
                                    double v1, double v2, double v3, int i1, int i2, double d, int i3, int i4, int i5,
                                    int i6, const float* matrix, AbstractPlugin::CursorShape* cursor) {
  // Only move, press and release are forwarded; any other type returns false without a message.
  // The message number is the base plus the enum value, so the accepted types must keep their
  // values in step with the message table.
  if (type != AbstractPlugin::MouseMove && type != AbstractPlugin::MousePress && type != AbstractPlugin::MouseRelease)
    return false;
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  SetViewer(context, viewportWidth, viewportHeight, v1, v2, v3);
  // Exactly sizeof context.matrix bytes are copied, so a non-null matrix must hold that many
  // floats. A null matrix leaves the zeros from MakeContext.
  if (matrix) std::memcpy(context.matrix, matrix, sizeof context.matrix);

  tagKavoUIEvent event;
  std::memset(&event, 0, sizeof event);
  event.mouseValue1 = i1;
  event.mouseValue2 = i2;
  event.mouseReal = d;
  event.mouseValues[0] = i3;
  event.mouseValues[1] = i4;
  event.mouseValues[2] = i5;
  event.mouseValues[3] = i6;
  // SendCustomUI always writes the host's cursor code here. The caller's cursor changes only when
  // CursorShapeForCode maps that code to a shape; otherwise it keeps its old value.
  int code = 0;
  const bool handled = SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_0 + type, context, &event, nullptr, &code);
  AbstractPlugin::CursorShape shape;
  if (cursor && CursorShapeForCode(code, shape)) *cursor = shape;
  return handled;
}

bool PluginFile::CustomUIKeyEvent(AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                                  int compositionTime, int time, int compositionFrame, int frame, int length,
                                  AbstractPlugin::KeyEventType type, int key, std::string text) {
  // This range check assumes press through repeat are contiguous enum values. As with the mouse
  // events, the message number is the base plus the type.
  if (type < AbstractPlugin::KeyPress || type > AbstractPlugin::KeyRepeat) return false;
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  tagKavoUIEvent event;
  std::memset(&event, 0, sizeof event);
  event.keyCode = key;
  // keyText borrows the by-value text parameter, which lives until this function returns.
  event.keyText = text.c_str();
  return SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_KEY_EVENT_0 + type, context, &event, nullptr, nullptr);
}

bool PluginFile::CustomUIGainFocus(AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                                   int compositionTime, int time, int compositionFrame, int frame, int length) {
  // Focus may lead to drawing: the set-up is made, but focus is offered
  // whether or not it succeeded.
  InitializeShaders();
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  // Of the custom-UI messages in this file, only focus gain passes a renderer. Without a manager
  // it passes null.
  lumo::lib::Renderer* renderer = d_->manager ? d_->manager->GetLumoRenderer(false) : nullptr;
  return SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_GAIN_FOCUS, context, nullptr, renderer, nullptr);
}

bool PluginFile::CustomUILoseFocus(AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                                   int compositionTime, int time, int compositionFrame, int frame, int length) {
  tagKavoCustomUIContext context = MakeContext(objectID, controlName);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  return SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_LOSE_FOCUS, context, nullptr, nullptr, nullptr);
}

bool PluginFile::CustomUIHasContextMenu(AbstractPluginInstance* instance, std::string objectID, int compositionTime,
                                        int time, int compositionFrame, int frame, int length) {
  // Both context-menu messages pass a null control name and identify only the object.
  tagKavoCustomUIContext context = MakeContext(objectID, nullptr);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  return SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_HAS_CONTEXT_MENU, context, nullptr, nullptr, nullptr);
}

bool PluginFile::CustomUIContextMenu(AbstractPluginInstance* instance, std::string objectID, int compositionTime,
                                     int time, int compositionFrame, int frame, int length) {
  tagKavoCustomUIContext context = MakeContext(objectID, nullptr);
  SetTimes(context, compositionTime, time, compositionFrame, frame, length);
  return SendCustomUI(instance, KAVO_MSG_CUSTOM_UI_CONTEXT_MENU, context, nullptr, nullptr, nullptr);
}

}  // namespace kavo::pendrel
