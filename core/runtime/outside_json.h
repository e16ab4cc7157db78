// Parsing JSON that came from outside this process: server replies, posted
// bodies, the page's messages, downloaded question content. The JSON library
// spends a C++ stack frame per nesting level whenever it copies, compares or
// prints a value, so about 100 KB of "[[[[" is enough to overflow the stack.
// A linear scan refuses text nested deeper than any real document before the
// parser sees it. Header only: the dev server reads its posted bodies with it too.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

// Far beyond what any document of this system nests (they stay under 10).
inline constexpr int kMaxJsonDepth = 64;

// Whether no array or object in `text` nests deeper than `limit` (brackets
// inside strings do not count; malformed text is left to the parser).
inline bool jsonNestingWithin(std::string_view text, int limit = kMaxJsonDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// The parsed value, or a discarded value (is_discarded()) when the text is not
// JSON or nests deeper than `limit`. Never throws for bad input.
inline nlohmann::json parseOutsideJson(std::string_view text, int limit = kMaxJsonDepth) {
  if (!jsonNestingWithin(text, limit)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace kestrel::runtime
