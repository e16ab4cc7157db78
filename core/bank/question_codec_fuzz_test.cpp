// Fuzzing of what the bank stores and reads back: question content from the
// server and the JSON reader every outside text goes through.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/bank/question_codec.h"
#include "core/runtime/outside_json.h"
#include "core/testing/mutation_fuzz.h"

namespace kestrel::bank {
namespace {

using json = nlohmann::json;

const std::vector<std::string> kJsonTokens = testing::jsonTokens(
    {"\"b\":", "\"o\":", "\"a\":", "\"s\":", "\"i\":", "\"e\":", "\"p\":", "\xff"});

// Content decodes to a whole record, or fails with the codec's stated errors.
TEST(QuestionCodecFuzz, ContentFromTheServerDecodesOrFailsCleanly) {
  const auto figures = testing::fuzz(
      "question-content",
      [](std::string_view content) {
        const json row = {{"id", "q-1"},  {"subject", "physics"}, {"topic", "optics"},
                          {"year", 2020}, {"difficulty", "easy"}, {"c", std::string(content)}};
        try {
          const json q = decodeQuestion(row);
          ASSERT_TRUE(q.is_object());
          for (const char* key : {"body", "options", "correctIndex", "imagePath", "explanation"})
            EXPECT_TRUE(q.contains(key)) << key;
          EXPECT_TRUE(q["options"].is_array());
          EXPECT_TRUE(q["imagePath"].is_null() || q["imagePath"].is_string());
          (void)q.dump(-1, ' ', false, json::error_handler_t::replace);
        } catch (const json::exception&) {
        } catch (const std::runtime_error&) {
        }
      },
      kJsonTokens);
  EXPECT_GT(figures.executions, figures.corpus);
}

// Outside JSON is a value that prints and reads back the same, or nothing.
TEST(OutsideJsonFuzz, AnyTextParsesToAValueThatRoundTripsOrIsRefused) {
  testing::fuzz(
      "outside-json",
      [](std::string_view text) {
        const json value = runtime::parseOutsideJson(text);
        if (value.is_discarded()) return;
        EXPECT_TRUE(runtime::jsonNestingWithin(text));
        const std::string printed = value.dump(-1, ' ', false, json::error_handler_t::replace);
        const json again = runtime::parseOutsideJson(printed);
        ASSERT_FALSE(again.is_discarded()) << printed;
        if (printed.find("\\ufffd") == std::string::npos) {
          EXPECT_EQ(again, value);
        }
      },
      kJsonTokens);
}

}  // namespace
}  // namespace kestrel::bank
