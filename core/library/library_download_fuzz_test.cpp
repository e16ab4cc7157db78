// Fuzzing of the library reply as the library step reads it: whatever the
// server sends, every row it yields binds to the library table's insert.
#include <gtest/gtest.h>

#include "core/library/library_download.h"
#include "core/runtime/outside_json.h"
#include "core/testing/mutation_fuzz.h"

namespace kestrel::library {
namespace {

const std::vector<std::string> kLibraryTokens =
    testing::jsonTokens({"\"data\":", "\"id\":", "\"type\":", "\"subject\":", "\"title\":",
                         "\"version\":", "\"c\":", "\"novel\"", "\xff"});

// Library rows always have a text id and a whole-number version, so the insert binds.
TEST(LibraryDownloadFuzz, LibraryRowsHaveAnIdAndAWholeVersion) {
  testing::fuzz(
      "bank-library",
      [](std::string_view text) {
        const json reply = runtime::parseOutsideJson(text);
        for (const json& row : readLibrary(reply)) {
          ASSERT_TRUE(row.is_array() && row.size() == 6) << row.dump();
          EXPECT_TRUE(row[0].is_string());
          for (int column : {1, 2, 3})
            EXPECT_TRUE(row[column].is_null() || row[column].is_string());
          EXPECT_TRUE(row[4].is_number_integer()) << row.dump();
          EXPECT_TRUE(row[5].is_string());
        }
      },
      kLibraryTokens);
}

}  // namespace
}  // namespace kestrel::library
