// Owns the stores and modules of the core and registers their operations.
#pragma once

#include "core/runtime/context.h"

namespace kestrel::runtime {

class Modules {
 public:
  explicit Modules(Context& context);
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;

 private:
  Context& context_;
};

}  // namespace kestrel::runtime
