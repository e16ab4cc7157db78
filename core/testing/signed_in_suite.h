// Test helper (header only, never part of the library): a test suite sharing
// one real kestrel-devserver over a small bank and one student signed in on
// it, with a fresh CoreRig (API client, database, command table) per test.
// Faults set by a test are cleared after it.
#pragma once

#include <gtest/gtest.h>

#include "core/testing/bank_rig.h"

namespace kestrel::testing {

// `Suite` is the deriving fixture, so each suite gets its own server.
template <typename Suite>
class SignedInSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    content = new TempDir();
    writeBankFixture(content->path(), {{"physics", 3}}, /*withLibrary=*/false);
    server = new DevServerProcess({}, content->str());
    session = new SignedIn(signInDirect(*server));
  }
  static void TearDownTestSuite() {
    delete session;
    delete server;
    delete content;
    session = nullptr;
    server = nullptr;
    content = nullptr;
  }
  void TearDown() override { server->clearFaults(); }

  static inline TempDir* content = nullptr;
  static inline DevServerProcess* server = nullptr;
  static inline SignedIn* session = nullptr;
  CoreRig rig{*server, *session};
};

}  // namespace kestrel::testing
