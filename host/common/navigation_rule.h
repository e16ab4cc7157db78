// Where a navigation of the main web view may go. The app's own pages load in
// the view; an outside address goes to the desktop's opener only when the
// student clicked a link to it. A script that sets location, submits a form or
// opens a window gets nothing: it could otherwise launch the browser at will
// (and a form post would carry page data out).
#pragma once

#include <string_view>

namespace kestrel::host {

enum class NavigationVerdict { Load, OpenOutside, Refuse };

struct NavigationRequest {
  std::string_view uri;
  bool newWindow = false;    // asks for another view (target=_blank, window.open)
  bool linkClicked = false;  // WebKit's "link clicked" navigation type
  bool userGesture = false;  // started by the student's own input
};

NavigationVerdict decideNavigation(const NavigationRequest& request);

}  // namespace kestrel::host
