/*
 * Hands the program's WinMain entry and data file names to the capture tool.
 */
#include "platform/host/capture/capture_host.h"
#include "shell/data_files.h"

int main(int argc, char** argv) {
  return host::captureMain(argc, argv, host::Program{WinMain, DataFileNames});
}
