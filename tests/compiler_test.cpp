// The content compiler: the encoding subset, renditions and moves, each kind of artwork and text
// compiled to known bytes, and the error every kind of bad source gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/art.h"
#include "compiler/catalogue.h"
#include "compiler/emit.h"
#include "compiler/encoding.h"
#include "compiler/generate.h"
#include "compiler/issue.h"
#include "compiler/shell_texts.h"
#include "compiler/text.h"
#include "console/screen_model.h"
#include "support/files.h"
#include "support/screens.h"

namespace {

using qwc::ArtKind;

std::string Fixture(const std::string& name) {
  return testing_support::ReadFile(std::string(QW_SOURCE_DIR) + "/tests/fixtures/compiler/" + name);
}

console::ScreenModel Draw(std::string_view bytes) {
  console::ScreenModel model;
  console::ResetModel(model);
  console::Interpret(model, bytes);
  return model;
}

// Compiles one art text; the bytes, or "" with the messages in `errors`.
std::string CompileArtText(const std::string& text, ArtKind kind, std::string* errors = nullptr) {
  qwc::Diagnostics d;
  const qwc::SourceRef source{"test.art", "test screen"};
  std::string bytes;
  if (auto art = qwc::ParseArt(text, kind, source, d)) {
    if (auto screen = qwc::CompileArt(*art, source, d)) bytes = *screen;
  }
  if (errors != nullptr) *errors = d.Text();
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// The encoding subset.

TEST(CompilerEncoding, AcceptsExactlyTheSubset) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"\x1b[2J", true},
      {"\x1b[0;m", true},
      {"\x1b[;5H\x1b[2H\x1b[25;80H\x1b[H", true},
      {"\x1b[A\x1b[3B\x1b[79C\x1b[D\x1b[s\x1b[u", true},
      {"\x1b[0;1;5;30;47;39m\x1b[m", true},
      {"text\n\x04\x0f\x80\xff", true},
      {"\x1b[1J", false},     // only ESC [2J erases
      {"\x1b[2K", false},     // erase-line is not ours
      {"\x1b[26;1H", false},  // off the screen
      {"\x1b[1;81H", false},
      {"\x1b[0;4m", false},  // underline
      {"\x1b[38m", false},
      {"\x1b[1;2A", false},  // a move takes one count
      {"\x1b[3s", false},
      {"\x1b[?25l", false},
      {"\x1b(B", false},
      {"\x1b[12", false},  // unfinished
      {"a\rb", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"\x07", false},
      {"\x7f", false},
      {"\x01", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!qwc::CheckEncoding(c.bytes).has_value(), c.ok) << testing::PrintToString(c.bytes);
  }
}

TEST(CompilerEncoding, MapsUnicodeToScreenGlyphs) {
  EXPECT_EQ(qwc::ScreenGlyph(U'A'), 'A');
  EXPECT_EQ(qwc::ScreenGlyph(U'\u2666'), 0x04);  // diamond
  EXPECT_EQ(qwc::ScreenGlyph(U'\u263C'), 0x0F);  // sun
  EXPECT_EQ(qwc::ScreenGlyph(U'\u2550'), 0xCD);  // double horizontal
  EXPECT_EQ(qwc::ScreenGlyph(U'\u00E9'), 0x82);  // e acute
  EXPECT_EQ(qwc::ScreenGlyph(U'\u00A0'), 0xFF);
  EXPECT_FALSE(qwc::ScreenGlyph(U'\u263A'));  // smiling face: a control-code glyph, not allowed
  EXPECT_FALSE(qwc::ScreenGlyph(U'\u2302'));  // house: 0x7F
  EXPECT_FALSE(qwc::ScreenGlyph(U'\t'));
  EXPECT_FALSE(qwc::ScreenGlyph(U'\u2603'));  // snowman: no form at all
  EXPECT_FALSE(qwc::ScreenGlyph(U'\u20AC'));  // euro sign
}

TEST(CompilerEncoding, RenditionChangesAreShortestAndCorrect) {
  using console::Rendition;
  struct Case {
    Rendition from, to;
    std::string want;
  };
  const Rendition normal{};
  const Rendition yellowOnBlue{6, 1, true, false};
  const Rendition redBlink{4, 0, false, true};
  const Rendition greyOnBlue{7, 1, false, false};
  const Case cases[] = {
      {normal, normal, ""},
      {normal, yellowOnBlue, "\x1b[1;33;44m"},
      {yellowOnBlue, greyOnBlue, "\x1b[0;44m"},  // bright goes off only with 0
      {greyOnBlue, normal, "\x1b[0m"},           // shorter than ESC [40m
      {normal, redBlink, "\x1b[5;31m"},
      {redBlink, Rendition{4, 0, true, true}, "\x1b[1m"},
      {redBlink, Rendition{2, 0, false, false}, "\x1b[0;32m"},
      {Rendition{0, 4, false, false}, Rendition{0, 0, false, false}, "\x1b[40m"},
  };
  for (const Case& c : cases) {
    const std::string got = qwc::SgrTransition(c.from, c.to);
    EXPECT_EQ(got, c.want);
    console::ScreenModel model;
    console::ResetModel(model);
    model.rendition = c.from;
    console::Interpret(model, got);
    EXPECT_EQ(model.rendition, c.to) << testing::PrintToString(got);
  }
  EXPECT_EQ(qwc::SgrAbsolute(Rendition{}), "\x1b[0m");
  EXPECT_EQ(qwc::SgrAbsolute(Rendition{0, 4, false, false}), "\x1b[0;30;41m");
  EXPECT_EQ(qwc::SgrFull(Rendition{}), "\x1b[0;37;40m");
  EXPECT_EQ(qwc::SgrFull(Rendition{6, 0, true, false}), "\x1b[0;1;33;40m");
}

