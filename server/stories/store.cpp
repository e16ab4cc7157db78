#include "stories/store.h"

#include <algorithm>
#include <map>

#include "account/people.h"
#include "common/clock.h"

namespace devserver::stories {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS stories (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  file TEXT,
  caption TEXT,
  subject TEXT,
  stats TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  review_at INTEGER NOT NULL,
  verdict TEXT,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS stories_created ON stories(created_at);
CREATE UNIQUE INDEX IF NOT EXISTS stories_file ON stories(file);
CREATE TABLE IF NOT EXISTS story_views (
  story_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  viewed_at INTEGER NOT NULL,
  PRIMARY KEY (story_id, user_id)
);
CREATE TABLE IF NOT EXISTS story_reactions (
  story_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  emoji TEXT NOT NULL,
  PRIMARY KEY (story_id, user_id)
);
CREATE TABLE IF NOT EXISTS story_reports (
  story_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (story_id, user_id)
);
CREATE TABLE IF NOT EXISTS story_blocks (
  blocker_id TEXT NOT NULL,
  blocked_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE TABLE IF NOT EXISTS story_settings (
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL
);
)sql";

std::string status(const std::optional<std::string>& verdict, int64_t reviewAt, int reports,
                   int64_t now) {
  if ((verdict && *verdict == "rejected") || reports >= kReportsToRemove) return "rejected";
  if (!verdict && now < reviewAt) return "pending";
  return "live";
}

std::set<std::string> column(SQLite::Database& db, const char* sql, const std::string& user) {
  SQLite::Statement q(db, sql);
  q.bind(1, user);
  std::set<std::string> out;
  while (q.executeStep()) out.insert(q.getColumn(0).getString());
  return out;
}

struct Row {
  std::string id, userId;
  std::optional<std::string> file, caption, subject, verdict;
  json stats;
  int64_t createdAt = 0, reviewAt = 0;
  int reports = 0;
};

constexpr const char* kRowSql =
    "SELECT s.id, s.user_id, s.file, s.caption, s.subject, s.stats, s.created_at, s.review_at, "
    "s.verdict, (SELECT COUNT(*) FROM story_reports r WHERE r.story_id = s.id) "
    "FROM stories s JOIN users u ON u.id = s.user_id "
    "WHERE s.deleted = 0 AND s.created_at > ?1 ";

std::optional<std::string> optText(const SQLite::Column& c) {
  return c.isNull() ? std::nullopt : std::optional<std::string>(c.getString());
}

Row readRow(SQLite::Statement& q) {
  Row r;
  r.id = q.getColumn(0).getString();
  r.userId = q.getColumn(1).getString();
  r.file = optText(q.getColumn(2));
  r.caption = optText(q.getColumn(3));
  r.subject = optText(q.getColumn(4));
  r.stats = json::parse(q.getColumn(5).getString(), nullptr, false);
  r.createdAt = q.getColumn(6).getInt64();
  r.reviewAt = q.getColumn(7).getInt64();
  r.verdict = optText(q.getColumn(8));
  r.reports = q.getColumn(9).getInt();
  return r;
}

json storyJson(SQLite::Database& db, const Row& r, const std::string& viewer, int64_t now,
               const std::string& origin, bool seen, const json& myReaction) {
  bool own = r.userId == viewer;
  std::string st = status(r.verdict, r.reviewAt, r.reports, now);
  json s = {{"id", r.id},
            {"created_at", isoUtc(r.createdAt)},
            {"seen", own || seen},
            {"my_reaction", myReaction}};
  if (r.file && st != "rejected") s["url"] = origin + "/media/stories/" + *r.file;
  if (r.caption) s["caption"] = *r.caption;
  if (r.subject) s["subject"] = *r.subject;
  if (r.stats.is_object() && !r.stats.empty()) s["stats"] = r.stats;
  if (own) {
    s["status"] = st;
    SQLite::Statement v(db, "SELECT COUNT(*) FROM story_views WHERE story_id = ? AND user_id <> ?");
    v.bind(1, r.id);
    v.bind(2, viewer);
    v.executeStep();
    s["views"] = v.getColumn(0).getInt();
    json counts = json::object();
    for (const auto& e : offeredReactions()) counts[e] = 0;
    SQLite::Statement c(
        db, "SELECT emoji, COUNT(*) FROM story_reactions WHERE story_id = ? GROUP BY emoji");
    c.bind(1, r.id);
    while (c.executeStep()) counts[c.getColumn(0).getString()] = c.getColumn(1).getInt();
    s["reactions"] = counts;
  }
  return s;
}

}  // namespace

const std::vector<std::string>& offeredReactions() {
  static const std::vector<std::string> kReactions = {"🔥", "💪", "📚"};
  return kReactions;
}

const std::set<std::string>& reportReasons() {
  static const std::set<std::string> kReasons = {"nudity", "bullying",  "violence", "self_harm",
                                                 "spam",   "not_study", "other"};
  return kReasons;
}

void ensureSchema(SQLite::Database& db) {
  db.exec(kSchema);
}

int64_t reviewDelayMs(SQLite::Database& db) {
  SQLite::Statement q(db, "SELECT value FROM story_settings WHERE key = 'review_delay_ms'");
  return q.executeStep() ? q.getColumn(0).getInt64() : kDefaultReviewDelayMs;
}

void setReviewDelayMs(SQLite::Database& db, int64_t ms) {
  SQLite::Statement up(
      db, "INSERT OR REPLACE INTO story_settings (key, value) VALUES ('review_delay_ms', ?)");
  up.bind(1, ms);
  up.exec();
}

bool setVerdict(SQLite::Database& db, const std::string& id, bool approved, int64_t now) {
  SQLite::Statement up(
      db, "UPDATE stories SET verdict = ?, review_at = MIN(review_at, ?) WHERE id = ?");
  up.bind(1, approved ? "approved" : "rejected");
  up.bind(2, now);
  up.bind(3, id);
  return up.exec() > 0;
}

std::optional<std::string> imageKind(std::string_view b) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  if (starts("\xFF\xD8\xFF")) return "jpg";
  if (starts("\x89PNG\r\n\x1A\n")) return "png";
  if (starts("RIFF") && starts("WEBP", 8)) return "webp";
  return std::nullopt;
}

