// A PNG writer for the page's downloads: the render's own bytes, 8 bits a channel, RGB or RGBA,
// compressed by the browser's CompressionStream ("deflate" is zlib's format, as PNG wants). A
// canvas's toBlob would premultiply transparent pixels and change their colours; this keeps every
// byte. Usable in the page and in its worker.
"use strict";

const pngCrcTable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function pngCrc(bytes, start, end) {
  let c = 0xffffffff;
  for (let i = start; i < end; i++) c = pngCrcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, pngCrc(out, 4, 8 + data.length));
  return out;
}

// pixels: width x height x planes bytes (3 or 4). Resolves to a Blob of type image/png.
async function encodePng(pixels, width, height, planes) {
  const rowBytes = width * planes;
  // Each row behind filter byte 0 (none): the compressor does the work.
  const raw = new Uint8Array((rowBytes + 1) * height);
  for (let y = 0; y < height; y++) raw.set(pixels.subarray(y * rowBytes, (y + 1) * rowBytes), y * (rowBytes + 1) + 1);
  const compressed = new Uint8Array(
    await new Response(new Blob([raw]).stream().pipeThrough(new CompressionStream("deflate"))).arrayBuffer()
  );
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header[8] = 8; // bits a channel
  header[9] = planes === 4 ? 6 : 2; // RGBA or RGB
  const signature = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
  return new Blob([signature, pngChunk("IHDR", header), pngChunk("IDAT", compressed), pngChunk("IEND", new Uint8Array(0))], {
    type: "image/png",
  });
}
