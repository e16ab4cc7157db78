// Fuzzing of the bank's replies as the download reads them: the manifest and
// a page of questions, read from its text as the parser thread does. What these readers let through
// is stored and later drawn into mocks, so each target checks the promise the download relies on,
// not only that nothing crashes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/bank/bank_readers.h"
#include "core/bank/question_codec.h"
#include "core/runtime/outside_json.h"
#include "core/testing/mutation_fuzz.h"

namespace kestrel::bank {
namespace {

const std::vector<std::string> kBankTokens = testing::jsonTokens(
    {"\"subjects\":", "\"count\":", "\"version\":", "\"page_size\":", "\"library\":", "\"data\":",
     "\"has_more\":", "\"id\":", "\"subject\":", "\"c\":", "\"v\":", "\"n\":", "\"b\":", "\"o\":",
     "\"a\":", "\"i\":", "\xff"});

constexpr long long kMaxQuantity = 1LL << 53;

// A manifest is refused as a whole, or every subject it yields has a name and
// numbers the sync can add up: one bad subject must never read as a withdrawal.
TEST(BankReadersFuzz, ManifestIsRefusedOrYieldsSubjectsInRange) {
  testing::fuzz(
      "bank-manifest",
      [](std::string_view text) {
        const json reply = runtime::parseOutsideJson(text);
        try {
          const Manifest m = parseManifest(reply);
          ASSERT_FALSE(m.subjects.empty());
          for (const auto& [subject, info] : m.subjects) {
            EXPECT_FALSE(subject.empty());
            EXPECT_GE(info.count, 0) << subject;
            EXPECT_LE(info.count, kMaxQuantity) << subject;
            EXPECT_GE(info.version, 0) << subject;
            EXPECT_LE(info.version, kMaxQuantity) << subject;
          }
          EXPECT_GE(m.pageSize, 0);
          EXPECT_LE(m.pageSize, kMaxQuantity);
          (void)markerSet(m.library);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "The bank manifest could not be read");
        }
      },
      kBankTokens);
}

// Every row a page yields decodes and belongs to the page's subject; the page
// accounts for each item it carried; only a literal true beside a list asks for more.
TEST(BankReadersFuzz, PageRowsAlwaysDecodeAndEveryItemIsCounted) {
  testing::fuzz(
      "bank-page",
      [](std::string_view text) {
        const json reply = runtime::parseOutsideJson(text);
        const QuestionPage page = readQuestionPageText(text, "physics");
        EXPECT_EQ(static_cast<long long>(page.rows.size()) + page.skipped, page.itemCount);
        const bool literalTrue = reply.is_object() && reply.contains("has_more") &&
                                 reply["has_more"].is_boolean() && reply["has_more"] == true;
        // A page without a list of items is no page: it never asks for more.
        const bool listed = reply.is_object() && reply.contains("data") && reply["data"].is_array();
        EXPECT_EQ(page.hasMore, listed && literalTrue);
        for (const json& row : page.rows) {
          ASSERT_TRUE(row.is_array() && row.size() == 8) << row.dump();
          ASSERT_TRUE(row[0].is_string() && !row[0].get<std::string>().empty());
          EXPECT_EQ(row[1], "physics");
          EXPECT_TRUE(row[kQuestionRowVersion].is_number_integer());
          EXPECT_TRUE(row[6].is_number_integer());
          ASSERT_TRUE(row[7].is_string());
          EXPECT_NO_THROW(decodeQuestion({{"id", row[0]}, {"subject", row[1]}, {"c", row[7]}}))
              << row.dump();
        }
      },
      kBankTokens);
}

}  // namespace
}  // namespace kestrel::bank
