import { resolve } from 'node:path';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const here = import.meta.dirname;

// The launcher embeds dist/ and serves it on its own origin. Both page documents share one chunk
// ("app": the runtime, the bridge, the shared components and the error texts) and one stylesheet, so each window
// loads them once; no script is ever inlined, because the pages run under a script-src 'self' policy.
export default defineConfig({
  plugins: [react(), tailwindcss(), preload_first_fonts()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      input: {
        main: resolve(here, 'index.html'),
        console: resolve(here, 'console.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/app-[hash][extname]' : 'assets/[name]-[hash][extname]',
        manualChunks: (id, { getModuleInfo }) =>
          is_shared_module(id) && loaded_with_a_page(id, getModuleInfo) ? 'app' : undefined,
      },
    },
  },
});

type ModuleInfoOf = (id: string) => { isEntry: boolean; importers: readonly string[] } | null;

// Whether a page document's own imports reach the module, without a dynamic import on the way: what only
// a dynamic import reaches (the news reader's markdown library) stays in that import's chunk, out of the
// script each page parses before its first render.
function loaded_with_a_page(id: string, info: ModuleInfoOf, seen = new Set<string>()): boolean {
  if (seen.has(id)) return false;
  seen.add(id);
  const module = info(id);
  return module !== null && (module.isEntry || module.importers.some((importer) => loaded_with_a_page(importer, info, seen)));
}

function is_shared_module(id: string): boolean {
  return ['/node_modules/', '/src/api/', '/src/components/', '/src/errors/', '/src/styles/'].some((dir) => id.includes(dir));
}

// The Latin faces of the two families every page's first screen is set in. Left to the stylesheet, they are
// asked for only once the first layout meets them, after the first render: that layout then sets its text
// in the fallback families (each one looked up in the system's fonts, about 40 ms of the web process on a
// machine without a GPU) and is done again when they come. Fetched with the document, they are there for
// the first layout.
const FIRST_SCREEN_FONTS = /^assets\/(inter|bricolage-grotesque)-latin-wght-normal-[\w-]+\.woff2$/;

function preload_first_fonts(): Plugin {
  return {
    name: 'preload-first-fonts',
    transformIndexHtml: {
      order: 'post',
      handler: (_html, { bundle }) =>
        Object.keys(bundle ?? {})
          .filter((file) => FIRST_SCREEN_FONTS.test(file))
          .sort()
          .map((file) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: true, href: `/${file}` },
            injectTo: 'head',
          })),
    },
  };
}
