// "OfxMessageSuite" 1 and 2, one table. message takes any handle or none
// and shows its box through the dialog seam; the persistent messages are
// three properties of the effect instance the plug-in's instance serves,
// shown in its controls.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/dialogs/Dialogs.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel::OFX {
namespace {

// These are property names on the effect instance, one for each kind of persistent message.
constexpr const char* kInfoKey = "OFX_Persistant_Message_Info";
constexpr const char* kWarningKey = "OFX_Persistant_Message_Warning";
constexpr const char* kErrorKey = "OFX_Persistant_Message_Error";
// ClearAll walks all three keys in this order at each of its steps, so each step reaches every
// kind before the next step starts.
constexpr const char* kMessageKeys[] = {kInfoKey, kWarningKey, kErrorKey};

// A null type never matches, so it falls to each caller's last branch.
bool IsType(const char* type, const char* published) { return type != nullptr && std::strcmp(type, published) == 0; }

// printf rules; nothing when the format cannot be expanded.
std::optional<std::string> Expand(const char* format, va_list args) {
  if (format == nullptr) return std::nullopt;
  // vsnprintf consumes the list it is given. The length is therefore measured on a copy, which
  // leaves args whole for the second pass.
  va_list measuring;
  va_copy(measuring, args);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) return std::nullopt;
  // One more byte is needed for the terminator vsnprintf writes. With "%d px" and 12, the length
  // is 5 and the buffer 6, and the resize drops the terminator back to 5 characters.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // If the second pass writes a different length than was measured, no text is given.
  if (std::vsnprintf(text.data(), text.size(), format, args) != length) return std::nullopt;
  text.resize(static_cast<size_t>(length));
  return text;
}

PluginContextInstance* AcceptInstance(const void* handle) {
  return AcceptHandleAs<PluginContextInstance>(handle, HandleKindImageEffect);
}

OfxStatus ShowMessage(void* handle, const char* type, const std::optional<std::string>& text) {
  // Any handle accepted as an image effect is used for the title and the render check. Anything
  // else, null included, leaves effect null.
  ImageEffect* effect = AcceptHandleAs<ImageEffect>(handle, HandleKindImageEffect);
  // No modal box may stop a render; an error is kept for the failure's report.
  if (effect != nullptr && effect->IsInRenderAction()) {
    // Only error and fatal texts are noted. Every type answers kOfxStatFailed during a render, a
    // question included.
    if (text && (IsType(type, kOfxMessageError) || IsType(type, kOfxMessageFatal))) effect->NoteRenderError(*text);
    return kOfxStatFailed;
  }
  // The display name is wide and is converted to UTF-8. Without an accepted effect a fixed title
  // is used.
  const std::string title = effect != nullptr ? platform::WideToUtf8(effect->DisplayName()) : "OFX Plugin Message";
  if (IsType(type, kOfxMessageLog)) {
    if (!text) return kOfxStatFailed;
    std::string line = title + ": " + *text;
    // Line breaks become spaces so each message stays on one line of the output.
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    return kOfxStatOK;
  }
  const std::shared_ptr<Dialogs> dialogs = CurrentDialogs();
  // This check comes before the type is read. So with no boxes to show, or no expanded text, even
  // an unknown type answers kOfxStatFailed.
  if (!dialogs->CanShowBoxes() || !text) return kOfxStatFailed;
  bool shown = false;
  if (IsType(type, kOfxMessageMessage)) {
    shown = dialogs->ShowInformation(title, *text);
  } else if (IsType(type, kOfxMessageWarning)) {
    shown = dialogs->ShowWarning(title, *text);
  } else if (IsType(type, kOfxMessageError) || IsType(type, kOfxMessageFatal)) {
    shown = dialogs->ShowError(title, *text);
  } else if (IsType(type, kOfxMessageQuestion)) {
    const std::optional<bool> yes = dialogs->AskQuestion(title, *text);
    // No answer from the question box counts as a failure, not as a no.
    if (!yes) return kOfxStatFailed;
    return *yes ? kOfxStatReplyYes : kOfxStatReplyNo;
  } else {
    // A type the interface does not publish: nothing to show.
    return kOfxStatErrUnknown;
  }
  // A box that the dialogs report as not shown answers kOfxStatFailed.
  return shown ? kOfxStatOK : kOfxStatFailed;
}

