// The page around the demo: checks for WebGL2, fetches the data pack into
// the program's file system, starts the program on the play button (sound
// needs a gesture), sizes the canvas, offers full screen, and shows
// progress, failures and the end.
//
// Address options:
//   ?frame=T[,T2...]  frame mode: no button, no sound; the frames at those
//                     demo times are read back (window.velloranFrames) and
//                     the last one stays on the canvas
//   &fps=N            frame rate of frame mode and bench (default 60)
//   ?bench            whole-show timing per timeline window
//                     (window.velloranReport)
//   #t=T              play from demo time T once Play is pressed; the first
//                     frame is handed over as in frame mode. The address
//                     follows the show while it is paused, and "Copy link
//                     to this moment" copies such an address.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const frameTimes = params.get('frame');
  const bench = params.has('bench');
  const fps = params.get('fps');
  const automatic = frameTimes !== null || bench;
  const kShowEnd = 287;
  // A deep link: #t=seconds, from 0 to the end of the show.
  const linkMatch = /^#t=(\d+(?:\.\d*)?)$/.exec(location.hash);
  const linkTime = linkMatch && Number(linkMatch[1]) < kShowEnd ? Number(linkMatch[1]) : null;

  const body = document.body;
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const message = document.getElementById('message');
  const play = document.getElementById('play');
  const progress = document.getElementById('progress');
  const progressBar = document.getElementById('progress-bar');
  const fullscreen = document.getElementById('fullscreen');
  const controls = document.getElementById('controls');
  const toggle = document.getElementById('toggle');
  const scrubber = document.getElementById('scrubber');
  const scrubPlayed = document.getElementById('scrub-played');
  const scrubWindows = document.getElementById('scrub-windows');
  const clock = document.getElementById('clock');
  const copyLink = document.getElementById('copy-link');

  let failed = false;
  let audioContext = null;
  const musicFiles = new Map();   // path in the pack -> bytes
  const decodedMusic = new Map(); // path -> Promise of an AudioBuffer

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
    message.hidden = false;
    progress.hidden = true;
    play.disabled = true;
    controls.hidden = true;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    console.error('velloran: ' + text);
  }

  // ------------------------------------------------------------ canvas size
  // The drawing buffer follows the canvas's size on screen in device pixels;
  // the program letterboxes its 640 x 480 picture into it.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }
  if (automatic) {
    // Frame mode and bench: a fixed 640 x 480 canvas, picture at 1:1.
    canvas.style.width = '640px';
    canvas.style.height = '480px';
    canvas.width = 640;
    canvas.height = 480;
  } else {
    fitCanvas();
    window.addEventListener('resize', fitCanvas);
  }

  // ------------------------------------------------------------ full screen
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  fullscreen.addEventListener('click', () => { toggleFullscreen(); canvas.focus(); });
  canvas.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => { if (!automatic) fitCanvas(); });

  // ------------------------------------------------------------ WebGL2
  if (!document.createElement('canvas').getContext('webgl2')) {
    fail('This browser offers no WebGL2, which Velloran needs for its pictures.\n' +
         'Use a current Chrome, Chromium, Edge, Firefox or Safari (15 or later) ' +
         'with hardware acceleration (or WebGL) enabled.', 'Velloran cannot run here.');
    return;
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
      ended: (code) => {
        if (failed) return;
        setState('ended');
        status.textContent = 'The end. Reload the page to watch again.';
        play.hidden = true;
        controls.hidden = true;
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        if (automatic && window.velloranReport === null && frameTimes !== null)
          fail('The show ended before demo time ' + frameTimes.split(',').pop() + ' s.');
      },
      audioContext: () => audioContext,
      decodedMusic: (path) => decodedMusic.get(path) || null,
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
  // so far.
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

  // The file list, with the sizes of the pack's files and the program's.
  async function fetchList() {
    const listBytes = await fetchBytes('data/pack.json', null);
    let list;
    try {
      list = JSON.parse(new TextDecoder().decode(listBytes));
    } catch (e) {
      throw new Error('data/pack.json is not a valid file list: ' + e.message);
    }
    const files = list.files || [];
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
      if (/\.mp3$/i.test(path)) musicFiles.set(path, data);
    }
    FS.chdir('/');
  }

  // The music is decoded while the loading sequence runs.
  function decodeMusic() {
    for (const [path, data] of musicFiles) {
      const copy = data.slice().buffer;
      decodedMusic.set(path, audioContext.decodeAudioData(copy).catch(() => null));
    }
  }

  function programArguments() {
    const args = [];
    if (frameTimes !== null) args.push('--frames', frameTimes);
    if (bench) args.push('--bench');
    if (fps !== null) args.push('--fps', fps);
    if (!automatic && linkTime !== null) args.push('--start', String(linkTime));
    return args;
  }

  // ------------------------------------------------------------ controls
  // The control bar drives the show through the functions the program
  // exports; it follows the show at every animation frame.
  function clockText(t) {
    const m = Math.floor(t / 60);
    const s = (t - 60 * m).toFixed(1).padStart(4, '0');
    return m + ':' + s;
  }

  // An address that starts the show at the frame shown at demo time t: the
  // time cut to hundredths, so that the first frame reaching it is that one.
  function linkTo(t) {
    const cut = (Math.floor(t * 100) / 100).toFixed(2);
    return location.origin + location.pathname + location.search + '#t=' + cut;
  }

  function buildScrubber() {
    const count = Module._velloran_windows();
    const end = Module._velloran_end();
    scrubWindows.textContent = '';
    for (let i = 0; i < count; i++) {
      const start = Module._velloran_window_start(i);
      const stop = Module._velloran_window_start(i + 1);
      const part = document.createElement('div');
      part.style.width = (100 * (stop - start) / end) + '%';
      part.title = (i + 1) + '. ' + Module.UTF8ToString(Module._velloran_window_name(i)) +
        ' (' + clockText(start) + ')';
      scrubWindows.appendChild(part);
    }
  }

  let shownPaused = null;
  function followShow() {
    if (failed || body.dataset.state !== 'playing') return;
    requestAnimationFrame(followShow);
    if (!Module._velloran_showing()) return;
    const t = Module._velloran_time();
    const paused = Module._velloran_paused() !== 0;
    const end = Module._velloran_end();
    scrubPlayed.style.width = Math.min(100, 100 * t / end) + '%';
    scrubber.setAttribute('aria-valuenow', t.toFixed(1));
    clock.textContent = clockText(t) + ' / ' + clockText(end);
    if (paused !== shownPaused) {
      toggle.textContent = paused ? 'Play' : 'Pause';
      toggle.title = (paused ? 'Play' : 'Pause') + ' (Space)';
      body.dataset.paused = paused ? 'yes' : 'no';
    }
    // While paused the address names the moment shown.
    if (paused && (paused !== shownPaused || location.hash !== new URL(linkTo(t)).hash))
      history.replaceState(null, '', linkTo(t));
    shownPaused = paused;
  }

  toggle.addEventListener('click', () => {
    if (Module._velloran_showing()) Module._velloran_set_paused(Module._velloran_paused() ? 0 : 1);
    canvas.focus();
  });
  scrubber.addEventListener('mousedown', (e) => {
    if (!Module._velloran_showing()) return;
    const r = scrubber.getBoundingClientRect();
    const f = Math.min(1, Math.max(0, (e.clientX - r.left) / r.width));
    Module._velloran_seek(f * Module._velloran_end());
    e.preventDefault();
    canvas.focus();
  });
  copyLink.addEventListener('click', () => {
    if (!Module._velloran_showing()) return;
    const link = linkTo(Module._velloran_time());
    copyLink.dataset.link = link;
    const done = () => {
      copyLink.textContent = 'Link copied';
      setTimeout(() => { copyLink.textContent = 'Copy link to this moment'; }, 1500);
    };
    const fallback = () => {
      const field = document.createElement('textarea');
      field.value = link;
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
    canvas.focus();
  });

  function start() {
    if (failed) return;
    setState(automatic ? 'frames' : 'playing');
    canvas.focus();
    try {
      Module.callMain(programArguments());
    } catch (e) {
      if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) fail('The program stopped: ' + e);
    }
    if (!automatic && !failed) {
      buildScrubber();
      controls.hidden = false;
      requestAnimationFrame(followShow);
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

  progress.hidden = false;
  showProgress();
  const ready = Promise.all([fetchList().then(fetchPack),
                             fetchProgram()
                               .then(fileDone)
                               .then(() => loadScript('velloran.js'))
                               .then(() => {
                                 download.scriptLoaded = true;
                                 fileDone();
                                 return runtimeReady;
                               })])
    .then(([contents]) => {
      if (!failed) progress.hidden = true;
      install(contents);
    });

  ready.then(() => {
    if (automatic) {
      start();
      return;
    }
    status.textContent = 'Ready. The show takes 4 minutes 47 seconds, with sound.';
    play.disabled = false;
    play.focus();
  }).catch((e) => fail(e.message || String(e), e.heading));

  play.addEventListener('click', () => {
    // The audio context is made inside the gesture, so that it may play.
    const Context = window.AudioContext || window.webkitAudioContext;
    if (Context) {
      audioContext = new Context({ sampleRate: 44100 });
      audioContext.resume().catch(() => {});
      decodeMusic();
    }
    play.disabled = true;
    window.velloranPlayAt = performance.now();
    start();
  });
  setState('loading');
})();
