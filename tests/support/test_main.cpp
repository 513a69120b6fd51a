// The main of every test binary: CTest runs the cases of one binary in
// parallel processes, so each process gets a temporary folder of its own
// (gtest's TempDir() honours TEST_TMPDIR), removed when it ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  char dir[] = "/tmp/zf-test-XXXXXX";
  const bool own = mkdtemp(dir) != nullptr;
  if (own) {
    setenv("TEST_TMPDIR", (std::string(dir) + "/").c_str(), 1);
  } else {
    std::perror("test main: cannot make a temporary folder; using the default");
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (own) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  return result;
}
