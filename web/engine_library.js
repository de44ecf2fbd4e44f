// What the engine calls in the page: a final render's progress, handed to the worker's handler.
mergeInto(LibraryManager.library, {
  zwProgress: function (done, total) {
    if (typeof Module.onProgress === "function") Module.onProgress(done, total);
  },
});
