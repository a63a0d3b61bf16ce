#include "protocol/protocol.h"

int main(int argc, char** argv) {
  kestrel::start_up(argc > 1 ? argv[1] : nullptr);
  return kestrel::command_loop();
}
