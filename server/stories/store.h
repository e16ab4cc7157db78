// The stories' tables ("proof" in the app): photos with their review, views,
// reactions, reports and blocks, and the limits that hold for them. The
// routes check the request; this file keeps the rules on who sees what.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace devserver::stories {

using json = nlohmann::json;

constexpr int64_t kLifetimeMs = 24LL * 3600 * 1000;
constexpr int64_t kDefaultReviewDelayMs = 5000;
// Below the server's request limit so an oversized photo gets its own message.
constexpr size_t kMaxImageBytes = 1900 * 1024;
constexpr size_t kMaxCaptionChars = 140;
constexpr int kMaxPerDay = 10;
// Reports from this many students take a story down for everyone.
constexpr int kReportsToRemove = 3;
constexpr size_t kMaxViewIds = 200;

const std::vector<std::string>& offeredReactions();
const std::set<std::string>& reportReasons();

void ensureSchema(SQLite::Database& db);
int64_t reviewDelayMs(SQLite::Database& db);
void setReviewDelayMs(SQLite::Database& db, int64_t ms);
// Settles the review of a story at once; false when there is no such story.
bool setVerdict(SQLite::Database& db, const std::string& id, bool approved, int64_t now);

// "jpg", "png" or "webp" from the file's first bytes, whatever its name claims.
std::optional<std::string> imageKind(std::string_view bytes);
std::string mediaType(const std::string& kind);
// Number of characters of valid UTF-8 text, or nothing when it is not valid UTF-8.
std::optional<size_t> utf8Length(std::string_view text);
// File names the server generates for photos; anything else never reaches the disk.
bool isPhotoFileName(const std::string& name);

struct NewStory {
  std::string id, userId, file;
  std::optional<std::string> caption, subject;
  json stats;  // object, possibly empty
  int64_t createdAt = 0, reviewAt = 0;
};
void insertStory(SQLite::Database& db, const NewStory& s);
int postedSince(SQLite::Database& db, const std::string& userId, int64_t since);

// A story that has not been deleted or expired.
struct StoryRef {
  std::string id, userId;
  bool live = false;  // passed review and not taken down
};
std::optional<StoryRef> findStory(SQLite::Database& db, const std::string& id, int64_t now);
// Whether `viewer` sees someone else's story: live, not reported by them, no block either way.
bool visibleTo(SQLite::Database& db, const StoryRef& s, const std::string& viewer);

json feed(SQLite::Database& db, const std::string& viewer, int64_t now, const std::string& origin);
json storyFor(SQLite::Database& db, const std::string& id, const std::string& viewer, int64_t now,
              const std::string& origin);

int markViewed(SQLite::Database& db, const std::vector<std::string>& ids, const std::string& viewer,
               int64_t now);
void setReaction(SQLite::Database& db, const std::string& id, const std::string& viewer,
                 const std::optional<std::string>& emoji);
void report(SQLite::Database& db, const std::string& id, const std::string& viewer,
            const std::string& reason, int64_t now);
void block(SQLite::Database& db, const std::string& blocker, const std::string& blocked,
           int64_t now);
// Marks the story deleted and returns its photo file name, if it had one.
std::optional<std::string> markDeleted(SQLite::Database& db, const std::string& id);
// The photo file of a story that may still be shown, or nothing.
bool photoServable(SQLite::Database& db, const std::string& file, int64_t now);
// Photo files of deleted or expired stories, forgotten so they can be removed from disk.
std::vector<std::string> takeStaleFiles(SQLite::Database& db, int64_t now);

// Everything of a student whose account goes: their stories with what others
// left on them, and their own views, reactions, reports and blocks (either way).
// Answers the photo files to remove from disk.
std::vector<std::string> forgetStudent(SQLite::Database& db, const std::string& userId);

// Where photos live under the server's data folder, and their removal (only
// names the server generated are touched).
std::filesystem::path photoDir(const std::filesystem::path& dataDir);
void removePhotos(const std::filesystem::path& dataDir, const std::vector<std::string>& files);

}  // namespace devserver::stories
