// The crash client's browser entry as the page's script carries it: what the React
// entry's start and error boundary import (see scriptCuts.js).
export { init } from "../node_modules/@sentry/browser/build/npm/esm/prod/sdk.js";
export { normalizeStringifyValue } from "../node_modules/@sentry/browser/build/npm/esm/prod/normalizeStringifyValue.js";
export { showReportDialog } from "../node_modules/@sentry/browser/build/npm/esm/prod/report-dialog.js";
export {
  captureException,
  getClient,
  setContext,
  withScope,
} from "../node_modules/@sentry/browser/build/npm/esm/prod/exports.js";
