// The built-in functions of the macro processor: one table from keyword to
// handler, one short handler per function or family of functions.
//
// The expander meets "?keyword" and calls runBuiltin with the keyword; the
// arguments are still unread. runBuiltin finds the keyword's row, refuses
// a CPU-specific function the current CPU lacks (Error 341), and lets the
// row's handler read its arguments and build the replacement:
//
//     mov r1, ?lo(0x12345678)      row lo: CPU must answer hasLo()
//             ^^^^^^^^^^^^^^^      handler reads "(0x12345678)", evaluates
//     mov r1, 22136                it through the host, returns 22136
//
// Arguments come in three shapes. A value is evaluated (the host expands it
// first). A text is expanded to text: a string literal stands for its
// content, so "a,b" is one argument and "?N" is expanded inside. A list
// (?substr, the comparisons) is split at commas outside parentheses and
// must have exactly its number of arguments. A few results:
//
//     ?len( ab )            4 (blanks count)     ?chop( ab )    ab
//     ?substr(abcdef, 2, 3) cde                  ?num(255)      0xff (base 16)
//     ?eqs(abc, abc )       1 (each side loses one blank run at each end)
//     ?msg_stderr "n=?N"    prints n=5, records it, leaves one blank
//     ?typeof(r5)           2 on a RISC CPU, Error 341 on a CISC CPU
//
// The handlers report nothing themselves except warnings (540, 620); an
// error is raised, and the expander's line handling reports it and
// abandons the line.
#include <iostream>
#include <string>
#include <string_view>

#include "arch/architecture.h"
#include "base/error.h"
#include "expr/evaluator.h"
#include "macro/builtin_host.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "builtins";

// One reference being replaced: the keyword just read, the reader of the
// tokens after it and the host that expands and evaluates.
struct BuiltinCall {
  MacroWord keyword;
  ParsingFramework &reader;
  BuiltinHost &host;
};

using BuiltinHandler = TokenVector (*)(BuiltinCall &call);

// ---- argument readers and result makers

// "(tokens)": the raw tokens up to the matching ')', blanks and commas
// included. Blanks may stand between the keyword and '('.
TokenVector readParenthesized(ParsingFramework &reader) {
  reader.expectNonBlank(TokenKind::LeftParen);
  TokenVector tokens;
  tokens.reserve(16); // operands are short: one allocation, not one per doubling
  reader.collectUntilClose(tokens);
  return tokens;
}

// "(a, b, ...)": exactly `count` comma-separated arguments (Error 240
// otherwise); commas inside nested parentheses or a string literal do not
// separate.
ArgumentList readArgumentList(ParsingFramework &reader, size_t count) {
  reader.expectNonBlank(TokenKind::LeftParen);
  ArgumentList arguments;
  reader.parseArguments(arguments);
  if (arguments.size() != count)
    raiseError(MessageId::SyntaxError);
  return arguments;
}

// The argument as text (BuiltinHost::expandToText) and its tokens.
struct TextArgument {
  std::string text;
  TokenVector tokens;
};

TextArgument textArgument(BuiltinHost &host, const TokenVector &argument) {
  TextArgument result;
  result.text = host.expandToText(argument, result.tokens);
  return result;
}

// The expanded text of an argument without the blanks at its ends.
TokenVector trimmedTextArgument(BuiltinHost &host, const TokenVector &argument) {
  TokenVector tokens = std::move(textArgument(host, argument).tokens);
  trimAllBlanks(tokens);
  return tokens;
}

// Text cut into tokens again (single-byte rules: the host does not tell the
// character code).
TokenVector tokensOfText(std::string_view text) { return scanTokens(text, CodeSingleByte); }

// One decimal number token (Warning 540 when the value needs more than 32
// bits).
TokenVector decimalResult(int64_t value) { return {makeNumber(value, BaseDecimal)}; }

// ---- numbers, strings and messages

// The errors of a number or an expression (Errors 241 to 246), which
// ?num turns into a warning.
bool isExpressionError(const Message &message) {
  const auto index = message.index();
  return message.kind() == MessageKind::Error &&
         index >= static_cast<int32_t>(MessageId::InvalidNumber) &&
         index <= static_cast<int32_t>(MessageId::IllegalExpression);
}

// A ?substr position or length: negative or beyond 32 bits is Error 246.
int64_t substringBound(BuiltinHost &host, const TokenVector &argument) {
  const int64_t value = host.evaluate(argument);
  if (value < 0 || value > 4294967295LL)
    raiseError(MessageId::IllegalExpression);
  return value;
}

