// quillwire in a web browser: the same program on the page's console.
#include "console/web.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  console::web::Start();
  shell::RunMagazine(argc, argv);
}
