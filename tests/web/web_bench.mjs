// The browser page's speed in Debian's chromium (a benchmark: it measures and prints, it does not
// judge). Usage (scripts/bench_web.sh calls it): node web_bench.mjs PAGE_DIR PREVIEW_PHOTO BIG_PHOTO
//   - how long after opening the page is interactive (5 loads);
//   - a preview step with its paint on PREVIEW_PHOTO fitted into the page's preview (at most
//     1024 x 640 pixels of its own), at the automatic fire scale (median and 90th percentile of 200
//     steps);
//   - how long the render's worker takes to get ready with BIG_PHOTO, then its final render at the
//     automatic fire scale (3 runs), and the time from the click to the pixels in the page.
import { launchBrowser, servePage } from "./page_host.mjs";

const [pageDir, previewPhoto, bigPhoto] = process.argv.slice(2);
const { server, origin } = await servePage(pageDir);
const browser = await launchBrowser(2000, 1400);
const page = await browser.newPage();
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const percentile = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * p))];

const loads = [];
for (let i = 0; i < 5; i++) {
  await page.goto(`${origin}/index.html?${i}`);
  await page.waitForSelector("body[data-ready]");
  loads.push(await page.evaluate(() => window.zelfireTimings.ready));
}
console.log(`page interactive after opening: median ${median(loads).toFixed(0)} ms (${loads.map((v) => v.toFixed(0)).join(", ")})`);

async function load(file) {
  await page.evaluate(() => document.getElementById("drop").classList.remove("loaded"));
  await (await page.$("#picture")).uploadFile(file);
  await page.waitForFunction(() => document.getElementById("drop").classList.contains("loaded"), { timeout: 120000 });
}
await load(previewPhoto);
const rate = await page.evaluate(() => window.zelfireTimings && document.getElementById("preview").width);
await new Promise((r) => setTimeout(r, 10000));
const recent = await page.evaluate(() => window.zelfireTimings.recent);
const size = await page.$eval("#preview", (c) => `${c.width} x ${c.height}`);
console.log(`preview step with its paint at ${size} (automatic fire scale): median ${median(recent).toFixed(2)} ms, ` +
  `90th percentile ${percentile(recent, 0.9).toFixed(2)} ms over ${recent.length} steps`);

await load(bigPhoto);
// The render's worker gets ready with the picture while the user chooses settings: the first
// render waits until it is (and says how long that took), then three renders.
const loaded = Date.now();
await page.waitForFunction(() => window.zelfireTimings.rendererReady, { timeout: 600000 });
console.log(`the render's worker ready ${((Date.now() - loaded) / 1000).toFixed(2)} s after the picture was taken`);
const renders = [], walls = [];
for (let i = 0; i < 3; i++) {
  await page.evaluate(() => (document.getElementById("download").hidden = true));
  await page.click("#render");
  await page.waitForFunction(() => !document.getElementById("download").hidden, { timeout: 600000 });
  renders.push(await page.evaluate(() => window.zelfireTimings.lastRenderSeconds));
  walls.push(await page.evaluate(() => window.zelfireTimings.lastRenderWallSeconds));
}
const dims = await page.evaluate(() => document.getElementById("message").textContent);
console.log(`final render in the worker, automatic fire scale: median ${median(renders).toFixed(2)} s ` +
  `(${renders.map((v) => v.toFixed(2)).join(", ")}); from the click to the pixels in the page ` +
  `${walls.map((v) => v.toFixed(2)).join(", ")} s — ${dims}`);
await browser.close();
server.close();
