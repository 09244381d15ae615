// gen_asset_table: packs directory trees into the compiled-in asset table.
//
//   gen_asset_table [--name SYMBOL] <out dir> <root>...
//
// Every regular file under each root becomes one entry keyed by its path relative to
// that root ("/index.html", "/characters/lumo02/表情图集-嘴巴.png"), stored as a
// brotli stream. Writes three files into <out dir>:
//   asset_blob.bin   all streams concatenated in key order
//   asset_blob.S     embeds the blob with .incbin between SYMBOL_blob_start/_end
//   asset_index.cpp  the sorted records (lumo::assets::detail::SYMBOL_index)
// SYMBOL defaults to lumo_assets. Output depends only on the inputs: no timestamps,
// no directory-listing order. Dotfiles and dot-folders are skipped; anything else
// that cannot be packed (a key used by two roots, a name that is not UTF-8, a
// directory symlink, a socket) fails the build rather than going missing.
// A root that does not exist contributes nothing (the page build or the art may not
// exist yet during development); a root that is not a directory is an error.

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/assets/asset_key.h"
#include "core/util/result.h"
#include "tools/asset_table/mime_types.h"

namespace fs = std::filesystem;

namespace lumo::asset_table {
namespace {

struct Source {
  std::string key;
  fs::path file;
  std::string mime;
  std::string raw;
  std::string compressed;      // empty when same_as is set
  const Source* same_as = nullptr;  // an earlier key with identical bytes
  std::uint64_t offset = 0;    // of its stream within the blob
};

bool is_symbol(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Status collect_root(const fs::path& root, std::map<std::string, Source>& out) {
  std::error_code ec;
  const auto status = fs::status(root, ec);
  if (status.type() == fs::file_type::not_found) {
    std::cerr << "gen_asset_table: note: " << root.string() << " does not exist; nothing packed from it\n";
    return Ok();
  }
  if (ec) return Err{"cannot stat " + root.string() + ": " + ec.message()};
  if (!fs::is_directory(status)) return Err{root.string() + " is not a directory"};

  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) return Err{"cannot list " + root.string() + ": " + ec.message()};
  for (; it != end; it.increment(ec)) {
    if (ec) return Err{"cannot list " + root.string() + ": " + ec.message()};
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (entry.is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const fs::path rel = entry.path().lexically_relative(root);
    std::string key = "/" + rel.generic_string();

    const auto link = entry.symlink_status(ec);
    if (ec) return Err{"cannot stat " + entry.path().string() + ": " + ec.message()};
    const auto target = entry.status(ec);
    if (fs::is_symlink(link) && fs::is_directory(target)) {
      return Err{entry.path().string() + " is a directory symlink; copy the folder instead"};
    }
    if (fs::is_directory(target)) continue;
    if (!fs::is_regular_file(target)) {
      return Err{entry.path().string() + " is neither a regular file nor a folder"};
    }
    if (!assets::is_valid_key(key)) {
      return Err{entry.path().string() + ": its name is not valid UTF-8 or holds a control character or backslash"};
    }
    if (auto prev = out.find(key); prev != out.end()) {
      return Err{"key " + key + " is provided by both " + prev->second.file.string() + " and " +
                 entry.path().string()};
    }
    Source s;
    s.key = key;
    s.file = entry.path();
    s.mime = std::string(mime_for_path(key));
    out.emplace(std::move(key), std::move(s));
  }
  return Ok();
}

Status read_file(Source& s) {
  std::ifstream in(s.file, std::ios::binary);
  if (!in) return Err{"cannot open " + s.file.string()};
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return Err{"cannot read " + s.file.string()};
  s.raw = std::move(buf).str();
  return Ok();
}

// The smallest window that covers the whole file: the decoder's ring buffer follows
// the window, so a 2 KB script is not decoded through a 16 MB buffer.
int window_bits_for(std::size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

Status compress(Source& s) {
  // Already entropy-coded images and fonts gain under 1% from quality 11 at many
  // times the cost; everything else (pages, scripts, JSON, meshes) gets the maximum.
  const int quality = is_precompressed(s.mime) ? 5 : BROTLI_MAX_QUALITY;
  const BrotliEncoderMode mode =
      s.mime.starts_with("text/") || s.mime == "application/json" || s.mime == "image/svg+xml"
          ? BROTLI_MODE_TEXT
          : BROTLI_MODE_GENERIC;
  std::size_t cap = BrotliEncoderMaxCompressedSize(s.raw.size());
  if (cap == 0) cap = s.raw.size() + 1024;  // the bound is 0 only when it would overflow or for tiny inputs
  s.compressed.resize(cap);
  std::size_t out_size = cap;
  if (!BrotliEncoderCompress(quality, window_bits_for(s.raw.size()), mode, s.raw.size(),
                             reinterpret_cast<const uint8_t*>(s.raw.data()), &out_size,
                             reinterpret_cast<uint8_t*>(s.compressed.data()))) {
    return Err{"brotli failed on " + s.file.string()};
  }
  s.compressed.resize(out_size);
  return Ok();
}

// Files with identical bytes (the art keeps a copy of the first character's model
// under /models/) share one stream. Compression runs on all cores, largest first:
// quality 11 over megabytes of meshes is the slow step of a build.
Status load_all(const std::vector<Source*>& sources) {
  for (Source* s : sources) {
    if (Status st = read_file(*s); !st) return st;
  }
  std::unordered_map<std::string_view, const Source*> first_with;
  std::vector<Source*> work;
  for (Source* s : sources) {
    const auto [it, fresh] = first_with.emplace(s->raw, s);
    if (fresh) {
      work.push_back(s);
    } else {
      s->same_as = it->second;
    }
  }
  std::stable_sort(work.begin(), work.end(),
                   [](const Source* a, const Source* b) { return a->raw.size() > b->raw.size(); });

  std::vector<std::string> errors(work.size());
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
      if (Status st = compress(*work[i]); !st) errors[i] = st.error();
    }
  };
  const std::size_t n = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < std::min(n, work.size()); ++t) threads.emplace_back(run);
  run();
  for (auto& t : threads) t.join();
  for (const auto& e : errors) {
    if (!e.empty()) return Err{e};
  }
  return Ok();
}

// A C++ string literal made only of printable ASCII and three-digit octal escapes:
// unlike \x escapes these never swallow the character after them.
std::string cxx_literal(std::string_view bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?';
    if (plain) {
      out += ch;
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    }
  }
  out += '"';
  return out;
}

