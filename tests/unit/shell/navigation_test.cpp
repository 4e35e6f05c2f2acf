#include "shell/navigation.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orvanto/config.h"
#include "support/fake_app.h"

namespace orvanto::shell {
namespace {

using namespace std::string_literals;
using Verdict = NavigationVerdict;

struct DecideCase {
  std::string url;
  Verdict verdict;
};

TEST(DecideNavigation, ShowsOnlyTheStudioHostAmongWebAddresses) {
  const DecideCase cases[] = {
      {.url = "https://studio.orvanto.app/my-studio/", .verdict = Verdict::Allow},    // the start URL
      {.url = "https://studio.orvanto.app/docs/a?b=1#c", .verdict = Verdict::Allow},  // another path
      {.url = "http://studio.orvanto.app/", .verdict = Verdict::Allow},               // http alike
      {.url = "https://studio.orvanto.app:8443/", .verdict = Verdict::Allow},         // port plays no part
      {.url = "https://studio.orvanto.app", .verdict = Verdict::Allow},               // no path at all
      {.url = "https://user:pw@studio.orvanto.app/", .verdict = Verdict::Allow},      // user info plays no part
      // The URL standard leaves a stray "%" in the path, query and fragment; only the host counts.
      {.url = "https://studio.orvanto.app/a%zz?q=100%#%GG", .verdict = Verdict::Allow},
      {.url = "https://evil.example/", .verdict = Verdict::OpenInBrowser},
      {.url = "http://evil.example/my-studio/", .verdict = Verdict::OpenInBrowser},
      {.url = "https://www.studio.orvanto.app/", .verdict = Verdict::OpenInBrowser},           // a subdomain of it
      {.url = "https://studio.orvanto.app.evil.example/", .verdict = Verdict::OpenInBrowser},  // it as a subdomain
      {.url = "https://orvanto.app/", .verdict = Verdict::OpenInBrowser},                      // its parent
      {.url = "https://xstudio.orvanto.app/", .verdict = Verdict::OpenInBrowser},              // a longer label
      {.url = "https://studio.orvanto.app./", .verdict = Verdict::OpenInBrowser},              // a trailing dot differs
      {.url = "https://studio.orvanto.app@evil.example/", .verdict = Verdict::OpenInBrowser},  // host in user info
      {.url = "https://studio.orvanto.app:443@evil.example/", .verdict = Verdict::OpenInBrowser},  // and a port
      {.url = "https://evil.example/#@studio.orvanto.app", .verdict = Verdict::OpenInBrowser},     // in the fragment
      {.url = "https://evil.example/?studio.orvanto.app", .verdict = Verdict::OpenInBrowser},      // in the query
      {.url = "https://evil.example/studio.orvanto.app/", .verdict = Verdict::OpenInBrowser},      // in the path
      {.url = "https://evil.example%2F.studio.orvanto.app/", .verdict = Verdict::OpenInBrowser},   // encoded slash
      // The URL standard reads a backslash as a slash in http and https URLs.
      {.url = "https://evil.example\\@studio.orvanto.app/", .verdict = Verdict::OpenInBrowser},
      {.url = "https://studio.orvanto.app\\@evil.example/", .verdict = Verdict::Allow},
      {.url = "HTTPS://STUDIO.ORVANTO.APP/MY-STUDIO/", .verdict = Verdict::Allow},  // capitals normalise away
      {.url = "HTTP://Evil.Example/", .verdict = Verdict::OpenInBrowser},
      {.url = "https://studio%2Eorvanto.app/", .verdict = Verdict::Allow},  // the host is percent-decoded
      // The engine drops tabs and line breaks anywhere, and spaces and controls around the address.
      {.url = "https://studio.orva\tnto.app/", .verdict = Verdict::Allow},
      {.url = " \x02https://studio.orvanto.app/\n", .verdict = Verdict::Allow},
      {.url = "https://evil.example\r\n/studio.orvanto.app", .verdict = Verdict::OpenInBrowser},
      {.url = "https://studio.orvanto.app\t.evil.example/", .verdict = Verdict::OpenInBrowser},
      {.url = " https://evil.example/", .verdict = Verdict::OpenInBrowser},
      {.url = "https://127.0.0.1/", .verdict = Verdict::OpenInBrowser},   // IPv4 literal
      {.url = "https://[::1]:8443/", .verdict = Verdict::OpenInBrowser},  // IPv6 literal
      // Web addresses whose host cannot be read are never shown in the window.
      {.url = "https:studio.orvanto.app/", .verdict = Verdict::OpenInBrowser},          // no authority
      {.url = "https:///my-studio/", .verdict = Verdict::OpenInBrowser},                // empty host
      {.url = "https://[::1/", .verdict = Verdict::OpenInBrowser},                      // broken IPv6 literal
      {.url = "https://studio.orvanto.app:99999/", .verdict = Verdict::OpenInBrowser},  // port out of range
      // International forms with a final dot: the URL standard keeps the dot, so the host is another one.
      {.url = "https://studio.orvant\uFF4F.app./", .verdict = Verdict::OpenInBrowser},
      {.url = "https://studio.orvanto.app\u3002/", .verdict = Verdict::OpenInBrowser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(decide_navigation(c.url, "studio.orvanto.app"), c.verdict);
  }
}

TEST(DecideNavigation, AllowsWhatTheViewShowsInPlaceAndDeniesEverythingElse) {
  const DecideCase cases[] = {
      {.url = "about:blank", .verdict = Verdict::Allow},
      {.url = "data:text/html,<a href=https://evil.example/>x</a>", .verdict = Verdict::Allow},
      {.url = "blob:https://evil.example/0c5b7a9e", .verdict = Verdict::Allow},  // the inner URL is no matter
      {.url = "orvanto://localhost/index.html", .verdict = Verdict::Allow},      // the shell's local scheme
      {.url = "ORVANTO://localhost/index.html", .verdict = Verdict::Allow},      // schemes ignore letter case
      // Schemes that the view cannot show would put its error page in place of the studio.
      {.url = "mailto:someone@evil.example", .verdict = Verdict::Deny},
      {.url = "tel:+4912345", .verdict = Verdict::Deny},
      {.url = "file:///etc/passwd", .verdict = Verdict::Deny},
      {.url = "httpx://evil.example/", .verdict = Verdict::Deny},  // only http and https are web
      {.url = "aboutx:blank", .verdict = Verdict::Deny},           // the whole scheme counts, not its start
      {.url = "", .verdict = Verdict::Deny},
      {.url = "evil.example/", .verdict = Verdict::Deny},  // no scheme
      {.url = " \x01", .verdict = Verdict::Deny},          // nothing but what the engine drops
      // A NUL byte would cut the text short in C APIs and in process arguments.
      {.url = "https://studio.orvanto.app\0.evil.example/"s, .verdict = Verdict::Deny},
      {.url = "about:blank\0"s, .verdict = Verdict::Deny},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(decide_navigation(c.url, "studio.orvanto.app"), c.verdict);
  }
}

TEST(DecideNavigation, KeepsNoSchemeForTheRestOfTheRun) {
  // GLib's interned strings are never freed: a page that navigates to ever new schemes must not grow the process.
  const std::string scheme = "x-never-seen-before";
  EXPECT_EQ(decide_navigation(scheme + ":page", "studio.orvanto.app"), Verdict::Deny);
  EXPECT_EQ(g_quark_try_string(scheme.c_str()), 0u);
}

TEST(DecideNavigation, MatchesAnAddressLiteralStudioHost) {
  // Builds against a local test studio use an address as the studio host.
  struct Case {
    std::string_view studio_host;
    std::string_view url;
    Verdict verdict;
  };
  constexpr Case CASES[] = {
      {.studio_host = "127.0.0.1", .url = "https://127.0.0.1:8443/my-studio/", .verdict = Verdict::Allow},
      {.studio_host = "127.0.0.1", .url = "https://127.0.0.2:8443/", .verdict = Verdict::OpenInBrowser},
      {.studio_host = "[::1]", .url = "https://[::1]:8443/my-studio/", .verdict = Verdict::Allow},
      {.studio_host = "[::1]", .url = "https://[::2]/", .verdict = Verdict::OpenInBrowser},
      {.studio_host = "localhost", .url = "http://localhost:8080/", .verdict = Verdict::Allow},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(decide_navigation(c.url, c.studio_host), c.verdict);
  }
}

// An application that records what it is asked to open; its opener fails, which the hooks must drop.
class RecordingLauncher : public test_support::FakeApp {
 public:
  RecordingLauncher() { open_result = fail("the opener's failure is dropped"); }
  // The addresses handed over, each of which must have been a web address.
  std::vector<std::string> web_addresses() const {
    std::vector<std::string> addresses;
    for (const auto& entry : opened) {
      EXPECT_TRUE(entry.starts_with("web|")) << entry;
      addresses.push_back(entry.substr(4));
    }
    return addresses;
  }
};

const std::string STUDIO_PAGE = "https://" + std::string(config::STUDIO_HOST) + "/my-studio/";
const std::string STUDIO_OTHER_PAGE = "http://" + std::string(config::STUDIO_HOST) + ":8080/other?x#y";
const std::vector<std::string> NOTHING = {};

struct HookCase {
  std::string url;
  bool allowed;
  std::vector<std::string> opened;
};

struct OpenCase {
  std::string url;
  std::vector<std::string> opened;
};

TEST(CheckNavigation, AllowsTheStudioAndSendsOtherWebAddressesToTheBrowserOnce) {
  const HookCase cases[] = {
      {.url = STUDIO_PAGE, .allowed = true, .opened = NOTHING},        // the start URL opens nothing
      {.url = STUDIO_OTHER_PAGE, .allowed = true, .opened = NOTHING},  // nor does another studio page
      {.url = "https://evil.example/a?b#c", .allowed = false, .opened = {"https://evil.example/a?b#c"}},
      // The opener gets the text as received, not as GLib would write it back.
      {.url = "HTTP://Evil.Example/%zz", .allowed = false, .opened = {"HTTP://Evil.Example/%zz"}},
      {.url = "about:blank", .allowed = true, .opened = NOTHING},
      {.url = "mailto:someone@evil.example", .allowed = false, .opened = NOTHING},  // refused, and not opened
      {.url = "", .allowed = false, .opened = NOTHING},                             // no URL at all
      {.url = "https://evil.example/\0x"s, .allowed = false, .opened = NOTHING},    // would reach it cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingLauncher launcher;
    EXPECT_EQ(check_navigation(launcher, c.url, platform::Gesture::Script), c.allowed);
    EXPECT_EQ(launcher.web_addresses(), c.opened);
  }
}

TEST(HandleNewWindow, SendsEveryWebAddressToTheBrowserAndNothingElse) {
  const OpenCase cases[] = {
      {.url = STUDIO_PAGE, .opened = {STUDIO_PAGE}},  // even the studio opens in the browser, not in the shell
      {.url = STUDIO_OTHER_PAGE, .opened = {STUDIO_OTHER_PAGE}},
      {.url = "https://evil.example/", .opened = {"https://evil.example/"}},
      {.url = "about:blank", .opened = NOTHING},
      {.url = "data:text/html,x", .opened = NOTHING},
      {.url = "blob:https://evil.example/0c5b7a9e", .opened = NOTHING},
      {.url = "orvanto://localhost/index.html", .opened = NOTHING},
      {.url = "mailto:someone@evil.example", .opened = NOTHING},
      {.url = "javascript:alert(1)", .opened = NOTHING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingLauncher launcher;
    handle_new_window(launcher, c.url, platform::Gesture::Script);
    EXPECT_EQ(launcher.web_addresses(), c.opened);
  }
}

TEST(OpenInBrowser, HandsOnlyWebAddressesToTheOpener) {
  const OpenCase cases[] = {
      {.url = "https://evil.example/", .opened = {"https://evil.example/"}},
      {.url = "http://studio.orvanto.app/", .opened = {"http://studio.orvanto.app/"}},  // no host check here
      {.url = "HTTPS://x/", .opened = {"HTTPS://x/"}},  // the scheme is compared in lower case
      {.url = "https:x", .opened = {"https:x"}},        // the browser decides what it makes of it
      {.url = "ftp://evil.example/", .opened = NOTHING},
      {.url = "file:///etc/passwd", .opened = NOTHING},
      {.url = "-https://evil.example/", .opened = NOTHING},  // no scheme: nothing an opener could misread
      {.url = "https://evil.example/\0--help"s, .opened = NOTHING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingLauncher launcher;
    open_in_browser(launcher, c.url, platform::Gesture::Script);
    EXPECT_EQ(launcher.web_addresses(), c.opened);
  }
}

}  // namespace
}  // namespace orvanto::shell
