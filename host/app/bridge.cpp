#include "host/app/bridge.h"

#include <openssl/crypto.h>

#include <iostream>

#include "core/runtime/outside_json.h"
#include "host/app/bridge_script.h"
#include "host/app/main_thread.h"
#include "host/common/app_config.h"
#include "host/common/csp.h"

namespace kestrel::host {

namespace {

std::string dumpJson(const json& value) {
  // ASCII-only output is also valid JavaScript source (no raw U+2028/U+2029).
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

// Answers one message; the reply and its JavaScript context are held until then,
// which may be long after the signal handler returned.
class PendingReply {
 public:
  PendingReply(JSCValue* message, WebKitScriptMessageReply* reply)
      : context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Reply& reply) {
    const json body = reply.ok ? json{{"ok", true}, {"value", reply.value}}
                               : json{{"ok", false}, {"error", reply.error}};
    JSCValue* value = jsc_value_new_string(context_, dumpJson(body).c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
};

bool isAppPage(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  const std::string_view entry = config::kEntryUrl;  // "kestrel://app/"
  return u.starts_with(entry);
}

}  // namespace

Bridge::Bridge(WebKitWebView* view, WebKitUserContentManager* content)
    : view_(view), content_(content), token_(newCspNonce()) {
  const std::string bridge = bridgeScript(token_);
  const std::string links(linkClickScript());
  for (const auto& source : {bridge, links}) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  const std::string handler(kBridgeHandler);
  const std::string signal = "script-message-with-reply-received::" + handler;
  handlerId_ = g_signal_connect(content_, signal.c_str(), G_CALLBACK(&Bridge::onMessage), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content_, handler.c_str(), nullptr)) {
    throw std::runtime_error("cannot set up the page bridge");
  }
}

Bridge::~Bridge() {
  if (handlerId_) g_signal_handler_disconnect(content_, handlerId_);
}

bool Bridge::showsAppPage() const {
  return isAppPage(webkit_web_view_get_uri(view_));
}

gboolean Bridge::onMessage(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  // Owned by whoever answers: WebKit objects must be released on this thread,
  // so the reply callback, which may run on the core thread, only hands it back.
  auto* pending = new PendingReply(message, reply);
  auto refuse = [&](const std::string& why) {
    pending->answer(Reply{false, nullptr, why});
    delete pending;
  };

  // Only the app's own page in the main window may call the host.
  if (!showsAppPage() || !commands_) return refuse("not allowed");
  if (!jsc_value_is_string(message)) return refuse("malformed message");
  char* raw = jsc_value_to_string(message);
  const json request = runtime::parseOutsideJson(raw);
  g_free(raw);
  if (!request.is_object() || !request.contains("token") || !request["token"].is_string() ||
      !request.contains("cmd") || !request["cmd"].is_string()) {
    return refuse("malformed message");
  }
  const auto& token = request["token"].get_ref<const std::string&>();
  if (token.size() != token_.size() ||
      CRYPTO_memcmp(token.data(), token_.data(), token.size()) != 0) {
    return refuse("not allowed");
  }
  const json args = request.contains("args") ? request["args"] : json::object();
  commands_->invokeForPage(request["cmd"].get<std::string>(), args, [pending](Reply result) {
    runOnMainThread([pending, result = std::move(result)] {
      pending->answer(result);
      delete pending;
    });
  });
}

void Bridge::deliver(const std::string& event, const json& payload) {
  if (!commands_ || !commands_->hasListener(event) || !showsAppPage()) return;
  const std::string call = "window." + std::string(kEventDispatcher) + " && window." +
                           std::string(kEventDispatcher) + "(" + dumpJson(event) + ", " +
                           dumpJson(payload) + ");";
  webkit_web_view_evaluate_javascript(view_, call.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace kestrel::host
