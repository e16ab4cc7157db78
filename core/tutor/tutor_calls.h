// Module "tutor": the two server calls of the AI tutor. The conversation
// itself lives in the page; the server keeps the thread. Failures reach the
// page as the ApiError they were, so it can read the status and data.reason.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace kestrel::runtime {
class CommandTable;
}
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::tutor {

using json = nlohmann::json;

// The tutor may think for a while; a reply gets a minute.
inline constexpr std::chrono::milliseconds kMessageTimeout{60000};

class TutorCalls {
 public:
  static constexpr const char* kTarget = "tutor";

  explicit TutorCalls(net::ApiClient& api,
                      std::chrono::milliseconds messageTimeout = kMessageTimeout)
      : api_(api), messageTimeout_(messageTimeout) {}

  // Ops: openThread {questionId} -> {id, messages}; sendMessage {threadId,
  // content} -> {id, role, content}.
  void registerOperations(runtime::CommandTable& table);

  // POST "/ai/threads" {question_id}; the reply's `thread`.
  boost::asio::awaitable<json> openThread(std::string questionId);
  // POST "/ai/threads/{id}/messages" {content}, allowing the message time-out;
  // the reply's `message`. An id that could not be one path segment is refused.
  boost::asio::awaitable<json> sendMessage(std::string threadId, std::string content);

 private:
  net::ApiClient& api_;
  std::chrono::milliseconds messageTimeout_;
};

}  // namespace kestrel::tutor
