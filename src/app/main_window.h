#pragma once

#include <windows.h>

#include <string>

#include "application.h"
#include "controls.h"
#include "conversion_run.h"
#include "form_scroller.h"
#include "image_button.h"
#include "taskbar_progress.h"
#include "win_handles.h"
#include "window_routing.h"

// The program's one window: the file field, the Open and Convert buttons and the instructions.
// It provides the run host through which a conversion shows its state.
class TForm1 final : public conversion::RunHost {
 public:
  static constexpr const char* kCaption = "Agendra 5 Appointment Conversion Tool v1.00";

  TForm1(app::Application& application, HINSTANCE instance, conversion::Groupware& groupware,
         conversion::FileSystem& files, conversion::RunSettings settings);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Creates the window with its controls; it becomes the application's main window.
  void Create();
  void Show(int show_command);
  // Destroys the window and its controls.
  void Destroy() noexcept;
  // Releases the conversion state; after Destroy, before COM goes.
  void ReleaseConversion() noexcept;
  HWND Handle() const noexcept { return handle_; }

  void BitBtn1Click(HWND sender);
  void Button1Click(HWND sender);

  // The run host.
  std::string file_name() override;
  void set_form_pointer(conversion::Pointer pointer) override;
  void set_button_pointer(conversion::Pointer pointer) override;
  void set_status_caption(const std::string& caption) override;
  void show_error_box(const std::string& text) override;
  void show_warning(const std::string& text) override;
  void close_main_window() override;
  void pump_events() override;
  void report_progress(const conversion::ImportProgress& progress) override;
  bool stop_requested() override { return stop_; }
  conversion::DeltaChoice choose_delta(const conversion::ConvertedBefore& before) override;
  bool convert_without_ledger(const std::string& why) override;
  bool convert_despite(const conversion::ExportFindings& findings) override;
  void conversion_done(const conversion::RunSummary& summary) override;
  void entering(conversion::RunPhase phase) override;

  // Where the run's phases are written for the kill tests; empty: nowhere.
  void set_phase_log(std::string path) { phase_log_ = std::move(path); }

 private:
  friend LRESULT CALLBACK app::route_to_owner<TForm1>(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK button1_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                       DWORD_PTR form);
  static LRESULT CALLBACK memo1_proc(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR form);
  LRESULT handle_message(HWND window, UINT message, WPARAM w, LPARAM l);
  void on_command(WPARAM w, LPARAM l);
  void on_activate(WPARAM w);
  bool on_set_cursor(HWND target, LPARAM l);
  template <typename Handler>
  void run_command(Handler handler) noexcept;
  void refresh_pointer(HWND target);
  // A question box of the application's; returns the button pressed.
  int ask(const std::string& text, UINT buttons);
  void clear_progress();
  // Log-off or shutdown: the run posts nothing more, and what the ledger has is on disk.
  void end_session();

  app::Application& application_;
  HINSTANCE instance_;
  conversion::ConversionRun run_;
  HWND handle_ = nullptr;
  app::FontHandle font_;
  app::Controls controls_;
  app::ImageButton bitbtn1_glyph_;
  app::FormScroller scroller_;
  int scroll_line_ = app::design_text_height;  // one line of the scroll bars' arrows
  HWND focused_ = nullptr;  // the control that had the focus when the window was deactivated
  conversion::Pointer form_pointer_ = conversion::Pointer::standard;
  conversion::Pointer button_pointer_ = conversion::Pointer::standard;
  std::string last_open_name_;  // the Open dialog's name of its last OK
  bool running_ = false;        // a conversion run is active
  bool stop_ = false;           // the run is to stop after the appointment being posted
  int shown_percent_ = -1;      // in the title; -1: none shown
  ULONGLONG pumped_at_ = 0;     // when the run last let the window answer
  app::TaskbarProgress taskbar_;
  std::string phase_log_;
};

// The main window, set when it is created.
extern TForm1* Form1;
