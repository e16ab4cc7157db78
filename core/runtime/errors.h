// The core's error kinds and their one encoding for the bridge.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::runtime {

// A failed server call. status 0 means no reply arrived (offline or unreachable).
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message, nlohmann::json data = nullptr)
      : std::runtime_error(message), status_(status), data_(std::move(data)) {}

  int status() const { return status_; }
  const nlohmann::json& data() const { return data_; }

 private:
  int status_;
  nlohmann::json data_;
};

// No question matched a selection; `code` tells the screen which message to show.
class NoQuestionsError : public std::runtime_error {
 public:
  NoQuestionsError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}

  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// The error text a failed "core" call rejects with: a JSON object naming the
// kind, so the page can rebuild a typed error.
std::string encodeError(std::exception_ptr error);

}  // namespace kestrel::runtime