TEST(CompilerEncoding, CursorMovesAreShortestAndLandWhereAsked) {
  struct Case {
    int fromRow, fromColumn, toRow, toColumn;
    bool relative;
    std::string want;
  };
  const Case cases[] = {
      {1, 1, 1, 1, true, ""},
      {1, 1, 1, 5, false, "\x1b[;5H"},
      {5, 5, 2, 1, false, "\x1b[2H"},
      {5, 5, 12, 40, false, "\x1b[12;40H"},
      {10, 22, 11, 21, true, "\x1b[B\x1b[D"},
      {11, 22, 12, 80, true, "\n\x1b[79C"},
      {3, 4, 4, 1, true, "\n"},
      {3, 4, 3, 2, true, "\x1b[2D"},
      {20, 5, 10, 5, true, "\x1b[10A"},
  };
  for (const Case& c : cases) {
    const std::string got =
        qwc::CheapestMove(c.fromRow, c.fromColumn, c.toRow, c.toColumn, c.relative, c.relative);
    EXPECT_EQ(got, c.want);
    console::ScreenModel model;
    console::ResetModel(model);
    model.row = c.fromRow;
    model.column = c.fromColumn;
    console::Interpret(model, got);
    EXPECT_EQ(model.row, c.toRow);
    EXPECT_EQ(model.column, c.toColumn);
  }
  // Never a line feed from row 25: it would scroll.
  EXPECT_EQ(qwc::CheapestMove(25, 1, 24, 1, true, true), "\x1b[A");
}

// ---------------------------------------------------------------------------------------------
// Each kind compiles to the expected bytes.

TEST(CompilerKinds, EachFixtureCompilesToItsBytes) {
  struct Case {
    const char* file;
    ArtKind kind;
    std::string want;
  };
  const Case cases[] = {
      // Clear in grey on blue, yellow MENU, a skipped gap before a blinking X, a one-blank gap
      // written, a five-blank gap skipped, a row run on from column 80 into the next, a
      // four-blank gap written (skipping it would be no shorter).
      {"framed.art", ArtKind::kFramed,
       "\x1b[2J\x1b[0;37;44m\x1b[2J\x1b[2;3H\x1b[1;33mMENU\x1b[3C\x1b[5;31;40mX\x1b[3;2H\x1b[0;"
       "44ma b"
       "\x1b[4;2Hp\x1b[5Cq\x1b[5;78Hxyzw\x1b[7;2Hc    d\x1b[23;1H\x1b[0m"},
      // No clear colours; a relative move, a line feed to reach column 80, the run-on.
      {"picture.art", ArtKind::kPicture,
       "\x1b[2J\x1b[10;20H\x1b[32mAB\x1b[B\x1b[DC\n\x1b[79C\x1b[0mZW\x1b[22H\x1b[0m"},
      // final: keep ends in black on red, with no ESC [0m.
      {"advert_keep.art", ArtKind::kAdvert,
       "\x1b[2J\x1b[0;30;41m\x1b[2J\x1b[5H\x1b[1;37mADS\x1b[6;2H\x1b[0;30;41mx\x1b[12H"},
      // clear: none: no rendition anywhere.
      {"advert_plain.art", ArtKind::kAdvert, "\x1b[2J\x1b[3;10HHELLO\x1b[25H"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(CompileArtText(Fixture(c.file), c.kind, &errors), c.want) << c.file;
    EXPECT_EQ(errors, "") << c.file;
  }
}

TEST(CompilerKinds, EmittedArtDrawsTheArtwork) {
  // The framed fixture drawn from a model in odd colours gives the same screen as from normal
  // colours: a framed screen clears in its own colours.
  qwc::Diagnostics d;
  auto art = qwc::ParseArt(Fixture("framed.art"), ArtKind::kFramed, {"framed.art", "x"}, d);
  ASSERT_TRUE(art) << d.Text();
  const std::string bytes = qwc::EmitArt(*art);
  console::ScreenModel model;
  console::ResetModel(model);
  model.rendition = console::Rendition{2, 5, true, true};
  model.cells.fill(console::Cell{'#', 0x5A});
  console::Interpret(model, bytes);
  EXPECT_EQ(console::CellAt(model, 2, 3), (console::Cell{'M', 0x1E}));
  EXPECT_EQ(console::CellAt(model, 2, 10), (console::Cell{'X', 0x8C}));
  EXPECT_EQ(console::CellAt(model, 2, 7), (console::Cell{' ', 0x17}));
  EXPECT_EQ(console::CellAt(model, 6, 1), (console::Cell{'w', 0x17}));
  EXPECT_EQ(console::CellAt(model, 24, 80), (console::Cell{' ', 0x17}));
  EXPECT_EQ(model.row, 23);
  EXPECT_EQ(model.column, 1);
  EXPECT_EQ(model.rendition, console::Rendition{});
}

// One piece of the intro's output, and where the cursor was before it.
struct IntroPiece {
  std::string_view text;
  bool glyph;
  int row, column;
};

// The intro's body cut into pieces, each with the cursor before it; `model` ends as the body
// leaves the screen.
std::vector<IntroPiece> DrawIntroPieces(std::string_view body, console::ScreenModel& model) {
  std::vector<IntroPiece> pieces;
  for (std::string_view text : testing_support::OutputPieces(body)) {
    pieces.push_back(IntroPiece{text, text[0] != '\x1b' && text != "\n", model.row, model.column});
    console::Interpret(model, text);
  }
  return pieces;
}

// Walks the pieces: each glyph drawn alone after a move of its own, then one to four saves, now
// and then the save / line feed / restore pair. `drawn` gets where each glyph was drawn, `runs`
// the saves after it.
void WalkIntroGlyphs(const std::vector<IntroPiece>& pieces, std::vector<std::pair<int, int>>& drawn,
                     std::vector<int>& runs) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].glyph) continue;
    drawn.emplace_back(pieces[i].row, pieces[i].column);
    // Before it, past any rendition, a move of its own.
    std::size_t before = i;
    while (before > 0 && pieces[before - 1].text.back() == 'm') --before;
    ASSERT_GT(before, 0u);
    const std::string_view move = pieces[before - 1].text;
    EXPECT_TRUE(move == "\n" ||
                std::string_view("HABCD").find(move.back()) != std::string_view::npos)
        << "glyph " << drawn.size() << " has no move before it";
    std::size_t j = i + 1;
    int saves = 0;
    while (j < pieces.size() && pieces[j].text == "\x1b[s") ++saves, ++j;
    if (j + 1 < pieces.size() && pieces[j].text == "\n" && pieces[j + 1].text == "\x1b[u") {
      --saves;  // the pair's own save
    }
    runs.push_back(saves);
  }
}

