// Move sounds, made on the spot with WebAudio: no sound files. Off until the
// person turns them on.
let context = null;
export const sound = {on: false};

// A short note: frequency in Hz, start and length in seconds from now.
function tone(frequency, start, length, type = 'triangle', volume = 0.2) {
  const at = context.currentTime + start;
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.type = type;
  oscillator.frequency.value = frequency;
  gain.gain.setValueAtTime(volume, at);
  gain.gain.exponentialRampToValueAtTime(0.001, at + length);
  oscillator.connect(gain).connect(context.destination);
  oscillator.start(at);
  oscillator.stop(at + length);
}

const SOUNDS = {
  move: () => tone(320, 0, 0.07),
  capture: () => {
    tone(200, 0, 0.1, 'square', 0.08);
    tone(140, 0.03, 0.12);
  },
  check: () => {
    tone(660, 0, 0.08);
    tone(880, 0.09, 0.12);
  },
  end: () => [523, 659, 784].forEach((f, i) => tone(f, i * 0.12, 0.25)),
  low: () => [988, 988].forEach((f, i) => tone(f, i * 0.15, 0.08, 'sine', 0.15)),
};

// Called from a click, so that the browser lets the sound play.
export function enableSound(on) {
  sound.on = on;
  if (on) {
    context ??= new AudioContext();
    context.resume();
  }
}

export function playSound(kind) {
  if (!sound.on || !context) return;
  // Turned on in an earlier visit, the context waits for a click to start.
  if (context.state === 'suspended') context.resume();
  SOUNDS[kind]();
}
