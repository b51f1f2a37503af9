// The console in a web browser: the program built as a WebAssembly module, the screen drawn by
// the page (web/page/) and the keys read from its keyboard. Key waits and the title's pacing
// sleep through Asyncify, so the page stays live while the program waits.
#pragma once

namespace web {

// Routes the console through the page. Call once, first thing in main.
void Start();

}  // namespace web
