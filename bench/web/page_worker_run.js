// The page's program (show.js and show.wasm of a build with
// -DSHOW_PAGE_PROFILING=ON) run by node as the page's worker runs it, for
// profiling its WebAssembly with node's own profiler:
//
//   node [--cpu-prof] bench/web/page_worker_run.js SITE [--hashes N] [--play SECONDS]
//
// --hashes N: a test run of N frames, as ?hashes=N (prints the hash lines to
// HASHES_OUT when set, and the time taken). --play SECONDS: plays that long,
// paced by the timer as the page plays without a sound device, the frames and
// the sound copied out as the worker copies them.
'use strict';

const fs = require('fs');
const path = require('path');

function usage(text) {
  if (text) console.error(`page_worker_run.js: ${text}`);
  console.error('usage: node bench/web/page_worker_run.js SITE [--hashes N] [--play SECONDS]');
  process.exit(2);
}

const args = process.argv.slice(2);
if (args.includes('--help') || args.includes('-h')) {
  console.log(fs.readFileSync(__filename, 'utf8').split('\n').slice(0, 10).join('\n'));
  process.exit(0);
}
if (args.length < 1) usage();
const site = args[0];
let hashes = 0;
let playSeconds = 0;
for (let i = 1; i < args.length; i += 2) {
  const value = Number(args[i + 1]);
  if (!Number.isInteger(value) || value <= 0) usage(`${args[i]} needs a whole number`);
  if (args[i] === '--hashes') {
    hashes = value;
  } else if (args[i] === '--play') {
    playSeconds = value;
  } else {
    usage(`unknown option ${args[i]}`);
  }
}
if (!hashes && !playSeconds) usage('--hashes or --play');

// A build for the page's worker alone does not look for node at all.
const program = path.resolve(site, 'show.js');
if (!fs.existsSync(program) || !fs.readFileSync(program, 'utf8').includes('ENVIRONMENT_IS_NODE=')) {
  console.error(
      `page_worker_run.js: ${program} is not there or not built for node ` +
      '(configure the web build with -DSHOW_PAGE_PROFILING=ON)');
  process.exit(1);
}
const createShow = require(program);

let ended = null;
let timerStart = 0;
let frames = 0;
let soundFrames = 0;
const heardSeconds = () => (performance.now() - timerStart) / 1000;
// The worker's answers, copying out of the show's memory as it copies.
const copies = [];
const keep = (bytes) => {
  copies[frames++ % 2] = bytes;
};
globalThis.showPage = {
  frame(index, seconds, order, row, pixels, dac) {
    const bytes = new Uint8Array(pixels.length + dac.length);
    bytes.set(pixels);
    bytes.set(dac, pixels.length);
    keep(bytes);
  },
  frameRgb(index, seconds, order, row, rgb) { keep(new Uint8Array(rgb)); },
  step() {},
  reached() {},
  stopRequested: () => playSeconds > 0 && heardSeconds() > playSeconds,
  reduceFlashing: false,
  sound(stereo) { soundFrames += new Float32Array(stereo).length / 2; },
  text() {},
  progress() {},
  heardSeconds,
  waitUntilHeard(seconds) {
    return new Promise((resolve) => {
      setTimeout(resolve, Math.min(50, Math.max(1, (seconds - heardSeconds()) * 1000)));
    });
  },
  takeKeys: () => 0,
  end(exitCode, frameCount, seconds,
      lines) { ended = {exitCode, frames: frameCount, seconds, lines}; },
  error(text) {
    console.error(`page_worker_run.js: the show: ${text}`);
    process.exitCode = 1;
  },
};

(async () => {
  const show = await createShow({
    wasmBinary: fs.readFileSync(path.join(site, 'show.wasm')),
    printErr: (line) => console.error(line),
  });
  show.FS.mkdir('/data');
  const names = JSON.parse(fs.readFileSync(path.join(site, 'data', 'files.json'), 'utf8'));
  for (const name of names)
    show.FS.writeFile(`/data/${name}`, fs.readFileSync(path.join(site, 'data', name)));
  const started = performance.now();
  timerStart = started;
  await show.ccall(
      'webShowRun', null,
      ['number', 'number', 'number', 'number', 'string', 'string', 'number', 'number'],
      [playSeconds ? 1 : 0, hashes, -1, 0, playSeconds ? '12:34:56.78' : '', '', 48000, 0],
      {async: true});
  const ms = performance.now() - started;
  if (hashes && ended) {
    if (process.env.HASHES_OUT) fs.writeFileSync(process.env.HASHES_OUT, ended.lines);
    console.log(`${ended.frames} frames in ${(ms / 1000).toFixed(2)} s`);
  } else {
    console.log(
        `played ${(ms / 1000).toFixed(1)} s: ${frames} frames, ` +
        `${(soundFrames / 48000).toFixed(1)} s of sound`);
  }
})();
