// quillwire in a web browser: the same program on the page's console.
#include "shell/program.h"
#include "web/web.h"

int main(int argc, char** argv) {
  web::Start();
  shell::RunMagazine(argc, argv);
}
