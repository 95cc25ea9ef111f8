// The page's worker: loads the show (show.js, show.wasm) and its data files,
// runs it, and carries its frames, text and sound out and the keys in.
//
// The show runs in emulated time. Playing, it runs ahead of what has been
// heard by a short lead and then waits in showPage.waitUntilHeard, which gives
// this worker's event loop back to the browser until the sound has caught up:
// the sound worklet's count of played frames is the show's clock. Without a
// sound device the worker's own timer stands in for it.
//
// A jump ends the run at its next frame and starts another, which goes ahead
// to its step in emulated time as fast as it goes, silent, and plays on from
// there: the sound's stream and the timer start again at that moment.
'use strict';

importScripts('show.js');

let soundPort = null;  // to the sound worklet
let soundRate = 48000;
let playedFrames = 0;   // as the worklet last told
let timerStart = null;  // playing silent: performance.now() at emulated time 0
let keys = [];
let waitingFor = null;  // the show's wait: the moment it waits for, its wake-up, its timer
let wake = null;
let wakeTimer = 0;
let pendingJump = null;  // the step the next run goes to, while this one ends
let running = false;
let pausedAt = null;  // playing silent and paused: performance.now() at the pause
let lastRun = null;   // the options of the play run, for the runs after a jump

function heardSeconds() {
  if (timerStart !== null) return ((pausedAt ?? performance.now()) - timerStart) / 1000;
  return playedFrames / soundRate;
}

// What is heard starts again at `seconds`: after a jump, or from the start.
function restartHeard(seconds) {
  if (soundPort) {
    playedFrames = Math.round(seconds * soundRate);
    soundPort.postMessage({reset: playedFrames});
  }
  if (timerStart !== null) timerStart = (pausedAt ?? performance.now()) - seconds * 1000;
}

function wakeShow() {
  if (!wake) return;
  clearTimeout(wakeTimer);
  const resume = wake;
  wake = null;
  waitingFor = null;
  resume();
}

function fetchBytes(url) {
  return fetch(url).then((response) => {
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
  });
}

// Loading tells the page how far it has got: the program and each data file.
const ready = (async () => {
  const names = JSON.parse(new TextDecoder().decode(await fetchBytes('data/files.json')));
  const total = names.length + 1;
  let done = 0;
  const loaded = (bytes) => {
    postMessage({type: 'loading', done: ++done, total});
    return bytes;
  };
  const wasm = fetchBytes('show.wasm').then(loaded);
  const files = await Promise.all(
      names.map(async (name) => [name, loaded(new Uint8Array(await fetchBytes(`data/${name}`)))]));
  const wasmBinary = await wasm;
  // A program that does not compile aborts: that too is a failure to load.
  const show = await new Promise((resolve, reject) => {
    createShow({
      wasmBinary,
      printErr: (line) => console.error(line),
      onAbort: (what) => reject(new Error(`show.wasm: ${what}`)),
    }).then(resolve, reject);
  });
  show.FS.mkdir('/data');
  for (const [name, bytes] of files) show.FS.writeFile(`/data/${name}`, bytes);
  postMessage({type: 'ready'});
  return show;
})();
ready.catch((e) => postMessage({type: 'error', text: `cannot load the show: ${e.message || e}`}));

