// The page: a photo dropped or chosen is decoded by the browser, handed to the engine (WebAssembly,
// zelfire-engine.js) and burns in the preview 40 frames a second; the controls are built from the
// editors' table of controls inside the engine, as GIMP's dialog builds its widgets; "Render full
// size" runs the final render in a worker (render_worker.js) and offers the PNG; "Record" keeps the
// preview as a WebM. Nothing is sent anywhere: the page asks its own server for its own files only.
"use strict";

const FRAME_MS = 25; // the preview's 40 frames a second
const KIND = { scale: 0, check: 1, colour: 2, radio: 3, list: 4, fireScale: 5 };
const PLACE = { pageOne: 0, pageTwo: 1, underPreview: 2 };

const ui = {};
for (const id of ["drop", "preview", "hint", "picture", "before", "under-preview", "preview-note", "message", "preset",
  "load-preset", "save-preset", "reset", "preset-file", "tabs", "pages", "render", "cancel", "progress", "download",
  "record", "video"]) ui[id.replace(/-(.)/g, (_, c) => c.toUpperCase())] = document.getElementById(id);

let engine = null;
let picture = null; // { pixels, width, height, planes, name, bitmap }
let view = null; // { width, height, image }
const settingIndex = {};
const controls = []; // { update() }
let lastStep = 0;
let worker = null; // the final render's, ready for the picture (render_worker.js)
let rendering = false;
let renderStarted = 0;
let recorder = null;
let presetName = "zelfire";
// What the page measures of itself (the tests and the benchmark read it): when it became
// interactive, the preview's steps with their paint (the last 200 in milliseconds), the last render.
const timings = { ready: 0, stepMs: 0, steps: 0, recent: [], lastRenderSeconds: 0, rendererReady: false };
window.zelfireTimings = timings;

function say(text) {
  ui.message.textContent = text || "";
}

function text(ptr) {
  return engine.UTF8ToString(ptr);
}

// A label of the table without its mnemonic's underscore and colon.
function plain(label) {
  return label.replace(/_/g, "").replace(/:$/, "");
}

function setSetting(name, value) {
  engine._zw_set(settingIndex[name], value);
}

function getSetting(name) {
  return engine._zw_get(settingIndex[name]);
}

// ---- Controls ----------------------------------------------------------------------------------

