/*
 * Classifies file names by suffix, checks the number text of option values and enters input files
 * in the driver's lists. addInputFile handles each word that is not an option: the class from
 * classifyInput decides whether the name goes straight to the link inputs or becomes a source with
 * a reserved slot there. Link inputs thus keep command line order, even though a source's object
 * is known only after assembly. The other functions only inspect the text they are given and
 * change no driver state.
 */
#include "inputs.h"

#include "message.h"

#include <algorithm>
#include <cctype>

namespace vexdrv {
namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // Taking the character as unsigned char matters, since tolower is undefined for negative values
  // other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view finalComponent(std::string_view name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool allDigits(std::string_view text, int base) {
  // Rejecting empty text here is what makes a lone base suffix such as "h" fail in isNumber.
  if (text.empty())
    return false;
  return std::all_of(text.begin(), text.end(), [base](char c) {
    if (std::isdigit(static_cast<unsigned char>(c)))
      return c - '0' < base;
    return base == 16 && std::isxdigit(static_cast<unsigned char>(c));
  });
}

int suffixBase(char suffix) {
  switch (std::tolower(static_cast<unsigned char>(suffix))) {
  case 'b':
    return 2;
  case 'd':
    return 10;
  case 'h':
    return 16;
  case 'o':
  case 'q':
    return 8;
  default:
    return 0;
  }
}

} // namespace

// Looking only at the final component keeps "lib.d/start" from getting a suffix out of its
// directory. The result points into the name passed in and must not outlive it.
std::string_view suffixOf(std::string_view name) {
  std::string_view last = finalComponent(name);
  std::size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : last.substr(dot + 1);
}

std::string baseName(std::string_view name) {
  std::string_view last = finalComponent(name);
  // Without a dot, rfind gives npos and substr keeps the whole component. Only the last suffix
  // goes: "src/a.b.asm" gives "a.b".
  return std::string(last.substr(0, last.rfind('.')));
}

// A non-empty second member makes addInputFile print warning 522. An unknown or missing suffix
// falls through to Object, so "out.abs" is linked as an object here, while classifyOutput reports
// it as Absolute.
InputClassification classifyInput(std::string_view name) {
  std::string suffix = lowerCase(suffixOf(name));
  if (suffix == "app")
    return {PreprocessedSource, {}};
  if (suffix == "mac")
    return {MacroSource, {}};
  if (suffix == "asm")
    return {AssemblerSource, {}};
  if (suffix == "rel")
    return {Object, {}};
  if (suffix == "lib")
    return {Library, {}};
  if (suffix == "lnk" || suffix == "lcf")
    return {LinkerCommandFile, {}};
  if (suffix == "s")
    return {AssemblerSource, "an 'assembler'"};
  if (suffix == "a")
    return {Library, "a 'library'"};
  return {Object, "an 'object'"}; // obj, abs, o and anything else
}

InputClass classifyOutput(std::string_view name) {
  std::string suffix = lowerCase(suffixOf(name));
  if (suffix == "asm" || suffix == "s")
    return AssemblerSource;
  if (suffix == "app")
    return PreprocessedSource;
  if (suffix == "mac")
    return MacroSource;
  if (suffix == "rel" || suffix == "obj" || suffix == "o")
    return Object;
  if (suffix == "lib" || suffix == "a")
    return Library;
  if (suffix == "lnk" || suffix == "lcf")
    return LinkerCommandFile;
  if (suffix == "abs")
    return Absolute;
  return Unclassified;
}

bool isNumber(std::string_view text, bool suffixNotation) {
  if (suffixNotation) {
    // With "1Fh" the "h" selects base 16 and "1F" is checked. "12b" fails in base 2 and again as
    // plain decimal below.
    if (!text.empty() && suffixBase(text.back()) != 0 &&
        allDigits(text.substr(0, text.size() - 1), suffixBase(text.back())))
      return true;
    return allDigits(text, 10);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return allDigits(text.substr(2), 16);
  // A lone "0" is too short for this branch and passes as decimal; "08" is refused as octal.
  if (text.size() > 1 && text[0] == '0')
    return allDigits(text.substr(1), 8);
  return allDigits(text, 10);
}

void addInputFile(const std::string &name) {
  // Patterns the shell did not expand name no file.
  if (name.find_first_of("*?") != std::string::npos)
    return;
  InputClassification found = classifyInput(name);
  if (!found.warningText.empty())
    warning(MessageId::Warning522, name, found.warningText);
  DriverState &d = gDriver;
  // Libraries and linker command files do not count as the first input, so a run given nothing
  // else ends with fatal message 100 in finishWords.
  if (found.inputClass != LinkerCommandFile && found.inputClass != Library && !d.firstInput)
    d.firstInput = name;
  switch (found.inputClass) {
  case PreprocessedSource:
  case MacroSource:
  case AssemblerSource:
    // The slot number must be taken before the empty entry is appended. For "x.rel y.asm z.lib",
    // y.asm gets slot 1, between the other two. An index stays valid when the vector grows.
    d.sources.push_back({name, found.inputClass, d.linkInputs.size()});
    d.linkInputs.emplace_back(); // filled when the source is assembled
    break;
  case Object:
    ++d.objectCount;
    d.linkInputs.push_back(name);
    break;
  default: // libraries and linker command files go to the linker as they are
    d.linkInputs.push_back(name);
    break;
  }
}

} // namespace vexdrv