// What the show's C++ side calls (host/web/web_main.cpp).
self.showPage = {
  frame(index, seconds, order, row, pixels, dac) {
    // The screen's bytes, then the DAC's.
    const bytes = new Uint8Array(pixels.length + dac.length);
    bytes.set(pixels);
    bytes.set(dac, pixels.length);
    postMessage({type: 'frame', index, seconds, order, row, bytes}, [bytes.buffer]);
  },
  // The same screen as the frame before: the page shows that one's bytes again.
  sameFrame(
      index, seconds, order,
      row) { postMessage({type: 'frame', index, seconds, order, row, same: true}); },
  frameRgb(index, seconds, order, row, rgb) {
    const bytes = new Uint8Array(rgb);  // out of the show's memory
    postMessage({type: 'frame', index, seconds, order, row, bytes, rgb: true}, [bytes.buffer]);
  },
  step(step, seconds) { postMessage({type: 'step', step, seconds}); },
  reached(seconds) {
    restartHeard(seconds);
    postMessage({type: 'reached', seconds});
  },
  stopRequested() { return pendingJump !== null; },
  reduceFlashing: false,  // the page's switch
  sound(stereo) {
    if (!soundPort) return;
    const chunk = new Float32Array(stereo);  // out of the show's memory
    soundPort.postMessage(chunk, [chunk.buffer]);
  },
  text(text, seconds) { postMessage({type: 'text', text, seconds}); },
  progress(frames) { postMessage({type: 'progress', frames}); },
  heardSeconds,
  waitUntilHeard(seconds) {
    return new Promise((resolve) => {
      wake = resolve;
      waitingFor = seconds;
      // The sound worklet's counts wake the show when they get there; the
      // timer's clock has none, and a sound device may stall: look again after
      // a while in any case.
      const ms = soundPort ? 50 : Math.min(50, Math.max(1, (seconds - heardSeconds()) * 1000));
      wakeTimer = setTimeout(wakeShow, ms);
    });
  },
  takeKeys(into) {
    const n = Math.min(keys.length, into.length);
    into.set(keys.splice(0, n));
    return n;
  },
  end(exitCode, frames, seconds, hashes) {
    // A run ended for a jump has no end to tell.
    if (pendingJump === null) postMessage({type: 'end', exitCode, frames, seconds, hashes});
  },
  error(text) { postMessage({type: 'error', text}); },
};

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'keys') {
    keys.push(...message.bytes);
    wakeShow();
  } else if (message.type === 'jump') {
    if (running) {
      pendingJump = message.step;
      wakeShow();
    } else if (lastRun) {
      play(lastRun, message.step, true);
    }
  } else if (message.type === 'reduce') {
    self.showPage.reduceFlashing = message.on;
  } else if (message.type === 'pause') {
    // The sound's clock stops with its context; the timer's is held here.
    if (timerStart !== null && message.paused && pausedAt === null) pausedAt = performance.now();
    if (timerStart !== null && !message.paused && pausedAt !== null) {
      timerStart += performance.now() - pausedAt;
      pausedAt = null;
    }
    if (!message.paused) wakeShow();
  } else if (message.type === 'silent') {
    // No sound device, or one that never started: the timer takes over from
    // what was heard.
    timerStart = performance.now() - heardSeconds() * 1000;
    soundPort = null;
    wakeShow();
  } else if (message.type === 'run') {
    let show;
    try {
      show = await ready;
    } catch (e) {
      return;  // already reported
    }
    if (message.play) {
      soundRate = message.rate;
      soundPort = event.ports[0] || null;
      // Nothing is heard until the page lets the sound (or its timer) run.
      if (soundPort) {
        soundPort.onmessage = (played) => {
          playedFrames = played.data;
          if (waitingFor !== null && heardSeconds() >= waitingFor) wakeShow();
        };
      }
    }
    if (message.play) {
      lastRun = message;
      play(message);
      return;
    }
    const started = performance.now();
    await runShow(show, message, 0);
    postMessage({type: 'finished', ms: performance.now() - started});
  }
};

function runShow(show, message, toStep) {
  return show.ccall(
      'webShowRun', null,
      ['number', 'number', 'number', 'number', 'string', 'string', 'number', 'number'],
      [
        message.play ? 1 : 0, message.frameLimit || 0, message.drawFrame ?? -1,
        message.hashLines || 0, message.time || '', message.esc || '', soundRate, toStep
      ],
      {async: true});
}

// Plays from `toStep` (0: from the start), and after each jump again from the
// step asked for; a run again from the start starts what is heard at 0 too.
async function play(message, toStep = 0, again = false) {
  const show = await ready;
  running = true;
  for (;;) {
    if (again && toStep === 0) {
      restartHeard(0);
      postMessage({type: 'reached', seconds: 0});
    }
    const started = performance.now();
    await runShow(show, message, toStep);
    if (pendingJump === null) {
      running = false;
      postMessage({type: 'finished', ms: performance.now() - started});
      return;
    }
    toStep = pendingJump;
    pendingJump = null;
    again = true;
  }
}
