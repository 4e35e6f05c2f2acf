/*
 * Answers the view's file-chooser requests with the toolkit's chooser, one at a time.
 * on_run_file_chooser holds the request and a cancellable. compat::choose_files then calls
 * on_chosen, which drops both and either selects the chosen paths or cancels the request when none
 * were chosen. The destructor disconnects the signal and cancels whatever is still held.
 */
#include "gtk/file_chooser.h"

#include "gtk/compat.h"
#include "gtk/signals.h"

#include <string>
#include <vector>

#include "shell/texts.h"

namespace orvanto::gtk {

FileChooser::FileChooser(WebKitWebView* view, GtkWindow* window) : m_view(hold(view)), m_window(window) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(guarded<&FileChooser::on_run_file_chooser>), this);
}

FileChooser::~FileChooser() {
  g_signal_handlers_disconnect_by_data(m_view.get(), this);
  if (m_request) webkit_file_chooser_request_cancel(m_request.get());
  if (m_choosing) g_cancellable_cancel(m_choosing.get());  // the chooser goes, and calls nothing more
}

gboolean FileChooser::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* self = static_cast<FileChooser*>(data);
  // A chooser is already open: the new request is cancelled, and returning TRUE keeps the engine
  // from showing a chooser of its own.
  if (self->m_choosing) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  const std::string title(multiple ? shell::texts::FILE_CHOOSER_FILES : shell::texts::FILE_CHOOSER_FILE);
  const std::string accept(shell::texts::FILE_CHOOSER_OPEN);
  const std::string cancel(shell::texts::FILE_CHOOSER_CANCEL);
  self->m_request = hold(request);
  self->m_choosing.reset(g_cancellable_new());
  // The types that the page accepts, as the engine's own chooser offers them: the only filter.
  compat::choose_files(self->m_window,
                       {.title = title.c_str(),
                        .accept = accept.c_str(),
                        .cancel = cancel.c_str(),
                        .multiple = multiple,
                        .filter = webkit_file_chooser_request_get_mime_types_filter(request)},
                       self->m_choosing.get(), guarded<&FileChooser::on_chosen>, self);
  return TRUE;
}

void FileChooser::on_chosen(std::vector<std::string>* paths, gpointer data) {
  auto* self = static_cast<FileChooser*>(data);
  // Cleared first, so a later request is no longer turned away.
  self->m_choosing.reset();
  // Moved out, so the destructor finds no request left to cancel once this one has been answered.
  const GObjectPtr<WebKitFileChooserRequest> request = std::move(self->m_request);
  if (paths->empty()) {
    webkit_file_chooser_request_cancel(request.get());
    return;
  }
  std::vector<const char*> list;
  for (const auto& path : *paths)
    list.push_back(path.c_str());
  // The engine expects a null-terminated array: two paths give three entries. Each pointer stays
  // valid while `paths` lives, which covers the call.
  list.push_back(nullptr);
  webkit_file_chooser_request_select_files(request.get(), list.data());
}

}  // namespace orvanto::gtk
