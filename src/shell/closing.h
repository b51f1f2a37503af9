// The farewell shown when the reader quits with Q.
#pragma once

namespace shell {

// The closing screens, each until a key (only the last one in quiet mode), then normal colours.
// The caller ends the program right after.
void ClosingScreens();

}  // namespace shell
