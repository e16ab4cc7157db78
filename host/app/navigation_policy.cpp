#include "host/app/navigation_policy.h"

#include <iostream>
#include <string>

#include "host/common/navigation_rule.h"

namespace kestrel::host {

namespace {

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
  const NavigationRequest request{
      .uri = uri,
      .newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .linkClicked = webkit_navigation_action_get_navigation_type(action) ==
                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE};
  switch (decideNavigation(request)) {
    case NavigationVerdict::Load:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationVerdict::OpenOutside:
      webkit_policy_decision_ignore(decision);
      static_cast<HostEnv*>(data)->openAddress(uri, [](std::optional<std::string> failure) {
        if (failure) std::cerr << "[shell] " << *failure << "\n";
      });
      return TRUE;
    case NavigationVerdict::Refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  std::cerr << "[shell] refused navigation away from the app\n";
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
