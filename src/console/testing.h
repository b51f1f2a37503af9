// The console's switches for tests and tools; the program itself never includes this header.
#pragma once

#include <string>

namespace console {

// Keeps a copy of every byte written to standard output in `log` (nullptr stops it).
void RecordOutput(std::string* log);

// While set, ObtainRegionBuffer finds the heap empty and gives nullptr, as if memory had run out.
void SetRegionBuffersUnavailable(bool unavailable);

}  // namespace console
