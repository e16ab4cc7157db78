#include "host/app/navigation_policy.h"

#include <iostream>
#include <string>

#include "host/common/app_config.h"
#include "host/common/shell_open.h"

namespace kestrel::host {

namespace {

bool staysInside(std::string_view uri) {
  return uri.starts_with(config::kEntryUrl) || uri == "about:blank" || uri == "about:srcdoc";
}

void openOutside(HostEnv& env, const std::string& uri) {
  if (!isOpenableAddress(uri)) {
    std::cerr << "[shell] refused navigation away from the app\n";
    return;
  }
  env.openAddress(uri, [](std::optional<std::string> failure) {
    if (failure) std::cerr << "[shell] " << *failure << "\n";
  });
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && staysInside(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  openOutside(*static_cast<HostEnv*>(data), uri);
  return TRUE;
}

GtkWidget* refuseNewView(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

void guardNavigation(WebKitWebView* view, HostEnv& env) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(&decide), &env);
  g_signal_connect(view, "create", G_CALLBACK(&refuseNewView), nullptr);
}

}  // namespace kestrel::host
