/*
 * Prepares the process, then runs main_ inside RunGuarded's catch-all handler.
 */
#include "cli/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  ferrit::platform::InitializeProcess();
  return ferrit::RunGuarded(argc, argv, ferrit::main_);
}
