// The bench measures the process's CPU time. emscripten's runtime knows only
// the wall clocks; a WebAssembly instance runs on one thread that does
// nothing else while it searches, so its wall time stands in for its CPU time.
mergeInto(LibraryManager.library, {
  clock_gettime__deps: ['emscripten_get_now', '$setErrNo'],
  clock_gettime: function(clk_id, tp) {
    var now;
    if (clk_id === 0) {
      now = Date.now();
    } else if (clk_id === 1 || clk_id === 2 || clk_id === 3 || clk_id === 4) {
      now = _emscripten_get_now();  // monotonic, process and thread CPU, raw
    } else {
      setErrNo(28);  // EINVAL
      return -1;
    }
    HEAP32[tp >> 2] = (now / 1000) | 0;
    HEAP32[(tp + 4) >> 2] = ((now % 1000) * 1000 * 1000) | 0;
    return 0;
  },
});
