/*
 * Checks prefix removal against a real database in a temporary folder, using keys that nearly
 * match.
 */
#include "core/runtime/device_kv.h"

#include <gtest/gtest.h>

#include "core/testing/test_support.h"

namespace kestrel::runtime {
namespace {

TEST(DeviceKvTest, RemovingAPrefixTakesOnlyTheKeysThatStartWithIt) {
  testing::TempDir dir;
  DeviceKv kv(dir.str());
  // "kestrel.battle." equals the whole prefix and must go; "kestrel.battles" differs only at the
  // 15th and last character compared, and must stay.
  for (const char* key : {"kestrel.battle.AB12CD", "kestrel.battle.", "kestrel.battles",
                          "kestrel_battle.X", "other.kestrel.battle.X", "kestrel.onboarded"})
    kv.write(key, "1");
  kv.write("a%b_c.1", "1");
  // Would be removed too if `%` and `_` acted as wildcards.
  kv.write("aXbYc.1", "1");

  kv.removePrefixed("kestrel.battle.");
  // Pattern characters in a prefix are plain text.
  kv.removePrefixed("a%b_c.");

  for (const char* gone : {"kestrel.battle.AB12CD", "kestrel.battle.", "a%b_c.1"})
    EXPECT_FALSE(kv.read(gone)) << gone;
  for (const char* kept : {"kestrel.battles", "kestrel_battle.X", "other.kestrel.battle.X",
                           "kestrel.onboarded", "aXbYc.1"})
    EXPECT_EQ(kv.read(kept), "1") << kept;
}

}  // namespace
}  // namespace kestrel::runtime
