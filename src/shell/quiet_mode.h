// Quiet mode: chosen once from the command line, before anything is written, never cleared.
// It skips the opening screens and the first two closing screens, and silences every extended key.
#pragma once

namespace shell {

// 1 when quiet mode is set, 0 otherwise.
int QuietMode();
void SetQuietMode();

}  // namespace shell
