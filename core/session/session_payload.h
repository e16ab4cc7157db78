// What the server is told about a submitted session: the answers, never the
// score. Bounded so one item can never grow without limit.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/session/session_record.h"

namespace kestrel::session {

inline constexpr std::size_t kPayloadSubjects = 4;
inline constexpr std::size_t kPayloadAnswers = 200;

// {id, type (the wire type), subjects (first four), started_at, submitted_at,
// study_date, time_used, time_limit, answers: [{q, s}] for the first 200
// questions in order (s null when unanswered), flagged}.
json sessionPayload(const Session& session, const std::string& submittedAt,
                    const std::string& studyDate, std::int64_t timeUsed);

}  // namespace kestrel::session
