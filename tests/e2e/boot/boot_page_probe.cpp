// Opens the embedded boot page through the local scheme in a real web view and checks it from page scripts:
//
//   xvfb-run -a boot_page_probe OUTPUT_DIR
//
// Prints one table row per check and writes screenshots of the loading and the failed state to OUTPUT_DIR.
// Exits with 0 when every check passes, 1 when one fails and 2 when the page cannot be shown at all.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/asset_set.h"
#include "base/result.h"
#include "gtk/engine.h"
#include "gtk/local_scheme.h"
#include "support/csp_hash.h"

namespace {

namespace fs = std::filesystem;
using orvanto::fail;
using orvanto::Result;
using orvanto::Status;

// The window's first size; the narrow-window check later resizes it to 480 wide and keeps HEIGHT.
constexpr int WIDTH = 900;
constexpr int HEIGHT = 600;
// Bounds each wait in wait_for, so a load, script, snapshot or data read that never answers fails
// instead of hanging.
constexpr guint TIMEOUT_SECONDS = 30;

// Runs the main loop until `done` is set or the time is up; false on timeout.
bool wait_for(const bool& done) {
  bool timed_out = false;
  // The timer sets `timed_out` through a pointer to this local, which stays alive because the loop
  // below runs until the flag or `done` is set.
  guint timer = g_timeout_add_seconds(
      TIMEOUT_SECONDS,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  // Each iteration may block until some source is dispatched; the timer makes sure one is, within
  // TIMEOUT_SECONDS. `done` is a reference, so a callback that sets it is seen on the next test.
  while (!done && !timed_out)
    g_main_context_iteration(nullptr, TRUE);
  // After firing, the timer has already removed itself by returning G_SOURCE_REMOVE, so its id is
  // removed here only when it has not fired.
  if (!timed_out) g_source_remove(timer);
  return !timed_out;
}

// Whether the page's scripts may read the local scheme's response headers. A page of a local scheme has an
// opaque origin, so its scripts cannot read responses of its own files unless the web view grants local pages
// universal access. That setting changes what scripts may read, never what the scheme answers.
enum class HeaderAccess { Default, Readable };

// Owns a web context with the local scheme registered, a view inside a toplevel window, and a
// reference to each resource the view starts loading. Each asynchronous engine call is made to
// look synchronous: the callback sets a flag in a struct on the caller's stack, and wait_for runs
// the main loop until that flag is set.
class Probe {
 public:
  explicit Probe(HeaderAccess access) {
    m_context = webkit_web_context_new();
    orvanto::gtk::register_local_scheme(m_context, orvanto::assets::embedded_assets());
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, nullptr));
    // Only the header probe grants this, so all other checks see the page under the view's default
    // settings.
    if (access == HeaderAccess::Readable) {
      webkit_settings_set_allow_universal_access_from_file_urls(webkit_web_view_get_settings(m_view), TRUE);
    }
#if GTK_CHECK_VERSION(4, 0, 0)
    m_window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(m_window), GTK_WIDGET(m_view));
    gtk_window_set_default_size(GTK_WINDOW(m_window), WIDTH, HEIGHT);
    // The window is shown so that the view lays out at WIDTH by HEIGHT; layout, computed styles
    // and the visible-region snapshot depend on it.
    gtk_window_present(GTK_WINDOW(m_window));
#else
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_window_set_default_size(GTK_WINDOW(m_window), WIDTH, HEIGHT);
    gtk_widget_show_all(m_window);
#endif
    // Every handler gets `this` as its data, which is the key the destructor uses to disconnect
    // them all.
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_view, "resource-load-started", G_CALLBACK(on_resource_load_started), this);
  }
  ~Probe() {
    // Disconnects first, so no handler can reach this object while the window and view are being
    // torn down.
    g_signal_handlers_disconnect_by_data(m_view, this);
    // Drops the references taken in on_resource_load_started.
    for (auto* resource : m_resources)
      g_object_unref(resource);
#if GTK_CHECK_VERSION(4, 0, 0)
    gtk_window_destroy(GTK_WINDOW(m_window));
#else
    gtk_widget_destroy(m_window);
#endif
    // The context is released last, after the window holding the view that uses it.
    g_object_unref(m_context);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  Status load(const char* url) {
    // Resets the flag, the error and the resource list, so that afterwards they describe only this
    // load.
    m_loaded = false;
    for (auto* resource : m_resources)
      g_object_unref(resource);
    m_resources.clear();
    m_load_error.reset();
    webkit_web_view_load_uri(m_view, url);
    // On a failed load, load-failed sets the error and the engine then still reports the load as
    // finished, so the loop ends and the error is read below.
    if (!wait_for(m_loaded)) return fail("the page did not finish loading");
    if (m_load_error) return fail(*m_load_error);
    return {};
  }

  // Shows `html` as if it had been loaded from `base_uri`, without any request.
  Status load_html(const char* html, const char* base_uri) {
    m_loaded = false;
    // Unlike load, this keeps the resource list as it was.
    m_load_error.reset();
    webkit_web_view_load_html(m_view, html, base_uri);
    if (!wait_for(m_loaded)) return fail("the page did not finish loading");
    if (m_load_error) return fail(*m_load_error);
    return {};
  }

  // GTK 4 resizes a shown window to its new default size.
  void resize(int width, int height) {
#if GTK_CHECK_VERSION(4, 0, 0)
    gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
#else
    // On GTK 3, a shown window takes a new size through gtk_window_resize.
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
#endif
  }

  // Runs `body` as the body of an async function in the page and returns its value as text (strings as they
  // are, anything else as JSON).
  Result<std::string> run(const std::string& body) {
    struct Call {
      bool done = false;
      Result<std::string> result = fail("no answer");
    } call;
    // Length -1 means the body is read up to its NUL. The null arguments give no parameters, the
    // page's main world, no source URI and no cancellable.
    webkit_web_view_call_async_javascript_function(
        m_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* async_result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), async_result, &error);
          // A body that throws, or whose promise rejects, lands here with the error's message.
          if (value == nullptr) {
            c->result = fail(error->message);
          } else if (jsc_value_is_string(value)) {
            g_autofree char* text = jsc_value_to_string(value);
            c->result = std::string(text);
          } else {
            g_autofree char* json = jsc_value_to_json(value, 0);
            // jsc_value_to_json yields nothing for undefined, so a body without a return reads as
            // "undefined".
            c->result = std::string(json != nullptr ? json : "undefined");
          }
          c->done = true;
        },
        &call);
    if (!wait_for(call.done)) return fail("the script did not answer");
    return call.result;
  }

  Status snapshot(const fs::path& file) {
    // The engine's picture: a texture on GTK 4, a cairo surface on GTK 3.
#if GTK_CHECK_VERSION(4, 0, 0)
    using Picture = GdkTexture;
#else
    using Picture = cairo_surface_t;
#endif
    struct Shot {
      bool done = false;
      Picture* picture = nullptr;
      std::string error;
    } shot;
    // Only the part in the window is captured, at whatever size the window has at that moment.
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* async_result, gpointer data) {
          auto* s = static_cast<Shot*>(data);
          g_autoptr(GError) error = nullptr;
          s->picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), async_result, &error);
          if (s->picture == nullptr) s->error = error->message;
          s->done = true;
        },
        &shot);
    if (!wait_for(shot.done)) return fail("no snapshot");
    if (shot.picture == nullptr) return fail(shot.error);