std::string mediaType(const std::string& kind) {
  if (kind == "jpg") return "image/jpeg";
  if (kind == "png") return "image/png";
  return "image/webp";
}

std::optional<size_t> utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return std::nullopt;
    uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n;
  }
  return count;
}

bool isPhotoFileName(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot < 16 || dot > 64) return false;
  std::string ext = name.substr(dot + 1);
  if (ext != "jpg" && ext != "png" && ext != "webp") return false;
  return std::all_of(name.begin(), name.begin() + dot, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

void insertStory(SQLite::Database& db, const NewStory& s) {
  SQLite::Statement ins(db,
                        "INSERT INTO stories (id, user_id, file, caption, subject, stats, "
                        "created_at, review_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  ins.bind(1, s.id);
  ins.bind(2, s.userId);
  ins.bind(3, s.file);
  if (s.caption)
    ins.bind(4, *s.caption);
  else
    ins.bind(4);
  if (s.subject)
    ins.bind(5, *s.subject);
  else
    ins.bind(5);
  ins.bind(6, s.stats.dump());
  ins.bind(7, s.createdAt);
  ins.bind(8, s.reviewAt);
  ins.exec();
}

int postedSince(SQLite::Database& db, const std::string& userId, int64_t since) {
  SQLite::Statement q(db, "SELECT COUNT(*) FROM stories WHERE user_id = ? AND created_at > ?");
  q.bind(1, userId);
  q.bind(2, since);
  q.executeStep();
  return q.getColumn(0).getInt();
}

std::optional<StoryRef> findStory(SQLite::Database& db, const std::string& id, int64_t now) {
  SQLite::Statement q(db, std::string(kRowSql) + "AND s.id = ?2");
  q.bind(1, now - kLifetimeMs);
  q.bind(2, id);
  if (!q.executeStep()) return std::nullopt;
  Row r = readRow(q);
  return StoryRef{r.id, r.userId, status(r.verdict, r.reviewAt, r.reports, now) == "live"};
}

bool visibleTo(SQLite::Database& db, const StoryRef& s, const std::string& viewer) {
  if (!s.live) return false;
  SQLite::Statement q(db,
                      "SELECT 1 WHERE EXISTS (SELECT 1 FROM story_reports WHERE story_id = ?1 AND "
                      "user_id = ?2) OR EXISTS (SELECT 1 FROM story_blocks WHERE (blocker_id = ?2 "
                      "AND blocked_id = ?3) OR (blocker_id = ?3 AND blocked_id = ?2))");
  q.bind(1, s.id);
  q.bind(2, viewer);
  q.bind(3, s.userId);
  return !q.executeStep();
}

json feed(SQLite::Database& db, const std::string& viewer, int64_t now, const std::string& origin) {
  std::set<std::string> hiddenPeople =
      column(db,
             "SELECT blocked_id FROM story_blocks WHERE blocker_id = ?1 UNION "
             "SELECT blocker_id FROM story_blocks WHERE blocked_id = ?1",
             viewer);
  std::set<std::string> reported =
      column(db, "SELECT story_id FROM story_reports WHERE user_id = ?1", viewer);
  std::set<std::string> seen =
      column(db, "SELECT story_id FROM story_views WHERE user_id = ?1", viewer);
  std::map<std::string, std::string> mine;
  {
    SQLite::Statement q(db, "SELECT story_id, emoji FROM story_reactions WHERE user_id = ?");
    q.bind(1, viewer);
    while (q.executeStep()) mine[q.getColumn(0).getString()] = q.getColumn(1).getString();
  }

  struct Group {
    std::string userId;
    json stories = json::array();
    bool unseen = false;
    int64_t latest = 0;
  };
  std::vector<Group> groups;
  std::map<std::string, size_t> at;
  SQLite::Statement q(db, std::string(kRowSql) + "ORDER BY s.created_at, s.rowid");
  q.bind(1, now - kLifetimeMs);
  while (q.executeStep()) {
    Row r = readRow(q);
    bool own = r.userId == viewer;
    if (!own && (hiddenPeople.count(r.userId) || reported.count(r.id) ||
                 status(r.verdict, r.reviewAt, r.reports, now) != "live"))
      continue;
    auto [it, added] = at.try_emplace(r.userId, groups.size());
    if (added) groups.push_back({r.userId});
    Group& g = groups[it->second];
    auto reaction = mine.find(r.id);
    g.stories.push_back(storyJson(db, r, viewer, now, origin, seen.count(r.id) > 0,
                                  reaction == mine.end() ? json(nullptr) : json(reaction->second)));
    g.unseen = g.unseen || (!own && !seen.count(r.id));
    g.latest = std::max(g.latest, r.createdAt);
  }
  // Own group first, then authors with something new, newest first.
  std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    bool ao = a.userId == viewer, bo = b.userId == viewer;
    if (ao != bo) return ao;
    if (a.unseen != b.unseen) return a.unseen;
    return a.latest > b.latest;
  });
  json out = json::array();
  for (auto& g : groups) {
    PublicPerson p = publicPerson(db, g.userId);
    out.push_back({{"user",
                    {{"key", p.key},
                     {"name", p.name},
                     {"initials", p.initials},
                     {"is_me", g.userId == viewer}}},
                   {"stories", std::move(g.stories)},
                   {"has_unseen", g.unseen},
                   {"latest_at", isoUtc(g.latest)}});
  }
  return {{"groups", out}, {"reactions", offeredReactions()}};
}

