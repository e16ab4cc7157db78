#include "host/common/paths.h"

#include <glib.h>

#include <filesystem>

#include "host/common/app_config.h"

namespace kestrel::host {

std::string dataDir() {
  // GLib applies the XDG rules (a relative or empty XDG_DATA_HOME is ignored).
  return (std::filesystem::path(g_get_user_data_dir()) / std::string(config::kIdentifier)).string();
}

std::string webViewDataDir() {
  return (std::filesystem::path(dataDir()) / "webview").string();
}

}  // namespace kestrel::host
