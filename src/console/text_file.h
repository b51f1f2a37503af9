// Inside the console: what the exit path needs of the text files.
#pragma once

namespace console {

// Ends every save still open without replacing anything: its temporary file is removed and the
// file it was to replace keeps its old contents. The program is ending in the middle of a save.
void AbandonTextFiles();

}  // namespace console
