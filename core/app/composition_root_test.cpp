// How the core's stores are wired to each other, seen from outside the real
// Core as the page sees it: commands in, "core://state" events out.
#include "core/app/composition_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/progress/study_date.h"
#include "core/testing/test_support.h"

namespace kestrel::app {
using namespace kestrel::runtime;
namespace {

using testing::RecordingHost;
using testing::TempDir;

class CompositionRootTest : public ::testing::Test {
 protected:
  CompositionRootTest() : core({dir.str()}, host) { core.start(); }

  json call(const std::string& target, const std::string& op, const json& args) {
    const Reply reply =
        testing::invokeSync(core, "core", {{"target", target}, {"op", op}, {"args", args}});
    EXPECT_TRUE(reply.ok) << target << "." << op << ": " << reply.error;
    return reply.value;
  }

  // The first state of `target` sent after event number `from` that satisfies
  // `match`; null when none came within a few seconds.
  json stateAfter(std::size_t from, const std::string& target,
                  const std::function<bool(const json&)>& match) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto events = host.events();
      for (std::size_t i = from; i < events.size(); ++i) {
        const auto& [name, payload] = events[i];
        if (name == "core://state" && payload.value("target", "") == target &&
            match(payload["state"]))
          return payload["state"];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }

  TempDir dir;
  RecordingHost host;
  Core core;
};

TEST_F(CompositionRootTest, EveryNewAccountIsMergedIntoTheProgressSnapshot) {
  SystemClock clock;
  const std::string today = progress::studyDate(clock, clock.now());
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
    const std::size_t from = host.events().size();
    call("user", "setAccount",
         {{"account", {{"user", {{"id", "student-1"}}}, {"progress", c.serverProgress}}},
          {"persist", false}});
    const json state = stateAfter(from, "progress", [&](const json& s) {
      return s["xp"] == c.xp && s["streak"] == c.streak && s["badges"] == c.badges;
    });
    ASSERT_FALSE(state.is_null()) << "no progress snapshot with the new account's figures";
    EXPECT_EQ(state["level"], c.level);
    EXPECT_EQ(state["streakShields"], c.shields);
  }

  // Sign-out empties the account: the server's part of the figures goes with it.
  const std::size_t from = host.events().size();
  call("user", "reset", json::object());
  const json state = stateAfter(from, "progress", [](const json& s) { return s["xp"] == 0; });
  ASSERT_FALSE(state.is_null()) << "the progress snapshot kept the old account's XP";
  EXPECT_EQ(state["badges"], json::array());
  EXPECT_EQ(state["level"], 1);
}

}  // namespace
}  // namespace kestrel::app
