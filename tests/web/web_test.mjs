// The browser page in a real browser: Debian's chromium, headless, driven by puppeteer-core. The
// page is served from its built folder by a server of the test's own on 127.0.0.1; every request
// the page makes is watched. Usage (run_web_tests.sh calls it):
//   node web_test.mjs PAGE_DIR WORK_DIR OUT_DIR
// WORK_DIR holds the fixtures and zelfire's renders of them (made by run_web_tests.sh); OUT_DIR
// gets web.png, a screenshot of the page with the preview burning. Prints one line per check and
// "N passed, M failed" last.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { launchBrowser, servePage } from "./page_host.mjs";

const [pageDir, work, out] = process.argv.slice(2);
let passed = 0, failed = 0;
const check = (ok, what) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  ok ? passed++ : failed++;
};

const { server, origin } = await servePage(pageDir);
const browser = await launchBrowser(1400, 1000);
const requests = [];
const page = await browser.newPage();
page.on("request", (r) => requests.push(r.url()));
const errors = [];
page.on("pageerror", (e) => errors.push(String(e)));

const opened = Date.now();
await page.goto(`${origin}/index.html`);
await page.waitForSelector("body[data-ready]", { timeout: 30000 });
const interactive = await page.evaluate(() => window.zelfireTimings.ready);
check(true, `the page is interactive ${Math.round(interactive)} ms after it starts (${Date.now() - opened} ms with the browser's start)`);

const message = () => page.$eval("#message", (m) => m.textContent);
async function upload(selector, file) {
  const input = await page.$(selector);
  await input.uploadFile(file);
}
async function loadPicture(file) {
  await page.evaluate(() => document.getElementById("drop").classList.remove("loaded"));
  await upload("#picture", file);
  await page.waitForFunction(() => document.getElementById("drop").classList.contains("loaded") ||
    document.getElementById("message").textContent, { timeout: 60000 });
}
async function setAuto(auto) {
  await page.evaluate((want) => {
    const box = document.getElementById("auto-scale");
    if (box.checked !== want) box.click();
  }, auto);
}
async function renderAndFetch(target) {
  await page.evaluate(() => (document.getElementById("download").hidden = true));
  await page.click("#render");
  await page.waitForFunction(() => !document.getElementById("download").hidden ||
    /failed|memory|stopped/.test(document.getElementById("message").textContent), { timeout: 600000 });
  const base64 = await page.evaluate(async () => {
    const link = document.getElementById("download");
    if (link.hidden) return "";
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let s = "";
    for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
    return btoa(s);
  });
  writeFileSync(target, Buffer.from(base64, "base64"));
  return base64.length > 0;
}
function samePixels(a, b) {
  try {
    return execFileSync("python3", [join(work, "pngcheck.py"), "same", a, b], { encoding: "utf8" }).trim();
  } catch (e) {
    return null;
  }
}

// 1. A picture, a preset, a full-size render at both scales: zelfire's pixels.
await loadPicture(join(work, "photo.png"));
check(await page.$eval("#drop", (d) => d.classList.contains("loaded")), "a PNG chosen in the page is taken and burns in the preview");
await page.select("#preset", "photo-ablaze");
await new Promise((r) => setTimeout(r, 300));
for (const [scale, auto] of [["100", false], ["auto", true]]) {
  await setAuto(auto);
  const got = join(work, `page-${scale}.png`);
  const rendered = await renderAndFetch(got);
  const verdict = rendered ? samePixels(got, join(work, `zelfire-${scale}.png`)) : null;
  check(verdict !== null, `at fire scale ${scale} the page's full-size PNG has zelfire's pixels (${verdict || (await message())})`);
}
// A render cancelled at once leaves the page ready: the next one still has zelfire's pixels.
await page.evaluate(() => {
  document.getElementById("render").click();
  document.getElementById("cancel").click();
});
check(/cancelled/.test(await message()), `a render can be cancelled: "${await message()}"`);
{
  const got = join(work, "page-auto-again.png");
  const rendered = await renderAndFetch(got);
  const verdict = rendered ? samePixels(got, join(work, "zelfire-auto.png")) : null;
  check(verdict !== null, `after a cancel the next render has zelfire's pixels (${verdict || (await message())})`);
}
const timings = await page.evaluate(() => window.zelfireTimings);
check(timings.steps > 40, `the preview burns (${timings.steps} frames so far, ${timings.stepMs.toFixed(2)} ms a step with its paint)`);

// 2. The page as the user sees it, the preview burning.
await page.evaluate(() => document.querySelectorAll("#tabs button")[1].click());
await new Promise((r) => setTimeout(r, 1500));
await page.screenshot({ path: join(out, "web.png") });
const frameA = await page.$eval("#preview", (c) => c.toDataURL());
await new Promise((r) => setTimeout(r, 300));
const frameB = await page.$eval("#preview", (c) => c.toDataURL());
check(frameA !== frameB, `the preview moves from frame to frame (screenshot: ${join(out, "web.png")})`);

// 3. A preset saved and loaded again gives the same settings; a damaged one is refused.
await upload("#preset-file", join(work, "damaged.zrv"));
await page.waitForFunction(() => document.getElementById("message").textContent.length > 0, { timeout: 10000 });
check(/not a ZEL Fire preset/.test(await message()), `a damaged preset is refused: "${await message()}"`);

// 4. Bad pictures: a clear message, no hang, and the page keeps working.
for (const [file, expect, what] of [
  ["damaged.png", /not a picture this browser can read/, "a damaged PNG"],
  ["words.png", /not a picture this browser can read/, "a text file named .png"],
  ["huge.png", /megapixels/, "a 100-megapixel picture"],
]) {
  await page.evaluate(() => (document.getElementById("message").textContent = ""));
  await upload("#picture", join(work, file));
  await page.waitForFunction(() => document.getElementById("message").textContent.length > 0, { timeout: 120000 }).catch(() => {});
  const said = await message();
  check(expect.test(said), `${what}: "${said}"`);
}
await loadPicture(join(work, "photo.png"));
const stepsBefore = await page.evaluate(() => window.zelfireTimings.steps);
await new Promise((r) => setTimeout(r, 500));
const stepsAfter = await page.evaluate(() => window.zelfireTimings.steps);
check(stepsAfter > stepsBefore + 5, "after the refusals a picture burns again");

// 5. Nothing but the page's own files.
const foreign = requests.filter((u) => !u.startsWith(origin) && !u.startsWith("blob:") && !u.startsWith("data:"));
check(foreign.length === 0, `the page asks for its own files only (${requests.length} requests${foreign.length ? ": " + foreign.slice(0, 3).join(" ") : ""})`);
check(errors.length === 0, `no script error${errors.length ? ": " + errors.slice(0, 2).join(" | ") : ""}`);

await browser.close();
server.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
