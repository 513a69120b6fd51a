#include "platform/host/live/live_host.h"

int main(int argc, char** argv) {
  return host::liveMain(argc, argv, "zanfir",
                        "To run it without a display, record it with zanfir-capture "
                        "(see zanfir-capture --help).");
}
