// Where the app keeps its files on this machine.
#pragma once

#include <string>

namespace kestrel::host {

// $XDG_DATA_HOME/ng.kestrelapp.desktop (XDG's default ~/.local/share when unset).
// device.db and the per-student databases live here.
std::string dataDir();

// The web view's own storage (cache, cookies), inside dataDir().
std::string webViewDataDir();

}  // namespace kestrel::host
