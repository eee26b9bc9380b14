#include <iterator>

#include "output/diagnostic_consumers.h"

namespace kolma {

namespace {

constexpr DiagnosticForm kForms[] = {
#define KOLMA_DIAGNOSTIC_FORM(word, factory, alongsideErrorFile, showsUserMessages, help)          \
  {word, factory, alongsideErrorFile, showsUserMessages, help},
#include "output/diagnostic_forms.def"
};
static_assert(kForms[0].word.empty(), "the first form is the one no word chooses");

} // namespace

std::span<const DiagnosticForm> diagnosticForms() { return kForms; }

const DiagnosticForm *findDiagnosticForm(std::string_view word) {
  if (word.empty())
    return nullptr;
  for (const DiagnosticForm &form : kForms)
    if (form.word == word)
      return &form;
  return nullptr;
}

} // namespace kolma
