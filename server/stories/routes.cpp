// Stories ("proof" in the app): students share a photo of their results;
// others view, react, report or block. New photos wait for review before
// anyone else sees them.
#include <charconv>
#include <fstream>

#include "account/student_route.h"
#include "bank/bank.h"
#include "common/crypto.h"
#include "common/http_json.h"
#include "common/text.h"
#include "routes.h"
#include "stories/store.h"

namespace devserver {
namespace {

using httplib::Request;
using httplib::Response;
namespace fs = std::filesystem;

constexpr size_t kMaxStatsValue = 1000000;

fs::path photoDir(const Context& ctx) {
  return stories::photoDir(ctx.config.dataDir);
}

std::string storyIdOf(const Request& req) {
  std::string id = req.matches[1];
  // Ids are "st_" and base64url; anything else cannot name a story.
  if (id.size() < 4 || id.size() > 64 || id.rfind("st_", 0) != 0 ||
      !std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
      }))
    throw HttpError(404, "That proof is no longer here.");
  return id;
}

// Someone else's story that this student may act on; 404 when it is gone or
// hidden from them, 403 when it is their own.
stories::StoryRef othersStory(SQLite::Database& db, const std::string& id, const std::string& user,
                              int64_t now, const char* own_message) {
  auto s = stories::findStory(db, id, now);
  if (!s) throw HttpError(404, "That proof is no longer here.");
  if (s->userId == user) throw HttpError(403, own_message);
  if (!stories::visibleTo(db, *s, user)) throw HttpError(404, "That proof is no longer here.");
  return *s;
}

std::optional<std::string> formText(const Request& req, const char* key) {
  if (!req.has_file(key)) return std::nullopt;
  auto part = req.get_file_value(key);
  if (!part.filename.empty())
    throw HttpError(400, std::string("`") + key + "` must be text, not a file.");
  return part.content;
}

json parseStats(const Request& req) {
  json stats = json::object();
  static const std::map<std::string, int64_t> kLimits = {
      {"score", 400}, {"questions", kMaxStatsValue}, {"accuracy", 100}, {"streak", 100000}};
  for (const auto& [name, part] : req.files) {
    if (name.rfind("stats[", 0) != 0) continue;
    std::string key = name.size() > 7 && name.back() == ']' ? name.substr(6, name.size() - 7) : "";
    auto limit = kLimits.find(key);
    if (limit == kLimits.end())
      throw HttpError(400, "The stats may hold score, questions, accuracy and streak.");
    int64_t v = -1;
    const std::string& text = part.content;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > limit->second)
      throw HttpError(400, "`stats[" + key + "]` must be a whole number from 0 to " +
                               std::to_string(limit->second) + ".");
    stats[key] = v;
  }
  return stats;
}

void removePhotos(const Context& ctx, const std::vector<std::string>& files) {
  stories::removePhotos(ctx.config.dataDir, files);
}

// The photo is checked by its bytes, not its name, and the daily limit holds
// even for uploads racing each other.
void postStory(Context& ctx, const Request& req, Response& res, const std::string& user) {
  if (!req.is_multipart_form_data()) throw HttpError(400, "Send the photo as a multipart form.");
  if (!req.has_file("image")) throw HttpError(400, "`image` is required.");
  auto image = req.get_file_value("image");
  if (image.content.size() > stories::kMaxImageBytes)
    throw HttpError(413, "That photo is too large. Try a smaller one.");
  auto kind = stories::imageKind(image.content);
  if (!kind) throw HttpError(415, "That file is not a JPG, PNG or WebP photo.");

  stories::NewStory s;
  if (auto caption = formText(req, "caption")) {
    std::string text = trimmed(*caption);
    auto length = stories::utf8Length(text);
    if (!length) throw HttpError(400, "`caption` is not valid text.");
    if (*length > stories::kMaxCaptionChars)
      throw HttpError(400, "The caption can be at most 140 characters.");
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      throw HttpError(400, "The caption must be one line of text.");
    if (!text.empty()) s.caption = text;
  }
  if (auto subject = formText(req, "subject"); subject && !subject->empty()) {
    if (!isSubjectId(*subject)) throw HttpError(400, "`subject` is not a known subject.");
    s.subject = *subject;
  }
  s.stats = parseStats(req);

  int64_t now = ctx.clock.nowMs();
  s.id = "st_" + randomToken(15);
  s.userId = user;
  s.file = randomToken(18) + "." + *kind;
  s.createdAt = now;

  auto overDailyLimit = [&](SQLite::Database& db) {
    return stories::postedSince(db, user, now - stories::kLifetimeMs) >= stories::kMaxPerDay;
  };
  static const char* const kOverLimit = "You have shared a lot of proof today. Try again tomorrow.";
  // Checked before the photo is written so a refused one costs no disk, and
  // again under the insert's lock so uploads at the same moment cannot all pass.
  auto stale = ctx.storage.with([&](SQLite::Database& db) {
    if (overDailyLimit(db)) throw HttpError(429, kOverLimit);
    return stories::takeStaleFiles(db, now);
  });
  removePhotos(ctx, stale);

  // Written under a temporary name and renamed, so a half-written photo is never served.
  std::error_code ec;
  fs::create_directories(photoDir(ctx), ec);
  fs::path tmp = photoDir(ctx) / (s.file + ".part");
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(image.content.data(), std::streamsize(image.content.size()));
    if (!out) throw std::runtime_error("could not store a story photo");
  }
  fs::rename(tmp, photoDir(ctx) / s.file);

  json story = ctx.storage.with([&](SQLite::Database& db) -> json {
    if (overDailyLimit(db)) return nullptr;
    s.reviewAt = now + stories::reviewDelayMs(db);
    stories::insertStory(db, s);
    return stories::storyFor(db, s.id, user, now, ctx.origin);
  });
  if (story.is_null()) {
    removePhotos(ctx, {s.file});
    throw HttpError(429, kOverLimit);
  }
  sendJson(res, 200, {{"story", story}});
}

