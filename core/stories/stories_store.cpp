/*
 * Keeps the story feed, the viewer's position, the composer and the upload progress in memory, and
 * sends the student's actions to the server. Commands arrive through the table filled by
 * registerOperations; the methods change the fields and call changed(), and snapshot() gives the
 * state as JSON. Because reset() may run while a server call is waiting, methods take a ticket
 * from validity_ before the wait and consult it before touching the state again. The viewer holds
 * positions, not ids, so code that replaces or shortens groups_ must call keepViewerInRange.
 */
#include "core/stories/stories_store.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/net/api_client.h"
#include "core/net/base64.h"
#include "core/net/base_url.h"
#include "core/net/multipart.h"
#include "core/runtime/args.h"
#include "core/runtime/await_built.h"
#include "core/runtime/command_table.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"

namespace kestrel::stories {

namespace asio = boost::asio;

namespace {

constexpr const char* kGone = "That proof is no longer here.";

// Built once, on first use. It applies from construction and after a reset, until a feed reply
// brings a non-empty list of its own.
const json& defaultReactions() {
  static const json offered = json::array({"🔥", "💪", "📚"});
  return offered;
}

// report() turns down any other reason before a request is made.
constexpr std::array<const char*, 7> kReasons = {"nudity", "bullying",  "violence", "self_harm",
                                                 "spam",   "not_study", "other"};
// The names a prepared photo or a drawn card goes by; nothing else reaches a part header.
constexpr std::array<const char*, 4> kFileNames = {"proof.webp", "proof.jpg", "proof.png",
                                                   "battle.png"};
// Other keys in the `stats` argument are ignored, so they never become form fields.
constexpr std::array<const char*, 4> kStatKeys = {"score", "questions", "accuracy", "streak"};

// Compares contents, not pointers, because one side of the comparison is a std::string.
template <std::size_t N>
bool oneOf(const std::array<const char*, N>& options, const std::string& value) {
  return std::any_of(options.begin(), options.end(),
                     [&](const char* option) { return value == option; });
}

// JPEG is the fallback: of the names in kFileNames only "proof.jpg" reaches it.
std::string mediaTypeOf(const std::string& filename) {
  if (filename.ends_with(".webp")) return "image/webp";
  if (filename.ends_with(".png")) return "image/png";
  return "image/jpeg";
}

// The contains check must come first, since reading a missing key of a const JSON object is
// undefined.
bool isMine(const json& group) {
  return group.is_object() && group.contains("user") &&
         runtime::flagOr(group["user"], "is_me", false);
}

// A story without the field counts as not seen.
bool isSeen(const json& story) {
  return runtime::flagOr(story, "seen", false);
}

// Returns a copy, or an empty list when the field is missing or not a list, so callers can loop
// without checks. Changes to the result do not reach groups_.
json storiesOf(const json& group) {
  const json stories = runtime::fieldOr(group, "stories");
  return stories.is_array() ? stories : json::array();
}

// For example, id "a1" with action "react" gives "/stories/a1/react", and without an action
// "/stories/a1".
std::string storyPath(const std::string& id, const char* action = nullptr) {
  std::string path = "/stories/" + net::percentEncode(id);
  if (action) path += std::string("/") + action;
  return path;
}

// "offline" for a call that got no reply, else the failure's text.
json failureText(std::exception_ptr error) {
  // Rethrown so that the handlers can tell the failure apart by type. An empty message becomes
  // "error", so the text is never blank.
  try {
    std::rethrow_exception(error);
  } catch (const runtime::ApiError& e) {
    if (e.status() == 0) return "offline";
    return e.what()[0] ? e.what() : "error";
  } catch (const std::exception& e) {
    return e.what()[0] ? e.what() : "error";
  } catch (...) {
    return "error";
  }
}

// Checks and decodes the arguments before publish() starts, so a bad one throws without touching
// the upload state.
NewStory readNewStory(const json& args) {
  runtime::requireObject(args, "arguments");
  NewStory story;
  auto image = net::decodeBase64(runtime::requireString(args, "image"));
  // Covers both text that does not decode and text that decodes to no bytes.
  if (!image || image->empty()) throw std::invalid_argument("Argument \"image\" must be base64");
  story.image = std::move(*image);
  story.filename = runtime::requireString(args, "filename");
  if (!oneOf(kFileNames, story.filename))
    throw std::invalid_argument("Argument \"filename\" must name a prepared photo");
  story.caption = runtime::optionalString(args, "caption").value_or("");
  story.subject = runtime::optionalString(args, "subject").value_or("");
  const json stats = runtime::fieldOr(args, "stats");
  if (stats.is_object()) {
    for (const char* key : kStatKeys) {
      // A stat without a value is left out, not sent as 0.
      if (auto value = runtime::integerField(stats, key)) story.stats[key] = *value;
    }
  }
  return story;
}

}  // namespace

// feed_ takes its executor from deps_, since `deps` has been moved from by then; deps_ therefore
// has to be initialized first.
StoriesStore::StoriesStore(StoriesDeps deps)
    : deps_(std::move(deps)), reactions_(defaultReactions()), feed_(deps_.executor) {}

void StoriesStore::registerOperations(runtime::CommandTable& table) {
  // Captured by value below, because the handlers outlive this function. They also hold `this`, so
  // the store must live as long as the table may call them.
  auto id = [](const json& args) { return runtime::requireString(args, "id"); };
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("fetch", [this] { return fetch(); })
      .op("markSeen", [this, id](const json& args) { markSeen(id(args)); })
      .op("flushSeen", [this] { return flushSeen(); })
      .op("react",
          [this, id](const json& args) {
            // A missing emoji becomes "", which react() takes as removing the reaction.
            return react(id(args), runtime::optionalString(args, "emoji").value_or(""));
          })
      .op("report",
          [this, id](const json& args) {
            return report(id(args), runtime::requireString(args, "reason"));
          })
      .op("blockAuthor", [this, id](const json& args) { return blockAuthor(id(args)); })
      .op("remove", [this, id](const json& args) { return remove(id(args)); })
      .op("publish", [this](const json& args) { return publish(readNewStory(args)); })
      .op("openGroup",
          [this](const json& args) {
            // A negative index is raised to 0 first: cast directly, -1 would turn into a huge
            // unsigned number.
            openGroup(
                static_cast<std::size_t>(std::max(0LL, runtime::requireInteger(args, "index"))));
          })
      .op("showStory",
          [this](const json& args) {
            showStory(static_cast<std::size_t>(
                          std::max(0LL, runtime::requireInteger(args, "groupIndex"))),
                      static_cast<std::size_t>(
                          std::max(0LL, runtime::requireInteger(args, "storyIndex"))));
          })
      .op("closeViewer", [this] { return closeViewer(); })
      .op("openComposer",
          [this](const json& args) { openComposer(runtime::fieldOr(args, "prefill")); })
      .op("closeComposer", [this] { closeComposer(); });
}

json StoriesStore::snapshot() const {
  // Pending stories are looked for only in the student's own group, and unseen ones counted only
  // in the others. The count is of groups: two groups with three new stories each give 2. Without
  // a group of one's own this is -1, which matches no index.
  const int mine = myGroupIndex();
  bool hasPending = false;
  int unseen = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (static_cast<int>(g) == mine) {
      for (const auto& story : storiesOf(groups_[g]))
        hasPending = hasPending || runtime::textOr(story, "status") == "pending";
    } else if (runtime::flagOr(groups_[g], "has_unseen", false)) {
      ++unseen;
    }
  }
  return {{"groups", groups_},
          {"reactions", reactions_},
          {"loading", loading_},
          {"loaded", loaded_},
          {"error", error_},
          {"viewer", viewer_},
          {"composerOpen", composerOpen_},
          {"composerPrefill", composerPrefill_},
          {"uploadPercent", uploadPercent_},
          {"hasPending", hasPending},
          {"unseenCount", unseen}};
}

