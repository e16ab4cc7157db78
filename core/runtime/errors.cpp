#include "core/runtime/errors.h"

namespace kestrel::runtime {

std::string encodeError(std::exception_ptr error) {
  nlohmann::json out;
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    out = {{"name", "ApiError"}, {"status", e.status()}, {"message", e.what()}, {"data", e.data()}};
  } catch (const NoQuestionsError& e) {
    out = {{"name", "NoQuestionsError"}, {"code", e.code()}, {"message", e.what()}};
  } catch (const std::exception& e) {
    out = {{"name", "Error"}, {"message", e.what()}};
  } catch (...) {
    out = {{"name", "Error"}, {"message", "Unknown error"}};
  }
  // Replace rather than throw on invalid UTF-8 in a message taken from outside.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kestrel::runtime
