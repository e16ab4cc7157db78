// Keeps the main web view on the app's own pages: outside addresses go to the
// desktop's opener, and no other web view is ever created.
#pragma once

#include <webkit2/webkit2.h>

#include "host/common/host_commands.h"

namespace kestrel::host {

// `env` must outlive the view.
void guardNavigation(WebKitWebView* view, HostEnv& env);

}  // namespace kestrel::host