void StoriesStore::changed() {
  deps_.state.changed(kTarget);
}

int StoriesStore::myGroupIndex() const {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (isMine(groups_[g])) return static_cast<int>(g);
  return -1;
}

// The pointer leads into groups_ and is good only until groups_ changes, so it must not be kept
// across a co_await. The contains check also keeps the lookup from adding an empty "stories" key,
// as operator[] does on a non-const object.
json* StoriesStore::findStory(const std::string& id) {
  for (auto& group : groups_) {
    if (!group.is_object() || !group.contains("stories") || !group["stories"].is_array()) continue;
    for (auto& story : group["stories"])
      if (runtime::textOr(story, "id") == id) return &story;
  }
  return nullptr;
}

asio::awaitable<void> StoriesStore::fetch() {
  auto load = [this]() -> asio::awaitable<void> {
    const runtime::Ticket ticket = validity_.ticket();
    loading_ = true;
    changed();
    try {
      const json reply = co_await deps_.api.apiGet("/stories");
      // After a reset the state no longer belongs to this call. Even loading_ is left alone, since
      // reset() has already cleared it.
      if (!ticket.valid()) co_return;
      const json groups = runtime::fieldOr(reply, "groups");
      groups_ = groups.is_array() ? groups : json::array();
      const json offered = runtime::fieldOr(reply, "reactions");
      // A missing or empty list keeps the reactions already held, so there is always something to
      // offer.
      if (offered.is_array() && !offered.empty()) reactions_ = offered;
      loaded_ = true;
      error_ = nullptr;
      // The new feed may be shorter than the one the viewer was opened on.
      keepViewerInRange();
    } catch (...) {
      if (!ticket.valid()) co_return;
      // The old groups stay: the ring keeps showing what it had.
      error_ = failureText(std::current_exception());
    }
    // Reached after success and failure alike, so a failed load does not leave the feed marked as
    // loading.
    loading_ = false;
    changed();
  };
  runtime::Ticket owner = validity_.ticket();
  try {
    co_await runtime::awaitBuilt([&] { return feed_.run(std::move(load), std::move(owner)); });
  } catch (const runtime::Superseded&) {
    // Signed out while it ran: nothing to report to a student who left.
  }
}