TEST(CompilerKinds, IntroIsDrawnStrokeByStroke) {
  qwc::Diagnostics d;
  auto art = qwc::ParseArt(Fixture("intro.art"), ArtKind::kIntro, {"intro.art", "intro"}, d);
  ASSERT_TRUE(art) << d.Text();
  // The frame clockwise from the top left; the two-stroke figure from its top down and round
  // the corner; the block figure left to right.
  const std::vector<std::pair<int, int>> want = {{1, 1}, {1, 2},  {1, 3}, {2, 3}, {3, 3},
                                                 {3, 2}, {3, 1},  {2, 1}, {6, 2}, {7, 2},
                                                 {7, 1}, {6, 10}, {6, 11}};
  EXPECT_EQ(qwc::IntroStrokeOrder(*art), want);

  const std::optional<std::string> bytes = qwc::CompileArt(*art, {"intro.art", "intro"}, d);
  ASSERT_TRUE(bytes) << d.Text();
  ASSERT_EQ(bytes->substr(0, 8), "\x1b[2J\x1b[2J");
  ASSERT_GE(bytes->size(), 18u);
  EXPECT_EQ(bytes->substr(bytes->size() - 14), "\x1b[19H\x1b[0m\n\n\n\n\n");

  // Each glyph drawn alone, then mostly three saves; the glyphs appear in stroke order.
  console::ScreenModel model;
  console::ResetModel(model);
  const std::string_view body(bytes->data() + 8, bytes->size() - 8 - 14);
  const std::vector<IntroPiece> pieces = DrawIntroPieces(body, model);
  std::vector<std::pair<int, int>> drawn;
  std::vector<int> runs;
  ASSERT_NO_FATAL_FAILURE(WalkIntroGlyphs(pieces, drawn, runs));
  EXPECT_EQ(drawn, want);
  ASSERT_EQ(runs.size(), want.size());
  int threes = 0;
  for (int run : runs) {
    EXPECT_GE(run, 1);
    EXPECT_LE(run, 4);
    threes += run == 3 ? 1 : 0;
  }
  EXPECT_GT(threes * 2, static_cast<int>(runs.size()));  // mostly three
  for (int r = 1; r <= 7; ++r) {
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(console::CellAt(model, r, c), art->At(r, c));
  }
}

