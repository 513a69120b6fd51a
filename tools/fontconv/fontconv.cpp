// Turns a PSF console font (PSF1 or PSF2, optionally gzip-compressed) into a
// C++ source holding 256 glyphs indexed by byte: bytes 0x20..0xFF as Latin-1,
// control bytes as the classic symbol set, and a visible fallback for any
// byte the font has no glyph for.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Psf {
  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  int glyphBytes = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::map<std::uint32_t, int> byCodePoint;  // first glyph that claims it
};

bool readAll(const char* path, std::vector<std::uint8_t>* out, std::string* why) {
  gzFile f = gzopen(path, "rb");
  if (!f) {
    *why = std::string("cannot open ") + path;
    return false;
  }
  std::uint8_t buf[4096];
  int n = 0;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = n == 0;
  gzclose(f);
  if (!ok) *why = std::string("cannot read ") + path;
  return ok;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

void claim(Psf* psf, std::uint32_t cp, int glyph) {
  psf->byCodePoint.emplace(cp, glyph);
}

bool parse(const std::vector<std::uint8_t>& d, Psf* psf, std::string* why) {
  std::size_t tableAt = 0;
  std::size_t count = 0;
  bool hasTable = false;
  bool utf8 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const int mode = d[2];
    count = (mode & 0x01) ? 512 : 256;
    hasTable = (mode & 0x06) != 0;
    psf->width = 8;
    psf->height = d[3];
    psf->bytesPerRow = 1;
    psf->glyphBytes = d[3];
    tableAt = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864ab572) {
    const std::uint32_t header = le32(d, 8);
    hasTable = (le32(d, 12) & 1) != 0;
    count = le32(d, 16);
    psf->glyphBytes = static_cast<int>(le32(d, 20));
    psf->height = static_cast<int>(le32(d, 24));
    psf->width = static_cast<int>(le32(d, 28));
    psf->bytesPerRow = (psf->width + 7) / 8;
    tableAt = header;
    utf8 = true;
    if (header < 32 || header > d.size()) {
      *why = "bad PSF2 header size";
      return false;
    }
  } else {
    *why = "not a PSF1 or PSF2 font";
    return false;
  }
  if (psf->width < 1 || psf->width > 32 || psf->height < 1 || psf->height > 64 || count == 0 ||
      count > 65536 || psf->glyphBytes != psf->bytesPerRow * psf->height) {
    *why = "unsupported glyph size or count";
    return false;
  }
  const std::size_t glyphsEnd = tableAt + count * static_cast<std::size_t>(psf->glyphBytes);
  if (glyphsEnd > d.size()) {
    *why = "the font is truncated";
    return false;
  }
  for (std::size_t g = 0; g < count; ++g) {
    const auto* at = d.data() + tableAt + g * static_cast<std::size_t>(psf->glyphBytes);
    psf->glyphs.emplace_back(at, at + psf->glyphBytes);
  }
  if (!hasTable) {
    for (std::size_t g = 0; g < count && g < 256; ++g)
      claim(psf, static_cast<std::uint32_t>(g), static_cast<int>(g));
    return true;
  }
  // Each glyph's entry lists code points, then sequences (ignored), then ends.
  std::size_t p = glyphsEnd;
  for (std::size_t g = 0; g < count && p < d.size(); ++g) {
    bool inSequence = false;
    while (p < d.size()) {
      if (!utf8) {
        if (p + 1 >= d.size()) return true;
        const std::uint32_t u = d[p] | (d[p + 1] << 8);
        p += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE)
          inSequence = true;
        else if (!inSequence)
          claim(psf, u, static_cast<int>(g));
        continue;
      }
      const std::uint8_t b = d[p];
      if (b == 0xFF) {
        ++p;
        break;
      }
      if (b == 0xFE) {
        inSequence = true;
        ++p;
        continue;
      }
      int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
      if (extra < 0 || p + extra >= d.size()) {
        *why = "bad UTF-8 in the Unicode table";
        return false;
      }
      std::uint32_t u = extra == 0 ? b : b & (0x3F >> extra);
      for (int i = 1; i <= extra; ++i) u = (u << 6) | (d[p + i] & 0x3F);
      p += 1 + extra;
      if (!inSequence) claim(psf, u, static_cast<int>(g));
    }
  }
  return true;
}

// The classic symbols shown for control bytes 0x00..0x1F and 0x7F.
constexpr std::uint32_t kControlSymbols[32] = {
    0x25A1, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Near look-alikes for symbols a font may lack.
constexpr std::uint32_t kAlternates[][2] = {
    {0x25BA, 0x25B6}, {0x25BA, 0x25B8}, {0x25C4, 0x25C0}, {0x25C4, 0x25C2}, {0x2022, 0x25CF}};
constexpr std::uint32_t kFallbacks[] = {0xFFFD, 0x25A1, 0x25A0, 0x25AE, '?'};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontconv FONT.psf[.gz] OUT.cpp\n");
    return 2;
  }
  std::vector<std::uint8_t> data;
  std::string why;
  Psf psf;
  if (!readAll(argv[1], &data, &why) || !parse(data, &psf, &why)) {
    std::fprintf(stderr, "fontconv: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  int fallback = -1;
  for (std::uint32_t cp : kFallbacks) {
    auto it = psf.byCodePoint.find(cp);
    if (it != psf.byCodePoint.end()) {
      fallback = it->second;
      break;
    }
  }
  if (fallback < 0) {
    std::fprintf(stderr, "fontconv: %s: no glyph to show unknown bytes with\n", argv[1]);
    return 1;
  }
  std::vector<int> glyphOf(256, fallback);
  int missing = 0;
  for (int b = 0; b < 256; ++b) {
    const std::uint32_t cp = b < 0x20    ? kControlSymbols[b]
                             : b == 0x7F ? 0x2302
                                         : static_cast<std::uint32_t>(b);
    auto it = psf.byCodePoint.find(cp);
    for (const auto& alt : kAlternates) {
      if (it == psf.byCodePoint.end() && alt[0] == cp) it = psf.byCodePoint.find(alt[1]);
    }
    if (it != psf.byCodePoint.end()) {
      glyphOf[b] = it->second;
    } else {
      ++missing;
    }
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated by fontconv from " << argv[1] << "; do not edit.\n"
      << "#include \"platform/winsys/gdi/font_data.h\"\n\n"
      << "namespace winsys::gdi::font_data {\n\n"
      << "extern const int kCellWidth = " << psf.width << ";\n"
      << "extern const int kCellHeight = " << psf.height << ";\n"
      << "extern const int kBytesPerRow = " << psf.bytesPerRow << ";\n"
      << "extern const std::uint8_t kGlyphs[] = {\n";
  char hex[8];
  for (int b = 0; b < 256; ++b) {
    out << "    ";
    for (std::uint8_t v : psf.glyphs[static_cast<std::size_t>(glyphOf[b])]) {
      std::snprintf(hex, sizeof hex, "0x%02x,", v);
      out << hex;
    }
    out << "  // " << b << "\n";
  }
  out << "};\n\n}  // namespace winsys::gdi::font_data\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "fontconv: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(stderr, "fontconv: %d of 256 bytes shown with the fallback glyph\n", missing);
  return 0;
}
