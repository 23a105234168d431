#pragma once
// A host GL context and the engine's own context that shares its objects:
// plug-in GL work runs in the own context so that it cannot disturb the
// host's state.
#include <memory>

#include "foundation/context/OpenGLContext.h"
#include "foundation/context/PluginGLShadow.h"

namespace kavo::pendrel::OFX {

class PluginRenderHelper;

class AbstractContextPair {
 public:
  // True when the host's or the own context is current on this thread.
  virtual bool IsCurrent() = 0;
  virtual bool IsHostCurrent() = 0;
  virtual void MakeOwnCurrent() = 0;
  virtual void MakeHostCurrent() = 0;
  // Made on first request; its programs are built on first use.
  virtual std::shared_ptr<PluginRenderHelper> RenderHelper() = 0;
  // The render road keeps what it last put back in the own context here,
  // so that the next render need not ask GL: MakeOwnCurrent forgets it (the
  // caller may change that state), MakeOwnCurrentKeepingShadow keeps it.
  // Null from a pair that keeps none.
  virtual PluginGLShadow* OwnShadow() { return nullptr; }
  virtual void MakeOwnCurrentKeepingShadow() { MakeOwnCurrent(); }
  // The same as MakeOwnCurrent where the own context is already current,
  // without switching to it again (two context switches in the driver for
  // nothing); false then.
  virtual bool SwitchToOwn() {
    MakeOwnCurrent();
    return true;
  }
  // A framebuffer of the host context's own, for attachments while the host
  // has none bound: made on the first call (host context current), kept for
  // the pair's life. 0 from a pair that keeps none.
  virtual unsigned int HostFramebuffer() { return 0; }
  virtual ~AbstractContextPair() = default;
};

class OpenGLContextPair : public AbstractContextPair {
 public:
  OpenGLContextPair(std::shared_ptr<OpenGLContext> host, std::shared_ptr<OpenGLContext> own);
  // Releases the helper, the own context and the host context, in that order.
  ~OpenGLContextPair() override;

  // Pair for the current context: host = OpenGLContext::Current(), own =
  // ShareContexts().
  static std::shared_ptr<AbstractContextPair> Create();

  bool IsCurrent() override;
  bool IsHostCurrent() override;
  void MakeOwnCurrent() override;
  void MakeHostCurrent() override;
  std::shared_ptr<PluginRenderHelper> RenderHelper() override;
  PluginGLShadow* OwnShadow() override { return &ownShadow_; }
  void MakeOwnCurrentKeepingShadow() override;
  bool SwitchToOwn() override;
  unsigned int HostFramebuffer() override;

  const std::shared_ptr<OpenGLContext>& HostContext() const { return host_; }
  const std::shared_ptr<OpenGLContext>& OwnContext() const { return own_; }

 private:
  std::shared_ptr<OpenGLContext> host_;
  std::shared_ptr<OpenGLContext> own_;
  std::shared_ptr<PluginRenderHelper> helper_;
  PluginGLShadow ownShadow_;
  // Framebuffer names are the host context's alone: the name lives until
  // the pair goes, then with the host context.
  unsigned int hostFramebuffer_ = 0;
};

}  // namespace kavo::pendrel::OFX
