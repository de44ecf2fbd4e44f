// The page's final render, in a worker of its own so that the page stays alive: a fresh engine
// (the same WebAssembly the page uses), the picture and the settings the page sends, the render,
// its progress on the way and the pixels at the end. The page cancels by ending the worker.
"use strict";
importScripts("zelfire-engine.js");

self.onmessage = async (event) => {
  const { pixels, width, height, planes, block } = event.data;
  let lastReport = 0;
  const engine = await ZelFireEngine({
    onProgress(done, total) {
      const now = Date.now();
      if (now - lastReport < 100 && done < total) return;
      lastReport = now;
      self.postMessage({ kind: "progress", done, total });
    },
  });
  const bytes = width * height * planes;
  const picture = engine._zw_buffer(bytes);
  const out = engine._zw_buffer(bytes);
  const blockAt = engine._zw_buffer(block.length);
  if (!picture || !out || !blockAt) {
    self.postMessage({ kind: "failed", why: "There is not enough memory for this picture in the browser." });
    return;
  }
  engine.HEAPU8.set(new Uint8Array(pixels), picture);
  engine.HEAPU8.set(block, blockAt);
  engine._zw_set_block(blockAt);
  if (engine._zw_set_picture(picture, width, height, planes) !== 0) {
    self.postMessage({ kind: "failed", why: "The picture could not be taken." });
    return;
  }
  const started = performance.now();
  const result = engine._zw_render(out);
  const seconds = (performance.now() - started) / 1000;
  if (result !== 0) {
    self.postMessage({
      kind: "failed",
      why: result === 1 ? "There is not enough memory to render this picture in the browser." : "The render failed.",
    });
    return;
  }
  const fired = engine.HEAPU8.slice(out, out + bytes);
  self.postMessage({ kind: "done", pixels: fired.buffer, seconds }, [fired.buffer]);
};
