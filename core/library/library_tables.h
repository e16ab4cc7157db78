// The library's table, declared beside the code that reads and writes it; the
// database runs these steps when it opens a student's file.
#pragma once

#include "core/store/schema.h"

namespace kestrel::library {

store::TableSteps libraryTables();

}  // namespace kestrel::library
