#pragma once

#include "gtk/engine.h"

#include <string>
#include <vector>

#include "gtk/gobject_ptr.h"

namespace orvanto::gtk {

// The page's file choosers (an <input type=file>) in Russian: the toolkit's file chooser, with a Russian title
// and buttons, modal over the window, honouring the request's multiple selection and its types of files. One is
// open at a time; another request while it is open is cancelled.
class FileChooser {
 public:
  FileChooser(WebKitWebView* view, GtkWindow* window);
  // Closes an open chooser and cancels its request.
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

 private:
  static gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer self);
  static void on_chosen(std::vector<std::string>* paths, gpointer self);

  GObjectPtr<WebKitWebView> m_view;
  GtkWindow* m_window;                  // the chooser's parent; it outlives the window's parts
  GObjectPtr<GCancellable> m_choosing;  // while a chooser is open
  GObjectPtr<WebKitFileChooserRequest> m_request;
};

}  // namespace orvanto::gtk
