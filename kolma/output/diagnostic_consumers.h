// The forms diagnostics are rendered in, one consumer each (the interface is
// in base/diagnostic.h):
//
//   catalogue  /src/a.mac 3 : KOLMA-Error-240 : Syntax error
//   gnu        /src/a.mac:3: error: Syntax error [KOLMA-Error-240]
//              /src/inc.mac:2: note: in macro 'INNER'
//   sarif      one SARIF 2.1.0 log, written when the run ends
//   error file the catalogue form under a header, with a trailer (-e)
//
// The catalogue form and the error file show what the catalogue fixes and
// nothing more; notes and the system's reasons appear only in the gnu and
// SARIF forms. The app chooses the form on standard error from the table
// of forms (output/diagnostic_forms.def).
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostic.h"

namespace kolma {

class FilesRead;
class ReproducibleOutput;

// What the app tells a form when it makes it.
struct DiagnosticFormSettings {
  // Colour the kind words and positions (the gnu form).
  bool colour = false;
};

// The factories of the forms, one per row of output/diagnostic_forms.def:
// - makeCatalogueConsumer: the catalogue's one-line form; user messages are
//   not shown;
// - makeGnuConsumer: "file:line: kind: text[: reason] [code]", or "kolma:
//   kind: ..." where there is no position; each note on a line of its own
//   after its message; with colour, the position and the kind word are
//   coloured as gcc does;
// - makeSarifConsumer: a SARIF 2.1.0 log of the run's diagnostics.
// Each form writes what it was given at finish().
#define KOLMA_DIAGNOSTIC_FORM(word, factory, alongsideErrorFile, showsUserMessages, help)          \
  std::unique_ptr<DiagnosticConsumer> factory(std::ostream &out,                                   \
                                              const DiagnosticFormSettings &settings = {});
#include "output/diagnostic_forms.def"

using DiagnosticFormFactory = std::unique_ptr<DiagnosticConsumer> (*)(
    std::ostream &out, const DiagnosticFormSettings &settings);

// A row of output/diagnostic_forms.def.
struct DiagnosticForm {
  std::string_view word;
  DiagnosticFormFactory make;
  bool alongsideErrorFile;
  bool showsUserMessages;
  std::string_view help;
};

// Every form in row order; the first is the one no word chooses.
std::span<const DiagnosticForm> diagnosticForms();
// The form a --diagnostics-format word chooses, or null.
const DiagnosticForm *findDiagnosticForm(std::string_view word);

// The error file: created (beside its final name) with its header, the
// catalogue form of every message, user messages included, the trailer;
// takes its name when finished complete, unless that is one of `inputs`.
// Paths and the date are written through `names`. Raises Fatal 005 when it
// cannot be created. The app binds the run's inputs and names for
// MessageManager::setErrorFileOpener().
std::unique_ptr<DiagnosticConsumer> openErrorFileConsumer(const std::string &fileName,
                                                          const std::string &programPath,
                                                          const FilesRead &inputs,
                                                          const ReproducibleOutput &names);

} // namespace kolma
