// #include: reading the file name, searching the file, and processing and
// inserting it (the algorithm of the line loop is described in
// preprocessor.h).
//
// An included file is read into a Text of its own and processed to its end
// by a fresh Preprocessor that shares the main and active tables; then its
// processed lines replace the #include line:
//
//     #include "a.h"     a.h read (2 lines), processed with its own
//     ...                condition state, its lines replace this one
//
// Recursion through inclusion is stopped by the direct self-inclusion check
// (same name as the including file) and by the depth limit of 255 files.
//
// A candidate is taken only when it is a regular file that opens for reading:
// a device or a pipe named by the source could be read forever or wait for a
// writer, so it counts as not found.
#include "preprocess/include_search.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/files_read.h"
#include "base/platform.h"
#include "preprocess/preprocessor.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "include_search";

// Raises Error 290 instead of the syntax error (the end of the input) that
// reading the name may raise; other messages pass unchanged.
[[noreturn]] void raiseNameError(const RaisedMessage &raised) {
  if (raised.message->index() == static_cast<int32_t>(MessageId::SyntaxError))
    raiseError(MessageId::IncludeExpectsFileName);
  throw raised;
}

std::string homeIncludeDirectory(const std::string &variable) {
  return joinPath(platform::environmentVariable(variable).value_or(""), "include");
}

// Increments the include depth for the processing of one file.
class IncludeDepthScope {
public:
  explicit IncludeDepthScope(PreprocessCounters &counters) : counters_(counters) {
    ++counters_.includeDepth;
  }
  ~IncludeDepthScope() { --counters_.includeDepth; }
  IncludeDepthScope(const IncludeDepthScope &) = delete;
  IncludeDepthScope &operator=(const IncludeDepthScope &) = delete;

private:
  PreprocessCounters &counters_;
};

} // namespace

std::string directoryOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return {};
  // A file in the root folder: its folder is "/", not the working directory.
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += name;
  return path;
}

FoundInclude findIncludeFile(const std::string &name, bool quoted, const SourceFile &includingFile,
                             const PassSettings &settings, int32_t firstDirectory) {
  if (platform::isAbsolutePath(name)) {
    if (platform::isReadableRegularFile(name))
      return {name, name, kNotSearched};
    raiseFileFatal(MessageId::CannotOpenIncludeFile, name, platform::readFailureReason(name));
  }
  std::vector<FoundInclude> candidates;
  if (quoted && firstDirectory == kNotSearched) {
    const std::string &spelled =
        includingFile.foundAs().empty() ? includingFile.displayName() : includingFile.foundAs();
    candidates.push_back({joinPath(directoryOf(includingFile.displayName()), name),
                          joinPath(directoryOf(spelled), name), kNotSearched});
  }
  std::vector<std::string> directories = settings.includePaths;
  directories.push_back(homeIncludeDirectory(settings.cpuEnvironmentName));
  directories.push_back(homeIncludeDirectory("QHOME"));
  for (auto index = static_cast<std::size_t>(std::max(firstDirectory, 0));
       index < directories.size(); ++index) {
    std::string path = joinPath(directories[index], name);
    candidates.push_back({path, path, static_cast<int32_t>(index)});
  }
  for (FoundInclude &candidate : candidates)
    if (platform::isReadableRegularFile(candidate.path))
      return std::move(candidate);
  // The reason of the first place where something of that name exists (a
  // folder, a file without permission), else that it exists nowhere.
  for (const FoundInclude &candidate : candidates)
    if (platform::fileExists(candidate.path))
      raiseFileFatal(MessageId::CannotOpenIncludeFile, name,
                     platform::readFailureReason(candidate.path));
  raiseFileFatal(MessageId::CannotOpenIncludeFile, name, platform::readFailureReason({}));
}

void IncludedFiles::markOnce(const SourceFile &file) {
  if (const std::optional<platform::FileIdentity> id = platform::fileIdentity(file.displayName()))
    onceFiles.emplace(id->device, id->inode);
}

bool IncludedFiles::isOnce(const std::string &path) const {
  if (onceFiles.empty())
    return false;
  const std::optional<platform::FileIdentity> id = platform::fileIdentity(path);
  return id && onceFiles.count({id->device, id->inode}) != 0;
}

std::string Preprocessor::readIncludeName(bool &quoted) {
  TokenKind kind;
  const Token *first = nullptr;
  try {
    first = nextNonBlankWithKind(kind);
  } catch (const RaisedMessage &raised) {
    raiseNameError(raised);
  }
  if (first->is(TokenKind::String)) {
    quoted = true;
    return first->text().substr(1, first->length() - 2);
  }
  if (settings().cppDialect && !first->is(TokenKind::Less) && !first->is(TokenKind::Newline)) {
    unget(first);
    return readComputedIncludeName(quoted);
  }
  if (!first->is(TokenKind::Less)) {
    if (first->is(TokenKind::Newline))
      unget(first); // the line's end stays for the recovery
    raiseError(MessageId::IncludeExpectsFileName);
  }
  // The angle form: every token up to '>', blanks included.
  quoted = false;
  std::string name;
  for (;;) {
    const Token *part = nullptr;
    try {
      part = nextWithKind(kind);
    } catch (const RaisedMessage &raised) {
      raiseNameError(raised);
    }
    if (part->is(TokenKind::Greater))
      break;
    if (part->is(TokenKind::Newline)) {
      unget(part);
      raiseError(MessageId::IncludeExpectsFileName);
    }
    name += part->text();
  }
  if (name.empty())
    raiseError(MessageId::IncludeExpectsFileName);
  return name;
}

