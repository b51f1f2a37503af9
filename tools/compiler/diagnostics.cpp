/*
 * Keeps errors and warnings in two lists with a limit of their own and turns them into text. Past
 * the limit a message is dropped and counted, and the texts end with that count.
 */
#include "compiler/diagnostics.h"

namespace qwc {

std::string FormatDiagnostic(const Diagnostic& d) {
  std::string out = d.file;
  if (d.line > 0) {
    out += ':' + std::to_string(d.line);
    if (d.column > 0) out += ':' + std::to_string(d.column);
  }
  out += d.warning ? ": warning: " : ": error: ";
  if (!d.screen.empty()) out += d.screen + ": ";
  out += d.message;
  return out;
}

namespace {

std::string More(std::size_t more, const char* what) {
  if (more == 0) return "";
  return "qwc: " + std::to_string(more) + " more " + what + (more == 1 ? "" : "s") + " not shown\n";
}

}  // namespace

void Diagnostics::Error(const SourceRef& source, int line, int column, std::string message) {
  // With 50 kept, the 51st error only raises the counter.
  if (all_.size() == kMaxDiagnostics) {
    ++moreErrors_;
    return;
  }
  all_.push_back(Diagnostic{source.file, line, column, source.screen, std::move(message)});
}

void Diagnostics::Layout(const SourceRef& source, int line, std::string message) {
  // Read at the time of the call, so a change affects later faults alone.
  if (layoutErrors) {
    Error(source, line, 0, std::move(message));
    return;
  }
  if (warnings_.size() == kMaxDiagnostics) {
    ++moreWarnings_;
    return;
  }
  warnings_.push_back(Diagnostic{source.file, line, 0, source.screen, std::move(message), true});
}

std::string Diagnostics::WarningText() const {
  std::string out;
  for (const Diagnostic& d : warnings_) out += FormatDiagnostic(d) + '\n';
  return out + More(moreWarnings_, "warning");
}

std::string Diagnostics::Text() const {
  std::string out;
  for (const Diagnostic& d : all_) out += FormatDiagnostic(d) + '\n';
  return out + More(moreErrors_, "error");
}

}  // namespace qwc
