#include "assets/asset_set.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace orvanto::assets {

namespace {

struct DecoderDestroy {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// The whole of one Brotli stream, or none when the stream is damaged, cut short or followed by other bytes.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDestroy> decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  // Text compresses to about half, so the compressed length is a good first guess that grows once or twice.
  out.reserve(stream.size());
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t written = out.size();
    out.resize(out.capacity());
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.resize(out.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.reserve(std::max<std::size_t>(out.capacity() * 2, 256));
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends before its last block
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetSet::get(std::string_view key) const {
  auto it = std::ranges::lower_bound(m_entries, key, {}, &AssetEntry::key);
  if (it == m_entries.end() || it->key != key) return std::nullopt;
  return decompress(it->compressed);
}

}  // namespace orvanto::assets
