// The capture worker's entry: the same parameters as the page's address, as
// name, value pairs; it runs the capture they ask for and nothing else.
#include <string>
#include <vector>

#include "platform/host/web/capture_page.h"
#include "platform/host/web/page.h"
#include "platform/host/web/page_options.h"

int main(int argc, char** argv) {
  const std::vector<std::string> query(argv + 1, argv + argc);
  host::PageOptions options;
  std::string error;
  if (!host::parsePageOptions(query, &options, &error)) {
    zf_js_fail(("zanfir: " + error).c_str());
    return 2;
  }
  if (!options.capture) {
    zf_js_fail("zanfir: the capture worker was started without ?capture=SECONDS");
    return 2;
  }
  return host::runCapturePage(options.run);
}