TEST(CompilerKinds, TextArticleBecomesPagesInCodePage437) {
  qwc::Diagnostics d;
  d.layoutErrors = false;  // a heading at the foot and an empty last page: shapes, not layout
  auto pages = qwc::ParseArticle(Fixture("article.txt"), {"article.txt", "T article A"}, d);
  ASSERT_TRUE(pages) << d.Text();
  ASSERT_EQ(pages->size(), 3u);
  EXPECT_EQ((*pages)[0].bytes,
            "\x1b[2JTHE FIRST PAGE\nCaf\x82 prices: \x9c"
            "1 \xab off \x04 \x0f \xcd\n\n");
  EXPECT_EQ((*pages)[0].lines, 3);
  EXPECT_EQ((*pages)[1].bytes, "\x1b[2JSecond page, last line.\n");
  EXPECT_EQ((*pages)[1].firstLine, 5);
  EXPECT_EQ((*pages)[2].bytes, "\x1b[2J");  // after the last form feed: an empty page
  for (const qwc::TextPage& page : *pages) {
    EXPECT_TRUE(qwc::CheckTextPage(page.bytes, {"article.txt", "page"}, d)) << d.Text();
  }
}

// A line of `width` letters with a blank in column 80, where the screen wraps it.
std::string WideLine(std::size_t width, char letter) {
  std::string line(width, letter);
  line[79] = ' ';
  return line;
}

TEST(CompilerKinds, WideLinesTakeTwoRows) {
  // Views and News and Writer's Block may carry lines up to 159 characters; a line of 80 or more
  // takes two rows, and a page may take up to 25 when its first rows, which the page prompt
  // scrolls away, are empty.
  std::string page = "\n\n\n";
  for (int i = 0; i < 16; ++i) page += "short\n";
  page += WideLine(100, 'w') + "\n" + WideLine(159, 'v') + "\n" + WideLine(81, 'x') + "\n";
  qwc::Diagnostics d;
  auto pages = qwc::ParseArticle(page, {"w.txt", "W article B"}, d, qwc::kWideLineLength);
  ASSERT_TRUE(pages) << d.Text();
  EXPECT_TRUE(qwc::CheckTextPage((*pages)[0].bytes, {"w.txt", "W article B page 1"}, d))
      << d.Text();
  EXPECT_EQ(Draw((*pages)[0].bytes).row, 25);  // 25 rows: the last line feed scrolled

  // One short line made wide: 26 rows.
  const std::string tooTall = "\x1b[2J" + WideLine(90, 'y') + "\n" + (*pages)[0].bytes.substr(5);
  EXPECT_FALSE(qwc::CheckTextPage(tooTall, {"w.txt", "W article B page 1"}, d));
  EXPECT_EQ(d.Text(),
            "w.txt: error: W article B page 1: the page takes 26 rows of the screen; at most 25\n");

  qwc::Diagnostics d2;
  EXPECT_FALSE(qwc::ParseArticle(std::string(160, 'z') + "\n", {"w.txt", "W article B"}, d2,
                                 qwc::kWideLineLength));
  EXPECT_EQ(d2.Text(),
            "w.txt:1:160: error: W article B page 1: the line is 160 characters long; a text line "
            "holds at most 159\n");
}

TEST(CompilerKinds, StringLiteralsCarryEveryByte) {
  EXPECT_EQ(qwc::CppStringLiteral("\x1b[1m", ""), "\"\\033[1m\"");
  EXPECT_EQ(qwc::CppStringLiteral("\x1b"
                                  "1\xcd"
                                  "7",
                                  ""),
            "\"\\0331\\3157\"");  // no run-on
  EXPECT_EQ(qwc::CppStringLiteral("say \"??\" \\", ""), "\"say \\\"?\\?\\\" \\\\\"");
  EXPECT_EQ(qwc::CppStringLiteral("a\nb", "  "), "  \"a\\n\"\n  \"b\"");
  EXPECT_EQ(qwc::CppStringLiteral("", ""), "\"\"");
}

// ---------------------------------------------------------------------------------------------
// Errors name the file, the line and column, and the Screen.

const char* const kGoodHeader =
    "kind: advert\nclear: w\nend: 20\nlegend:\nw = light grey on black\nR = red on black\n";

// An artwork file with a mistake, its kind, and the report it gets.
struct ArtMistake {
  std::string text;
  ArtKind kind;
  std::string want;  // the whole first line of the report after "test.art"; empty: no mistake
};

const std::string kHeader = kGoodHeader;

