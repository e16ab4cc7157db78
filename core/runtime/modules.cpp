#include "core/runtime/modules.h"

#include <filesystem>

#include "core/net/api_client.h"
#include "core/net/network_store.h"

namespace kestrel::runtime {

Modules::Modules(Context& context)
    : context_(context),
      database_(context.io.get_executor(), context.timers, context.clock,
                std::filesystem::path(context.dataDir) / "db") {
  context_.kv.registerOperations(context_.commands);
  network_ = std::make_unique<net::NetworkStore>(context_.state);
  network_->registerOperations(context_.commands);
  api_ = std::make_unique<net::ApiClient>(context_.io.get_executor(), *network_, context_.clock);
  // Hidden window: save now, the student may not come back to this session.
  context_.lifecycle.onWindowHidden.push_back([this] { database_.flush(); });
  context_.lifecycle.onStop.push_back([this] { database_.close(); });
}

Modules::~Modules() = default;

}  // namespace kestrel::runtime
