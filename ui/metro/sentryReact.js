// The crash client's React entry as the page's script carries it: what the page calls
// (see scriptCuts.js). Its full entry also brings session replay, user feedback,
// tracing and router integrations, which the page never starts.
export { init } from "../node_modules/@sentry/react/build/esm/sdk.js";
export {
  ErrorBoundary,
  withErrorBoundary,
} from "../node_modules/@sentry/react/build/esm/errorboundary.js";
export { captureException } from "@sentry/browser";
