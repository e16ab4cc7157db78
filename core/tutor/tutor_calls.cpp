#include "core/tutor/tutor_calls.h"

#include <cctype>
#include <stdexcept>

#include "core/net/api_client.h"
#include "core/net/base_url.h"
#include "core/runtime/args.h"
#include "core/runtime/command_table.h"

namespace kestrel::tutor {

namespace {

// A reply without the field the page needs is the server's fault, not a thread
// or message of its own: say so instead of handing the page a null.
json field(const json& reply, const char* name) {
  if (!reply.is_object() || !reply.contains(name) || !reply[name].is_object()) {
    throw std::runtime_error("Something went wrong. Please try again.");
  }
  return reply[name];
}

}  // namespace

void TutorCalls::registerOperations(runtime::CommandTable& table) {
  table.target(kTarget)
      .op("openThread",
          [this](const json& args) {
            return openThread(runtime::requireString(args, "questionId"));
          })
      .op("sendMessage", [this](const json& args) {
        return sendMessage(runtime::requireString(args, "threadId"),
                           runtime::requireString(args, "content"));
      });
}

boost::asio::awaitable<json> TutorCalls::openThread(std::string questionId) {
  json body{{"question_id", std::move(questionId)}};
  const json reply = co_await api_.apiPost("/ai/threads", std::move(body));
  co_return field(reply, "thread");
}

boost::asio::awaitable<json> TutorCalls::sendMessage(std::string threadId, std::string content) {
  if (threadId.empty() || threadId == "." || threadId == "..") {
    throw std::invalid_argument("Argument \"threadId\" is not a thread id");
  }
  net::RequestOptions options;
  options.timeout = messageTimeout_;
  json body{{"content", std::move(content)}};
  const json reply = co_await api_.apiPost(
      "/ai/threads/" + net::percentEncode(threadId) + "/messages", std::move(body), options);
  co_return field(reply, "message");
}

}  // namespace kestrel::tutor
