/*
 * Reads a request of the page script, a compact JSON object with its members written in a fixed
 * form, and frames the reply. read_bridge_request walks the members with HeadReader and takes id,
 * command and bytes as string members in any order, each at most once. Everything after "args": up
 * to the final brace becomes the arguments' JSON text unparsed, and only the command is unescaped.
 * longest_request bounds a request's length from each command's limits, so longer text can be
 * dropped before it is read. encode_bridge_reply writes the id, a line with 1 or 0, and the result
 * or error text.
 */
#include "shell/bridge_wire.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"

namespace orvanto::shell {

namespace {

// Walks the members before `args`, each a key and a string value, without unescaping.
class HeadReader {
 public:
  explicit HeadReader(std::string_view text) : m_text(text) {}

  // No whitespace is skipped anywhere, so text with spaces between members is refused.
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
      // Jumps to the next quote or backslash; a backslash skips itself and the character after it,
      // so \" does not end the literal. A trailing backslash moves past the end, and the literal
      // is refused.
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

// The four hexadecimal digits of a \u escape at `at`, or none.
std::optional<char32_t> hex4(std::string_view text, size_t at) {
  // The four digits must lie wholly inside the text.
  if (at + 4 > text.size()) return std::nullopt;
  char32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    // Shifts in one digit at a time, so "00e9" gives 0xE9.
    value = value << 4 | static_cast<char32_t>(digit);
  }
  return value;
}

// The value of a JSON string literal (with its quotes). A lone surrogate, which JSON.stringify writes as an escape
// for a page's malformed string, becomes U+FFFD, as it does wherever the engine hands a page's string over as UTF-8.
Result<std::string> unescape(std::string_view literal) {
  // The literal comes from HeadReader and so always has both quotes, at least two characters.
  std::string_view body = literal.substr(1, literal.size() - 2);
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
    if (c != '\\') {
      out += c;
      continue;
    }
    char escape = ++i < body.size() ? body[i] : '\0';
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += escape;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto unit = hex4(body, i + 1);
        if (!unit) return fail("a broken \\u escape");
        i += 4;
        char32_t code = *unit;
        if (code >= 0xd800 && code < 0xdc00 && i + 2 < body.size() && body[i + 1] == '\\' && body[i + 2] == 'u') {
          auto low = hex4(body, i + 3);
          // When the next escape is not a low surrogate, i stays put and that escape is read on
          // its own in the next turn.
          if (low && *low >= 0xdc00 && *low < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (*low - 0xdc00);
            i += 6;
          }
        }
        // A surrogate still left here had no partner, so it becomes U+FFFD.
        append_utf8(out, code >= 0xd800 && code < 0xe000 ? U'\uFFFD' : code);
        break;
      }
      default:
        return fail("an unknown escape");
    }
  }
  return out;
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
    // `args` must be the last member: its value runs to the final '}' without being read, so a
    // member after it would be taken as part of it.
    if (*key == "\"args\"") {
      std::string_view args = reader.rest();
      if (!args.ends_with('}')) return fail("`args` is not the last member");
      request.args_json = args.substr(0, args.size() - 1);
      break;
    }
    auto value = reader.literal();
    if (!value) return fail("the member " + std::string(*key) + " is not a string");
    // The id and bytes keep their text as written, without unescaping.
    std::string_view raw = value->substr(1, value->size() - 2);
    // A second id, command or bytes falls through to the error branch, as does any other key.
    if (*key == "\"id\"" && !has_id) {
      if (raw.empty() || raw.size() > MAX_REQUEST_ID || !std::ranges::all_of(raw, is_ascii_id_character))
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
      // A request without `args` gets the JSON text null as its arguments.
      request.args_json = "null";
      break;
    }
    if (!reader.take(',')) return fail("a member is not written as the page script writes it");
  }
  if (!has_id || !has_command) return fail("no id or no command");
  return request;
}

std::size_t longest_request(const platform::CommandTable& commands) {
  // The fixed characters of a request that has every member, with empty values.
  constexpr std::string_view PUNCTUATION = R"({"id":"","command":,"bytes":"","args":})";
  std::size_t longest = 0;
  for (const auto& command : commands) {
    std::size_t name = 2;  // the quotes
    for (char c : command.name)
      name += c == '"' || c == '\\' ? 2 : static_cast<unsigned char>(c) < 0x20 ? 6 : 1;
    // Base64 takes four characters for each three bytes, rounded up: 10 bytes give (10 + 2) / 3 *
    // 4 = 16.
    std::size_t base64 = (command.limits.bytes + 2) / 3 * 4;
    longest = std::max(longest, PUNCTUATION.size() + MAX_REQUEST_ID + name + base64 + command.limits.args_text);
  }
  // An empty command table gives 0, so every non-empty request is longer than the bound.
  return longest;
}

std::string encode_bridge_reply(std::string_view id, const platform::CommandReply& reply) {
  const std::string& payload = reply.has_value() ? *reply : reply.error();
  std::string frame;
  frame.reserve(id.size() + 3 + payload.size());
  // A success is marked by the 1 line and an error by the 0 line; the payload follows unchanged.
  frame.append(id).append(reply.has_value() ? "\n1\n" : "\n0\n").append(payload);
  return frame;
}

}  // namespace orvanto::shell
