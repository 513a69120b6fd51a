// Keeps the page's files for visits without the network. The build writes
// this file with its files' hash in VERSION, so every new build is a new
// service worker to the browser: it fetches that build's files into a cache
// of their own, takes over and drops the caches of older builds.
'use strict';

const VERSION = '@VERSION@';
// What the page needs to open and play; anything else it fetches (the
// capture worker, what "save video" loads) is kept once fetched.
const FILES = @FILES@;
const CACHE = 'zanfir-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      // Revalidated, not refetched: right after a first visit the browser's
      // cache holds the same bytes, and the server answers "not modified".
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names.filter((n) => n.startsWith('zanfir-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      // The page's address may carry parameters (?screen=, ?capture=).
      cache.match(request, { ignoreSearch: request.mode === 'navigate' }).then(
        (kept) =>
          kept ||
          fetch(request).then((response) => {
            if (response.ok && request.mode !== 'navigate') cache.put(request, response.clone());
            return response;
          }))));
});
