// The program's own texts, written under issue/shell/ like every Screen: the two help pop-ups,
// the page prompt, the save dialog's texts and notices, and the first line of a saved copy.
// Each is a UTF-8 file of lines; its text is the lines in code page 437, each line break the
// break of the place it is written to (a line feed on standard output and in the saved copy,
// line feed and carriage return in a pop-up's window, none in a help pop-up, whose window wraps
// its rows), and the line feed that ends the file's last line is no part of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"

namespace qwc {

enum class TextForm {
  kHelp,          // 17 rows of at most 49 columns, filled out with blanks to 49: 833 bytes
  kPrompt,        // the page prompt: an empty line, then one line under 80 columns
  kWindow,        // the save dialog's box: at most 9 rows of at most 42 columns, "\n\r" breaks
  kWindowFormat,  // as kWindow, holding "%s" (the file's name) once and no other %
  kFile,          // the saved copy's header: lines of at most 79 columns, "\n" breaks
};

struct ShellTextPlan {
  std::string_view file;    // relative to the issue folder
  std::string_view symbol;  // the generated constant
  TextForm form;
  std::string_view what;  // the comment over the constant
};

inline constexpr int kHelpRows = 17;
inline constexpr int kHelpColumns = 49;
inline constexpr int kDialogRows = 9;  // the save dialog's box, inside its frame
inline constexpr int kDialogColumns = 42;

inline constexpr ShellTextPlan kShellTexts[] = {
    {"shell/menuhelp.txt", "kMenuHelpText", TextForm::kHelp, "Page One's help (F1)"},
    {"shell/readerhelp.txt", "kReaderHelpText", TextForm::kHelp,
     "The help of the section menus and the article viewer (F1)"},
    {"shell/prompt.txt", "kPagePrompt", TextForm::kPrompt,
     "Written under every article page; its line feed puts it two rows below the page's end"},
    {"shell/save.txt", "kSavePromptText", TextForm::kWindow,
     "The save dialog; the name is typed where it leaves the cursor"},
    {"shell/cannotopen.txt", "kCannotOpenFormat", TextForm::kWindowFormat,
     "The save dialog when the file cannot be opened; %s is its name"},
    {"shell/cannotwrite.txt", "kCannotWriteFormat", TextForm::kWindowFormat,
     "When the saved copy could not be written whole; %s is the file's name"},
    {"shell/saving.txt", "kSavingText", TextForm::kWindow, "The save dialog while it saves"},
    {"shell/saveheader.txt", "kSaveHeader", TextForm::kFile,
     "The first line of every saved article, then an empty line"},
    {"shell/nosave.txt", "kNoSaveText", TextForm::kWindow,
     "Shown instead of the save dialog where an article may not be saved"},
};

struct CompiledText {
  const ShellTextPlan* plan = nullptr;
  std::string bytes;
  bool placeholder = false;
};

// The text of one file, every problem reported at its line and column.
std::optional<std::string> CompileShellText(std::string_view utf8, const ShellTextPlan& plan,
                                            const SourceRef& source, Diagnostics& diagnostics);

// A text of the right form naming the missing file, for draft builds.
std::string PlaceholderText(const ShellTextPlan& plan);

// The generated content/shell_texts.h.
std::string ShellTextsHeader(const std::vector<CompiledText>& texts);

}  // namespace qwc