json storyFor(SQLite::Database& db, const std::string& id, const std::string& viewer, int64_t now,
              const std::string& origin) {
  SQLite::Statement q(db, std::string(kRowSql) + "AND s.id = ?2");
  q.bind(1, now - kLifetimeMs);
  q.bind(2, id);
  if (!q.executeStep()) return nullptr;
  return storyJson(db, readRow(q), viewer, now, origin, true, nullptr);
}

int markViewed(SQLite::Database& db, const std::vector<std::string>& ids, const std::string& viewer,
               int64_t now) {
  int counted = 0;
  for (const auto& id : ids) {
    auto s = findStory(db, id, now);
    if (!s || s->userId == viewer || !visibleTo(db, *s, viewer)) continue;
    SQLite::Statement ins(
        db, "INSERT OR IGNORE INTO story_views (story_id, user_id, viewed_at) VALUES (?, ?, ?)");
    ins.bind(1, id);
    ins.bind(2, viewer);
    ins.bind(3, now);
    counted += ins.exec();
  }
  return counted;
}

void setReaction(SQLite::Database& db, const std::string& id, const std::string& viewer,
                 const std::optional<std::string>& emoji) {
  if (!emoji) {
    SQLite::Statement del(db, "DELETE FROM story_reactions WHERE story_id = ? AND user_id = ?");
    del.bind(1, id);
    del.bind(2, viewer);
    del.exec();
    return;
  }
  SQLite::Statement up(
      db, "INSERT OR REPLACE INTO story_reactions (story_id, user_id, emoji) VALUES (?, ?, ?)");
  up.bind(1, id);
  up.bind(2, viewer);
  up.bind(3, *emoji);
  up.exec();
}

