#include "tests/e2e/capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/winsys/look.h"

namespace e2e {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zf-e2e-XXXXXX";
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

int runCapture(const std::vector<std::string>& args, std::string* errors) {
  TempDir scratch;
  const std::string errPath = scratch.file("stderr.txt");
  std::vector<std::string> argv{ZF_CAPTURE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(ZF_DATA_DIR) != 0) ::_exit(127);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  readFile(errPath, errors);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool capture(const std::vector<std::string>& args, Session* run) {
  const std::string tracePath = run->dir.file("trace.jsonl");
  std::vector<std::string> all{"--trace", tracePath};
  all.insert(all.end(), args.begin(), args.end());
  run->status = runCapture(all, &run->errors);
  EXPECT_EQ(run->status, 0) << run->errors;
  std::string text, error;
  if (!readFile(tracePath, &text)) {
    ADD_FAILURE() << "no trace at " << tracePath << "\n" << run->errors;
    return false;
  }
  if (!parseTrace(text, &run->trace, &error)) {
    ADD_FAILURE() << "bad trace: " << error;
    return false;
  }
  return run->status == 0;
}

bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

std::uint32_t Image::at(int x, int y) const {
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
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    *error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

Point clientOrigin(int windowLeft, int windowTop) {
  namespace look = winsys::look;
  return Point{windowLeft + look::kBorder, windowTop + look::kBorder + look::kCaptionHeight};
}

}  // namespace e2e