#if GTK_CHECK_VERSION(4, 0, 0)
    // The picture is released whether or not it was saved; GTK 4 reports success as a bool, GTK 3
    // as a cairo status.
    bool saved = gdk_texture_save_to_png(shot.picture, file.c_str());
    g_object_unref(shot.picture);
    if (!saved) return fail("the picture could not be written to " + file.string());
#else
    cairo_status_t status = cairo_surface_write_to_png(shot.picture, file.c_str());
    cairo_surface_destroy(shot.picture);
    if (status != CAIRO_STATUS_SUCCESS) return fail(cairo_status_to_string(status));
#endif
    return {};
  }

  // The resource of the last load whose URI is `uri`, or nullptr.
  WebKitWebResource* resource(std::string_view uri) const {
    for (auto* r : m_resources) {
      if (uri == webkit_web_resource_get_uri(r)) return r;
    }
    return nullptr;
  }

  // Static, because it needs only the resource; it still runs the main loop until the data
  // arrives.
  static Result<std::vector<std::uint8_t>> data_of(WebKitWebResource* resource) {
    struct Read {
      bool done = false;
      Result<std::vector<std::uint8_t>> data = fail("no answer");
    } read;
    webkit_web_resource_get_data(
        resource, nullptr,
        [](GObject* source, GAsyncResult* async_result, gpointer user_data) {
          auto* r = static_cast<Read*>(user_data);
          g_autoptr(GError) error = nullptr;
          gsize length = 0;
          g_autofree guchar* bytes =
              webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), async_result, &length, &error);
          // No bytes and no error means an empty body: the vector is built from a null range of
          // length 0 and so is empty.
          if (bytes == nullptr && error != nullptr) {
            r->data = fail(error->message);
          } else {
            r->data = std::vector<std::uint8_t>(bytes, bytes + length);
          }
          r->done = true;
        },
        &read);
    if (!wait_for(read.done)) return fail("the resource data did not arrive");
    return read.data;
  }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Only the finish counts; the started and committed events leave the flag alone.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Probe*>(data)->m_loaded = true;
  }
  static void on_resource_load_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
    // Each resource gets its own reference, so it outlives the engine's and can still be read
    // after the load.
    static_cast<Probe*>(data)->m_resources.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
  }
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    static_cast<Probe*>(data)->m_load_error = std::string(uri) + ": " + error->message;
    // FALSE lets other handlers, and the engine's own, run as well; load reads the stored text
    // once the load finishes.
    return FALSE;
  }

  WebKitWebContext* m_context = nullptr;
  WebKitWebView* m_view = nullptr;
  GtkWidget* m_window = nullptr;
  bool m_loaded = false;
  std::optional<std::string> m_load_error;
  std::vector<WebKitWebResource*> m_resources;
};

