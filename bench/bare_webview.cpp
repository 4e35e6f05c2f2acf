// The engine's floor for the benchmarks: one GtkWindow with one WebKitWebView, the same size and the same page as
// the program, and the same allowance for the studio's certificate; nothing else. Behind flags it also carries
// the comparison bridges of the export row, in the page's own world:
//   --bridge=json  a script message handler with reply, "plain", that receives JSON.stringify(args) of one
//                  write_report_piece call as a string, reads it with simdjson on demand into a byte buffer and
//                  writes the bytes to a file in --out-dir (first piece creates, later pieces append);
//   --bridge=null  the same handler, which replies at once and does nothing else.
//
// Usage: bare_webview --url=URL [--size=1440x900] [--trusted-cert=PEM --trusted-host=HOST]
//                     [--bridge=none|json|null] [--out-dir=DIR] [--hardware-acceleration=default|never|always]
//                     [--cache-model=default|viewer|document-browser] [--memory-limit=MIB] [--sandbox=off|on]
// The last two try the engine's settings for long-running pages: the cache model of the web context, and a web
// process memory limit (with the engine's default thresholds) through the context's memory-pressure settings.
// --sandbox=on runs the web processes in the engine's bubblewrap sandbox; off (the default) runs them without it.
//
// It builds with either toolkit, as the program does (GTK 3 with the engine's 4.1 API, GTK 4 with its 6.0 API), and
// the flags mean the same on both. The 6.0 API has no switch for the sandbox (it is always on there), only the
// engine's variable WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS, which --sandbox=off sets before the web
// context is made; the allowance for the studio's certificate belongs to the network session there.

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <simdjson.h>
#include <unistd.h>
#if GTK_CHECK_VERSION(4, 0, 0)
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace od = simdjson::ondemand;

enum class BridgeKind { None, Json, Null };
enum class AccelerationChoice { Default, Never, Always };

struct Options {
  std::string url;
  int width = 1440;
  int height = 900;
  std::string trusted_cert;
  std::string trusted_host;
  BridgeKind bridge = BridgeKind::None;
  std::string out_dir;
  AccelerationChoice acceleration = AccelerationChoice::Default;
  std::optional<WebKitCacheModel> cache_model;
  unsigned memory_limit_mib = 0;
  bool sandbox = false;
};

std::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value_of = [&](std::string_view name) -> std::optional<std::string> {
      if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') return std::nullopt;
      return std::string(arg.substr(name.size() + 1));
    };
    if (auto url = value_of("--url")) {
      options.url = *url;
    } else if (auto size = value_of("--size")) {
      if (std::sscanf(size->c_str(), "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
          options.height <= 0) {
        return std::unexpected("--size wants WIDTHxHEIGHT");
      }
    } else if (auto cert = value_of("--trusted-cert")) {
      options.trusted_cert = *cert;
    } else if (auto host = value_of("--trusted-host")) {
      options.trusted_host = *host;
    } else if (auto bridge = value_of("--bridge")) {
      if (*bridge == "none")
        options.bridge = BridgeKind::None;
      else if (*bridge == "json")
        options.bridge = BridgeKind::Json;
      else if (*bridge == "null")
        options.bridge = BridgeKind::Null;
      else
        return std::unexpected("--bridge wants none, json or null");
    } else if (auto out_dir = value_of("--out-dir")) {
      options.out_dir = *out_dir;
    } else if (auto policy = value_of("--hardware-acceleration")) {
      if (*policy == "default")
        options.acceleration = AccelerationChoice::Default;
      else if (*policy == "never")
        options.acceleration = AccelerationChoice::Never;
      else if (*policy == "always")
        options.acceleration = AccelerationChoice::Always;
      else
        return std::unexpected("--hardware-acceleration wants default, never or always");
    } else if (auto model = value_of("--cache-model")) {
      if (*model == "viewer")
        options.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
      else if (*model == "document-browser")
        options.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
      else if (*model != "default")
        return std::unexpected("--cache-model wants default, viewer or document-browser");
    } else if (auto sandbox = value_of("--sandbox")) {
      if (*sandbox != "on" && *sandbox != "off") return std::unexpected("--sandbox wants on or off");
      options.sandbox = *sandbox == "on";
    } else if (auto limit = value_of("--memory-limit")) {
      if (std::sscanf(limit->c_str(), "%u", &options.memory_limit_mib) != 1 || options.memory_limit_mib == 0)
        return std::unexpected("--memory-limit wants a size in MiB");
    } else {
      return std::unexpected("unknown argument: " + std::string(arg));
    }
  }
  if (options.url.empty()) return std::unexpected("--url is required");
  if (options.trusted_cert.empty() != options.trusted_host.empty())
    return std::unexpected("--trusted-cert and --trusted-host go together");
  if (options.bridge == BridgeKind::Json && options.out_dir.empty())
    return std::unexpected("--bridge=json needs --out-dir");
  return options;
}

// One write_report_piece call of the plain bridge.
struct Piece {
  std::string file;
  bool first = false;
  std::vector<std::uint8_t> bytes;
};

