// The main job's picture of the device in a browser: node browser-picture.cjs LUMIORA_SIM ROOT
// OUT.png serves the device at ROOT, opens Settings -> Lumiora in the system's headless
// Chromium and writes a screenshot of the whole page to OUT.png.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { DevicePage } = require("./DevicePage.cjs");

async function main() {
  const [sim, root, out] = process.argv.slice(2);
  if (!sim || !root || !out) throw new Error("usage: browser-picture.cjs LUMIORA_SIM ROOT OUT.png");
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "lumiora-picture-"));
  let device;
  try {
    device = await DevicePage.open(sim, root, path.join(scratch, "profile"));
    await device.openPane();
    await device.page.screenshot({ path: out });
  } finally {
    if (device) await device.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch(error => {
  console.error(String(error.message || error).split("\n")[0]);
  process.exit(1);
});
