// The mistake notebook's one table, declared beside the store that reads and
// writes it; the database runs these steps when it opens a student's file.
#pragma once

#include "core/store/schema.h"

namespace kestrel::notebook {

store::TableSteps notebookTables();

}  // namespace kestrel::notebook
