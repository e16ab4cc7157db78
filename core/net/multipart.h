// A multipart/form-data body for uploads (a story photo with its text
// fields). Names, file names and types are written into part headers, so
// they are refused when they could break out of one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel::net {

struct FormPart {
  std::string name;
  std::string value;
  // A file part carries its file name and media type; a text part neither.
  std::optional<std::string> filename;
  std::string contentType;
};

struct MultipartBody {
  std::string contentType;  // "multipart/form-data; boundary=…"
  std::string body;
};

// Throws std::invalid_argument for a name, file name or type holding a
// quote, a backslash or a control character.
MultipartBody encodeMultipart(const std::vector<FormPart>& parts);

}  // namespace kestrel::net
