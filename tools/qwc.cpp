// qwc: compiles the issue folder into the program's constant Screens.
//
//   qwc [--draft] [--summary] [--layout-errors] <issue folder> <output folder>
//   qwc --screen <framed|picture|advert|intro|text|shell> <file>
//
// The second form compiles and checks one file and writes its Screen's bytes (a text file's
// pages one after the other; for shell, one of the program's own texts under issue/shell/,
// known by its file name) to standard output.
//
// Writes <output>/content/units.h, content/issue_index.h, one content/unit_<name>.cpp per unit
// and content/issue_index.cpp (files whose text is unchanged are left alone), then touches
// <output>/content/qwc.stamp. Every problem is reported as "file:line:column: error: Screen:
// message"; when there is any, nothing is written and the exit status is 1. Faults of the page
// layout rules are only warnings ("file:line: warning: V article A page 3: ... [rule]") unless
// --layout-errors makes them errors; --screen always treats them as errors.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "compiler/art.h"
#include "compiler/emit.h"
#include "compiler/generate.h"
#include "compiler/issue.h"
#include "compiler/shell_texts.h"
#include "compiler/source_file.h"
#include "compiler/text.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qwc [--draft] [--summary] [--layout-errors] <issue folder> <output folder>\n"
               "       qwc --screen <framed|picture|advert|intro|text|shell> <file>\n");
  return 2;
}

int OneScreen(const std::string& kind, const std::string& file) {
  const qwc::SourceFile sourceFile = qwc::ReadSourceFile(file);
  if (!sourceFile.read) {
    std::fprintf(stderr, "%s: error: %s\n", file.c_str(), sourceFile.problem.c_str());
    return 1;
  }
  const std::string& text = sourceFile.text;
  qwc::Diagnostics diagnostics;
  const qwc::SourceRef source{file, kind};
  std::string bytes;
  if (kind == "shell") {
    const std::string name = std::filesystem::path(file).filename().string();
    const qwc::ShellTextPlan* plan = nullptr;
    for (const qwc::ShellTextPlan& p : qwc::kShellTexts) {
      if (std::filesystem::path(p.file).filename() == name) plan = &p;
    }
    if (plan == nullptr) {
      std::fprintf(stderr, "qwc: %s is none of the program's own texts under issue/shell/\n",
                   file.c_str());
      return 1;
    }
    bytes = qwc::CompileShellText(text, *plan, source, diagnostics).value_or("");
  } else if (kind == "text") {
    if (auto pages = qwc::ParseArticle(text, source, diagnostics)) {
      for (const qwc::TextPage& page : *pages) {
        if (qwc::CheckTextPage(page.bytes, source, diagnostics)) bytes += page.bytes;
      }
    }
  } else {
    qwc::ArtKind artKind = qwc::ArtKind::kFramed;
    bool known = false;
    for (const qwc::ArtRules& rules : qwc::kArtRules) {
      if (kind == rules.name) artKind = rules.kind, known = true;
    }
    if (!known) return Usage();
    if (auto art = qwc::ParseArt(text, artKind, source, diagnostics)) {
      if (auto screen = qwc::CompileArt(*art, source, diagnostics)) bytes = *screen;
    }
  }
  if (!diagnostics.Empty()) {
    std::fputs(diagnostics.Text().c_str(), stderr);
    return 1;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// The generated sources (files whose text is unchanged left alone), then the stamp.
bool WriteOutput(const qwc::CompiledIssue& issue, const std::filesystem::path& output, bool draft) {
  std::error_code error;
  std::filesystem::create_directories(output / "content", error);
  for (const qwc::GeneratedFile& file : qwc::GenerateSources(issue, draft)) {
    if (!WriteIfChanged(output / file.path, file.text)) {
      std::fprintf(stderr, "qwc: cannot write %s\n", (output / file.path).string().c_str());
      return false;
    }
  }
  std::ofstream stamp(output / "content" / "qwc.stamp", std::ios::trunc);
  stamp << "compiled\n";
  stamp.close();
  if (!stamp) {
    std::fprintf(stderr, "qwc: cannot write the stamp file\n");
    return false;
  }
  return true;
}

// Each unit's size when asked; how much of a draft is still placeholders.
void Report(const qwc::CompiledIssue& issue, bool summary) {
  std::size_t placeholders = 0;
  std::size_t screens = 0;
  if (summary) std::printf("%-8s %8s %s\n", "unit", "bytes", "placeholders");
  for (const qwc::CompiledUnit& unit : issue.units) {
    std::size_t missing = 0;
    for (const qwc::CompiledScreen* s : unit.Screens()) missing += s->placeholder ? 1 : 0;
    placeholders += missing;
    screens += unit.Screens().size();
    if (summary) std::printf("%-8s %8zu %zu\n", unit.plan->name.c_str(), unit.Bytes(), missing);
  }
  if (placeholders > 0) {
    std::fprintf(stderr, "qwc: draft content: %zu of %zu Screens are placeholders\n", placeholders,
                 screens);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--screen") return OneScreen(argv[2], argv[3]);
  qwc::CompileOptions options;
  bool summary = false;
  bool layoutErrors = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--draft") {
      options.draft = true;
    } else if (arg == "--summary") {
      summary = true;
    } else if (arg == "--layout-errors") {
      layoutErrors = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) return Usage();

  qwc::Diagnostics diagnostics;
  diagnostics.layoutErrors = layoutErrors;
  const std::optional<qwc::CompiledIssue> issue = qwc::CompileIssue(paths[0], options, diagnostics);
  if (diagnostics.WarningCount() > 0) {
    std::fputs(diagnostics.WarningText().c_str(), stderr);
    std::fprintf(stderr, "qwc: %zu page layout warning%s (errors with --layout-errors)\n",
                 diagnostics.WarningCount(), diagnostics.WarningCount() == 1 ? "" : "s");
  }
  if (!issue) {
    std::fputs(diagnostics.Text().c_str(), stderr);
    std::fprintf(stderr, "qwc: %zu error%s; nothing written\n", diagnostics.Count(),
                 diagnostics.Count() == 1 ? "" : "s");
    return 1;
  }
  if (!WriteOutput(*issue, paths[1], options.draft)) return 1;
  Report(*issue, summary);
  return 0;
}
