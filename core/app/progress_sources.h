// The progress figures' sources: the functions of the areas that own the
// answers, the sessions and the drills, handed to the progress store.
#pragma once

#include "core/progress/progress_sources.h"

namespace kestrel::store {
class Database;
}

namespace kestrel::app {

progress::ProgressSources progressSources(store::Database& db);

}  // namespace kestrel::app
