#pragma once

// The few spellings that differ between GTK 3 with the engine's 4.1 API and GTK 4 with its 6.0 API, as small
// static helpers, so that each behaviour of the glue is written once. A helper branches on
// `GTK_CHECK_VERSION(4, 0, 0)` (or on a later GTK 4 where a call needs it); the glue calls the helper and never
// branches itself for these.
#include "gtk/engine.h"

#include <string>
#include <vector>

namespace orvanto::gtk::compat {

// --- Widgets ---------------------------------------------------------------------------------------------------

// Appends `child` to a box (GTK 3: packed at the start, neither expanding nor filling).
inline void box_append(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_box_append(box, child);
#else
  gtk_box_pack_start(box, child, FALSE, FALSE, 0);
#endif
}

// Makes `child` the one child of a window, frame, overlay or scrolled window.
inline void set_child(GtkWidget* parent, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_child(GTK_WINDOW(parent), child);
  } else if (GTK_IS_FRAME(parent)) {
    gtk_frame_set_child(GTK_FRAME(parent), child);
  } else if (GTK_IS_OVERLAY(parent)) {
    gtk_overlay_set_child(GTK_OVERLAY(parent), child);
  } else if (GTK_IS_SCROLLED_WINDOW(parent)) {
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), child);
  } else {
    g_critical("compat::set_child: %s holds no single child", G_OBJECT_TYPE_NAME(parent));
  }
#else
  gtk_container_add(GTK_CONTAINER(parent), child);
#endif
}

// Shows a window with everything in it (GTK 4's widgets are visible unless hidden).
inline void show_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(window);
#else
  gtk_widget_show_all(GTK_WIDGET(window));
#endif
}

inline void destroy_window(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_destroy(window);
#else
  gtk_widget_destroy(GTK_WIDGET(window));
#endif
}

// Appends `child` to the far end of a box, past any room left over (GTK 3: packed at the end).
inline void box_append_end(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  if (gtk_orientable_get_orientation(GTK_ORIENTABLE(box)) == GTK_ORIENTATION_HORIZONTAL) {
    gtk_widget_set_hexpand(child, TRUE);
    gtk_widget_set_halign(child, GTK_ALIGN_END);
  } else {
    gtk_widget_set_vexpand(child, TRUE);
    gtk_widget_set_valign(child, GTK_ALIGN_END);
  }
  gtk_box_append(box, child);
#else
  gtk_box_pack_end(box, child, FALSE, FALSE, 0);
#endif
}

// Appends `child` to a box, taking all the room left over along the box.
inline void box_append_filling(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  if (gtk_orientable_get_orientation(GTK_ORIENTABLE(box)) == GTK_ORIENTATION_HORIZONTAL)
    gtk_widget_set_hexpand(child, TRUE);
  else
    gtk_widget_set_vexpand(child, TRUE);
  gtk_box_append(box, child);
#else
  gtk_box_pack_start(box, child, TRUE, TRUE, 0);
#endif
}

// Puts `child` first in a box.
inline void box_prepend(GtkBox* box, GtkWidget* child) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_box_prepend(box, child);
#else
  gtk_box_pack_start(box, child, FALSE, FALSE, 0);
  gtk_box_reorder_child(box, child, 0);
#endif
}

// Shows what `widget` holds and hides `widget` itself until it is made visible by name: GTK 3's show-all of its
// window passes it by (GTK 4's widgets are visible unless hidden, and a window shows no hidden child).
inline void hide_until_shown(GtkWidget* widget) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_widget_set_visible(widget, FALSE);
#else
  gtk_widget_show_all(widget);
  gtk_widget_set_no_show_all(widget, TRUE);
  gtk_widget_hide(widget);
#endif
}

// Calls `visit(child)` for each child of a container widget; `visit` may not take children away.
template <class Visit>
void for_each_child(GtkWidget* parent, Visit&& visit) {
#if GTK_CHECK_VERSION(4, 0, 0)
  for (GtkWidget* child = gtk_widget_get_first_child(parent); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    visit(child);
#else
  GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
  for (GList* child = children; child != nullptr; child = child->next)
    visit(static_cast<GtkWidget*>(child->data));
  g_list_free(children);
#endif
}

// The text of an entry, a search entry or another one-line text field (GTK 4: a GtkEditable, which a search entry
// is and GtkEntry only wraps; GTK 3: a GtkEntry, as a search entry is there).
inline const char* editable_text(GtkWidget* editable) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return gtk_editable_get_text(GTK_EDITABLE(editable));
#else
  return gtk_entry_get_text(GTK_ENTRY(editable));
#endif
}
inline void set_editable_text(GtkWidget* editable, const char* text) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_editable_set_text(GTK_EDITABLE(editable), text);
#else
  gtk_entry_set_text(GTK_ENTRY(editable), text);