std::string render_assembly(const std::string& symbol, const fs::path& blob) {
  std::string path;
  for (char c : fs::absolute(blob).string()) {
    if (c == '"' || c == '\\') path += '\\';
    path += c;
  }
  std::ostringstream s;
  s << "/* Generated by gen_asset_table. Do not edit. */\n"
    << "\t.section .rodata\n"
    << "\t.balign 16\n"
    << "\t.globl " << symbol << "_blob_start\n"
    << "\t.hidden " << symbol << "_blob_start\n"
    << "\t.type " << symbol << "_blob_start, @object\n"
    << symbol << "_blob_start:\n"
    << "\t.incbin \"" << path << "\"\n"
    << "\t.globl " << symbol << "_blob_end\n"
    << "\t.hidden " << symbol << "_blob_end\n"
    << symbol << "_blob_end:\n"
    << "\t.size " << symbol << "_blob_start, " << symbol << "_blob_end - " << symbol << "_blob_start\n"
    << "\t.section .note.GNU-stack,\"\",@progbits\n";
  return s.str();
}

std::string render_index(const std::string& symbol, const std::vector<Source*>& sources) {
  std::vector<std::string> mimes;
  for (const Source* s : sources) mimes.push_back(s->mime);
  std::sort(mimes.begin(), mimes.end());
  mimes.erase(std::unique(mimes.begin(), mimes.end()), mimes.end());

  std::ostringstream o;
  o << "// Generated by gen_asset_table. Do not edit.\n"
    << "#include \"core/assets/asset_index.h\"\n\n"
    << "extern \"C\" const unsigned char " << symbol << "_blob_start[];\n"
    << "extern \"C\" const unsigned char " << symbol << "_blob_end[];\n\n"
    << "namespace lumo::assets::detail {\n"
    << "namespace {\n\n";
  if (!mimes.empty()) {
    o << "constexpr const char* kMimes[] = {\n";
    for (const auto& m : mimes) o << "    " << cxx_literal(m) << ",\n";
    o << "};\n\n";
  }
  if (!sources.empty()) {
    o << "// {path, path size, mime, offset, compressed size, raw size}\n"
      << "constexpr IndexRecord kRecords[] = {\n";
    for (const Source* s : sources) {
      const Source& stream = s->same_as ? *s->same_as : *s;
      const auto mime = std::lower_bound(mimes.begin(), mimes.end(), s->mime) - mimes.begin();
      o << "    {" << cxx_literal(s->key) << ", " << s->key.size() << ", " << mime << ", " << stream.offset
        << ", " << stream.compressed.size() << ", " << s->raw.size() << "},\n";
    }
    o << "};\n\n";
  }
  o << "}  // namespace\n\n"
    << "extern const IndexData " << symbol << "_index;\n"
    << "const IndexData " << symbol << "_index = {" << (sources.empty() ? "nullptr" : "kRecords") << ", "
    << sources.size() << ", " << (mimes.empty() ? "nullptr" : "kMimes") << ", " << mimes.size() << ", "
    << symbol << "_blob_start, " << symbol << "_blob_end};\n\n"
    << "}  // namespace lumo::assets::detail\n";
  return o.str();
}

