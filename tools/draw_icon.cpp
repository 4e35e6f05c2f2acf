// Draws the product icon and writes the icon set that is committed in icons/:
//
//   cmake --build BUILD_DIR --target redraw_icons
//
// which runs `draw_icon ICONS_DIR`. The picture is a dark navy square with rounded corners, a little lighter
// towards its rim, on a transparent background, with a light-blue arrow pointing right across its middle. It is
// drawn anew at every size rather than scaled from one bitmap, so small sizes stay sharp. The build reads
// icons/32x32.png for the default window icon, so redraw and commit the images together.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "generated_source.h"

namespace {

namespace fs = std::filesystem;
using orvanto::fail;
using orvanto::Result;
using orvanto::Status;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
struct ContextDestroy {
  void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;

struct Rgb {
  double r, g, b;
};
constexpr Rgb NAVY_CENTRE{0x10 / 255.0, 0x1c / 255.0, 0x3a / 255.0};
constexpr Rgb NAVY_RIM{0x25 / 255.0, 0x3a / 255.0, 0x6e / 255.0};
constexpr Rgb ARROW{0x7f / 255.0, 0xc8 / 255.0, 0xff / 255.0};

// Proportions of the icon's edge length.
constexpr double MARGIN = 0.03;
constexpr double CORNER_RADIUS = 0.22;
constexpr double ARROW_WIDTH = 0.095;

void rounded_square(cairo_t* cr, double origin, double side, double radius) {
  double end = origin + side;
  cairo_new_sub_path(cr);
  cairo_arc(cr, end - radius, origin + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, end - radius, end - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, origin + radius, end - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, origin + radius, origin + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

SurfacePtr draw(int size) {
  SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)};
  ContextPtr cr{cairo_create(surface.get())};
  double s = size;

  rounded_square(cr.get(), s * MARGIN, s * (1 - 2 * MARGIN), s * CORNER_RADIUS);
  cairo_pattern_t* fill = cairo_pattern_create_radial(s / 2, s / 2, 0, s / 2, s / 2, s * 0.72);
  cairo_pattern_add_color_stop_rgb(fill, 0, NAVY_CENTRE.r, NAVY_CENTRE.g, NAVY_CENTRE.b);
  cairo_pattern_add_color_stop_rgb(fill, 1, NAVY_RIM.r, NAVY_RIM.g, NAVY_RIM.b);
  cairo_set_source(cr.get(), fill);
  cairo_fill(cr.get());
  cairo_pattern_destroy(fill);

  // The arrow is one stroked path: the shaft and the two strokes of the head, with round ends and joins.
  cairo_set_source_rgb(cr.get(), ARROW.r, ARROW.g, ARROW.b);
  cairo_set_line_width(cr.get(), s * ARROW_WIDTH);
  cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr.get(), s * 0.26, s * 0.5);
  cairo_line_to(cr.get(), s * 0.72, s * 0.5);
  cairo_move_to(cr.get(), s * 0.54, s * 0.32);
  cairo_line_to(cr.get(), s * 0.72, s * 0.5);
  cairo_line_to(cr.get(), s * 0.54, s * 0.68);
  cairo_stroke(cr.get());

  cairo_surface_flush(surface.get());
  return surface;
}

Result<std::vector<std::uint8_t>> png_bytes(int size) {
  SurfacePtr surface = draw(size);
  std::vector<std::uint8_t> bytes;
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), append, &bytes);
  if (status != CAIRO_STATUS_SUCCESS) return fail(std::string("cannot encode PNG: ") + cairo_status_to_string(status));
  return bytes;
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16_le(out, value & 0xffff);
  put_u16_le(out, value >> 16);
}
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// An ICO file whose images are PNG streams: a directory of 16-byte entries, then the images.
Result<std::vector<std::uint8_t>> ico(std::span<const int> sizes) {
  std::vector<std::vector<std::uint8_t>> images;
  for (int size : sizes) {
    auto png = png_bytes(size);
    if (!png) return fail(std::move(png.error()));
    images.push_back(std::move(*png));
  }
  std::vector<std::uint8_t> out;
  put_u16_le(out, 0);  // reserved
  put_u16_le(out, 1);  // icon, not cursor
  put_u16_le(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // A width or height of 256 is written as 0.
    out.push_back(static_cast<std::uint8_t>(sizes[i] & 0xff));
    out.push_back(static_cast<std::uint8_t>(sizes[i] & 0xff));
    out.push_back(0);     // no palette
    out.push_back(0);     // reserved
    put_u16_le(out, 1);   // colour planes
    put_u16_le(out, 32);  // bits per pixel
    put_u32_le(out, static_cast<std::uint32_t>(images[i].size()));
    put_u32_le(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images)
    out.insert(out.end(), image.begin(), image.end());
  return out;
}

struct IcnsEntry {
  std::string_view type;
  int size;
};

// An icns file: "icns", the total length, then one (type, length, PNG) element per entry, big-endian.
Result<std::vector<std::uint8_t>> icns(std::span<const IcnsEntry> entries) {
  std::vector<std::uint8_t> body;
  for (const auto& entry : entries) {
    auto png = png_bytes(entry.size);
    if (!png) return fail(std::move(png.error()));
    body.insert(body.end(), entry.type.begin(), entry.type.end());
    put_u32_be(body, static_cast<std::uint32_t>(8 + png->size()));
    body.insert(body.end(), png->begin(), png->end());
  }
  std::vector<std::uint8_t> out{'i', 'c', 'n', 's'};
  put_u32_be(out, static_cast<std::uint32_t>(8 + body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Status write(const fs::path& file, const Result<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return fail(file.string() + ": " + bytes.error());
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return orvanto::tools::write_file_atomically(file, text);
}

Status draw_icon_set(const fs::path& folder) {
  constexpr int ICO_SIZES[] = {16, 24, 32, 48, 64, 128, 256};
  // The PNG element types of the icns format; ic11 to ic14 are the double-density variants.
  constexpr IcnsEntry ICNS_ENTRIES[] = {
      {"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"icp6", 64},  {"ic12", 64},
      {"ic07", 128}, {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512},
  };
  for (const auto& [name, size] : {std::pair{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}}) {
    if (auto status = write(folder / name, png_bytes(size)); !status) return status;
  }
  if (auto status = write(folder / "icon.ico", ico(ICO_SIZES)); !status) return status;
  return write(folder / "icon.icns", icns(ICNS_ENTRIES));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: draw_icon ICONS_DIR\n";
    return 2;
  }
  auto status = draw_icon_set(argv[1]);
  if (!status) {
    std::cerr << "draw_icon: " << status.error() << "\n";
    return 1;
  }
  return 0;
}
