// Runs kestrel-bench (WebAssembly) in a worker and posts each line it prints;
// bench.html shows them. `?quick` runs the reduced workload.
const args = self.location.search.includes('quick') ? ['quick'] : [];
self.Module = {
  arguments: args,
  print: (line) => self.postMessage({line}),
  printErr: (line) => self.postMessage({line, error: true}),
  onExit: (status) => self.postMessage({done: true, status}),
  postRun: () => self.postMessage({done: true, status: 0}),
};
self.importScripts('kestrel-bench.js');
