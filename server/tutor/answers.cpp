#include "tutor/answers.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace devserver {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool mentions(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* w) { return text.find(w) != std::string::npos; });
}

std::string optionText(const json& options, size_t i) {
  static const char kLetters[] = "ABCDE";
  std::string text =
      i < options.size() && options[i].is_string() ? options[i].get<std::string>() : "";
  return std::string(1, i < 5 ? kLetters[i] : '?') + ". " + text;
}

// Splits an explanation into its sentences, keeping their full stops.
std::vector<std::string> sentences(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bool end = (text[i] == '.' || text[i] == '!' || text[i] == '?') &&
               (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n');
    if (!end) continue;
    std::string s = text.substr(start, i + 1 - start);
    s.erase(0, s.find_first_not_of(" \n"));
    if (!s.empty()) out.push_back(s);
    start = i + 1;
  }
  std::string rest = text.substr(std::min(start, text.size()));
  rest.erase(0, rest.find_first_not_of(" \n"));
  if (!rest.empty()) out.push_back(rest);
  return out;
}

}  // namespace

std::string tutorAnswer(const BankItem& question, const std::string& ask, bool firstAnswer) {
  const json& c = question.c;
  const json options = c.contains("o") && c["o"].is_array() ? c["o"] : json::array();
  const int answer = c.contains("a") && c["a"].is_number_integer() ? c["a"].get<int>() : -1;
  const std::string explanation =
      c.contains("e") && c["e"].is_string() ? c["e"].get<std::string>() : "";
  const bool known = answer >= 0 && size_t(answer) < options.size();
  const std::string right = known ? "**" + optionText(options, size_t(answer)) + "**" : "";
  const std::string q = lower(ask);

  std::string out;
  if (firstAnswer)
    out +=
        "I'm the practice tutor of this study server. I work only from this question's "
        "options and its written explanation, so I won't add facts of my own.\n\n";
  if (!known)
    return out +
           "This question's answer is missing from the bank, so I can't explain it. "
           "Please report the question.";
  if (explanation.empty())
    return out + "The correct answer is " + right +
           ". This question has no written explanation yet, so that is all I can tell you "
           "for certain.";

  if (mentions(q, {"example", "similar"})) {
    out +=
        "I can't make up a new example: I only have this question. The way to check any "
        "question like it is the same reasoning the explanation uses:\n\n> " +
        explanation + "\n\nHere that gives " + right + ".";
  } else if (mentions(q, {"wrong", "why not", "mistake", "other option", "instead"})) {
    out += "The correct answer is " + right + ". These options do not fit:\n";
    for (size_t i = 0; i < options.size(); ++i)
      if (int(i) != answer) out += "- " + optionText(options, i) + "\n";
    out += "\nThe explanation says why: " + explanation;
  } else if (mentions(q, {"working", "step", "formula", "rule", "how"})) {
    out += "Step by step, from the explanation:\n";
    for (const auto& s : sentences(explanation)) out += "- " + s + "\n";
    out += "\nSo the answer is " + right + ".";
  } else {
    out += "The correct answer is " + right + ".\n\n> " + explanation +
           "\n\nAsk me why another option is wrong, or for the working step by step.";
  }
  return out;
}

}  // namespace devserver
