// Operations only the process tests need, under the target "testing": the
// page never calls them, so they stay out of the table the window's page
// reaches. kestrel-core, the driver of the process tests and benchmarks,
// registers them beside the page's; the window host never does.
#pragma once

namespace kestrel::app {
class CompositionRoot;
}
namespace kestrel::runtime {
class CommandTable;
}

namespace kestrel::testing {

inline constexpr const char* kTestTarget = "testing";

// Ops: drainOutbox (one delivery pass now, as a submit starts on its own);
// loadQuestions {ids} (the stored questions, decoded, in the order asked).
void registerTestOperations(app::CompositionRoot& root, runtime::CommandTable& table);

}  // namespace kestrel::testing
