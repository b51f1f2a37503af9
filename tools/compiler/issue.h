// The whole issue: every source file read, compiled to Screens and checked, unit by unit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/catalogue.h"
#include "compiler/diagnostics.h"
#include "compiler/screen_kinds.h"
#include "compiler/shell_texts.h"

namespace qwc {

struct CompiledScreen {
  std::string key;    // how qwshow and the index name it: "menu", "a 3", "c", "notice 2", "2"
  std::string title;  // the name in messages: "V article A page 3"
  ScreenKind kind = ScreenKind::kTextPage;
  std::string source;        // the source file relative to the issue folder; empty when built in
  bool placeholder = false;  // made up for a missing file (draft builds only)
  std::string bytes;
  std::string symbol;  // the exported array's name, or empty
};

struct CompiledArticle {
  char item = 'a';
  std::vector<CompiledScreen> pages;
};

struct CompiledUnit {
  const UnitPlan* plan = nullptr;
  std::optional<CompiledScreen> menu;
  std::vector<CompiledArticle> articles;   // with a stored page count
  std::vector<CompiledArticle> uncounted;  // N and A
  std::vector<CompiledScreen> others;
  std::vector<CompiledScreen> clears;

  // Screens with their NULs, 4 bytes per page-table entry, 2 per stored page count.
  std::size_t Bytes() const;
  // Every Screen, in the unit's data order: menu, pages, others, clears.
  std::vector<const CompiledScreen*> Screens() const;
  bool Complete() const;  // no placeholders
};

struct CompiledIssue {
  std::shared_ptr<const IssuePlan> plan;  // what the units' plans point into
  std::vector<CompiledUnit> units;        // in catalogue order
  std::vector<CompiledText> texts;        // the program's own texts, as kShellTexts lists them
};

inline constexpr std::size_t kUnitLimit = 65536;  // a unit holds less than this

struct CompileOptions {
  bool draft = false;  // missing files become placeholder Screens
};

// Compiles the issue folder. Reports every problem found; nothing when there was any.
std::optional<CompiledIssue> CompileIssue(const std::filesystem::path& issue,
                                          const CompileOptions& options, Diagnostics& diagnostics);

}  // namespace qwc