#endif
}
inline void set_editable_width_chars(GtkWidget* editable, int chars) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_editable_set_width_chars(GTK_EDITABLE(editable), chars);
#else
  gtk_entry_set_width_chars(GTK_ENTRY(editable), chars);
#endif
}
// The greyed text that an empty entry or search entry shows (GTK 4.8 has no setter on a search entry).
inline void set_placeholder_text(GtkWidget* editable, const char* text) {
  g_object_set(editable, "placeholder-text", text, nullptr);
}

// Whether a label breaks its text into lines at the width it is given.
inline void set_label_wrap(GtkLabel* label, bool wrap) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_label_set_wrap(label, wrap ? TRUE : FALSE);
#else
  gtk_label_set_line_wrap(label, wrap ? TRUE : FALSE);
#endif
}

// Whether a check button is ticked (GTK 4's is no toggle button).
inline bool check_button_active(GtkWidget* check) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return gtk_check_button_get_active(GTK_CHECK_BUTTON(check)) != FALSE;
#else
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) != FALSE;
#endif
}

// A button that shows the theme's symbolic icon `icon` at the size of a button's, drawn without a frame.
inline GtkWidget* icon_button(const char* icon) {
#if GTK_CHECK_VERSION(4, 0, 0)
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
#else
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
#endif
  return button;
}

// Style classes of a widget, which the theme's and the program's CSS select with ".name".
inline void add_css_class(GtkWidget* widget, const char* name) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_widget_add_css_class(widget, name);
#else
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
#endif
}
inline void remove_css_class(GtkWidget* widget, const char* name) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_widget_remove_css_class(widget, name);
#else
  gtk_style_context_remove_class(gtk_widget_get_style_context(widget), name);
#endif
}

// Loads the program's own CSS `css` into `provider` (GTK 4.8's loader reports a fault through the provider's
// "parsing-error" signal only; the program's own CSS has none).
inline void load_css(GtkCssProvider* provider, const char* css) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_css_provider_load_from_data(provider, css, -1);
#else
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
#endif
}

// Applies `provider` to every widget of the default display, over the theme (the program's own rules select its
// widgets by class), or takes it away again.
inline void add_display_css(GtkCssProvider* provider) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
#else
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
#endif
}
inline void remove_display_css(GtkCssProvider* provider) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider));
#else
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider));
#endif
}

// A window of the program's own for a short question over `parent`: transient for it, modal, gone with it, of the
// size its content asks for, titled `title` (the window manager draws the title).
inline GtkWindow* new_dialog_window(GtkWindow* parent, const char* title) {
#if GTK_CHECK_VERSION(4, 0, 0)
  auto* window = GTK_WINDOW(gtk_window_new());
#else
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
#endif
  gtk_window_set_title(window, title);
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  return window;
}

// Makes `button` the one that Enter presses in `window` (an entry that activates the default included), wherever
// the focus is not on another button.
inline void set_default_button(GtkWindow* window, GtkWidget* button) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_set_default_widget(window, button);
#else
  gtk_widget_set_can_default(button, TRUE);
  gtk_window_set_default(window, button);
#endif
}

