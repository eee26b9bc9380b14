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
// SARIF forms. The app chooses the form on standard error.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "base/diagnostic.h"

namespace kolma {

enum class DiagnosticsFormat { Catalogue, Gnu, Sarif };

// The catalogue's one-line form; user messages are not shown. This form and
// the gnu form write what they were given at finish().
std::unique_ptr<DiagnosticConsumer> makeCatalogueConsumer(std::ostream &out);

// "file:line: kind: text[: reason] [code]", or "kolma: kind: ..." where there
// is no position; each note on a line of its own after its message. With
// colour, the position and the kind word are coloured as gcc does.
std::unique_ptr<DiagnosticConsumer> makeGnuConsumer(std::ostream &out, bool colour);

// A SARIF 2.1.0 log of the run's diagnostics, written whole at finish.
std::unique_ptr<DiagnosticConsumer> makeSarifConsumer(std::ostream &out);

// The error file: created (beside its final name) with its header, the
// catalogue form of every message, user messages included, the trailer;
// takes its name when finished complete. Raises Fatal 005 when it cannot be
// created. Fits MessageManager::setErrorFileOpener().
std::unique_ptr<DiagnosticConsumer> openErrorFileConsumer(const std::string &fileName,
                                                          const std::string &programPath);

} // namespace kolma
