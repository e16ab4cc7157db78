#include "core/testing/store_harness.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/testing/every_table.h"

namespace kestrel::testing {

StoreHarness::StoreHarness(runtime::Clock::TimePoint start, std::chrono::seconds offset,
                           net::ApiClientOptions apiOptions)
    : clock(start, offset), api(io.get_executor(), network, clock, std::move(apiOptions)) {
  ownEveryTable(db);
}

nlohmann::json StoreHarness::call(const std::string& target, const std::string& op, json args) {
  auto result = boost::asio::co_spawn(
      io, table.run("core", {{"target", target}, {"op", op}, {"args", std::move(args)}}),
      boost::asio::use_future);
  timers.settle();
  return result.get();
}

}  // namespace kestrel::testing
