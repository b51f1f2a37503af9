#include "keys/quiet_mode.h"

namespace keys {

namespace {
int g_quietMode = 0;  // written only by SetQuietMode, at start-up
}  // namespace

int QuietMode() {
  return g_quietMode;
}
void SetQuietMode() {
  g_quietMode = 1;
}

}  // namespace keys