const ArtMistake kArtMistakes[] = {
    {kHeader + "picture:\n  \u2603\ncolours:\n", ArtKind::kAdvert,
     ":8:3: error: test screen: the character U+2603 (\u2603) has no code page 437 form"},
    {kHeader + "picture:\nAB\ncolours:\n Z\n", ArtKind::kAdvert,
     ":10:2: error: test screen: colour key U+005A (Z) is not in the legend"},
    {"kind: advert\nclear: w\nend: 20\nlegend:\nw = light grey on black\nR = pink on black\n"
     "picture:\ncolours:\n",
     ArtKind::kAdvert, ":6:5: error: test screen: unknown foreground colour \"pink\""},
    {"kind: advert\nclear: w\nend: 20\nlegend:\nw = light grey on yellow\npicture:\ncolours:\n",
     ArtKind::kAdvert,
     ":5:5: error: test screen: background \"yellow\" is not one of black, blue, green, cyan, "
     "red, magenta, brown, light grey"},
    {"kind: advert\nclear: w\nend: 20\nlegend:\nw = white on black\nw = red on black\n"
     "picture:\ncolours:\n",
     ArtKind::kAdvert, ":6:1: error: test screen: legend key 'w' is given twice"},
    {"kind: framed\nclear: w\nend: 23\nlegend:\nw = white on blue\npicture:\nTOP\ncolours:\n",
     ArtKind::kFramed,
     ":7:1: error: test screen: a framed screen draws only rows 2 to 22 (this cell is in row 1)"},
    {"kind: framed\nclear: w\nend: 23\nlegend:\nw = white on blue\nR = red on black\n"
     "picture:\n\ncolours:\n\n   R\n",
     ArtKind::kFramed, ""},  // a coloured blank in row 2 is fine
    {kHeader + "picture:\n" + std::string(24, '\n') + std::string(79, ' ') + "X\ncolours:\n",
     ArtKind::kAdvert,
     ":32:80: error: test screen: nothing may be drawn in row 25, column 80 (it would scroll "
     "the screen)"},
    {kHeader + "picture:\n" + std::string(81, 'x') + "\ncolours:\n", ArtKind::kAdvert,
     ":8:81: error: test screen: the row is wider than 80 columns"},
    {kHeader + "picture:\n" + std::string(25, '\n') + "x\ncolours:\n", ArtKind::kAdvert,
     ":33:1: error: test screen: the picture has more than 25 rows"},
    {kHeader + "picture:\na\tb\ncolours:\n", ArtKind::kAdvert,
     ":8:2: error: test screen: a tab; use blanks"},
    {kHeader + "picture:\nab\r\ncolours:\n", ArtKind::kAdvert,
     ":8:3: error: test screen: a carriage return; save the file with line feeds only"},
    {kHeader + "picture:\nab\n", ArtKind::kAdvert,
     ":8: error: test screen: no \"colours:\" line after the picture"},
    {kHeader + "picture:\ncolours:\n", ArtKind::kFramed,
     ":1: error: test screen: the file says kind: advert, but this Screen is drawn as kind "
     "framed"},
    {"kind: picture\nclear: none\nend: 25\nlegend:\npicture:\ncolours:\n", ArtKind::kPicture,
     ":3: error: test screen: end: 25 is not allowed for kind picture (22 to 24)"},
    {"kind: framed\nclear: none\nend: 23\nlegend:\npicture:\ncolours:\n", ArtKind::kFramed,
     ":2: error: test screen: a framed screen is cleared in colours of its own: give a legend "
     "key"},
    {"kind: framed\nclear: w\nend: 23\nfinal: keep\nlegend:\nw = white on blue\npicture:\n"
     "colours:\n",
     ArtKind::kFramed, ":4: error: test screen: final: keep is for advertisements only"},
    {"kind: advert\nclear: q\nend: 20\nlegend:\nw = white on blue\npicture:\ncolours:\n",
     ArtKind::kAdvert, ":2: error: test screen: clear: \"q\" is not a legend key"},
    {"kind: advert\nclear: none\nend: 20\nlegend:\nR = red on black\npicture:\nab\ncolours:\nR\n",
     ArtKind::kAdvert,
     ":9:1: error: test screen: with clear: none an advertisement is drawn with no rendition "
     "at all: the colour layer must be blank"},
    {"kind: advert\nclear: none\nend: 25\nlegend:\npicture:\nab\ncolours:\n", ArtKind::kAdvert,
     ":6:1: error: test screen: an advertisement with end: 25 keeps row 1 empty (the line feed "
     "after it scrolls that row away)"},
    {"kind: advert\nclear: w\nend: 20\nsize: big\nlegend:\nw = white on blue\npicture:\n"
     "colours:\n",
     ArtKind::kAdvert,
     ":4:1: error: test screen: unknown header field \"size\" (kind, clear, end, final)"},
    {"kind: intro\nclear: b\nlegend:\nb = blue on black\npicture:\ncolours:\n", ArtKind::kIntro,
     ":2: error: test screen: the intro is cleared in normal colours (light grey on black)"},
    {"kind: advert\nclear: w\nlegend:\nw = white on blue\npicture:\ncolours:\n", ArtKind::kAdvert,
     ":1: error: test screen: no \"end:\" in the header (the row the cursor is left in)"},
};

TEST(CompilerErrors, ArtworkMistakesAreReportedWhereTheyAre) {
  for (const ArtMistake& c : kArtMistakes) {
    std::string errors;
    const std::string bytes = CompileArtText(c.text, c.kind, &errors);
    const std::string first = errors.substr(0, errors.find('\n'));
    if (c.want.empty()) {
      EXPECT_EQ(errors, "") << c.text;
      EXPECT_FALSE(bytes.empty());
    } else {
      EXPECT_EQ(first, "test.art" + c.want) << c.text;
      EXPECT_EQ(bytes, "");
    }
  }
}

