// Quiet mode: chosen once by the shell from the command line, before anything is written, never
// cleared. It skips the opening screens and the first two closing screens, and silences every
// extended key. The flag lives here, below the shell and the reader, because the key decoding
// that every key loop shares reads it.
#pragma once

namespace keys {

// 1 when quiet mode is set, 0 otherwise.
int QuietMode();
void SetQuietMode();
// Back to the start-up state, for a harness that runs the program again in the same process.
void ClearQuietMode();

}  // namespace keys
