// The console operations through the headless backend: output log, keys, colours, files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "console/backend.h"
#include "console/console.h"
#include "headless/headless.h"
#include "support/files.h"
#include "support/scenario.h"

namespace {

using testing_support::Keys;
using testing_support::Report;
using testing_support::RunScenario;

using testing_support::ReadFile;

TEST(Output, WriteScreenAddsOneLineFeedAndWriteTextNothing) {
  headless::Start();
  console::WriteScreen("\x1b[2JAB");
  console::WriteText("CD");
  EXPECT_EQ(headless::Output(), "\x1b[2JAB\nCD");
  EXPECT_EQ(console::Model().row, 2);
  EXPECT_EQ(console::Model().column, 3);
}

TEST(Colours, TextColourAndRenditionAreKeptApart) {
  headless::Start();
  console::WriteText("\x1b[1;32;41m");
  console::SetTextColor(0);
  console::SetTextBackground(7);
  EXPECT_EQ(console::Model().textColour, 0x70);
  console::SetTextColor(132);  // red, blinking; the background stays
  EXPECT_EQ(console::Model().textColour, 0xf4);
  console::SetTextBackground(3);
  EXPECT_EQ(console::Model().textColour, 0xb4);
  console::WriteText("x");
  EXPECT_EQ(console::Model().cells[0].colour, 0x4a);  // standard output kept its own
}

TEST(Printf, TheArgumentIsDataNeverAFormat) {
  headless::Start();
  console::SetWindow(1, 1, 80, 25);
  console::WindowPrintf("[%s] 100%%", "%s%n%x");
  EXPECT_EQ(testing_support::RowText(console::Model(), 1).substr(0, 15), "[%s%n%x] 100%  ");
}

TEST(Keys, ScriptBatchesArriveOnlyAtKeyWaits) {
  auto result = RunScenario(testing_support::Script{}.Keys("a").Batch("xy"), [] {
    const int first = console::ReadKey();
    const bool waitingAfterFirst = console::KeyWaiting();
    const int second = console::ReadKey();  // a wait: the batch "xy" arrives
    const bool waiting = console::KeyWaiting();
    const int third = console::ReadKey();
    testing_support::Report(first * 1000000 + second * 1000 + third + (waiting ? 0 : 1) +
                            (waitingAfterFirst ? 2 : 0));
    console::ReadKey();  // the script is over: the program ends with status 0
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.inputEnded);
  EXPECT_EQ(result.result, 'a' * 1000000 + 'x' * 1000 + 'y');
  EXPECT_EQ(result.waits.size(), 3u);
}

TEST(Keys, ReadKeyEchoDrawsTheByteInTheWindow) {
  auto result = RunScenario(Keys("Q"), [] {
    console::SetWindow(13, 6, 54, 14);
    console::ReadKeyEcho();
  });
  EXPECT_TRUE(result.returned);
  EXPECT_EQ(console::CellAt(result.final, 6, 13).glyph, 'Q');
  EXPECT_EQ(result.final.column, 14);
}

TEST(Files, LineFeedsBecomeCarriageReturnLineFeed) {
  char path[] = "/tmp/qw-file-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  console::TextFile* file = console::OpenTextForWrite(path);
  ASSERT_NE(file, nullptr);
  console::FilePutString("one\ntwo\r\n", file);
  console::FilePutChar(0xcd, file);
  EXPECT_TRUE(console::CloseFile(file));
  EXPECT_EQ(ReadFile(path), "one\r\ntwo\r\r\n\xcd");
  // Opening again empties it.
  file = console::OpenTextForWrite(path);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(console::CloseFile(file));
  EXPECT_EQ(ReadFile(path), "");
  unlink(path);
}

TEST(Files, UnwritableNamesGiveNone) {
  EXPECT_EQ(console::OpenTextForWrite("/nonexistent-dir-qw/x.txt"), nullptr);
  EXPECT_EQ(console::OpenTextForWrite(""), nullptr);
  EXPECT_EQ(console::OpenTextForWrite("/"), nullptr);
}

// A device is no file: /dev/full would take the bytes in place of a file (and fail them), a
// terminal would show them over the screen. Refused at open, whatever the device.
TEST(Files, ADeviceIsRefusedAtOpen) {
  for (const char* device : {"/dev/full", "/dev/null", "/dev/zero"}) {
    if (access(device, F_OK) != 0) continue;
    EXPECT_EQ(console::OpenTextForWrite(device), nullptr) << device;
  }
}

// A write that fails (here past the file size limit, as on a full disk) is reported at close.
TEST(Files, AFailedWriteIsReportedAtClose) {
  const std::string path = "/tmp/qw-limit-file.txt";
  auto result = RunScenario(Keys(""), [&] {
    testing_support::LimitFileSize(1000);  // a write past it fails, as on a full disk
    console::TextFile* file = console::OpenTextForWrite(path);
    if (file == nullptr) return Report(2);
    console::FilePutString(std::string(5000, 'x'), file);
    Report(console::CloseFile(file) ? 1 : 0);
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "a part of the file was left";
  unlink(path.c_str());
}

TEST(Files, CodePage437NamesReachTheFileSystemAsUtf8) {
  const std::string dir = "/tmp/qw-cp437-names";
  mkdir(dir.c_str(), 0700);
  console::TextFile* file = console::OpenTextForWrite(dir + "/caf\x82.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(console::CloseFile(file));
  EXPECT_EQ(access((dir + "/caf\xc3\xa9.txt").c_str(), F_OK), 0);
  unlink((dir + "/caf\xc3\xa9.txt").c_str());
  rmdir(dir.c_str());
}

// Ending in the middle of a file puts nothing in place: a save is whole or not made.
TEST(Exit, ExitProgramAbandonsOpenFilesAndEndsWithTheStatus) {
  const std::string path = "/tmp/qw-exit-file.txt";
  unlink(path.c_str());
  auto result = RunScenario(Keys(""), [&] {
    console::TextFile* file = console::OpenTextForWrite(path);
    console::FilePutString("half\n", file);
    console::ExitProgram(3);
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "an unfinished file was put in place";
  unlink(path.c_str());
}

}  // namespace
