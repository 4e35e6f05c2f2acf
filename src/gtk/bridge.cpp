#include "gtk/bridge.h"

#include <optional>
#include <utility>

#include "base/no_throw.h"
#include "shell/bridge.h"
#include "shell/bridge_wire.h"

namespace orvanto::gtk {

namespace {

// A bridge script with the longest request that the shell reads put in for its placeholder.
std::string with_longest_request(std::string_view script, std::size_t longest) {
  constexpr std::string_view PLACEHOLDER = "LONGEST_REQUEST;";
  std::string text(script);
  std::size_t at = text.find(PLACEHOLDER);
  if (at != std::string::npos) text.replace(at, PLACEHOLDER.size(), std::to_string(longest) + ";");
  return text;
}

using BytesPtr = GPtr<GBytes, g_bytes_unref>;

// A string member of the relay's message object as UTF-8 bytes with their length (a page's string may hold
// U+0000, which a C string would cut short), or none. Read in place: a piece's arguments are large.
BytesPtr string_member(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) member = jsc_value_object_get_property(object, name);
  if (member == nullptr || !jsc_value_is_string(member)) return nullptr;
  return BytesPtr(jsc_value_to_string_as_bytes(member));
}

std::string_view view_of(const BytesPtr& bytes) {
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes.get(), &size);
  return {static_cast<const char*>(data), size};
}

}  // namespace

void add_page_script(WebKitUserContentManager* content, std::string_view source, platform::FrameScope scope,
                     const char* world) {
  std::string text(source);
  auto frames = scope == platform::FrameScope::MainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                             : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  g_autoptr(WebKitUserScript) script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);  // the manager keeps its own reference
}

BridgeRelay::BridgeRelay(WebKitUserContentManager* content, platform::App& app, const platform::CommandTable& commands,
                         std::string label, std::function<std::uint64_t()> page)
    : m_app(app), m_commands(commands), m_label(std::move(label)), m_page(std::move(page)) {
  const std::size_t longest = shell::longest_request(commands);
  add_page_script(content, with_longest_request(shell::BRIDGE_PAGE_SCRIPT, longest), platform::FrameScope::AllFrames,
                  nullptr);
  std::string world(BRIDGE_WORLD);
  add_page_script(content, with_longest_request(BRIDGE_RELAY_SCRIPT, longest), platform::FrameScope::AllFrames,
                  world.c_str());
  std::string handler(BRIDGE_HANDLER);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());
  std::string signal = "script-message-with-reply-received::" + handler;
  m_connections.connect<&BridgeRelay::on_script_message>(content, signal.c_str(), this);
}

gboolean BridgeRelay::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* self = static_cast<BridgeRelay*>(data);
  auto url = string_member(value, "url");
  auto top = string_member(value, "top");
  auto request = string_member(value, "request");
  JSCContext* context = jsc_value_get_context(value);
  if (url && top && !request) {
    // The relay asks whether its document may call at all: true, or what its calls are answered instead.
    auto refusals = no_throw(std::optional<std::string>{}, [&] {
      return shell::never_callable_refusals(self->m_app.manifest().permissions,
                                            platform::BridgeCall{.command = {},
                                                                 .window_label = self->m_label,
                                                                 .page = self->m_page(),
                                                                 .page_url = view_of(url),
                                                                 .top_url = view_of(top)});
    });
    g_autoptr(JSCValue) admission =
        refusals ? jsc_value_new_string(context, refusals->c_str()) : jsc_value_new_boolean(context, TRUE);
    webkit_script_message_reply_return_value(reply, admission);
    return TRUE;
  }
  std::optional<std::string> answer;
  // The relay always sends all three; the bridge catches whatever a command throws.
  if (url && top && request) {
    answer = shell::answer_bridge_request(self->m_app, self->m_commands,
                                          platform::BridgeCall{.command = {},
                                                               .window_label = self->m_label,
                                                               .page = self->m_page(),
                                                               .page_url = view_of(url),
                                                               .top_url = view_of(top)},
                                          view_of(request));
  }
  if (!answer) {
    g_autoptr(JSCValue) nothing = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, nothing);
    return TRUE;
  }
  // With its length: an error text may hold U+0000, which a C string would cut short.
  g_autoptr(GBytes) bytes = g_bytes_new(answer->data(), answer->size());
  g_autoptr(JSCValue) result = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, result);
  return TRUE;
}

}  // namespace orvanto::gtk
