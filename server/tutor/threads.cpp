#include "tutor/threads.h"

#include "common/crypto.h"

namespace devserver {

using json = nlohmann::json;

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tutor_threads (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  question_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (user_id, question_id)
);
CREATE TABLE IF NOT EXISTS tutor_messages (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  thread_id TEXT NOT NULL,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS tutor_messages_thread ON tutor_messages(thread_id, seq);
)sql";

}  // namespace

void createTutorTables(SQLite::Database& db) {
  db.exec(kSchema);
}

json openThread(SQLite::Database& db, const std::string& user, const std::string& questionId,
                const std::string& now) {
  SQLite::Statement ins(
      db,
      "INSERT OR IGNORE INTO tutor_threads (id, user_id, question_id, created_at) "
      "VALUES (?, ?, ?, ?)");
  ins.bind(1, "t_" + randomToken(12));
  ins.bind(2, user);
  ins.bind(3, questionId);
  ins.bind(4, now);
  ins.exec();
  SQLite::Statement q(db, "SELECT id FROM tutor_threads WHERE user_id = ? AND question_id = ?");
  q.bind(1, user);
  q.bind(2, questionId);
  q.executeStep();
  return {{"id", q.getColumn(0).getString()}, {"question_id", questionId}};
}

std::optional<std::string> threadQuestion(SQLite::Database& db, const std::string& user,
                                          const std::string& threadId) {
  SQLite::Statement q(db, "SELECT question_id FROM tutor_threads WHERE id = ? AND user_id = ?");
  q.bind(1, threadId);
  q.bind(2, user);
  if (!q.executeStep()) return std::nullopt;
  return q.getColumn(0).getString();
}

json threadMessages(SQLite::Database& db, const std::string& threadId) {
  SQLite::Statement q(db,
                      "SELECT id, role, content, created_at FROM tutor_messages "
                      "WHERE thread_id = ? ORDER BY seq");
  q.bind(1, threadId);
  json out = json::array();
  while (q.executeStep())
    out.push_back({{"id", q.getColumn(0).getString()},
                   {"role", q.getColumn(1).getString()},
                   {"content", q.getColumn(2).getString()},
                   {"created_at", q.getColumn(3).getString()}});
  return out;
}

int messageCount(SQLite::Database& db, const std::string& threadId) {
  SQLite::Statement q(db, "SELECT COUNT(*) FROM tutor_messages WHERE thread_id = ?");
  q.bind(1, threadId);
  q.executeStep();
  return q.getColumn(0).getInt();
}

json addMessage(SQLite::Database& db, const std::string& threadId, const std::string& role,
                const std::string& content, const std::string& now) {
  json m = {
      {"id", "m_" + randomToken(12)}, {"role", role}, {"content", content}, {"created_at", now}};
  SQLite::Statement ins(db,
                        "INSERT INTO tutor_messages (id, thread_id, role, content, created_at) "
                        "VALUES (?, ?, ?, ?, ?)");
  ins.bind(1, m["id"].get<std::string>());
  ins.bind(2, threadId);
  ins.bind(3, role);
  ins.bind(4, content);
  ins.bind(5, now);
  ins.exec();
  return m;
}

}  // namespace devserver