// A compared text loses one blank run at each end, so that ?eqs(a, a)
// compares "a" with "a" and not with " a"; blanks inside still count.
std::string comparedText(BuiltinHost &host, const TokenVector &argument) {
  return textOfTokens(trimmedTextArgument(host, argument));
}

bool relationHolds(MacroWord keyword, int order) {
  switch (keyword) {
  case MacroWord::Eqs:
    return order == 0;
  case MacroWord::Nes:
    return order != 0;
  case MacroWord::Lts:
    return order < 0;
  case MacroWord::Les:
    return order <= 0;
  case MacroWord::Gts:
    return order > 0;
  case MacroWord::Ges:
    return order >= 0;
  default:
    raiseInternal(kModule, 2);
  }
}

TokenVector evalBuiltin(BuiltinCall &call) {
  return decimalResult(call.host.evaluate(readParenthesized(call.reader)));
}

TokenVector numBuiltin(BuiltinCall &call) {
  const TokenVector argument = readParenthesized(call.reader);
  int64_t value = 0;
  try {
    value = call.host.evaluate(argument);
  } catch (const RaisedMessage &raised) {
    if (!isExpressionError(*raised.message))
      throw;
    reportMessage(makeWarning(MessageId::IllegalNumArgument));
  }
  return {makeNumber(value, call.host.numberBase())};
}

TokenVector lenBuiltin(BuiltinCall &call) {
  const TextArgument argument = textArgument(call.host, readParenthesized(call.reader));
  return decimalResult(static_cast<int64_t>(argument.text.size()));
}

TokenVector chopBuiltin(BuiltinCall &call) {
  return trimmedTextArgument(call.host, readParenthesized(call.reader));
}

