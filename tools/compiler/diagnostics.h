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
};

// "file:line:column: error: screen: message", leaving out what is not known.
std::string FormatDiagnostic(const Diagnostic& diagnostic);

class Diagnostics {
 public:
  void Error(const SourceRef& source, int line, int column, std::string message);
  void Error(const SourceRef& source, std::string message) {
    Error(source, 0, 0, std::move(message));
  }
  bool Empty() const { return all_.empty(); }
  std::size_t Count() const { return all_.size(); }
  const std::vector<Diagnostic>& All() const { return all_; }
  // Every message, one a line.
  std::string Text() const;

 private:
  std::vector<Diagnostic> all_;
};

}  // namespace qwc
