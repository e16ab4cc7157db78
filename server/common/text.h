// Small text helpers the routes share, so no route keeps its own copy.
#pragma once

#include <string>

namespace devserver {

// `s` without the spaces, tabs and line breaks around it.
std::string trimmed(const std::string& s);

}  // namespace devserver
