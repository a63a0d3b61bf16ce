// The command loop driven in memory instead of through standard input and
// output: the bench, the tests, the fuzzer and embedders such as the browser
// build feed it protocol text and read back what the engine writes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "control/input.h"

namespace kestrel {

struct SessionResult {
  std::string output;  // everything the engine wrote
  bool quit = false;   // ended by "quit" rather than by the end of the input
};

// Runs loop passes over `input` until "quit" or its end, as the program does
// over its standard input. before_pass and after_pass, if set, run around
// every pass. The engine's state carries over from one call to the next.
// With `listen` the engine's searches meet the input as the program meets
// lines that wait in its pipe; without, nothing interrupts them.
SessionResult run_session(std::string_view input, const std::function<void()>& before_pass = {},
                          const std::function<void()>& after_pass = {}, bool listen = false);

// What the engine writes, as it writes it: the search flushes after every
// thinking line, so an embedder sees them while the engine still thinks.
using OutputSink = std::function<void(std::string_view)>;

// The embedding entry point. engine_start runs start-up as the program does
// with its table-size argument (nullptr for none) and returns what it
// writes; engine_command feeds one protocol line, with or without its line
// end, and returns all the engine writes in answer, its own move included
// when it is its turn, handing it to on_output (if set) as it comes.
// engine_quit tells whether "quit" has been read; engine_max_threads is the
// most threads its searches take here ("cores" and Threads are capped at it).
// With `poll`, the engine's searches listen to what arrives meanwhile
// (control/input.h): poll(false) hands over the bytes that have come.
//
// engine_run is the whole program's loop instead: it takes all its input
// from poll, which then also waits for more, until "quit" or the end of
// the input, and returns the exit status.
std::string engine_start(const char* table_arg);
std::string engine_command(std::string_view line, const OutputSink& on_output = {}, InputPoll poll = nullptr);
bool engine_quit();
int engine_max_threads();
int engine_run(InputPoll poll, const OutputSink& on_output = {});

}  // namespace kestrel
