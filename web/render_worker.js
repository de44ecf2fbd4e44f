// The page's final render, in a worker of its own so that the page stays alive. The worker is made
// when a picture is loaded and gets it at once: it makes its engine (the same WebAssembly the page
// uses), takes the picture and gets ready while the user is still choosing settings: it writes
// over the memory the render will use (a browser hands out memory on its first use, which is slow)
// and renders a small part of the picture once (the browser compiles the engine's busy code for
// speed while it runs). A render then takes the settings the page sends, reports its progress on
// the way and hands over the pixels at the end; the worker stays ready for the next one. The page
// cancels by ending the worker (and makes a new one).
"use strict";
importScripts("zelfire-engine.js");

// The memory a render at the automatic fire scale uses besides the picture and its output, in
// pictures' worth (measured: about 1.5).
const RENDER_ROOM = 2;
// The part of the picture rendered once to get ready: larger than the engine's own size, so that
// the automatic scale reduces and enlarges it as it does the picture.
const WARM_WIDTH = 1536, WARM_HEIGHT = 960;

let engine = null;
let lastReport = 0;
let picture = 0, out = 0, bytes = 0, failure = "";

async function makeEngine() {
  if (engine) return;
  engine = await ZelFireEngine({
    onProgress(done, total) {
      const now = Date.now();
      if (now - lastReport < 100 && done < total) return;
      lastReport = now;
      self.postMessage({ kind: "progress", done, total });
    },
  });
}

// The engine's session owns the picture it takes (zw_set_picture lets go of the one before).
function takePicture({ pixels, width, height, planes, block }) {
  failure = "";
  engine._zw_set_picture(0, 0, 0, 0);
  engine._zw_release(out);
  picture = out = 0;
  bytes = width * height * planes;
  const source = new Uint8Array(pixels);
  // Ready first: a part of the picture rendered once (its buffers are let go again).
  const warmWidth = Math.min(width, WARM_WIDTH), warmHeight = Math.min(height, WARM_HEIGHT);
  const warmBytes = warmWidth * warmHeight * planes;
  const warm = engine._zw_buffer(warmBytes), warmOut = engine._zw_buffer(warmBytes), blockAt = engine._zw_buffer(block.length);
  if (warm && warmOut && blockAt) {
    for (let y = 0; y < warmHeight; y++)
      engine.HEAPU8.set(source.subarray(y * width * planes, y * width * planes + warmWidth * planes), warm + y * warmWidth * planes);
    engine.HEAPU8.set(block, blockAt);
    engine._zw_set_block(blockAt);
    if (engine._zw_set_picture(warm, warmWidth, warmHeight, planes) === 0) engine._zw_render(warmOut);
    engine._zw_set_picture(0, 0, 0, 0);
  } else {
    engine._zw_release(warm);
  }
  engine._zw_release(warmOut);
  engine._zw_release(blockAt);
  picture = engine._zw_buffer(bytes);
  out = engine._zw_buffer(bytes);
  if (!picture || !out) {
    engine._zw_release(picture);
    picture = 0;
    failure = "There is not enough memory for this picture in the browser.";
    return;
  }
  engine.HEAPU8.set(source, picture);
  engine.HEAPU8.fill(0, out, out + bytes);
  // The room the render will use besides, written over once and let go (the engine's allocator
  // keeps it for the render's buffers).
  const room = engine._zw_buffer(bytes * RENDER_ROOM);
  if (room) engine.HEAPU8.fill(0, room, room + bytes * RENDER_ROOM);
  engine._zw_release(room);
  if (engine._zw_set_picture(picture, width, height, planes) !== 0) {
    picture = 0;
    failure = "The picture could not be taken.";
  }
}

function render({ block }) {
  if (failure || !picture) {
    self.postMessage({ kind: "failed", why: failure || "The picture could not be taken." });
    return;
  }
  const blockAt = engine._zw_buffer(block.length);
  if (!blockAt) {
    self.postMessage({ kind: "failed", why: "There is not enough memory to render this picture in the browser." });
    return;
  }
  engine.HEAPU8.set(block, blockAt);
  engine._zw_set_block(blockAt);
  engine._zw_release(blockAt);
  lastReport = 0;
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
}

// Messages one after the other: a render waits for the picture to be taken.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const m = event.data;
  queue = queue.then(async () => {
    await makeEngine();
    if (m.kind === "picture") {
      takePicture(m);
      self.postMessage({ kind: "ready" });
    } else if (m.kind === "render") {
      render(m);
    }
  });
};
