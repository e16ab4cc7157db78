/*
 * Judges a navigation from the request's own fields: app pages load in place, and what remains
 * must pass the click test or is refused.
 */
#include "host/common/navigation_rule.h"

#include "host/common/app_config.h"
#include "host/common/shell_open.h"

namespace kestrel::host {

namespace {

bool staysInside(std::string_view uri) {
  return uri.starts_with(config::kEntryUrl) || uri == "about:blank" || uri == "about:srcdoc";
}

}  // namespace

NavigationVerdict decideNavigation(const NavigationRequest& request) {
  // A new-window request for an app page falls through to the link test.
  if (!request.newWindow && staysInside(request.uri)) return NavigationVerdict::Load;
  if (request.linkClicked && request.userGesture && isOpenableAddress(std::string(request.uri)))
    return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

}  // namespace kestrel::host
