// The page around the show: loads the program and its data tree, starts it
// with the options from the URL, and shows (or, for tests, reports) what
// it does. Plain JavaScript, same origin only.
'use strict';

(function () {
  const params = new URLSearchParams(window.location.search);
  const args = params.has('args') ? params.get('args').split(' ').filter((a) => a !== '') : null;
  let dataUrl = params.get('data') || 'data/';
  if (!dataUrl.endsWith('/')) dataUrl += '/';
  const autoplay = params.get('autoplay') === '1';
  const reporting = params.get('report') === '1';
  const escapeAfter = params.has('escape') ? Number(params.get('escape')) : null;
  const captureAt = params.get('at');

  const statusBox = document.getElementById('status');
  const playButton = document.getElementById('play');
  const setStatus = (text) => { statusBox.textContent = text; };

  // Report lines go out one after another, so the file on the server keeps
  // their order; a failed post is given up (the page works without it).
  let reportChain = Promise.resolve();
  function report(event, detail) {
    if (!reporting) return;
    const line = JSON.stringify(Object.assign({ event: event, t: performance.now() / 1000 }, detail));
    reportChain = reportChain.then(() =>
      fetch('/report', { method: 'POST', body: line + '\n', headers: { 'Content-Type': 'application/json' } })
        .catch(() => {}));
  }

  window.addEventListener('error', (e) => report('pageerror', { text: String(e.message) }));
  window.addEventListener('unhandledrejection', (e) => report('pageerror', { text: String(e.reason) }));

  // Frames are counted, not reported one by one: a rate once a second.
  const frames = { first: null, total: 0, windowStart: 0, windowFrames: 0, timer: null };
  function reportRate(final) {
    const now = performance.now();
    if (final) {
      const seconds = frames.first === null ? 0 : (now - frames.first) / 1000;
      report('fps', { frames: frames.total, seconds: seconds, fps: seconds > 0 ? frames.total / seconds : 0, final: true });
      return;
    }
    const seconds = (now - frames.windowStart) / 1000;
    report('fps', { frames: frames.windowFrames, seconds: seconds, fps: seconds > 0 ? frames.windowFrames / seconds : 0 });
    frames.windowStart = now;
    frames.windowFrames = 0;
  }

  function firstPresent() {
    const now = performance.now();
    frames.first = now;
    frames.windowStart = now;
    // performance.now() counts from the start of the navigation.
    report('loaded', { seconds: now / 1000 });
    if (reporting) frames.timer = setInterval(() => reportRate(false), 1000);
    if (escapeAfter !== null && isFinite(escapeAfter)) {
      setTimeout(() => {
        window.dispatchEvent(new KeyboardEvent('keydown', {
          key: 'Escape', code: 'Escape', keyCode: 27, which: 27, bubbles: true,
        }));
      }, escapeAfter * 1000);
    }
  }

  let escaped = false;
  let ended = false;
  function onShowEvent(name, detail) {
    detail = detail || {};
    if (name === 'present') {
      if (frames.first === null) {
        setStatus('');
        firstPresent();
      }
      frames.total++;
      frames.windowFrames++;
      return;
    }
    if (name === 'escape') escaped = true;
    if (name === 'exit') {
      onExit(detail.code);
      return;
    }
    report(name, detail);
  }

  function onExit(code) {
    if (ended) return;
    ended = true;
    code = Number(code) || 0;
    if (frames.timer !== null) clearInterval(frames.timer);
    reportRate(true);
    report('exit', { code: code });
    let text = escaped ? 'The show has ended (Escape).' : 'The show has ended.';
    if (code !== 0) text += ' Exit code ' + code + '.';
    setStatus(text);
    playButton.hidden = true;
    report('page', {
      status: statusBox.textContent,
      messages: document.getElementById('messages').innerText,
    });
  }

  function print(stream) {
    return (...parts) => {
      const text = parts.join(' ');
      if (stream === 'stderr') console.error(text); else console.log(text);
      report(stream, { text: text });
    };
  }

  const runtimeReady = new Promise((resolve) => {
    window.Module = {
      canvas: document.getElementById('canvas'),
      print: print('stdout'),
      printErr: print('stderr'),
      onShowEvent: onShowEvent,
      onExit: onExit,
      onAbort: (what) => report('pageerror', { text: 'abort: ' + what }),
      onRuntimeInitialized: resolve,
      preRun: [() => {
        if (captureAt !== null) Module.ENV.ZESTRO_CAPTURE_AT = captureAt;
      }],
    };
  });

  // Every file of the manifest, a few at a time; one that cannot be fetched
  // is left out, so the show's own loader reports it as on the desktop.
  async function fetchData() {
    const response = await fetch(dataUrl + 'manifest.json');
    if (!response.ok) throw new Error('no data manifest at ' + dataUrl + 'manifest.json');
    const paths = await response.json();
    const files = new Map();
    let done = 0;
    setStatus('Loading data: 0 / ' + paths.length);
    let next = 0;
    async function worker() {
      while (next < paths.length) {
        const path = paths[next++];
        try {
          const file = await fetch(dataUrl + path.split('/').map(encodeURIComponent).join('/'));
          if (file.ok) files.set(path, new Uint8Array(await file.arrayBuffer()));
          else console.warn('data: ' + path + ': ' + file.status);
        } catch (e) {
          console.warn('data: ' + path + ': ' + e);
        }
        setStatus('Loading data: ' + ++done + ' / ' + paths.length);
      }
    }
    await Promise.all(Array.from({ length: 6 }, worker));
    return files;
  }

  function writeData(files) {
    const FS = Module.FS;
    FS.mkdirTree('/data');
    for (const [path, bytes] of files) {
      const slash = path.lastIndexOf('/');
      if (slash > 0) FS.mkdirTree('/data/' + path.slice(0, slash));
      FS.writeFile('/data/' + path, bytes);
    }
    FS.chdir('/data');
  }

  function start() {
    setStatus('');
    report('start', { args: args || [] });
    Module.callMain(args || []);
    // A main that waits (for a frame, for the form) returns to the page at
    // its first wait, and its real return is not passed on to onExit; the
    // runtime's Asyncify object (a global of zestro.js) says when it ends.
    if (typeof Asyncify !== 'undefined' && Asyncify.currData) {
      Asyncify.whenDone().then(onExit, (e) => {
        if (e && e.name === 'ExitStatus') {
          onExit(e.status);
        } else {
          report('pageerror', { text: String(e) });
          onExit(1);
        }
      });
    }
  }

  async function main() {
    const script = document.createElement('script');
    script.src = 'zestro.js';
    script.onerror = () => setStatus('The program (zestro.js) could not be loaded.');
    document.body.appendChild(script);
    try {
      const [files] = await Promise.all([fetchData(), runtimeReady]);
      writeData(files);
    } catch (e) {
      setStatus('Could not load the show: ' + e.message);
      report('pageerror', { text: String(e.message) });
      return;
    }
    // Audio may only start after a click: the Play button gives it, or the
    // setup form's Run button when there are no options.
    if (args === null || autoplay) {
      start();
      return;
    }
    setStatus('Ready.');
    playButton.hidden = false;
    playButton.addEventListener('click', () => {
      playButton.hidden = true;
      start();
      // The audio context is made once the program starts its sound.
      if (Module.resumeAudio) Module.resumeAudio();
    }, { once: true });
  }

  main();
})();