void showFeed(Context& ctx, const Request&, Response& res, const std::string& user) {
  sendJson(res, 200, ctx.storage.with([&](SQLite::Database& db) {
    return stories::feed(db, user, ctx.clock.nowMs(), ctx.origin);
  }));
}

// Views arrive in batches, as the app scrolls past stories.
void markViews(Context& ctx, const Request& req, Response& res, const std::string& user) {
  json body = parseObjectBody(req);
  std::vector<std::string> ids;
  for (const auto& id : requireArray(body, "ids", stories::kMaxViewIds)) {
    if (!id.is_string() || id.get_ref<const std::string&>().size() > 64)
      throw HttpError(400, "`ids` must be a list of story ids.");
    ids.push_back(id);
  }
  int counted = ctx.storage.with([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    int n = stories::markViewed(db, ids, user, ctx.clock.nowMs());
    tx.commit();
    return n;
  });
  sendJson(res, 200, {{"ok", true}, {"counted", counted}});
}

// A null emoji takes the student's reaction back.
void react(Context& ctx, const Request& req, Response& res, const std::string& user) {
  std::string id = storyIdOf(req);
  json body = parseObjectBody(req);
  if (!body.contains("emoji"))
    throw HttpError(400, "`emoji` is required (null takes a reaction back).");
  auto emoji = optionalString(body, "emoji", 32);
  const auto& offered = stories::offeredReactions();
  if (emoji && std::find(offered.begin(), offered.end(), *emoji) == offered.end())
    throw HttpError(400, "`emoji` is not one of the offered reactions.");
  ctx.storage.with([&](SQLite::Database& db) {
    othersStory(db, id, user, ctx.clock.nowMs(), "You can't react to your own proof.");
    stories::setReaction(db, id, user, emoji);
  });
  sendJson(res, 200, {{"ok", true}, {"my_reaction", emoji ? json(*emoji) : json()}});
}

void reportStory(Context& ctx, const Request& req, Response& res, const std::string& user) {
  std::string id = storyIdOf(req);
  json body = parseObjectBody(req);
  std::string reason = requireString(body, "reason", 32);
  if (!stories::reportReasons().count(reason))
    throw HttpError(400, "`reason` is not a known reason.");
  ctx.storage.with([&](SQLite::Database& db) {
    int64_t now = ctx.clock.nowMs();
    othersStory(db, id, user, now, "You can't report your own proof.");
    stories::report(db, id, user, reason, now);
  });
  sendJson(res, 200, {{"ok", true}});
}

// Blocks the story's author: from then on neither sees the other's stories.
void blockAuthor(Context& ctx, const Request& req, Response& res, const std::string& user) {
  std::string id = storyIdOf(req);
  optionalObjectBody(req);
  ctx.storage.with([&](SQLite::Database& db) {
    int64_t now = ctx.clock.nowMs();
    auto s = othersStory(db, id, user, now, "You can't block yourself.");
    stories::block(db, user, s.userId, now);
  });
  sendJson(res, 200, {{"ok", true}});
}

void deleteStory(Context& ctx, const Request& req, Response& res, const std::string& user) {
  std::string id = storyIdOf(req);
  auto file = ctx.storage.with([&](SQLite::Database& db) {
    auto s = stories::findStory(db, id, ctx.clock.nowMs());
    if (!s) throw HttpError(404, "That proof is no longer here.");
    if (s->userId != user) throw HttpError(403, "You can only delete your own proof.");
    return stories::markDeleted(db, id);
  });
  if (file) removePhotos(ctx, {*file});
  sendJson(res, 200, {{"ok", true}});
}

// Photos are fetched by the web view without a token; their names are long random
// tokens handed out only in the feed, and they stop being served once taken down.
void servePhoto(Context& ctx, const Request& req, Response& res) {
  std::string file = req.matches[1];
  if (!stories::isPhotoFileName(file)) throw HttpError(404, "Not found.");
  bool ok = ctx.storage.with(
      [&](SQLite::Database& db) { return stories::photoServable(db, file, ctx.clock.nowMs()); });
  std::ifstream in(photoDir(ctx) / file, std::ios::binary);
  if (!ok || !in) throw HttpError(404, "Not found.");
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  res.set_header("Cache-Control", "private, max-age=3600");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(bytes, stories::mediaType(file.substr(file.rfind('.') + 1)));
}

}  // namespace

void registerStoryRoutes(httplib::Server& server, Context& ctx) {
  ctx.storage.with([](SQLite::Database& db) { stories::ensureSchema(db); });
  server.Get(apiPath("/stories"), studentRoute(ctx, showFeed));
  server.Post(apiPath("/stories"), studentRoute(ctx, postStory));
  server.Post(apiPath("/stories/views"), studentRoute(ctx, markViews));
  server.Post(apiPath(R"(/stories/([^/]+)/react)"), studentRoute(ctx, react));
  server.Post(apiPath(R"(/stories/([^/]+)/report)"), studentRoute(ctx, reportStory));
  server.Post(apiPath(R"(/stories/([^/]+)/block)"), studentRoute(ctx, blockAuthor));
  server.Delete(apiPath(R"(/stories/([^/]+))"), studentRoute(ctx, deleteStory));
  server.Get(R"(/media/stories/([^/]+))", openRoute(ctx, servePhoto));
}

}  // namespace devserver
