#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace orvanto::gtk {

// Shows `file` in the file manager with the file picked out, through the session bus's file manager service
// (org.freedesktop.FileManager1.ShowItems). The call does not block: when there is no session bus, no such
// service or the call fails, `failed` runs on the main thread with the reason (also written to standard error).
// `startup_id` lets the file manager come to the front; it may be empty.
void show_in_folder(const std::filesystem::path& file, std::string startup_id,
                    std::function<void(const std::string& reason)> failed);

// A startup id for a launch that a user's input event at `event_time` asked for, on `widget`'s display: on X11
// "orvanto-studio-PID-N_TIME<event_time>", which the window manager reads the user's time from; empty elsewhere.
std::string launch_startup_id(GtkWidget* widget, std::uint32_t event_time);

}  // namespace orvanto::gtk
