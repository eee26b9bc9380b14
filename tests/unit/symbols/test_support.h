// Helpers shared by the symbol, table, evaluator and parsing-framework
// suites: tokens from text, and catching the message a call raises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/error.h"
#include "app/option.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma::testing {

// The tokens a TextScanner cuts from the text (comments recognised).
inline TokenVector tokensOf(const std::string &text) {
  StringSource source(text);
  TextScanner scanner(source, kCharsetNone);
  TokenVector tokens;
  for (const Token *token = scanner.next(); token != nullptr; token = scanner.next())
    tokens.push_back(token);
  return tokens;
}

// The tokens a plain TokenScanner cuts from the text (";" is one token).
inline TokenVector plainTokensOf(const std::string &text) { return scanTokens(text, kCharsetNone); }

inline std::string textOf(const TokenVector &tokens) {
  std::string text;
  for (const Token *token : tokens)
    text += token->text();
  return text;
}

// What a call raised: the message's catalogue index and kind.
struct Raised {
  int32_t index;
  MessageKind kind;
  std::string first;
};

template <class Call> std::optional<Raised> raisedBy(Call &&call) {
  try {
    std::forward<Call>(call)();
  } catch (const RaisedMessage &raised) {
    return Raised{raised.message->index(), raised.message->kind(), raised.message->firstArgument()};
  }
  return std::nullopt;
}

inline int32_t indexOf(MessageId id) { return static_cast<int32_t>(id); }

// Runs with --no-identifier-limit given for the lifetime of the object.
class NoIdentifierLimit {
public:
  NoIdentifierLimit() {
    destroyOptions();
    options().parse({"a.mac", "--no-identifier-limit"});
  }
  ~NoIdentifierLimit() { destroyOptions(); }
  NoIdentifierLimit(const NoIdentifierLimit &) = delete;
  NoIdentifierLimit &operator=(const NoIdentifierLimit &) = delete;
};

} // namespace kolma::testing
