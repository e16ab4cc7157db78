#include "core/runtime/errors.h"

#include <gtest/gtest.h>

namespace kestrel::runtime {
namespace {

struct Case {
  const char* label;
  std::exception_ptr error;
  nlohmann::json expected;
};

TEST(EncodeError, EachKindKeepsItsFields) {
  const Case cases[] = {
      {"api error with data",
       std::make_exception_ptr(ApiError(422, "Bad setup", {{"field", "exam_date"}})),
       {{"name", "ApiError"},
        {"status", 422},
        {"message", "Bad setup"},
        {"data", {{"field", "exam_date"}}}}},
      {"offline api error",
       std::make_exception_ptr(ApiError(0, "Network unreachable")),
       {{"name", "ApiError"},
        {"status", 0},
        {"message", "Network unreachable"},
        {"data", nullptr}}},
      {"no questions",
       std::make_exception_ptr(NoQuestionsError("EMPTY", "No questions yet")),
       {{"name", "NoQuestionsError"}, {"code", "EMPTY"}, {"message", "No questions yet"}}},
      {"plain error",
       std::make_exception_ptr(std::runtime_error("Unknown target: foo")),
       {{"name", "Error"}, {"message", "Unknown target: foo"}}},
      {"not a std::exception",
       std::make_exception_ptr(42),
       {{"name", "Error"}, {"message", "Unknown error"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(nlohmann::json::parse(encodeError(c.error)), c.expected);
  }
}

TEST(EncodeError, InvalidUtf8InAMessageStillGivesValidJson) {
  auto text = encodeError(std::make_exception_ptr(std::runtime_error("bad \xff byte")));
  auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["name"], "Error");
  EXPECT_NE(parsed["message"].get<std::string>().find("byte"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::runtime