TEST(CompilerErrors, TextMistakesAreReportedWhereTheyAre) {
  std::string longPage;
  for (int i = 0; i < 23; ++i) longPage += "line\n";
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"ok\n" + std::string(82, 'x') + "\n",
       "t.txt:2:79: error: V article C page 1: the line is 82 characters long; a text line holds "
       "at most 78"},
      {"ok\n\f\n" + longPage,
       "t.txt:25: error: V article C page 2: the page has more than 22 lines"},
      {"a snowman \u2603 here\n",
       "t.txt:1:11: error: V article C page 1: the character U+2603 (\u2603) has no code page 437 "
       "form"},
      {"one\ttab\n", "t.txt:1:4: error: V article C page 1: a tab; use blanks"},
      {"dos line\r\n",
       "t.txt:1:9: error: V article C page 1: a carriage return; save the file with line feeds "
       "only"},
      {"page\f\n",
       "t.txt:1:5: error: V article C page 1: a form feed that is not alone on its line (a page "
       "break is a line of its own)"},
      {"no end", "t.txt:1: error: V article C: the last line does not end with a line feed"},
      {"bad \xff byte\n", "t.txt:1:5: error: V article C page 1: bytes that are not UTF-8"},
      {"bell \a\n", "t.txt:1:6: error: V article C page 1: the control character U+0007"},
  };
  for (const Case& c : cases) {
    qwc::Diagnostics d;
    EXPECT_FALSE(qwc::ParseArticle(c.text, {"t.txt", "V article C"}, d));
    const std::string first = d.Text().substr(0, d.Text().find('\n'));
    EXPECT_EQ(first, c.want);
  }
}

// A flood of errors keeps the first 50 and counts the rest; the count still says there were
// errors, so nothing is written.
TEST(CompilerErrors, AFloodOfErrorsShowsFiftyAndCountsTheRest) {
  qwc::Diagnostics d;
  d.layoutErrors = false;
  for (int i = 1; i <= 60; ++i) d.Error({"f.art", "S"}, i, 1, "bad");
  for (int i = 1; i <= 51; ++i) d.Layout({"f.txt", "S"}, i, "loose");
  EXPECT_EQ(d.Count(), 60u);
  EXPECT_FALSE(d.Empty());
  EXPECT_EQ(d.All().size(), 50u);
  const std::string text = d.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);
  EXPECT_EQ(text.substr(text.rfind("f.art:50:1")),
            "f.art:50:1: error: S: bad\nqwc: 10 more errors not shown\n");
  EXPECT_EQ(d.WarningCount(), 51u);
  EXPECT_NE(d.WarningText().find("f.txt:50: warning: S: loose\nqwc: 1 more warning not shown\n"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The program's own texts under issue/shell/.

const qwc::ShellTextPlan& ShellTextPlan(std::string_view symbol) {
  for (const qwc::ShellTextPlan& plan : qwc::kShellTexts) {
    if (plan.symbol == symbol) return plan;
  }
  ADD_FAILURE() << "no shell text " << symbol;
  return qwc::kShellTexts[0];
}

// The bytes of a shell text, or its first message.
std::string ShellText(std::string_view symbol, const std::string& utf8) {
  qwc::Diagnostics d;
  const std::optional<std::string> text =
      qwc::CompileShellText(utf8, ShellTextPlan(symbol), {"shell/x.txt", "X"}, d);
  EXPECT_EQ(text.has_value(), d.Empty());
  return text ? *text : d.Text().substr(0, d.Text().find('\n'));
}

std::string HelpRows(int rows, const std::string& row = "") {
  std::string text;
  for (int r = 0; r < rows; ++r) text += row + "\n";
  return text;
}

TEST(CompilerShellTexts, EachFormBecomesTheBytesItsPlaceWrites) {
  struct Case {
    const char* symbol;
    std::string utf8;
    std::string want;
  };
  const Case cases[] = {
      // Rows filled out to 49 and run together: the help window wraps them.
      {"kMenuHelpText", "\u2554\u2550\u2557\n" + HelpRows(16),
       "\xc9\xcd\xbb" + std::string(46 + 16 * 49, ' ')},
      // A line feed on standard output, the trailing one of the file dropped.
      {"kPagePrompt", "\n   <D>Pgdown\n", "\n   <D>Pgdown"},
      // Line feed and carriage return in the dialog's window; blanks at the end are kept.
      {"kSavePromptText", "\nSave as :\n   \n", "\n\rSave as :\n\r   "},
      {"kCannotOpenFormat", "\n  cannot open %s\n", "\n\r  cannot open %s"},
      {"kSaveHeader", "Saved from Quillwire\n\n\n", "Saved from Quillwire\n\n"},
      {"kMenuHelpText", HelpRows(18), "shell/x.txt:18: error: X: the text has more than 17 rows"},
      {"kMenuHelpText", HelpRows(16),
       "shell/x.txt: error: X: a help text is 17 rows, one a line; the file has 16"},
      {"kReaderHelpText", HelpRows(17, std::string(50, 'x')),
       "shell/x.txt:1:50: error: X: the line is longer than the 49 columns it has"},
      {"kPagePrompt", "   <D>Pgdown\n",
       "shell/x.txt: error: X: the page prompt is an empty line (it starts under the page), then "
       "the prompt's one line"},
      {"kPagePrompt", "\n" + std::string(80, 'x') + "\n",
       "shell/x.txt:2:80: error: X: the line is longer than the 79 columns it has"},
      {"kSavingText", "\n" + std::string(43, '>') + "\n",
       "shell/x.txt:2:43: error: X: the line is longer than the 42 columns it has"},
      {"kNoSaveText", HelpRows(10, "Sorry."),
       "shell/x.txt:10: error: X: the text has more than 9 rows"},
      {"kCannotWriteFormat", "cannot write %d\n",
       "shell/x.txt: error: X: the text holds %s, where the file's name goes, once, and no other "
       "%"},
      {"kCannotWriteFormat", "cannot write %s to %s\n",
       "shell/x.txt: error: X: the text holds %s, where the file's name goes, once, and no other "
       "%"},
      {"kCannotOpenFormat", "cannot open\n",
       "shell/x.txt: error: X: the text holds %s, where the file's name goes, once, and no other "
       "%"},
      {"kSavingText", "Saving \u2603\n",
       "shell/x.txt:1:8: error: X: the character U+2603 (\u2603) cannot be shown here"},
      {"kSavingText", "a\ttab\n",
       "shell/x.txt:1:2: error: X: the character U+0009 cannot be shown here"},
      {"kSavingText", "no end",
       "shell/x.txt: error: X: the file's last line does not end with a "
       "line feed"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellText(c.symbol, c.utf8), c.want) << c.symbol;
}

// ---------------------------------------------------------------------------------------------
// Whole issues, in a scratch folder.

class CompilerIssue : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qwc_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    Fresh();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // An issue folder holding only the issue's own catalogue: Page One's index and every
  // section's. A draft build makes up every other file.
  void Fresh() {
    std::filesystem::remove_all(dir_);
    const std::filesystem::path issue = std::filesystem::path(QW_SOURCE_DIR) / "issue";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(issue)) {
      if (entry.path().filename() != "index.txt") continue;
      const std::filesystem::path to = dir_ / std::filesystem::relative(entry.path(), issue);
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::copy_file(entry.path(), to);
    }
  }

  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }
  // An article of `pages` pages of `lines` lines each.
  static std::string Article(int pages, int lines = 3, std::size_t width = 40) {
    std::string text;
    for (int p = 0; p < pages; ++p) {
      if (p > 0) text += "\f\n";
      for (int l = 0; l < lines; ++l)
        text += std::string(width, 'a' + static_cast<char>(l % 26)) + "\n";
    }
    return text;
  }
  // The errors, as qwc gives them: page layout faults are only warnings.
  std::string Errors(bool draft) {
    qwc::Diagnostics d;
    d.layoutErrors = false;
    issue_ = qwc::CompileIssue(dir_, qwc::CompileOptions{draft}, d);
    return d.Text();
  }

  std::filesystem::path dir_;
  std::optional<qwc::CompiledIssue> issue_;
};

