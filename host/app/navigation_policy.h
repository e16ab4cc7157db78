// Keeps the main web view on the app's own pages: an outside address goes to
// the desktop's opener only for a click on a link (host/common/navigation_rule.h),
// and no other web view is ever created.
#pragma once

#include <webkit2/webkit2.h>

#include "host/common/host_commands.h"

namespace kestrel::host {

// `env` must outlive the view.
void guardNavigation(WebKitWebView* view, HostEnv& env);

}  // namespace kestrel::host
