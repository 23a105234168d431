#pragma once
// The example host's jobs. Each takes the arguments after its name and
// returns the process's exit status: 0 success, 1 failure, 2 bad usage.
#include <string>
#include <vector>

namespace pendrel::host {

using Arguments = std::vector<std::string>;

// Loads a plug-in folder, prints every registered plug-in, then the log.
int ListCommand(const Arguments& args);
// Prints the engine's version and the GL context in use; with an effect's
// name or identifier, lists its parameters instead.
int InfoCommand(const Arguments& args);
// Renders an image through one 2D effect, or from one image to another
// through a video transition, and writes the result; writes nothing unless
// the whole render succeeded.
int RenderCommand(const Arguments& args);
// Processes a WAV file through one audio effect and writes the result;
// writes nothing unless every frame was processed.
int AudioCommand(const Arguments& args);
// Lists an effect's presets, after saving, applying or deleting one.
int PresetsCommand(const Arguments& args);
// Opens a font as the renderer's text engine does and describes the face:
// the font cache's choice, where it was opened from, charmap, pixel size.
int FontCommand(const Arguments& args);
// Lays a text out as the text engine does and prints its paragraphs, lines
// and runs in visual order.
int LayoutCommand(const Arguments& args);
// Lays a text out and draws its glyphs, outlines and decorations with the
// unlit text program into a picture of the text's size, written as a PNG;
// writes nothing unless the whole draw succeeded.
int TextCommand(const Arguments& args);
// Imports a model file, draws it lit by one point light and writes the
// picture; writes nothing unless the whole draw succeeded.
int ModelCommand(const Arguments& args);
// Reads a project file and draws one frame of a composition as the renderer
// draws it for the application, written as a PNG; writes nothing unless the
// whole frame was drawn.
int ComposeCommand(const Arguments& args);

// Writes "pendrel-host: " and the message, control characters escaped, to
// standard error as one line.
void ReportError(const std::string& message);

}  // namespace pendrel::host
