// The page around the demo: checks for WebGL2, fetches the program and the
// data pack into the program's file system (the music streams from the
// server through an audio element instead), starts the program on the Play
// button (sound needs a gesture), sizes the canvas, offers full screen, the
// control bar and the keys, and shows progress, failures and the end.
// "Play your own folder" plays a data folder of the user's instead, read in
// the browser and checked by the program as --check-data checks it.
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
  const stage = $('stage');
  let canvas = $('canvas');     // a fresh one for each run after the first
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
  const chooseFolder = $('choose-folder');
  const folderInput = $('folder-input');
  const folderBox = $('folder');
  const folderVerdict = $('folder-verdict');
  const folderDetails = $('folder-details');
  const folderRows = $('folder-table').tBodies[0];
  const dropTarget = $('drop-target');

  let failed = false;
  // What Play plays: the pack of the site, or a chosen folder, {name,
  // root, tree, musicPath, musicFile, live}. The run the program has
  // going, and what it plays.
  const sitePack = { kind: 'pack' };
  let source = sitePack;
  let run = null;           // {source, start, prepared} while the program has a run
  let packReady = false;    // the site's pack is in the program's file system
  let packMusicPath = null; // its music file (streamed, not fetched)
  let linkStart = 0;        // the link's moment, 0 for none
  let linkProblem = null;
  let checking = false;     // a chosen folder is being read and checked
  // The music file of what plays (the path the program asks for), its
  // audio element, and why it did not load.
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
    chooseFolder.disabled = true;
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
      // The site's music streams from the server; a chosen folder's is a
      // file of the program's, which it checks itself.
      streamsMusic: (path) => source === sitePack && musicPath !== null &&
                              path.toLowerCase() === musicPath.toLowerCase(),
      music: (path) => (automatic ? null : source === sitePack ? music : folderMusic()),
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
    // A folder of the user's is what plays: the site's pack comes down
    // unseen, for later.
    if (source !== sitePack || checking) {
      progress.hidden = true;
      return;
    }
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
    if (music) packMusicPath = music.path;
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
  // rather than once the whole file is in; a chosen folder's music plays
  // from the file itself. A music file that cannot be loaded or decoded
  // leaves the show silent, and the page says so.
  let musicFor = null;      // what the element plays: a source
  let musicUrl = null;      // a chosen folder's music, as an object URL
  let musicBytes = null;    // ... of these bytes
  function closeMusic() {
    if (music) {
      music.pause();
      music.removeAttribute('src');
      music.load();         // ends the element's download
      music.remove();
    }
    if (musicUrl) URL.revokeObjectURL(musicUrl);
    music = musicUrl = musicBytes = musicFor = musicPath = musicProblem = null;
  }
  function musicElement() {
    const element = document.createElement('audio');
    element.id = 'music';
    element.preload = 'auto';
    element.hidden = true;
    document.body.appendChild(element);
    return element;
  }
  // A chosen folder's music plays from the bytes read of it, which stay
  // when the file changes; the program asks for it (velloranPage.music)
  // once its check of those bytes passed, and so for new bytes after a
  // change. -> the element, or null when none was read.
  function folderMusic() {
    const entry = source !== sitePack ? source.musicEntry : null;
    if (!entry || !entry.bytes) return null;
    if (entry.bytes === musicBytes && music) return music;
    if (!music) music = musicElement();
    if (musicUrl) URL.revokeObjectURL(musicUrl);
    musicBytes = entry.bytes;
    musicUrl = URL.createObjectURL(new Blob([musicBytes], { type: 'audio/mpeg' }));
    music.src = musicUrl;
    return music;
  }
  function openMusic(start) {
    if (musicFor === source) {
      if (music && start > 0) music.currentTime = start;
      return Promise.resolve();
    }
    closeMusic();
    musicFor = source;
    const folder = source !== sitePack;
    if (folder && source.musicProblem) musicProblem = 'The show plays without sound: ' + source.musicProblem + '.';
    if (typeof HTMLAudioElement !== 'function') return Promise.resolve();
    if (folder && source.musicProblem) return Promise.resolve();
    musicPath = folder ? source.musicPath : packMusicPath;
    if (musicPath === null) return Promise.resolve();
    const element = music = folder ? folderMusic() : musicElement();
    const url = folder ? musicUrl : 'data/' + musicPath;
    const shown = folder ? musicPath : url;
    const ready = new Promise((resolve) => {
      const done = () => resolve();
      element.addEventListener('canplay', done, { once: true });
      element.addEventListener('error', () => {
        if (element !== music) return done();
        const codes = { 2: 'the download failed', 3: 'it could not be decoded',
                        4: 'it could not be loaded or is not music this browser plays' };
        musicProblem = 'The music (' + shown + ') did not load: ' +
          (codes[element.error && element.error.code] || 'unknown error') +
          '. The show plays without sound.';
        element.remove();
        music = null;
        done();
      }, { once: true });
    });
    if (!folder) music.src = url;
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
  // (On the stage that holds it: each run after the first draws on a
  // canvas of its own.)
  stage.addEventListener('pointerdown', (e) => {
    if (e.target === canvas) lastPointer = e.pointerType || 'mouse';
  });
  stage.addEventListener('click', (e) => {
    if (e.target !== canvas || !playing || Module._velloran_state() !== 2) return;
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
  stage.addEventListener('dblclick', (e) => {
    if (e.target === canvas && playing && lastPointer === 'mouse') toggleFullscreen();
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
    if (source !== sitePack) args.push('--data', source.root);
    return args;
  }

  function runProgram(start) {
    try {
      Module.callMain(programArguments(start));
    } catch (e) {
      if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) fail('The program stopped: ' + e);
    }
  }

  // Where the program finds what a run plays: the site's pack in the root
  // of its file system, a chosen folder under the folder's mount point.
  const baseOf = (what) => (what === sitePack ? '/' : Module.CHOSENFS.mountPoint);

  // A run of what Play plays, at `start` (a link's moment: prepared now and
  // waiting for Play; 0: the show with its loading screen). A run before it
  // ends first, and the new one draws on a fresh canvas: nothing of the
  // last one's drawing state is left.
  let canvasUsed = false;
  function startRun(start) {
    stopRun();
    if (canvasUsed) {
      const old = canvas;
      canvas = old.cloneNode(false);
      old.replaceWith(canvas);
      Module.canvas = canvas;
      const gl = old.getContext('webgl2');
      const lose = gl && gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      fitCanvas();
    }
    canvasUsed = true;
    Module.FS.chdir(baseOf(source));
    run = { source: source, start: start };
    runProgram(start);
  }
  function stopRun() {
    if (!run) return;
    Module._velloran_stop();
    run = null;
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
    linkStart = 0;
  }

  again.addEventListener('click', () => {
    if (failed) return;
    showBar();
    Module._velloran_restart();
    canvas.focus({ preventScroll: true });
  });

  // The program and the site's pack come down together; the program alone
  // is enough to check and play a folder of the user's.
  async function prepare() {
    progress.hidden = false;
    showProgress();
    const program = fetchProgram()
      .then(fileDone)
      .then(() => loadScript('velloran.js'))
      .then(() => {
        download.scriptLoaded = true;
        fileDone();
        return runtimeReady;
      });
    const [contents] = await Promise.all([
      fetchList().then(fetchPack),
      program.then(() => { if (!automatic && !failed) programReady(); })]);
    if (!failed) progress.hidden = true;
    install(contents);
    packReady = true;
    if (automatic) {
      setState('frames');
      Module.FS.chdir(baseOf(sitePack));
      runProgram(0);
      return;
    }
    if (source === sitePack && !checking) await offerPlay();
  }

  // The link's moment, once the program can tell the show's length; the
  // folders.
  function programReady() {
    const link = readLink(Module._velloran_end());
    if (link.problem) {
      linkProblem = link.problem;
      note.textContent = link.problem;
      note.hidden = false;
      dropLink();
    }
    linkStart = link.time || 0;
    offerFolders();
  }

  // Makes what Play plays ready and offers Play: a link's show prepared at
  // its moment (without the loading screen), the music opened. A run of
  // something else ends.
  let offering = 0;
  async function offerPlay() {
    const ticket = ++offering;
    const what = source;
    const start = linkStart;
    play.disabled = true;
    if (what === sitePack && !packReady) return;  // prepare() offers it
    status.textContent = start > 0 ? 'Preparing the show at ' + clockText(start) + '\u2026'
                                   : 'Loading the music\u2026';
    if (start > 0) {
      if (!(run && run.source === what && run.start === start && Module._velloran_state() === 1))
        startRun(start);
    } else {
      stopRun();
    }
    await Promise.all([openMusic(start), start > 0 ? waitForState(1) : null]);
    if (failed || ticket !== offering) return;
    const notes = [linkProblem, musicProblem].filter((n) => n);
    note.textContent = notes.join(' ');
    note.hidden = notes.length === 0;
    if (musicProblem) console.warn('velloran: ' + musicProblem);
    const end = Module._velloran_end();
    const yours = what === sitePack ? '' : ' your folder';
    play.textContent = start > 0 ? 'Play' + yours + ' from ' + clockText(start) : 'Play' + yours;
    status.textContent = start > 0
      ? 'Ready to play' + yours + ' from ' + clockText(start) + '.'
      : (what === sitePack ? 'Ready. The show takes ' : 'Ready to play your folder. It takes ') +
        spokenLength(end) + (music ? ', with sound.' : '.');
    play.hidden = false;
    again.hidden = true;
    play.disabled = false;
    play.focus();
    window.velloranReadyAt = performance.now();
  }

  play.addEventListener('click', () => {
    if (play.disabled || failed) return;
    play.disabled = true;
    window.velloranPlayAt = performance.now();
    showBar();
    if (run && run.source === source && Module._velloran_state() === 1) {
      Module._velloran_play();
    } else {
      startRun(0);
    }
    canvas.focus({ preventScroll: true });
  });

  // ------------------------------------------------------------ your own folder
  // A data folder of the user's, chosen with the browser's folder picker
  // (the File System Access API where the browser has it, else a file
  // input that takes a folder) or dropped onto the page. Its files are
  // read here, into the program's file system, and never leave the
  // machine; the address never names them. The program finds the pack in
  // it (the folder itself, or the folder that holds it, names in any case)
  // and checks it as --check-data does; the page shows that check. A folder
  // that can play is what Play plays; one that cannot leaves the site's
  // show in place.
  //
  // A listing is a tree of entries (see platform/web/library_chosen_folder.js):
  // folders {name, entries, lister, listed} (lister(): their entries as they
  // are now, where the browser lists a folder only when asked) and files
  // {name, size, lastModified, get} (get(): the File as it is now).
  const kParallelReads = 6;
  let choices = 0;          // folders chosen so far; the last one counts

  function folderEntry(name, lister) {
    return { name: name, entries: [], lister: lister || null, listed: !lister };
  }
  function fileEntry(name, get, size, lastModified) {
    return { name: name, size: size || 0, lastModified: lastModified || 0, get: get, bytes: null,
             fault: null, file: null };
  }

  // A file input's list (webkitRelativePath: "folder/pr0n/name"): the
  // chosen folder, its files and those of its folders (a pack's files lie
  // no deeper).
  function treeFromFiles(files) {
    let top = null;
    for (const f of files) {
      const parts = (f.webkitRelativePath || f.name).split('/');
      if (parts.length < 2 || parts.length > 3) continue;
      if (!top) top = folderEntry(parts[0]);
      let dir = top;
      if (parts.length === 3) {
        let sub = dir.entries.find((e) => e.entries && e.name === parts[1]);
        if (!sub) dir.entries.push(sub = folderEntry(parts[1]));
        dir = sub;
      }
      dir.entries.push(fileEntry(parts[parts.length - 1], () => Promise.resolve(f), f.size, f.lastModified));
    }
    return top;
  }

  // A folder of the File System Access API, listed a level at a time.
  function treeFromHandle(handle) {
    const list = async () => {
      const entries = [];
      for await (const h of handle.values()) {
        if (h.kind === 'directory') entries.push(treeFromHandle(h));
        else entries.push(fileEntry(h.name, () => h.getFile()));
      }
      return entries;
    };
    return folderEntry(handle.name, list);
  }

  // A dropped folder where the browser offers no handles (file system
  // entries: a reader gives the entries in batches).
  function treeFromEntry(entry) {
    const list = () => new Promise((resolve, reject) => {
      const reader = entry.createReader();
      const entries = [];
      const more = () => reader.readEntries((batch) => {
        if (!batch.length) return resolve(entries);
        for (const e of batch) {
          if (e.isDirectory) entries.push(treeFromEntry(e));
          else if (e.isFile) entries.push(fileEntry(e.name, () => new Promise((ok, no) => e.file(ok, no))));
        }
        more();
      }, reject);
      more();
    });
    return folderEntry(entry.name, list);
  }

  async function listed(dir) {
    if (!dir.listed) {
      dir.entries = await dir.lister();
      dir.listed = true;
    }
    return dir;
  }
  // A folder listed again: entries still there keep what was read of them.
  async function listedAgain(dir) {
    if (!dir.lister) return false;
    const now = await dir.lister();
    const before = new Map(dir.entries.map((e) => [e.name, e]));
    let changed = now.length !== dir.entries.length;
    dir.entries = now.map((e) => {
      const old = before.get(e.name);
      if (old && !old.entries === !e.entries) {
        if (!old.entries) old.get = e.get;
        else old.lister = e.lister;
        return old;
      }
      changed = true;
      return e;
    });
    return changed;
  }

  // The entry at `path` (as the program names it, from the chosen folder's
  // name on), or null.
  function entryAt(tree, path) {
    const parts = path.split('/');
    if (parts[0] !== tree.name) return null;
    let e = tree;
    for (const part of parts.slice(1)) {
      if (!e.entries) return null;
      e = e.entries.find((c) => c.name === part);
      if (!e) return null;
    }
    return e;
  }

  // The program's answers about a chosen folder (app/web/chosen_folder.cpp).
  function askProgram(name, ...args) {
    const answer = Module.ccall(name, 'number', args.map(() => 'string'), args);
    try {
      return JSON.parse(Module.UTF8ToString(answer));
    } finally {
      Module._velloran_free(answer);
    }
  }

  // Reads each file the pack needs (no more than the program reads of
  // such a file: a larger one is refused unread). A file the browser will
  // not read is one the program may not open.
  async function readPackFiles(tree, files, shown) {
    let next = 0, done = 0;
    async function worker() {
      while (next < files.length) {
        const f = files[next++];
        const entry = entryAt(tree, f.path);
        if (entry && !entry.entries) await readEntry(entry, f.limit);
        shown(++done, files.length);
      }
    }
    await Promise.all(Array.from({ length: kParallelReads }, worker));
  }
  async function readEntry(entry, limit) {
    entry.bytes = null;
    entry.fault = null;
    try {
      const file = await entry.get();
      entry.file = file;
      entry.size = file.size;
      entry.lastModified = file.lastModified;
      if (file.size > limit) return;
      entry.bytes = new Uint8Array(await file.arrayBuffer());
      entry.size = entry.bytes.length;
    } catch (e) {
      entry.fault = e.name || 'unreadable';
    }
  }

  function showFolder(text, check) {
    folderBox.hidden = false;
    folderVerdict.textContent = text;
    folderRows.textContent = '';
    folderDetails.hidden = !check;
    if (!check) return;
    for (const r of check.rows) {
      const row = folderRows.insertRow();
      if (r.message) row.className = r.music ? 'warn' : 'fault';
      const cells = [r.name, r.found, r.type, r.size, r.decoded || '-', r.message || 'OK'];
      cells.forEach((text, i) => {
        const cell = i === 0 ? document.createElement('th') : row.insertCell();
        if (i === 0) {
          cell.scope = 'row';
          row.appendChild(cell);
        }
        cell.textContent = text;
      });
    }
    folderDetails.open = !check.playable || !check.music;
  }

  // A chosen folder, from its listing to its check; then what Play plays.
  async function useFolder(tree, live) {
    if (failed || automatic) return;
    const ticket = ++choices;
    checking = true;
    play.disabled = true;
    const stale = () => failed || ticket !== choices;
    try {
      if (!tree) {
        showFolder('The chosen folder is empty: nothing to play there.', null);
        return backToSitePack();
      }
      const name = tree.name;
      const quoted = '\u201c' + name + '\u201d';
      showFolder('Reading ' + quoted + '\u2026', null);
      await listed(tree);
      if (stale()) return;
      Module.CHOSENFS.mountFolder(tree);
      const where = askProgram('velloran_folder_root', name);
      if (where.problem) {
        showFolder(quoted + ': ' + where.problem + '.', null);
        return backToSitePack();
      }
      const pack = entryAt(tree, where.pack);
      if (pack && !pack.listed) {
        await listed(pack);
        if (stale()) return;
        Module.CHOSENFS.mountFolder(tree);
      }
      const files = askProgram('velloran_folder_files', where.root);
      await readPackFiles(tree, files, (done, all) => {
        if (!stale()) folderVerdict.textContent = 'Reading ' + quoted + ': ' + done + ' of ' + all + ' files\u2026';
      });
      if (stale()) return;
      // What went away meanwhile is gone from the listing too.
      Module.CHOSENFS.mountFolder(tree);
      folderVerdict.textContent = 'Checking ' + quoted + '\u2026';
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      if (stale()) return;
      const check = askProgram('velloran_check_folder', where.root);
      if (stale()) return;
      window.velloranCheckedAt = performance.now();
      if (!check.playable) {
        showFolder(quoted + ': ' + check.verdict + '. The site\u2019s own show is still there: Play plays it.', check);
        return backToSitePack();
      }
      showFolder(quoted + ': ' + check.verdict + '.', check);
      const musicRow = check.rows.find((r) => r.music);
      // What was read of each file, to tell a change from it later.
      const seen = new Map();
      for (const f of files) {
        const e = entryAt(tree, f.path);
        if (e && !e.entries) seen.set(f.path, e.fault ? 'unreadable' : e.size + ':' + e.lastModified);
      }
      source = {
        kind: 'folder', name: name, root: where.root, tree: tree, live: live,
        pack: where.pack, seen: seen,
        musicPath: musicRow ? musicRow.path : null,
        musicEntry: musicRow ? entryAt(tree, musicRow.path) : null,
        musicProblem: musicRow && musicRow.message ? musicRow.message : null,
      };
      await offerPlay();
    } catch (e) {
      if (stale()) return;
      showFolder('The folder could not be read: ' + (e.message || e) + '.', null);
      return backToSitePack();
    } finally {
      if (ticket === choices) checking = false;
    }
  }

  function backToSitePack() {
    source = sitePack;
    checking = false;
    if (packReady) return offerPlay();
    progress.hidden = false;
    showProgress();
  }

  function offerFolders() {
    chooseFolder.disabled = false;
  }

  chooseFolder.addEventListener('click', () => {
    if (chooseFolder.disabled) return;
    if (typeof window.showDirectoryPicker === 'function') {
      window.showDirectoryPicker({ id: 'velloran-data', mode: 'read' }).then(
        (handle) => useFolder(treeFromHandle(handle), true),
        (e) => { if (e.name !== 'AbortError') folderInput.click(); });
    } else {
      folderInput.click();
    }
  });
  folderInput.addEventListener('change', () => {
    const tree = treeFromFiles(folderInput.files);
    folderInput.value = '';  // the same folder chosen again is a new choice
    useFolder(tree, false);
  });

  // A folder dragged over the page: the whole page takes it. Anything
  // dropped is kept from the browser (which would open a file in place of
  // the page); while the show plays, a drop does nothing.
  const draggingFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
  const takesDrops = () => !chooseFolder.disabled && body.dataset.state !== 'playing';
  let dragDepth = 0;
  document.addEventListener('dragenter', (e) => {
    if (!draggingFiles(e)) return;
    e.preventDefault();
    dragDepth++;
    if (takesDrops()) dropTarget.hidden = false;
  });
  document.addEventListener('dragleave', () => {
    if (dragDepth > 0 && --dragDepth === 0) dropTarget.hidden = true;
  });
  document.addEventListener('dragover', (e) => {
    if (!draggingFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = takesDrops() ? 'copy' : 'none';
  });
  document.addEventListener('drop', async (e) => {
    if (!draggingFiles(e)) return;
    e.preventDefault();
    dragDepth = 0;
    dropTarget.hidden = true;
    if (!takesDrops()) return;
    const item = Array.from(e.dataTransfer.items).find((i) => i.kind === 'file');
    if (!item) return;
    // Both are taken from the item before anything waits: the drop's data
    // is gone once the event is over.
    const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    let h = null;
    try {
      h = handle ? await handle : null;
    } catch (err) {
      h = null;
    }
    if (h && h.kind === 'directory') return useFolder(treeFromHandle(h), true);
    if (!h && entry && entry.isDirectory) return useFolder(treeFromEntry(entry), false);
    showFolder('That is a file: drop the data folder itself (the one that holds the pack, or the pack\u2019s folder).', null);
  });

  // ------------------------------------------------------------ a folder's changes
  // A folder read through handles (the File System Access API, or a folder
  // dropped where the browser hands over its entries) is read again when
  // the page gets the focus back (after an edit in another program) and on
  // R: the pack's files that came, went or changed (size or time) go to the
  // program, which checks each as --check-data does and puts a good one in
  // the show where it is, the show held or going on at the same moment; a
  // bad one leaves the show as it was, and the overlay names it. A folder
  // chosen through the file input cannot be read again: the browser gave
  // the page its files as they were then.
  let rereading = null;
  async function readAgain(asked) {
    const what = run ? run.source : null;
    if (!what || what === sitePack || failed) return;
    if (!what.live) {
      if (asked) say('This browser shows a folder chosen this way as it was: choose it again to see changes');
      return;
    }
    if (rereading) return;
    rereading = (async () => {
      const pack = entryAt(what.tree, what.pack);
      let listing = await listedAgain(what.tree);
      if (pack && pack !== what.tree) listing = (await listedAgain(pack)) || listing;
      if (run === null || run.source !== what) return;
      if (listing) Module.CHOSENFS.mountFolder(what.tree);
      const files = askProgram('velloran_folder_files', what.root);
      const changed = [];
      await Promise.all(files.map(async (f) => {
        const entry = entryAt(what.tree, f.path);
        const before = what.seen.get(f.path);
        if (!entry || entry.entries) {
          if (before !== undefined) changed.push(f.path);
          what.seen.delete(f.path);
          return;
        }
        let now;
        try {
          const file = await entry.get();
          now = file.size + ':' + file.lastModified;
        } catch (e) {
          now = 'unreadable';
        }
        if (now === before) return;
        await readEntry(entry, f.limit);
        what.seen.set(f.path, now);
        changed.push(f.path);
      }));
      // The show as it stands (not while it loads, nor once it has gone).
      const state = Module._velloran_state();
      if (!changed.length || run === null || run.source !== what || state < 1 || state > 2) return;
      if (listing) Module.CHOSENFS.mountFolder(what.tree);
      Module.ccall('velloran_reload_data', null, ['string'], [JSON.stringify(changed)]);
    })();
    try {
      await rereading;
    } finally {
      rereading = null;
    }
  }
  window.addEventListener('focus', () => readAgain(false));
  window.addEventListener('keydown', (e) => {
    if ((e.key === 'r' || e.key === 'R') && !e.ctrlKey && !e.altKey && !e.metaKey && playing) readAgain(true);
  });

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