function colourToInput(stored) {
  const r = stored & 255, g = (stored >> 8) & 255, b = (stored >> 16) & 255;
  return "#" + [r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("");
}

function inputToColour(value) {
  const n = parseInt(value.slice(1), 16);
  return ((n >> 16) & 255) | (n & 0xff00) | ((n & 255) << 16);
}

function changed(control, name) {
  if (control.reseeds) engine._zw_preview_reseed();
  if (name === "phase") engine._zw_preview_phase();
  if (name === "flameSource" || name === "fireScale") refreshControls();
}

function makeControl(i) {
  const name = text(engine._zw_control_setting(i));
  const kind = engine._zw_control_kind(i);
  const index = settingIndex[name];
  const control = {
    name,
    kind,
    place: engine._zw_control_place(i),
    frame: text(engine._zw_control_frame(i)),
    label: plain(text(engine._zw_control_label(i))),
    tooltip: text(engine._zw_control_tooltip(i)),
    reseeds: engine._zw_control_reseeds(i) !== 0,
  };
  const row = document.createElement("div");
  row.className = "control";
  row.title = control.tooltip;
  const label = document.createElement("label");
  label.textContent = control.label;
  row.append(label);
  const id = "setting-" + name;
  if (kind === KIND.scale || kind === KIND.fireScale) {
    const low = engine._zw_control_scale_low(i) || engine._zw_setting_low(index);
    const high = engine._zw_control_scale_high(i) || engine._zw_setting_high(index);
    const range = document.createElement("input");
    range.type = "range";
    range.id = id;
    range.min = kind === KIND.fireScale ? 1 : low;
    range.max = kind === KIND.fireScale ? 100 : high;
    const number = document.createElement("input");
    number.type = "number";
    number.min = engine._zw_setting_low(index);
    number.max = engine._zw_setting_high(index);
    number.setAttribute("aria-label", control.label);
    label.htmlFor = id;
    row.append(range, number);
    let auto = null;
    if (kind === KIND.fireScale) {
      const autoLabel = document.createElement("label");
      auto = document.createElement("input");
      auto.type = "checkbox";
      auto.id = "auto-scale";
      autoLabel.append(auto, " Auto");
      autoLabel.title = "The fire of the picture reduced to 768 pixels on its longer side, laid over it at its own size";
      row.append(autoLabel);
      auto.addEventListener("change", () => {
        setSetting(name, auto.checked ? 0 : Number(range.value) || 100);
        changed(control, name);
      });
    }
    const set = (value) => {
      setSetting(name, value);
      changed(control, name);
      control.update();
    };
    range.addEventListener("input", () => set(Number(range.value)));
    number.addEventListener("change", () => {
      const v = Math.round(Number(number.value));
      if (Number.isFinite(v)) set(Math.min(Math.max(v, Number(number.min)), Number(number.max)));
    });
    control.update = () => {
      const v = getSetting(name);
      if (kind === KIND.fireScale) {
        auto.checked = v === 0;
        range.disabled = number.disabled = v === 0;
        range.value = v === 0 ? 100 : v;
        number.value = v === 0 ? 100 : v;
      } else {
        range.value = v;
        number.value = v;
      }
    };
  } else if (kind === KIND.check) {
    row.classList.add("wide");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = id;
    label.htmlFor = id;
    row.append(box);
    box.addEventListener("change", () => {
      setSetting(name, box.checked ? 1 : 0);
      changed(control, name);
    });
    control.update = () => (box.checked = getSetting(name) !== 0);
  } else if (kind === KIND.colour) {
    row.classList.add("wide");
    if (!control.label) label.textContent = "Colour";
    const input = document.createElement("input");
    input.type = "color";
    input.id = id;
    label.htmlFor = id;
    row.append(input);
    input.addEventListener("input", () => {
      setSetting(name, inputToColour(input.value));
      changed(control, name);
    });
    control.update = () => (input.value = colourToInput(getSetting(name)));
  } else if (kind === KIND.radio || kind === KIND.list) {
    row.classList.add("wide");
    const count = engine._zw_control_choices(i);
    const choices = [];
    for (let j = 0; j < count; j++)
      choices.push({ label: plain(text(engine._zw_control_choice_label(i, j))), value: engine._zw_control_choice_value(i, j) });
    if (kind === KIND.list) {
      const select = document.createElement("select");
      select.id = id;
      label.htmlFor = id;
      for (const c of choices) select.add(new Option(c.label, c.value));
      row.append(select);
      select.addEventListener("change", () => {
        setSetting(name, Number(select.value));
        changed(control, name);
      });
      control.update = () => (select.value = String(getSetting(name)));
    } else {
      const group = document.createElement("span");
      group.className = "choices";
      group.setAttribute("role", "radiogroup");
      group.setAttribute("aria-label", control.label);
      const radios = choices.map((c) => {
        const l = document.createElement("label");
        const r = document.createElement("input");
        r.type = "radio";
        r.name = id;
        r.value = c.value;
        l.append(r, " " + c.label);
        group.append(l);
        r.addEventListener("change", () => {
          if (!r.checked) return;
          setSetting(name, c.value);
          changed(control, name);
        });
        return r;
      });
      row.append(group);
      control.update = () => {
        const v = getSetting(name);
        for (const r of radios) r.checked = Number(r.value) === v;
      };
    }
  }
  control.row = row;
  return control;
}

function buildControls() {
  const pages = [];
  for (let p = 0; p < 2; p++) {
    const tab = document.createElement("button");
    tab.type = "button";
    tab.setAttribute("role", "tab");
    tab.textContent = text(engine._zw_page_title(p));
    const page = document.createElement("div");
    page.className = "page";
    page.setAttribute("role", "tabpanel");
    page.hidden = p !== 0;
    tab.setAttribute("aria-selected", p === 0 ? "true" : "false");
    tab.addEventListener("click", () => {
      pages.forEach((q, k) => {
        q.page.hidden = k !== p;
        q.tab.setAttribute("aria-selected", k === p ? "true" : "false");
      });
    });
    ui.tabs.append(tab);
    ui.pages.append(page);
    pages.push({ tab, page, frames: {} });
  }
  const count = engine._zw_control_count();
  for (let i = 0; i < count; i++) {
    const control = makeControl(i);
    controls.push(control);
    if (control.place === PLACE.underPreview) {
      ui.underPreview.append(control.row);
      continue;
    }
    const page = pages[control.place === PLACE.pageTwo ? 1 : 0];
    let frame = page.frames[control.frame];
    if (!frame) {
      frame = document.createElement("fieldset");
      const legend = document.createElement("legend");
      legend.textContent = control.frame;
      frame.append(legend);
      page.page.append(frame);
      page.frames[control.frame] = frame;
    }
    frame.append(control.row);
  }
  refreshControls();
}

function refreshControls() {
  for (const c of controls) c.update();
}

// ---- Presets -----------------------------------------------------------------------------------

function applyPreset(bytes, name) {
  const at = engine._zw_buffer(bytes.length);
  if (!at) return say("There is no memory for the preset.");
  engine.HEAPU8.set(bytes, at);
  const ok = engine._zw_load_preset(at, bytes.length);
  engine._zw_release(at);
  if (!ok) {
    say(`"${name}" is not a ZEL Fire preset (a .zrv file of at least 82 bytes that starts with its mark), or it is damaged: the settings stay as they were.`);
    return;
  }
  presetName = name.replace(/\.zrv$/i, "");
  say("");
  refreshControls();
}

async function loadPresetList() {
  try {
    const names = await (await fetch("presets/index.json")).json();
    for (const n of names) ui.preset.add(new Option(n, n));
  } catch {
    ui.preset.disabled = true;
  }
}

ui.preset.addEventListener("change", async () => {
  const name = ui.preset.value;
  if (!name) return;
  const bytes = new Uint8Array(await (await fetch(`presets/${encodeURIComponent(name)}.zrv`)).arrayBuffer());
  applyPreset(bytes, name);
});
ui.loadPreset.addEventListener("click", () => ui.presetFile.click());
ui.presetFile.addEventListener("change", async () => {
  const file = ui.presetFile.files[0];
  ui.presetFile.value = "";
  if (!file) return;
  if (file.size > 4096) return say(`"${file.name}" is far larger than a preset: it is not one.`);
  applyPreset(new Uint8Array(await file.arrayBuffer()), file.name);
});
ui.savePreset.addEventListener("click", () => {
  const sizeAt = engine._zw_buffer(4);
  const at = engine._zw_save_preset(sizeAt);
  const size = engine.HEAP32[sizeAt >> 2];
  engine._zw_release(sizeAt);
  download(new Blob([engine.HEAPU8.slice(at, at + size)]), presetName + ".zrv");
});
ui.reset.addEventListener("click", () => {
  engine._zw_defaults();
  ui.preset.value = "";
  presetName = "zelfire";
  refreshControls();
});

function download(blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// ---- The picture -------------------------------------------------------------------------------

async function takeFile(file) {
  say("");
  if (!file) return;
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {
      imageOrientation: "from-image",
      premultiplyAlpha: "none",
      colorSpaceConversion: "none",
    });
  } catch {
    say(`"${file.name}" is not a picture this browser can read (PNG, JPEG, WebP, GIF or BMP), or it is damaged.`);
    return;
  }
  const { width, height } = bitmap;
  const most = engine._zw_most_pixels();
  if (width * height > most) {
    bitmap.close();
    say(`"${file.name}" has ${(width * height / 1e6).toFixed(1)} megapixels; this page takes pictures of up to ` +
      `${most / 1e6} megapixels. Reduce it first, or use the zelfire renderer, which takes up to 100.`);
    return;
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  let rgba;
  try {
    rgba = context.getImageData(0, 0, width, height).data;
  } catch {
    bitmap.close();
    say(`There is not enough memory in the browser for "${file.name}".`);
    return;
  }
  // Four planes only when some pixel is not opaque, as zelfire reads pictures.
  let opaque = true;
  for (let i = 3; i < rgba.length && opaque; i += 4) opaque = rgba[i] === 255;
  const planes = opaque ? 3 : 4;
  let pixels = rgba;
  if (opaque) {
    pixels = new Uint8Array(width * height * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      pixels[j] = rgba[i];
      pixels[j + 1] = rgba[i + 1];
      pixels[j + 2] = rgba[i + 2];
    }
  } else {
    pixels = new Uint8Array(rgba);
  }
  const at = engine._zw_buffer(pixels.length);
  if (!at) {
    bitmap.close();
    say(`There is not enough memory in the browser for "${file.name}".`);
    return;
  }
  engine.HEAPU8.set(pixels, at);
  const taken = engine._zw_set_picture(at, width, height, planes);
  if (taken !== 0) {
    bitmap.close();
    say(`"${file.name}" could not be taken (${width} x ${height}).`);
    return;
  }
  if (picture && picture.bitmap) picture.bitmap.close();
  picture = { pixels, width, height, planes, name: file.name.replace(/\.[^.]*$/, ""), bitmap };
  ui.download.hidden = true;
  if (rendering) {
    rendering = false;
    renderingUi(false);
  }
  timings.rendererReady = false;
  beginPreview();
  prepareRenderer();
}

// The preview's own pixels: the window's room, at most 1024 x 640 (the browser enlarges the canvas
// beyond), so that a step with its paint keeps to the 40 frames a second.
function previewArea() {
  const width = Math.max(160, Math.floor(ui.drop.clientWidth - 4));
  const height = Math.max(120, Math.floor(window.innerHeight * 0.78));
  return { width: Math.min(width, 1024), height: Math.min(height, 640) };
}

function beginPreview() {
  if (!picture) return;
  const area = previewArea();
  if (!engine._zw_preview_begin(area.width, area.height)) {
    say("The preview found no memory for this picture.");
    return;
  }
  const width = engine._zw_view_width(), height = engine._zw_view_height();
  ui.preview.width = width;
  ui.preview.height = height;
  view = { width, height, image: new ImageData(width, height), context: ui.preview.getContext("2d") };
  ui.drop.classList.add("loaded");
  ui.render.disabled = false;
  ui.record.disabled = false;
  lastStep = 0;
}

function showBefore() {
  view.context.drawImage(picture.bitmap, 0, 0, view.width, view.height);
}

function tick(now) {
  requestAnimationFrame(tick);
  if (!picture || !view) return;
  if (ui.before.checked) return showBefore();
  if (lastStep === 0 || now - lastStep > 250) lastStep = now - FRAME_MS;
  // Late frames are caught up with a few steps at once, but only while steps are quick: a slow one
  // a display frame keeps the page responsive.
  let steps = 0;
  const most = timings.stepMs < 8 ? 3 : 1;
  while (now - lastStep >= FRAME_MS && steps < most) {
    const started = performance.now();
    const at = engine._zw_preview_step();
    if (!at) return;
    view.image.data.set(engine.HEAPU8.subarray(at, at + view.width * view.height * 4));
    view.context.putImageData(view.image, 0, 0);
    const ms = performance.now() - started;
    timings.stepMs = timings.steps ? timings.stepMs * 0.9 + ms * 0.1 : ms;
    timings.steps++;
    timings.recent.push(ms);
    if (timings.recent.length > 200) timings.recent.shift();
    lastStep += FRAME_MS;
    steps++;
  }
  ui.previewNote.textContent = engine._zw_preview_faithful()
    ? ""
    : "At a fire scale of 100 on a picture this large the preview shows larger flames than the render: Auto shows them as they come out.";
}

ui.picture.addEventListener("change", () => {
  takeFile(ui.picture.files[0]);
  ui.picture.value = "";
});
ui.drop.addEventListener("keydown", (e) => {
  if (e.key === "Enter" || e.key === " ") ui.picture.click();
});
for (const target of [ui.drop, document.body]) {
  target.addEventListener("dragover", (e) => {
    e.preventDefault();
    ui.drop.classList.add("over");
  });
  target.addEventListener("dragleave", () => ui.drop.classList.remove("over"));
  target.addEventListener("drop", (e) => {
    e.preventDefault();
    e.stopPropagation();
    ui.drop.classList.remove("over");
    if (e.dataTransfer.files.length) takeFile(e.dataTransfer.files[0]);
  });
}
let resizeTimer = 0;
window.addEventListener("resize", () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(beginPreview, 200);
});

