#include "core/bank/topic_labels.h"

#include <gtest/gtest.h>

namespace kestrel::bank {
namespace {

TEST(TopicLabel, LooksKeysUpUnderTheirOwnSubjectAndFormatsTheRest) {
  struct Case {
    const char* subject;
    const char* topic;
    const char* label;
  };
  const Case cases[] = {
      {"economics", "basic-concepts", "Basic Concepts and Economic Systems"},
      {"government", "basic-concepts", "Elements of Government"},
      {"irs", "quran", "The Qur'an"},
      {"physics", "motion-forces", "Motion and Newton's Laws"},
      {"literature", "literary-appreciation", "Literary Appreciation (unseen extracts)"},
      // Known key, other subject: not borrowed from the subject that has it.
      {"physics", "basic-concepts", "Basic Concepts"},
      {"mathematics", "linear-equations", "Linear Equations"},
      {"astronomy", "black_holes-and-stars", "Black Holes And Stars"},
      // Only first letters change; the rest is left as it is.
      {"chemistry", "pH-of-SOLUTIONS", "PH Of SOLUTIONS"},
      {"biology", "2nd-law", "2nd Law"},
      {"biology", "--double--dash", "  Double  Dash"},
      {"english", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(topicLabel(c.subject, c.topic), c.label) << c.subject << "/" << c.topic;
  }
}

TEST(TopicLabel, TheTableHoldsAllFourteenSubjectsAndTheirTopics) {
  const auto& table = topicLabelTable();
  EXPECT_EQ(table.size(), 14u);
  std::size_t topics = 0;
  for (const auto& [subject, labels] : table.items()) {
    for (const auto& [key, label] : labels.items()) {
      ++topics;
      // Every key is lower-case words joined by "-", and reads as its table label.
      EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos) << key;
      EXPECT_EQ(topicLabel(subject, key), label.get<std::string>());
    }
  }
  EXPECT_EQ(topics, 124u);
  EXPECT_EQ(table["english"]["lekki-headmaster"], "The Lekki Headmaster");
}

}  // namespace
}  // namespace kestrel::bank