// One check that runs in the page; run_checks prepends PRELUDE to `body` and compares the value as
// exact text.
struct Check {
  std::string name;
  std::string body;      // an async function body whose value is compared
  std::string expected;  // JSON text, or a plain string
};

using orvanto::test_support::csp_sha256;

// One row for a check made in C++ rather than in the page, printed by print_rows.
struct Row {
  std::string name;
  bool passed;
  std::string detail;
};

// What the engine received from the local scheme for the page and its two files.
std::vector<Row> response_checks(const Probe& probe) {
  struct Served {
    std::string_view uri, key;
  };
  // Maps each URI the engine requested to its asset key; the root URI is served from
  // "/index.html".
  constexpr Served SERVED[] = {
      {"orvanto://localhost/", "/index.html"},
      {"orvanto://localhost/loading.css", "/loading.css"},
      {"orvanto://localhost/loading.js", "/loading.js"},
  };
  std::vector<Row> rows;
  for (const auto& served : SERVED) {
    WebKitWebResource* resource = probe.resource(served.uri);
    if (resource == nullptr) {
      // A file that was never requested gives one failing row and skips its body and hash rows.
      rows.push_back({std::string(served.key) + ": requested by the page", false, "never requested"});
      continue;
    }
    auto data = Probe::data_of(resource);
    auto embedded = orvanto::assets::embedded_assets().get(served.key);
    // Passes only when both reads succeed and the bytes are equal; the detail shows the served
    // size or the read error.
    rows.push_back({std::string(served.key) + ": body byte for byte as embedded",
                    data.has_value() && embedded.has_value() && *data == *embedded,
                    data.has_value() ? std::to_string(data->size()) + " bytes" : data.error()});
    if (served.key == "/loading.js" && data.has_value()) {
      auto hashes = orvanto::assets::embedded_assets().script_hashes();
      // Only the first embedded script hash is compared. With no hashes, the expected text is
      // "none" and the row's detail shows it.
      std::string hash(hashes.empty() ? "none" : hashes.front().source);
      rows.push_back({"/loading.js: served script matches the embedded hash", csp_sha256(*data) == hash,
                      csp_sha256(*data) + " vs " + hash});
    }
  }
  return rows;
}