TEST_F(CompilerIssue, DraftOfTheCatalogueAloneHasTheWholeInventory) {
  EXPECT_EQ(Errors(true), "");
  ASSERT_TRUE(issue_);
  ASSERT_EQ(issue_->units.size(), 13u);
  std::size_t screens = 0;
  for (const qwc::CompiledUnit& unit : issue_->units) {
    EXPECT_FALSE(unit.Complete());
    screens += unit.Screens().size();
  }
  EXPECT_EQ(screens, 313u);
  // The placeholders still have the forms the inventory asks for.
  const qwc::CompiledUnit& s = issue_->units[5];
  ASSERT_EQ(s.plan->name, "S");
  EXPECT_EQ(s.articles[0].pages[5].bytes, "\x1b[2J");
  EXPECT_EQ(s.articles[3].pages[0].bytes, s.articles[4].pages[0].bytes);
  EXPECT_EQ(s.articles[3].pages[0].bytes.size(), 70u);
  EXPECT_EQ(s.articles[5].pages[0].bytes, qwc::kNoticeText);
}

// Every file is missing: the first 50 are named, in the units' order, and the rest counted.
TEST_F(CompilerIssue, StrictBuildNamesTheMissingFiles) {
  const std::string errors = Errors(false);
  EXPECT_FALSE(issue_);
  EXPECT_NE(errors.find((dir_ / "shell/intro.art").string() +
                        ": error: IntroScreen: the file is missing\n"),
            std::string::npos);
  EXPECT_NE(errors.find((dir_ / "v/c.txt").string() + ": error: V article C: the file is missing"),
            std::string::npos);
  EXPECT_NE(errors.find((dir_ / "b/k.art").string() + ": error: B advert k: the file is missing"),
            std::string::npos);
  EXPECT_EQ(errors.find((dir_ / "b/i.art").string()), std::string::npos);  // there is no advert i
  // 69 files: the Screens' 60 and the program's 9 own texts.
  EXPECT_NE(errors.find("\nqwc: 19 more errors not shown\n"), std::string::npos) << errors;
}

