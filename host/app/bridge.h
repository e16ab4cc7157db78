// Page <-> host: the injected window.__KESTREL_IPC__, its script-message
// handler with reply, and event delivery into the page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/common/host_commands.h"

namespace kestrel::host {

class Bridge {
 public:
  // Injects the bridge into `view` (which must use `content`) and answers its messages.
  Bridge(WebKitWebView* view, WebKitUserContentManager* content);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Commands are refused until attached.
  void attach(HostCommands& commands) { commands_ = &commands; }

  // Main thread only. Delivered when the page listens for `event`.
  void deliver(const std::string& event, const json& payload);

 private:
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self);
  bool showsAppPage() const;
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  std::string token_;
  HostCommands* commands_ = nullptr;
  gulong handlerId_ = 0;
};

}  // namespace kestrel::host
