// The build-time setting VX_ERROR_REPORTING_DSN: without it the pages carry no
// reporting client at all; with it the main window gets the client as a chunk
// of its own, and the DSN's host is allowed in that page's connect-src only.
import type { Plugin } from 'vite';

export interface ReportingDsn {
  dsn: string;
  // scheme, host and port of the ingest endpoint: what the policy allows
  origin: string;
}

const FORM = 'https://<32 hexadecimal digits>@<host>/<numeric project id>';

// An empty or missing setting means no reporting; anything else must be a DSN.
export function parseReportingDsn(text: string | undefined): ReportingDsn | null {
  const dsn = (text ?? '').trim();
  if (dsn === '') return null;
  let url: URL;
  try {
    url = new URL(dsn);
  } catch {
    throw new Error(`VX_ERROR_REPORTING_DSN is not a URL; expected ${FORM}`);
  }
  const ok =
    (url.protocol === 'https:' || url.protocol === 'http:') &&
    /^[0-9a-f]{32}$/.test(url.username) &&
    url.password === '' &&
    url.hostname !== '' &&
    /^\/(?:[^/?#]+\/)*\d+$/.test(url.pathname) &&
    url.search === '' &&
    url.hash === '';
  if (!ok) throw new Error(`VX_ERROR_REPORTING_DSN is not a reporting DSN; expected ${FORM}`);
  return { dsn, origin: `${url.protocol}//${url.host}` };
}

const CONNECT_SELF = "connect-src 'self';";

// Adds the ingest origin to the connect-src of the one page that reports.
export function reportingPolicy(page: string, reporting: ReportingDsn | null): Plugin {
  return {
    name: 'vx-reporting-policy',
    transformIndexHtml(html, ctx) {
      if (!reporting || ctx.filename !== page) return html;
      if (!html.includes(CONNECT_SELF)) throw new Error(`${page}: its policy has no "${CONNECT_SELF}" to widen`);
      return html.replace(CONNECT_SELF, `connect-src 'self' ${reporting.origin};`);
    },
  };
}