// Shorthands for the page's elements inside the check scripts.
constexpr std::string_view PRELUDE =
    "const main = document.querySelector('main'), status = document.getElementById('status'),"
    " log = document.getElementById('log'), logo = document.querySelector('.boot__logo');\n";

// Five values: the main class, the status text, whether the log is hidden, the log text and the
// log's child element count. The count stays 0 when markup is inserted as text.
constexpr std::string_view STATE =
    "return JSON.stringify([main.className, status.textContent, log.hidden, log.textContent,"
    " log.children.length]);";

// Adds a stylesheet link to the page and tells whether it loaded.
constexpr std::string_view LOAD_STYLESHEET =
    "const load = (href) => new Promise((resolve) => { const link = document.createElement('link');"
    " link.rel = 'stylesheet'; link.href = href; link.onload = () => resolve('load');"
    " link.onerror = () => resolve('error'); document.head.append(link); });\n";

// Run right after the first load and before failure_checks, because failure_checks puts the page
// in the failed state for good. The last check needs '/Loading.css' to fail, so looking up a key
// must be case-sensitive.
std::vector<Check> loading_checks() {
  return {
      {"loading state: status text, log hidden", std::string(STATE), R"~(["boot","Открываю офис…",true,"",0])~"},
      {"stylesheet applied: muted status, 64px bobbing logo",
       "return JSON.stringify([getComputedStyle(status).color, getComputedStyle(logo).fontSize,"
       " getComputedStyle(logo).animationName, getComputedStyle(logo).animationDuration]);",
       R"~(["rgb(122, 115, 128)","64px","bob","1.6s"])~"},
      {"script loaded: studioFailed is a function of one parameter",
       "return JSON.stringify([typeof window.studioFailed, window.studioFailed.length]);", R"~(["function",1])~"},
      {"document is UTF-8 HTML", "return JSON.stringify([document.contentType, document.characterSet]);",
       R"~(["text/html","UTF-8"])~"},
      {"no policy in force: an inserted inline script runs",
       "const script = document.createElement('script'); script.textContent = 'window.inlineRan = true;';"
       " document.head.append(script);"
       " return JSON.stringify([window.inlineRan === true, document.querySelector('meta[http-equiv]')]);",
       "[true,null]"},
      {"a stylesheet that is embedded loads", std::string(LOAD_STYLESHEET) + "return await load('/loading.css');",
       "load"},
      {"a missing asset fails to load", std::string(LOAD_STYLESHEET) + "return await load('/missing.css');", "error"},
      {"a key that differs in case fails to load", std::string(LOAD_STYLESHEET) + "return await load('/Loading.css');",
       "error"},
  };
}

// Run in a web view whose local pages may read responses: every header that the scheme sends.
std::vector<Check> header_checks() {
  // `[...r.headers]` lists every header, so any header besides content-type makes the check fail.
  // "/" and "/index.html" must both be served as HTML.
  std::vector<Check> checks;
  const std::pair<std::string_view, std::string_view> files[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/", "text/html; charset=utf-8"},
      {"/loading.css", "text/css; charset=utf-8"},
      {"/loading.js", "text/javascript; charset=utf-8"},
  };
  for (const auto& [path, type] : files) {
    checks.push_back(
        {std::string(path) + ": 200, content type, no CSP or other header",
         "const r = await fetch('" + std::string(path) + "');" + " return JSON.stringify([r.status, [...r.headers]]);",
         "[200,[[\"content-type\",\"" + std::string(type) + "\"]]]"});
  }
  return checks;
}

