// Quiet mode: chosen once by the shell from the command line, before anything is written, never
// cleared. It skips the opening screens and the first two closing screens, and silences every
// extended key. The flag lives here, below the shell and the reader, because the key decoding
// that every key loop shares reads it.
#pragma once

namespace keys {

// 1 when quiet mode is set, 0 otherwise.
int QuietMode();
// Called once, at start-up, with whether the command line asks for quiet mode.
void SetQuietMode(bool quiet);

}  // namespace keys