// ---- The final render --------------------------------------------------------------------------

function renderingUi(on) {
  ui.render.disabled = on;
  ui.cancel.hidden = !on;
  ui.progress.hidden = !on;
  ui.progress.value = 0;
}

function settingsBlock() {
  const blockAt = engine._zw_block();
  return engine.HEAPU8.slice(blockAt, blockAt + 84);
}

// The render's worker is made when a picture is loaded and gets ready with it at once, so that
// "Render full size" finds it waiting (see render_worker.js); it stays for the next render.
function prepareRenderer() {
  if (worker) worker.terminate();
  worker = null;
  if (!picture) return;
  worker = new Worker("render_worker.js");
  worker.onmessage = renderMessage;
  worker.onerror = renderBroke;
  const pixels = picture.pixels.slice().buffer;
  const { width, height, planes } = picture;
  worker.postMessage({ kind: "picture", pixels, width, height, planes, block: settingsBlock() }, [pixels]);
}

async function renderMessage(event) {
  const m = event.data;
  if (m.kind === "ready") {
    timings.rendererReady = true;
    return;
  }
  if (!rendering) return;
  if (m.kind === "progress") {
    ui.progress.value = m.total > 0 ? m.done / m.total : 0;
    return;
  }
  rendering = false;
  renderingUi(false);
  if (m.kind === "failed") return say(m.why);
  timings.lastRenderSeconds = m.seconds;
  timings.lastRenderWallSeconds = (performance.now() - renderStarted) / 1000;
  const blob = await encodePng(new Uint8Array(m.pixels), picture.width, picture.height, picture.planes);
  if (ui.download.href) URL.revokeObjectURL(ui.download.href);
  ui.download.href = URL.createObjectURL(blob);
  ui.download.download = `${picture.name}-fire.png`;
  ui.download.hidden = false;
  say(`Rendered at full size (${picture.width} x ${picture.height}) in ${m.seconds.toFixed(1)} s.`);
}

