#include "keys/quiet_mode.h"

namespace keys {

namespace {
int g_quietMode = 0;  // written only at start-up
}  // namespace

int QuietMode() {
  return g_quietMode;
}
void SetQuietMode(bool quiet) {
  g_quietMode = quiet ? 1 : 0;
}

}  // namespace keys
