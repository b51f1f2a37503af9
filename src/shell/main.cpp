// quillwire: the reader of Quillwire Magazine, Vol.V No. 2.
#include "shell/program.h"
#include "terminal/terminal.h"

int main(int argc, char** argv) {
  terminal::Start();
  shell::RunMagazine(argc, argv);
}
