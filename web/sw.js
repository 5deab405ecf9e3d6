// The page's worker: it keeps this build's files (the page, the program, the objects and the
// palette) so that after one visit the page opens and runs without a network. The build writes
// in the list of files and a version made from their contents; a new build is a new worker with
// a new cache, which replaces the old one when it takes over: at once on a first visit, and
// otherwise when the page says that it has loaded all it needs, so that no page ever mixes the
// files of two builds (an old program with a new wasm).
const version = '@cache_version@';
const files = @cached_files@;
// Kept when the page first fetches them: large, and needed only by some visits (a clip, a model).
const laterFiles = @later_files@;

// Caches are per origin: the folder's address in the name keeps two copies of the page on one
// host apart.
const prefix = 'emberglass ' + self.registration.scope + ' ';
const cacheName = prefix + version;

self.addEventListener('install', (event) => {
  // Past the browser's own cache, so that the files are this build's and not an older copy.
  const requests = files.map((name) => new Request(name, { cache: 'reload' }));
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(requests)));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith(prefix) && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page cross-origin isolated, as scripts/web's server makes it, also on a host that cannot
// set headers: the pages this worker serves carry them, and so do the scripts of the page's own
// workers (the model converter's), which an isolated page may start only when they do. Its clock is then fine enough to time a
// frame's stages. Everything the page loads is its own folder's, which isolation allows.
const isolatingHeaders = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
function isolated(response) {
  if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
  const headers = new Headers(response.headers);
  for (const [name, value] of Object.entries(isolatingHeaders)) headers.set(name, value);
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// The kept copy first, whatever the address's options (?object=, ?hold= …); the folder's own
// address is its index.html. Anything else goes to the network, and the files kept later are
// kept as they come from it.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  const key = url.pathname.endsWith('/') ? url.pathname + 'index.html' : url.pathname;
  const page = event.request.mode === 'navigate' || event.request.destination === 'worker';
  const later = laterFiles.some((name) => key.endsWith('/' + name));
  event.respondWith(caches.open(cacheName).then(async (cache) => {
    const kept = await cache.match(key);
    if (kept) return page ? isolated(kept) : kept;
    const response = await fetch(event.request);
    if (later && response.ok) await cache.put(key, response.clone());
    return page ? isolated(response) : response;
  }));
});