// A bare file name: the bench page writes into one flat folder.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::expected<Piece, std::string> decode_piece(od::parser& parser, const simdjson::padded_string& json) {
  od::document document;
  if (auto error = parser.iterate(json).get(document)) return std::unexpected(simdjson::error_message(error));
  od::object object;
  if (auto error = document.get_object().get(object)) return std::unexpected(simdjson::error_message(error));
  Piece piece;
  std::string_view file;
  if (object.find_field_unordered("file").get_string().get(file) != simdjson::SUCCESS || !is_plain_file_name(file))
    return std::unexpected("`file` must be a plain file name");
  piece.file = file;
  od::array array;
  if (object.find_field_unordered("bytes").get_array().get(array) != simdjson::SUCCESS)
    return std::unexpected("`bytes` must be an array");
  size_t count = 0;
  if (array.count_elements().get(count) != simdjson::SUCCESS) return std::unexpected("`bytes` is malformed");
  piece.bytes.reserve(count);
  for (auto element : array) {
    std::uint64_t value = 0;
    if (element.get_uint64().get(value) != simdjson::SUCCESS || value > 255)
      return std::unexpected("`bytes` must hold integers from 0 to 255");
    piece.bytes.push_back(static_cast<std::uint8_t>(value));
  }
  if (object.find_field_unordered("first").get_bool().get(piece.first) != simdjson::SUCCESS)
    return std::unexpected("`first` must be a boolean");
  return piece;
}

std::expected<void, std::string> write_piece(const std::string& out_dir, const Piece& piece) {
  std::string path = out_dir + "/" + piece.file;
  int flags = piece.first ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_WRONLY | O_APPEND | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return std::unexpected(std::strerror(errno));
  size_t done = 0;
  while (done < piece.bytes.size()) {
    ssize_t written = ::write(fd, piece.bytes.data() + done, piece.bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      std::string text = std::strerror(errno);  // read errno before close() can change it
      ::close(fd);
      return std::unexpected(text);
    }
    done += static_cast<size_t>(written);
  }
  ::close(fd);
  return {};
}

struct BareApp {
  Options options;
  od::parser parser;
  GMainLoop* loop = nullptr;
};

gboolean on_plain_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* app = static_cast<BareApp*>(data);
  JSCContext* context = jsc_value_get_context(value);
  if (app->options.bridge == BridgeKind::Json) {
    if (!jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(reply, "the message must be a JSON string");
      return TRUE;
    }
    g_autofree char* text = jsc_value_to_string(value);
    simdjson::padded_string json(text, std::strlen(text));
    auto piece = decode_piece(app->parser, json);
    if (!piece) {
      webkit_script_message_reply_return_error_message(reply, piece.error().c_str());
      return TRUE;
    }
    auto written = write_piece(app->options.out_dir, *piece);
    if (!written) {
      webkit_script_message_reply_return_error_message(reply, written.error().c_str());
      return TRUE;
    }
  }
  g_autoptr(JSCValue) answer = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, answer);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  g_main_loop_quit(static_cast<BareApp*>(data)->loop);
}

// The web context with the options' sandbox, memory limit and cache model.
WebKitWebContext* make_context(const Options& options) {
#if GTK_CHECK_VERSION(4, 0, 0)
  // The 6.0 API has no sandbox switch: the engine reads this variable when a context is made.
  if (!options.sandbox) g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);
#endif
  WebKitWebContext* context = webkit_web_context_get_default();
  if (options.memory_limit_mib != 0) {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, options.memory_limit_mib);
    context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
  }
#if !GTK_CHECK_VERSION(4, 0, 0)
  webkit_web_context_set_sandbox_enabled(context, options.sandbox);
#endif
  if (options.cache_model) webkit_web_context_set_cache_model(context, *options.cache_model);
  return context;
}

void allow_certificate(WebKitWebContext* context, GTlsCertificate* certificate, const char* host) {
#if GTK_CHECK_VERSION(4, 0, 0)
  (void)context;
  webkit_network_session_allow_tls_certificate_for_host(webkit_network_session_get_default(), certificate, host);
#else
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parse_options(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "bare_webview: %s\n", parsed.error().c_str());
    return 2;
  }
  BareApp app;
  app.options = std::move(*parsed);
  const Options& options = app.options;
#if GTK_CHECK_VERSION(4, 0, 0)
  if (!gtk_init_check()) {
#else
  if (!gtk_init_check(nullptr, nullptr)) {
#endif
    std::fprintf(stderr, "bare_webview: cannot open display\n");
    return 1;
  }

  WebKitWebContext* context = make_context(options);
  if (!options.trusted_cert.empty()) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GTlsCertificate) certificate = g_tls_certificate_new_from_file(options.trusted_cert.c_str(), &error);
    if (certificate == nullptr) {
      std::fprintf(stderr, "bare_webview: %s\n", error->message);
      return 1;
    }
    allow_certificate(context, certificate, options.trusted_host.c_str());
  }

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  if (options.bridge != BridgeKind::None) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "plain", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::plain", G_CALLBACK(on_plain_message), &app);
  }
  auto* web_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  if (options.acceleration != AccelerationChoice::Default) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web_view),
                                                     options.acceleration == AccelerationChoice::Never
                                                         ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }

  app.loop = g_main_loop_new(nullptr, FALSE);
#if GTK_CHECK_VERSION(4, 0, 0)
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(web_view));
#else
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
#endif
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  // Closing the window destroys it on both toolkits.
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &app);
  // The bench stops the program with SIGTERM; ending the loop lets the engine stop its processes as on close.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<BareApp*>(data)->loop);
        return G_SOURCE_REMOVE;
      },
      &app);

  webkit_web_view_load_uri(web_view, options.url.c_str());
#if GTK_CHECK_VERSION(4, 0, 0)
  gtk_window_present(GTK_WINDOW(window));
#else
  gtk_widget_show_all(window);
#endif
  g_main_loop_run(app.loop);
  g_signal_handlers_disconnect_by_data(content, &app);
  g_main_loop_unref(app.loop);
  return 0;
}
