// The page: a start card (the title picture, what this is, a photosensitivity
// notice and the reduce-flashing switch, the loading), then the show's screen
// at 4:3, scaled sharp to the window, its sound, the keys to the emulated
// keyboard (but P and Pause, which pause, and Page Down, Page Up and Home,
// which jump between the timeline's steps, as the bar of steps does), and the
// test runs for machines without a person (?hashes=N, ?frames=K).
//
// The worker (show-worker.js) runs the show; the sound worklet
// (sound-worklet.js) plays it. Playing, every frame comes with its moment of
// emulated time and the page shows the newest one that the sound has reached,
// less the device's own latency, so picture and sound stay together.
'use strict';

(() => {
  const width = 320;
  const height = 200;
  const screenBytes = width * height;

  const params = new URLSearchParams(location.search);
  const element = (id) => document.getElementById(id);
  const frameCanvas = element('frame');    // the emulated picture itself, 320 x 200
  const screenCanvas = element('screen');  // what the viewer sees
  const textScreen = element('text');
  const status = element('status');
  const startButton = element('start');
  const card = element('card');
  const loadingLine = element('loading');
  const reduceSwitch = element('reduce');
  const stepsBar = element('steps');
  const helpLine = element('line');
  const sign = element('sign');
  const againButton = element('again');
  const stepCount = 21;

  // --- the picture ---
  const frameContext = frameCanvas.getContext('2d');
  const image = frameContext.createImageData(width, height);
  const imagePixels = new Uint32Array(image.data.buffer);
  const colours = new Uint32Array(256);
  let shown = null;  // the frame on screen

  // A 6-bit DAC value as an 8-bit level, as the native host makes it.
  const level = (value) => ((value & 63) << 2) | ((value & 63) >> 4);

  function drawFrame(frame) {
    const bytes = frame.bytes;
    if (frame.rgb) {
      // The gentler picture, already in colour.
      for (let i = 0; i < screenBytes; ++i) {
        imagePixels[i] =
            0xff000000 | (bytes[3 * i + 2] << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i];
      }
      frameContext.putImageData(image, 0, 0);
      shown = frame;
      present();
      return;
    }
    for (let c = 0; c < 256; ++c) {
      const d = screenBytes + 3 * c;
      colours[c] =
          0xff000000 | (level(bytes[d + 2]) << 16) | (level(bytes[d + 1]) << 8) | level(bytes[d]);
    }
    for (let i = 0; i < screenBytes; ++i) imagePixels[i] = colours[bytes[i]];
    frameContext.putImageData(image, 0, 0);
    shown = frame;
    present();
  }

  // 4:3 in the window. Sharp: the picture is enlarged by whole pixels on the
  // canvas, and the browser smooths only the last fraction of the scale as it
  // fits the canvas to its box.
  function present() {
    const ratio = window.devicePixelRatio || 1;
    const boxWidth = Math.min(innerWidth, (innerHeight * 4) / 3);
    const boxHeight = (boxWidth * 3) / 4;
    for (const box of [screenCanvas, textScreen]) {
      box.style.width = `${boxWidth}px`;
      box.style.height = `${boxHeight}px`;
    }
    textScreen.style.fontSize = `${boxHeight / 25 / 1.2}px`;
    const w = width * Math.max(1, Math.floor((boxWidth * ratio) / width));
    const h = height * Math.max(1, Math.floor((boxHeight * ratio) / height));
    if (screenCanvas.width !== w || screenCanvas.height !== h) {
      screenCanvas.width = w;
      screenCanvas.height = h;
    }
    if (!shown) return;
    const screenContext = screenCanvas.getContext('2d');
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(frameCanvas, 0, 0, w, h);
  }
  addEventListener('resize', present);
  present();

  function showText(visible) {
    textScreen.hidden = !visible;
    screenCanvas.hidden = visible;
  }

  function fail(text) {
    document.title = 'error';
    if (!card.hidden) {
      // Before the start, in plain words on the card, and no start offered.
      loadingLine.textContent = `The show cannot start: ${text}`;
      loadingLine.classList.add('failed');
      startButton.hidden = true;
      return;
    }
    status.textContent = text;
    status.hidden = false;
  }

  const worker = new Worker('show-worker.js');
  // A worker script that does not load says nothing of its own.
  worker.onerror = (event) => {
    event.preventDefault();
    fail(`cannot load the show (${event.message || 'show-worker.js or show.js did not load'})`);
  };

  // --- a test run: emulated time, no sound, no waiting ---
  function wholeNumber(name) {
    const text = params.get(name);
    if (text === null) return null;
    if (!/^\d+$/.test(text)) throw new Error(`${name}: not a whole number: ${text}`);
    return Number(text);
  }

  function runTest() {
    let lines;
    let last;
    try {
      lines = wholeNumber('hashes');
      last = wholeNumber('frames');
      if (lines === 0) throw new Error('hashes: at least 1');
    } catch (e) {
      fail(e.message);
      return;
    }
    // The frames of both: N hash lines, and frame K drawn.
    const frameLimit = Math.max(lines ?? 0, last !== null ? last + 1 : 0);
    let ended = null;
    const runStarted = performance.now();
    status.textContent = 'running';
    status.hidden = false;
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'frame') {
        drawFrame(message);
      } else if (message.type === 'progress') {
        status.textContent = `frame ${message.frames} of ${frameLimit}`;
      } else if (message.type === 'end') {
        ended = message;
      } else if (message.type === 'finished') {
        element('hashes').textContent = ended.hashes;
        window.showRun = {
          frames: ended.frames,
          emulatedSeconds: ended.seconds,
          runMs: message.ms,
          pageMs: performance.now() - runStarted,
        };
        status.textContent = `${ended.frames} frames, ${ended.seconds.toFixed(1)} s of the show ` +
            `in ${(message.ms / 1000).toFixed(1)} s`;
        document.title = 'done';
      } else if (message.type === 'error') {
        fail(message.text);
      }
    };
    worker.postMessage({
      type: 'run',
      play: false,
      frameLimit,
      drawFrame: last ?? -1,
      hashLines: lines ?? 0,
      time: params.get('time') || '',
      esc: params.get('esc') || '',
    });
  }

  // --- play ---
  // For whoever watches the page from outside (its tests): the frame on screen,
  // the loudest sample played so far, whether the show has ended.
  const state = {
    playing: false,
    frame: null,
    shownIndex: -1,
    shownSeconds: -1,
    soundPeak: 0,
    soundFrames: 0,  // the sound's clock: frames the worklet has played
    paused: false,
    step: 0,
    jumping: false,
    ended: false,
    farewell: '',
    silent: false,
  };
  window.showPage = state;
  let audio = null;  // {context, played, frame} once sound runs
  let timerStart = null;
  let frames = [];
  let lastFrame = null;  // the last frame that came with its bytes
  let texts = [];
  let steps = [];
  let end = null;
  let pausedAt = null;  // playing silent and paused: performance.now() at the pause

  // What is heard now: the worklet's last count, moved on by the context's
  // clock since. While the sound runs dry that goes on for a moment only; after
  // the show's last sound it goes on, through the silence to the farewell.
  function heardSeconds() {
    if (timerStart !== null) return ((pausedAt ?? performance.now()) - timerStart) / 1000;
    if (!audio || !state.playing) return 0;
    const {context} = audio;
    const rate = context.sampleRate;
    const since = Math.min(
        Math.max(0, context.currentTime * rate - audio.frame), end ? Infinity : 0.1 * rate);
    const latency = (context.outputLatency || 0) + (context.baseLatency || 0);
    return (audio.played + since) / rate - latency;
  }

  function tick() {
    const now = heardSeconds();
    let next = null;
    while (frames.length > 0 && frames[0].seconds <= now) next = frames.shift();
    if (next) {
      // A frame the same as the one before has that one's bytes: nothing to draw.
      if (!shown || next.bytes !== shown.bytes) drawFrame(next);
      state.frame = next;
      state.shownIndex = next.index;
      state.shownSeconds = next.seconds;
      // Mode 13h cleared the text screen.
      textScreen.textContent = '';
      showText(false);
    }
    while (texts.length > 0 && texts[0].seconds <= now)
      textScreen.textContent += texts.shift().text;
    let step = null;
    while (steps.length > 0 && steps[0].seconds <= now) step = steps.shift().step;
    if (step !== null) showStep(step);
    if (end && end.seconds <= now) {
      showText(true);
      state.ended = true;
      state.farewell = textScreen.textContent;
      if (audio) audio.context.suspend();
      // The end leaves fullscreen and offers the show again.
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      againButton.hidden = false;
      stepsBar.hidden = true;
      return;
    }
    requestAnimationFrame(tick);
  }

  // --- the timeline's steps: the bar, jumps, pause ---
  for (let k = 1; k <= stepCount; ++k) {
    const button = document.createElement('button');
    button.className = 'control';
    button.textContent = String(k);
    button.title = `step ${k}`;
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      jump(k);
    });
    stepsBar.append(button);
  }

  function showStep(step) {
    state.step = step;
    stepsBar.querySelectorAll('button').forEach(
        (button, i) => button.classList.toggle('current', i + 1 === step));
  }

  function showSign() {
    sign.textContent = state.jumping ? 'jumping\u2026' : state.paused ? 'paused' : '';
    sign.hidden = !state.jumping && !state.paused;
  }

  // Runs the show again from its start, as fast as it goes and silent, to
  // `step` (0: the start itself), then plays on from there.
  function jump(step) {
    if (!state.playing || state.jumping) return;
    if (state.paused) setPaused(false);
    state.jumping = true;
    frames = [];
    texts = [];
    steps = [];
    end = null;
    showSign();
    worker.postMessage({type: 'jump', step});
  }

  // The run after a jump has got there: what is heard starts at its moment.
  function reached(seconds) {
    state.jumping = false;
    if (audio) {
      const rate = audio.context.sampleRate;
      audio.played = Math.round(seconds * rate);
      audio.frame = audio.context.currentTime * rate;
    } else if (timerStart !== null) {
      timerStart = (pausedAt ?? performance.now()) - seconds * 1000;
    }
    if (seconds === 0) textScreen.textContent = '';
    showSign();
  }

  function setPaused(paused) {
    if (!state.playing || state.ended || state.paused === paused) return;
    state.paused = paused;
    if (audio) {
      if (paused)
        audio.context.suspend();
      else
        audio.context.resume();
    } else if (paused) {
      pausedAt = performance.now();
    } else if (pausedAt !== null) {
      timerStart += performance.now() - pausedAt;
      pausedAt = null;
    }
    worker.postMessage({type: 'pause', paused});
    showSign();
  }

  function playAgain() {
    againButton.hidden = true;
    stepsBar.hidden = false;
    state.ended = false;
    state.farewell = '';
    showText(true);
    if (audio) audio.context.resume();
    state.jumping = true;
    frames = [];
    texts = [];
    steps = [];
    end = null;
    worker.postMessage({type: 'jump', step: 0});
    requestAnimationFrame(tick);
  }
  againButton.addEventListener('click', (event) => {
    event.stopPropagation();
    playAgain();
  });

  function goSilent() {
    state.silent = true;
    timerStart = performance.now() - (audio ? heardSeconds() * 1000 : 0);
    audio = null;
  }

  // The context is made before the click, suspended: the show can then start
  // up (unpack and load its song) while the button waits, and the click only
  // lets the sound run.
  async function openSound() {
    // The device's largest buffers: the sound threads wake the least often, and
    // the picture follows the sound less the device's latency in any case.
    const context = new AudioContext({latencyHint: 'playback'});
    if (context.state === 'running') await context.suspend();
    await context.audioWorklet.addModule('sound-worklet.js');
    const node =
        new AudioWorkletNode(context, 'show-sound', {numberOfInputs: 0, outputChannelCount: [2]});
    node.connect(context.destination);
    const channel = new MessageChannel();
    node.port.postMessage(null, [channel.port1]);
    const sound = {context, played: 0, frame: 0, port: channel.port2};
    node.port.onmessage = (event) => {
      sound.played = event.data.played;
      sound.frame = event.data.frame;
      state.soundFrames = event.data.played;
      state.soundPeak = Math.max(state.soundPeak, event.data.peak);
    };
    return sound;
  }

  // Starts the show in the worker; it runs until its first frame is due.
  async function prepare() {
    try {
      audio = await openSound();
    } catch (e) {
      console.warn(`no sound (${e.message || e}); the show plays silent`);
      audio = null;
    }
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'loading') {
        loadingLine.textContent =
            `Loading the show\u2026 ${message.done} of ${message.total} files`;
      } else if (message.type === 'ready') {
        loadingLine.textContent = 'Ready.';
        startButton.disabled = false;
      } else if (message.type === 'reached') {
        reached(message.seconds);
      } else if (state.jumping && ['frame', 'text', 'step', 'end'].includes(message.type)) {
        // The run left behind: nothing more of it is shown.
      } else if (message.type === 'step') {
        steps.push(message);
      } else if (message.type === 'frame') {
        // A frame the same as the one before comes without its bytes.
        if (!message.same) {
          lastFrame = message;
        } else if (lastFrame) {
          Object.assign(message, {bytes: lastFrame.bytes, rgb: lastFrame.rgb});
        } else {
          return;
        }
        // Frames the sound has already passed go at once, however the page is drawn.
        const now = heardSeconds();
        while (frames.length > 0 && frames[0].seconds <= now) frames.shift();
        frames.push(message);
      } else if (message.type === 'text') {
        texts.push(message);
      } else if (message.type === 'end') {
        end = message;
      } else if (message.type === 'error') {
        fail(message.text);
      }
    };
    const run = {type: 'run', play: true, time: params.get('time') || ''};
    if (audio) {
      worker.postMessage({...run, rate: audio.context.sampleRate}, [audio.port]);
    } else {
      worker.postMessage({...run, rate: 48000});
    }
  }

  async function play(prepared) {
    card.hidden = true;
    stepsBar.hidden = false;
    helpLine.hidden = false;
    // A text screen until the show switches to graphics: its start-up lines.
    present();
    showText(true);
    await prepared;
    state.playing = true;
    if (audio) {
      await audio.context.resume();
      // A device whose clock never starts leaves the show waiting: the timer
      // takes over. One that is only slow to start (a busy machine) is waited for.
      setTimeout(() => {
        if (audio && audio.played === 0 && audio.context.currentTime === 0) {
          goSilent();
          worker.postMessage({type: 'silent'});
        }
      }, 5000);
    } else {
      goSilent();
      worker.postMessage({type: 'silent'});
    }
    requestAnimationFrame(tick);
  }

  // --- keys: PC scan codes (set 1), E0h before the enhanced keyboard's own ---
  const extended = 0x100;
  const scanCodes = {
    Escape: 0x01,
    Digit1: 0x02,
    Digit2: 0x03,
    Digit3: 0x04,
    Digit4: 0x05,
    Digit5: 0x06,
    Digit6: 0x07,
    Digit7: 0x08,
    Digit8: 0x09,
    Digit9: 0x0a,
    Digit0: 0x0b,
    Minus: 0x0c,
    Equal: 0x0d,
    Backspace: 0x0e,
    Tab: 0x0f,
    KeyQ: 0x10,
    KeyW: 0x11,
    KeyE: 0x12,
    KeyR: 0x13,
    KeyT: 0x14,
    KeyY: 0x15,
    KeyU: 0x16,
    KeyI: 0x17,
    KeyO: 0x18,
    KeyP: 0x19,
    BracketLeft: 0x1a,
    BracketRight: 0x1b,
    Enter: 0x1c,
    ControlLeft: 0x1d,
    KeyA: 0x1e,
    KeyS: 0x1f,
    KeyD: 0x20,
    KeyF: 0x21,
    KeyG: 0x22,
    KeyH: 0x23,
    KeyJ: 0x24,
    KeyK: 0x25,
    KeyL: 0x26,
    Semicolon: 0x27,
    Quote: 0x28,
    Backquote: 0x29,
    ShiftLeft: 0x2a,
    Backslash: 0x2b,
    KeyZ: 0x2c,
    KeyX: 0x2d,
    KeyC: 0x2e,
    KeyV: 0x2f,
    KeyB: 0x30,
    KeyN: 0x31,
    KeyM: 0x32,
    Comma: 0x33,
    Period: 0x34,
    Slash: 0x35,
    ShiftRight: 0x36,
    NumpadMultiply: 0x37,
    AltLeft: 0x38,
    Space: 0x39,
    CapsLock: 0x3a,
    F1: 0x3b,
    F2: 0x3c,
    F3: 0x3d,
    F4: 0x3e,
    F5: 0x3f,
    F6: 0x40,
    F7: 0x41,
    F8: 0x42,
    F9: 0x43,
    F10: 0x44,
    NumLock: 0x45,
    ScrollLock: 0x46,
    Numpad7: 0x47,
    Numpad8: 0x48,
    Numpad9: 0x49,
    NumpadSubtract: 0x4a,
    Numpad4: 0x4b,
    Numpad5: 0x4c,
    Numpad6: 0x4d,
    NumpadAdd: 0x4e,
    Numpad1: 0x4f,
    Numpad2: 0x50,
    Numpad3: 0x51,
    Numpad0: 0x52,
    NumpadDecimal: 0x53,
    IntlBackslash: 0x56,
    F11: 0x57,
    F12: 0x58,
    NumpadEnter: extended | 0x1c,
    ControlRight: extended | 0x1d,
    NumpadDivide: extended | 0x35,
    AltRight: extended | 0x38,
    Home: extended | 0x47,
    ArrowUp: extended | 0x48,
    PageUp: extended | 0x49,
    ArrowLeft: extended | 0x4b,
    ArrowRight: extended | 0x4d,
    End: extended | 0x4f,
    ArrowDown: extended | 0x50,
    PageDown: extended | 0x51,
    Insert: extended | 0x52,
    Delete: extended | 0x53,
    MetaLeft: extended | 0x5b,
    MetaRight: extended | 0x5c,
    ContextMenu: extended | 0x5d,
  };

  function keyBytes(code, pressed) {
    const scan = scanCodes[code];
    if (scan === undefined) return [];
    const make = scan & 0xff;
    const bytes = scan & extended ? [0xe0] : [];
    bytes.push(pressed ? make : make | 0x80);
    return bytes;
  }

  // Keys the browser keeps for itself stay its own; they still reach the PC.
  const browserKey = (event) =>
      event.ctrlKey || event.metaKey || event.altKey || ['F5', 'F11', 'F12'].includes(event.code);

  // Keys the page keeps for itself: they never reach the emulated keyboard.
  const pageKeys = {
    KeyP: () => setPaused(!state.paused),
    Pause: () => setPaused(!state.paused),
    PageDown: () => {
      if (state.step < stepCount) jump(state.step + 1);
    },
    PageUp: () => jump(Math.max(1, state.step - 1)),
    Home: () => jump(0),
  };

  function onKey(event, pressed) {
    if (!state.playing || state.ended) return;
    if (pageKeys[event.code] && !browserKey(event)) {
      event.preventDefault();
      if (pressed && !event.repeat) pageKeys[event.code]();
      return;
    }
    if (state.jumping) return;
    const bytes = keyBytes(event.code, pressed);
    if (bytes.length === 0) return;
    if (!browserKey(event)) event.preventDefault();
    worker.postMessage({type: 'keys', bytes});
    if (pressed && !event.repeat && event.code === 'KeyF' && !browserKey(event)) toggleFullscreen();
  }
  addEventListener('keydown', (event) => onKey(event, true));
  addEventListener('keyup', (event) => onKey(event, false));

  // --- fullscreen: F or the button; Esc then still reaches the show where
  // the browser lets the page keep it ---
  async function toggleFullscreen() {
    if (document.fullscreenElement) {
      await document.exitFullscreen();
      return;
    }
    try {
      await document.documentElement.requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock(['Escape']);
    } catch (e) {
      console.warn(`no fullscreen: ${e.message || e}`);
    }
  }
  // During the show the button and the pointer show while the mouse moves.
  let pointerTimer = 0;
  addEventListener('mousemove', () => {
    document.body.classList.add('pointer');
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(() => {
      if (state.playing && !state.ended) document.body.classList.remove('pointer');
    }, 2000);
  });
  element('fullscreen').addEventListener('click', (event) => {
    event.stopPropagation();
    toggleFullscreen();
  });

  // The switch is remembered; the worker asks for it every frame.
  const reduceKey = 'vorlek.reduceFlashing';
  try {
    reduceSwitch.checked = localStorage.getItem(reduceKey) === '1';
  } catch (e) {
    // No storage (a private window): the switch starts off.
  }
  const tellReduce = () => {
    worker.postMessage({type: 'reduce', on: reduceSwitch.checked});
    try {
      localStorage.setItem(reduceKey, reduceSwitch.checked ? '1' : '0');
    } catch (e) {
      // Not remembered, still used.
    }
  };
  reduceSwitch.addEventListener('change', tellReduce);

  if (params.has('hashes') || params.has('frames')) {
    card.hidden = true;
    runTest();
  } else {
    tellReduce();
    status.hidden = true;
    const prepared = prepare();
    startButton.addEventListener('click', () => play(prepared), {once: true});
  }
})();
