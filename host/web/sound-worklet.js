// The page's sound: plays the chunks that the show's worker sends, in order,
// and tells the worker (which paces the show by it) and the page (which picks
// the frame to show by it) how many frames have been played. When no chunk is
// there it plays silence and the count waits, so the show waits too. After a
// jump the worker starts the stream again at the moment the run reached.
'use strict';

const reportEvery = 4;  // render quanta of 128 frames: about 10 ms

class ShowSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.played = 0;
    this.quanta = 0;
    this.playedAt = 0;
    this.peak = 0;  // the loudest sample since the last report
    this.worker = null;
    this.port.onmessage = (event) => {
      this.worker = event.ports[0];
      this.worker.onmessage = (message) => {
        // A run that jumped: its sound starts afresh at that frame of the stream.
        if (message.data.reset !== undefined) {
          this.chunks = [];
          this.offset = 0;
          this.played = message.data.reset;
        } else {
          this.chunks.push(message.data);
        }
      };
    };
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(left.length - i, (chunk.length - this.offset) / 2);
      for (let k = 0; k < n; ++k) {
        left[i + k] = chunk[this.offset + 2 * k];
        right[i + k] = chunk[this.offset + 2 * k + 1];
        this.peak = Math.max(this.peak, Math.abs(left[i + k]), Math.abs(right[i + k]));
      }
      i += n;
      this.offset += 2 * n;
      this.played += n;
      if (this.offset >= chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    // The moment the last frame played left the worklet, on the context's clock.
    if (i > 0) this.playedAt = currentFrame + i;
    left.fill(0, i);
    right.fill(0, i);
    if (++this.quanta % reportEvery === 0) {
      if (this.worker) this.worker.postMessage(this.played);
      this.port.postMessage({played: this.played, frame: this.playedAt, peak: this.peak});
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('show-sound', ShowSound);