// Calls `dismissed(window, data)` when the user dismisses a dialog window: Escape anywhere in it, or the window
// manager's close button (which then leaves the window to the caller).
inline void connect_dismiss(GtkWindow* window, void (*dismissed)(GtkWindow* window, gpointer data), gpointer data) {
  struct Dismiss {
    void (*dismissed)(GtkWindow*, gpointer);
    gpointer data;
  };
  auto release = +[](gpointer dismiss, GClosure*) { delete static_cast<Dismiss*>(dismiss); };
#if GTK_CHECK_VERSION(4, 0, 0)
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_LOCAL);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(
          gtk_keyval_trigger_new(GDK_KEY_Escape, static_cast<GdkModifierType>(0)),
          gtk_callback_action_new(
              +[](GtkWidget* widget, GVariant*, gpointer dismiss) -> gboolean {
                auto* d = static_cast<Dismiss*>(dismiss);
                d->dismissed(GTK_WINDOW(widget), d->data);
                return TRUE;
              },
              new Dismiss{dismissed, data}, +[](gpointer dismiss) { delete static_cast<Dismiss*>(dismiss); })));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  g_signal_connect_data(window, "close-request", G_CALLBACK(+[](GtkWindow* w, gpointer dismiss) -> gboolean {
                          auto* d = static_cast<Dismiss*>(dismiss);
                          d->dismissed(w, d->data);
                          return TRUE;
                        }),
                        new Dismiss{dismissed, data}, release, static_cast<GConnectFlags>(0));
#else
  g_signal_connect_data(window, "key-press-event",
                        G_CALLBACK(+[](GtkWidget* w, GdkEventKey* event, gpointer dismiss) -> gboolean {
                          if (event->keyval != GDK_KEY_Escape) return FALSE;
                          auto* d = static_cast<Dismiss*>(dismiss);
                          d->dismissed(GTK_WINDOW(w), d->data);
                          return TRUE;
                        }),
                        new Dismiss{dismissed, data}, release, static_cast<GConnectFlags>(0));
  g_signal_connect_data(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer dismiss) -> gboolean {
                          auto* d = static_cast<Dismiss*>(dismiss);
                          d->dismissed(GTK_WINDOW(w), d->data);
                          return TRUE;
                        }),
                        new Dismiss{dismissed, data}, release, static_cast<GConnectFlags>(0));
#endif
}

// What a chooser of files to open shows: its title and buttons, whether it takes several files, and the one filter
// of the files offered (none: every file).
struct FileChoice {
  const char* title;
  const char* accept;
  const char* cancel;
  bool multiple;
  GtkFileFilter* filter;
};

// Shows the toolkit's chooser of files to open, modal over `parent` (GTK 4.10 on: its file dialog; before: the
// native chooser), and calls `chosen(paths, data)` once with the local paths chosen, none when the user cancelled,
// unless `cancellable` is cancelled first: then the chooser goes and nothing is called.
using FilesChosen = void (*)(std::vector<std::string>* paths, gpointer data);
inline void choose_files(GtkWindow* parent, const FileChoice& choice, GCancellable* cancellable, FilesChosen chosen,
                         gpointer data) {
  struct Choosing {
    FilesChosen chosen;
    gpointer data;
    GCancellable* cancellable;  // referenced
    GObject* dialog;            // referenced
    gulong cancelled = 0;
    static void add_path(std::vector<std::string>& paths, GFile* file) {
      g_autofree char* path = file != nullptr ? g_file_get_path(file) : nullptr;
      if (path != nullptr) paths.emplace_back(path);  // a file that is not local has no path
    }
    static void add_paths(std::vector<std::string>& paths, GListModel* files) {
      for (guint i = 0; files != nullptr && i < g_list_model_get_n_items(files); ++i) {
        g_autoptr(GFile) file = G_FILE(g_list_model_get_item(files, i));
        add_path(paths, file);
      }
    }
#if !GTK_CHECK_VERSION(4, 10, 0)
    static void on_response(GtkNativeDialog* native, gint response, gpointer self) {
      std::vector<std::string> paths;
      if (response == GTK_RESPONSE_ACCEPT) {
#if GTK_CHECK_VERSION(4, 0, 0)
        g_autoptr(GListModel) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
        add_paths(paths, files);
#else
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
        for (GSList* file = files; file != nullptr; file = file->next)
          add_path(paths, G_FILE(file->data));
        g_slist_free_full(files, g_object_unref);
#endif
      }
      g_signal_handlers_disconnect_by_data(native, self);
      gtk_native_dialog_destroy(native);
      static_cast<Choosing*>(self)->deliver(std::move(paths));
    }
    // The cancellable's handler may not disconnect itself: the rest of the ending waits for the main loop.
    static void on_cancelled(GCancellable*, gpointer self) {
      auto* ending = static_cast<Choosing*>(self);
      g_signal_handlers_disconnect_by_data(ending->dialog, self);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(ending->dialog));
      g_idle_add(
          +[](gpointer ended) -> gboolean {
            static_cast<Choosing*>(ended)->deliver({});
            return G_SOURCE_REMOVE;
          },
          self);
    }
#endif
    // The chooser ended: hands over its paths, unless it was cancelled.
    void deliver(std::vector<std::string> paths) {
      if (cancelled != 0) g_cancellable_disconnect(cancellable, cancelled);
      const bool wanted = !g_cancellable_is_cancelled(cancellable);
      const FilesChosen to = chosen;
      const gpointer with = data;
      g_object_unref(cancellable);
      g_object_unref(dialog);
      delete this;
      if (wanted) to(&paths, with);
    }
  };
