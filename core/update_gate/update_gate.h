// The core's side of the update gate (module "updateGate"): what the server
// says about app versions; the page compares them and decides what to show. The call is made before
// anyone may be signed in and must never sign anyone out, so it carries no token; it gets a short
// time-out because the gate only matters while the student is starting the app.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {
class CommandTable;
}
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::update_gate {

inline constexpr std::chrono::milliseconds kConfigTimeout{10000};

class UpdateGate {
 public:
  static constexpr const char* kTarget = "updateGate";

  explicit UpdateGate(net::ApiClient& api, std::chrono::milliseconds timeout = kConfigTimeout)
      : api_(api), timeout_(timeout) {}

  // Op: config -> {min_version?, latest_version?, update_url?}.
  void registerOperations(runtime::CommandTable& table);

  // GET "/app/config?platform=desktop" without the Authorization header: the
  // reply's `app` fields that are text; an absent `app` counts as empty. An
  // `update_url` that is not a secure web address is left out.
  boost::asio::awaitable<nlohmann::json> config();

 private:
  net::ApiClient& api_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kestrel::update_gate
