import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const pages = resolve(import.meta.dirname, 'pages');

// The two pages are built from pages/main/index.html and pages/search/search.html
// but served from the root of the asset table (/index.html, /search.html).
function pagesAtRoot() {
  return {
    name: 'lumo-pages-at-root',
    enforce: 'post',
    generateBundle(_, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.fileName === 'main/index.html') file.fileName = 'index.html';
        if (file.fileName === 'search/search.html') file.fileName = 'search.html';
      }
    },
  };
}

export default defineConfig({
  root: pages,
  base: '/',
  publicDir: false,
  plugins: [pagesAtRoot()],
  build: {
    outDir: resolve(import.meta.dirname, 'dist'),
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      input: {
        index: resolve(pages, 'main/index.html'),
        search: resolve(pages, 'search/search.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        manualChunks(id) {
          if (id.includes('/pages/shared/glue')) return 'glue';
          if (id.includes('/pages/shared/')) return 'shared';
          return undefined;
        },
      },
    },
  },
});
