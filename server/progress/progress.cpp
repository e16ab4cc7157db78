#include "progress/progress.h"

#include <algorithm>
#include <set>

#include "common/clock.h"

namespace devserver {

int sessionXp(int correct, int total) {
  return 50 + 2 * correct + (correct == total && total >= 10 ? 30 : 0);
}

nlohmann::json computeProgress(const std::vector<SessionFigures>& sessions, int referrals,
                               const std::vector<SessionFigures>& drills) {
  int64_t xp = 0;
  std::set<int64_t> days;
  for (const auto* list : {&sessions, &drills})
    for (const auto& s : *list) {
      xp += s.xp;
      days.insert(s.studyDay);
    }
  // The server does not know the student's time zone, so its streak is the run
  // ending on the last study date; the app judges whether that run is still alive.
  int streak = 0, best = 0, run = 0;
  int64_t prev = 0;
  for (int64_t d : days) {
    run = (run > 0 && d == prev + 1) ? run + 1 : 1;
    prev = d;
    best = std::max(best, run);
  }
  streak = run;
  const int total = int(sessions.size());
  nlohmann::json badges = nlohmann::json::array();
  auto award = [&](const char* id, bool earned) {
    if (earned) badges.push_back(id);
  };
  award("first-exam", total >= 1);
  award("streak-3", best >= 3);
  award("week-warrior", best >= 7);
  award("fortnight", best >= 14);
  award("monthly-master", best >= 30);
  award("10-exams", total >= 10);
  award("50-exams", total >= 50);
  award("xp-1000", xp >= 1000);
  award("xp-5000", xp >= 5000);
  award("referrer", referrals >= 5);
  return {{"xp", xp},
          {"streak", streak},
          {"last_study_date",
           days.empty() ? nlohmann::json(nullptr)
                        : nlohmann::json(isoUtc(*days.rbegin() * 86400000).substr(0, 10))},
          {"badges", badges},
          // One shield for every full week of the best streak, at most three.
          {"shields", std::min(3, best / 7)},
          {"sessions_total", total}};
}

}  // namespace devserver
