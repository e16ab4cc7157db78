// Diagnostic lines on stderr, each led by a bracketed area tag ("[kv] ...").
// Callers must never pass a token, a verifier, a secret or a request body.
#pragma once

#include <string_view>

namespace kestrel::runtime {

// Writes "[tag] message" as one line; safe from any thread.
void logLine(std::string_view tag, std::string_view message);

}  // namespace kestrel::runtime
