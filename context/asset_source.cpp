#include "context/asset_source.h"

#include <new>

#include <brotli/decode.h>

namespace quorvane {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// Decodes one complete Brotli stream in one call, straight into a buffer of the size the table
// records for it; nothing when the stream is damaged, ends early, has bytes after its end or
// decodes to another size.
std::optional<std::vector<std::uint8_t>> decode_brotli(const StoredFile& file) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::bad_alloc();
  std::vector<std::uint8_t> out(file.decoded_size);
  std::size_t in_left = file.bytes.size();
  const std::uint8_t* in = file.bytes.data();
  std::size_t out_left = out.size();
  std::uint8_t* next_out = out.data();
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &next_out, nullptr);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || in_left != 0 || out_left != 0) return std::nullopt;
  return out;
}

class TableAssetSource final : public AssetSource {
 public:
  explicit TableAssetSource(AssetTable table) : table_(table) {}

  void prepare(shell::App&) noexcept override {}

  // A failed allocation ends the process, as everywhere in the host.
  std::optional<std::vector<std::uint8_t>> decode_file(std::string_view key) const noexcept override {
    const StoredFile* stored = table_.files.find(key);
    if (stored == nullptr) return std::nullopt;
    return decode_brotli(*stored);
  }

  std::span<const MapSlot<StoredFile>> list_files() const noexcept override { return table_.files.slots; }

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
