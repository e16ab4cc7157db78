#include "core/runtime/modules.h"

#include <filesystem>

namespace kestrel::runtime {

Modules::Modules(Context& context)
    : context_(context),
      database_(context.io.get_executor(), context.timers, context.clock,
                std::filesystem::path(context.dataDir) / "db") {
  context_.kv.registerOperations(context_.commands);
  // Hidden window: save now, the student may not come back to this session.
  context_.lifecycle.onWindowHidden.push_back([this] { database_.flush(); });
  context_.lifecycle.onStop.push_back([this] { database_.close(); });
}

}  // namespace kestrel::runtime
