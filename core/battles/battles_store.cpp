#include "core/battles/battles_store.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include <boost/asio/co_spawn.hpp>

#include "core/bank/question_codec.h"
#include "core/net/api_client.h"
#include "core/net/base_url.h"
#include "core/net/iso_time.h"
#include "core/runtime/args.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/device_kv.h"
#include "core/runtime/errors.h"
#include "core/runtime/state_notifier.h"

namespace kestrel::battles {

namespace {

constexpr const char* kNoSuchBattle = "No battle with that code.";

std::int64_t epochMs(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// A code that could never name a battle is answered as the server answers an
// unknown one, without a request: the screens have one message for both.
std::string requireCode(const json& args) {
  auto code = battleCode(runtime::requireString(args, "code"));
  if (!code) throw runtime::ApiError(404, kNoSuchBattle);
  return *code;
}

std::string codeOrThrow(const std::string& text) {
  auto code = battleCode(text);
  if (!code) throw runtime::ApiError(404, kNoSuchBattle);
  return *code;
}

// A reply without the record the screen needs is the server's fault.
json objectField(const json& reply, const char* name) {
  if (!reply.is_object() || !reply.contains(name) || !reply[name].is_object()) {
    throw std::runtime_error("Something went wrong. Please try again.");
  }
  return reply[name];
}

json listField(const json& reply, const char* name) {
  auto value = runtime::fieldOr(reply, name);
  return value.is_array() ? value : json::array();
}

}  // namespace

constexpr const char* kSavedPlayPrefix = "kestrel.battle.";

std::string savedPlayKey(const std::string& code) {
  return kSavedPlayPrefix + code;
}

std::optional<std::string> battleCode(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  std::string code;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return std::nullopt;
    code.push_back(static_cast<char>(std::toupper(byte)));
  }
  return code;
}

BattlesStore::BattlesStore(BattlesDeps deps) : deps_(std::move(deps)) {}

void BattlesStore::registerOperations(runtime::CommandTable& table) {
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("fetchList", [this] { return fetchList(); })
      .op("topics",
          [this](const json& args) { return topics(runtime::requireString(args, "subject")); })
      .op("create",
          [this](const json& args) {
            runtime::requireObject(args, "arguments");
            const json options = runtime::fieldOr(args, "options");
            if (!options.is_object()) {
              throw std::invalid_argument("Argument \"options\" must be an object");
            }
            return create(options);
          })
      .op("load", [this](const json& args) { return load(requireCode(args)); })
      .op("join", [this](const json& args) { return join(requireCode(args)); })
      .op("start", [this](const json& args) { return start(requireCode(args)); })
      .op("submit",
          [this](const json& args) {
            std::string code = requireCode(args);
            const json answers = runtime::fieldOr(args, "answers");
            if (!answers.is_object()) {
              throw std::invalid_argument("Argument \"answers\" must be an object");
            }
            return submit(std::move(code), answers);
          })
      .op("review", [this](const json& args) { return review(requireCode(args)); })
      .op("end", [this](const json& args) { return end(requireCode(args)); })
      .op("rematch", [this](const json& args) { return rematch(requireCode(args)); })
      .op("saved", [this](const json& args) { return saved(requireCode(args)); })
      .op("save",
          [this](const json& args) { save(requireCode(args), runtime::fieldOr(args, "play")); });
}

json BattlesStore::snapshot() const {
  return {{"list", list_}, {"loaded", loaded_}, {"clockOffset", offsetMs_}};
}

boost::asio::awaitable<json> BattlesStore::fetchList() {
  const auto ticket = validity_.ticket();
  const json reply = co_await deps_.api.apiGet("/battles");
  ticket.check();
  list_ = listField(reply, "battles");
  loaded_ = true;
  deps_.state.changed(kTarget);
  co_return list_;
}

boost::asio::awaitable<json> BattlesStore::topics(std::string subject) {
  auto entry = topics_[subject];
  if (!entry) {
    entry = topics_[subject] = std::make_shared<runtime::Deferred<json>>(deps_.executor);
    // Spawned, so a caller that goes away does not cut the request short for
    // the others; a failure stays in the entry until reset.
    auto request = deps_.api.apiGet("/battles/topics?subject=" + net::percentEncode(subject));
    boost::asio::co_spawn(deps_.executor, std::move(request),
                          [entry](std::exception_ptr error, json reply) {
                            if (error) {
                              entry->reject(error);
                            } else {
                              entry->resolve(listField(reply, "topics"));
                            }
                          });
  }
  co_return co_await entry->wait();
}

boost::asio::awaitable<json> BattlesStore::create(json options) {
  const json reply = co_await deps_.api.apiPost("/battles", std::move(options));
  co_return battleOf(reply);
}

boost::asio::awaitable<json> BattlesStore::load(std::string code) {
  const std::string path = "/battles/" + codeOrThrow(code);
  const json reply = co_await deps_.api.apiGet(path);
  co_return battleOf(reply);
}

boost::asio::awaitable<json> BattlesStore::join(std::string code) {
  co_return co_await postAction(code, "join");
}

boost::asio::awaitable<json> BattlesStore::start(std::string code) {
  const std::string path = "/battles/" + codeOrThrow(code) + "/start";
  const json reply = co_await deps_.api.apiPost(path);
  correctClock(runtime::fieldOr(reply, "now"));
  const auto deadline = runtime::integerField(reply, "deadline");
  if (!deadline) throw std::runtime_error("Something went wrong. Please try again.");
  json questions = bank::decodeQuestions(listField(reply, "questions"));
  co_return json{{"questions", std::move(questions)},
                 {"deadline", *deadline},
                 {"timeLimit", runtime::fieldOr(reply, "time_limit")}};
}

boost::asio::awaitable<json> BattlesStore::submit(std::string code, json answers) {
  code = codeOrThrow(code);
  net::RequestOptions options;
  options.timeout = kSubmitTimeout;
  json body{{"answers", answers}};
  const std::string path = "/battles/" + code + "/submit";
  const json reply = co_await deps_.api.apiPost(path, std::move(body), options);
  // Only now: a submit that failed keeps the answers for the next try.
  clearSaved(code);
  onSubmitted(answers);
  co_return battleOf(reply);
}

boost::asio::awaitable<json> BattlesStore::review(std::string code) {
  const std::string path = "/battles/" + codeOrThrow(code) + "/review";
  const json reply = co_await deps_.api.apiGet(path);
  json questions = bank::decodeQuestions(listField(reply, "questions"));
  const json answers = runtime::fieldOr(reply, "answers");
  co_return json{{"questions", std::move(questions)},
                 {"answers", answers.is_object() ? answers : json::object()}};
}

boost::asio::awaitable<json> BattlesStore::end(std::string code) {
  co_return co_await postAction(code, "end");
}

boost::asio::awaitable<json> BattlesStore::rematch(std::string code) {
  co_return co_await postAction(code, "rematch");
}

json BattlesStore::saved(const std::string& code) {
  const auto text = deps_.kv.read(savedPlayKey(codeOrThrow(code)));
  if (!text) return nullptr;
  json play = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  return play.is_object() ? play : json(nullptr);
}

void BattlesStore::save(const std::string& code, const json& play) {
  deps_.kv.write(savedPlayKey(codeOrThrow(code)), play.dump());
}

void BattlesStore::clearSaved(const std::string& code) {
  deps_.kv.remove(savedPlayKey(codeOrThrow(code)));
}

std::int64_t BattlesStore::deviceNow() const {
  return epochMs(deps_.clock.now());
}

std::int64_t BattlesStore::now() const {
  return deviceNow() + offsetMs_;
}

void BattlesStore::reset() {
  validity_.invalidate();
  list_ = json::array();
  loaded_ = false;
  topics_.clear();
  // Back to the first state too: the next student's first reply measures it again.
  offsetMs_ = 0;
  // Plays kept on the device are the student's answers: the next student on
  // this machine must not resume them.
  deps_.kv.removePrefixed(kSavedPlayPrefix);
  deps_.state.changed(kTarget);
}

boost::asio::awaitable<json> BattlesStore::postAction(const std::string& code,
                                                      std::string_view action) {
  const std::string path = "/battles/" + codeOrThrow(code) + "/" + std::string(action);
  const json reply = co_await deps_.api.apiPost(path);
  co_return battleOf(reply);
}

json BattlesStore::battleOf(const json& reply) {
  json battle = objectField(reply, "battle");
  correctClock(runtime::fieldOr(battle, "now"));
  return battle;
}

void BattlesStore::correctClock(const json& serverTime) {
  std::optional<std::int64_t> serverMs;
  if (serverTime.is_number_integer()) {
    serverMs = serverTime.get<std::int64_t>();
  } else if (serverTime.is_string()) {
    if (auto at = net::parseIsoTimestamp(serverTime.get<std::string>())) serverMs = epochMs(*at);
  }
  if (!serverMs) return;
  const std::int64_t offset = *serverMs - deviceNow();
  if (offset == offsetMs_) return;
  offsetMs_ = offset;
  deps_.state.changed(kTarget);
}

}  // namespace kestrel::battles
