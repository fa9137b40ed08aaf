import { Stack } from "expo-router";
import type { ReactNode } from "react";

import { useTheme } from "@/theme/ThemeProvider";
import { ScreenCrashBoundary } from "@/updates/crashBoundary";

export interface FadeStackProps {
  /** Screens span the whole width of the tab. */
  fullWidth?: boolean;
  children?: ReactNode;
}

/**
 * A stack of screens without headers that fade into each other within 150 ms; a screen
 * that fails to render fails alone.
 */
export function FadeStack({ fullWidth = false, children }: FadeStackProps) {
  const { colors } = useTheme();
  return (
    <Stack
      screenLayout={({ route, navigation, children: screen }) => (
        <ScreenCrashBoundary back={navigation.getState().routes[0]?.key !== route.key}>
          {screen}
        </ScreenCrashBoundary>
      )}
      screenOptions={{
        headerShown: false,
        animation: "fade",
        animationDuration: 150,
        contentStyle: {
          ...(fullWidth ? { width: "100%" } : {}),
          backgroundColor: colors.backgroundPrimary,
        },
      }}
    >
      {children}
    </Stack>
  );
}