void StoriesStore::markSeen(const std::string& id) {
  json* story = findStory(id);
  // Nothing is recorded for an unknown id, a story already seen, or one that carries a status such
  // as "pending".
  if (!story || isSeen(*story) || !runtime::fieldOr(*story, "status").is_null()) return;
  (*story)["seen"] = true;
  // The story is marked at once, but its group's has_unseen is worked out again only in
  // flushSeen().
  pendingViews_.insert(id);
  changed();
  // Each mark restarts the wait, so a quick run through a group is one request.
  flushWait_.invalidate();
  // The ticket is taken after the invalidation above, so only the newest wait still holds a valid
  // one. Three marks in quick succession start three waits: the first two wake and do nothing, the
  // third sends all three ids.
  asio::co_spawn(
      deps_.executor,
      [this, ticket = flushWait_.ticket()]() -> asio::awaitable<void> {
        co_await deps_.timers.sleep(kSeenFlushDelay);
        if (ticket.valid()) co_await flushSeen();
      },
      asio::detached);
}

asio::awaitable<void> StoriesStore::flushSeen() {
  // Cancels a wait still running, since its views go out with this call.
  flushWait_.invalidate();
  if (pendingViews_.empty()) co_return;
  json ids = json::array();
  for (const auto& id : pendingViews_) ids.push_back(id);
  // Emptied before the request, so marks made while it runs gather for the next flush and are not
  // wiped when this one ends.
  pendingViews_.clear();
  const runtime::Ticket ticket = validity_.ticket();
  try {
    json body{{"ids", std::move(ids)}};
    co_await deps_.api.apiPost("/stories/views", std::move(body));
  } catch (const std::exception& e) {
    // A view that did not reach the server is not worth a retry.
    runtime::logLine("stories", std::string("view marks dropped: ") + e.what());
  }
  if (!ticket.valid()) co_return;
  // Also runs when the request failed: the stories are seen on this device either way.
  recomputeUnseen();
  changed();
}

// A group has something unseen when at least one of its stories is not seen; the student's own
// group never does.
void StoriesStore::recomputeUnseen() {
  for (auto& group : groups_) {
    if (!group.is_object()) continue;
    bool unseen = false;
    if (!isMine(group)) {
      for (const auto& story : storiesOf(group)) unseen = unseen || !isSeen(story);
    }
    group["has_unseen"] = unseen;
  }
}

// Shows the new reaction at once and puts the old one back if the server call fails. The strings
// are taken by value so that they live in the coroutine across the wait.
asio::awaitable<json> StoriesStore::react(std::string id, std::string emoji) {
  json* story = findStory(id);
  if (!story) throw runtime::ApiError(404, kGone);
  // Kept for the undo, and it decides the toggle: with "🔥" set, "🔥" or "" gives null, while "💪"
  // replaces it.
  const json before = runtime::fieldOr(*story, "my_reaction");
  // The same emoji again takes the reaction back.
  const json next = (before.is_string() && before.get<std::string>() == emoji) || emoji.empty()
                        ? json(nullptr)
                        : json(emoji);
  (*story)["my_reaction"] = next;
  changed();
  const runtime::Ticket ticket = validity_.ticket();
  try {
    json body{{"emoji", next}};
    const std::string path = storyPath(id, "react");
    co_await deps_.api.apiPost(path, std::move(body));
  } catch (...) {
    if (ticket.valid()) {
      // Found again: the feed may have been replaced while the call ran.
      if (json* again = findStory(id)) (*again)["my_reaction"] = before;
      changed();
    }
    // Passed on after the undo, so the caller still learns that the reaction was not saved.
    throw;
  }
  co_return next;
}

