// The written-file hook (the web backend's downloads): told of each save that succeeded, once
// the file has its name and all its bytes, and of no save that failed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/console.h"
#include "support/files.h"
#include "support/scenario.h"

namespace {

using testing_support::Keys;
using testing_support::Report;
using testing_support::RunScenario;

std::string g_heard;  // each path the hook was told of, and the file's contents then

void Heard(std::string_view path) {
  g_heard += std::string(path) + "=" + testing_support::ReadFile(std::string(path)) + ";";
}

TEST(Files, TheWrittenHookHearsOfEachSaveThatSucceededAndOfNoOther) {
  const std::string good = "/tmp/qw-heard-" + std::to_string(getpid()) + ".txt";
  const std::string bad = "/tmp/qw-unheard-" + std::to_string(getpid()) + ".txt";
  auto result = RunScenario(Keys(""), [&] {
    console::OnFileWritten(Heard);
    console::TextFile* file = console::OpenTextForWrite(good);
    if (file == nullptr) return Report(1);
    console::FilePutString("a\nb", file);
    if (!console::CloseFile(file)) return Report(2);
    if (g_heard != good + "=a\r\nb;") return Report(3);
    // A write past the file size limit fails, as on a full disk: nobody hears of that file.
    testing_support::LimitFileSize(1000);
    file = console::OpenTextForWrite(bad);
    if (file == nullptr) return Report(4);
    console::FilePutString(std::string(5000, 'x'), file);
    if (console::CloseFile(file)) return Report(5);
    Report(g_heard == good + "=a\r\nb;" ? 0 : 6);
  });
  EXPECT_EQ(result.result, 0)
      << "1 no file, 2 close failed, 3 not heard as written, 4 no second "
         "file, 5 the failed write closed well, 6 the failed save was heard";
  unlink(good.c_str());
  unlink(bad.c_str());
}

}  // namespace
