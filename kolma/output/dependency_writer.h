// The dependency file (--dependencies): one make rule naming every file the
// run read, then an empty rule for each of them after the source, so that a
// deleted include or option file does not stop make:
//
//     out/blink.asm: blink.mac inc/board\ rev2.h inc/cost\:$$5.h opts.f
//     inc/board\ rev2.h:
//     inc/cost\:$$5.h:
//     opts.f:
//
// Names are written so that GNU make and ninja both read them back as the
// same file: a blank, '#' and ':' behind a backslash, '$' doubled. A name
// that one of them cannot read back (a control character, a character
// ninja ends a name at, '%', '=' or a wildcard that make interprets, a
// backslash before an escaped character or at the end, a leading '~', the
// archive form "lib(member)") is refused with a fatal message: a rule that
// silently names another file would leave builds stale.
//
// Paths are written as the run found them (see SourceFile::foundAs()):
// --file-prefix-map does not apply, because make and ninja look the files
// up on this machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolma {

// A name as written into a rule; none when it cannot be written.
std::optional<std::string> ruleName(std::string_view name);

// The rules of the dependency file: "targets: prerequisites" on one line,
// then "name:" for every prerequisite after the source (for every one when
// the first is no source: standard input is never listed). A name that
// cannot be written raises NameNotInDependencyRule with the name.
std::string dependencyRules(const std::vector<std::string> &targets,
                            const std::vector<std::string> &prerequisites,
                            bool firstIsSource = true);

// Whether a text has the shape of the rules above: a first line
// "target: name ..." (or "target:"), then only empty rules "name:".
bool isDependencyRules(std::string_view text);

class FilesRead;

// Writes the rules into `fileName`, complete or not at all; a failure raises
// CannotOpenOutputFile (SameFileNameTwice when the name is a file the run
// read: one of `inputs`).
void writeDependencyFile(const std::string &fileName, const std::string &rules,
                         const FilesRead &inputs);

// Removes `fileName` when it is a readable regular file with the shape of
// dependency rules; any other file is left alone.
void removeDependencyFile(const std::string &fileName);

} // namespace kolma
