// What the page's clips take from the muxing library: bundled by the build (esbuild, from
// web/node_modules) into the site's muxer.js, which the page loads only when a clip begins.
export { BufferTarget, EncodedPacket, EncodedVideoPacketSource, Mp4OutputFormat, Output, WebMOutputFormat } from 'mediabunny';
