"use strict";
const screen = document.getElementById("screen");
let size = { width: 390, height: 844 };
let dark = false;
let lastHaptics = 0;
let fingerDown = false;
let shownWallpapers = null;
let queue = Promise.resolve();

function status(text) { document.getElementById("status").textContent = text || ""; }

// Commands go one after another, in the order the page made them.
async function post(body) {
  try {
    const response = await fetch("/api/command", { method: "POST", body: JSON.stringify(body),
      headers: { "Content-Type": "application/json" } });
    status(response.ok ? "" : (await response.text()).trim());
  } catch (error) {
    status(String(error));
  }
}
function send(body) {
  queue = queue.then(() => post(body));
  return queue;
}

function point(event) {
  const box = screen.getBoundingClientRect();
  const x = (event.clientX - box.left) * size.width / box.width;
  const y = (event.clientY - box.top) * size.height / box.height;
  return { x: Math.min(Math.max(x, 0), size.width), y: Math.min(Math.max(y, 0), size.height) };
}

screen.addEventListener("pointerdown", event => {
  if (event.button !== 0) return;
  event.preventDefault();
  screen.setPointerCapture(event.pointerId);
  fingerDown = true;
  send({ cmd: "touch", phase: "down", ...point(event) });
});
// While a move is on its way, later ones replace each other: the finger is where it is now.
let nextMove = null;
screen.addEventListener("pointermove", event => {
  if (!fingerDown) return;
  const waiting = nextMove !== null;
  nextMove = point(event);
  if (waiting) return;
  queue = queue.then(() => {
    const move = nextMove;
    nextMove = null;
    if (move) return post({ cmd: "touch", phase: "move", ...move });
  });
});
function lift(event) {
  if (!fingerDown) return;
  fingerDown = false;
  send({ cmd: "touch", phase: "up", ...point(event) });
}
screen.addEventListener("pointerup", lift);
screen.addEventListener("pointercancel", lift);

// The wheel scrolls the view under the pointer. Turns that come while one is on its way add up.
const MAX_SCROLL = 10000;
let nextWheel = null;
screen.addEventListener("wheel", event => {
  event.preventDefault();
  if (fingerDown) return;
  const box = screen.getBoundingClientRect();
  // Lines and pages to pixels, then pixels to points.
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? box.height : 1;
  const k = unit * size.width / box.width;
  const waiting = nextWheel !== null;
  const at = point(event);
  const clamp = v => Math.max(-MAX_SCROLL, Math.min(MAX_SCROLL, v));
  nextWheel = { x: at.x, y: at.y,
                dx: clamp((waiting ? nextWheel.dx : 0) + event.deltaX * k),
                dy: clamp((waiting ? nextWheel.dy : 0) + event.deltaY * k) };
  if (waiting) return;
  queue = queue.then(() => {
    const wheel = nextWheel;
    nextWheel = null;
    return post({ cmd: "scroll", ...wheel });
  });
}, { passive: false });

function toggleDark() { dark = !dark; send({ cmd: "appearance", style: dark ? "dark" : "light" }); }
document.getElementById("home").onclick = () => send({ cmd: "home" });
document.getElementById("respring").onclick = () => send({ cmd: "respring" });
document.getElementById("dark").onclick = toggleDark;
document.getElementById("add-page").onclick = () => send({ cmd: "add-page" });
document.getElementById("remove-page").onclick = () => send({ cmd: "remove-page" });
document.getElementById("screenshot").onclick = () => {
  const link = document.createElement("a");
  link.href = "/screenshot.png";
  link.download = "lumiora.png";
  link.click();
};
document.addEventListener("keydown", event => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key === "h") send({ cmd: "home" });
  else if (key === "r") send({ cmd: "respring" });
  else if (key === "d") toggleDark();
});

