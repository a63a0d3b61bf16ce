#include "app/app.h"
#include "control/input.h"

int main(int argc, char** argv) {
  // Read straight from the descriptor, so that the search hears the GUI.
  kestrel::input_from_descriptor(0);
  kestrel::start_up(argc > 1 ? argv[1] : nullptr);
  return kestrel::command_loop();
}
