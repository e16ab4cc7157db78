/*
 * Wraps the session and word-drill queries as callbacks over one database, and no query runs until
 * a callback is called.
 */
#include "core/app/progress_sources.h"

#include "core/session/answer_history.h"
#include "core/words/drill_history.h"

namespace kestrel::app {

progress::ProgressSources progressSources(store::Database& db) {
  // Each lambda holds the database by reference, so it must outlive the returned struct and its
  // copies.
  return {.answers = [&db] { return session::answerTallies(db); },
          .answerDays = [&db](const std::string& from) { return session::answerDays(db, from); },
          .sessions = [&db](int recent) { return session::submittedSessions(db, recent); },
          .drillDates = [&db] { return words::drillStudyDates(db); },
          .sessionsUnsentXp = [&db] { return session::sessionsUnsentXp(db); },
          .drillsUnsentXp = [&db] { return words::drillsUnsentXp(db); }};
}

}  // namespace kestrel::app