#if GTK_CHECK_VERSION(4, 10, 0)
  GtkFileDialog* dialog = gtk_file_dialog_new();
  auto* choosing = new Choosing{chosen, data, G_CANCELLABLE(g_object_ref(cancellable)), G_OBJECT(dialog)};
  gtk_file_dialog_set_title(dialog, choice.title);
  gtk_file_dialog_set_accept_label(dialog, choice.accept);
  gtk_file_dialog_set_modal(dialog, TRUE);
  if (choice.filter != nullptr) {
    g_autoptr(GListStore) filters = g_list_store_new(GTK_TYPE_FILE_FILTER);
    g_list_store_append(filters, choice.filter);
    gtk_file_dialog_set_filters(dialog, G_LIST_MODEL(filters));
    gtk_file_dialog_set_default_filter(dialog, choice.filter);
  }
  (void)choice.cancel;  // the dialog labels its cancel button itself
  if (choice.multiple) {
    gtk_file_dialog_open_multiple(
        dialog, parent, cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer self) {
          std::vector<std::string> paths;
          g_autoptr(GListModel) files = gtk_file_dialog_open_multiple_finish(GTK_FILE_DIALOG(source), result, nullptr);
          Choosing::add_paths(paths, files);
          static_cast<Choosing*>(self)->deliver(std::move(paths));
        },
        choosing);
  } else {
    gtk_file_dialog_open(
        dialog, parent, cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer self) {
          std::vector<std::string> paths;
          g_autoptr(GFile) file = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr);
          Choosing::add_path(paths, file);
          static_cast<Choosing*>(self)->deliver(std::move(paths));
        },
        choosing);
  }
#else
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(choice.title, parent, GTK_FILE_CHOOSER_ACTION_OPEN, choice.accept, choice.cancel);
  auto* choosing = new Choosing{chosen, data, G_CANCELLABLE(g_object_ref(cancellable)), G_OBJECT(dialog)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, choice.multiple ? TRUE : FALSE);
#if !GTK_CHECK_VERSION(4, 0, 0)
  gtk_file_chooser_set_local_only(chooser, TRUE);  // GTK 4 has no such switch; a file without a path is left out
#endif
  if (choice.filter != nullptr) gtk_file_chooser_set_filter(chooser, choice.filter);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(&Choosing::on_response), choosing);
  // Cancelled: the chooser goes at once, and its response never comes.
  choosing->cancelled = g_cancellable_connect(cancellable, G_CALLBACK(&Choosing::on_cancelled), choosing, nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
#endif
}

// Draws `area` of `widget` again (GTK 4 draws a widget whole).
inline void queue_draw_area(GtkWidget* widget, const GdkRectangle& area) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)area;
  gtk_widget_queue_draw(widget);
#else
  gtk_widget_queue_draw_area(widget, area.x, area.y, area.width, area.height);
#endif
}

// (more widget helpers go here)

// --- The window and input --------------------------------------------------------------------------------------

// The program's main loop, one on both toolkits (GTK 4 has no gtk_main).
inline GMainLoop* main_loop() {
  static GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
  return loop;
}
inline void run_main_loop() {
  g_main_loop_run(main_loop());
}
inline void quit_main_loop() {
  g_main_loop_quit(main_loop());
}

// A new toplevel window.
inline GtkWindow* new_window() {
#if GTK_CHECK_VERSION(4, 0, 0)
  return GTK_WINDOW(gtk_window_new());
#else
  return GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
#endif
}

// The smallest inner size of `window`, whose one child is (or becomes) `content`.
inline void set_minimum_size(GtkWindow* window, GtkWidget* content, int width, int height) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)window;
  gtk_widget_set_size_request(content, width, height);
#else
  (void)content;
  GdkGeometry geometry{};
  geometry.min_width = width;
  geometry.min_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
