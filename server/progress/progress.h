// The account's progress figures (XP, study days, badges) from delivered work.
// The server follows the app's own XP rule so both show the same totals.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace devserver {

// The app's own XP rule, so server and device totals agree.
int sessionXp(int correct, int total);

struct SessionFigures {
  int64_t studyDay;  // days since the epoch
  int xp;
};

// The account's `progress` from the sessions the server accepted.
// `referrals` feeds the recruiter badge; finished word drills add XP and study days.
nlohmann::json computeProgress(const std::vector<SessionFigures>& sessions, int referrals,
                               const std::vector<SessionFigures>& drills = {});

}  // namespace devserver