TokenVector substrBuiltin(BuiltinCall &call) {
  const ArgumentList arguments = readArgumentList(call.reader, 3);
  const std::string text = textArgument(call.host, arguments[0]).text;
  const int64_t start = substringBound(call.host, arguments[1]);
  const int64_t length = substringBound(call.host, arguments[2]);
  if (static_cast<uint64_t>(start) >= text.size() || length == 0)
    return {};
  return tokensOfText(
      std::string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

TokenVector compareBuiltin(BuiltinCall &call) {
  const ArgumentList arguments = readArgumentList(call.reader, 2);
  const std::string left = comparedText(call.host, arguments[0]);
  const std::string right = comparedText(call.host, arguments[1]);
  // std::string compares bytes as unsigned values, a shorter prefix first.
  const int order = left.compare(right);
  return decimalResult(relationHolds(call.keyword, order) ? 1 : 0);
}

TokenVector messageBuiltin(BuiltinCall &call) {
  const Token *literal = call.reader.expectNonBlank(TokenKind::String);
  // A lone string literal expands to its content, cut into tokens and
  // expanded: exactly the message text, and the host cuts it with the
  // run's character code.
  TokenVector unused;
  const std::string text = call.host.expandToText({literal}, unused);
  if (call.keyword == MacroWord::MsgStdout) {
    std::cout << text << '\n' << std::flush;
  } else {
    // Recorded too, so that the text reaches the error file of -e; where
    // the form on standard error shows it in its log, only recorded.
    if (call.host.rawUserMessages())
      std::cerr << text << '\n' << std::flush;
    reportMessage(makeUserMessage(text));
  }
  return {blankToken()};
}

// ---- questions to the CPU description

// The operand of ?typeof, ?nextreg, ?regtype and ?operator_sign: the text
// of the argument without one blank run at each end.
TokenVector operandOf(BuiltinCall &call) {
  return trimmedTextArgument(call.host, readParenthesized(call.reader));
}

TokenVector loBuiltin(BuiltinCall &call) {
  return decimalResult(call.host.evaluate(readParenthesized(call.reader)) & 0xFFFF);
}

TokenVector hiBuiltin(BuiltinCall &call) {
  return decimalResult((call.host.evaluate(readParenthesized(call.reader)) >> 16) & 0xFFFF);
}

TokenVector typeofBuiltin(BuiltinCall &call) {
  return decimalResult(currentArchitecture().typeOf(operandOf(call)));
}

TokenVector memoryPartBuiltin(BuiltinCall &call) {
  const TextArgument argument = textArgument(call.host, readParenthesized(call.reader));
  TokenBuffer operand(argument.tokens);
  OffsetBaseParser parser(operand);
  TokenVector offset;
  TokenVector base;
  if (!parser.split(offset, base))
    return argument.tokens;
  // The part is already expanded text: it is evaluated as it stands rather
  // than handed to the host, which would expand it a second time.
  TokenBuffer part(call.keyword == MacroWord::Memoffset ? offset : base);
  MacroprocessExpressionEvaluator evaluator(part);
  return decimalResult(evaluator.evaluate());
}

TokenVector nextregBuiltin(BuiltinCall &call) {
  const TokenVector operand = operandOf(call);
  const std::string name = textOfTokens(operand);
  const Architecture &cpu = currentArchitecture();
  // Not a register: the name itself, with its tokens as they were.
  if (!cpu.isRegister(name))
    return operand;
  std::string next;
  cpu.nextRegister(name, next);
  return tokensOfText(next);
}

TokenVector regtypeBuiltin(BuiltinCall &call) {
  return decimalResult(currentArchitecture().registerNumber(textOfTokens(operandOf(call))));
}

TokenVector operatorSignBuiltin(BuiltinCall &call) {
  return decimalResult(currentArchitecture().operatorSign(operandOf(call)));
}

TokenVector delayslotBuiltin(BuiltinCall &call) {
  // The question is about the line before the reference inside a macro
  // body; anywhere else it is refused.
  if (!call.host.inMacroBody())
    raiseError(MessageId::UnexpectedDelaySlot);
  return decimalResult(call.host.previousIsBranch() ? 1 : 0);
}

// ---- the table

using Availability = bool (Architecture::*)() const;

struct BuiltinEntry {
  MacroWord keyword;
  // The CPU description's answer to "may this function be used?"; null for
  // the functions every CPU has.
  Availability available;
  BuiltinHandler handler;
};

constexpr BuiltinEntry kBuiltins[] = {
    {MacroWord::Eval, nullptr, evalBuiltin},
    {MacroWord::Num, nullptr, numBuiltin},
    {MacroWord::Lo, &Architecture::hasLo, loBuiltin},
    {MacroWord::Hi, &Architecture::hasHi, hiBuiltin},
    {MacroWord::Len, nullptr, lenBuiltin},
    {MacroWord::Chop, nullptr, chopBuiltin},
    {MacroWord::Substr, nullptr, substrBuiltin},
    {MacroWord::Eqs, nullptr, compareBuiltin},
    {MacroWord::Nes, nullptr, compareBuiltin},
    {MacroWord::Lts, nullptr, compareBuiltin},
    {MacroWord::Les, nullptr, compareBuiltin},
    {MacroWord::Gts, nullptr, compareBuiltin},
    {MacroWord::Ges, nullptr, compareBuiltin},
    {MacroWord::Typeof, &Architecture::hasTypeOf, typeofBuiltin},
    {MacroWord::Memoffset, &Architecture::hasMemOffset, memoryPartBuiltin},
    {MacroWord::Membase, &Architecture::hasMemBase, memoryPartBuiltin},
    {MacroWord::Nextreg, &Architecture::hasNextReg, nextregBuiltin},
    {MacroWord::Regtype, &Architecture::hasRegType, regtypeBuiltin},
    {MacroWord::OperatorSign, &Architecture::hasOperatorSign, operatorSignBuiltin},
    {MacroWord::Delayslot, &Architecture::hasDelaySlot, delayslotBuiltin},
    {MacroWord::MsgStdout, nullptr, messageBuiltin},
    {MacroWord::MsgStderr, nullptr, messageBuiltin},
};

const BuiltinEntry *findBuiltin(MacroWord keyword) {
  for (const BuiltinEntry &entry : kBuiltins)
    if (entry.keyword == keyword)
      return &entry;
  return nullptr;
}

} // namespace

TokenVector runBuiltin(MacroWord keyword, ParsingFramework &reader, BuiltinHost &host) {
  const BuiltinEntry *entry = findBuiltin(keyword);
  // A directive or a definition keyword cannot stand inside a line.
  if (entry == nullptr)
    raiseError(MessageId::MacroFunctionNotAtLineStart, std::string(reservedWordText(keyword)));
  // Checked before the arguments are read: on a CPU without the function
  // its arguments mean nothing, so their errors would only mislead.
  if (entry->available != nullptr && !(currentArchitecture().*entry->available)())
    raiseError(MessageId::ArchitectureFunctionUnavailable,
               "?" + std::string(reservedWordText(keyword)));
  BuiltinCall call{keyword, reader, host};
  return entry->handler(call);
}

} // namespace kolma