std::vector<Check> failure_checks() {
  const std::string no_output = "Сервер завершился без сообщений.";
  // The opening of STATE's output in the failed state, up to the opening quote of the log text.
  // Each check appends its log text and the closing, giving for example [...,false,"<b>bold</b> &
  // <script>x()</script>",0].
  const std::string failed_state = R"~(["boot boot--failed","Не удалось запустить студию",false,")~";
  // These checks run in order on one page; the first one puts it in the failed state that the
  // colour check then reads.
  std::vector<Check> checks = {
      {"markup in the log is shown literally",
       "studioFailed('<b>bold</b> & <script>x()</script>');" + std::string(STATE),
       failed_state + R"~(<b>bold</b> & <script>x()</script>",0])~"},
      {"failed state: danger colour, weight 600",
       "return JSON.stringify([getComputedStyle(status).color, getComputedStyle(status).fontWeight]);",
       R"~(["rgb(192, 57, 43)","600"])~"},
  };
  struct Empty {
    std::string_view name, call;
  };
  const Empty empties[] = {{"no argument", "studioFailed()"},
                           {"empty string", "studioFailed('')"},
                           {"null", "studioFailed(null)"},
                           {"undefined", "studioFailed(undefined)"},
                           {"zero (falsy)", "studioFailed(0)"}};
  for (const auto& e : empties) {
    // Each case first logs 'earlier', so a pass shows that the empty value replaced earlier text
    // instead of leaving it.
    checks.push_back({"log " + std::string(e.name) + " shows the no-output text",
                      "studioFailed('earlier'); " + std::string(e.call) + "; return log.textContent;", no_output});
  }
  checks.push_back({"a number is shown as its string", "studioFailed(42); return log.textContent;", "42"});
  // A class list of 2 means "boot" and "boot--failed", the failed class present only once after
  // two calls.
  checks.push_back({"two calls: class once, same status, second log only",
                    "studioFailed('first'); studioFailed('second');"
                    " return JSON.stringify([main.classList.length, status.textContent, log.textContent]);",
                    R"~([2,"Не удалось запустить студию","second"])~"});
  // 200 indented lines plus one 2000-character line. The log must scroll inside a box at most 40%
  // of the viewport high (0.5 allows for rounding) and must wrap without sideways overflow. The
  // page must not scroll, and the leading spaces and the tab must stay.
  checks.push_back({"long log scrolls inside its box; the page does not",
                    "const lines = []; for (let i = 0; i < 200; i++) lines.push('  line ' + i + ':\\tindented');"
                    " lines.push('word '.repeat(400));"
                    " studioFailed(lines.join('\\n'));"
                    " const page = document.scrollingElement;"
                    " return JSON.stringify([log.scrollHeight > log.clientHeight,"
                    " log.getBoundingClientRect().height <= innerHeight * 0.4 + 0.5,"
                    " page.scrollHeight <= page.clientHeight, log.scrollWidth <= log.clientWidth,"
                    " getComputedStyle(log).whiteSpace, log.textContent.startsWith('  line 0:\\tindented\\n')]);",
                    R"~([true,true,true,true,"pre-wrap",true])~"});
  // Centring is checked on both axes to within 1 pixel.
  checks.push_back({"container at most 720px wide and centred",
                    "const r = main.getBoundingClientRect();"
                    " return JSON.stringify([r.width <= 720, Math.abs(r.left - (innerWidth - r.right)) <= 1,"
                    " Math.abs(r.top - (innerHeight - r.bottom)) <= 1]);",
                    "[true,true,true]"});
  return checks;
}

// Prints the same table layout as run_checks; the detail line appears only under a failing row.
int print_rows(const std::vector<Row>& rows) {
  int failures = 0;
  for (const auto& row : rows) {
    std::printf("| %-62s | %s |\n", row.name.c_str(), row.passed ? "pass" : "FAIL");
    if (!row.passed) {
      ++failures;
      std::printf("|   %s\n", row.detail.c_str());
    }
  }
  return failures;
}

