// The example host: plays the application that embeds the engine.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/Commands.h"
#include "app/LibraryMessages.h"
#include "app/TerminalText.h"
#include "platform/files/WholeFile.h"

namespace pendrel::host {

// Messages carry paths, names and reasons from plug-ins: one line, escaped.
// Straight to the descriptor: C's stream may be taking the libraries' lines
// just then.
void ReportError(const std::string& message) {
  ::dprintf(STDERR_FILENO, "pendrel-host: %s\n", Printable(message).c_str());
}

}  // namespace pendrel::host

namespace {

const char* kUsage =
    "usage: pendrel-host [--help] [COMMAND [ARGS...]]\n"
    "\n"
    "Plays the application that embeds the Pendrel engine: makes a headless GL\n"
    "context, creates the plug-in manager and runs one job.\n"
    "\n"
    "Commands:\n"
    "  render [OPTIONS]       render an image through a 2D effect (default: the\n"
    "                         bundled example image through the example Invert),\n"
    "                         or with --to FILE from one image to another through\n"
    "                         a video transition\n"
    "  audio [OPTIONS]        process a 16-bit WAV file through an audio effect\n"
    "                         (default: a one-second tone through the example Gain)\n"
    "  list [--plugins DIR] [--tree]\n"
    "                         load a plug-in folder (default: the example plug-ins)\n"
    "                         and print each plug-in, then the manager's log;\n"
    "                         with --tree, the category tree too\n"
    "  presets [OPTIONS]      list an effect's presets (default: the example Gain)\n"
    "                         after saving (--save NAME), applying (--apply NAME)\n"
    "                         or deleting (--delete NAME) one\n"
    "  info [EFFECT] [--plugins DIR]\n"
    "                         print the engine's version, the GL context and the\n"
    "                         plug-in folder; with an effect's name or identifier\n"
    "                         (from DIR), print the name a project gives it and\n"
    "                         list its parameters (name, type, default, range)\n"
    "                         for render --set\n"
    "  font NAME [OPTIONS]    open a font as the text engine does and describe the\n"
    "                         face: the font cache's choice, where it was opened\n"
    "                         from, charmap, pixel size and scale\n"
    "  layout TEXT [OPTIONS]  lay a text out as the text engine does and print its\n"
    "                         lines and runs: wrapping, alignment, bidi order\n"
    "  text TEXT [OPTIONS]    draw a text with outlines, underline or strike-through\n"
    "                         as the text engine does and write the picture\n"
    "                         (default: pendrel-text.png)\n"
    "  model --in FILE [OPTIONS]\n"
    "                         import a model file, draw it lit by one point light\n"
    "                         and write the picture (default: pendrel-model.png)\n"
    "  compose [FILE] [OPTIONS]\n"
    "                         draw a frame of a project file's composition and\n"
    "                         write it (default: the bundled example project,\n"
    "                         pendrel-compose.png)\n"
    "\n"
    "Without arguments, runs \"list\" and then \"render\". Options without a\n"
    "command go to \"render\". \"pendrel-host COMMAND --help\" describes one.\n";

// Ctrl-C or a kill while an output is being written: its temporary goes,
// then the signal ends the job as it would have.
void RemoveTemporariesAndEnd(int number) {
  kavo::platform::RemovePendingTemporaries();
  // The handler was reset on entry: the signal, raised again, ends the
  // process once the handler returns.
  ::raise(number);
}

void RemoveTemporariesOnStop() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int number : {SIGINT, SIGTERM}) {
    struct sigaction previous {};
    // A signal the caller ignores (a job started in the background) stays
    // ignored.
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RemoveTemporariesOnStop();
  pendrel::host::KeepLibraryMessages();
  pendrel::host::Arguments args(argv + 1, argv + argc);
  if (args.empty()) {
    // The default job shows what the manager loaded, then renders with it.
    const int listed = pendrel::host::ListCommand({});
    if (listed != 0) return listed;
    std::fputs("\n", stdout);
    return pendrel::host::RenderCommand({});
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "list") return pendrel::host::ListCommand(args);
  if (command == "render") return pendrel::host::RenderCommand(args);
  if (command == "audio") return pendrel::host::AudioCommand(args);
  if (command == "presets") return pendrel::host::PresetsCommand(args);
  if (command == "font") return pendrel::host::FontCommand(args);
  if (command == "layout") return pendrel::host::LayoutCommand(args);
  if (command == "text") return pendrel::host::TextCommand(args);
  if (command == "compose") return pendrel::host::ComposeCommand(args);
  if (command == "model") return pendrel::host::ModelCommand(args);
  // Options without a command belong to the default job.
  if (command.rfind("-", 0) == 0)
    return pendrel::host::RenderCommand(pendrel::host::Arguments(argv + 1, argv + argc));
  if (command == "info") return pendrel::host::InfoCommand(args);
  pendrel::host::ReportError("unknown command '" + command + "'; \"pendrel-host --help\" lists them");
  return 2;
}
