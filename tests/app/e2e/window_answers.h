#pragma once

#include <windows.h>

#include "app_process.h"

namespace e2e {

// How long a window left a message unanswered while a button's command ran: WM_NULL is sent
// every few milliseconds until the press returns, and each answer is timed.
struct WindowAnswers {
  int answered = 0;
  double longest_ms = 0;
};
WindowAnswers time_answers_during(HWND window, const Press& press);

}  // namespace e2e
