// The session engine's tables: the sessions themselves and one attempt per
// answered question, declared beside the code that writes them; the database
// runs these steps when it opens a student's file.
#pragma once

#include "core/store/schema.h"

namespace kestrel::session {

store::TableSteps sessionTables();

}  // namespace kestrel::session
