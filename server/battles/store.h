// The battles' tables: battles, their players and question sets, and the
// records the routes answer with. The routes decide; this file reads and
// writes rows, always under the caller's storage lock.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "battles/rules.h"

namespace devserver::battles {

void ensureSchema(SQLite::Database& db);

// A code as typed or linked (any case) in its stored form, or nothing when it cannot be one.
std::optional<std::string> normaliseCode(const std::string& raw);
std::string newCode(SQLite::Database& db);

std::optional<Battle> loadBattle(SQLite::Database& db, const std::string& code);
// Players in joining order.
std::vector<Player> loadPlayers(SQLite::Database& db, const std::string& code);
void insertBattle(SQLite::Database& db, const Battle& b, const json& questions);
void insertPlayer(SQLite::Database& db, const std::string& code, const std::string& userId,
                  int64_t now);
void recordStart(SQLite::Database& db, const std::string& code, const std::string& userId,
                 int64_t startedAt, int64_t deadline);
void recordSubmit(SQLite::Database& db, const std::string& code, const std::string& userId,
                  int64_t submittedAt, const json& answers, int correct, int64_t timeUsedMs);
void setEnded(SQLite::Database& db, const std::string& code, int64_t now);
void setRematch(SQLite::Database& db, const std::string& code, const std::string& rematch);
int createdSince(SQLite::Database& db, const std::string& userId, int64_t since);
std::vector<std::string> codesOf(SQLite::Database& db, const std::string& userId, size_t limit);

// The question rows of a battle as the bank serves them (content as JSON text).
json questionRows(SQLite::Database& db, const std::string& code);
// The same rows without the answer and explanation, for play before the close.
json withoutAnswers(const json& rows);
int countCorrect(const json& rows, const json& answers);
json storedAnswers(SQLite::Database& db, const std::string& code, const std::string& userId);

// Topics of a subject with their question counts.
json topicCounts(const Bank& bank, const std::string& subject);
// A random set spread evenly over the subjects (topped up from the others when
// one runs short); smaller than asked only when the bank has too few.
json selectQuestions(const Bank& bank, const std::vector<std::string>& subjects,
                     const std::vector<std::string>& topics, int count, std::mt19937_64& rng);
std::string titleFor(const std::string& mode, const std::vector<std::string>& subjects);

// The battle record for one student; `origin` makes the share link.
json record(SQLite::Database& db, const Battle& b, const std::vector<Player>& players,
            const std::string& me, int64_t now, const std::string& origin);
json listEntry(const Battle& b, const std::vector<Player>& players, const std::string& me,
               int64_t now);

}  // namespace devserver::battles
