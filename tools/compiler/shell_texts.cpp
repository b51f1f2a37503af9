#include "compiler/shell_texts.h"

#include <algorithm>

#include "compiler/encoding.h"
#include "compiler/generate.h"
#include "compiler/utf8.h"

namespace qwc {

namespace {

struct FormRules {
  int rows;     // at most, 0 for any number
  int columns;  // at most
  // Goes between rows, never after the last, so a file of "a" and "b" lines compiles to "a\nb"
  // under "\n".
  std::string_view lineBreak;
};

FormRules RulesOf(TextForm form) {
  switch (form) {
    case TextForm::kHelp:
      return {kHelpRows, kHelpColumns, ""};
    case TextForm::kPrompt:
      return {2, 79, "\n"};
    case TextForm::kWindow:
    case TextForm::kWindowFormat:
      return {kDialogRows, kDialogColumns, "\n\r"};
    case TextForm::kFile:
      return {0, 79, "\n"};
  }
  return {0, 79, "\n"};
}

// One line in code page 437, or nothing after reporting what cannot be shown.
std::optional<std::string> LineText(std::string_view line, int number, int columns,
                                    const SourceRef& source, Diagnostics& d) {
  std::string out;
  // Counts characters, not bytes, so a multi-byte character is one column in the limit and in the
  // messages.
  int column = 0;
  for (std::size_t at = 0; at < line.size();) {
    ++column;
    const Decoded c = DecodeUtf8(line, at);
    if (c.length == 0) {
      d.Error(source, number, column, "bytes that are not UTF-8");
      return std::nullopt;
    }
    at += c.length;
    // Control characters are refused before the glyph lookup. That includes tabs and carriage
    // returns, so a file with CR LF line ends fails on its lines.
    const std::optional<std::uint8_t> glyph =
        c.character < 0x20 || c.character == 0x7F ? std::nullopt : ScreenGlyph(c.character);
    if (!glyph) {
      d.Error(source, number, column,
              "the character " + DescribeCharacter(c.character) + " cannot be shown here");
      return std::nullopt;
    }
    // With 79 columns, the 80th character is reported at its own column and the rest of the line
    // is not read.
    if (column == columns + 1) {
      d.Error(source, number, column,
              "the line is longer than the " + std::to_string(columns) + " columns it has");
      return std::nullopt;
    }
    out += static_cast<char>(*glyph);
  }
  return out;
}

// The text must end in a line feed, which CompileShellText checks first. Without one, find gives
// npos, end + 1 wraps to 0 and the loop never ends.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What the form asks of the whole text beyond its rows and columns, if anything is wrong.
std::optional<std::string> FormProblem(TextForm form, const std::vector<std::string>& lines,
                                       const std::string& text) {
  if (form == TextForm::kHelp && static_cast<int>(lines.size()) != kHelpRows) {
    return "a help text is " + std::to_string(kHelpRows) + " rows, one a line; the file has " +
           std::to_string(lines.size());
  }
  if (form == TextForm::kPrompt && (lines.size() != 2 || !lines[0].empty() || lines[1].empty())) {
    return "the page prompt is an empty line (it starts under the page), then the prompt's one "
           "line";
  }
  const std::size_t format = text.find("%s");
  const std::size_t percents = static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
  // One % in all, and it begins %s; even an escaped "%%" counts as two and is refused.
  if (form == TextForm::kWindowFormat && (format == std::string::npos || percents != 1)) {
    return "the text holds %s, where the file's name goes, once, and no other %";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CompileShellText(std::string_view utf8, const ShellTextPlan& plan,
                                            const SourceRef& source, Diagnostics& d) {
  // The diagnostics may already hold reports on other texts, so only a rise in the count fails
  // this one.
  const std::size_t errorsAtStart = d.Count();
  if (utf8.empty() || utf8.back() != '\n') {
    d.Error(source, "the file's last line does not end with a line feed");
    return std::nullopt;
  }
  const FormRules rules = RulesOf(plan.form);
  std::vector<std::string> lines;
  for (std::string_view line : Lines(utf8)) {
    const int number = static_cast<int>(lines.size()) + 1;
    if (rules.rows > 0 && number == rules.rows + 1) {
      d.Error(source, number, 0, "the text has more than " + std::to_string(rules.rows) + " rows");
      return std::nullopt;
    }
    // A faulty line is kept as an empty one, so numbering stays right and later lines are still
    // checked in the same run.
    lines.push_back(LineText(line, number, rules.columns, source, d).value_or(""));
  }
  if (d.Count() != errorsAtStart) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += rules.lineBreak;
    text += lines[i];
    // Help rows have no line break, so each is padded to full width to make the next start in its
    // first column. LineText has held the line to kHelpColumns, one byte a column, so this never
    // shortens it.
    if (plan.form == TextForm::kHelp)
      text.resize(text.size() + kHelpColumns - lines[i].size(), ' ');
  }
  if (std::optional<std::string> problem = FormProblem(plan.form, lines, text)) {
    d.Error(source, *problem);
    return std::nullopt;
  }
  return text;
}

std::string PlaceholderText(const ShellTextPlan& plan) {
  const std::string name = "[" + std::string(plan.file) + " is not written yet]";
  switch (plan.form) {
    case TextForm::kHelp: {
      std::string text(static_cast<std::size_t>(kHelpRows * kHelpColumns), ' ');
      // Offset 8 * kHelpColumns + 1 is the ninth row's second column. Replacing as many characters
      // as are put in keeps the text at its full size.
      return text.replace(static_cast<std::size_t>(8 * kHelpColumns + 1), name.size(), name);
    }
    case TextForm::kPrompt:
      return "\n" + name;
    case TextForm::kWindow:
      return "\n\r" + name;
    case TextForm::kWindowFormat:
      // Keeps the single %s that FormProblem asks of this form.
      return "\n\r" + name + "\n\r%s";
    case TextForm::kFile:
      return name + "\n\n";
  }
  return name;
}

std::string ShellTextsHeader(const std::vector<CompiledText>& texts) {
  std::string h = kGeneratedNotice;
  h +=
      "// The program's own texts, from issue/shell/: the help pop-ups, the page prompt, the save\n"
      "// dialog's texts and notices, and the saved copy's header. Code page 437.\n"
      "#pragma once\n\n#include <string_view>\n\nnamespace content {\n";
  for (const CompiledText& text : texts) {
    const std::string symbol(text.plan->symbol);
    h += "\n// " + std::string(text.plan->what) + ": issue/" + std::string(text.plan->file) + ".\n";
    if (text.plan->form == TextForm::kHelp) {
      h += "// " + std::to_string(kHelpRows) + " rows of " + std::to_string(kHelpColumns) +
           " characters, no line breaks: the window wraps them.\n";
      h += "inline constexpr char " + symbol + "[] =\n" + CppStringLiteral(text.bytes, "    ") +
           ";\n";
      // The generated check subtracts the literal's closing zero, so it fails if the array's
      // length differs from the compiled bytes.
      h += "static_assert(sizeof " + symbol + " - 1 == " + std::to_string(text.bytes.size()) +
           ");\n";
      continue;
    }
    h += "inline constexpr std::string_view " + symbol + " =\n" +
         CppStringLiteral(text.bytes, "    ") + ";\n";
  }
  return h + "\n}  // namespace content\n";
}

}  // namespace qwc
