// The tutor's tables: one conversation per student and question, and its
// messages. Ownership and order are kept here, in one place, not in the
// routes.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devserver {

// Tutor conversations, one per student and question, with their messages.
void createTutorTables(SQLite::Database& db);

// The student's thread about a question, opened when there is none; {id, question_id}.
nlohmann::json openThread(SQLite::Database& db, const std::string& user,
                          const std::string& questionId, const std::string& now);
// The question a thread is about, when it exists and belongs to `user`.
std::optional<std::string> threadQuestion(SQLite::Database& db, const std::string& user,
                                          const std::string& threadId);
// Messages in the order written: {id, role, content, created_at}.
nlohmann::json threadMessages(SQLite::Database& db, const std::string& threadId);
int messageCount(SQLite::Database& db, const std::string& threadId);
nlohmann::json addMessage(SQLite::Database& db, const std::string& threadId,
                          const std::string& role, const std::string& content,
                          const std::string& now);

}  // namespace devserver
