// The console model: how standard output and the window operations change cells and cursor.
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/screens.h"

namespace {

using console::Cell;
using console::CellAt;
using console::Interpret;
using console::ScreenModel;

// ResetModel puts the cursor at row 1, column 1 of a blank screen. Cases that print without
// positioning first depend on that: two glyphs from a fresh model must end at column 3.
ScreenModel Fresh() {
  ScreenModel model;
  console::ResetModel(model);
  return model;
}

// Row and column count from 1, as in the escape sequences. The bytes are built from C literals, so
// a case cannot hold a zero byte: the string would end there.
struct CursorCase {
  const char* name;
  std::string bytes;
  int row;
  int column;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CursorCase. Without it a failure would show the struct's raw content instead of the case's name.
void PrintTo(const CursorCase& c, std::ostream* out) {
  *out << c.name;
}

class CursorMoves : public ::testing::TestWithParam<CursorCase> {};

// The whole string goes through one Interpret call on a new model, so no case sees the cursor or
// saved position of another. Cases about homing, clamping or restoring first move the cursor away;
// otherwise a sequence that did nothing could pass.
TEST_P(CursorMoves, LeaveTheCursorWhereTheConsoleWould) {
  ScreenModel model = Fresh();
  Interpret(model, GetParam().bytes);
  EXPECT_EQ(model.row, GetParam().row);
  EXPECT_EQ(model.column, GetParam().column);
}

// The lambda turns each name into part of a test name, so names must be unique and made of letters
// and digits. In EmptyCountMovesOne a missing number counts as 1: from row 7, column 40, one up
// and two down give row 8, two right and one left give column 41.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CursorMoves,
    ::testing::Values(
        CursorCase{"EmptyRowIsRowOne", "\x1b[10;10H\x1b[;5H", 1, 5},
        CursorCase{"SingleNumberIsTheRow", "\x1b[10;10H\x1b[2H", 2, 1},
        CursorCase{"BareHIsHome", "\x1b[10;10H\x1b[H", 1, 1},
        CursorCase{"PositionClampsToScreen", "\x1b[99;200H", 25, 80},
        CursorCase{"LeftStopsAtColumnOne", "\x1b[7;40H\x1b[255D", 7, 1},
        CursorCase{"RightStopsAtColumnEighty", "\x1b[7;40H\x1b[255C", 7, 80},
        CursorCase{"UpStopsAtRowOne", "\x1b[7;40H\x1b[99A", 1, 40},
        CursorCase{"DownStopsAtRowTwentyFiveWithoutScrolling", "\x1b[7;40H\x1b[99B", 25, 40},
        CursorCase{"EmptyCountMovesOne", "\x1b[7;40H\x1b[A\x1b[C\x1b[C\x1b[B\x1b[B\x1b[D", 8, 41},
        CursorCase{"SaveAndRestore", "\x1b[3;4H\x1b[s\x1b[20;70H\x1b[u", 3, 4},
        CursorCase{"EachSaveReplacesTheLast", "\x1b[3;4H\x1b[s\x1b[5;6H\x1b[s\x1b[9;9H\x1b[u", 5,
                   6},
        CursorCase{"LineFeedGoesToColumnOne", "\x1b[3;40H\n", 4, 1},
        CursorCase{"GlyphInColumnEightyWrapsAtOnce", "\x1b[3;80HX", 4, 1},
        CursorCase{"EraseHomesTheCursor", "\x1b[12;12H\x1b[2J", 1, 1},
        CursorCase{"UnknownSequenceIgnored", "\x1b[5;5H\x1b[?25l\x1b[3K\x1b(B", 5, 5},
        CursorCase{"ControlGlyphsAdvance", "\x04\x0f", 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A colour byte holds the background in its high half and the foreground in its low half, with red
// and blue swapped against the escape numbers: 31 gives 4, 34 gives 1. Brightness adds 8 to the
// foreground and blinking sets the top bit, so 0;5;31;47 is 0x80 + 0x70 + 0x04 = 0xf4.
TEST(Rendition, ColoursFollowTheConsolesNumbering) {
  struct Case {
    const char* bytes;
    std::uint8_t colour;
  } cases[] = {
      {"\x1b[0m", 0x07},         {"\x1b[31m", 0x04},           {"\x1b[32m", 0x02},
      {"\x1b[33m", 0x06},        {"\x1b[34m", 0x01},           {"\x1b[35m", 0x05},
      {"\x1b[36m", 0x03},        {"\x1b[1;33m", 0x0e},         {"\x1b[1;37;44m", 0x1f},
      {"\x1b[0;5;31;47m", 0xf4}, {"\x1b[1;31m\x1b[0;m", 0x07}, {"\x1b[1;31m\x1b[m", 0x07},
      {"\x1b[1m\x1b[32m", 0x0a},  // brightness persists across a colour change
      {"\x1b[41;39m", 0x47},      // 39 changes nothing
  };
  for (const Case& c : cases) {
    ScreenModel model = Fresh();
    Interpret(model, c.bytes);
    // The glyph is sent in a second call, so the selected colour has to be kept in the model
    // between calls.
    Interpret(model, "X");
    // Adding 1 skips the leading ESC, so a failure message shows the first sequence as text
    // instead of having the terminal act on it.
    EXPECT_EQ(CellAt(model, 1, 1).colour, c.colour) << c.bytes + 1;
    EXPECT_EQ(CellAt(model, 1, 1).glyph, 'X');
  }
}

TEST(Erase, FillsTheWholeScreenInTheSelectedColours) {
  ScreenModel model = Fresh();
  Interpret(model, "hello\x1b[0;37;44m\x1b[2J");
  // ASSERT rather than EXPECT ends the test at the first wrong cell instead of reporting each one.
  // 0x17 is background 1 (from 44) with foreground 7 (from 37).
  for (const Cell& cell : model.cells) {
    ASSERT_EQ(cell, (Cell{' ', 0x17}));
  }
  EXPECT_EQ(model.row, 1);
  EXPECT_EQ(model.column, 1);
  // The selection survives the erase and a later write.
  Interpret(model, "A");
  EXPECT_EQ(CellAt(model, 1, 1), (Cell{'A', 0x17}));
}

TEST(Glyphs, ControlCodesAndHighBytesAreDrawnNotObeyed) {
  ScreenModel model = Fresh();
  Interpret(model, "\x04\x0f\xb3\xcd\xdb\xfe");
  // The expected values are unsigned because plain char may be signed, and 0xb3 held in it would
  // then compare as a negative number.
  const std::uint8_t expected[] = {0x04, 0x0f, 0xb3, 0xcd, 0xdb, 0xfe};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CellAt(model, 1, i + 1).glyph, expected[i]);
  EXPECT_EQ(model.column, 7);
}

// The wrap happens as soon as column 80 is filled, not when the next glyph arrives; the cursor is
// already at row 6, column 1 when B comes.
TEST(Wrap, GlyphInColumnEightyThenGlyphContinuesOnTheNextRow) {
  ScreenModel model = Fresh();
  Interpret(model, "\x1b[5;80HAB");
  EXPECT_EQ(CellAt(model, 5, 80).glyph, 'A');
  EXPECT_EQ(CellAt(model, 6, 1).glyph, 'B');
}

// The glyph has already moved the cursor to row 6, so the line feed goes on to row 7. A model that
// delayed the wrap would put B in row 6.
TEST(Wrap, GlyphInColumnEightyThenLineFeedLeavesAnEmptyRow) {
  ScreenModel model = Fresh();
  Interpret(model, "\x1b[5;80HA\nB");
  EXPECT_EQ(CellAt(model, 6, 1).glyph, ' ');
  EXPECT_EQ(CellAt(model, 7, 1).glyph, 'B');
}

TEST(Scroll, MovingDownFromRowTwentyFiveScrollsTheWholeScreen) {
  ScreenModel model = Fresh();
  // The background is chosen before the line feed because the row that scrolls in is filled with
  // the colours selected at that moment.
  Interpret(model, "\x1b[1;1Htop\x1b[2;1Hsecond\x1b[25;1Hbottom\x1b[44m\n");
  EXPECT_EQ(testing_support::RowText(model, 1).substr(0, 6), "second");
  EXPECT_EQ(testing_support::RowText(model, 24).substr(0, 6), "bottom");
  // The new row is blank in the selected colours.
  EXPECT_EQ(CellAt(model, 25, 1), (Cell{' ', 0x17}));
  EXPECT_EQ(model.row, 25);
  EXPECT_EQ(model.column, 1);
}

// Z is drawn at row 25, column 80, and the wrap that follows has no row to go to, so the screen
// moves up and Z is found in row 24.
TEST(Scroll, GlyphInTheLastCellScrolls) {
  ScreenModel model = Fresh();
  Interpret(model, "\x1b[1;1Htop\x1b[25;80HZ");
  EXPECT_EQ(CellAt(model, 24, 80).glyph, 'Z');
  EXPECT_NE(testing_support::RowText(model, 1).substr(0, 3), "top");
  EXPECT_EQ(model.row, 25);
}

TEST(TextPage, TwentyTwoLinesAndThePromptLandOnRowTwentyFive) {
  std::string page = "\x1b[2J";
  for (int i = 1; i <= 22; ++i) page += "line " + std::to_string(i) + "\n";
  const std::string prompt =
      "\n   <D>Pgdown  <U>PgUp  <B>Begin  <L>Last Page   <ESC>Quit this article";
  // One line feed and 70 glyphs. Starting at column 1 they leave the cursor at column 71, short of
  // column 80, where a wrap would scroll the page.
  ASSERT_EQ(prompt.size(), 71u);
  ScreenModel model = Fresh();
  Interpret(model, page + "\n" + prompt);
  EXPECT_EQ(testing_support::RowText(model, 1).substr(0, 6), "line 1");
  EXPECT_EQ(testing_support::RowText(model, 22).substr(0, 7), "line 22");
  EXPECT_EQ(testing_support::RowText(model, 25).substr(0, 8), "   <D>Pg");
  EXPECT_EQ(model.row, 25);
  EXPECT_EQ(model.column, 71);
}

TEST(SaveCursor, RunsChangeNoCell) {
  ScreenModel before = Fresh();
  Interpret(before, "\x1b[3;3HX");
  ScreenModel after = before;
  // The line feed takes the cursor from row 3, column 4 to row 4, column 1, so the restore has
  // something to undo.
  Interpret(after, "\x1b[s\x1b[s\x1b[s\n\x1b[u");
  EXPECT_TRUE(testing_support::SameScreen(before, after));
  EXPECT_EQ(after.row, 3);
  EXPECT_EQ(after.column, 4);
}

// The digits and the semicolon must not appear as glyphs: after A the cursor is still at column 2.
TEST(Sequences, UnfinishedSequenceAtTheEndIsDroppedWithoutDrawing) {
  ScreenModel model = Fresh();
  Interpret(model, "A\x1b[12;3");
  EXPECT_EQ(CellAt(model, 1, 2).glyph, ' ');
  EXPECT_EQ(model.column, 2);
}

// ---- Text windows ----

// The hook is where the animated title is paced: once after each escape sequence, with what
// came before it drawn and the sequence itself acted on, and nowhere else.
TEST(Sequences, TheHookSeesEachSequenceEndWithTheDrawingSoFar) {
  // What the hook saw at one stop. The end is the offset just past the sequence, so it also equals
  // the number of bytes consumed by then.
  struct Stop {
    std::size_t end;
    int row, column;
    std::uint8_t second;  // the glyph in row 1, column 2 by then
  };
  std::vector<Stop> stops;
  // The lambda captures nothing and reaches the vector through the context pointer, so the vector
  // has to outlive the Interpret call.
  auto note = [](void* context, const ScreenModel& model, std::size_t end) {
    static_cast<std::vector<Stop>*>(context)->push_back(
        Stop{end, model.row, model.column, CellAt(model, 1, 2).glyph});
  };
  ScreenModel model = Fresh();
  // Offsets: A and B are 0 and 1, the first sequence fills 2 to 5 and ends at 6; C is 6, the next
  // fills 7 to 12 and ends at 13; D, line feed and E are 13 to 15, the save fills 16 to 18 and
  // ends at 19. The unfinished two bytes bring the end to 21.
  const std::string bytes = "AB\x1b[1mC\x1b[3;4HD\nE\x1b[s\x1b[";
  Interpret(model, bytes, console::SequenceHook{note, &stops});
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0].end, 6u);  // ESC [ 1 m, after A and B
  EXPECT_EQ(stops[0].second, 'B');
  EXPECT_EQ(stops[0].column, 3);
  EXPECT_EQ(stops[1].end, 13u);  // ESC [ 3 ; 4 H, acted on
  EXPECT_EQ(stops[1].row, 3);
  EXPECT_EQ(stops[1].column, 4);
  EXPECT_EQ(stops[2].end, 19u);  // ESC [ s after D, the line feed and E
  EXPECT_EQ(stops[2].row, 4);
  EXPECT_EQ(stops[2].column, 2);
  EXPECT_EQ(stops[3].end, bytes.size());  // an unfinished sequence ends the bytes
  ScreenModel plain = Fresh();
  Interpret(plain, bytes);
  EXPECT_TRUE(testing_support::SameScreen(plain, model, true)) << "the hook changes nothing";
}

TEST(Window, SetWindowIgnoresInvalidBounds) {
  // Bounds are left, top, right, bottom, inclusive and counted from 1. The cases break one rule
  // each: left 0, left past right, right beyond 80, top 0, top past bottom, bottom beyond 25.
  const int cases[][4] = {{0, 1, 10, 10}, {5, 1, 4, 10}, {1, 1, 81, 25},
                          {1, 0, 80, 25}, {1, 5, 80, 4}, {1, 1, 80, 26}};
  for (const auto& c : cases) {
    ScreenModel model = Fresh();
    // The cursor is parked away from a corner because an accepted window moves it to its top left;
    // a refused one must leave it here.
    model.row = 7;
    model.column = 9;
    EXPECT_FALSE(console::SetWindowModel(model, c[0], c[1], c[2], c[3]));
    EXPECT_EQ(model.window, console::TextWindow{});
    EXPECT_EQ(model.row, 7);
  }
  ScreenModel model = Fresh();
  EXPECT_TRUE(console::SetWindowModel(model, 12, 5, 55, 15));
  EXPECT_EQ(model.row, 5);
  EXPECT_EQ(model.column, 12);
}

TEST(Window, WriteWrapsAtTheRightEdgeAndScrollsInsideTheWindow) {
  ScreenModel model = Fresh();
  Interpret(model, "\x1b[2;1Houtside-above\x1b[5;1Houtside-below");
  console::SetWindowModel(model, 3, 3, 6, 4);  // 4 columns, 2 rows
  model.textColour = 0x30;
  console::ClearWindowModel(model);
  // The h fills the window's last cell, which scrolls it at once; i and j then land on the cleared
  // bottom row and leave the cursor at column 5.
  console::WindowWriteModel(model, "abcdefghij");
  // "abcd" scrolled away, "efgh" on the top row, "ij" below.
  EXPECT_EQ(testing_support::RowText(model, 3).substr(2, 4), "efgh");
  EXPECT_EQ(testing_support::RowText(model, 4).substr(2, 4), "ij  ");
  EXPECT_EQ(CellAt(model, 4, 5), (Cell{' ', 0x30}));
  EXPECT_EQ(model.row, 4);
  EXPECT_EQ(model.column, 5);
  // Nothing outside the window moved.
  EXPECT_EQ(testing_support::RowText(model, 2).substr(0, 13), "outside-above");
  EXPECT_EQ(testing_support::RowText(model, 5).substr(0, 13), "outside-below");
}

// Unlike standard output, a line feed here keeps the column, and a carriage return goes to the
// window's left edge, not to column 1.
TEST(Window, ControlBytesMoveTheCursor) {
  ScreenModel model = Fresh();
  console::SetWindowModel(model, 10, 10, 20, 15);
  console::WindowWriteModel(model, "\b");  // at the left edge: stays
  EXPECT_EQ(model.column, 10);
  console::WindowWriteModel(model, "abc\b");
  EXPECT_EQ(model.column, 12);
  console::WindowWriteModel(model, "\n");  // down, same column
  EXPECT_EQ(model.row, 11);
  EXPECT_EQ(model.column, 12);
  console::WindowWriteModel(model, "\r");
  EXPECT_EQ(model.column, 10);
  // Bells count in the returned number of bytes although they draw nothing and leave the cursor
  // alone.
  EXPECT_EQ(console::WindowWriteModel(model, "\a\a"), 2);
  EXPECT_EQ(CellAt(model, 11, 10).glyph, ' ');
}

TEST(Window, SaveOverwriteRestoreGivesBackEveryCell) {
  ScreenModel model = Fresh();
  Interpret(model, "\x1b[1;33;44m\x1b[2J");
  // Each row gets its own letter, so a row restored to the wrong place would show. The 80th glyph
  // of row 25 scrolls the screen once, which does no harm because the reference copy is taken
  // afterwards.
  for (int row = 1; row <= 25; ++row) {
    Interpret(model, "\x1b[" + std::to_string(row) + ";1H\x1b[" + std::to_string(31 + row % 7) +
                         "m" + std::string(80, static_cast<char>('A' + row % 26)));
  }
  const ScreenModel before = model;
  // Columns 17 to 65 are 49 and rows 4 to 21 are 18, with two bytes for each cell: the glyph, then
  // its colour.
  std::uint8_t buffer[49 * 18 * 2];
  ASSERT_EQ(console::SaveRegionModel(model, 17, 4, 65, 21, buffer), 1);
  EXPECT_EQ(buffer[0], CellAt(before, 4, 17).glyph);
  EXPECT_EQ(buffer[1], CellAt(before, 4, 17).colour);
  console::SetWindowModel(model, 17, 4, 65, 21);
  model.textColour = 0x30;
  console::ClearWindowModel(model);
  // The window holds 49 x 18 = 882 glyphs, so 900 also make it scroll.
  console::WindowWriteModel(model, std::string(900, '#'));
  // Guards the test itself: if the writing had changed nothing, the restore would pass without
  // doing any work.
  ASSERT_NE(model.cells, before.cells);
  ASSERT_EQ(console::RestoreRegionModel(model, 17, 4, 65, 21, buffer), 1);
  EXPECT_TRUE(testing_support::SameScreen(before, model));
}

// A region partly off the screen is refused whole, not clipped: columns 79 to 81 copy nothing,
// though 79 and 80 exist. Bounds in reverse order are refused too.
TEST(Window, OffScreenRegionCopiesNothing) {
  ScreenModel model = Fresh();
  std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(console::SaveRegionModel(model, 79, 1, 81, 1, buffer), 0);
  EXPECT_EQ(console::SaveRegionModel(model, 1, 25, 1, 26, buffer), 0);
  EXPECT_EQ(console::SaveRegionModel(model, 0, 1, 1, 1, buffer), 0);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(console::RestoreRegionModel(model, 5, 5, 4, 5, buffer), 0);
  EXPECT_EQ(CellAt(model, 5, 5).glyph, ' ');
}

// Positions in escape sequences count from the screen's corner, not from the window's, even while
// a window is set.
TEST(Window, StandardOutputIsNeverConfinedToTheWindow) {
  ScreenModel model = Fresh();
  console::SetWindowModel(model, 10, 10, 20, 12);
  Interpret(model, "\x1b[1;1HA\x1b[25;70HB");
  EXPECT_EQ(CellAt(model, 1, 1).glyph, 'A');
  EXPECT_EQ(CellAt(model, 25, 70).glyph, 'B');
}

}  // namespace
