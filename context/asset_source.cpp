#include "context/asset_source.h"

#include <algorithm>
#include <new>

#include <brotli/decode.h>

namespace quorvane {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// Decodes one complete Brotli stream; nothing when it is damaged, ends early or has bytes after
// its end.
std::optional<std::vector<std::uint8_t>> decode_brotli(StoredBytes stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::bad_alloc();
  // The decoded size is not stored; start near the usual ratio and double.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size() * 4, 4096));
  std::size_t in_left = stream.size();
  const std::uint8_t* in = stream.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t out_left = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &next_out, nullptr);
    written = out.size() - out_left;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (in_left != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input was given: the stream ends early
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

class TableAssetSource final : public AssetSource {
 public:
  explicit TableAssetSource(AssetTable table) : table_(table) {}

  void prepare(shell::App&) noexcept override {}

  // A failed allocation ends the process, as everywhere in the host.
  std::optional<std::vector<std::uint8_t>> decode_file(std::string_view key) const noexcept override {
    const StoredBytes* stored = table_.files.find(key);
    if (stored == nullptr) return std::nullopt;
    return decode_brotli(*stored);
  }

  std::span<const MapSlot<StoredBytes>> list_files() const noexcept override { return table_.files.slots; }

  std::vector<PolicyHash> hashes_for_page(std::string_view page_key) const noexcept override {
    std::vector<PolicyHash> hashes(table_.shared_hashes.begin(), table_.shared_hashes.end());
    if (const auto* own = table_.page_hashes.find(page_key)) {
      hashes.insert(hashes.end(), own->begin(), own->end());
    }
    return hashes;
  }

 private:
  AssetTable table_;
};

}  // namespace

std::unique_ptr<AssetSource> make_asset_source(AssetTable table) { return std::make_unique<TableAssetSource>(table); }

}  // namespace quorvane
