// The page's side of the browser build, linked into the module with --js-library.
mergeInto(LibraryManager.library, {
  $runnerWeb: {
    audio: null,
    // Every sound goes through this gain: 0 while the sound setting is off.
    master: null,
    soundOn: true,
    clips: {},
    saving: false,
    saveAgain: false,
    saveQueued: false,
    saveWaiters: [],
    firstFrame: false,

    // Writes the data folder to IndexedDB. One write at a time (each is one IndexedDB
    // transaction, so the stored copy is always a set of whole files); a change during a write
    // is written by another one right after.
    save: function() {
      if (runnerWeb.saving) {
        runnerWeb.saveAgain = true;
        return;
      }
      runnerWeb.saving = true;
      FS.syncfs(false, function(error) {
        runnerWeb.saving = false;
        if (error) console.warn('runner: the browser storage refused the saved data (' + error + ')');
        if (runnerWeb.saveAgain) {
          runnerWeb.saveAgain = false;
          runnerWeb.save();
          return;
        }
        var waiters = runnerWeb.saveWaiters;
        runnerWeb.saveWaiters = [];
        waiters.forEach(function(resolve) { resolve(); });
      });
    },
    // A change in the data folder: written once the current call into the module has returned,
    // so that the files one frame writes go together.
    changed: function() {
      if (runnerWeb.saveQueued) return;
      runnerWeb.saveQueued = true;
      Promise.resolve().then(function() {
        runnerWeb.saveQueued = false;
        runnerWeb.save();
      });
    },
    // Resolves once every change so far is in IndexedDB.
    saved: function() {
      if (!runnerWeb.saving && !runnerWeb.saveQueued) return Promise.resolve();
      return new Promise(function(resolve) { runnerWeb.saveWaiters.push(resolve); });
    },
    // Every change to a file of the folder ends in one of these calls: the store and the outbox
    // replace their files by renaming a finished temporary file over them.
    watch: function(folder) {
      var inside = function(path) { return path === folder || path.indexOf(folder + '/') === 0; };
      ['rename', 'unlink'].forEach(function(name) {
        var original = FS[name];
        FS[name] = function(path) {
          var result = original.apply(FS, arguments);
          if (inside(path)) runnerWeb.changed();
          return result;
        };
      });
      var close = FS.close;
      FS.close = function(stream) {
        var wrote = stream.path && inside(stream.path) && (stream.flags & 3) !== 0;
        var result = close.apply(FS, arguments);
        if (wrote) runnerWeb.changed();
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
  // retries at once. The endpoint is the page's ?attribution-endpoint= parameter, else the one in
  // the start scene's settings; it must be https, or plain http to the page's own origin or to
  // this machine (loopback).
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
    endpoint: function(sceneEndpoint) {
      var asked = new URLSearchParams(location.search).get('attribution-endpoint');
      return asked || sceneEndpoint;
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
      var outbox = JSON.parse(UTF8ToString(Module['_runner_web_outbox'](1)));
      var event = outbox.events[0];
      var url = runnerDelivery.endpoint(outbox.endpoint);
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
      Module['_runner_web_begin']();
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
