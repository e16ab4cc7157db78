/*
 * Turns the page's filter into SQL conditions and runs the reads over the questions table. A JSON
 * filter is first checked and normalised into a QuestionFilter, which then becomes a condition
 * string with its bound values in matching order. Picking and counting share that clause, so both
 * see the same candidates. The look-up by ids and the per-subject summaries do not use it. Nothing
 * is kept between calls; rows come back as JSON.
 */
#include "core/bank/selection.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "core/store/database.h"

namespace kestrel::bank {

namespace {

// The columns are qualified, so a statement that uses this list must name the questions table `q`
// in its outermost FROM.
constexpr std::string_view kColumns = "q.id, q.subject, q.topic, q.year, q.difficulty, q.c";

// Statements are built by appending into one reserved string: GCC 12 at -O2
// misreads chains of std::string operator+ as writing past a small buffer.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (auto part : parts) out.append(part);
  return out;
}

std::optional<std::string> optionalText(const json& filter, const char* key) {
  auto it = filter.find(key);
  if (it == filter.end() || it->is_null()) return std::nullopt;
  // A wrong type is reported by key name rather than treated as absent, so a malformed filter
  // cannot quietly widen the selection.
  if (!it->is_string()) throw std::invalid_argument(std::string(key) + " must be text");
  if (it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> optionalYear(const json& filter) {
  auto it = filter.find("year");
  if (it == filter.end() || it->is_null()) return std::nullopt;
  std::int64_t year = 0;
  if (it->is_number_integer()) {
    year = it->get<std::int64_t>();
  } else if (it->is_number_float() && std::trunc(it->get<double>()) == it->get<double>() &&
             std::fabs(it->get<double>()) < 1e9) {
    year = static_cast<std::int64_t>(it->get<double>());
  } else if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    // Six digits at most means stoll cannot overflow. Signs, spaces and decimal points are
    // refused, so "-5" and "2019.0" throw although the same values as JSON numbers are accepted.
    // "0" passes and is dropped by the zero test below.
    if (text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
      throw std::invalid_argument("year must be a number");
    }
    year = std::stoll(text);
  } else {
    throw std::invalid_argument("year must be a number");
  }
  if (year == 0) return std::nullopt;
  return year;
}

}  // namespace

QuestionFilter filterFromJson(const json& filter) {
  if (!filter.is_object()) throw std::invalid_argument("a question filter must be an object");
  QuestionFilter out;
  auto subject = optionalText(filter, "subject");
  if (!subject) throw std::invalid_argument("A subject is required.");
  out.subject = *subject;
  out.topic = optionalText(filter, "topic");
  if (auto topics = filter.find("topics"); topics != filter.end() && !topics->is_null()) {
    if (!topics->is_array()) throw std::invalid_argument("topics must be a list");
    for (const auto& topic : *topics) {
      if (!topic.is_string()) throw std::invalid_argument("topics must be a list of text");
      // An empty string is kept here, unlike in `topic`, so [""] does restrict the selection. An
      // empty list adds no condition at all.
      out.topics.push_back(topic.get<std::string>());
    }
  }
  out.year = optionalYear(filter);
  out.difficulty = optionalText(filter, "difficulty");
  return out;
}

// Appends each placeholder together with its value, because SQLite binds by position. Subject
// physics with topics [a, b] and year 2019 gives "q.subject = ? AND q.topic IN (?, ?) AND q.year =
// ?" and the values physics, a, b, 2019. When `topic` and `topics` are both set, a row has to
// satisfy both.
FilterClause buildFilter(const QuestionFilter& filter) {
  FilterClause clause;
  clause.sql = "q.subject = ?";
  clause.values.push_back(filter.subject);
  if (filter.topic) {
    clause.sql += " AND q.topic = ?";
    clause.values.push_back(*filter.topic);
  }
  if (!filter.topics.empty()) {
    clause.sql += " AND q.topic IN (";
    for (std::size_t i = 0; i < filter.topics.size(); ++i) {
      clause.sql += i == 0 ? "?" : ", ?";
      clause.values.push_back(filter.topics[i]);
    }
    clause.sql += ")";
  }
  if (filter.year) {
    clause.sql += " AND q.year = ?";
    clause.values.push_back(*filter.year);
  }
  if (filter.difficulty) {
    clause.sql += " AND q.difficulty = ?";
    clause.values.push_back(*filter.difficulty);
  }
  return clause;
}

json selectQuestions(store::Database& db, const QuestionFilter& filter, std::int64_t limit,
                     SelectionMode mode) {
  // The clause's placeholders stand before LIMIT ? in both statements, so the limit must be
  // appended after the filter's values.
  FilterClause where = buildFilter(filter);
  // The pick sorts row ids and keys only; the content of the chosen rows is
  // read afterwards, so a large bank's question texts never pass through the
  // sort. The key names must not be columns of `questions` (its `n` would win
  // inside expressions).
  // Each candidate's history is one look-up on the key of question_stats, so
  // the pick costs the same however many answers the student has given; and
  // q_subject holds the ids, so a subject's candidates are read without
  // visiting their rows. Names of question_stats' columns are not keys either.
  std::string sql;
  // The modes differ for a stats row with seen = 0: Mock counts it as answered because the row
  // exists, Practice as unseen. In Practice 1 right of 4 gives 0.25 and sorts before 3 of 4;
  // without the cast to REAL both would be 0 by integer division. The outer ORDER BY repeats the
  // inner one because a join does not promise to keep the subquery's order.
  if (mode == SelectionMode::Mock) {
    // A mock only asks whether a question was ever answered.
    sql = concat({"SELECT ", kColumns,
                  " FROM (SELECT q.rowid AS pick, s.question_id IS NOT NULL AS answered,"
                  " RANDOM() AS shuffle FROM questions q LEFT JOIN question_stats s"
                  " ON s.question_id = q.id WHERE ",
                  where.sql,
                  " ORDER BY answered, shuffle LIMIT ?) p JOIN questions q ON q.rowid = p.pick"
                  " ORDER BY p.answered, p.shuffle"});
  } else {
    // Practice also needs the share answered correctly.
    sql = concat({"SELECT ", kColumns,
                  " FROM (SELECT q.rowid AS pick, IFNULL(s.seen, 0) = 0 AS unseen, CASE WHEN"
                  " IFNULL(s.seen, 0) = 0 THEN 0 ELSE CAST(s.correct AS REAL) / s.seen END"
                  " AS right_share, RANDOM() AS shuffle FROM questions q LEFT JOIN"
                  " question_stats s ON s.question_id = q.id WHERE ",
                  where.sql,
                  " ORDER BY unseen DESC, right_share, shuffle LIMIT ?) p"
                  " JOIN questions q ON q.rowid = p.pick ORDER BY p.unseen DESC,"
                  " p.right_share, p.shuffle"});
  }
  where.values.push_back(limit);
  return db.all(sql, where.values);
}

json fetchQuestionsByIds(store::Database& db, const std::vector<std::string>& ids) {
  json out = json::array();
  if (ids.empty()) return out;
  // IN returns rows in no promised order, so they are gathered by id first and put into the
  // caller's order afterwards.
  std::unordered_map<std::string, json> found;
  // With 900 ids this runs three statements, of 400, 400 and 100 values.
  for (std::size_t start = 0; start < ids.size(); start += kIdChunk) {
    const std::size_t end = std::min(ids.size(), start + kIdChunk);
    std::string sql = concat({"SELECT ", kColumns, " FROM questions q WHERE q.id IN ("});
    json values = json::array();
    for (std::size_t i = start; i < end; ++i) {
      sql += i == start ? "?" : ", ?";
      values.push_back(ids[i]);
    }
    sql += ")";
    for (auto& row : db.all(sql, values)) {
      // The id has to be taken out before the row is moved into the map.
      std::string id = row["id"].get<std::string>();
      found.emplace(std::move(id), std::move(row));
    }
  }
  for (const auto& id : ids) {
    // The row is copied, not moved, so an id listed twice yields its row both times.
    if (auto it = found.find(id); it != found.end()) out.push_back(it->second);
  }
  return out;
}

std::int64_t countQuestions(store::Database& db, const QuestionFilter& filter) {
  FilterClause where = buildFilter(filter);
  json row =
      db.get(concat({"SELECT COUNT(*) AS n FROM questions q WHERE ", where.sql}), where.values);
  // COUNT without GROUP BY returns one row even when nothing matches, so `n` is present and 0 in
  // that case.
  return row["n"].get<std::int64_t>();
}

json countsBySubject(store::Database& db) {
  json counts = json::object();
  for (const auto& row : db.all("SELECT subject, COUNT(*) AS n FROM questions GROUP BY subject")) {
    // A subject without questions has no key here rather than a zero.
    counts[row["subject"].get<std::string>()] = row["n"];
  }
  return counts;
}

// Questions without a topic are left out, so these counts can add up to less than the subject's
// total.
json topicCounts(store::Database& db, const std::string& subject) {
  json out = json::array();
  for (const auto& row :
       db.all("SELECT topic, COUNT(*) AS n FROM questions WHERE subject = ? AND topic IS NOT NULL"
              " GROUP BY topic ORDER BY topic",
              json::array({subject}))) {
    out.push_back({{"topic", row["topic"]}, {"count", row["n"]}});
  }
  return out;
}

json distinctYears(store::Database& db, const std::string& subject) {
  json out = json::array();
  for (const auto& row :
       db.all("SELECT DISTINCT year FROM questions WHERE subject = ? AND year IS NOT NULL"
              " ORDER BY year DESC",
              json::array({subject}))) {
    out.push_back(row["year"]);
  }
  return out;
}

}  // namespace kestrel::bank
