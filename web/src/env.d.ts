// Set by the build (vite.config.ts): the error-reporting DSN, or '' for none.
declare const __VX_ERROR_REPORTING_DSN__: string;
