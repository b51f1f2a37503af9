// Error reports of the content compiler: each names the source file (and line and column where
// there is one) and the Screen it belongs to.
#pragma once

#include <string>
#include <vector>

namespace qwc {

// Where a Screen comes from: the file as shown in messages, and the Screen's name
// ("V article C page 3", "B advert c", "shell IntroScreen").
struct SourceRef {
  std::string file;
  std::string screen;
};

struct Diagnostic {
  std::string file;
  int line = 0;    // 0 when the problem has no line (a missing file, a size)
  int column = 0;  // 0 when it has no column
  std::string screen;
  std::string message;
  bool warning = false;
};

// "file:line:column: error: screen: message" ("warning:" for a warning), leaving out what is not
// known.
std::string FormatDiagnostic(const Diagnostic& diagnostic);

// A broken or hostile source could give millions of messages: the first this many errors (and,
// apart, warnings) are kept, the rest only counted.
inline constexpr std::size_t kMaxDiagnostics = 50;

class Diagnostics {
 public:
  void Error(const SourceRef& source, int line, int column, std::string message);
  void Error(const SourceRef& source, std::string message) {
    Error(source, 0, 0, std::move(message));
  }
  // A page layout fault: an error, or only a warning while layoutErrors is off (the issue's
  // pages are being reworked to the layout rules; a build may not stop on them yet).
  void Layout(const SourceRef& source, int line, std::string message);
  bool layoutErrors = true;

  bool Empty() const { return Count() == 0; }
  std::size_t Count() const { return all_.size() + moreErrors_; }  // errors, kept or not
  std::size_t WarningCount() const { return warnings_.size() + moreWarnings_; }
  bool Full() const { return moreErrors_ > 0; }  // errors are no longer kept
  const std::vector<Diagnostic>& All() const { return all_; }
  const std::vector<Diagnostic>& Warnings() const { return warnings_; }
  // Every error kept, one a line, then how many more there were.
  std::string Text() const;
  // Every warning kept, one a line, then how many more there were.
  std::string WarningText() const;

 private:
  std::vector<Diagnostic> all_;
  std::vector<Diagnostic> warnings_;
  std::size_t moreErrors_ = 0;
  std::size_t moreWarnings_ = 0;
};

}  // namespace qwc
