// The secret commands against a real gnome-keyring: this suite runs inside
// scripts/test-session (a private session bus with an unlocked keyring).
#include "host/common/secret_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/testing/core_process.h"
#include "core/testing/test_support.h"

// POSIX leaves this declaration to the program. BareBus passes it to posix_spawnp so that
// dbus-daemon inherits the test's environment.
extern char** environ;

namespace kestrel::host {
namespace {

using json = nlohmann::json;
using Attributes = std::map<std::string, std::string>;

// Spelled out again because the commands keep their copy in an unnamed namespace. If that copy
// changes, the direct keyring queries below stop finding the items and the tests fail.
constexpr const char* kService = "ng.kestrelapp.app";

// --- Direct access to the keyring, to see and prepare what the commands work on.

struct Keyring {
  // Takes libsecret's shared service proxy, a different object from the one the commands open for
  // each call. Failure is thrown because gtest's ASSERT macros cannot be used in a constructor.
  // The destructor does not run after a throw, so it never sees a null service.
  Keyring() {
    GError* error = nullptr;
    service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (service == nullptr) {
      std::string message = error ? error->message : "unknown";
      g_clear_error(&error);
      throw std::runtime_error("no Secret Service (run inside scripts/test-session): " + message);
    }
  }
  ~Keyring() { g_object_unref(service); }
  Keyring(const Keyring&) = delete;
  Keyring& operator=(const Keyring&) = delete;

  // The table borrows the map's strings and has no free functions, so `attributes` must outlive
  // it. The caller unrefs the table.
  static GHashTable* table(const Attributes& attributes) {
    GHashTable* out = g_hash_table_new(g_str_hash, g_str_equal);
    for (const auto& [key, value] : attributes) {
      g_hash_table_insert(out, const_cast<char*>(key.c_str()), const_cast<char*>(value.c_str()));
    }
    return out;
  }

  // Every item whose attributes include `query`, locked or not.
  std::vector<SecretItem*> find(const Attributes& query) {
    GHashTable* attributes = table(query);
    GError* error = nullptr;
    // A failed search leaves the list empty and its error is dropped, so the caller sees the same
    // result as for no match.
    GList* found = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    std::vector<SecretItem*> items;
    for (GList* at = found; at != nullptr; at = at->next) items.push_back(SECRET_ITEM(at->data));
    // Frees the list cells only. The reference on each item passes to the returned vector, and the
    // caller must unref every one.
    g_list_free(found);
    return items;
  }

  // The query leaves out `target`, so items with and without that attribute are both counted.
  std::size_t count(const std::string& name) {
    auto items = find({{"service", kService}, {"username", name}});
    for (auto* item : items) g_object_unref(item);
    return items.size();
  }

