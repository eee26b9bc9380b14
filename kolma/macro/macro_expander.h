// The expanders of the '?' pass: the references "?name" inside a line.
//
// How a reference is replaced
// ---------------------------
// The trigger character (a token compared by identity, '?' unless ?trigger
// chose another) followed by a name is a reference. The name is looked up
// in the macro table and replaced by what it stands for:
//
//     ?set(N, 5)          N is a numeric variable holding 5
//     ?define(W) (?N+1)   W is a one-line replacement
//     mov a, ?W           -> mov a, 5+1
//
// A built-in function (a reserved word) reads its own arguments and is
// replaced by its result; an ?assign text and a one-line replacement are
// expanded again with the symbol in the active table, so that "?W" inside
// W's own replacement stays as written; that is how recursion stops. Names
// of other kinds (macro functions, parameters) stay as text; a name that is
// not in the table is Error 345.
//
// MacroProcessExpander works on a token list (an argument, a condition, a
// replacement) and yields a new list: the tokens read since the last output
// wait in `pending_` and are either passed on unchanged or replaced as a
// whole. MacroLineHeadExpander works on the lines of a level's Text in
// place, reading through the processor's own reader: a replacement edits
// the Text from the trigger to the reader's position, and the reader goes
// on after it. At the head of a line it also starts the call of a
// ?define body-form function ("?NAME(a, b)" alone on its line).
//
// Every reference counts as one open level while it is replaced (Error 325
// beyond 32, together with the directives and calls of the processor), so
// references that expand into each other cannot nest without bound.
#pragma once

#include <cstdint>
#include <string>

#include "macro/builtin_host.h"
#include "pass/expander.h"
#include "pass/pass_settings.h"
#include "text/line.h"
#include "text/text.h"

namespace kolma {

class MacroProcessor;
class Symbol;

// More open levels than this (directives, calls, loops and references
// together) is Error 325.
inline constexpr int32_t kMaxMacroNesting = 32;

// What a processing level passes on to the expanders and the levels it
// makes; nothing flows back.
struct LevelState {
  // The token that starts directives and references.
  const Token *trigger = nullptr;
  // Open levels, counted up to kMaxMacroNesting.
  int32_t nestingDepth = 0;
  // ?restrict_macro or --disable-macro-expand: calls and one-line
  // replacements stay as written.
  bool restricted = false;
  // Definitions made here are not shown in the list file.
  bool noListing = false;
  // The level runs a macro function body (?delayslot is allowed).
  bool inMacroBody = false;
};

// A token vector borrowed from the spare ones that finished expanders and
// expressions left, given back (emptied, its room kept) when it goes: for
// the short lists that expressions and directives gather thousands of
// times, which would otherwise be allocated and freed every time.
class SpareTokens {
public:
  SpareTokens();
  ~SpareTokens();
  SpareTokens(const SpareTokens &) = delete;
  SpareTokens &operator=(const SpareTokens &) = delete;

  TokenVector &tokens() { return tokens_; }

private:
  TokenVector tokens_;
};

// Counts one open level for its lifetime; Error 325 when it would be one
// too many.
class NestingGuard {
public:
  explicit NestingGuard(int32_t &depth);
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;

private:
  int32_t &depth_;
};

class MacroProcessExpander : public Expander, public BuiltinHost {
public:
  // The settings and tables belong to the pass; `previousHead` is the first
  // token other than a blank of the previous line (for ?delayslot), or null.
  MacroProcessExpander(const PassSettings &settings, SymbolTable &symbols,
                       SymbolTable &activeMacros, const LevelState &state,
                       const Token *previousHead);
  ~MacroProcessExpander() override;

  // The reading operations record what they take in `pending_` (unless the
  // expander edits a Text in place).
  const Token *next() override;
  // The token must be the last one taken (internal error otherwise).
  void unget(const Token *token) override;
  const Token *nextNonBlank() override;
  void skipLine() override;
  // Expands every reference the stream holds into output() (a list
  // expander: the line-head expander edits its Text instead).
  void expand(TokenStream &stream) override;

