// The outbox's table, declared beside the code that queues and delivers its
// items; the database runs these steps when it opens a student's file.
#pragma once

#include "core/store/schema.h"

namespace kestrel::net {

store::TableSteps outboxTables();

}  // namespace kestrel::net
