// The page's service worker: keeps every file of one build in a cache named after the build's
// content hash, and serves the page from it, so that once loaded the game starts and plays with
// the network off. The packaging step (package_page.py) writes BUILD and FILES.
'use strict';
const BUILD = '@BUILD@';
const FILES = @FILES@;
const CACHE = 'runner-' + BUILD;

// A new build fills its own cache next to the old one and then waits: the page lets it take
// over between runs (see the shell's takeOver), never during one.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('runner-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

// The page's own files come from the cache (a navigation with a query is the page itself);
// anything else (the attribution endpoint's POSTs, other origins) goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
