#include "compiler/diagnostics.h"

namespace qwc {

std::string FormatDiagnostic(const Diagnostic& d) {
  std::string out = d.file;
  if (d.line > 0) {
    out += ':' + std::to_string(d.line);
    if (d.column > 0) out += ':' + std::to_string(d.column);
  }
  out += ": error: ";
  if (!d.screen.empty()) out += d.screen + ": ";
  out += d.message;
  return out;
}

void Diagnostics::Error(const SourceRef& source, int line, int column, std::string message) {
  all_.push_back(Diagnostic{source.file, line, column, source.screen, std::move(message)});
}

std::string Diagnostics::Text() const {
  std::string out;
  for (const Diagnostic& d : all_) out += FormatDiagnostic(d) + '\n';
  return out;
}

}  // namespace qwc
