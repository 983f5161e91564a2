// The page of `lumiora-sim serve` in the system's Chromium, driven by playwright-core: what the
// browser tests and the main job's picture share. Downloads nothing; Chromium is Debian's.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const path = require("node:path");
const { chromium } = require("playwright-core");

// Points on the 390 x 844 screen of a device as `lumiora-sim install` lays it out.
const POINTS = {
  SETTINGS_ICON: { x: 241, y: 502 },
  // Below the Settings list's large title and search field.
  LUMIORA_ROW: { x: 111, y: 419 },
  POWER_DISC: { x: 195, y: 524 },
  // The second dot of the page indicator: white when page 2 is shown.
  SECOND_PAGE_DOT: { x: 195, y: 718.6 },
  // Wallpaper and nothing else on page 2.
  PAGE_2_WALLPAPER_SPOT: { x: 195, y: 500 },
};

// Starts `sim serve --root root` on a free port; resolves with the process and its URL.
function startServer(sim, root) {
  const server = spawn(sim, ["serve", "--root", root, "--port", "0"],
                       { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", chunk => {
      out += chunk;
      const end = out.indexOf("\n");
      if (end >= 0) resolve({ server, url: out.slice(0, end).trim() });
    });
    server.on("exit", code => reject(new Error("lumiora-sim serve ended with " + code)));
  });
}

class DevicePage {
  // Serves the device at `root` (installing one there when it holds none), opens the page in a
  // headless Chromium whose profile lives in `profileDir`, and waits for the first frame.
  static async open(sim, root, profileDir) {
    const { server, url } = await startServer(sim, root);
    const device = new DevicePage(server, url);
    try {
      const browserPath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
      device.context = await chromium.launchPersistentContext(profileDir, {
        executablePath: browserPath,
        headless: true,
        viewport: { width: 1200, height: 960 },
        // The page's own policy allows no eval, which the test driver's waits use; pages of
        // other contexts keep the policy (what a stranger's page meets).
        bypassCSP: true,
        args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--no-first-run"],
      });
      device.page = device.context.pages()[0] || await device.context.newPage();
      await device.page.goto(url);
      await device.page.waitForFunction(() => Number(document.body.dataset.frames || 0) > 0);
    } catch (error) {
      await device.close();
      throw error;
    }
    return device;
  }

  constructor(server, url) {
    this.server = server;
    this.url = url;
    this.context = null;
    this.page = null;
  }

  async close() {
    if (this.context) await this.context.close();
    this.context = null;
    if (this.server && this.server.exitCode === null) {
      const ended = new Promise(resolve => this.server.once("exit", resolve));
      this.server.kill("SIGINT");
      await ended;
    }
  }

  // A point of the screen in the page's CSS pixels.
  async where(point) {
    const box = await this.page.locator("#screen").boundingBox();
    return { x: box.x + point.x * box.width / 390, y: box.y + point.y * box.height / 844 };
  }

  async click(point) {
    const at = await this.where(point);
    await this.page.mouse.click(at.x, at.y);
  }

  async pointAt(point) {
    const at = await this.where(point);
    await this.page.mouse.move(at.x, at.y);
  }

  // A finger's drag along a row of the screen.
  async drag(fromX, toX, y) {
    const from = await this.where({ x: fromX, y });
    const to = await this.where({ x: toX, y });
    await this.page.mouse.move(from.x, from.y);
    await this.page.mouse.down();
    await this.page.mouse.move(to.x, to.y, { steps: 8 });
    await this.page.mouse.up();
  }

  async frames() {
    return Number(await this.page.evaluate(() => document.body.dataset.frames || 0));
  }

  // Waits until every command the page has made is answered and the screen it shows has come
  // to rest after them.
  async atRest() {
    const handled = await this.page.evaluate(async () => {
      await queue;
      return (await (await fetch("/api/state")).json()).commands;
    });
    await this.page.waitForFunction(n => Number(document.body.dataset.commands) >= n &&
                                         document.body.dataset.animating === "false", handled);
  }

  // The colour [r, g, b] of the shown frame at a point of the screen, read from the canvas.
  async colourAt(point) {
    return this.page.evaluate(p => {
      const canvas = document.getElementById("screen");
      const scale = canvas.width / 390;
      const [r, g, b] = canvas.getContext("2d")
        .getImageData(Math.round(p.x * scale), Math.round(p.y * scale), 1, 1).data;
      return [r, g, b];
    }, point);
  }

  // The colour at a point of the screen in a screenshot of the whole browser page, as a person
  // would see it: the PNG Chromium makes, decoded apart from the page's own canvas.
  async colourInBrowserShot(point) {
    const at = await this.where(point);
    const shot = await this.page.screenshot();
    return this.page.evaluate(async ({ png, x, y }) => {
      const bytes = Uint8Array.from(atob(png), c => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext("2d");
      context.drawImage(bitmap, 0, 0);
      return Array.from(context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3));
    }, { png: shot.toString("base64"), x: at.x, y: at.y });
  }

  // From the home screen of a new session to the Lumiora pane at rest.
  async openPane() {
    await this.click(POINTS.SETTINGS_ICON);
    await this.page.waitForSelector('body[data-frontmost="com.apple.Preferences"]');
    await this.atRest();
    await this.click(POINTS.LUMIORA_ROW);
    await this.atRest();
  }
}

module.exports = { DevicePage, POINTS };
