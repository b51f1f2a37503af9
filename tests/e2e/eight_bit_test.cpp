// A terminal whose locale is not UTF-8 but an 8-bit set (ISO-8859-1, made by localedef in the
// test's own folder): the built reader on a pseudo-terminal, its bytes read as that terminal
// shows them (iconv from ISO-8859-1, then libvterm). The save dialog takes the set's own bytes,
// shows them as the characters they are, and saves under a name in that set.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <string>

#include "console/cp437.h"
#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testing_support::Latin1ToUtf8;

const std::string kBinary = QW_BINARY_DIR "/src/quillwire";

// A row of the terminal as UTF-8 text.
std::string Row(VTerm* vt, int row) {
  std::string text;
  for (int col = 0; col < 80; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row - 1, col}, &cell);
    console::AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
  }
  return text;
}

class EightBit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kBinary.c_str(), X_OK) != 0) GTEST_SKIP() << "no binary at " << kBinary;
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    // The locale, made here: nothing is installed on the machine.
    const std::string make = "localedef -i fr_FR -f ISO-8859-1 '" + dir_ + "/fr_FR.ISO-8859-1' >'" +
                             dir_ + "/localedef.log' 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0)
        << "localedef cannot make fr_FR.ISO-8859-1 (the locales package has its sources)";
  }
  testing_support::ScratchFolder scratch_{"qw-8bit"};
  std::string dir_;
};

TEST_F(EightBit, TheSaveDialogTakesShowsAndSavesTheLocalesOwnCharacters) {
  pty::Session session;
  ASSERT_TRUE(pty::Start(session,
                         {"/bin/sh", "-c",
                          "cd '" + dir_ + "' && LOCPATH='" + dir_ +
                              "' LC_ALL=fr_FR.ISO-8859-1 exec '" + kBinary + "' -"},
                         80, 25));
  const pty::EndAtExit ending{session};  // the terminal hangs up, whatever failed
  std::string output = pty::ReadUntilWaiting(session);
  // Past the title and the masthead, Humor and Fun's third article, F2, and "café" typed as the
  // terminal sends it: 0xE9 for é.
  for (const char* key : {".", ".", "h", "c", "\x1bOQ", "caf\xe9"}) {
    ASSERT_TRUE(pty::Send(session, key));
    output += pty::ReadUntilWaiting(session);
  }
  for (unsigned char byte : output) ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << int(byte);
  const std::string shown = Latin1ToUtf8(output);
  ASSERT_FALSE(shown.empty()) << "iconv cannot read ISO-8859-1";
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  vterm_input_write(vt, shown.data(), shown.size());
  const std::string row = Row(vt, 11);
  vterm_free(vt);
  EXPECT_EQ(row.substr(19, 5), "café") << "the name row: " << row;
  ASSERT_TRUE(pty::Send(session, "\r"));
  pty::ReadUntilWaiting(session);
  struct stat saved {};
  EXPECT_EQ(stat((dir_ + "/caf\xe9").c_str(), &saved), 0) << "not saved as café in ISO-8859-1";
  EXPECT_NE(stat((dir_ + "/caf\xc3\xa9").c_str(), &saved), 0) << "saved under a UTF-8 name";
  EXPECT_NE(stat((dir_ + "/caf").c_str(), &saved), 0) << "the é was dropped";
}

}  // namespace
