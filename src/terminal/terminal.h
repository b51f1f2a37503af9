// The console on a real terminal (or on plain byte streams when standard input or output is not
// one): raw keyboard, the alternate screen, frames of the screen model, pacing, resizing, and the
// terminal given back on every way out.
#pragma once

namespace terminal {

// Takes over standard input and output and routes the console through them. Call once, first
// thing in main. Standard input that is a terminal goes to raw mode (signals kept: Ctrl-C and
// Ctrl-Z act as usual); standard output that is a terminal shows the screen in its alternate
// screen, centred when larger than 80x25. Either may be a pipe or a file instead: keys are then
// read from the byte stream, and the frames are written as they are, unpaced.
void Start();

}  // namespace terminal