  TokenVector expandTokens(const TokenVector &tokens) override;
  std::string expandToText(const TokenVector &tokens, TokenVector &textTokens) override;
  int64_t evaluate(const TokenVector &tokens) override;
  bool inMacroBody() const override { return state_.inMacroBody; }
  bool previousIsBranch() const override;
  BaseCode numberBase() const override { return settings_.numberBase; }
  bool rawUserMessages() const override { return settings_.rawUserMessages; }

  LevelState &state() { return state_; }
  const LevelState &state() const { return state_; }

protected:
  // At a trigger: the reference after it. `name` is the identifier when it
  // was read already. True when the rest of the line was consumed.
  bool handleReference(const Token *name);
  // The reference to a symbol of the macro table.
  virtual bool handleSymbol(Symbol *symbol, const Token *name);
  // Replaces a reference to a built-in function, a one-line replacement,
  // an ?assign text or a numeric variable; other kinds stay as written.
  void replaceReference(Symbol *symbol);
  // Passes the tokens read since the last output on unchanged.
  virtual void flush();
  // Puts the tokens in place of those read since the last output.
  virtual void replace(const TokenVector &tokens);
  // The tokens expanded as the rest of a line (not its head): a body-form
  // function named in them is Error 330.
  TokenVector expandLineRest(const TokenVector &tokens);

  const PassSettings &settings_;
  LevelState state_;
  const Token *previousHead_;
  TokenVector pending_;
  // False when the tokens are read from a Text that is edited in place.
  bool recording_ = true;
  // The one-token replacement of a numeric variable, kept for reuse.
  TokenVector number_;
  // A body-form function named in the tokens is Error 330.
  bool refuseBodyCalls_ = false;
  // The output is (part of) one line: Fatal 040 as soon as it is too long,
  // so that replacements that double at every level end at once.
  LineLengthCount outputLength_;

private:
  // The symbol's tokens expanded with the symbol in the active table.
  TokenVector expandActive(Symbol *symbol);
  // The tokens expanded by a new expander into `out` (emptied first).
  void expandInto(const TokenVector &tokens, TokenVector &out);
};

class MacroLineHeadExpander final : public MacroProcessExpander {
public:
  MacroLineHeadExpander(MacroProcessor &owner, const PassSettings &settings, SymbolTable &symbols,
                        SymbolTable &activeMacros, const LevelState &state);
  ~MacroLineHeadExpander() override;

  // The reader of the level's Text, shared with the processor; it is read
  // directly, since the line head records nothing.
  void setReader(TextReference &reader);
  const Token *next() override { return reader_->next(); }
  const Token *nextNonBlank() override { return reader_->skipBlanks(); }
  void skipLine() override { reader_->passLine(); }
  // The processor starts a line: the line before, as it stood when it was
  // started, becomes the previous line.
  void beginLine(const LineBuffer *line);
  // Where the trigger of the reference at the head of the line stands.
  void setTriggerPosition(const Position &position) { triggerPosition_ = position; }

  // The rest of the current line: its references are replaced in place.
  void processLine();
  // A line that starts with the trigger and a name that is no directive:
  // the reference (a call when it names a body-form function), then the
  // rest of the line.
  void processNameAtHead(const Token *name);

protected:
  bool handleSymbol(Symbol *symbol, const Token *name) override;
  // The tokens read stay where they are in the Text.
  void flush() override {}
  // Replaces the Text from the trigger to the reader's position.
  void replace(const TokenVector &tokens) override;

private:
  // The rest of the line expanded as a token list and replaced in one edit.
  void processRestAtOnce();
  // Fatal 040 when an edit made the current line too long.
  void checkEditedLine();

  MacroProcessor &owner_;
  TextReference *reader_ = nullptr;
  bool atLineHead_ = false;
  Position triggerPosition_;
  const Token *currentHead_ = nullptr;
};

} // namespace kolma
