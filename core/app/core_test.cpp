#include "core/app/core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/testing/test_support.h"

namespace kestrel::app {
using namespace kestrel::runtime;
namespace {

using testing::RecordingHost;
using testing::TempDir;

json kv(const std::string& op, json args) {
  return {{"target", "kv"}, {"op", op}, {"args", std::move(args)}};
}

class CoreTest : public ::testing::Test {
 protected:
  Reply call(Core& core, const std::string& cmd, const json& args) {
    return testing::invokeSync(core, cmd, args);
  }

  TempDir dir;
  RecordingHost host;
};

TEST_F(CoreTest, KvRoundTripLandsInDeviceDbAndSurvivesARestart) {
  {
    Core core({dir.str() + "/data"}, host);
    core.start();
    EXPECT_EQ(call(core, "core", kv("read", {{"key", "kestrel.onboarded"}})).value, nullptr);
    auto written = call(core, "core", kv("write", {{"key", "kestrel.onboarded"}, {"value", "1"}}));
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.value, nullptr);
    // A value that looks like SQL is stored as given.
    call(core, "core", kv("write", {{"key", "kestrel.ref"}, {"value", "x'); DROP TABLE kv;--"}}));
    EXPECT_EQ(call(core, "core", kv("read", {{"key", "kestrel.onboarded"}})).value, "1");
  }
  {
    // The file is a real SQLite database in the data folder.
    SQLite::Database db(dir.str() + "/data/device.db");
    SQLite::Statement rows(db, "SELECT COUNT(*) FROM kv");
    ASSERT_TRUE(rows.executeStep());
    EXPECT_EQ(rows.getColumn(0).getInt(), 2);
  }

  Core core({dir.str() + "/data"}, host);
  core.start();
  EXPECT_EQ(call(core, "core", kv("read", {{"key", "kestrel.ref"}})).value,
            "x'); DROP TABLE kv;--");
  EXPECT_TRUE(call(core, "core", kv("remove", {{"key", "kestrel.ref"}})).ok);
  EXPECT_EQ(call(core, "core", kv("read", {{"key", "kestrel.ref"}})).value, nullptr);
  EXPECT_EQ(call(core, "core", kv("read", {{"key", "kestrel.onboarded"}})).value, "1");
}

TEST_F(CoreTest, KvStorageFailuresAreIgnoredAndLogged) {
  // A data folder below a plain file can never be created (even for root).
  std::ofstream(dir.path() / "file") << "x";
  Core core({(dir.path() / "file" / "data").string()}, host);
  core.start();
  ::testing::internal::CaptureStderr();
  auto written = call(core, "core", kv("write", {{"key", "kestrel.wifiOnly"}, {"value", "1"}}));
  auto read = call(core, "core", kv("read", {{"key", "kestrel.wifiOnly"}}));
  auto removed = call(core, "core", kv("remove", {{"key", "kestrel.wifiOnly"}}));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(written.ok);
  EXPECT_EQ(written.value, nullptr);
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.value, nullptr);
  EXPECT_TRUE(removed.ok);
  EXPECT_NE(log.find("[kv] cannot open device.db"), std::string::npos) << log;
}

TEST_F(CoreTest, KvArgumentTypeErrorsAreStillErrors) {
  Core core({dir.str()}, host);
  core.start();
  struct Case {
    json request;
    std::string message;
  };
  const Case cases[] = {
      {kv("read", json::object()), "Missing or invalid argument \"key\": expected a string"},
      {kv("read", {{"key", 3}}), "Missing or invalid argument \"key\": expected a string"},
      {kv("write", {{"key", "k"}}), "Missing or invalid argument \"value\": expected a string"},
      {kv("write", {{"key", "k"}, {"value", {{"a", 1}}}}),
       "Missing or invalid argument \"value\": expected a string"},
      {kv("remove", {{"key", nullptr}}), "Missing or invalid argument \"key\": expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto reply = call(core, "core", c.request);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.error), json({{"name", "Error"}, {"message", c.message}}));
  }
}

TEST_F(CoreTest, UnknownTargetsAndOperationsAnswerEncodedErrors) {
  Core core({dir.str()}, host);
  core.start();
  auto target = call(core, "core", {{"target", "foo"}, {"op", "read"}});
  EXPECT_FALSE(target.ok);
  EXPECT_EQ(json::parse(target.error),
            json({{"name", "Error"}, {"message", "Unknown target: foo"}}));
  auto op = call(core, "core", kv("frobnicate", json::object()));
  EXPECT_EQ(json::parse(op.error),
            json({{"name", "Error"}, {"message", "Unknown operation: kv.frobnicate"}}));
  auto state = call(core, "core_state", {{"target", "kv"}});
  EXPECT_EQ(json::parse(state.error), json({{"name", "Error"}, {"message", "Unknown store: kv"}}));
}

TEST_F(CoreTest, RepliesRunOnTheCoreThreadAndCommandsQueuedBeforeStartRun) {
  Core core({dir.str()}, host);
  std::promise<std::thread::id> replied;
  core.invoke("core", kv("read", {{"key", "k"}}), [&](Reply reply) {
    EXPECT_TRUE(reply.ok);
    replied.set_value(std::this_thread::get_id());
  });
  core.start();
  auto future = replied.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST_F(CoreTest, EveryCommandIsAnsweredOnceEvenAcrossAStop) {
  std::atomic<int> answers{0};
  std::atomic<int> stopped{0};
  {
    Core core({dir.str()}, host);
    core.start();
    for (int i = 0; i < 50; ++i) {
      core.invoke("core", kv("write", {{"key", std::to_string(i)}, {"value", "v"}}),
                  [&](Reply reply) {
                    ++answers;
                    if (!reply.ok) ++stopped;
                  });
    }
    core.stop();
    core.stop();  // idempotent
    core.invoke("core", kv("read", {{"key", "k"}}), [&](Reply reply) {
      ++answers;
      EXPECT_EQ(json::parse(reply.error)["message"], "The core has stopped");
      ++stopped;
    });
  }
  EXPECT_EQ(answers.load(), 51);
  EXPECT_GE(stopped.load(), 1);
}

TEST_F(CoreTest, WindowHiddenIsSafeFromAnyThread) {
  Core core({dir.str()}, host);
  core.start();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { core.windowHidden(); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(call(core, "core", kv("read", {{"key", "k"}})).ok);
  core.stop();
  core.windowHidden();
}

}  // namespace
}  // namespace kestrel::app
