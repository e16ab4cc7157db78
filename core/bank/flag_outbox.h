// The "flag" outbox item: a student's report of a faulty question, sent to
// that question's own address. Nothing is recorded locally either way.
#pragma once

#include "core/net/outbox.h"

namespace kestrel::bank {

inline constexpr const char* kFlagItem = "flag";

net::OutboxKind flagOutboxKind();

}  // namespace kestrel::bank
