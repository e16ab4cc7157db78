// Display labels of the bank's topic keys. The bank never sends labels: every
// screen turns a topic key into text through this one table.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrel::bank {

// The label of `topic` within `subject`. A key is looked up only under its own
// subject; an unknown key (or subject) is formatted from the key itself, and an
// empty key gives "" so screens show no chip for it.
std::string topicLabel(std::string_view subject, std::string_view topic);

// "linear-equations" -> "Linear Equations": "-" and "_" become spaces and every
// word's first letter is upper-cased; the other letters are left as they are.
std::string formatTopicKey(std::string_view topic);

// The whole table, {subject: {key: label}}, for the interface to read once.
const nlohmann::json& topicLabelTable();

}  // namespace kestrel::bank
