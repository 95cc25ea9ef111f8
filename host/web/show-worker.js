// The page's worker: loads the show (show.js, show.wasm) and its data files,
// runs it, and carries its frames, text and sound out and the keys in.
//
// The show runs in emulated time. Playing, it runs ahead of what has been
// heard by a short lead and then waits in showPage.waitUntilHeard, which gives
// this worker's event loop back to the browser until the sound has caught up:
// the sound worklet's count of played frames is the show's clock. Without a
// sound device the worker's own timer stands in for it.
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

function heardSeconds() {
  if (timerStart !== null) return (performance.now() - timerStart) / 1000;
  return playedFrames / soundRate;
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

const ready = (async () => {
  const names = JSON.parse(new TextDecoder().decode(await fetchBytes('data/files.json')));
  const files = await Promise.all(
      names.map(async (name) => [name, new Uint8Array(await fetchBytes(`data/${name}`))]));
  const show = await createShow({printErr: (line) => console.error(line)});
  show.FS.mkdir('/data');
  for (const [name, bytes] of files) show.FS.writeFile(`/data/${name}`, bytes);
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
  end(exitCode, frames, seconds,
      hashes) { postMessage({type: 'end', exitCode, frames, seconds, hashes}); },
  error(text) { postMessage({type: 'error', text}); },
};

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'keys') {
    keys.push(...message.bytes);
    wakeShow();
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
    const started = performance.now();
    await show.ccall(
        'webShowRun', null, ['number', 'number', 'number', 'string', 'string', 'number'],
        [
          message.play ? 1 : 0, message.frameLimit || 0, message.drawFrame ?? -1,
          message.time || '', message.esc || '', soundRate
        ],
        {async: true});
    postMessage({type: 'finished', ms: performance.now() - started});
  }
};
