#pragma once
// The picture an effect leaves unchanged: its source drawn into its output
// (GL context current). Draws into whatever framebuffer is bound, or one of
// its own when none is; the bindings are as before afterwards.
struct tagKavoTexture;

namespace kavo::pendrel {

namespace OFX {
class PluginRenderHelper;
}

// Over width x height units of `clipMatrix` (16 floats); without one over
// the output's content size. Throws on GL failures.
void CopySourceToOutput(OFX::PluginRenderHelper& helper, const tagKavoTexture& source, const tagKavoTexture& output,
                        const float* clipMatrix = nullptr, int width = 0, int height = 0);

}  // namespace kavo::pendrel
