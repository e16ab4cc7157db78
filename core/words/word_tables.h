// The vocabulary tables (the words, each word's box and due day, the daily
// drills), declared beside the code that reads and writes them; the database
// runs these steps when it opens a student's file.
#pragma once

#include "core/store/schema.h"

namespace kestrel::words {

store::TableSteps wordTables();

}  // namespace kestrel::words
