import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { parseReportingDsn, reportingPolicy } from './vite.reporting';

const root = fileURLToPath(new URL('.', import.meta.url));

// Every page of the program that is built here; a page served as a plain
// file of public/ (the splash screen) is copied unchanged instead.
const pages = ['index', 'splashscreen', 'utilityButton', 'utilityButtonForms'];
const input = Object.fromEntries(
  pages
    .filter((name) => existsSync(resolve(root, `${name}.html`)))
    .map((name) => [name, resolve(root, `${name}.html`)]),
);
const reporting = parseReportingDsn(process.env.VX_ERROR_REPORTING_DSN);

export default defineConfig({
  root,
  base: '/',
  plugins: [react(), reportingPolicy(resolve(root, 'index.html'), reporting)],
  // The main window loads its reporting client only when this is not empty.
  define: { __VX_ERROR_REPORTING_DSN__: JSON.stringify(reporting ? reporting.dsn : '') },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The program serves everything from memory; no inline data URLs keep the
    // policy's img-src and font-src to 'self'.
    assetsInlineLimit: 0,
    // No inline module-preload helper: the policy allows no inline script.
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: 'es2020',
    rollupOptions: {
      input,
      output: {
        manualChunks(id) {
          if (id.includes('node_modules/react') || id.includes('node_modules/scheduler')) return 'react';
          return undefined;
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
    restoreMocks: true,
  },
});
