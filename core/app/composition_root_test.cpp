// How the core's stores are wired to each other, seen as the page sees it:
// "core://state" events out.
#include "core/app/composition_root.h"

#include <gtest/gtest.h>

#include "core/progress/study_date.h"
#include "core/testing/account_env.h"

namespace kestrel::app {
using namespace kestrel::runtime;
namespace {

// The root's own wiring on a loop the test runs; no server is reached.
class CompositionRootTest : public ::testing::Test {
 protected:
  // The last state of `target` the page was sent; null when none came.
  json lastState(const std::string& target) {
    env.runUntil([] { return true; });
    json last;
    for (const json& payload : env.host.eventsNamed("core://state"))
      if (payload.value("target", "") == target) last = payload["state"];
    return last;
  }

  testing::AccountEnv env{"http://127.0.0.1:1/api"};
};

TEST_F(CompositionRootTest, EveryNewAccountIsMergedIntoTheProgressSnapshot) {
  const std::string today = progress::studyDate(env.clock, env.clock.now());
  struct Case {
    json serverProgress;
    int xp;
    int streak;
    int level;
    json badges;
    int shields;
  };
  const Case cases[] = {
      {{{"xp", 1200},
        {"streak", 7},
        {"last_study_date", today},
        {"badges", {"first-exam"}},
        {"shields", 2}},
       1200,
       7,
       3,
       {"first-exam"},
       2},
      // A later sync brings a higher figure: the snapshot follows without a refresh.
      {{{"xp", 1750},
        {"streak", 8},
        {"last_study_date", today},
        {"badges", {"first-exam", "week-streak"}},
        {"shields", 1}},
       1750,
       8,
       4,
       {"first-exam", "week-streak"},
       1},
      // The server's streak is over when its last day is long gone.
      {{{"xp", 1750}, {"streak", 8}, {"last_study_date", "2020-01-01"}},
       1750,
       0,
       4,
       json::array(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serverProgress.dump());
    env.user.setAccount({{"user", {{"id", "student-1"}}}, {"progress", c.serverProgress}},
                        /*persist=*/false);
    const json state = lastState("progress");
    ASSERT_FALSE(state.is_null()) << "no progress snapshot with the new account's figures";
    EXPECT_EQ(state["xp"], c.xp);
    EXPECT_EQ(state["streak"], c.streak);
    EXPECT_EQ(state["badges"], c.badges);
    EXPECT_EQ(state["level"], c.level);
    EXPECT_EQ(state["streakShields"], c.shields);
  }

  // Sign-out empties the account: the server's part of the figures goes with it.
  env.user.reset();
  const json state = lastState("progress");
  EXPECT_EQ(state["xp"], 0) << "the progress snapshot kept the old account's XP";
  EXPECT_EQ(state["badges"], json::array());
  EXPECT_EQ(state["level"], 1);
}

}  // namespace
}  // namespace kestrel::app
