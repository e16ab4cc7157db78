// Question diagrams from the content folder's images/, at /images/{file}.
// Only plain files directly in that folder with an image extension are served:
// the name from the address never reaches the file system unchecked.
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "routes.h"

namespace devserver {
namespace {

constexpr std::uintmax_t kMaxImageBytes = 5 * 1024 * 1024;

std::optional<std::string> mediaType(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "gif") return "image/gif";
  return std::nullopt;
}

bool isPlainName(const std::string& name) {
  if (name.empty() || name.size() > 128 || !std::isalnum(static_cast<unsigned char>(name[0])))
    return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return name.find("..") == std::string::npos;
}

// Anything refused is a bare 404, which the error handler answers as JSON.
void serveImage(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  auto type = mediaType(name);
  if (ctx.config.contentDir.empty() || !isPlainName(name) || !type) {
    res.status = 404;  // answered as JSON by the error handler
    return;
  }
  const auto file = ctx.config.contentDir / "images" / name;
  std::error_code ec;
  // symlink_status: a link inside the folder could point anywhere on the machine.
  auto status = std::filesystem::symlink_status(file, ec);
  if (ec || !std::filesystem::is_regular_file(status) ||
      std::filesystem::file_size(file, ec) > kMaxImageBytes || ec) {
    res.status = 404;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  if (!in) {
    res.status = 404;
    return;
  }
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "public, max-age=3600");
  // An SVG opened on its own must not run script.
  if (*type == "image/svg+xml")
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  res.set_content(data.str(), *type);
}

}  // namespace

void registerImageRoutes(httplib::Server& server, Context& ctx) {
  server.Get(R"(/images/([^/]+))", withContext(ctx, serveImage));
}

}  // namespace devserver
