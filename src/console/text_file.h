// The text files: the save's file as the program writes it, and what the console's exit path
// and the backends need of the files.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// A text file open for writing: a line feed is written as carriage return and line feed.
struct TextFile;
// A file to create or replace; the name is code page 437 and reaches the file system as UTF-8
// (or in the locale's 8-bit set, where it has one); a symbolic link leads to the file it names,
// except a link in a sticky folder that everybody may write, which is followed only when it is
// the user's or the folder owner's (as the kernel follows links). Only a regular file is written
// (nullptr for a FIFO, a device, a socket or a folder, at once, and for an append-only folder). The
// new contents go to a temporary file in the same folder, which nobody else may open; the file of
// that name is replaced only when CloseFile succeeds, keeping its permission bits, its owner and
// group where the user may set them, its ACL and its extended attributes (a new file gets 0666 less
// the umask). Other hard links to a replaced file keep the old contents.
TextFile* OpenTextForWrite(std::string_view name);
void FilePutChar(std::uint8_t byte, TextFile* file);
void FilePutString(std::string_view text, TextFile* file);
// Flushes, closes and puts the file in place, then syncs the folder; false when any write, what
// the old file was, the flush to disk, the close or the rename failed (the temporary file is
// removed then, and the old file is untouched), or the folder could not be synced.
bool CloseFile(TextFile* file);

// Called with a text file's path each time one has been written and closed without an error
// (nullptr: nobody). The web backend hands the file to the browser as a download.
void OnFileWritten(void (*written)(std::string_view path));

// Ends every save still open without replacing anything: its temporary file is removed and the
// file it was to replace keeps its old contents. The program is ending in the middle of a save
// (ExitProgram calls it).
void AbandonTextFiles();

}  // namespace console
