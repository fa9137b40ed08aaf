import * as Sentry from "@sentry/react";
import type { ComponentType } from "react";

import { RootErrorScreen } from "@/boot/RootErrorScreen";
import { errorText } from "@/shell";

/** The component inside the client's error boundary; a failed render shows its error instead. */
export function wrapWithCrashReporting<P extends Record<string, unknown>>(
  Component: ComponentType<P>,
): ComponentType<P> {
  return Sentry.withErrorBoundary(Component, {
    fallback: ({ error }) => <RootErrorScreen message={errorText(error)} />,
  });
}