  // An item written by someone else, with exactly these attributes and bytes.
  void create(const Attributes& attributes, const std::string& bytes) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GHashTable* table = Keyring::table(attributes);
    SecretValue* value =
        secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
    // Without SECRET_ITEM_CREATE_REPLACE this adds a new item and does not update a matching one.
    // The tests rely on that to set up several items under one name.
    SecretItem* item = secret_item_create_sync(collection, nullptr, table, "test item", value,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    EXPECT_NE(item, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    if (item) g_object_unref(item);
    secret_value_unref(value);
    g_hash_table_unref(table);
    g_object_unref(collection);
  }

  // Matches by service and username alone, so it also clears items that lack `target` or carry
  // extra attributes. Errors from the deletion are ignored.
  void removeAll(const std::string& name) {
    for (auto* item : find({{"service", kService}, {"username", name}})) {
      secret_item_delete_sync(item, nullptr, nullptr);
      g_object_unref(item);
    }
  }

  SecretService* service = nullptr;
};

// `secret-tool store`, as an earlier edition stored items: no `target`.
void secretToolStore(const std::vector<std::string>& attributes, const std::string& value) {
  std::string command = "secret-tool store --label=x";
  for (const auto& part : attributes) command += " " + part;  // constant, space-free words
  FILE* pipe = ::popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  // secret-tool reads the secret from its standard input. pclose then ends that input, waits for
  // the command and returns its status, so the item is stored once the check below passes.
  std::fwrite(value.data(), 1, value.size(), pipe);
  ASSERT_EQ(::pclose(pipe), 0) << command;
}

// Expects `run` to fail with exactly `text`.
template <typename Run>
void expectFailure(Run run, const std::string& text) {
  // Only SecretError is caught here. An exception of another type leaves this function and fails
  // the test through gtest. The whole text is compared because it is what the page receives.
  try {
    run();
    ADD_FAILURE() << "expected failure: " << text;
  } catch (const SecretError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

class SecretCommandsTest : public ::testing::Test {
 protected:
  // gtest runs this even when a fatal assertion ended the test body early, so items of a failed
  // test do not leak into later ones.
  void TearDown() override {
    for (const auto& name : used) keyring.removeAll(name);
  }

  // A name unique to this test, removed afterwards.
  std::string fresh(const std::string& suffix) {
    // Nothing random is added, so uniqueness rests on each test choosing its own suffix. The name
    // is recorded before any item exists, which lets the cleanup cover a test that stops halfway.
    used.push_back("kestrel." + suffix);
    return used.back();
  }

  // gtest builds a new fixture object for each test, so every test gets its own Keyring and starts
  // with an empty `used`.
  Keyring keyring;
  std::vector<std::string> used;
};

TEST_F(SecretCommandsTest, SetGetDeleteRoundTrip) {
  const std::string name = fresh("session");
  EXPECT_EQ(secretGet(name), std::nullopt);
  // The non-ASCII letters and the check mark take several bytes each in UTF-8, so the comparison
  // shows that the value comes back byte for byte.
  const std::string value = R"({"userId":"u1","token":"tok-ünïcødé ✓"})";
  secretSet(name, value);
  EXPECT_EQ(secretGet(name), value);
  secretDelete(name);
  EXPECT_EQ(secretGet(name), std::nullopt);
  // Asks the keyring itself, so the result does not depend on the lookup inside secretGet.
  EXPECT_EQ(keyring.count(name), 0u);
}

TEST_F(SecretCommandsTest, CreatedItemCarriesTheBindingAttributesLabelAndContentType) {
  const std::string name = fresh("attributes");
  secretSet(name, "v");
  auto items = keyring.find({{"service", kService}, {"username", name}});
  ASSERT_EQ(items.size(), 1u);
  SecretItem* item = items[0];

  GHashTable* attributes = secret_item_get_attributes(item);
  auto attribute = [&](const char* key) {
    auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, key));
    // A std::string cannot be built from a null pointer, so a missing attribute becomes a marker
    // that no expected value equals.
    return std::string(value ? value : "<absent>");
  };
  EXPECT_EQ(attribute("service"), kService);
  EXPECT_EQ(attribute("username"), name);
  EXPECT_EQ(attribute("target"), "default");
  // Only its presence is tested: the commands never search on `application`, so its text does not
  // affect finding an item.
  EXPECT_NE(attribute("application"), "<absent>");
  g_hash_table_unref(attributes);

  gchar* label = secret_item_get_label(item);
  // rfind with position 0 matches only at the start, which makes it a prefix test. The text after
  // the parenthesis holds the libsecret version and varies by build, so only the closing
  // parenthesis is checked.
  EXPECT_EQ(std::string(label).rfind(name + "@ng.kestrelapp.app:default (", 0), 0u) << label;
  EXPECT_EQ(std::string(label).back(), ')');
  g_free(label);

  // The search does not load secrets, so the item has none to return until this call succeeds.
  ASSERT_TRUE(secret_item_load_secret_sync(item, nullptr, nullptr));
  SecretValue* secret = secret_item_get_secret(item);
  ASSERT_NE(secret, nullptr);
  EXPECT_STREQ(secret_value_get_content_type(secret), "text/plain");
  secret_value_unref(secret);

  // The item sits in the collection the "default" alias names.
  gchar* collection = nullptr;
  g_object_get(item, "g-object-path", &collection, nullptr);
  SecretCollection* defaultCollection = secret_collection_for_alias_sync(
      keyring.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(defaultCollection, nullptr);
  // An item's object path is its collection's path plus one more element. The trailing slash keeps
  // a collection ending in "login" from matching items of one ending in "login2".
  const std::string prefix =
      std::string(g_dbus_proxy_get_object_path(G_DBUS_PROXY(defaultCollection))) + "/";
  EXPECT_EQ(std::string(collection).rfind(prefix, 0), 0u) << collection;
  g_free(collection);
  g_object_unref(defaultCollection);
  for (auto* i : items) g_object_unref(i);
}

TEST_F(SecretCommandsTest, NameRule) {
  secretSet(fresh(""), "prefix alone");  // "kestrel." itself is a valid name
  EXPECT_EQ(secretGet("kestrel."), "prefix alone");

  // The prefix "kestrel." takes 8 bytes, which leaves 120 for the rest before the limit of 128.
  const std::string longest = fresh(std::string(120, 'n'));  // 128 bytes
  secretSet(longest, "x");
  EXPECT_EQ(secretGet(longest), "x");

  const std::string odd = fresh("ünï code/with spaces");  // anything may follow the prefix
  secretSet(odd, "y");
  EXPECT_EQ(secretGet(odd), "y");

  // Besides the length, these show that the prefix is compared with case, that leading spaces are
  // not trimmed, and that the dot belongs to the prefix.
  const std::vector<std::string> refused = {"kestrel." + std::string(121, 'n'),  // 129 bytes
                                            "session",
                                            "Kestrel.session",
                                            "kestrel",
                                            " kestrel.session",
                                            ""};
  for (const auto& name : refused) {
    SCOPED_TRACE(name);
    // Each command makes its own call to checkName, so all three are tried with every name.
    expectFailure([&] { secretGet(name); }, "invalid secret name");
    expectFailure([&] { secretSet(name, "v"); }, "invalid secret name");
    expectFailure([&] { secretDelete(name); }, "invalid secret name");
  }
}

TEST_F(SecretCommandsTest, NamesWithControlCharactersOrBrokenTextAreRefused) {
  // libsecret takes names as C strings: "kestrel.x\0y" would reach the keyring
  // as "kestrel.x" and read or replace that item instead.
  const std::string target = fresh("cut-target");
  secretSet(target, "the real value");
  // The names with a NUL are built from std::string pieces because a plain literal would end at
  // the NUL. The C1 case is caught as the byte pair c2 85. The last two hold no control character
  // and are refused by the UTF-8 check instead.
  const std::vector<std::string> refused = {target + std::string(1, '\0') + "x",
                                            std::string("kestrel.") + '\0',
                                            "kestrel.line\nbreak",
                                            "kestrel.tab\there",
                                            "kestrel.escape\x1b[0m",
                                            "kestrel.delete\x7f",
                                            "kestrel.c1\xc2\x85",  // U+0085, a C1 control
                                            "kestrel.broken\xff",
                                            "kestrel.cut\xc3"};
  for (const auto& name : refused) {
    // PrintToString escapes the control and broken bytes, so the failing name can be read in the
    // output.
    SCOPED_TRACE(::testing::PrintToString(name));
    expectFailure([&] { secretGet(name); }, "invalid secret name");
    expectFailure([&] { secretSet(name, "planted"); }, "invalid secret name");
    expectFailure([&] { secretDelete(name); }, "invalid secret name");
  }
  // If a name were cut at its NUL, the "planted" value or the delete would have hit this item.
  EXPECT_EQ(secretGet(target), "the real value");
}

TEST_F(SecretCommandsTest, ValueSizeIsTestedBeforeTheName) {
  const std::string name = fresh("large");
  const std::string largest(8192, 'a');
  secretSet(name, largest);
  EXPECT_EQ(secretGet(name), largest);

  const std::string tooLarge(8193, 'b');
  expectFailure([&] { secretSet(name, tooLarge); }, "secret too large");
  // Both the name and the value are invalid here, so the message shows which check comes first.
  expectFailure([&] { secretSet("no-prefix", tooLarge); }, "secret too large");
  EXPECT_EQ(secretGet(name), largest);  // the stored value is untouched
}

TEST_F(SecretCommandsTest, SetTwiceLeavesOneItemWithTheSecondValue) {
  const std::string name = fresh("twice");
  secretSet(name, "first");
  secretSet(name, "second");
  // The second set must find the existing item and replace its secret. A second item would make
  // every later lookup ambiguous.
  EXPECT_EQ(keyring.count(name), 1u);
  EXPECT_EQ(secretGet(name), "second");
}

// Covers a name that was never stored as well as one already deleted. Both end at the missing item
// in secretDelete, which returns without an error.
TEST_F(SecretCommandsTest, DeletingWhatIsNotThereSucceedsTwice) {
  const std::string name = fresh("never");
  EXPECT_NO_THROW(secretDelete(name));
  secretSet(name, "v");
  EXPECT_NO_THROW(secretDelete(name));
  EXPECT_NO_THROW(secretDelete(name));
  EXPECT_EQ(keyring.count(name), 0u);
}

TEST_F(SecretCommandsTest, ItemWithoutTargetIsReadOverwrittenAndDeleted) {
  const std::string name = fresh("session-legacy");
  // These words go into a shell command unquoted, so the suffix given to fresh must hold no spaces
  // or shell characters.
  secretToolStore({"service", kService, "username", name}, "old");
  EXPECT_EQ(secretGet(name), "old");
  // The search with `target` misses, so findItem tries again without it and returns the old item.
  // Without that second search the set would create another item beside it.
  secretSet(name, "new");
  EXPECT_EQ(keyring.count(name), 1u);  // overwritten in place, not a second item
  EXPECT_EQ(secretGet(name), "new");
  secretDelete(name);
  EXPECT_EQ(keyring.count(name), 0u);
  EXPECT_EQ(secretGet(name), std::nullopt);
}

TEST_F(SecretCommandsTest, TargetedItemWinsOverOneWithoutTarget) {
  const std::string name = fresh("both");
  secretToolStore({"service", kService, "username", name}, "legacy");
  keyring.create({{"service", kService}, {"username", name}, {"target", "default"}}, "current");
  // findItem asks for `target` first and gets one match, so it never runs the wider search. That
  // wider search would match both items and fail as ambiguous.
  EXPECT_EQ(secretGet(name), "current");
}

TEST_F(SecretCommandsTest, TwoMatchingItemsAreAmbiguous) {
  const std::string name = fresh("dup");
  // The `extra` attribute sets the two items apart, while both still match the service, username
  // and target that findItem asks for.
  for (const char* extra : {"one", "two"}) {
    keyring.create(
        {{"service", kService}, {"username", name}, {"target", "default"}, {"extra", extra}}, "v");
  }
  const std::string prefix = "Entry is matched by 2 credentials: ";
  // 0 reads, 1 writes and 2 deletes. All three go through findItem, which throws before anything
  // is unlocked or changed.
  for (int command = 0; command < 3; ++command) {
    SCOPED_TRACE(command);
    try {
      if (command == 0) secretGet(name);
      if (command == 1) secretSet(name, "w");
      if (command == 2) secretDelete(name);
      ADD_FAILURE() << "expected the ambiguity failure";
    } catch (const SecretError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
      // The keyring's object paths follow the prefix. They cannot be known in advance, so the test
      // only requires that some text is there.
      EXPECT_GT(text.size(), prefix.size());
    }
  }
  EXPECT_EQ(keyring.count(name), 2u);  // nothing was changed
}

TEST_F(SecretCommandsTest, StoredBytesThatAreNotUtf8CannotBeRead) {
  const std::string name = fresh("binary");
  // Written straight to the keyring, as another program might do, so that secretGet meets bytes
  // that are not text.
  keyring.create({{"service", kService}, {"username", name}, {"target", "default"}},
                 std::string("ok\xff\xfe", 4));
  expectFailure([&] { secretGet(name); }, "Data is not UTF-8 encoded");

  const std::string nul = fresh("nul");
  // The explicit length 3 keeps the bytes after the NUL. On reading, isUtf8 checks "a" and "b" as
  // separate pieces, because GLib's validator refuses a NUL.
  secretSet(nul, std::string("a\0b", 3));  // NUL is valid UTF-8
  EXPECT_EQ(secretGet(nul), std::string("a\0b", 3));
}

// The service sessions open on the bus right now (children of its session folder).
std::size_t openServiceSessions() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets/session",
      "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  // A failed call counts as 0 sessions, which the caller's check for at least one turns into a
  // test failure.
  if (reply == nullptr) return 0;
  const gchar* xml = nullptr;
  // "&s" borrows the text from `reply`, so the reply must stay alive until the counting is done.
  g_variant_get(reply, "(&s)", &xml);
  std::size_t count = 0;
  for (auto at = std::string_view(xml).find("<node name="); at != std::string_view::npos;
       at = std::string_view(xml).find("<node name=", at + 1)) {
    ++count;
  }
  g_variant_unref(reply);
  return count;
}

TEST_F(SecretCommandsTest, EachCallClosesItsServiceSession) {
  const std::string name = fresh("stateless");
  // Gives the fixture's own proxy a session that stays open through the test, so the count has a
  // known session to find.
  ASSERT_TRUE(secret_service_ensure_session_sync(keyring.service, nullptr, nullptr));
  const std::size_t before = openServiceSessions();
  ASSERT_GE(before, 1u);  // the test's own, so the count is known to see sessions
  secretSet(name, "v");
  EXPECT_EQ(secretGet(name), "v");
  secretDelete(name);
  EXPECT_EQ(secretGet(name), std::nullopt);
  // Four calls ran in between, and each Session destructor waits for its Close call, so the count
  // can be compared at once without polling.
  EXPECT_EQ(openServiceSessions(), before);
}

// --- kestrel-core: the same commands over its JSON lines, and without a provider.

// Runs kestrel-core with `input` lines (stdin then closed) and answers its
// replies by id. `env` entries replace variables of the same name.
std::map<int, json> runCore(const std::vector<json>& input,
                            const std::map<std::string, std::string>& env = {}) {
  testing::CoreProcess::Options options;
  options.env = env;
  testing::CoreProcess core(options);
  // All the requests are written before any reply is read, and closing the input then tells
  // kestrel-core that no more will come.
  for (const auto& message : input) core.send(message);
  core.closeInput();
  std::map<int, json> replies;
  // Up to the end of its output: it quits once it has answered everything.
  for (json line = core.next(std::chrono::seconds(60)); !line.is_null();
       line = core.next(std::chrono::seconds(60))) {
    // Lines without an integer id are skipped. A reply that never came shows up in the tests as
    // null, because indexing the map adds an empty json value.
    if (line.contains("id") && line["id"].is_number_integer()) replies[line["id"]] = line;
  }
  return replies;
}

TEST_F(SecretCommandsTest, KestrelCoreSetThenGetOverJsonLines) {
  const std::string name = fresh("core-roundtrip");
  auto replies = runCore({
      {{"id", 1}, {"cmd", "secret_set"}, {"args", {{"name", name}, {"value", "round ✓"}}}},
      {{"id", 2}, {"cmd", "secret_get"}, {"args", {{"name", name}}}},
      {{"id", 3}, {"cmd", "secret_get"}, {"args", {{"name", name + "-none"}}}},
      {{"id", 4}, {"cmd", "secret_get"}, {"args", {{"nom", name}}}},
  });
  EXPECT_EQ(replies[1], json({{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(replies[2], json({{"id", 2}, {"ok", "round ✓"}}));
  // A name with nothing stored answers "ok" with null, the same reply a successful set gives. Only
  // the misspelt argument key in request 4 is an error.
  EXPECT_EQ(replies[3], json({{"id", 3}, {"ok", nullptr}}));
  EXPECT_EQ(
      replies[4],
      json({{"id", 4}, {"error", "Missing or invalid argument \"name\": expected a string"}}));
  // Reads in this process what kestrel-core wrote in its own, so both must use the same attributes
  // and the same keyring.
  EXPECT_EQ(secretGet(name), "round ✓");
}

// A session bus of its own that no Secret Service provider lives on (the
// standard session configuration would start gnome-keyring on demand).
class BareBus {
 public:
  // Starts a private dbus-daemon and waits for the address it prints. The configuration names no
  // service directories, so the bus has nothing to start when a client asks for the Secret
  // Service.
  BareBus() {
    const std::string config = dir_.str() + "/bus.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" << dir_.str()
                          << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    int out[2];
    // Both pipe ends close when the child runs dbus-daemon. The copy that dup2 puts on standard
    // output does not carry the flag and stays open for the address.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = "dbus-daemon";
    std::string configArg = "--config-file=" + config;
    std::string nofork = "--nofork";
    std::string print = "--print-address=1";
    // posix_spawnp takes pointers to non-const characters, so the arguments are kept in named
    // strings that outlive the call.
    char* argv[] = {program.data(), configArg.data(), nofork.data(), print.data(), nullptr};
    const int rc = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start dbus-daemon");
    char chunk[512];
    pollfd fd{out[0], POLLIN, 0};
    // The address may arrive in pieces and ends with a newline. The loop gives up after 10 seconds
    // without data, or at end of output if the daemon exits, which read can report because the
    // parent has closed its own write end. The address may then be empty, which the test checks
    // for.
    while (address_.find('\n') == std::string::npos && ::poll(&fd, 1, 10000) > 0) {
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      address_.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (auto end = address_.find('\n'); end != std::string::npos) address_.resize(end);
  }
  ~BareBus() {
    // The initial -1 must not reach kill, where it means every process the caller may signal.
    // Waiting for the exit also means `dir_`, which holds the socket, is destroyed only after the
    // daemon has gone.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  BareBus(const BareBus&) = delete;
  BareBus& operator=(const BareBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  testing::TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

TEST(SecretCommandsWithoutProvider, FailWithThePlatformFailure) {
  BareBus bus;
  ASSERT_FALSE(bus.address().empty());
  const std::string expected =
      "Platform secure storage failure: No DBus session or Secret Service provider found";
  // The first bus is running but has no provider, and the second address has no socket behind it.
  // They fail in different ways, and isMissingProvider maps both to the same text.
  const std::vector<std::string> buses = {bus.address(), "unix:path=/nonexistent/kestrel-bus"};
  for (const auto& address : buses) {
    SCOPED_TRACE(address);
    // The commands run in kestrel-core because GLib shares one session bus connection within a
    // process. A new process can be given another bus address through its environment.
    auto replies = runCore(
        {
            {{"id", 1}, {"cmd", "secret_get"}, {"args", {{"name", "kestrel.session"}}}},
            {{"id", 2}, {"cmd", "secret_set"}, {"args", {{"name", "kestrel.x"}, {"value", "v"}}}},
            {{"id", 3}, {"cmd", "secret_delete"}, {"args", {{"name", "kestrel.x"}}}},
            // Tests that need no service still answer as before.
            {{"id", 4}, {"cmd", "secret_get"}, {"args", {{"name", "session"}}}},
        },
        {{"DBUS_SESSION_BUS_ADDRESS", address}});
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(replies[id], json({{"id", id}, {"error", expected}}));
    // The name is checked before a service session is opened, so this error does not depend on the
    // bus.
    EXPECT_EQ(replies[4], json({{"id", 4}, {"error", "invalid secret name"}}));
  }
}

// Locking the keyring cannot be undone here without the desktop's prompt, so
// this suite runs in a session of its own. No one can answer the prompt in a
// test, so the prompter is pointed at a display that does not exist: it cannot
// show itself and the prompt ends dismissed, as if the user had closed it.
class LockedKeyring : public SecretCommandsTest {
 protected:
  // Changes the environment that the bus gives to the services it starts later, so it must run
  // before the first unlock prompt. The running test process keeps its own DISPLAY.
  void SetUp() override {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr);
    GVariantBuilder env;
    g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&env, "{ss}", "DISPLAY", ":9999");
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "UpdateActivationEnvironment", g_variant_new("(a{ss})", &env), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(result, nullptr) << (error ? error->message : "");
    g_variant_unref(result);
    g_object_unref(bus);
  }
  void TearDown() override {}  // the items stay behind in a locked keyring

  void lockDefaultCollection() {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        keyring.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    // A one-element list on the stack, so there is no list to free. Only the collection's
    // reference is released below.
    GList objects{collection, nullptr, nullptr};
    secret_service_lock_sync(keyring.service, &objects, nullptr, nullptr, &error);
    // The message is read only when the check fails, and `error` is not null then.
    ASSERT_EQ(error, nullptr) << error->message;
    g_object_unref(collection);
  }
};

TEST_F(LockedKeyring, DismissedUnlockPromptFailsTheCall) {
  const std::string name = fresh("locked");
  // The item must be stored before the lock, since creating it afterwards would already need the
  // prompt.
  secretSet(name, "v");
  lockDefaultCollection();
  const std::string dismissed =
      "Couldn't access platform secure storage: Secret Service: unlock prompt was dismissed";
  // The search also returns locked items, so each command finds this one and then asks to unlock
  // it. The dismissed prompt unlocks 0 objects, which becomes this error. For the new name below,
  // the search finds nothing and create asks to unlock the collection instead.
  expectFailure([&] { secretGet(name); }, dismissed);
  expectFailure([&] { secretSet(name, "w"); }, dismissed);
  expectFailure([&] { secretDelete(name); }, dismissed);
  // Creating a new item needs the locked default collection too.
  expectFailure([&] { secretSet(fresh("locked-new"), "w"); }, dismissed);
}

}  // namespace
}  // namespace kestrel::host
