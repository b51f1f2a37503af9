#include "keys/quiet_mode.h"

namespace keys {

namespace {
int g_quietMode = 0;  // written only at start-up
}  // namespace

int QuietMode() {
  return g_quietMode;
}
void SetQuietMode() {
  g_quietMode = 1;
}
void ClearQuietMode() {
  g_quietMode = 0;
}

}  // namespace keys
