#include "gtk/file_chooser.h"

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
  finish();
}

void FileChooser::finish() {
  if (m_dialog) {
    g_signal_handlers_disconnect_by_data(m_dialog.get(), this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(m_dialog.get()));
  }
  m_dialog.reset();
  m_request.reset();
}

gboolean FileChooser::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* self = static_cast<FileChooser*>(data);
  if (self->m_dialog) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
  const std::string title(multiple ? shell::texts::FILE_CHOOSER_FILES : shell::texts::FILE_CHOOSER_FILE);
  const std::string accept(shell::texts::FILE_CHOOSER_OPEN);
  const std::string cancel(shell::texts::FILE_CHOOSER_CANCEL);
  self->m_dialog.reset(gtk_file_chooser_native_new(title.c_str(), self->m_window, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                   accept.c_str(), cancel.c_str()));
  self->m_request = hold(request);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(self->m_dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // The types that the page accepts, as the engine's own chooser offers them: the only filter.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(chooser, filter);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(self->m_dialog.get()), TRUE);
  g_signal_connect(self->m_dialog.get(), "response", G_CALLBACK(guarded<&FileChooser::on_response>), self);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(self->m_dialog.get()));
  return TRUE;
}

void FileChooser::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* self = static_cast<FileChooser*>(data);
  WebKitFileChooserRequest* request = self->m_request.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> names;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* file = files; file != nullptr; file = file->next)
      names.emplace_back(static_cast<const char*>(file->data));
    g_slist_free_full(files, g_free);
    std::vector<const char*> list;
    for (const auto& name : names)
      list.push_back(name.c_str());
    list.push_back(nullptr);
    if (names.empty()) {
      webkit_file_chooser_request_cancel(request);
    } else {
      webkit_file_chooser_request_select_files(request, list.data());
    }
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  self->finish();
}

}  // namespace orvanto::gtk
