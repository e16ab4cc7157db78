#include "core/net/multipart.h"

#include <stdexcept>

#include "core/net/uuid.h"

namespace kestrel::net {

namespace {

void checkHeaderText(const std::string& text, const char* what) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\')
      throw std::invalid_argument(std::string("A form ") + what + " holds a character it cannot");
  }
}

}  // namespace

MultipartBody encodeMultipart(const std::vector<FormPart>& parts) {
  // A random boundary: a photo's bytes cannot be made to end the part early.
  std::string boundary = "kestrel-" + newUuid() + newUuid();
  MultipartBody out;
  out.contentType = "multipart/form-data; boundary=" + boundary;
  for (const auto& part : parts) {
    checkHeaderText(part.name, "field name");
    out.body += "--" + boundary + "\r\n";
    out.body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.filename) {
      checkHeaderText(*part.filename, "file name");
      checkHeaderText(part.contentType, "media type");
      out.body += "; filename=\"" + *part.filename + "\"\r\n";
      out.body += "Content-Type: " + part.contentType;
    }
    out.body += "\r\n\r\n";
    out.body += part.value;
    out.body += "\r\n";
  }
  out.body += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace kestrel::net
