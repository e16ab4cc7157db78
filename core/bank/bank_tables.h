// The question bank's tables, declared here beside the code that reads and
// writes them; the database runs these steps when it opens a student's file.
#pragma once

#include "core/store/schema.h"

namespace kestrel::bank {

store::TableSteps bankTables();

}  // namespace kestrel::bank
