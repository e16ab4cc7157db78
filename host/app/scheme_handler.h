// Serves the embedded interface to the web view under kestrel://app/.
#pragma once

#include <webkit2/webkit2.h>

#include "host/common/asset_table.h"

namespace kestrel::host {

// Registers the scheme on `context` as secure and CORS-enabled. `assets` must
// outlive the context.
void registerAssetScheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace kestrel::host
