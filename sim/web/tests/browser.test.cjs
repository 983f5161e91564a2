// The page of `lumiora-sim serve` in a real, headless Chromium (the system's), driven by
// playwright-core: node browser.test.cjs LUMIORA_SIM
// Writes browser.png (the page with the pane open) to a temporary folder, and to
// $LUMIORA_SCREENSHOT_DIR when that is set.
"use strict";
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const test = require("node:test");
const { chromium } = require("playwright-core");

const sim = process.argv[2];
// Points on the 390 x 844 screen of a new device.
const SETTINGS_ICON = { x: 241, y: 502 };
const LUMIORA_ROW = { x: 111, y: 315 };
const POWER_DISC = { x: 195, y: 524 };
// The second dot of the page indicator: white when page 2 is shown.
const SECOND_PAGE_DOT = { x: 195, y: 718.6 };
// Wallpaper and nothing else on page 2.
const PAGE_2_WALLPAPER_SPOT = { x: 195, y: 500 };
// What page 2's wallpaper is made of: green, which the stock wallpaper never is.
const PAGE_2_GREEN = [20, 200, 60];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lumiora-browser-"));
const deviceRoot = path.join(scratch, "device");
let server;
let context;
let page;
let url;

function startServer() {
  server = spawn(sim, ["serve", "--root", deviceRoot, "--port", "0"],
                 { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", chunk => {
      out += chunk;
      const end = out.indexOf("\n");
      if (end >= 0) resolve(out.slice(0, end).trim());
    });
    server.on("exit", code => reject(new Error("lumiora-sim serve ended with " + code)));
  });
}

async function click(point) {
  const box = await page.locator("#screen").boundingBox();
  await page.mouse.click(box.x + point.x * box.width / 390, box.y + point.y * box.height / 844);
}

// The colour [r, g, b] of the shown frame at a point of the screen, read from the canvas itself.
async function colourAt(point) {
  return page.evaluate(p => {
    const canvas = document.getElementById("screen");
    const scale = canvas.width / 390;
    const [r, g, b] = canvas.getContext("2d")
      .getImageData(Math.round(p.x * scale), Math.round(p.y * scale), 1, 1).data;
    return [r, g, b];
  }, point);
}

// The brightness (0-255) of the shown frame at a point.
async function brightnessAt(point) {
  const [r, g, b] = await colourAt(point);
  return (r + g + b) / 3;
}

// The colour at a point of the screen in a screenshot of the whole browser page, as a person
// would see it: the PNG Chromium makes, decoded apart from the page's own canvas.
async function colourInBrowserShot(point) {
  const box = await page.locator("#screen").boundingBox();
  const shot = await page.screenshot();
  return page.evaluate(async ({ png, x, y }) => {
    const bytes = Uint8Array.from(atob(png), c => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return Array.from(context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3));
  }, { png: shot.toString("base64"), x: box.x + point.x * box.width / 390,
       y: box.y + point.y * box.height / 844 });
}

function near(colour, expected, tolerance = 12) {
  return colour.every((c, i) => Math.abs(c - expected[i]) <= tolerance);
}

// Frames arrive during a drag too: waits for the one that settles it.
async function untilBrightness(point, holds, message) {
  const deadline = Date.now() + 10000;
  let last;
  while (Date.now() < deadline) {
    last = await brightnessAt(point);
    if (holds(last)) return;
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  assert.fail(message + " (brightness " + last + ")");
}

async function drag(fromX, toX, y) {
  const box = await page.locator("#screen").boundingBox();
  const k = box.width / 390;
  await page.mouse.move(box.x + fromX * k, box.y + y * k);
  await page.mouse.down();
  await page.mouse.move(box.x + toX * k, box.y + y * k, { steps: 8 });
  await page.mouse.up();
}

async function frames() {
  return Number(await page.evaluate(() => document.body.dataset.frames || 0));
}

async function waitForNewFrame(before) {
  await page.waitForFunction(n => Number(document.body.dataset.frames || 0) > n, before);
}

// Waits until every command the page has made is answered and the screen it shows has come to
// rest after them.
async function atRest() {
  const handled = await page.evaluate(async () => {
    await queue;
    return (await (await fetch("/api/state")).json()).commands;
  });
  await page.waitForFunction(n => Number(document.body.dataset.commands) >= n &&
                                  document.body.dataset.animating === "false", handled);
}

async function pointAt(point) {
  const box = await page.locator("#screen").boundingBox();
  await page.mouse.move(box.x + point.x * box.width / 390, box.y + point.y * box.height / 844);
}

// A solid picture of the screen's size, as the page's canvas encodes it.
async function solidPng(colour) {
  const base64 = await page.evaluate(async rgb => {
    const canvas = new OffscreenCanvas(390, 844);
    const context = canvas.getContext("2d");
    context.fillStyle = "rgb(" + rgb.join(",") + ")";
    context.fillRect(0, 0, 390, 844);
    const blob = await canvas.convertToBlob({ type: "image/png" });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }, colour);
  return Buffer.from(base64, "base64");
}

test.before(async () => {
  url = await startServer();
  const browserPath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  context = await chromium.launchPersistentContext(path.join(scratch, "profile"), {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1200, height: 960 },
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run"],
  });
  page = context.pages()[0] || await context.newPage();
});

