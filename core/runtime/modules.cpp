#include "core/runtime/modules.h"

namespace kestrel::runtime {

Modules::Modules(Context& context) : context_(context) {
  context_.kv.registerOperations(context_.commands);
}

}  // namespace kestrel::runtime