#endif
}

inline void unminimize(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_unminimize(window);
#else
  gtk_window_deiconify(window);
#endif
}

// Shows `window` and raises it above the others, without a focus request of its own on GTK 3 (GTK 4 has one call
// for all three).
inline void show_and_raise(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(window);
#else
  gtk_widget_show(GTK_WIDGET(window));
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_raise(gdk_window);
#endif
}

// The Alt key's modifier.
#if GTK_CHECK_VERSION(4, 0, 0)
inline constexpr GdkModifierType ALT_MASK = GDK_ALT_MASK;
#else
inline constexpr GdkModifierType ALT_MASK = GDK_MOD1_MASK;
#endif

// The keys (group and level) and key values that the hardware key `keycode` has on `display`'s keyboard, in
// every keyboard group; both arrays are freed with g_free. False when the key has none.
inline bool map_keycode(GdkDisplay* display, guint keycode, GdkKeymapKey** keys, guint** keyvals, gint* count) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return gdk_display_map_keycode(display, keycode, keys, keyvals, count) != FALSE;
#else
  return gdk_keymap_get_entries_for_keycode(gdk_keymap_get_for_display(display), keycode, keys, keyvals, count) !=
         FALSE;
#endif
}

// A new pinch gesture on `widget`; the caller owns the reference returned (on GTK 4 the widget holds one more).
// Undone with `detach_gesture`.
inline GtkGesture* attach_zoom_gesture(GtkWidget* widget) {
#if GTK_CHECK_VERSION(4, 0, 0)
  GtkGesture* gesture = gtk_gesture_zoom_new();
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(gesture)));
  return gesture;
#else
  return gtk_gesture_zoom_new(widget);
#endif
}

// Ends what `gesture` was doing and takes it off `widget` (GTK 3: it goes with the caller's reference).
inline void detach_gesture(GtkWidget* widget, GtkGesture* gesture) {
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
#if GTK_CHECK_VERSION(4, 0, 0)
  if (gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)) == widget)
    gtk_widget_remove_controller(widget, GTK_EVENT_CONTROLLER(gesture));
#else
  (void)widget;
#endif
}

// Ends the launcher's startup notification of the launch with `startup_id` on `display`.
inline void notify_startup_complete(GdkDisplay* display, const char* startup_id) {
#if GTK_CHECK_VERSION(4, 0, 0)
  gdk_display_notify_startup_complete(display, startup_id);
#else
  (void)display;
  gdk_notify_startup_complete_with_id(startup_id);
#endif
}

// (window and input helpers go here)

// --- The engine ------------------------------------------------------------------------------------------------

// Where the engine keeps the website data (cookies, local storage) and its cache: 4.1's website data manager,
// which the web context is made with, or 6.0's network session, which each web view is made with.
#if GTK_CHECK_VERSION(4, 0, 0)
using EngineSession = WebKitNetworkSession;
#else
using EngineSession = WebKitWebsiteDataManager;
#endif

// A session that keeps its data in `data_dir` and its cache in `cache_dir` (both exist).
inline EngineSession* new_engine_session(const char* data_dir, const char* cache_dir) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return webkit_network_session_new(data_dir, cache_dir);
#else
  return webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
#endif
}

// A session whose data last for this run only.
inline EngineSession* new_ephemeral_engine_session() {
#if GTK_CHECK_VERSION(4, 0, 0)
  return webkit_network_session_new_ephemeral();
#else
  return webkit_website_data_manager_new_ephemeral();
#endif
}

inline WebKitCookieManager* cookie_manager(EngineSession* session) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return webkit_network_session_get_cookie_manager(session);
#else
  return webkit_website_data_manager_get_cookie_manager(session);
#endif
}

// A web context for the views of `session` (4.1 ties the two together; 6.0 gives the session to each view).
inline WebKitWebContext* new_web_context(EngineSession* session) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)session;
  return webkit_web_context_new();
#else
  return webkit_web_context_new_with_website_data_manager(session);
#endif
}

// A new web view (floating) of `context` and `session` whose pages get the scripts and message handlers of
// `content`.
inline WebKitWebView* new_web_view(WebKitWebContext* context, EngineSession* session,
                                   WebKitUserContentManager* content) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                      "user-content-manager", content, nullptr));
#else
  (void)session;  // the context's own
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
#endif
}