void report(SQLite::Database& db, const std::string& id, const std::string& viewer,
            const std::string& reason, int64_t now) {
  SQLite::Statement ins(db,
                        "INSERT OR IGNORE INTO story_reports (story_id, user_id, reason, "
                        "created_at) VALUES (?, ?, ?, ?)");
  ins.bind(1, id);
  ins.bind(2, viewer);
  ins.bind(3, reason);
  ins.bind(4, now);
  ins.exec();
}

void block(SQLite::Database& db, const std::string& blocker, const std::string& blocked,
           int64_t now) {
  SQLite::Statement ins(
      db,
      "INSERT OR IGNORE INTO story_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)");
  ins.bind(1, blocker);
  ins.bind(2, blocked);
  ins.bind(3, now);
  ins.exec();
}

std::optional<std::string> markDeleted(SQLite::Database& db, const std::string& id) {
  SQLite::Statement q(db, "SELECT file FROM stories WHERE id = ?");
  q.bind(1, id);
  std::optional<std::string> file;
  if (q.executeStep()) file = optText(q.getColumn(0));
  q.reset();
  SQLite::Statement up(db, "UPDATE stories SET deleted = 1, file = NULL WHERE id = ?");
  up.bind(1, id);
  up.exec();
  return file;
}

bool photoServable(SQLite::Database& db, const std::string& file, int64_t now) {
  SQLite::Statement q(db, std::string(kRowSql) + "AND s.file = ?2");
  q.bind(1, now - kLifetimeMs);
  q.bind(2, file);
  if (!q.executeStep()) return false;
  Row r = readRow(q);
  return status(r.verdict, r.reviewAt, r.reports, now) != "rejected";
}

std::vector<std::string> takeStaleFiles(SQLite::Database& db, int64_t now) {
  std::vector<std::string> files;
  SQLite::Statement q(db, "SELECT file FROM stories WHERE file IS NOT NULL AND created_at <= ?");
  q.bind(1, now - kLifetimeMs);
  while (q.executeStep()) files.push_back(q.getColumn(0).getString());
  q.reset();
  SQLite::Statement up(db,
                       "UPDATE stories SET file = NULL WHERE file IS NOT NULL AND created_at <= ?");
  up.bind(1, now - kLifetimeMs);
  up.exec();
  return files;
}

std::vector<std::string> forgetStudent(SQLite::Database& db, const std::string& userId) {
  std::vector<std::string> files;
  SQLite::Statement q(db, "SELECT file FROM stories WHERE user_id = ? AND file IS NOT NULL");
  q.bind(1, userId);
  while (q.executeStep()) files.push_back(q.getColumn(0).getString());
  q.reset();
  for (const char* sql : {"DELETE FROM story_views WHERE user_id = ?1 OR story_id IN "
                          "(SELECT id FROM stories WHERE user_id = ?1)",
                          "DELETE FROM story_reactions WHERE user_id = ?1 OR story_id IN "
                          "(SELECT id FROM stories WHERE user_id = ?1)",
                          "DELETE FROM story_reports WHERE user_id = ?1 OR story_id IN "
                          "(SELECT id FROM stories WHERE user_id = ?1)",
                          "DELETE FROM story_blocks WHERE blocker_id = ?1 OR blocked_id = ?1",
                          "DELETE FROM stories WHERE user_id = ?1"}) {
    SQLite::Statement st(db, sql);
    st.bind(1, userId);
    st.exec();
  }
  return files;
}

std::filesystem::path photoDir(const std::filesystem::path& dataDir) {
  return dataDir / "stories";
}

void removePhotos(const std::filesystem::path& dataDir, const std::vector<std::string>& files) {
  for (const auto& f : files) {
    if (!isPhotoFileName(f)) continue;
    std::error_code ec;
    std::filesystem::remove(photoDir(dataDir) / f, ec);
  }
}

}  // namespace devserver::stories
