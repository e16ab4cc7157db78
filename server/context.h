// What every route shares: the configuration, the clock, the database, the
// bank and the feature switches, built once by DevServer. Handlers take it as
// their first argument instead of reaching for globals, so tests can run
// several servers in one process.
#pragma once

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "account/signup_limit.h"
#include "bank/bank.h"
#include "common/clock.h"
#include "common/config.h"
#include "common/storage.h"
#include "dev/faults.h"
#include "words/words.h"

namespace devserver {

constexpr int64_t kTokenLifetimeMs = 30LL * 86400000;
constexpr int64_t kCodeLifetimeMs = 5LL * 60000;
// A refreshed token's predecessor stays valid briefly so requests already in flight succeed.
constexpr int64_t kOldTokenGraceMs = 2LL * 60000;

// Everything the routes share.
struct Context {
  explicit Context(Config c) : config(std::move(c)), storage(config.dataDir) {}

  Config config;
  Clock clock;
  Storage storage;
  Bank bank;
  Faults faults;
  Words words;
  SignUpLimit signups;
  std::atomic<bool> tutorAvailable{true};
  std::string origin;  // this server's web origin, for links in accounts

  std::mutex appMutex;
  nlohmann::json appConfig = {{"min_version", "1.0.0"}, {"latest_version", "1.0.0"}};
};

}  // namespace devserver
