// Text rules of the word drill that must treat every script alike: lower
// case for comparing words, letters for word boundaries, and the seed's UTF-16
// code units (so a seed gives the same quiz here as on any other edition).
// Case folding covers the scripts of the word content (Latin with its accented
// letters, Greek, Cyrillic); other scripts have no case and compare as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::words {

// One code point of a UTF-8 text and where its bytes start.
struct CodePoint {
  char32_t value;
  std::size_t offset;
};

// Invalid bytes decode as U+FFFD one byte at a time, so any text can be walked.
std::vector<CodePoint> decodeUtf8(std::string_view text);
std::u16string utf16Units(std::string_view text);

char32_t lowerCodePoint(char32_t c);
std::string lowerText(std::string_view text);

// Letters of any script (what a word is made of); digits and the underscore
// also continue a word for boundary purposes.
bool isLetter(char32_t c);
bool isWordChar(char32_t c);

// "abundant" -> "Abundant", "Present in..." -> "present in...".
std::string capitalizeFirst(std::string_view text);
std::string lowerFirst(std::string_view text);

}  // namespace kestrel::words
