#pragma once

#include <string>

#include "bank/bank.h"

namespace devserver {

// The stand-in tutor's answer to a student's message about one question. It
// knows only the question's options and written explanation and says so; it
// never invents facts beyond them.
std::string tutorAnswer(const BankItem& question, const std::string& ask, bool firstAnswer);

}  // namespace devserver