test.after(async () => {
  if (context) await context.close();
  if (server) {
    const ended = new Promise(resolve => server.once("exit", resolve));
    server.kill("SIGINT");
    await ended;
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

test("the device in the browser, from SpringBoard to the Lumiora pane", async t => {
  await t.test("the page loads and shows SpringBoard", async () => {
    await page.goto(url);
    await page.waitForFunction(() => Number(document.body.dataset.frames || 0) > 0);
    assert.equal(await page.evaluate(() => document.getElementById("screen").width), 1170);
    assert.equal(await page.getAttribute("body", "data-frontmost"), "com.apple.springboard");
    // The stock wallpaper, drawn in full by the first frame.
    assert.ok(await brightnessAt(PAGE_2_WALLPAPER_SPOT) > 20);
  });

  await t.test("an idle page asks for nothing and is sent no frame", async () => {
    await page.waitForFunction(() => document.body.dataset.animating === "false");
    const before = await frames();
    const requests = [];
    const note = request => requests.push(request.url());
    page.on("request", note);
    await new Promise(resolve => setTimeout(resolve, 2000));
    page.off("request", note);
    assert.deepEqual(requests, []);
    assert.equal(await frames(), before);
  });

  await t.test("a drag moves the home screen to page 2 and back", async () => {
    assert.ok(await brightnessAt(SECOND_PAGE_DOT) < 200);
    await drag(340, 40, 650);
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    await drag(40, 340, 650);
    await untilBrightness(SECOND_PAGE_DOT, b => b < 200, "still on page 2");
    await atRest();
  });

  await t.test("the wheel turns the home screen's pages, one a turn", async () => {
    await pointAt({ x: 195, y: 500 });
    await page.mouse.wheel(0, 120);
    await atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "the wheel did not turn to page 2");
    await page.mouse.wheel(0, -120);
    await atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b < 200, "the wheel did not turn back");
  });

  await t.test("a click on the Settings icon opens Settings", async () => {
    const before = await frames();
    await click(SETTINGS_ICON);
    await page.waitForSelector('body[data-frontmost="com.apple.Preferences"]');
    await waitForNewFrame(before);
    await atRest();
  });

  await t.test("clicks on Lumiora and the disc turn the tweak on with one haptic", async () => {
    assert.doesNotMatch(await page.textContent("#settings"), /toggleLumiora = 1/);
    await click(LUMIORA_ROW);
    // The pane slides in: the disc is where it belongs once it is at rest.
    await atRest();
    // Which frames come while the device says that something animates, and what they show.
    await page.evaluate(() => {
      window.fadeFrames = [];
      new MutationObserver(() => {
        if (document.body.dataset.animating === "true") window.fadeFrames.push(Date.now());
      }).observe(document.body, { attributeFilter: ["data-frames"] });
    });
    await click(POWER_DISC);
    await page.waitForFunction(() =>
      /toggleLumiora = 1/.test(document.getElementById("settings").textContent));
    await page.waitForFunction(() => document.getElementById("haptic-count").textContent === "1");
    assert.match(await page.textContent("#haptics"), /impact/);
    await atRest();
    // The cross-fade is seen moving: frames while it runs, not only its end.
    const fade = await page.evaluate(() => window.fadeFrames);
    assert.ok(fade.length >= 2, "frames during the cross-fade: " + fade.length);
  });

  await t.test("a screenshot of the page with the pane open", async () => {
    const file = path.join(scratch, "browser.png");
    await page.screenshot({ path: file });
    const bytes = fs.readFileSync(file);
    assert.equal(bytes.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n");
    if (process.env.LUMIORA_SCREENSHOT_DIR) {
      fs.mkdirSync(process.env.LUMIORA_SCREENSHOT_DIR, { recursive: true });
      fs.copyFileSync(file, path.join(process.env.LUMIORA_SCREENSHOT_DIR, "browser.png"));
    }
  });

  await t.test("a malformed request gets 400, a non-image upload 415, and the page keeps working", async () => {
    const answers = await page.evaluate(async () => {
      const bodies = ["{not json", '{"cmd":"launch-missiles"}',
                      '{"cmd":"touch","phase":"down","x":391,"y":10}',
                      '{"cmd":"scroll","x":10,"y":10,"dx":0,"dy":1e9}'];
      const out = [];
      for (const body of bodies) {
        const response = await fetch("/api/command", { method: "POST", body });
        out.push({ status: response.status, text: await response.text() });
      }
      return out;
    });
    for (const answer of answers) {
      assert.equal(answer.status, 400);
      assert.equal(answer.text.trim().split("\n").length, 1, answer.text);
    }
    assert.match(answers[1].text, /unknown command 'launch-missiles'/);
    assert.match(answers[2].text, /outside the screen/);
    assert.match(answers[3].text, /"dy" must be a number of points within 10000/);
    const uploads = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 8;
      const png = await new Promise(resolve => canvas.toBlob(resolve, "image/png"));
      const out = [];
      for (const body of [new Blob(["not a picture"], { type: "text/plain" }), png]) {
        const response = await fetch("/api/photo", { method: "POST", body });
        out.push({ status: response.status, text: await response.text() });
      }
      return out;
    });
    assert.deepEqual(uploads[0], { status: 415, text: "not an image (PNG or JPEG)\n" });
    assert.equal(uploads[1].status, 200, uploads[1].text);
    assert.match(JSON.parse(uploads[1].text).path, /^\/var\/mobile\/Media\/DCIM\/100APPLE\/WEB_1\.PNG$/);
    await page.click("#home");
    await page.waitForSelector('body[data-frontmost="com.apple.springboard"]');
  });

  await t.test("Respring from the button relaunches SpringBoard with the tweak: page 2 shows its wallpaper", async () => {
    // Page 2's wallpaper, written into the device's wallpaper folder.
    const folder = path.join(deviceRoot, "var/NUV/Zentrova/Lumiora");
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "Wallpaper1.png"), await solidPng(PAGE_2_GREEN));
    await page.waitForFunction(() =>
      [...document.querySelectorAll("#wallpapers figcaption")].some(c => c.textContent === "Wallpaper1.png"));

    // The SpringBoard that started with the tweak off has not hooked anything: stock page 2.
    await drag(340, 40, 650);
    await atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    const stock = await colourInBrowserShot(PAGE_2_WALLPAPER_SPOT);
    assert.ok(!near(stock, PAGE_2_GREEN), "page 2 before the respring: " + stock);
    await drag(40, 340, 650);
    await atRest();

    const oldPid = await page.getAttribute("body", "data-pid");
    await page.click("#respring");
    await atRest();
    assert.notEqual(await page.getAttribute("body", "data-pid"), oldPid);
    assert.equal(await page.getAttribute("body", "data-frontmost"), "com.apple.springboard");
    assert.ok(await brightnessAt(SECOND_PAGE_DOT) < 200, "a new SpringBoard starts on page 1");

    await drag(340, 40, 650);
    await atRest();
    await untilBrightness(SECOND_PAGE_DOT, b => b > 230, "page 2's dot is not lit");
    const shown = await colourInBrowserShot(PAGE_2_WALLPAPER_SPOT);
    assert.ok(near(shown, PAGE_2_GREEN), "page 2 after the respring: " + shown);
  });
});
