/*
 * Times a window's answers to an empty message, one after another, for as long as a button press
 * is still running, and keeps their number and the longest wait.
 */
#include "window_answers.h"

#include <algorithm>

namespace e2e {

WindowAnswers time_answers_during(HWND window, const Press& press) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  WindowAnswers answers;
  while (!press.done()) {
    LARGE_INTEGER before{};
    LARGE_INTEGER after{};
    QueryPerformanceCounter(&before);
    DWORD_PTR ignored = 0;
    // A send that fails or times out is neither counted nor timed.
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored)) {
      QueryPerformanceCounter(&after);
      // Ticks to milliseconds: 25000 ticks at 10 MHz are 2.5 ms.
      const double ms = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                        static_cast<double>(frequency.QuadPart);
      // An answer that came after the command returned says nothing about the run.
      if (!press.done()) {
        answers.longest_ms = std::max(answers.longest_ms, ms);
        ++answers.answered;
      }
    }
    Sleep(2);
  }
  return answers;
}

}  // namespace e2e
