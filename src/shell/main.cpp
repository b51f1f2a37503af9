// quillwire: the reader of Quillwire Magazine, Vol.V No. 2.
#include "console/terminal.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  console::terminal::Start();
  shell::RunMagazine(argc, argv);
}
