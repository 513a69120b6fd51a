// The page's entry: its address's parameters come as name, value pairs.
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host/web/capture_page.h"
#include "platform/host/web/live_page.h"
#include "platform/host/web/page.h"
#include "platform/host/web/page_options.h"
#include "shell/data_files.h"

extern "C" {

// The files the page puts into the program's folder before it starts.
EMSCRIPTEN_KEEPALIVE int zf_data_file_count() {
  return static_cast<int>(std::size(DataFileNames));
}
EMSCRIPTEN_KEEPALIVE const char* zf_data_file_name(int i) {
  return i >= 0 && i < zf_data_file_count() ? DataFileNames[i] : "";
}
}

int main(int argc, char** argv) {
  const std::vector<std::string> query(argv + 1, argv + argc);
  host::PageOptions options;
  std::string error;
  if (!host::parsePageOptions(query, &options, &error)) {
    zf_js_fail(("zanfir: " + error).c_str());
    return 2;
  }
  return options.capture ? host::runCapturePage(options.run)
                         : host::runLivePage(options.run.screen);
}
