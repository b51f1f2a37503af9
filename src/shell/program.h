// The program's entry: quiet mode, the opening screens, and Page One until the reader quits.
#pragma once

namespace shell {

// Never returns: the program ends through ExitProgram with status 0.
[[noreturn]] void RunMagazine(int argc, const char* const* argv);

}  // namespace shell