// The object whose "download-started" (object, WebKitDownload*) reports the downloads of the views of `context`
// and `session`: the context on 4.1, the session on 6.0.
inline GObject* download_reporter(WebKitWebContext* context, EngineSession* session) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  return G_OBJECT(session);
#else
  (void)session;
  return G_OBJECT(context);
#endif
}

// Accepts `certificate` for `host` in the views of `context` and `session`.
inline void allow_tls_certificate_for_host(WebKitWebContext* context, EngineSession* session,
                                           GTlsCertificate* certificate, const char* host) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  webkit_network_session_allow_tls_certificate_for_host(session, certificate, host);
#else
  (void)session;
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
#endif
}

// Whether the page processes run in the engine's sandbox.
enum class EngineSandbox { On, Off };

// The engine's sandbox for the page processes. 4.1 has a switch per context (and reads no variable for it), set
// by `set_engine_sandbox` before the first page process starts. 6.0 always runs them sandboxed, unless its
// environment variable WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set when the context is made (which settles
// it for the context) and whenever it launches a page process, which it also does after a crash and for a new
// site: to turn the sandbox off, the caller sets the variable that `engine_sandbox_variable` answers for the
// whole run, before it makes the context. It answers nullptr when there is nothing to set.
inline const char* engine_sandbox_variable(EngineSandbox sandbox) {
#if GTK_CHECK_VERSION(4, 0, 0)
  return sandbox == EngineSandbox::Off ? "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS" : nullptr;
#else
  (void)sandbox;
  return nullptr;
#endif
}
inline void set_engine_sandbox(WebKitWebContext* context, EngineSandbox sandbox) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  (void)sandbox;
#else
  webkit_web_context_set_sandbox_enabled(context, sandbox == EngineSandbox::On);
#endif
}

// What a page script posts to a message handler: "script-message-received" hands the handler a
// WebKitJavascriptResult on 4.1 and the JSCValue itself on 6.0. `message_value` answers the value, owned by the
// message.
#if GTK_CHECK_VERSION(4, 0, 0)
using ScriptMessage = JSCValue;
inline JSCValue* message_value(ScriptMessage* message) {
  return message;
}
#else
using ScriptMessage = WebKitJavascriptResult;
inline JSCValue* message_value(ScriptMessage* message) {
  return webkit_javascript_result_get_js_value(message);
}
#endif

// A message handler `name` for the scripts of the script world `world` (without a reply; the handlers with a
// reply are registered alike on both).
inline void register_message_handler(WebKitUserContentManager* content, const char* name, const char* world) {
#if GTK_CHECK_VERSION(4, 0, 0)
  webkit_user_content_manager_register_script_message_handler(content, name, world);
#else
  webkit_user_content_manager_register_script_message_handler_in_world(content, name, world);
#endif
}

inline void unregister_message_handler(WebKitUserContentManager* content, const char* name, const char* world) {
#if GTK_CHECK_VERSION(4, 0, 0)
  webkit_user_content_manager_unregister_script_message_handler(content, name, world);
#else
  webkit_user_content_manager_unregister_script_message_handler_in_world(content, name, world);
#endif
}

// Has the engine write a download to the local file `file`: 4.1 takes a file address, 6.0 the path. Answers
// false when the path has no file address.
inline bool set_download_destination(WebKitDownload* download, const char* file) {
#if GTK_CHECK_VERSION(4, 0, 0)
  webkit_download_set_destination(download, file);
  return true;
#else
  g_autofree char* uri = g_filename_to_uri(file, nullptr, nullptr);
  if (uri == nullptr) return false;
  webkit_download_set_destination(download, uri);
  return true;
#endif
}

// Whether `error` is of the plug-in domain, which 4.1 has and 6.0 (no plug-ins) has not.
inline bool is_plugin_error(const GError* error) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)error;
  return false;
#else
  return error->domain == WEBKIT_PLUGIN_ERROR;
#endif
}

// The time of the input event being handled, for a program started at the user's request: GTK 4 keeps no
// current event, so the time is left to the display server there.
inline guint32 current_event_time() {
#if GTK_CHECK_VERSION(4, 0, 0)
  return GDK_CURRENT_TIME;
#else
  return gtk_get_current_event_time();
#endif
}

// (engine helpers go here)

}  // namespace orvanto::gtk::compat
