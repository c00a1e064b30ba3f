import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// The autofill engine as one classic script (no imports, no exports, its
// names inside one function) that the credential view injects into its own
// script world. Mode "surface" builds the page tests' variant beside it.
// VX_AUTOFILL_OUT_DIR is where the program's build wants the scripts.
const root = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig(({ mode }) => {
  const surface = mode === 'surface';
  return {
    root,
    publicDir: false,
    logLevel: 'warn',
    build: {
      outDir: process.env.VX_AUTOFILL_OUT_DIR || resolve(root, 'dist-autofill'),
      emptyOutDir: false,
      sourcemap: false,
      minify: false,
      target: 'es2020',
      lib: {
        entry: resolve(root, surface ? 'src/autofill/testing/page_surface.ts' : 'src/autofill/main.ts'),
        formats: ['iife'],
        name: surface ? 'vxAutofillSurface' : 'vxAutofill',
        fileName: () => (surface ? 'autofill_engine_surface.js' : 'autofill_engine.js'),
      },
    },
  };
});