const drop = document.getElementById("drop");
drop.addEventListener("dragover", event => { event.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
// A photo goes as its own type: the one the browser gives it, or the one its first bytes say.
async function photoType(file) {
  if (/^image\/(jpeg|png|heic|heif)$/.test(file.type)) return file.type;
  const head = new Uint8Array(await file.slice(0, 12).arrayBuffer());
  const text = String.fromCharCode(...head);
  if (head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff) return "image/jpeg";
  if (text.startsWith("\x89PNG")) return "image/png";
  if (text.slice(4, 8) === "ftyp") return "image/heic";
  return file.type || "application/octet-stream";
}
drop.addEventListener("drop", async event => {
  event.preventDefault();
  drop.classList.remove("over");
  for (const file of event.dataTransfer.files) {
    const response = await fetch("/api/photo", { method: "POST", body: file,
      headers: { "Content-Type": await photoType(file) } });
    status(response.ok ? "added " + file.name : (await response.text()).trim());
  }
});

function showState(state) {
  size = { width: state.screen.width, height: state.screen.height };
  screen.style.width = size.width + "px";
  screen.style.height = size.height + "px";
  document.getElementById("domain").textContent = state.domain;
  const values = Object.entries(state.values);
  document.getElementById("settings").textContent = values.length
    ? values.map(([key, value]) => key + " = " + value).join("\n") : state.settings;
  // Thumbnails are fetched again only when a file changed.
  const wallpaperKey = JSON.stringify(state.wallpapers);
  if (wallpaperKey !== shownWallpapers) {
    shownWallpapers = wallpaperKey;
    const wallpapers = document.getElementById("wallpapers");
    if (!state.wallpapers.length) wallpapers.textContent = "(none)";
    else wallpapers.replaceChildren(...state.wallpapers.map(file => {
      const figure = document.createElement("figure");
      const image = document.createElement("img");
      image.src = "/api/wallpaper?name=" + encodeURIComponent(file.name) +
                  "&v=" + encodeURIComponent(file.version);
      image.alt = file.name;
      const caption = document.createElement("figcaption");
      caption.textContent = file.name;
      figure.append(image, caption);
      return figure;
    }));
  }
  const haptics = state.haptics || [];
  document.getElementById("haptic-count").textContent = haptics.length;
  document.getElementById("haptics").textContent =
    haptics.map(h => h.kind + (h.style ? " " + h.style : "") + " at " + h.time.toFixed(2)).join("\n");
  if (haptics.length > lastHaptics) {
    const pulse = document.getElementById("pulse");
    pulse.classList.remove("on");
    void pulse.offsetWidth;
    pulse.classList.add("on");
  }
  lastHaptics = haptics.length;
  document.body.dataset.frontmost = state.frontmost;
  document.body.dataset.pid = String(state.pid);
  document.body.dataset.animating = String(state.animating);
  document.body.dataset.commands = String(state.commands);
}

// Each frame brings PNGs of the bands that changed (the whole screen for a key frame), drawn
// over the last in the order they came.
const painter = screen.getContext("2d");
let painting = Promise.resolve();
function pngBlob(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return new Blob([bytes], { type: "image/png" });
}
const events = new EventSource("/events");
events.addEventListener("frame", event => {
  const frame = JSON.parse(event.data);
  const decoded = Promise.all(frame.patches.map(patch => createImageBitmap(pngBlob(patch.png))));
  painting = painting.then(async () => {
    const bitmaps = await decoded;
    if (screen.width !== frame.width || screen.height !== frame.height) {
      screen.width = frame.width;
      screen.height = frame.height;
    }
    bitmaps.forEach((bitmap, i) => {
      painter.drawImage(bitmap, frame.patches[i].x, frame.patches[i].y);
      bitmap.close();
    });
    document.body.dataset.frames = String(Number(document.body.dataset.frames || 0) + 1);
  }).catch(error => status("a frame could not be drawn: " + error));
});
events.addEventListener("state", event => showState(JSON.parse(event.data)));
events.onerror = () => status("connection lost; retrying");
events.onopen = () => status("");
