// The built site served on the loopback address for the measurements (python3's static server on
// a free port): its address, and a stop().
import { spawn } from 'node:child_process';
import net from 'node:net';

export async function serveSite(site) {
  const port = await new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port: chosen } = probe.address();
      probe.close(() => resolve(chosen));
    });
  });
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
    { stdio: 'ignore' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  return { address: `http://127.0.0.1:${port}/`, stop: () => server.kill() };
}
