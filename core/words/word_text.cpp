/*
 * Decodes UTF-8 into code points with their byte offsets, and builds case changes, letter tests
 * and UTF-16 conversion for word text on top of that. The functions that change text run it
 * through decodeUtf8, map single code points and encode them again with appendUtf8. Case mapping
 * covers basic Latin, Greek and Cyrillic ranges, one code point to one, and leaves the rest as it
 * is, so "ß" stays "ß". Nothing here keeps state.
 */
#include "core/words/word_text.h"

namespace kestrel::words {

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t upperCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  // 0xF7 is the division sign, which sits among the letters; subtracting 0x20 would turn it into
  // the multiplication sign.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149) {
    // Latin Extended-A pairs: even upper, odd lower (shifted by one from 0x139 to 0x148
    // and from 0x179 on).
    const bool shifted = (c >= 0x139 && c <= 0x148) || c >= 0x179;
    if (shifted ? (c % 2 == 0) : (c % 2 == 1)) return c - 1;
    return c;
  }
  // 0x3C2 is the final sigma; 0x20 below it there is no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

std::string mapFirst(std::string_view text, char32_t (*map)(char32_t)) {
  const auto points = decodeUtf8(text);
  if (points.empty()) return std::string(text);
  std::string out;
  appendUtf8(out, map(points[0].value));
  // The bytes after the first code point are copied as they are, so malformed bytes there survive.
  const std::size_t rest = points.size() > 1 ? points[1].offset : text.size();
  out.append(text.substr(rest));
  return out;
}

}  // namespace

// Offsets count bytes: "é" (C3 A9) gives 0xE9 at its first byte, and the next entry lies two bytes
// on.
std::vector<CodePoint> decodeUtf8(std::string_view text) {
  std::vector<CodePoint> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80           ? 0
                : (b >> 5) == 0x6  ? 1
                : (b >> 4) == 0xE  ? 2
                : (b >> 3) == 0x1E ? 3
                                   : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= text.size()) {
        ok = false;
        break;
      }
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok) {
      // Only one byte is skipped, so decoding picks up again at the next valid start; a cut-off E2
      // 82 gives two U+FFFD entries.
      out.push_back({0xFFFD, i});
      ++i;
      continue;
    }
    out.push_back({c, i});
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::u16string utf16Units(std::string_view text) {
  std::u16string out;
  for (const auto& p : decodeUtf8(text)) {
    if (p.value >= 0x10000) {
      // For example, U+1F600 leaves 0xF600, which gives the pair D83D DE00.
      const char32_t v = p.value - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(p.value);
    }
  }
  return out;
}

char32_t lowerCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // Asks the upper-case rule about the next code point, so the pairs and their exceptions are kept
  // in one place.
  if (c >= 0x100 && c <= 0x17F && upperCodePoint(c + 1) == c) return c + 1;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// A malformed byte comes back as the three bytes of U+FFFD, so the result can be longer than the
// input.
std::string lowerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const auto& p : decodeUtf8(text)) appendUtf8(out, lowerCodePoint(p.value));
  return out;
}

bool isLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // U+FFFD is no letter, so a malformed byte ends a word.
  if (c == 0xD7 || c == 0xF7 || c == 0xFFFD) return false;
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  // Punctuation, symbol and space blocks; every other code point from Latin-1's
  // letters on belongs to a script's letters or marks.
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  if (c >= 0xFE30 && c <= 0xFE6F) return false;
  return true;
}

bool isWordChar(char32_t c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

std::string capitalizeFirst(std::string_view text) {
  return mapFirst(text, upperCodePoint);
}

std::string lowerFirst(std::string_view text) {
  return mapFirst(text, lowerCodePoint);
}

}  // namespace kestrel::words
