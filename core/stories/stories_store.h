// The "stories" store: Study Proof, the photos students post of what they
// are studying, seen by everyone for 24 hours once the server has reviewed
// them. Everything lives on the server; the store keeps the feed in memory
// for the signed-in student, batches the "seen" marks into one request, sends
// reactions, reports, blocks and deletions, uploads a new photo (the page
// prepares its bytes and hands them over) and says which story or dialog is
// open, so the overlay host can keep the viewer and the composer above every
// screen.
//
// Snapshot (see storiesClient.ts for the page's typed view):
//   groups           the feed's groups, as the server sends them
//   reactions        the emoji offered
//   loading, loaded  feed download running / done at least once
//   error            null, "offline", or the failure's text
//   viewer           null or {groupIndex, storyIndex}
//   composerOpen, composerPrefill
//   uploadPercent    null, or the uploaded share of a photo being posted
//   hasPending       the student's own group holds a story under review
//   unseenCount      other students' groups with a story not seen yet
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/single_flight.h"
#include "core/runtime/validity.h"

namespace kestrel::runtime {
class CommandTable;
class StateNotifier;
class Timers;
}  // namespace kestrel::runtime
namespace kestrel::net {
class ApiClient;
}

namespace kestrel::stories {

using json = nlohmann::json;

inline constexpr std::chrono::milliseconds kSeenFlushDelay{1500};
inline constexpr std::chrono::milliseconds kRefetchAfterPublish{4000};
inline constexpr std::chrono::milliseconds kUploadTimeout{120000};

// What the page hands over to post: the prepared photo and the text around it.
struct NewStory {
  std::string image;  // the photo's bytes
  std::string filename;
  std::string caption;
  std::string subject;
  json stats = json::object();  // score, questions, accuracy, streak; null ones left out
};

struct StoriesDeps {
  boost::asio::any_io_executor executor;
  runtime::StateNotifier& state;
  runtime::Timers& timers;
  net::ApiClient& api;
};

class StoriesStore {
 public:
  static constexpr const char* kTarget = "stories";

  explicit StoriesStore(StoriesDeps deps);
  StoriesStore(const StoriesStore&) = delete;
  StoriesStore& operator=(const StoriesStore&) = delete;

  // Target "stories". Ops: fetch; markSeen {id}; flushSeen; react {id, emoji};
  // report {id, reason}; blockAuthor, remove {id}; publish {image (base64),
  // filename, caption, subject, stats}; openGroup {index}; showStory
  // {groupIndex, storyIndex}; closeViewer; openComposer {prefill}; closeComposer.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  boost::asio::awaitable<void> fetch();
  void markSeen(const std::string& id);
  boost::asio::awaitable<void> flushSeen();
  // Answers the student's reaction after the toggle (null when withdrawn).
  boost::asio::awaitable<json> react(std::string id, std::string emoji);
  boost::asio::awaitable<void> report(std::string id, std::string reason);
  boost::asio::awaitable<void> blockAuthor(std::string id);
  boost::asio::awaitable<void> remove(std::string id);
  boost::asio::awaitable<json> publish(NewStory story);

  void openGroup(std::size_t index);
  void showStory(std::size_t groupIndex, std::size_t storyIndex);
  boost::asio::awaitable<void> closeViewer();
  void openComposer(json prefill);
  void closeComposer();

  // Sign-out: the feed, the open dialogs and the unsent view marks go.
  void reset();

 private:
  json* findStory(const std::string& id);
  int myGroupIndex() const;
  void takeOut(const std::function<bool(const json& group, const json& story)>& doomed);
  void recomputeUnseen();
  void keepViewerInRange();
  void refetchLater();
  void changed();

  StoriesDeps deps_;
  json groups_ = json::array();
  json reactions_;
  bool loading_ = false;
  bool loaded_ = false;
  json error_ = nullptr;
  json viewer_ = nullptr;
  bool composerOpen_ = false;
  json composerPrefill_ = nullptr;
  json uploadPercent_ = nullptr;
  std::set<std::string> pendingViews_;
  runtime::SingleFlight<void> feed_;
  // The scheduled flush: replaced (not cancelled) by each new mark.
  runtime::Validity flushWait_;
  runtime::Validity validity_;
};

}  // namespace kestrel::stories
