#include "shell/bridge_wire.h"

#include <simdjson.h>

namespace orvanto::shell {

namespace {

bool is_id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Walks the members before `args`, each a key and a string value, without unescaping.
class HeadReader {
 public:
  explicit HeadReader(std::string_view text) : m_text(text) {}

  bool take(char c) {
    if (m_at >= m_text.size() || m_text[m_at] != c) return false;
    ++m_at;
    return true;
  }

  // A JSON string literal with its quotes, as written. Control characters are left for the unescaping to refuse.
  std::optional<std::string_view> literal() {
    size_t start = m_at;
    if (!take('"')) return std::nullopt;
    while (m_at < m_text.size()) {
      size_t stop = m_text.find_first_of("\"\\", m_at);
      if (stop == std::string_view::npos) return std::nullopt;
      if (m_text[stop] == '"') {
        m_at = stop + 1;
        return m_text.substr(start, m_at - start);
      }
      m_at = stop + 2;  // an escape: the next character is part of it
    }
    return std::nullopt;
  }

  std::string_view rest() const { return m_text.substr(m_at); }

 private:
  std::string_view m_text;
  size_t m_at = 0;
};

// The value of a JSON string literal.
Result<std::string> unescape(std::string_view literal) {
  thread_local simdjson::dom::parser parser;
  simdjson::dom::element element;
  std::string_view value;
  auto error = parser.parse(literal.data(), literal.size()).get(element);
  if (!error) error = element.get_string().get(value);
  if (error) return fail(simdjson::error_message(error));
  return std::string(value);
}

}  // namespace

Result<BridgeRequest> read_bridge_request(std::string_view text) {
  HeadReader reader(text);
  if (!reader.take('{')) return fail("not an object");
  BridgeRequest request;
  bool has_id = false, has_command = false;
  while (true) {
    auto key = reader.literal();
    if (!key || !reader.take(':')) return fail("a member is not written as the page script writes it");
    if (*key == "\"args\"") {
      std::string_view args = reader.rest();
      if (!args.ends_with('}')) return fail("`args` is not the last member");
      request.args_json = args.substr(0, args.size() - 1);
      break;
    }
    auto value = reader.literal();
    if (!value) return fail("the member " + std::string(*key) + " is not a string");
    std::string_view raw = value->substr(1, value->size() - 2);
    if (*key == "\"id\"" && !has_id) {
      if (raw.empty() || raw.size() > MAX_REQUEST_ID || !std::ranges::all_of(raw, is_id_character))
        return fail("an id that the page script does not write");
      request.id = raw;
      has_id = true;
    } else if (*key == "\"command\"" && !has_command) {
      request.command = TRY(unescape(*value));
      has_command = true;
    } else if (*key == "\"bytes\"" && !request.bytes_base64) {
      request.bytes_base64 = raw;
    } else {
      return fail("an unknown or repeated member " + std::string(*key));
    }
    if (reader.take('}')) {
      if (!reader.rest().empty()) return fail("text after the request");
      request.args_json = "null";
      break;
    }
    if (!reader.take(',')) return fail("a member is not written as the page script writes it");
  }
  if (!has_id || !has_command) return fail("no id or no command");
  return request;
}

std::string encode_bridge_reply(std::string_view id, const platform::CommandReply& reply) {
  const std::string& payload = reply.has_value() ? *reply : reply.error();
  std::string frame;
  frame.reserve(id.size() + 3 + payload.size());
  frame.append(id).append(reply.has_value() ? "\n1\n" : "\n0\n").append(payload);
  return frame;
}

}  // namespace orvanto::shell
