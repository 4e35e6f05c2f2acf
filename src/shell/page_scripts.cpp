#include "shell/page_scripts.h"

#include "base/json_text.h"
#include "manifest/manifest.h"

namespace orvanto::shell {

std::string device_script(std::string_view start_url, std::string_view device_id) {
  // getItem answers null for a missing key and "" for an empty value; both count as nothing stored.
  std::string script = "if (window.location.href === ";
  script += json_string_literal(start_url);
  script += " && !localStorage.getItem('vrt-studio-device')) { localStorage.setItem('vrt-studio-device', ";
  script += json_string_literal(device_id);
  script += "); }";
  return script;
}

std::string shell_flags_script(std::string_view studio_origin) {
  // The origin is a build constant (a lower-case host and a decimal port), so it needs no escaping. Comparing
  // location.origin also rules out http and any other port of the studio host.
  std::string script = "if (location.origin === '";
  script += studio_origin;
  script +=
      "' && location.pathname === '/my-studio/') { window.__ORVANTO_REPORT_EXPORT__ = true; "
      "window.__ORVANTO_SHELL__ = true; }";
  return script;
}

std::string shell_flags_script() {
  return shell_flags_script(manifest::studio_origin());
}

}  // namespace orvanto::shell
