// The capture host for a test program, which reads no data files.
#include "platform/host/capture/capture_host.h"

int main(int argc, char** argv) {
  return host::captureMain(argc, argv, host::Program{WinMain, {}});
}
