#include "gtk/print.h"

namespace orvanto::gtk {

void print_page(WebKitWebView* view, GtkWindow* window) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  if (webkit_print_operation_run_dialog(operation, window) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // g_object_unref throws nothing: no guard needed around it.
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
  } else {
    g_object_unref(operation);
  }
}

}  // namespace orvanto::gtk
