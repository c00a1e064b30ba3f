// The main window's error-reporting client, loaded as a chunk of its own and
// only by a build given a reporting DSN. No breadcrumbs of the console, of
// clicks, of navigation or of requests: they would carry what the page shows
// and where it is. No release-health sessions either: only errors and
// warnings are sent.
import {
  breadcrumbsIntegration,
  browserApiErrorsIntegration,
  captureMessage,
  dedupeIntegration,
  eventFiltersIntegration,
  functionToStringIntegration,
  globalHandlersIntegration,
  httpContextIntegration,
  init,
  linkedErrorsIntegration,
  setTag,
  withScope,
} from '@sentry/browser';
import { setErrorReporter, versionName } from '../../shared/logger';
import { userstore } from '../../shared/stores';
import { scrubReportEvent } from './scrubReportEvent';

export const RELEASE_PREFIX = 'vormilex-desktop';

export function startErrorReporting(dsn: string): void {
  init({
    dsn,
    release: `${RELEASE_PREFIX}@${versionName()}`,
    environment: 'production',
    tracesSampleRate: 0.2,
    sendDefaultPii: false,
    defaultIntegrations: false,
    integrations: [
      eventFiltersIntegration(),
      functionToStringIntegration(),
      browserApiErrorsIntegration(),
      breadcrumbsIntegration({ console: false, dom: false, history: false, fetch: false, xhr: false, sentry: true }),
      globalHandlersIntegration(),
      linkedErrorsIntegration(),
      dedupeIntegration(),
      httpContextIntegration(),
    ],
    beforeSend(event) {
      const { phone, pass, token } = userstore.getState();
      return scrubReportEvent(event, [phone, pass, token]);
    },
  });
  setTag('clienttype', 'mainwindow');
  setErrorReporter({
    capture(message, level, extras) {
      withScope((scope) => {
        scope.setLevel(level);
        scope.setExtras(extras);
        captureMessage(message, level);
      });
    },
  });
}
