export const APP_VERSION = '2.1.0-release.20260402.33';
export const BUILD_SUFFIX = '0033';
