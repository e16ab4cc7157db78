// The stand-in tutor. The dev server has no model behind its tutor: it
// answers from the question's own options and explanation, so the tutor
// screens can be used and tested without one.
#pragma once

#include <string>

#include "bank/bank.h"

namespace devserver {

// The stand-in tutor's answer to a student's message about one question. It
// knows only the question's options and written explanation and says so; it
// never invents facts beyond them.
std::string tutorAnswer(const BankItem& question, const std::string& ask, bool firstAnswer);

}  // namespace devserver
