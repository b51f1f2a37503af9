// The console operations: one screen model shared by standard output and the text windows,
// shown through the active backend; program exit. Text files are in text_file.cpp.
#include "console/console.h"

#include <cstdlib>
#include <new>
#include <string>

#include "console/backend.h"
#include "console/testing.h"
#include "console/text_file.h"

namespace console {

namespace {

void NoPresent(const ScreenModel&) {}
void NoPace(const ScreenModel&) {}
bool NoKeyWaiting() {
  return false;
}
KeyRead NoKey() {
  return {0, InputEnd::kEndOfInput, 0};
}
void NoBeep() {}
void NoShutdown() {}
[[noreturn]] void PlainExit(int status) {
  std::exit(status);
}

// Until a backend is chosen the console draws nowhere and has no keys.
constexpr Backend kNoBackend{NoPresent, NoPace, NoKeyWaiting, NoKey, NoBeep, NoShutdown, PlainExit};

Backend g_backend = kNoBackend;
ScreenModel g_model;
std::string* g_outputLog = nullptr;

// The region buffers handed out and not yet released, so that the exit path can free them.
constexpr int kMaxRegionBuffers = 4;
std::uint8_t* g_regionBuffers[kMaxRegionBuffers] = {};
bool g_regionBuffersUnavailable = false;

void ReleaseRegionBuffers() {
  for (std::uint8_t*& buffer : g_regionBuffers) {
    delete[] buffer;
    buffer = nullptr;
  }
}

void PaceSequence(void*, const ScreenModel& model, std::size_t) {
  g_backend.paceSequence(model);
}

// Writes bytes through the interpreter into the model. The backend shows the model when the
// program next waits for a key; an animation lets it pace each escape sequence on the way.
void Output(std::string_view bytes, bool paced) {
  if (g_outputLog != nullptr) g_outputLog->append(bytes);
  Interpret(g_model, bytes, paced ? SequenceHook{PaceSequence, nullptr} : SequenceHook{});
}

}  // namespace

void UseBackend(const Backend& backend) {
  g_backend = backend;
}
ScreenModel& Model() {
  return g_model;
}
void RecordOutput(std::string* log) {
  g_outputLog = log;
}
void SetRegionBuffersUnavailable(bool unavailable) {
  g_regionBuffersUnavailable = unavailable;
}

void WriteScreen(const char* screen) {
  Output(screen, false);
  Output("\n", false);
}

void WriteAnimatedScreen(const char* screen) {
  Output(screen, true);
  Output("\n", false);
}

void WriteText(std::string_view text) {
  Output(text, false);
}

void ShowScreen() {
  g_backend.present(g_model);
}

bool KeyWaiting() {
  return g_backend.keyWaiting();
}

std::uint8_t ReadKey() {
  g_backend.present(g_model);  // the screen is complete once the program asks for a key
  const KeyRead read = g_backend.readKey();
  // The one place where the program ends for want of a reader: input has ended for good, an
  // ending signal came, or the screen is gone. Nobody is left to press a key.
  if (read.end != InputEnd::kNone) ExitProgram(read.status);
  return read.key;
}

std::uint8_t ReadKeyEcho() {
  const std::uint8_t key = ReadKey();
  const char byte = static_cast<char>(key);
  WindowWrite(std::string_view(&byte, 1));
  return key;
}

void SetWindow(int left, int top, int right, int bottom) {
  SetWindowModel(g_model, left, top, right, bottom);
}

void ClearWindow() {
  ClearWindowModel(g_model);
}

void SetTextColor(int colour) {
  g_model.textColour =
      static_cast<std::uint8_t>((g_model.textColour & 0x70) | (colour & 0x0F) | (colour & 0x80));
}

void SetTextBackground(int colour) {
  g_model.textColour = static_cast<std::uint8_t>((g_model.textColour & 0x8F) | ((colour & 7) << 4));
}

void WindowWrite(std::string_view text) {
  const int bells = WindowWriteModel(g_model, text);
  for (int i = 0; i < bells; ++i) g_backend.beep();
}

void WindowPrintf(std::string_view format, std::string_view argument) {
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      text.append(argument);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      text += '%';
      ++i;
    } else {
      text += format[i];
    }
  }
  WindowWrite(text);
}

int SaveRegion(int left, int top, int right, int bottom, std::uint8_t* buffer) {
  return SaveRegionModel(g_model, left, top, right, bottom, buffer);
}

int RestoreRegion(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
  return RestoreRegionModel(g_model, left, top, right, bottom, buffer);
}

std::uint8_t* ObtainRegionBuffer(std::size_t bytes) {
  if (g_regionBuffersUnavailable) return nullptr;
  for (std::uint8_t*& slot : g_regionBuffers) {
    if (slot != nullptr) continue;
    slot = new (std::nothrow) std::uint8_t[bytes];
    return slot;
  }
  return nullptr;  // every slot held: as if the heap had no more
}

void ReleaseRegionBuffer(std::uint8_t* buffer) {
  for (std::uint8_t*& slot : g_regionBuffers) {
    if (slot != buffer || buffer == nullptr) continue;
    delete[] slot;
    slot = nullptr;
  }
}

void ExitProgram(int status) {
  AbandonTextFiles();  // a save cut short keeps the file it was to replace
  ReleaseRegionBuffers();
  g_backend.shutdown();
  g_backend.exit(status);
  std::_Exit(status);  // a backend's exit never comes back; this only keeps the promise
}

}  // namespace console
