// Builds the two page documents and the component test page into a temporary folder and serves it
// on 127.0.0.1 with the launcher's content security policy, as the native side serves the real pages.
import { createReadStream } from 'node:fs';
import { mkdtemp, rm, stat } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    base_url: string;
  }
}

const web_root = resolve(import.meta.dirname, '..');

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export const PAGE_POLICY = [
  "default-src 'self'",
  "script-src 'self'",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob: tess-art: https://mc-heads.net https://minotar.net",
  "font-src 'self' data:",
  "connect-src 'self'",
  "object-src 'none'",
  "base-uri 'self'",
  "form-action 'none'",
].join('; ');

function serve(folder: string): Server {
  return createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname));
    const file = join(folder, path);
    const info = file.startsWith(folder + sep) ? await stat(file).catch(() => null) : null;
    if (!info?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    const type = CONTENT_TYPES[extname(file)] ?? 'application/octet-stream';
    response.writeHead(200, {
      'Content-Type': type,
      'Cache-Control': 'no-store',
      ...(type === 'text/html' ? { 'Content-Security-Policy': PAGE_POLICY } : {}),
    });
    createReadStream(file).pipe(response);
  });
}

export default async function setup(project: TestProject) {
  const folder = await mkdtemp(join(tmpdir(), 'tess-web-pages-'));
  await build({
    root: web_root,
    configFile: join(web_root, 'vite.config.ts'),
    logLevel: 'warn',
    build: {
      outDir: folder,
      emptyOutDir: true,
      rollupOptions: {
        input: { harness: join(web_root, 'e2e/harness.html'), dialogs: join(web_root, 'e2e/dialogs_harness.html') },
      },
    },
  });
  const server = serve(folder);
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address() as AddressInfo;
  project.provide('base_url', `http://127.0.0.1:${port}`);
  return async () => {
    await new Promise((closed) => server.close(closed));
    await rm(folder, { recursive: true, force: true });
  };
}