// The worker failed (the browser ran out of memory, most likely): a new one is made at the next
// render, not now.
function renderBroke() {
  worker.terminate();
  worker = null;
  if (!rendering) return;
  rendering = false;
  renderingUi(false);
  say("The render stopped: the browser ran out of memory or the page's engine failed.");
}

ui.render.addEventListener("click", () => {
  if (!picture || rendering) return;
  if (!worker) prepareRenderer();
  say("");
  ui.download.hidden = true;
  renderingUi(true);
  rendering = true;
  renderStarted = performance.now();
  worker.postMessage({ kind: "render", block: settingsBlock() });
});
ui.cancel.addEventListener("click", () => {
  if (!rendering) return;
  rendering = false;
  renderingUi(false);
  say("The render was cancelled.");
  prepareRenderer();
});


// ---- Recording the preview ---------------------------------------------------------------------

ui.record.addEventListener("click", () => {
  if (recorder) {
    recorder.stop();
    return;
  }
  const type = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"].find((t) => MediaRecorder.isTypeSupported(t));
  if (!type) return say("This browser cannot record video.");
  const chunks = [];
  recorder = new MediaRecorder(ui.preview.captureStream(1000 / FRAME_MS), { mimeType: type });
  recorder.ondataavailable = (e) => e.data.size && chunks.push(e.data);
  recorder.onstop = () => {
    recorder = null;
    ui.record.textContent = "Record the preview";
    const blob = new Blob(chunks, { type: "video/webm" });
    if (ui.video.href) URL.revokeObjectURL(ui.video.href);
    ui.video.href = URL.createObjectURL(blob);
    ui.video.download = `${picture ? picture.name : "zelfire"}-fire.webm`;
    ui.video.hidden = false;
  };
  recorder.start(500);
  ui.record.textContent = "Stop recording";
});

// ---- Start -------------------------------------------------------------------------------------

ZelFireEngine().then((module) => {
  engine = module;
  const count = engine._zw_setting_count();
  for (let i = 0; i < count; i++) settingIndex[text(engine._zw_setting_name(i))] = i;
  engine._zw_defaults();
  buildControls();
  loadPresetList();
  timings.ready = performance.now();
  document.body.dataset.ready = "1";
  requestAnimationFrame(tick);
});