asio::awaitable<void> StoriesStore::report(std::string id, std::string reason) {
  if (!oneOf(kReasons, reason)) throw std::invalid_argument("Argument \"reason\" is not a reason");
  const runtime::Ticket ticket = validity_.ticket();
  json body{{"reason", reason}};
  const std::string path = storyPath(id, "report");
  co_await deps_.api.apiPost(path, std::move(body));
  // The story leaves the feed only after the server has accepted the report.
  ticket.check();
  takeOut([&](const json&, const json& story) { return runtime::textOr(story, "id") == id; });
}

// The request names a story, not its author, so the groups to drop are found through the same
// story id.
asio::awaitable<void> StoriesStore::blockAuthor(std::string id) {
  const runtime::Ticket ticket = validity_.ticket();
  const std::string path = storyPath(id, "block");
  co_await deps_.api.apiPost(path);
  ticket.check();
  // The author's whole group goes: every group that holds this story.
  takeOut([&](const json& group, const json&) {
    for (const auto& story : storiesOf(group))
      if (runtime::textOr(story, "id") == id) return true;
    return false;
  });
}

asio::awaitable<void> StoriesStore::remove(std::string id) {
  const runtime::Ticket ticket = validity_.ticket();
  const std::string path = storyPath(id);
  co_await deps_.api.apiDelete(path);
  ticket.check();
  takeOut([&](const json&, const json& story) { return runtime::textOr(story, "id") == id; });
}

// Rebuilds the feed without the stories `doomed` picks. The predicate gets the group as well, so
// it can judge a story by its neighbours, as blockAuthor() does.
void StoriesStore::takeOut(const std::function<bool(const json&, const json&)>& doomed) {
  json kept = json::array();
  for (auto& group : groups_) {
    // The loop moves stories out of the copy storiesOf() returns. The group itself stays whole
    // until the loop ends, which a predicate that searches the group relies on.
    json stories = json::array();
    for (auto& story : storiesOf(group))
      if (!doomed(group, story)) stories.push_back(std::move(story));
    // A group left without stories is dropped, so none stays in the feed with nothing to open.
    if (stories.empty()) continue;
    group["stories"] = std::move(stories);
    kept.push_back(std::move(group));
  }
  groups_ = std::move(kept);
  keepViewerInRange();
  changed();
}

asio::awaitable<json> StoriesStore::publish(NewStory story) {
  std::vector<net::FormPart> parts;
  // The image is moved, as it can be large and is not needed again; the filename is copied because
  // the media type is read from it too.
  parts.push_back({"image", std::move(story.image), story.filename, mediaTypeOf(story.filename)});
  if (!story.caption.empty()) parts.push_back({"caption", story.caption, std::nullopt, ""});
  if (!story.subject.empty()) parts.push_back({"subject", story.subject, std::nullopt, ""});
  // A score of 320 becomes a part named "stats[score]" with the text "320".
  for (const auto& [key, value] : story.stats.items())
    parts.push_back({"stats[" + key + "]", value.dump(), std::nullopt, ""});

  const runtime::Ticket ticket = validity_.ticket();
  // A number means an upload is running, and null means there is none.
  uploadPercent_ = 0;
  changed();
  net::RequestOptions options;
  options.timeout = kUploadTimeout;
  // Holds its own ticket, so progress that arrives after a reset does not bring the percentage
  // back.
  net::UploadProgress progress = [this, ticket](int percent) {
    if (!ticket.valid()) return;
    uploadPercent_ = percent;
    changed();
  };
  json reply;
  try {
    reply =
        co_await deps_.api.apiUpload("/stories", std::move(parts), std::move(progress), options);
  } catch (...) {
    if (ticket.valid()) {
      uploadPercent_ = nullptr;
      changed();
    }
    throw;
  }
  ticket.check();
  uploadPercent_ = nullptr;
  json posted = runtime::fieldOr(reply, "story");
  // The percentage is already cleared, so that is announced before the throw; otherwise the upload
  // would still appear to be running.
  if (!posted.is_object()) {
    changed();
    throw std::runtime_error("Upload failed. Try again.");
  }
  // Looked up only now, because a fetch may have replaced the groups while the upload ran.
  const int mine = myGroupIndex();
  if (mine >= 0) {
    groups_[static_cast<std::size_t>(mine)]["stories"].push_back(posted);
  } else {
    // A first story has no group to join, so one is made in the shape the other methods read.
    // is_me is what lets myGroupIndex() find it for the next story.
    json group{{"user", {{"key", "me"}, {"name", "You"}, {"initials", ""}, {"is_me", true}}},
               {"stories", json::array({posted})},
               {"has_unseen", false},
               {"latest_at", runtime::fieldOr(posted, "created_at")}};
    groups_.insert(groups_.begin(), std::move(group));
    // The viewer's group moved one down with the new group in front.
    if (viewer_.is_object()) viewer_["groupIndex"] = viewer_["groupIndex"].get<int>() + 1;
  }
  changed();
  refetchLater();
  co_return posted;
}

