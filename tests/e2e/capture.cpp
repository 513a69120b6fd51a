/*
 * Runs the capture tool as a child process and reads back what it wrote. runCapture puts
 * ZF_CAPTURE in front of the arguments and runs it in ZF_DATA_DIR. capture puts a "--trace" path
 * in the session's own folder in front of the caller's arguments, then parses that trace into the
 * session. readPng decodes a file into packed RGB bytes. clientOrigin turns a window's outer
 * position into its client origin using the look's border and caption sizes.
 */
#include "tests/e2e/capture.h"

#include <gtest/gtest.h>
#include <png.h>

#include "platform/winsys/look.h"

namespace e2e {

int runCapture(const std::vector<std::string>& args, std::string* errors) {
  std::vector<std::string> argv{ZF_CAPTURE};
  argv.insert(argv.end(), args.begin(), args.end());
  const zftest::Outcome o = zftest::run(zftest::Invocation{argv, ZF_DATA_DIR, {}, 600});
  *errors = o.err;
  // A timeout adds a note to the error text, so the failure message shows why the run ended.
  if (o.timedOut) *errors += "(killed: it ran out of time)\n";
  return o.exitCode;
}

bool capture(const std::vector<std::string>& args, Session* run) {
  const std::string tracePath = run->dir.file("trace.jsonl");
  std::vector<std::string> all{"--trace", tracePath};
  all.insert(all.end(), args.begin(), args.end());
  run->status = runCapture(all, &run->errors);
  // EXPECT rather than ASSERT, so a failed run still has its trace read and reported.
  EXPECT_EQ(run->status, 0) << run->errors;
  std::string text, error;
  if (!readFile(tracePath, &text)) {
    ADD_FAILURE() << "no trace at " << tracePath << "\n" << run->errors;
    return false;
  }
  if (!zftest::parseTrace(text, &run->trace, &error)) {
    ADD_FAILURE() << "bad trace: " << error;
    return false;
  }
  // A nonzero status returns false even when the trace parses, so a caller's ASSERT_TRUE stops the
  // test.
  return run->status == 0;
}

std::uint32_t Image::at(int x, int y) const {
  // Rows are packed with no padding, three bytes per pixel, because finish_read was given a row
  // stride of 0. For example, (2, 1) in an 8-wide image starts at (8 + 2) * 3 = 30.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

bool readPng(const std::string& path, Image* out, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = path + ": " + image.message;
    return false;
  }
  // The format is set after begin_read and before PNG_IMAGE_SIZE, so the buffer is sized for three
  // bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    *error = path + ": " + image.message;
    // Only the failure path frees here; a successful finish_read releases the image's resources
    // itself.
    png_image_free(&image);
    return false;
  }
  return true;
}

Point clientOrigin(int windowLeft, int windowTop) {
  namespace look = winsys::look;
  // The client area starts one border in from the left, and one border plus the caption down from
  // the top.
  return Point{windowLeft + look::kBorder, windowTop + look::kBorder + look::kCaptionHeight};
}

}  // namespace e2e
