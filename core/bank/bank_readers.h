// Readers of the server's bank replies: the manifest and a page of questions.
// Everything here is outside input, so each reader states what it
// accepts and turns anything else into a refusal or a skipped item instead of
// a crash or a row that would break later. The download routine and the fuzz
// targets share these readers, so what is fuzzed is what runs.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::bank {

using json = nlohmann::json;

struct ManifestSubject {
  long long count = 0;
  long long version = 0;
};

struct Manifest {
  std::map<std::string, ManifestSubject> subjects;
  // The subjects in the order the server lists them.
  std::vector<std::string> order;
  long long pageSize = 0;
  json library = false;
};

// Throws std::runtime_error("The bank manifest could not be read") for
// anything but a well-formed manifest with at least one subject. `text` is
// the reply as sent, which alone keeps the order of the subjects; without it
// (or when it does not read) they come in the order of their ids.
Manifest parseManifest(const json& reply, std::string_view text = {});

// false, 0, null or absent: the server offers no library.
bool markerSet(const json& marker);

// The values of a question row, in the order of the questions table's insert:
// id, subject, topic, year, difficulty, version, n, c.
inline constexpr std::size_t kQuestionRowVersion = 5;

struct QuestionPage {
  std::vector<json> rows;   // only items that decode
  long long itemCount = 0;  // items the page carried, good or bad
  long long skipped = 0;    // items left out as unreadable
  bool hasMore = false;     // only a literal true counts
};

// One page of /bank/questions for `subject`.
QuestionPage readQuestionPage(const json& reply, const std::string& subject);
// The same from the reply's text, as the download reads it off the core
// thread: a pure function of its arguments. Text that is not JSON, or nests
// too deeply, is a page without items.
QuestionPage readQuestionPageText(std::string_view text, const std::string& subject);

// The content member `c` of an item as the text to store: a text as it is,
// anything else written out, "{}" when absent.
json contentText(const json& item);
// A text member, or null when absent or not a text.
json textOrNull(const json& item, const char* key);

}  // namespace kestrel::bank