TEST_F(CompilerIssue, CatalogueFormsAreChecked) {
  struct Case {
    std::string file, text, want;
  };
  const std::string notice(qwc::kNoticeText.substr(4));
  const Case cases[] = {
      {"e/a.txt", Article(6),
       "e/a.txt: error: E article A: the file has 6 pages; the Article has 7"},
      {"v/c.txt", Article(25),
       "v/c.txt:97: error: V article C page 25: this page is an empty page: the form feed line and "
       "nothing after it"},
      {"e/b.txt", Article(3) + "\f\n",
       "e/b.txt:13: error: E article B page 4: the page is empty; only the last page of an "
       "Article marked last-page-empty is"},
      {"r/d.txt", "Not this month!\n\nCheck back next month.\n\n.ed.\n",
       "r/d.txt:1: error: R article D page 1: the page must hold exactly the \"Not this month!\" "
       "notice"},
      {"s/d.txt", std::string(1, '\n').append(63, 'x').append(1, '\n'),
       "s/d.txt:1: error: S article D page 1: the page must be two empty lines and one line of 63 "
       "characters (69 bytes instead of 70)"},
      {"fa/notice.txt", "Not this month!\n\nCheck back here next month!\n\n.ed.\n",
       "fa/notice.txt:1: error: FA notice: the notice must be exactly the \"Not this month!\" "
       "text"},
  };
  for (const Case& c : cases) {
    Fresh();
    Write(c.file, c.text);
    const std::string errors = Errors(true);
    EXPECT_EQ(errors, (dir_ / c.want).string() + "\n") << c.file;
  }
  // S/D and S/E: the same text twice.
  Fresh();
  Write("s/d.txt", "\n\n" + std::string(63, 'x') + "\n");
  Write("s/e.txt", "\n\n" + std::string(63, 'y') + "\n");
  EXPECT_EQ(Errors(true), (dir_ / "s/e.txt").string() +
                              ": error: S article E page 1: the page must be the same text as S "
                              "article D page 1 (s/d.txt)\n");
  Write("s/e.txt", "\n\n" + std::string(63, 'x') + "\n");
  Write("s/f.txt", notice);
  Write("fa/notice.txt", notice);
  EXPECT_EQ(Errors(true), "");
}

TEST_F(CompilerIssue, AUnitOverTheLimitIsRefused) {
  Write("v/a.txt", Article(28, 22, 79));
  Write("v/b.txt", Article(5, 22, 79));
  EXPECT_EQ(Errors(true), "");  // 33 full pages: about 58 KB
  Write("v/c.txt", Article(24, 22, 79) + "\f\n");
  const std::string errors = Errors(true);
  EXPECT_NE(errors.find("error: unit V: the unit holds "), std::string::npos) << errors;
  EXPECT_NE(errors.find("bytes; a unit must stay under 65536"), std::string::npos);
}

TEST_F(CompilerIssue, OnlyViewsAndWritersBlockCarryWideLines) {
  std::string article = Article(3);
  article.insert(0, WideLine(100, 'w') + "\n");
  Write("w/a.txt", article);
  Write("v/b.txt", Article(4) + "\f\n" + article.substr(0, 101));
  EXPECT_EQ(Errors(true), "");
  Write("e/b.txt", Article(3) + "\f\n" + std::string(100, 'w') + "\n");
  EXPECT_EQ(Errors(true), (dir_ / "e/b.txt").string() +
                              ":13:79: error: E article B page 4: the line is 100 characters "
                              "long; a text line holds at most 78\n");
}

TEST_F(CompilerIssue, ArtworkOfTheWrongKindIsRefused) {
  Write("b/c.art",
        "kind: framed\nclear: w\nend: 23\nlegend:\nw = white on blue\npicture:\ncolours:\n");
  EXPECT_EQ(Errors(true), (dir_ / "b/c.art").string() +
                              ":1: error: B advert c: the file says kind: framed, but this Screen "
                              "is drawn as kind advert\n");
}

TEST_F(CompilerIssue, GeneratedSourcesDeclareTheAgreedNames) {
  ASSERT_EQ(Errors(true), "");
  const std::vector<qwc::GeneratedFile> files = qwc::GenerateSources(*issue_, true);
  ASSERT_EQ(files.size(), 17u);  // two headers, 13 units, the index, the shell's texts
  for (const qwc::GeneratedFile& f : files) {
    EXPECT_EQ(f.text.rfind("// generated from issue/ by tools/qwc; do not edit\n", 0), 0u)
        << f.path;
  }
  EXPECT_EQ(files[0].path, "content/units.h");
  for (const char* name :
       {"kShellUnit", "kUnitFA", "kClosingUnit", "AllUnits()", "kIntroScreen[]", "kPageOneScreen[]",
        "kShellResetSequence[]", "kClosingResetSequence[]"}) {
    EXPECT_NE(files[0].text.find(name), std::string::npos) << name;
  }  // The program's own texts, under the names the program uses, and nothing of the old header.
  ASSERT_EQ(files.back().path, "content/shell_texts.h");
  for (const char* name :
       {"char kMenuHelpText[]", "char kReaderHelpText[]", "std::string_view kPagePrompt",
        "std::string_view kSavePromptText", "std::string_view kCannotOpenFormat",
        "std::string_view kCannotWriteFormat", "std::string_view kSavingText",
        "std::string_view kSaveHeader", "std::string_view kNoSaveText"}) {
    EXPECT_NE(files.back().text.find(name), std::string::npos) << name;
  }
}

}  // namespace
