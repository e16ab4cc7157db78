#include "core/testing/test_operations.h"

#include "core/app/composition_root.h"
#include "core/runtime/args.h"
#include "core/runtime/command_table.h"

namespace kestrel::testing {

void registerTestOperations(app::CompositionRoot& root, runtime::CommandTable& table) {
  table.target(kTestTarget)
      .op("drainOutbox", [&root] { return root.sync().drainOutbox(); })
      .op("loadQuestions", [&root](const nlohmann::json& args) {
        return root.questions().loadQuestions(runtime::requireStringList(args, "ids"));
      });
}

}  // namespace kestrel::testing
