#include "core/bank/topic_labels.h"

#include <map>
#include <string>

#include "topic_labels_json.h"

namespace kestrel::bank {

namespace {

using Labels = std::map<std::string, std::string, std::less<>>;
using Table = std::map<std::string, Labels, std::less<>>;

// The table's one copy is core/bank/topic_labels.json, which the content
// check reads as well; it is compiled in as text and read once.
const Table& table() {
  static const Table labels = [] {
    Table out;
    const nlohmann::json parsed = nlohmann::json::parse(kTopicLabelsJson);
    for (const auto& [subject, keys] : parsed.items()) {
      for (const auto& [key, label] : keys.items())
        out[subject].emplace(key, label.get<std::string>());
    }
    return out;
  }();
  return labels;
}

}  // namespace

std::string formatTopicKey(std::string_view topic) {
  std::string text(topic);
  bool wordStart = true;
  for (char& c : text) {
    if (c == '-' || c == '_') c = ' ';
    if (c == ' ') {
      wordStart = true;
      continue;
    }
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    wordStart = false;
  }
  return text;
}

std::string topicLabel(std::string_view subject, std::string_view topic) {
  if (topic.empty()) return {};
  const auto& labels = table();
  if (auto s = labels.find(subject); s != labels.end()) {
    if (auto t = s->second.find(topic); t != s->second.end()) return t->second;
  }
  return formatTopicKey(topic);
}

const nlohmann::json& topicLabelTable() {
  static const nlohmann::json json = [] {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [subject, labels] : table()) {
      for (const auto& [key, label] : labels) out[subject][key] = label;
    }
    return out;
  }();
  return json;
}

}  // namespace kestrel::bank