Status write_file(const fs::path& path, std::string_view content) {
  // Written beside the target and renamed, so an interrupted build never leaves a
  // truncated blob that looks newer than its inputs.
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return Err{"cannot create " + tmp.string()};
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return Err{"cannot write " + tmp.string()};
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return Err{"cannot rename " + tmp.string() + ": " + ec.message()};
  return Ok();
}

Status run(const std::string& symbol, const fs::path& out_dir, const std::vector<fs::path>& roots) {
  std::map<std::string, Source> by_key;
  for (const auto& root : roots) {
    if (Status st = collect_root(root, by_key); !st) return st;
  }
  std::vector<Source*> sources;
  for (auto& [key, s] : by_key) sources.push_back(&s);
  if (Status st = load_all(sources); !st) return st;

  std::string blob;
  for (Source* s : sources) {
    if (s->same_as) continue;
    s->offset = blob.size();
    blob += s->compressed;
  }

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) return Err{"cannot create " + out_dir.string() + ": " + ec.message()};
  const fs::path blob_path = out_dir / "asset_blob.bin";
  if (Status st = write_file(blob_path, blob); !st) return st;
  if (Status st = write_file(out_dir / "asset_blob.S", render_assembly(symbol, blob_path)); !st) return st;
  if (Status st = write_file(out_dir / "asset_index.cpp", render_index(symbol, sources)); !st) return st;

  std::uint64_t raw = 0;
  for (const Source* s : sources) raw += s->raw.size();
  std::cerr << "gen_asset_table: " << sources.size() << " files, " << raw << " bytes -> " << blob.size()
            << " bytes compressed\n";
  return Ok();
}

}  // namespace
}  // namespace lumo::asset_table

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string symbol = "lumo_assets";
  if (args.size() >= 2 && args[0] == "--name") {
    symbol = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2 || !lumo::asset_table::is_symbol(symbol)) {
    std::cerr << "usage: gen_asset_table [--name SYMBOL] <out dir> <root>...\n";
    return 2;
  }
  std::vector<fs::path> roots(args.begin() + 1, args.end());
  const lumo::Status st = lumo::asset_table::run(symbol, args[0], roots);
  if (!st) {
    std::cerr << "gen_asset_table: error: " << st.error() << "\n";
    return 1;
  }
  return 0;
}
