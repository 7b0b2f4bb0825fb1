// The page around the demo: checks for WebGL2, fetches the program and the
// data pack into the program's file system (the music streams from the
// server through an audio element instead), starts the program on the Play
// button (sound needs a gesture), sizes the canvas, offers full screen, the
// control bar and the keys, and shows progress, failures and the end.
//
// Address options:
//   ?frame=T[,T2...]  frame mode: no button, no sound; the frames at those
//                     demo times are read back (window.velloranFrames) and
//                     the last one stays on the canvas
//   &fps=N            frame rate of frame mode and bench (default 60)
//   ?bench            whole-show timing per timeline window
//                     (window.velloranReport)
//   #t=T              a link to a moment: 160, 160.5, 2:40 or 2m40s. The
//                     show is prepared while the page waits for Play, which
//                     then starts it there (its first frame is handed over
//                     as in frame mode). While the show is paused the
//                     address names the moment shown; "Copy link to this
//                     moment" copies such an address.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const frameTimes = params.get('frame');
  const bench = params.has('bench');
  const fps = params.get('fps');
  const automatic = frameTimes !== null || bench;

  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const canvas = $('canvas');
  const status = $('status');
  const message = $('message');
  const note = $('note');
  const play = $('play');
  const again = $('again');
  const progress = $('progress');
  const progressBar = $('progress-bar');
  const controls = $('controls');
  const toggle = $('toggle');
  const scrubber = $('scrubber');
  const scrubPlayed = $('scrub-played');
  const scrubWindows = $('scrub-windows');
  const scrubHandle = $('scrub-handle');
  const scrubTip = $('scrub-tip');
  const clock = $('clock');
  const copyLink = $('copy-link');
  const fullscreenButton = $('fullscreen');
  const toast = $('toast');

  let failed = false;
  // The music file of the pack (streamed, not fetched into the program's
  // file system), its audio element, and why it did not load.
  let musicPath = null;
  let music = null;
  let musicProblem = null;
  // The bar.
  let playing = false;      // the show's page is up (from Play to the end)
  let barShown = false;     // the bar is in place (the show has started)
  let paused = null;        // as last shown
  let windows = [];         // {start, name} of the timeline's windows
  let showEnd = 0;
  let pendingSeek = null;   // a drag's latest time, sought at the next frame
  let drag = null;          // {id, resume}
  let lastPointer = 'mouse';
  let hideTimer = 0;
  let pointerOverBar = false;
  let shownValueText = '';
  let coveredSent = -1;
  window.velloranFrames = [];
  window.velloranReport = null;

  function setState(state) { body.dataset.state = state; }

  // `heading` says whose fault it is: this browser ("cannot run here"), or
  // the program or its files ("could not go on"), the default.
  function fail(text, heading) {
    if (failed) return;
    failed = true;
    setState('error');
    status.textContent = heading || 'Velloran could not go on.';
    message.textContent = text;
    message.hidden = !text;
    progress.hidden = true;
    play.disabled = true;
    again.hidden = true;
    controls.hidden = true;
    body.classList.remove('idle');
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    if (music) music.pause();
    console.error('velloran: ' + (text || heading));
  }

  // ------------------------------------------------------------ times
  // "2:40" (no tenths) for the bar, "2 minutes 40 seconds" where read.
  function clockText(t) {
    const whole = Math.max(0, Math.floor(t + 1e-4));
    return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
  }
  function spokenLength(t) {
    const whole = Math.round(t);
    const m = Math.floor(whole / 60), s = whole % 60;
    return m + (m === 1 ? ' minute' : ' minutes') + (s ? ' ' + s + (s === 1 ? ' second' : ' seconds') : '');
  }

  // A moment as a link writes it: seconds (160, 160.5), minutes and
  // seconds (2:40, 2:40.5) or 2m40s (either part may be left out).
  // -> seconds, or null when the text is none of these.
  function parseMoment(text) {
    let m = /^(\d+(?:\.\d+)?)$/.exec(text);
    if (m) return Number(m[1]);
    m = /^(\d+):([0-5]\d(?:\.\d+)?)$/.exec(text);
    if (m) return 60 * Number(m[1]) + Number(m[2]);
    m = /^(?:(\d+)m)?(?:(\d+(?:\.\d+)?)s)?$/.exec(text);
    if (m && (m[1] !== undefined || m[2] !== undefined))
      return 60 * Number(m[1] || 0) + Number(m[2] || 0);
    return null;
  }

  // The link's moment, checked against the show's length once the program
  // is there: {time} for a moment inside the show, {problem} otherwise.
  function readLink(end) {
    const hash = decodeURIComponent(location.hash);
    if (!hash.startsWith('#t=')) return {};
    const text = hash.slice(3);
    const t = parseMoment(text);
    if (t === null)
      return { problem: 'The link\u2019s moment \u201c' + text + '\u201d is not a time ' +
                        '(160, 2:40 or 2m40s); the show plays from the start.' };
    if (t >= end)
      return { problem: 'The link\u2019s moment ' + text + ' is past the end of the show (' +
                        clockText(end) + '); the show plays from the start.' };
    return t > 0 ? { time: t } : {};
  }

  // An address that starts the show at the frame shown at demo time t: the
  // time cut to hundredths, so that the first frame reaching it is that one.
  function linkTo(t) {
    const cut = (Math.floor(t * 100) / 100).toFixed(2);
    return location.origin + location.pathname + location.search + '#t=' + cut;
  }
  function dropLink() {
    if (location.hash) history.replaceState(null, '', location.pathname + location.search);
  }

  // ------------------------------------------------------------ file://
  if (location.protocol === 'file:') {
    fail('', 'Velloran needs a web server: run make serve and open the address it prints.');
    return;
  }

  // ------------------------------------------------------------ canvas size
  // The drawing buffer follows the canvas's size on screen in device pixels;
  // the program letterboxes its 4:3 picture into it. The bar goes just below
  // the picture where there is room for it.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const cw = canvas.clientWidth, ch = canvas.clientHeight;
    const w = Math.max(1, Math.round(cw * ratio));
    const h = Math.max(1, Math.round(ch * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const below = (ch - Math.min(ch, cw * 3 / 4)) / 2;
    document.documentElement.style.setProperty('--below-picture', below + 'px');
    reportCovered();
  }
  if (automatic) {
    // Frame mode and bench: a fixed 640 x 480 canvas, picture at 1:1.
    canvas.style.width = '640px';
    canvas.style.height = '480px';
    canvas.width = 640;
    canvas.height = 480;
  } else {
    window.addEventListener('resize', fitCanvas);
  }

  // ------------------------------------------------------------ the program
  const Module = {
    canvas: canvas,
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => fail('The program (velloran.js, velloran.wasm) stopped: ' + what),
    velloranPage: {
      fatal: (text) => fail(text),
      warn: (text) => console.warn('velloran: ' + text),
      // The program itself has stopped (frame mode and bench; a failure's
      // message came before).
      ended: () => {
        if (failed) return;
        if (automatic && window.velloranReport === null && frameTimes !== null)
          fail('The show ended before demo time ' + frameTimes.split(',').pop() + ' s.');
      },
      showEnded: () => showEnded(),
      takesKey: (key) => takesKey(key),
      // The program's overlay or help is up: the pointer stays over the
      // picture (its timeline bar takes clicks) when the bar hides.
      showCursor: (show) => body.classList.toggle('pointer', show),
      streamsMusic: (path) => musicPath !== null && path.toLowerCase() === musicPath.toLowerCase(),
      music: (path) => (automatic ? null : music),
      frame: (time, rgb, width, height) => {
        window.velloranFrames.push({ time: time, width: width, height: height, rgb: rgb,
                                     at: performance.now() });
      },
      framesDone: () => setState('frames-done'),
      report: (text) => {
        window.velloranReport = JSON.parse(text);
        setState('report');
      },
    },
  };
  window.Module = Module;
  const runtimeReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });

  if (!automatic) fitCanvas();

  // ------------------------------------------------------------ WebGL2
  if (!document.createElement('canvas').getContext('webgl2')) {
    fail('This browser offers no WebGL2, which Velloran needs for its pictures.\n' +
         'Use a current Chrome, Chromium, Edge, Firefox or Safari (15 or later) ' +
         'with hardware acceleration (or WebGL) enabled.', 'Velloran cannot run here.');
    return;
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('Could not load ' + src + '.'));
      document.body.appendChild(s);
    });
  }

  // ------------------------------------------------------------ downloads
  // Progress counts the bytes as the program will have them (decoded). The
  // sizes come from data/pack.json, since a server that compresses sends
  // the compressed length, or none. A file pack.json does not size counts
  // by an uncompressed answer's Content-Length; with neither, or before
  // pack.json is read, the total is unknown and the page shows the bytes
  // so far. The music is not counted: it streams while the show plays.
  function megabytes(n) { return (n / 1e6).toFixed(1); }

  const download = {
    listed: false,      // pack.json read
    files: 2,           // files expected: the program's two, then the pack's
    done: 0,            // files complete
    bytes: 0,           // bytes received so far, decoded
    sizes: new Map(),   // path -> size, as far as known
    unsized: 0,         // downloads under way whose size is unknown
    scriptLoaded: false,
  };

  function showProgress() {
    if (failed) return;  // the failure's heading stays
    const d = download;
    let bytes = d.bytes;
    if (d.scriptLoaded) bytes += d.sizes.get('velloran.js') || 0;
    let total = 0;
    for (const size of d.sizes.values()) total += size;
    total = Math.max(total, bytes);
    const known = d.listed && d.unsized === 0 && d.sizes.has('velloran.js');
    const files = d.listed ? ' (' + d.done + ' of ' + d.files + ' files)' : '';
    status.textContent = known
      ? 'Downloading ' + megabytes(bytes) + ' of ' + megabytes(total) + ' MB' + files
      : 'Downloading: ' + megabytes(bytes) + ' MB' + files;
    const share = known ? (total ? bytes / total : 1) : (d.listed ? d.done / d.files : 0);
    progressBar.style.width = 100 * share + '%';
  }

  function expectSize(path, size) {
    if (!download.sizes.has(path) && size >= 0) download.sizes.set(path, size);
  }

  // `path`: the file's name in the progress; without one, not counted.
  async function fetchBytes(url, path) {
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      throw new Error('Could not load ' + url + ': ' + e.message);
    }
    if (!response.ok)
      throw new Error('Could not load ' + url + ': ' + response.status + ' ' + response.statusText);
    if (path == null || !response.body)
      return new Uint8Array(await response.arrayBuffer());

    const length = response.headers.get('Content-Length');
    const coding = (response.headers.get('Content-Encoding') || 'identity').toLowerCase();
    if (coding === 'identity' && length !== null) expectSize(path, Number(length));
    const unsized = !download.sizes.has(path);
    if (unsized) download.unsized++;
    showProgress();

    const chunks = [];
    let received = 0;
    try {
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        received += value.length;
        download.bytes += value.length;
        showProgress();
      }
    } catch (e) {
      throw new Error('Could not load ' + url + ': ' + e.message);
    } finally {
      if (unsized) {
        download.unsized--;
        expectSize(path, received);
      }
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return bytes;
  }

  const isMusic = (path) => /\.mp3$/i.test(path);

  // The file list, with the sizes of the pack's files and the program's.
  async function fetchList() {
    const listBytes = await fetchBytes('data/pack.json', null);
    let list;
    try {
      list = JSON.parse(new TextDecoder().decode(listBytes));
    } catch (e) {
      throw new Error('data/pack.json is not a valid file list: ' + e.message);
    }
    const all = list.files || [];
    const music = all.find((f) => isMusic(f.path));
    if (music) musicPath = music.path;
    const files = all.filter((f) => f !== music);
    for (const f of files) expectSize(f.path, f.size);
    for (const p of list.program || []) expectSize(p.path, p.size);
    download.files += files.length;
    download.listed = true;
    showProgress();
    return files;
  }

  async function fetchPack(files) {
    let next = 0;
    const contents = new Map();
    async function worker() {
      while (next < files.length) {
        const f = files[next++];
        const data = await fetchBytes('data/' + f.path, f.path);
        contents.set(f.path, data);
        fileDone();
      }
    }
    await Promise.all([worker(), worker(), worker(), worker()]);
    return contents;
  }

  function install(contents) {
    const FS = Module.FS;
    for (const [path, data] of contents) {
      const slash = path.lastIndexOf('/');
      if (slash > 0) FS.mkdirTree('/' + path.slice(0, slash));
      FS.writeFile('/' + path, data);
    }
    FS.chdir('/');
  }

  // The program's code, fetched and checked here so that a missing or
  // damaged file is named (the runtime would only report a CompileError);
  // the runtime then takes these bytes instead of fetching them again.
  async function fetchProgram() {
    if (typeof WebAssembly !== 'object')
      throw Object.assign(new Error('This browser offers no WebAssembly, which Velloran needs.'),
                          { heading: 'Velloran cannot run here.' });
    const bytes = await fetchBytes('velloran.wasm', 'velloran.wasm');
    if (!WebAssembly.validate(bytes))
      throw new Error('velloran.wasm is damaged or cut short (' + bytes.length +
                      ' bytes that are not a whole WebAssembly module). ' +
                      'Reload the page; if this stays, the copy on the server is broken.');
    Module.wasmBinary = bytes;
  }

  // The script element's bytes are not seen as they arrive: its size
  // (from pack.json) counts once it has run.
  function fileDone() {
    download.done++;
    showProgress();
  }

  // ------------------------------------------------------------ the music
  // An audio element streams the music (the server answers Range requests),
  // so the show can start once the music can play at its first moment
  // rather than once the whole file is in. A music file that cannot be
  // loaded or decoded leaves the show silent, and the page says so.
  function openMusic(start) {
    if (musicPath === null || typeof HTMLAudioElement !== 'function') return Promise.resolve();
    music = document.createElement('audio');
    music.id = 'music';
    music.preload = 'auto';
    music.hidden = true;
    document.body.appendChild(music);
    const url = 'data/' + musicPath;
    const ready = new Promise((resolve) => {
      const done = () => resolve();
      music.addEventListener('canplay', done, { once: true });
      music.addEventListener('error', () => {
        const codes = { 2: 'the download failed', 3: 'it could not be decoded',
                        4: 'it could not be loaded or is not music this browser plays' };
        musicProblem = 'The music (' + url + ') did not load: ' +
          (codes[music.error && music.error.code] || 'unknown error') +
          '. The show plays without sound.';
        music.remove();
        music = null;
        done();
      }, { once: true });
    });
    music.src = url;
    if (start > 0) music.currentTime = start;
    return ready;
  }

  // ------------------------------------------------------------ keys
  // What the page's controls take themselves: a focused button its Space
  // and Enter, the focused scrubber its keys, Escape in full screen (the
  // browser leaves full screen with it). Every other key is the show's.
  const kScrubberKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown',
                                 'PageUp', 'PageDown', 'Home', 'End']);
  function takesKey(key) {
    if (key === 'Escape' && fullscreenElement()) {
      exitFullscreen();
      return true;
    }
    const a = document.activeElement;
    if (!a || a === document.body || a === canvas) return false;
    if (a === scrubber) return kScrubberKeys.has(key);
    if (a.tagName === 'BUTTON') return key === ' ' || key === 'Enter';
    return false;
  }

  // ------------------------------------------------------------ full screen
  const fullscreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;
  function exitFullscreen() {
    const exit = document.exitFullscreen || document.webkitExitFullscreen;
    if (exit) Promise.resolve(exit.call(document)).catch(() => {});
  }
  function toggleFullscreen() {
    if (fullscreenElement()) {
      exitFullscreen();
      return;
    }
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!request) return;
    Promise.resolve(request.call(root, { navigationUI: 'hide' })).then(() => {
      // A phone turns to landscape for the 4:3 picture, where it lets the
      // page ask.
      if (touchScreen() && screen.orientation && screen.orientation.lock)
        screen.orientation.lock('landscape').catch(() => {});
    }).catch(() => {});
  }
  const canFullscreen = document.fullscreenEnabled || document.webkitFullscreenEnabled;
  fullscreenButton.hidden = !canFullscreen;
  function fullscreenChanged() {
    const full = fullscreenElement() !== null;
    body.classList.toggle('fullscreen', full);
    fullscreenButton.setAttribute('aria-label', full ? 'Exit full screen' : 'Full screen');
    fullscreenButton.title = full ? 'Exit full screen' : 'Full screen (or double-click the picture)';
    if (!full && screen.orientation && screen.orientation.unlock) {
      try { screen.orientation.unlock(); } catch (e) { /* not locked */ }
    }
    if (!automatic) fitCanvas();
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);
  fullscreenButton.addEventListener('click', (e) => {
    toggleFullscreen();
    afterPointerClick(e);
  });

  // ------------------------------------------------------------ the bar
  // The show is followed at every animation frame; the bar's controls call
  // the functions the program exports.
  const touchScreen = () => lastPointer === 'touch' || (!window.matchMedia('(any-pointer: fine)').matches &&
                                                        window.matchMedia('(pointer: coarse)').matches);

  function buildScrubber() {
    const count = Module._velloran_windows();
    showEnd = Module._velloran_end();
    windows = [];
    scrubWindows.textContent = '';
    for (let i = 0; i < count; i++) {
      const start = Module._velloran_window_start(i);
      const stop = Module._velloran_window_start(i + 1);
      windows.push({ start: start, name: Module.UTF8ToString(Module._velloran_window_name(i)) });
      const part = document.createElement('div');
      part.style.width = (100 * (stop - start) / showEnd) + '%';
      scrubWindows.appendChild(part);
    }
    scrubber.setAttribute('aria-valuemax', String(Math.round(showEnd)));
  }

  function windowAt(t) {
    let i = 0;
    while (i + 1 < windows.length && windows[i + 1].start <= t) i++;
    return i;
  }

  function timeAt(clientX) {
    const r = scrubber.getBoundingClientRect();
    const f = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
    return f * showEnd;
  }

  function showTip(t) {
    const w = windowAt(t);
    scrubTip.textContent = clockText(t) + ' \u00b7 ' + (w + 1) + '. ' + windows[w].name;
    scrubTip.hidden = false;
    const width = scrubber.clientWidth;
    const half = scrubTip.offsetWidth / 2;
    const x = Math.min(width - half, Math.max(half, width * t / showEnd));
    scrubTip.style.left = x + 'px';
  }

  // How many of the drawable's rows at the bottom the bar covers, for the
  // program to lay its overlay and help out above it.
  function reportCovered() {
    if (!barShown) return;
    let rows = 0;
    if (!controls.hidden && !body.classList.contains('idle')) {
      const c = canvas.getBoundingClientRect(), b = controls.getBoundingClientRect();
      rows = Math.max(0, Math.ceil((c.bottom - b.top) * canvas.height / c.height));
    }
    if (rows !== coveredSent) {
      coveredSent = rows;
      Module._velloran_set_covered_rows(rows);
    }
  }

  // The bar comes up on any movement, tap or key and hides again after a
  // few seconds of play without any, the cursor with it; it stays while
  // paused, while the pointer is over it, during a drag and while the
  // keyboard's focus is in it. With a mouse, the cursor (and the bar) go
  // once it has been still for 2 s, as in the desktop player; after a tap
  // the bar stays a little longer, to be read and reached.
  const kHideAfter = 3000, kHideAfterStill = 2000;
  const hideDelay = () => (touchScreen() ? kHideAfter : kHideAfterStill);
  function barWanted() {
    return paused || drag !== null || pointerOverBar ||
           (controls.contains(document.activeElement) && document.activeElement.matches(':focus-visible'));
  }
  function wake() {
    if (!barShown) return;
    clearTimeout(hideTimer);
    if (body.classList.contains('idle')) {
      body.classList.remove('idle');
      reportCovered();
    }
    hideTimer = setTimeout(sleep, hideDelay());
  }
  function sleep() {
    if (!barShown) return;
    if (barWanted()) {
      hideTimer = setTimeout(sleep, hideDelay());
      return;
    }
    body.classList.add('idle');
    scrubTip.hidden = true;
    reportCovered();
  }
  const barHidden = () => body.classList.contains('idle');

  function setPaused(p) {
    if (Module._velloran_state() === 2) Module._velloran_set_paused(p ? 1 : 0);
  }
  function togglePause() {
    if (Module._velloran_state() === 2) setPaused(Module._velloran_paused() === 0);
  }

  // After a click by mouse or touch the keys go back to the show (a
  // button pressed from the keyboard keeps its focus).
  function afterPointerClick(e) {
    if (e && e.detail > 0) canvas.focus({ preventScroll: true });
  }

  function followShow() {
    if (!playing) return;
    requestAnimationFrame(followShow);
    if (Module._velloran_state() !== 2) return;
    if (!barShown) {
      // The show has begun (after the loading screen): the bar comes up.
      barShown = true;
      if (!windows.length) buildScrubber();
      controls.hidden = false;
      coveredSent = -1;
      reportCovered();
      wake();
    }
    if (pendingSeek !== null) {
      Module._velloran_seek_paused(pendingSeek);
      pendingSeek = null;
    }
    const t = Module._velloran_time();
    const p = Module._velloran_paused() !== 0;
    const share = Math.min(100, 100 * t / showEnd);
    scrubPlayed.style.width = share + '%';
    scrubHandle.style.left = share + '%';
    const valueText = clockText(t) + ' of ' + clockText(showEnd);
    if (valueText !== shownValueText) {
      shownValueText = valueText;
      scrubber.setAttribute('aria-valuenow', String(Math.floor(t + 1e-4)));
      scrubber.setAttribute('aria-valuetext', valueText);
      clock.textContent = clockText(t) + ' / ' + clockText(showEnd);
    }
    if (p !== paused) {
      paused = p;
      toggle.setAttribute('aria-label', p ? 'Play' : 'Pause');
      toggle.title = (p ? 'Play' : 'Pause') + ' (Space)';
      body.dataset.paused = p ? 'yes' : 'no';
      wake();
    }
    // While paused the address names the moment shown.
    if (p && location.hash !== new URL(linkTo(t)).hash) history.replaceState(null, '', linkTo(t));
  }

  toggle.addEventListener('click', (e) => {
    togglePause();
    afterPointerClick(e);
  });

  // A click on the picture pauses or plays; on a touch screen the first tap
  // brings the bar up and a tap while it is up pauses or plays. A click on
  // the overlay's timeline bar seeks there instead (the program's own).
  canvas.addEventListener('pointerdown', (e) => { lastPointer = e.pointerType || 'mouse'; });
  canvas.addEventListener('click', (e) => {
    if (!playing || Module._velloran_state() !== 2) return;
    const r = canvas.getBoundingClientRect();
    const x = Math.round((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.round((e.clientY - r.top) * canvas.height / r.height);
    const touch = (e.pointerType || lastPointer) === 'touch';
    const wasHidden = barHidden();
    wake();
    if (Module._velloran_picture_click(x, y)) return;
    if (touch && wasHidden) return;
    togglePause();
  });
  canvas.addEventListener('dblclick', () => {
    if (playing && lastPointer === 'mouse') toggleFullscreen();
  });

  // The scrubber: a press seeks there and holds the show while the pointer
  // or finger drags; letting go plays on if the show was playing.
  scrubber.addEventListener('pointerdown', (e) => {
    if (!playing || Module._velloran_state() !== 2 || e.button !== 0) return;
    lastPointer = e.pointerType || 'mouse';
    e.preventDefault();
    scrubber.setPointerCapture(e.pointerId);
    drag = { id: e.pointerId, resume: Module._velloran_paused() === 0, sought: timeAt(e.clientX) };
    scrubber.classList.add('dragging');
    const t = drag.sought;
    Module._velloran_seek_paused(t);
    showTip(t);
    wake();
  });
  scrubber.addEventListener('pointermove', (e) => {
    if (!playing) return;
    const t = timeAt(e.clientX);
    if (drag && e.pointerId === drag.id && t !== drag.sought) {
      pendingSeek = t;
      drag.sought = t;
    }
    if (drag || e.pointerType === 'mouse') showTip(t);
  });
  function endDrag(e) {
    if (!drag || e.pointerId !== drag.id) return;
    const resume = drag.resume;
    // Where the pointer let go, unless the show is there already.
    if (e.type === 'pointerup' && timeAt(e.clientX) !== drag.sought) pendingSeek = timeAt(e.clientX);
    drag = null;
    scrubber.classList.remove('dragging');
    if (pendingSeek !== null && Module._velloran_state() === 2) {
      Module._velloran_seek_paused(pendingSeek);
      pendingSeek = null;
    }
    if (resume) setPaused(false);
    if (e.pointerType !== 'mouse' || !pointerOverBar) scrubTip.hidden = true;
    afterPointerClick({ detail: 1 });
    wake();
  }
  scrubber.addEventListener('pointerup', endDrag);
  scrubber.addEventListener('pointercancel', endDrag);
  scrubber.addEventListener('pointerleave', (e) => {
    if (!drag && e.pointerType === 'mouse') scrubTip.hidden = true;
  });
  // The scrubber's keys, as a slider's: the arrows step as the show's
  // Left and Right do, Page Up and Down go to the previous and next window,
  // Home and End to the start and the end.
  scrubber.addEventListener('keydown', (e) => {
    if (!playing || Module._velloran_state() !== 2 || !kScrubberKeys.has(e.key)) return;
    const t = Module._velloran_time();
    const step = Module._velloran_seek_step(e.shiftKey ? 1 : 0);
    const to = {
      ArrowLeft: t - step, ArrowDown: t - step, ArrowRight: t + step, ArrowUp: t + step,
      Home: 0, End: showEnd,
    }[e.key];
    if (e.key === 'PageUp' || e.key === 'PageDown')
      Module._velloran_seek(Module._velloran_window_target(e.key === 'PageDown' ? 1 : 0));
    else
      Module._velloran_seek(to);
    e.preventDefault();
    wake();
  });

  controls.addEventListener('pointerenter', (e) => { if (e.pointerType === 'mouse') pointerOverBar = true; });
  controls.addEventListener('pointerleave', () => { pointerOverBar = false; });
  document.addEventListener('pointermove', (e) => {
    // A touch brings the bar up by its tap, not by its movement.
    if (e.pointerType === 'mouse') wake();
  });
  document.addEventListener('pointerdown', (e) => {
    if (e.target !== canvas) wake();
  });
  window.addEventListener('keydown', () => wake());
  controls.addEventListener('focusin', () => wake());

  function say(text) {
    toast.textContent = text;
    clearTimeout(say.timer);
    say.timer = setTimeout(() => { toast.textContent = ''; }, 1800);
  }

  copyLink.addEventListener('click', (e) => {
    if (Module._velloran_state() !== 2) return;
    const link = linkTo(Module._velloran_time());
    const done = () => say('Link copied');
    const fallback = () => {
      const field = document.createElement('textarea');
      field.value = link;
      field.setAttribute('aria-hidden', 'true');
      document.body.appendChild(field);
      field.select();
      const ok = document.execCommand && document.execCommand('copy');
      field.remove();
      if (ok) done(); else window.prompt('Copy this link:', link);
    };
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(link).then(done, fallback);
    else
      fallback();
    afterPointerClick(e);
  });

  // ------------------------------------------------------------ deactivation
  // The page hidden (another tab, the phone's home screen) or the window
  // losing the focus pauses the show, music and picture at once; a control
  // taking the focus is none of these. Space or Play plays on.
  function deactivated() {
    if (playing && Module._velloran_state() === 2 && Module._velloran_paused() === 0) setPaused(true);
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden) deactivated(); });
  window.addEventListener('blur', (e) => { if (e.target === window) deactivated(); });

  // ------------------------------------------------------------ start and end
  function programArguments(start) {
    const args = [];
    if (frameTimes !== null) args.push('--frames', frameTimes);
    if (bench) args.push('--bench');
    if (fps !== null) args.push('--fps', fps);
    if (start > 0) args.push('--start', String(start));
    return args;
  }

  function runProgram(start) {
    try {
      Module.callMain(programArguments(start));
    } catch (e) {
      if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) fail('The program stopped: ' + e);
    }
  }

  function showBar() {
    if (failed) return;
    playing = true;
    paused = null;
    setState('playing');
    again.hidden = true;
    requestAnimationFrame(followShow);
  }

  function showEnded() {
    if (failed) return;
    playing = false;
    barShown = false;
    clearTimeout(hideTimer);
    body.classList.remove('idle');
    controls.hidden = true;
    scrubTip.hidden = true;
    drag = null;
    setState('ended');
    status.textContent = 'The end.';
    note.hidden = true;
    play.hidden = true;
    again.hidden = false;
    again.focus();
    dropLink();
  }

  again.addEventListener('click', () => {
    if (failed) return;
    showBar();
    Module._velloran_restart();
    canvas.focus({ preventScroll: true });
  });

  async function prepare() {
    progress.hidden = false;
    showProgress();
    const [contents] = await Promise.all([
      fetchList().then(fetchPack),
      fetchProgram()
        .then(fileDone)
        .then(() => loadScript('velloran.js'))
        .then(() => {
          download.scriptLoaded = true;
          fileDone();
          return runtimeReady;
        })]);
    if (!failed) progress.hidden = true;
    install(contents);
    if (automatic) {
      setState('frames');
      runProgram(0);
      return;
    }
    const end = Module._velloran_end();
    const link = readLink(end);
    if (link.problem) {
      note.textContent = link.problem;
      note.hidden = false;
      dropLink();
    }
    const start = link.time || 0;
    status.textContent = start > 0 ? 'Preparing the show at ' + clockText(start) + '\u2026'
                                   : 'Loading the music\u2026';
    // A link's show is prepared now, without the loading screen, and waits
    // at its moment for Play.
    if (start > 0) runProgram(start);
    await Promise.all([openMusic(start), start > 0 ? waitForState(1) : null]);
    if (failed) return;
    if (musicProblem) {
      note.textContent = (link.problem ? link.problem + ' ' : '') + musicProblem;
      note.hidden = false;
      console.warn('velloran: ' + musicProblem);
    }
    play.textContent = start > 0 ? 'Play from ' + clockText(start) : 'Play';
    status.textContent = start > 0
      ? 'Ready to play from ' + clockText(start) + '.'
      : 'Ready. The show takes ' + spokenLength(end) + (music ? ', with sound.' : '.');
    play.disabled = false;
    play.focus();
    window.velloranReadyAt = performance.now();
    play.addEventListener('click', () => {
      play.disabled = true;
      window.velloranPlayAt = performance.now();
      showBar();
      if (start > 0) {
        Module._velloran_play();
      } else {
        runProgram(0);
      }
      canvas.focus({ preventScroll: true });
    }, { once: true });
  }

  function waitForState(state) {
    return new Promise((resolve) => {
      (function poll() {
        if (failed || Module._velloran_state() >= state) resolve();
        else requestAnimationFrame(poll);
      })();
    });
  }

  setState('loading');
  prepare().catch((e) => fail(e.message || String(e), e.heading));
})();
