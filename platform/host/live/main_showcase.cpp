#include "platform/host/live/live_host.h"

int main(int argc, char** argv) {
  return host::liveMain(argc, argv, "zanfir-showcase", nullptr);
}