// The operand is expanded up to the line's end (the comment is no part of
// it) and must then be a string, or '<' ... '>' whose texts are joined, with
// nothing after it.
std::string Preprocessor::readComputedIncludeName(bool &quoted) {
  TokenVector tokens = expandRestOfLine();
  trimOneBlank(tokens);
  std::string name;
  if (tokens.size() == 1 && tokens.front()->is(TokenKind::String)) {
    quoted = true;
    name = tokens.front()->text().substr(1, tokens.front()->length() - 2);
  } else if (tokens.size() > 2 && tokens.front()->is(TokenKind::Less) &&
             tokens.back()->is(TokenKind::Greater)) {
    quoted = false;
    for (std::size_t index = 1; index + 1 < tokens.size(); ++index)
      name += tokens[index]->text();
  }
  if (name.empty())
    raiseError(MessageId::IncludeExpectsFileName);
  return name;
}

void Preprocessor::includeDirective(bool next) {
  if (skipping_)
    return skipDirective();
  if (passCounters().includeDepth >= kMaxIncludeDepth)
    raiseFatal(MessageId::TooManyNestedIncludes);
  bool quoted = false;
  const std::string name = readIncludeName(quoted);
  includeFile(name, quoted, next);
}

void Preprocessor::includeFile(const std::string &name, bool quoted, bool next) {
  if (name.size() > kMaxIncludeNameLength)
    raiseError(MessageId::IncludeFileNameTooLong);
  SourceFile *including = currentLine_ != nullptr ? currentLine_->file() : nullptr;
  if (including == nullptr)
    raiseInternal(kModule, 1);
  // #include_next goes on after the directory of the including file; the
  // direct self-inclusion check would refuse its usual case, a header of
  // the same name. In the main file it is an #include, as in GNU cpp.
  int32_t firstDirectory = kNotSearched;
  if (next && includedFiles_ != nullptr && including->level() > 0) {
    const auto found = includedFiles_->foundIn.find(including);
    firstDirectory = found == includedFiles_->foundIn.end() ? 0 : found->second + 1;
  } else if (name == including->name()) {
    raiseFatal(MessageId::CannotOpenIncludeFile, name);
  }
  const FoundInclude found = findIncludeFile(name, quoted, *including, settings(), firstDirectory);
  const std::string &path = found.path;
  if (includedFiles_ != nullptr && includedFiles_->isOnce(path)) {
    checkLineEnd("#include");
    blankCurrentLine();
    return;
  }

  SourceFile *file = SourceFile::create(name, including->level() + 1);
  if (includedFiles_ != nullptr && settings().cppDialect)
    includedFiles_->foundIn.emplace(file, found.directory);
  file->setPath(path);
  file->setFoundAs(found.foundAs);
  including->addChild(file);
  FileSource source(path);
  if (!source.isOpen())
    raiseFileFatal(MessageId::CannotOpenIncludeFile, name, platform::readFailureReason(path));
  if (includedFiles_ != nullptr && includedFiles_->filesRead != nullptr)
    includedFiles_->filesRead->addSourceFile(path, file->foundAs());
  TextScanner scanner(source, settings().characterCode);
  const int32_t depth = currentLine_->depth();
  std::vector<LineBuffer *> lines;
  LineBuilder builder(scanner, file, depth);
  // A last line without a line feed still ends: the including file's next
  // line must not run on after it.
  builder.terminateLastLine();
  builder.build(lines);
  file->numberLoadedLines(lines);

  PreprocessCounters &counters = passCounters();
  counters.sourceLineTotal += scanner.lineCount();
  if (counters.sourceLineTotal > kMaxSourceLines)
    raiseFatal(MessageId::TooManySourceLines);
  checkLineEnd("#include");
  if (lines.empty()) {
    blankCurrentLine();
    return;
  }

  Text included(depth);
  included.setKeepHistory(settings().keepHistory);
  included.appendLines(lines);
  {
    TextReference reader(included);
    Preprocessor nested(settings(), symbols(), activeMacros());
    if (includedFiles_ != nullptr)
      nested.setIncludedFiles(*includedFiles_);
    nested.setCounters(passCounters());
    nested.setInput(reader, true);
    IncludeDepthScope depthScope(passCounters());
    nested.processAll();
  }
  lines.clear();
  included.appendTo(lines);
  input_->cursorPosition(end_);
  input_->text().replace(Range(mark_, end_), std::move(lines), true);
}

} // namespace kolma
