import * as Sentry from "@sentry/react";
import type { ComponentType, ReactNode } from "react";

import { RootErrorScreen } from "@/boot/RootErrorScreen";
import { ScreenErrorScreen } from "@/boot/ScreenErrorScreen";
import { errorText } from "@/shell";

/** The component inside the client's error boundary; a failed render shows its error instead. */
export function wrapWithCrashReporting<P extends Record<string, unknown>>(
  Component: ComponentType<P>,
): ComponentType<P> {
  return Sentry.withErrorBoundary(Component, {
    fallback: ({ error }) => <RootErrorScreen message={errorText(error)} />,
  });
}

/**
 * One screen inside the client's error boundary: a failed render is reported and shows
 * its error in place of that screen alone, so the stores, the tray and the other screens
 * go on. `back` says whether the screen lies on top of another one of its stack.
 */
export function ScreenCrashBoundary({ back, children }: { back: boolean; children: ReactNode }) {
  return (
    <Sentry.ErrorBoundary
      fallback={({ error, resetError }) => (
        <ScreenErrorScreen message={errorText(error)} back={back} onRetry={resetError} />
      )}
    >
      {children}
    </Sentry.ErrorBoundary>
  );
}