// Runs the checks in order and prints a table row for each; the number of failures.
int run_checks(Probe& probe, const std::vector<Check>& checks) {
  int failures = 0;
  for (const auto& check : checks) {
    auto got = probe.run(std::string(PRELUDE) + check.body);
    bool passed = got.has_value() && *got == check.expected;
    std::printf("| %-62s | %s |\n", check.name.c_str(), passed ? "pass" : "FAIL");
    if (!passed) {
      ++failures;
      std::printf("|   expected %s\n|   got      %s\n", check.expected.c_str(),
                  got.has_value() ? got->c_str() : ("error: " + got.error()).c_str());
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
#if GTK_CHECK_VERSION(4, 0, 0)
  // Without a display there is nothing to test, so the exit code 2 sets this apart from failed
  // checks.
  bool display = gtk_init_check();
#else
  bool display = gtk_init_check(&argc, &argv);
#endif
  if (!display) {
    std::fprintf(stderr, "boot_page_probe: cannot open a display (run it under xvfb-run -a)\n");
    return 2;
  }
  // With no argument, the screenshots go to the current folder.
  const fs::path out = argc > 1 ? argv[1] : ".";
  std::error_code ignored;
  fs::create_directories(out, ignored);  // a failure shows in the screenshot rows
  // The 64 dashes span the 62-character name column and its two padding spaces.
  std::printf("| %-62s | result |\n|%s|--------|\n", "check", std::string(64, '-').c_str());
  int failures = 0;
  {
    Probe reader(HeaderAccess::Readable);
    if (auto status = reader.load("orvanto://localhost/"); !status) {
      std::fprintf(stderr, "boot_page_probe: %s\n", status.error().c_str());
      return 2;
    }
    failures += run_checks(reader, header_checks());
  }
  Probe probe(HeaderAccess::Default);
  if (auto status = probe.load("orvanto://localhost/"); !status) {
    std::fprintf(stderr, "boot_page_probe: %s\n", status.error().c_str());
    return 2;
  }
  // Run directly after the load, while the resource list holds only the page's own requests and
  // none from the checks' stylesheet loads.
  failures += print_rows(response_checks(probe));
  failures += run_checks(probe, loading_checks());
  // Taken before failure_checks, while the page still shows the loading state.
  if (auto status = probe.snapshot(out / "boot-loading.png"); !status) {
    std::printf("| %-62s | FAIL |\n|   %s\n", "screenshot of the loading state", status.error().c_str());
    ++failures;
  }
  failures += run_checks(probe, failure_checks());
  // The screenshot shows a short multi-line log with markup and indentation.
  probe.run(
      "studioFailed('Traceback (most recent call last):\\n  File \"server.py\", line 3\\n"
      "    <module> failed: address already in use\\n');");
  if (auto status = probe.snapshot(out / "boot-failed.png"); !status) {
    std::printf("| %-62s | FAIL |\n|   %s\n", "screenshot of the failed state", status.error().c_str());
    ++failures;
  }

  probe.resize(480, HEIGHT);
  // The resize reaches the page asynchronously, so the script polls up to 100 times every 50 ms
  // for innerWidth to become 480.
  failures += run_checks(probe, {{"narrow window: container shrinks with it and stays centred",
                                  "for (let i = 0; i < 100 && innerWidth !== 480; i++)"
                                  " await new Promise((resolve) => setTimeout(resolve, 50));"
                                  " const r = main.getBoundingClientRect();"
                                  " return JSON.stringify([innerWidth, r.width <= innerWidth,"
                                  " Math.abs(r.left - (innerWidth - r.right)) <= 1]);",
                                  "[480,true,true]"}});

  // GTK's animation switch is what the engine reports as the reduced-motion preference.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  // Reloads so that the fresh page picks up the changed preference from the start, in both the
  // loading and the failed state.
  if (auto status = probe.load("orvanto://localhost/"); !status) {
    std::fprintf(stderr, "boot_page_probe: %s\n", status.error().c_str());
    return 2;
  }
  failures +=
      run_checks(probe, {{"reduced motion: the logo stands still in both states",
                          "const before = getComputedStyle(logo).animationName; studioFailed('x');"
                          " return JSON.stringify([matchMedia('(prefers-reduced-motion: reduce)').matches, before,"
                          " getComputedStyle(logo).animationName]);",
                          R"~([true,"none","none"])~"}});

  // The scheme is local: a page from the network cannot load from it.
  if (auto status = probe.load_html("<!doctype html><title>remote</title>", "https://studio.invalid/"); !status) {
    std::fprintf(stderr, "boot_page_probe: %s\n", status.error().c_str());
    return 2;
  }
  failures += run_checks(
      probe, {{"a remote page cannot load an embedded file",
               std::string(LOAD_STYLESHEET) + "return await load('orvanto://localhost/loading.css');", "error"}});

  std::printf("%d checks failed\n", failures);
  // Exits with 1 when any check, row or screenshot failed.
  return failures == 0 ? 0 : 1;
}
