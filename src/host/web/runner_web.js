// The page's side of the browser build, linked into the module with --js-library.
mergeInto(LibraryManager.library, {
  $runnerWeb__deps: ['$IDBFS'],
  $runnerWeb: {
    audio: null,
    // Every sound goes through this gain: 0 while the sound setting is off.
    master: null,
    soundOn: true,
    clips: {},
    folder: '',
    dirty: {},
    writeQueued: false,
    writing: 0,
    saveWaiters: [],
    firstFrame: false,

    // Writes the files of the data folder changed since the last write to IndexedDB, in the
    // form IDBFS reads back at start (FS.syncfs(true)). One transaction, begun at once, for the
    // files one frame wrote: IDBFS's own syncfs(false) first lists what the database holds and
    // begins its write only a few tasks later, and a page closed or reloaded in between lost the
    // change (an attribution event recorded just before a reload was gone, and with it the
    // outbox's id). IndexedDB runs the transactions of one store in the order they were begun,
    // so a later write never lands under an earlier one. The folder holds files only (the store
    // and the outbox, each replaced by renaming a finished temporary file over it).
    save: function() {
      runnerWeb.writeQueued = false;
      var paths = Object.keys(runnerWeb.dirty).sort();
      runnerWeb.dirty = {};
      var db = IDBFS.dbs[runnerWeb.folder];
      if (!db || paths.length === 0) return runnerWeb.settle();
      var transaction;
      try {
        transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var files = transaction.objectStore(IDBFS.DB_STORE_NAME);
        paths.forEach(function(path) {
          var stat = null;
          try { stat = FS.stat(path); } catch (e) {}
          if (!stat) files.delete(path);
          else if (FS.isFile(stat.mode)) files.put({ timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) }, path);
        });
      } catch (e) {
        if (transaction) transaction.abort();
        console.warn('runner: the browser storage refused the saved data (' + e + ')');
        return runnerWeb.settle();
      }
      runnerWeb.writing++;
      transaction.oncomplete = function() {
        runnerWeb.writing--;
        runnerWeb.settle();
      };
      transaction.onabort = function() {
        console.warn('runner: the browser storage refused the saved data (' + transaction.error + ')');
        runnerWeb.writing--;
        runnerWeb.settle();
      };
    },
    // Resolves the waiters of saved() once nothing is left to write.
    settle: function() {
      if (runnerWeb.writing > 0 || runnerWeb.writeQueued) return;
      var waiters = runnerWeb.saveWaiters;
      runnerWeb.saveWaiters = [];
      waiters.forEach(function(resolve) { resolve(); });
    },
    // A file of the data folder changed: written once the current call into the module has
    // returned, so that the files one frame writes go together.
    changed: function(path) {
      runnerWeb.dirty[path] = true;
      if (runnerWeb.writeQueued) return;
      runnerWeb.writeQueued = true;
      Promise.resolve().then(runnerWeb.save);
    },
    // Resolves once every change so far is in IndexedDB (or was refused by it, with a warning).
    saved: function() {
      if (runnerWeb.writing === 0 && !runnerWeb.writeQueued) return Promise.resolve();
      return new Promise(function(resolve) { runnerWeb.saveWaiters.push(resolve); });
    },
    // Every change to a file of the folder ends in one of these calls: the store and the outbox
    // replace their files by renaming a finished temporary file over them.
    watch: function(folder) {
      runnerWeb.folder = folder;
      var inside = function(path) { return path.indexOf(folder + '/') === 0; };
      var rename = FS.rename;
      FS.rename = function(from, to) {
        var result = rename.apply(FS, arguments);
        if (inside(from)) runnerWeb.changed(from);
        if (inside(to)) runnerWeb.changed(to);
        return result;
      };
      var unlink = FS.unlink;
      FS.unlink = function(path) {
        var result = unlink.apply(FS, arguments);
        if (inside(path)) runnerWeb.changed(path);
        return result;
      };
      var close = FS.close;
      FS.close = function(stream) {
        var wrote = stream.path && inside(stream.path) && (stream.flags & 3) !== 0;
        var result = close.apply(FS, arguments);
        if (wrote) runnerWeb.changed(stream.path);
        return result;
      };
    },
    unlockAudio: function() {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      if (!runnerWeb.audio) {
        runnerWeb.audio = new Context();
        runnerWeb.master = runnerWeb.audio.createGain();
        runnerWeb.master.gain.value = runnerWeb.soundOn ? 1 : 0;
        runnerWeb.master.connect(runnerWeb.audio.destination);
      }
      if (runnerWeb.audio.state === 'suspended') runnerWeb.audio.resume().catch(function() {});
    },
    requestFullScreen: function() {
      var root = document.documentElement;
      if (document.fullscreenElement || !root.requestFullscreen) return;
      root.requestFullscreen({navigationUI: 'hide'}).catch(function() {});
    },
  },

  // Attribution delivery from the page, as the desktop build delivers (host/web/page_delivery):
  // the outbox's events POSTed one at a time in order, each with its id (in the body and the
  // Idempotency-Key header) for the endpoint to drop a repeat; an event leaves the outbox only
  // once the endpoint answered 2xx, and is written out of IndexedDB before the next is sent. A
  // failure waits, twice as long each time (0.5 s up to 30 s), and the network coming back
  // retries at once. The endpoint is the host's (the page's ?attribution-endpoint= parameter,
  // else the start scene's settings); it must be https, or plain http to the page's own origin or
  // to this machine (loopback).
  $runnerDelivery__deps: ['$runnerWeb'],
  $runnerDelivery: {
    busy: false,
    timer: null,
    wait: 500,
    problem: '',

    usable: function(url) {
      var u;
      try { u = new URL(url, location.href); } catch (e) { return false; }
      if (u.protocol === 'https:') return true;
      if (u.protocol !== 'http:') return false;
      return u.origin === location.origin || u.hostname === '127.0.0.1' || u.hostname === 'localhost' ||
             u.hostname === '[::1]';
    },
    later: function() {
      if (runnerDelivery.timer !== null) return;
      var wait = runnerDelivery.wait;
      runnerDelivery.wait = Math.min(wait * 2, 30000);
      runnerDelivery.timer = setTimeout(function() {
        runnerDelivery.timer = null;
        runnerDelivery.run();
      }, wait);
    },
    // One pass: sends the oldest event, and on its acknowledgement the next.
    run: function() {
      if (runnerDelivery.busy || runnerDelivery.timer !== null) return;
      // Only what IndexedDB already holds is sent: a reload then finds the same event, same id.
      runnerDelivery.busy = true;
      runnerWeb.saved().then(function() {
        runnerDelivery.busy = false;
        runnerDelivery.send();
      });
    },
    send: function() {
      // null: the game did not start (its message is shown instead).
      var outbox = JSON.parse(UTF8ToString(Module['_runner_web_outbox'](1)));
      var event = outbox && outbox.events[0];
      var url = outbox && outbox.endpoint;
      if (!event || !url) return;
      if (!runnerDelivery.usable(url)) {
        if (runnerDelivery.problem !== url) console.warn('runner: attribution endpoint "' + url + '": expected https, or http to this page\'s origin or this machine; events kept');
        runnerDelivery.problem = url;
        return;
      }
      runnerDelivery.busy = true;
      fetch(url, {
        method: 'POST', body: event.body, keepalive: true, cache: 'no-store', credentials: 'omit', redirect: 'error',
        headers: { 'Content-Type': 'application/json', 'Idempotency-Key': event.id },
      }).then(function(response) {
        if (!response.ok) throw new Error('the endpoint answered ' + response.status);
        Module['_runner_web_outbox_acknowledge'](event.sequence);
        return runnerWeb.saved();
      }).then(function() {
        runnerDelivery.busy = false;
        runnerDelivery.wait = 500;
        runnerDelivery.run();
      }, function() {
        runnerDelivery.busy = false;
        runnerDelivery.later();
      });
    },
    start: function() {
      // New events come with the game's connections: look every second.
      setInterval(runnerDelivery.run, 1000);
      window.addEventListener('online', function() {
        if (runnerDelivery.timer !== null) clearTimeout(runnerDelivery.timer);
        runnerDelivery.timer = null;
        runnerDelivery.wait = 500;
        runnerDelivery.run();
      });
      runnerDelivery.run();
    },
  },

  // Mounts IndexedDB's copy of the data folder, reads it in, then calls runner_web_begin.
  runner_web_start__deps: ['$runnerWeb', '$runnerDelivery'],
  runner_web_start: function(folderPtr) {
    var folder = UTF8ToString(folderPtr);
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
    Module['runnerSaved'] = runnerWeb.saved;
    Module['runnerAudioState'] = function() { return runnerWeb.audio ? runnerWeb.audio.state : 'none'; };
    // Sound may start, and full screen be asked for, only inside a user's gesture.
    var gesture = function() {
      runnerWeb.unlockAudio();
      runnerWeb.requestFullScreen();
    };
    var canvas = document.getElementById('canvas');
    canvas.addEventListener('touchend', gesture);
    canvas.addEventListener('mouseup', gesture);
    FS.syncfs(true, function(error) {
      if (error) console.warn('runner: the browser storage could not be read (' + error + '); starting empty');
      runnerWeb.watch(folder);
      var endpoint = new URLSearchParams(location.search).get('attribution-endpoint') || '';
      Module['ccall']('runner_web_begin', null, ['string'], [endpoint]);
      runnerDelivery.start();
    });
  },

  runner_web_play_sound__deps: ['$runnerWeb'],
  runner_web_play_sound: function(pathPtr, samplesPtr, sampleCount, channels, sampleRate, volume) {
    var audio = runnerWeb.audio;
    if (!audio || audio.state !== 'running' || !runnerWeb.soundOn) return;
    var path = UTF8ToString(pathPtr);
    var buffer = runnerWeb.clips[path];
    if (!buffer) {
      var frames = Math.floor(sampleCount / channels);
      buffer = audio.createBuffer(channels, frames, sampleRate);
      for (var c = 0; c < channels; ++c) {
        var out = buffer.getChannelData(c);
        for (var f = 0; f < frames; ++f) out[f] = HEAP16[(samplesPtr >> 1) + f * channels + c] / 32768;
      }
      buffer.runnerClip = path;  // names the clip to the tests' hooks
      runnerWeb.clips[path] = buffer;
    }
    // Each play is its own source node: the browser mixes them.
    var source = audio.createBufferSource();
    source.buffer = buffer;
    var gain = audio.createGain();
    gain.gain.value = volume;
    source.connect(gain);
    gain.connect(runnerWeb.master);
    source.start();
  },

  runner_web_set_sound__deps: ['$runnerWeb'],
  runner_web_set_sound: function(on) {
    runnerWeb.soundOn = !!on;
    if (runnerWeb.master) runnerWeb.master.gain.value = on ? 1 : 0;
  },

  // Phones that vibrate offer navigator.vibrate (Safari has none): elsewhere nothing happens.
  runner_web_vibrate: function(milliseconds) {
    if (typeof navigator.vibrate === 'function') {
      try { navigator.vibrate(milliseconds); } catch (e) {}
    }
  },

  runner_web_show_message: function(textPtr) {
    var text = UTF8ToString(textPtr);
    if (Module['showMessage']) Module['showMessage'](text);
    else console.warn(text);
  },

  // The renderer behind the page's WebGL 2, asked of a context on a canvas of its own (a canvas
  // keeps the attributes of its first context, so the game's is made once this is known).
  runner_web_renderer: function(outPtr, size) {
    var gl = document.createElement('canvas').getContext('webgl2');
    var name = '';
    if (gl) {
      var info = gl.getExtension('WEBGL_debug_renderer_info');
      name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '');
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    stringToUTF8(name, outPtr, size);
  },

  runner_web_between_runs: function() {
    if (Module['betweenRuns']) Module['betweenRuns']();
  },

  runner_web_frame_drawn__deps: ['$runnerWeb'],
  runner_web_frame_drawn: function() {
    if (runnerWeb.firstFrame) return;
    runnerWeb.firstFrame = true;
    if (Module['firstFrameDrawn']) Module['firstFrameDrawn']();
  },
});