// Fetches the feed again after a delay, unless a reset comes first. It runs detached, so publish()
// returns without waiting for it.
void StoriesStore::refetchLater() {
  asio::co_spawn(
      deps_.executor,
      [this, ticket = validity_.ticket()]() -> asio::awaitable<void> {
        co_await deps_.timers.sleep(kRefetchAfterPublish);
        if (ticket.valid()) co_await fetch();
      },
      asio::detached);
}

void StoriesStore::openGroup(std::size_t index) {
  if (index >= groups_.size()) throw std::invalid_argument("Argument \"index\" is past the groups");
  const json stories = storiesOf(groups_[index]);
  // An empty group leaves everything as it was, whereas an index past the end throws.
  if (stories.empty()) return;
  // Stays 0 for the student's own group and when everything is seen. With the first two stories
  // seen and the third not, it becomes 2.
  std::size_t at = 0;
  // Another author's group opens at the first story not seen yet.
  if (!isMine(groups_[index])) {
    for (std::size_t s = 0; s < stories.size(); ++s) {
      if (!isSeen(stories[s])) {
        at = s;
        break;
      }
    }
  }
  // The viewer takes the composer's place here, as openComposer() clears the viewer.
  composerOpen_ = false;
  composerPrefill_ = nullptr;
  viewer_ = {{"groupIndex", index}, {"storyIndex", at}};
  changed();
}

void StoriesStore::showStory(std::size_t groupIndex, std::size_t storyIndex) {
  // The group index is tested first, so groups_ is never read past its end.
  if (groupIndex >= groups_.size() || storyIndex >= storiesOf(groups_[groupIndex]).size())
    throw std::invalid_argument("No story at that position");
  viewer_ = {{"groupIndex", groupIndex}, {"storyIndex", storyIndex}};
  changed();
}

// Closes the viewer when its position no longer names a story; a position still within range is
// left as it is.
void StoriesStore::keepViewerInRange() {
  if (!viewer_.is_object()) return;
  const auto g = viewer_["groupIndex"].get<std::size_t>();
  const auto s = viewer_["storyIndex"].get<std::size_t>();
  if (g >= groups_.size() || s >= storiesOf(groups_[g]).size()) viewer_ = nullptr;
}

// Sends the gathered views now instead of waiting out the delay. The viewer is cleared before the
// request, so it closes even on a slow connection.
asio::awaitable<void> StoriesStore::closeViewer() {
  viewer_ = nullptr;
  changed();
  co_await flushSeen();
}

void StoriesStore::openComposer(json prefill) {
  viewer_ = nullptr;
  composerOpen_ = true;
  // Anything but an object counts as no prefill.
  composerPrefill_ = prefill.is_object() ? std::move(prefill) : json(nullptr);
  changed();
}

void StoriesStore::closeComposer() {
  composerOpen_ = false;
  composerPrefill_ = nullptr;
  changed();
}

void StoriesStore::reset() {
  // Done first, so calls still waiting on the server find their tickets invalid and leave the
  // cleared state alone. The delayed flush holds a ticket of flushWait_ instead, so that one is
  // invalidated separately.
  validity_.invalidate();
  flushWait_.invalidate();
  // Views not sent yet are dropped; left here, they would go out with the first flush after the
  // reset.
  pendingViews_.clear();
  groups_ = json::array();
  reactions_ = defaultReactions();
  loading_ = false;
  loaded_ = false;
  error_ = nullptr;
  viewer_ = nullptr;
  composerOpen_ = false;
  composerPrefill_ = nullptr;
  uploadPercent_ = nullptr;
  changed();
}

}  // namespace kestrel::stories
