#include "platform/host/capture/capture_host.h"

int main(int argc, char** argv) {
  return host::captureMain(argc, argv);
}
