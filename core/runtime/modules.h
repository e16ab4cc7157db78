// Owns the stores and modules of the core and registers their operations.
#pragma once

#include "core/runtime/context.h"
#include "core/store/database.h"

namespace kestrel::runtime {

class Modules {
 public:
  explicit Modules(Context& context);
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;

  store::Database& database() { return database_; }

 private:
  Context& context_;
  // The signed-in student's database, shared by every store that keeps local data.
  store::Database database_;
};

}  // namespace kestrel::runtime
