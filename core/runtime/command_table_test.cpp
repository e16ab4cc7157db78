#include "core/runtime/command_table.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/errors.h"

namespace kestrel::runtime {
namespace {

namespace asio = boost::asio;

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() {
    table.add("echo", "args", [](json args) -> asio::awaitable<json> { co_return args; });
    table.add("echo", "fail", [](json) -> asio::awaitable<json> {
      throw ApiError(503, "Server busy");
      co_return nullptr;
    });
    table.addStore(
        "user",
        [] {
          return json{{"signedIn", false}};
        },
        nullptr);
  }

  // Runs one command on a local loop; answers the value or the encoded error.
  json run(const std::string& cmd, const json& args) {
    auto future = asio::co_spawn(io, table.run(cmd, args), asio::use_future);
    io.restart();
    io.run();
    try {
      return {{"ok", future.get()}};
    } catch (...) {
      return {{"error", json::parse(encodeError(std::current_exception()))}};
    }
  }

  asio::io_context io;
  CommandTable table;
};

TEST_F(CommandTableTest, RunsTheNamedOperationWithItsArgs) {
  EXPECT_EQ(run("core", {{"target", "echo"}, {"op", "args"}, {"args", {{"x", 1}}}}),
            json({{"ok", {{"x", 1}}}}));
  // No args (or null) reach the operation as an empty object.
  EXPECT_EQ(run("core", {{"target", "echo"}, {"op", "args"}}), json({{"ok", json::object()}}));
  EXPECT_EQ(run("core", {{"target", "echo"}, {"op", "args"}, {"args", nullptr}}),
            json({{"ok", json::object()}}));
}

TEST_F(CommandTableTest, OperationErrorsKeepTheirKind) {
  EXPECT_EQ(
      run("core", {{"target", "echo"}, {"op", "fail"}})["error"],
      json({{"name", "ApiError"}, {"status", 503}, {"message", "Server busy"}, {"data", nullptr}}));
}

TEST_F(CommandTableTest, AnswersAStoreSnapshot) {
  EXPECT_EQ(run("core_state", {{"target", "user"}}), json({{"ok", {{"signedIn", false}}}}));
}

TEST_F(CommandTableTest, MalformedOrUnknownCommandsFailWithAClearMessage) {
  struct Case {
    std::string cmd;
    json args;
    std::string message;
  };
  const Case cases[] = {
      {"core", {{"target", "foo"}, {"op", "read"}}, "Unknown target: foo"},
      {"core", {{"target", "echo"}, {"op", "frobnicate"}}, "Unknown operation: echo.frobnicate"},
      {"core", {{"target", "user"}, {"op", "signIn"}}, "Unknown operation: user.signIn"},
      {"core_state", {{"target", "foo"}}, "Unknown target: foo"},
      {"core_state", {{"target", "echo"}}, "Unknown store: echo"},
      {"core", {{"op", "args"}}, "Missing or invalid argument \"target\": expected a string"},
      {"core",
       {{"target", 7}, {"op", "args"}},
       "Missing or invalid argument \"target\": expected a string"},
      {"core", {{"target", "echo"}}, "Missing or invalid argument \"op\": expected a string"},
      {"core",
       {{"target", "echo"}, {"op", {1}}},
       "Missing or invalid argument \"op\": expected a string"},
      {"core",
       {{"target", "echo"}, {"op", "args"}, {"args", "x"}},
       "Invalid \"args\": expected an object"},
      {"core", json::array({1, 2}), "Invalid arguments: expected an object"},
      {"core", nullptr, "Missing or invalid argument \"target\": expected a string"},
      {"core_states", {{"target", "user"}}, "Unknown command: core_states"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump());
    EXPECT_EQ(run(c.cmd, c.args)["error"], json({{"name", "Error"}, {"message", c.message}}));
  }
}

TEST_F(CommandTableTest, RegisteringANameTwiceIsRefused) {
  EXPECT_THROW(table.add("echo", "args", [](json) -> asio::awaitable<json> { co_return nullptr; }),
               std::logic_error);
  EXPECT_THROW(table.addStore(
                   "user", [] { return json(); }, nullptr),
               std::logic_error);
}

TEST(CommandTableResets, EveryStoreIsResetInOrderEvenWhenOneFails) {
  CommandTable table;
  std::vector<std::string> order;
  table.store(
      "user", [] { return json(); }, [&] { order.push_back("user"); });
  table.store(
      "network", [] { return json(); }, nullptr);  // holds nothing of a student
  table.store(
      "exam", [] { return json(); },
      [&] {
        order.push_back("exam");
        throw std::runtime_error("disk gone");
      });
  table.store(
      "battles", [] { return json(); }, [&] { order.push_back("battles"); });

  table.resetStores();
  EXPECT_EQ(order, (std::vector<std::string>{"user", "exam", "battles"}));
  EXPECT_EQ(table.stores(), (std::vector<std::string>{"user", "network", "exam", "battles"}));
}

}  // namespace
}  // namespace kestrel::runtime