// Tells the application, when it takes the instance's edits; its failures
// are its own (the property is already set).
template <class Call>
void Tell(PluginContextInstance& instance, project::AbstractPluginInstance& effect, Call&& call) {
  // All three are needed: callbacks from a manager, an edit link, and a link that is active. If
  // any is missing, the call is skipped without a word.
  project::AbstractPluginManager* manager = instance.GetPluginManager();
  project::AbstractPluginManager::Callbacks* callbacks = manager != nullptr ? manager->HostCallbacks() : nullptr;
  project::EditLink* link = effect.EditLink();
  if (callbacks == nullptr || link == nullptr || !link->IsActive()) return;
  try {
    // Only std::exception is caught, and the property change stays in place either way.
    call(*callbacks);
  } catch (const std::exception&) {
  }
}

void ClearAll(PluginContextInstance& instance, project::AbstractPluginInstance& effect) {
  const std::shared_ptr<project::PropertyManager>& properties = effect.Properties();
  // SetPersistent relies on this throw, since once ClearAll returns, Properties() is known to be
  // set.
  if (!properties) throw std::runtime_error("effect instance without properties");
  // The default and static values are emptied for every key before any redraw. Each redraw
  // therefore already sees all three messages empty.
  for (const char* key : kMessageKeys) properties->SetDefaultValue(key, std::wstring());
  for (const char* key : kMessageKeys) properties->SetStaticValue(key, std::wstring());
  for (const char* key : kMessageKeys)
    Tell(instance, effect, [&](auto& callbacks) { callbacks.RedrawCustomUI(&effect, key); });
  // The states are set to 0 on the effect first and only then passed on to the application.
  for (const char* key : kMessageKeys) effect.SetPropertyState(key, 0);
  for (const char* key : kMessageKeys)
    Tell(instance, effect, [&](auto& callbacks) { callbacks.SetPropertyState(&effect, key, 0); });
}

OfxStatus SetPersistent(void* handle, const char* type, const std::optional<std::string>& text) {
  PluginContextInstance* instance = AcceptInstance(handle);
  if (instance == nullptr) return kOfxStatErrBadHandle;
  if (!text) return kOfxStatFailed;
  // Warning and error have keys of their own. Every other type, including fatal, message, an
  // unknown type or a null type, is stored as info.
  const char* key = IsType(type, kOfxMessageWarning) ? kWarningKey : IsType(type, kOfxMessageError) ? kErrorKey
                                                                                                      : kInfoKey;
  project::AbstractPluginInstance* effect = instance->CurrentEffectInstance();
  // No current effect instance answers kOfxStatErrUnknown here, whereas ClearPersistentMessage
  // answers a bad handle for the same case.
  if (effect == nullptr) return kOfxStatErrUnknown;
  // One message at a time.
  ClearAll(*instance, *effect);
  // The text is converted to wide before it is stored under the chosen key.
  const std::wstring wide = platform::Utf8ToWide(*text);
  // The value is written in the same default-then-static order that ClearAll uses. The redraw
  // follows before the state is raised to 1.
  effect->Properties()->SetDefaultValue(key, wide);
  effect->Properties()->SetStaticValue(key, wide);
  Tell(*instance, *effect, [&](auto& callbacks) { callbacks.RedrawCustomUI(effect, key); });
  effect->SetPropertyState(key, 1);
  Tell(*instance, *effect, [&](auto& callbacks) { callbacks.SetPropertyState(effect, key, 1); });
  return kOfxStatOK;
}

// va_start belongs to the variadic entry itself, outside the guard.
OfxStatus Message(void* handle, const char* type, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The unnamed title argument is ignored. Expand reads the list while it is still live, before
  // va_end.
  const OfxStatus status = GuardEntry([&] { return ShowMessage(handle, type, Expand(format, args)); });
  va_end(args);
  return status;
}
OfxStatus SetPersistentMessage(void* handle, const char* type, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Same steps as Message, except the expanded text is stored rather than shown.
  const OfxStatus status = GuardEntry([&] { return SetPersistent(handle, type, Expand(format, args)); });
  va_end(args);
  return status;
}
OfxStatus ClearPersistentMessage(void* handle) {
  return GuardEntry([&] {
    PluginContextInstance* instance = AcceptInstance(handle);
    project::AbstractPluginInstance* effect = instance != nullptr ? instance->CurrentEffectInstance() : nullptr;
    // A rejected handle and an instance with no current effect instance both answer a bad handle.
    if (effect == nullptr) return kOfxStatErrBadHandle;
    ClearAll(*instance, *effect);
    return kOfxStatOK;
  });
}

}  // namespace

// Fills the three entries of the version-2 table with this file's functions.
void FillMessageSuite(OfxMessageSuiteV2& suite) {
  suite.message = &Message;
  suite.setPersistentMessage = &SetPersistentMessage;
  suite.clearPersistentMessage = &ClearPersistentMessage;
}

}  // namespace kavo::pendrel::OFX
